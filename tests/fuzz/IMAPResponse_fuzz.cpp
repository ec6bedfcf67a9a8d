// What an IMAP server sends: responses read one after another until the bytes run out, without
// a crash, and never with more literal bytes than the cap allows; read as one command's answer
// (every other input), never with more than that answer's budget.
#include "FuzzSupport.h"

#include "MailBufferStream.h"
#include "mail/imap/IMAPResponse.h"

namespace
{
qsizetype StringBytes(const TIMAPValue& Value)
{
  qsizetype Total = Value.Kind == TIMAPValue::ivString ? Value.Text.size() : 0;
  for (const TIMAPValue& Item : Value.Items)
    Total += StringBytes(Item);
  return Total;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  constexpr qint64 Cap = 4096;
  TMailBufferStream Stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), 1024);
  TIMAPResponseReader Reader(Stream, Cap);
  const qint64 Budget = size > 0 && data[0] % 2 == 1 ? 2048 : -1;
  Reader.SetBudget(Budget);
  qsizetype Answer = 0;
  try
  {
    for (;;)
    {
      const TIMAPResponse Response = Reader.Read();
      qsizetype Bytes = 0;
      for (const TIMAPValue& Value : Response.Data)
        Bytes += StringBytes(Value);
      ZelkFuzz::Check(Bytes <= Cap + qsizetype(size), "strings stay within the cap and the input");
      Answer += Bytes;
      ZelkFuzz::Check(Budget < 0 || Answer <= Budget, "an answer's strings stay within its budget");
      const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
      ZelkFuzz::Check(Fetch.UID >= -1 && Fetch.UID <= 0xFFFFFFFFLL, "a UID fits 32 bits");
      Response.CodeArguments();
    }
  }
  catch (const EMailSocketError&)
  {
  }
  return 0;
}
