#pragma once

#include <QString>
#include <cstdint>

#include "foundation/text/DateTime.h"

class TZELKItem;

// One item changed on both sides of a sync, put to the user: the desktop item, the other side's
// version as short and full text with its change time, and the wire item of its kind (not
// owned). The reviewer sets Direction: 0 the desktop version wins, 1 the other side's, 2 skip.
struct TSyncItems
{
  TZELKItem* Item1 = nullptr;
  TZELKItem* Item2 = nullptr;
  int32_t Direction = 2;
  QString Title2;
  QString Text2;
  TDateTime LastChanged2;
  void* Event = nullptr;
  void* Contact = nullptr;
  void* Password = nullptr;
  void* Task = nullptr;
};
