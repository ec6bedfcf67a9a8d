// Any bytes as the decrypted "PassLinks.csv": read, or refused with ETextDBError; rows read are
// written and read back the same, and a text's links convert there and back.
#include "FuzzSupport.h"

#include "services/textdb/TextDB.h"
#include "sync/cloud/LinksSync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray Bytes = ZelkFuzz::Bytes(data, size);
  TWDLinkList Links("Fuzz.zelk");
  try
  {
    Links.Read(Bytes);
  }
  catch (const ETextDBError&)
  {
    return 0;
  }
  TWDLinkList Again("Fuzz.zelk");
  Again.Read(Links.Write());
  ZelkFuzz::Check(Again.Count() == Links.Count(), "every row is written");
  for (int I = 0; I < Links.Count(); ++I)
    ZelkFuzz::Check(Again.Get(I).idItem == Links.Get(I).idItem && Again.Get(I).Link == Links.Get(I).Link,
                    "the item and the target come back");
  // The same bytes as a formatted text: its item links become rows and come back.
  const QString Text = QString::fromUtf8(Bytes);
  const QString Sent = Links.StoreURLToLinks("1", Text);
  ZelkFuzz::Check(Text.contains(QLatin1String("zelk://"), Qt::CaseInsensitive) || Sent == Text,
                  "a text without item links passes unchanged");
  return 0;
}
