#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "LoopbackRequestServer.h"
#include "foundation/settings/Params.h"

namespace ZelkTest
{
// The usage statistics of a test, sent to a loopback endpoint that answers 200: switched on
// (or left off) for the test's life, with what was reported today forgotten before and after.
class TUsageRecorder
{
public:
  explicit TUsageRecorder(bool On = true);
  ~TUsageRecorder();

  // Every record posted so far, once the reports under way have ended.
  QList<QByteArray> Bodies();
  // The events among them as "name" or "name=value", in the order they arrived.
  QStringList Events();

private:
  Params::TOptionsParams FSaved;
  LoopbackRequestServer FServer;
};
}
