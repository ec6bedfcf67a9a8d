/*
 * Prepares and drives the sending of an outbox, apart from the SMTP dialogue itself.
 * BeginOutboxRun loads the messages and has PlanOutbox group them by server, then ServeEachServer
 * walks that plan and hands each batch to the caller's function. The remaining functions supply
 * what such a pass needs: the bytes and recipients of a message, the greeting name, and whether
 * the provider files the sent copy. The plan holds plain pointers into the loaded list, so the
 * list must outlive it.
 */
#include "mail/runs/Outbox.h"

#include <QHostAddress>
#include <QHostInfo>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Notifier.h"
#include "foundation/settings/Params.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MailAddress.h"

TOutboxPlan PlanOutbox(TMessageList& Outbox, TMailAccount& Account, TDateTime Now)
{
  TOutboxPlan Plan;
  TMailIdentityList& Identities = Account.GetIdentities();
  for (int I = 0; I < Outbox.Count(); ++I)
  {
    TMessage* Message = Outbox.Get(I);
    if (Message->GetCreated() > Now)
      continue;
    // The sender is matched by its full From value; a message from a stranger to this account is
    // passed over and not counted.
    const int Identity = Identities.IndexOfIdentity(Message->GetFromFull());
    if (Identity < 0)
      continue;
    int32_t idServer = Identities.Get(Identity)->GetidServer();
    if (idServer == 0)
      idServer = Account.GetidOutServer();
    // Still 0 means that neither the identity nor the account names a server, so the message waits
    // in the outbox.
    if (idServer == 0)
      continue;
    auto Batch = std::find_if(Plan.Batches.begin(), Plan.Batches.end(),
                              [idServer](const TOutboxBatch& Each) { return Each.idServer == idServer; });
    // The iterator returned by insert is the valid one, since growing the vector may move the
    // batches.
    if (Batch == Plan.Batches.end())
      Batch = Plan.Batches.insert(Plan.Batches.end(), TOutboxBatch{idServer, {}});
    Batch->Messages.push_back(Message);
    ++Plan.Count;
    Plan.Bytes += Message->GetSize();
  }
  return Plan;
}

TOutboxPlan BeginOutboxRun(TMailThread& Thread, TMessageList& Outbox)
{
  constexpr int SendingText = /*lang*/ 6037;
  // Cleared before the early returns, so an empty run doesn't show an earlier byte total.
  Thread.FWorkCountMax = 0;
  TMailAccount& Account = *Thread.FAccount;
  const int32_t idOutbox = Account.GetSpecialFolders(mftOutbox);
  if (idOutbox == 0)
    return {};
  Outbox.LoadFromFolder(idOutbox, false);
  TOutboxPlan Plan = PlanOutbox(Outbox, Account, Clock::Now());
  if (Plan.Batches.empty())
    return Plan;
  // The thread's counter has 32 bits, so a larger total is capped rather than wrapped.
  Thread.FWorkCountMax = int32_t(std::min<qint64>(Plan.Bytes, INT32_MAX));
  // Rounds half up, with at least 1 shown: 1535 bytes give 1, 1536 give 2, and 100 bytes would
  // give 0 but show 1.
  const qint64 KB = std::max<qint64>(1, (Plan.Bytes + 512) / 1024);
  Thread.SetTask(FormatText(GetLangStr(SendingText), {QString::number(Plan.Count), QString::number(KB)}));
  return Plan;
}

void ServeEachServer(TMailThread& Thread, const TOutboxPlan& Plan, TMailSMTPServerList& Servers,
                     const TServeServer& Serve, const std::function<void(const QString& Error)>& OnError)
{
  for (const TOutboxBatch& Batch : Plan.Batches)
  {
    if (Thread.FCancel)
      return;
    Servers.Load(Batch.idServer);
    TMailSMTPServer* Server = Servers.FindServer(Batch.idServer);
    // A server id without a server behind it is skipped without an error, and its messages are not
    // touched.
    if (!Server)
      continue;
    try
    {
      Serve(*Server, Batch.Messages);
    }
    catch (const std::exception& E)
    {
      // A cancel drops the connection, so an exception after it is the cancel's own effect and is
      // not reported.
      if (Thread.FCancel)
        return;
      OnError(QString::fromUtf8(E.what()));
    }
  }
}

void TellFolderChanged(int32_t idFolder)
{
  // The call runs later on the notifier's thread, so the id is captured by value.
  QMetaObject::invokeMethod(
    &Notifier(), [idFolder] { emit Notifier().MailFolderChanged(idFolder); }, Qt::QueuedConnection);
}

QByteArray OutgoingSource(const QByteArray& Source, const QString& MailAgent)
{
  // End is where the line break of the last header begins. Without a blank line the whole source
  // counts as headers.
  qsizetype End = Source.indexOf("\r\n\r\n");
  if (End < 0)
    End = Source.size();
  const QByteArray Body = Source.mid(End);
  QByteArray Headers;
  bool Skipping = false;
  for (const QByteArray& Line : Source.left(End).split('\n'))
  {
    const QByteArray Bare = Line.endsWith('\r') ? Line.chopped(1) : Line;
    // A line that starts with a space or tab continues the header before it and shares its fate,
    // so a folded Bcc list goes out with none of its lines.
    const bool Continuation = Bare.startsWith(' ') || Bare.startsWith('\t');
    if (!Continuation)
    {
      const QByteArray Name = Bare.left(Bare.indexOf(':')).trimmed().toLower();
      Skipping = Name == "bcc" || Name == "x-mailer";
    }
    if (!Skipping && !Bare.isEmpty())
      Headers += Bare + "\r\n";
  }
  // Body still starts with the last header's line break, and the X-Mailer line brings its own.
  // Dropping two bytes leaves exactly the blank line that ends the headers; a source without a
  // body gets that blank line added.
  return Headers + "X-Mailer: " + MailAgent.toUtf8() + "\r\n" + (Body.isEmpty() ? QByteArray("\r\n") : Body.mid(2));
}

QStringList EnvelopeRecipients(TMessage& Message)
{
  QStringList Result;
  // The order is To, Cc, Bcc, and an address repeated in another letter case is kept in its first
  // spelling.
  for (const char* Header : {"To", "Cc", "Bcc"})
    for (const TMailAddress& Address : ParseMailAddresses(Message.GetHeaderValue(Header)))
      if (!Address.Address.isEmpty() && !Result.contains(Address.Address, Qt::CaseInsensitive))
        Result << Address.Address;
  return Result;
}

QString MailAgentText()
{
  return Params::ProductInfo[Params::piProductName] + "  v. " + Params::ProductInfo[Params::piVersion];
}

QString HeloName(const QString& Address)
{
  return "[" + (Address.isEmpty() ? QStringLiteral("127.0.0.1") : Address) + "]";
}

QString GetIPAddress()
{
  const QHostInfo Info = QHostInfo::fromName(QHostInfo::localHostName());
  for (const QHostAddress& Address : Info.addresses())
    if (Address.protocol() == QAbstractSocket::IPv4Protocol)
      return Address.toString();
  return QString();
}

bool ProviderFilesSent(const QString& Host)
{
  const QString Lower = Host.toLower();
  // A match anywhere in the name is enough, so the hosts below these domains count too.
  return Lower.contains(QLatin1String("outlook.com")) || Lower.contains(QLatin1String("office365.com")) ||
         Lower.contains(QLatin1String("yahoo.com"));
}
