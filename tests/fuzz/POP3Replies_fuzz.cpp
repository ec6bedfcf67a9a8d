// What a POP3 server answers: greeting, CAPA, STAT, LIST, UIDL and RETR read in turn until the
// bytes run out, without a crash, and no message beyond the cap.
#include "FuzzSupport.h"

#include "MailBufferStream.h"
#include "mail/pop3/POP3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  constexpr qint64 Cap = 4096;
  TMailBufferStream Stream(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), 1024);
  TPOP3 Client(Stream, Cap);
  try
  {
    Client.ReadGreeting();
    Client.Capa();
    int Count = 0;
    qint64 Bytes = 0;
    if (Client.Stat(Count, Bytes))
      ZelkFuzz::Check(Count >= 0 && Bytes >= 0, "counts are not negative");
    QList<TPOP3::TListItem> List;
    Client.List(List);
    for (const TPOP3::TListItem& Item : List)
      ZelkFuzz::Check(Item.Number >= 0 && Item.Size >= 0, "listed numbers are not negative");
    QList<TPOP3::TUidlItem> Uids;
    Client.Uidl(Uids);
    for (;;)
    {
      QByteArray Message;
      Client.Retrieve(1, Message);
      ZelkFuzz::Check(Message.size() <= Cap, "a message stays within the cap");
    }
  }
  catch (const EMailSocketError&)
  {
  }
  return 0;
}
