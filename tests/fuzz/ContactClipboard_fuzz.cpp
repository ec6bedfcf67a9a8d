// The contacts view's clipboard format, which any program on the display may fill: the bytes
// are read as the group stream and the contact stream in a row. A stream that cannot be read
// raises EReadError and leaves both lists empty; one that reads is refused once cut short, since
// every count and length must fit, and every pasted contact is known by the id map.
#include "FuzzSupport.h"

#include "FuzzVault.h"
#include "model/items/StreamValue.h"
#include "model/types/ContactClipData.h"
#include "model/types/ContactList.h"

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
bool Read(const QByteArray& bytes)
{
  static ZelkTest::TModelTestVault& vault = ZelkFuzz::Vault();
  TContactList groups(vault.DB(), 0, false, true);
  TContactList contacts(vault.DB());
  QHash<int64_t, int64_t> pasted;
  try
  {
    pasted = LoadContactClipData(bytes, groups, contacts);
  }
  catch (const EReadError&)
  {
    ZelkFuzz::Check(groups.Count() == 0 && contacts.Count() == 0, "a refused stream leaves nothing behind");
    return false;
  }
  ZelkFuzz::Check(pasted.size() <= contacts.Count(), "the id map names only pasted contacts");
  for (int i = 0; i < groups.Count(); ++i)
    ZelkFuzz::Check(groups.Items(i)->IsGroup(), "only groups stay among the groups");
  return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  if (Read(bytes) && !bytes.isEmpty())
    ZelkFuzz::Check(!Read(bytes.left(bytes.size() - 1)), "data cut by one byte is refused");
  return 0;
}
