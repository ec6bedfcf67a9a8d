// The to-dos' mapping on any VTODO a CalDAV server may hold: the resource copied into a vault
// to-do (with custom fields, assignees and a parent to find), the to-do copied back into that
// resource (edited in place) and into a new one. The copy into the vault raises
// ECloudItemUnavailable for a rule it cannot read; anything else is a finding. A resource written
// from a to-do reads back, from its text, to the same values.
#include "FuzzSupport.h"

#include "FuzzVault.h"
#include "model/items/SyncInfo.h"
#include "model/types/TaskField.h"
#include "model/types/ToDoList.h"
#include "services/caldav/CDCalendar.h"
#include "services/caldav/CDTask.h"
#include "sync/cloud/CloudMerge.h"
#include "sync/cloud/ToDoCopy.h"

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

// The vault's fields "PIN" (text, remote id 5001) and "Steps" (check list, 5002), and contacts
// known as 7001 and 7002 in the cloud: the corpus names them.
struct TWorld
{
  explicit TWorld(ZelkTest::TModelTestVault& vault) : fields(vault.DB(), stOwnCloud), contacts(vault.DB(), stOwnCloud)
  {
    TTaskFieldList defs(vault.DB(), itToDo);
    const int pin = defs.AddNewField(QStringLiteral("PIN"));
    const int steps = defs.AddNewField(QStringLiteral("Steps"));
    defs.Items(steps)->SetType(ftCheckList);
    defs.Items(steps)->GetValues().SetText(QStringLiteral("one\r\ntwo\r\n"));
    defs.Store(false);
    fields.Add(5001, defs.Items(pin)->GetidField(), 1, QString());
    fields.Add(5002, defs.Items(steps)->GetidField(), 1, QString());
    contacts.Add(7001, 11, 1, QString());
    contacts.Add(7002, 12, 1, QString());
    pairs.Fields = &fields;
    pairs.Contacts = &contacts;
    // The parent "p" is the vault's to-do 21, which has the resource "p".
    pairs.LocalOf = [](const QString& uid) { return uid == u"p" ? int64_t(21) : int64_t(0); };
    pairs.UIDOf = [](int64_t id) { return id == 21 ? QStringLiteral("p") : QString(); };
  }
  TSyncInfoList fields;
  TSyncInfoList contacts;
  CloudToDos::TToDoPairs pairs;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TCDCalendar calendar;
  static ZelkTest::TModelTestVault& vault = ZelkFuzz::Vault();
  static TWorld world(vault);
  TCDTask resource(&calendar);
  resource.SetiCal(ZelkFuzz::Utf8(data, size));
  TToDoList list(vault.DB());
  TToDo* todo = list.AddNew();
  try
  {
    CloudToDos::CopyToDo(resource, *todo, world.pairs);
  }
  catch (const ECloudItemUnavailable&)
  {
    return 0;
  }
  CloudToDos::CopyToDo(*todo, resource, world.pairs);
  resource.GetiCal();

  TCDTask fresh(&calendar);
  CloudToDos::CopyToDo(*todo, fresh, world.pairs);
  TCDTask read(&calendar);
  read.SetiCal(fresh.GetiCal());
  ZelkFuzz::CheckEqual(ValuesText(CloudToDos::ToDoValues(fresh, world.pairs)),
                       ValuesText(CloudToDos::ToDoValues(read, world.pairs)),
                       "a resource written from a to-do reads back to its values");
  return 0;
}
