// The KeePass XML reader on any bytes: it either raises one of its documented errors or gives
// an import whose groups and entries refer only to groups read before them.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "model/exchange/GZip.h"
#include "model/exchange/KeePassImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  TPassImport Import;
  try
  {
    Import = ReadKeePassXML(ZelkFuzz::Bytes(data, size));
  }
  catch (const EXMLException&)
  {
    return 0;
  }
  catch (const EGZipError&)
  {
    return 0;
  }
  const int Groups = static_cast<int>(Import.Groups().size());
  for (int I = 0; I < Groups; ++I)
    ZelkFuzz::Check(Import.Groups()[I].Parent >= -1 && Import.Groups()[I].Parent < I, "a parent comes first");
  for (const TPassImport::TEntry& Entry : Import.Entries())
    ZelkFuzz::Check(Entry.Group >= -1 && Entry.Group < Groups, "an entry's group exists");
  return 0;
}
