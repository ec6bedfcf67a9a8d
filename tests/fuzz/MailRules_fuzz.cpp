// Any bytes as the stream form of mail rules: read, or refused with EReadError before anything
// is set aside for counts the bytes cannot hold; a rule read is written and read back the same.
#include <QBuffer>

#include "FuzzSupport.h"

#include "foundation/db/DB.h"
#include "model/items/StreamValue.h"
#include "model/mail/MailRule.h"

namespace
{
QByteArray Written(const TMailRule& Rule)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Rule.StoreToStream(Buffer);
  return Buffer.data();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // Reading a rule touches no database; the list only owns it.
  static TDB DB;
  TMailRuleList List(DB);
  TMailRule Rule(&List);
  QBuffer Input;
  Input.setData(ZelkFuzz::Bytes(data, size));
  Input.open(QIODevice::ReadOnly);
  const QByteArray Before = Written(Rule);
  try
  {
    Rule.LoadFromStream(Input, false);
  }
  catch (const EReadError&)
  {
    ZelkFuzz::Check(Written(Rule) == Before, "a refused stream leaves the rule as it was");
    return 0;
  }
  const QByteArray Once = Written(Rule);
  QBuffer Again;
  Again.setData(Once);
  Again.open(QIODevice::ReadOnly);
  TMailRule Copy(&List);
  Copy.LoadFromStream(Again, false);
  ZelkFuzz::Check(Written(Copy) == Once, "a rule read is written and read back the same");
  return 0;
}
