#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"

class TAttachment;
class TZELKItem;

// One item changed on both sides of a sync, put to the user: the desktop item (or attachment),
// the other side's version as short and full text with its change time, and the wire item of
// its kind (not owned). The reviewer sets Direction: 0 the desktop version wins, 1 the other
// side's, 2 skip. No widgets: the engines fill it on their threads.
struct TSyncItems
{
  TZELKItem* Item1 = nullptr;
  TZELKItem* Item2 = nullptr;
  // Set instead of Item1 when the desktop's side is an attachment.
  TAttachment* Attachment1 = nullptr;
  int32_t Direction = 2;
  QString Title2;
  QString Text2;
  TDateTime LastChanged2;
  void* Event = nullptr;
  void* Contact = nullptr;
  void* Password = nullptr;
  void* Task = nullptr;
};
