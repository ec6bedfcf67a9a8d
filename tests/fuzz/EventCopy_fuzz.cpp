// The events' mapping on any resource a CalDAV server may hold: the resource copied into a vault
// event, the event copied back into that resource (edited in place) and into a new one. The copy
// into the vault raises ECloudItemUnavailable for a rule it cannot read; anything else is a
// finding. A resource written from an event reads back, from its text, to the same values.
#include "FuzzSupport.h"

#include "FuzzVault.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "services/caldav/CDCalendar.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/EventCopy.h"

// The vault's engine keeps process-wide state until it is unloaded, after the leak check, as
// the phone engines' target says.
extern "C" const char* __lsan_default_options()
{
  return "suppressions=" ZELK_FUZZ_SOURCE_DIR "/tests/sanitizers/lsan.supp:print_suppressions=0";
}

extern "C" const char* __asan_default_options()
{
  return "detect_stack_use_after_return=0:intercept_tls_get_addr=0";
}

namespace
{
QString ValuesText(const TSyncFingerprint::TValues& values)
{
  QString text;
  for (auto it = values.cbegin(); it != values.cend(); ++it)
    text += it.key() + u'=' + it.value() + u'\n';
  return text;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TCDCalendar calendar;
  // The copies stay in memory: a series' exceptions are the ones its rule holds there, never
  // read from the vault.
  static ZelkTest::TModelTestVault& vault = ZelkFuzz::Vault();
  TCDEvent event(&calendar);
  event.SetiCal(ZelkFuzz::Utf8(data, size));
  TTaskList list(vault.DB());
  TTask* task = list.AddNew();
  try
  {
    CloudEvents::CopyTask(event, *task, {});
  }
  catch (const ECloudItemUnavailable&)
  {
    return 0;
  }
  CloudEvents::CopyTask(*task, event, {}, true);
  event.GetiCal();

  TCDEvent fresh(&calendar);
  CloudEvents::CopyTask(*task, fresh, {}, true);
  TCDEvent read(&calendar);
  read.SetiCal(fresh.GetiCal());
  ZelkFuzz::CheckEqual(ValuesText(CloudEvents::EventValues(fresh)), ValuesText(CloudEvents::EventValues(read)),
                       "a resource written from an event reads back to its values");
  return 0;
}
