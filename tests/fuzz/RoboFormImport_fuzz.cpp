// The reader of HTML print-outs of logins on any bytes: it sets only the title, URL, login
// and password of entries, and makes no groups.
#include "FuzzSupport.h"

#include "model/exchange/RoboFormImport.h"
#include "model/types/PassEntryField.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const TPassImport Import = ReadRoboFormHTML(ZelkFuzz::Bytes(data, size));
  ZelkFuzz::Check(Import.Groups().empty(), "no groups");
  for (const TPassImport::TEntry& Entry : Import.Entries())
  {
    ZelkFuzz::Check(Entry.NamedValues.empty() && Entry.Attachments.empty(), "only stock fields");
    for (const auto& [idField, Value] : Entry.Values)
      ZelkFuzz::Check(idField == PassField::Title || idField == PassField::URL || idField == PassField::UserName ||
                        idField == PassField::Password,
                      "only title, URL, login and password");
  }
  return 0;
}
