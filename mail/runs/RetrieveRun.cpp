/*
 * Carries out a POP3 account's receive run on its thread. Retrieve gathers the credentials and the
 * spam filter, opens the connection, signs in and hands the session to ReceivePOP3, with the
 * vault's store on one side and TThreadProgress on the other. The progress object turns the
 * session's reports into the thread's counters, status and task title. After that come the
 * sign-off, the disconnect and a possible error about messages left behind.
 */
#include <memory>

#include "foundation/core/LangTexts.h"
#include "mail/NamedLog.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MyOAuth2SASL.h"
#include "mail/pop3/POP3.h"
#include "mail/runs/MailRuns.h"
#include "mail/runs/RunConnection.h"
#include "mail/runs/VaultReceiveStore.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/MailThread.h"
#include "mail/threads/NewMail.h"
#include "model/mail/MailAccount.h"

namespace
{
constexpr int ReceivingText = /*lang*/ 6029;
constexpr int CheckingText = /*lang*/ 6033;
constexpr int ReceivingMessageText = /*lang*/ 6034;
constexpr int LeftTooLargeText = /*lang*/ 6035;

// The run's progress shown by its thread: the task title once the new messages are counted,
// the running number of the download, and the bytes and messages done.
class TThreadProgress : public IReceiveProgress
{
public:
  explicit TThreadProgress(TMailThread& Thread) : FThread(Thread) {}
  void Counted(int NewCount, qint64 NewBytes, int Total) override
  {
    FThread.FWorkCount = 0;
    // Capped to the counter's 32 bits; the task title below still gets the full size.
    FThread.FWorkCountMax = int32_t(std::min<qint64>(NewBytes, INT32_MAX));
    FThread.FMessageCount = 0;
    FThread.FMessageCountMax = Total;
    FThread.SetTask(FormatRecieveTotal(NewCount, NewBytes));
  }
  void Receiving(int Number) override
  {
    FThread.SetFStatus(FormatText(GetLangStr(ReceivingMessageText), {QString::number(Number)}));
  }
  void Done(int Index, qint64 Bytes) override
  {
    FThread.FWorkCount += int32_t(std::min<qint64>(Bytes, INT32_MAX));
    FThread.FMessageCount = Index;
  }

private:
  TMailThread& FThread;
};
}

void Retrieve(TMailThread& Thread)
{
  TMailAccount& Account = *Thread.FAccount;
  TDB& DB = Account.GetDB();
  MailLogAdd(Thread.FidThread, "Retrieve begin");
  Thread.SetTask(GetLangStr(ReceivingText));
  // Asked for before a connection is opened, so a cancel here can simply return with nothing to
  // close.
  if (Account.GetInPass().isEmpty())
  {
    Thread.InputLogin();
    if (Thread.FCancel)
      return;
  }
  std::unique_ptr<TMyOAuth2SASL> SASL;
  if (Account.GetInLogin() == QLatin1String("XOAUTH2"))
  {
    SASL = Thread.OAuthSignIn(Account);
    // No sign-in object means no token to offer, and the run ends before it reaches the server.
    if (!SASL)
      return;
  }
  // Stays null when the account's filter is off; filing then does neither test nor training.
  std::shared_ptr<TSpamFilter> Filter;
  // The filter is the vault's, one for the process: made on the main thread's connection.
  if (Account.GetSpamFilter())
    Thread.Synchronize([&] { Filter = GetSpamFilter(Thread.MainDB()); });

  // Declared before the client that uses its socket, so it is destroyed after it. Its destructor
  // also detaches the socket from the thread when an exception ends the run.
  TRunConnection Connection(Thread, DB, Account.GetInServer(), Account.GetInPort(), Account.GetInSSL(),
                            Account.GetTimeout());
  TMailSocket& Socket = Connection.Socket();
  TPOP3 Client(Socket);
  Client.ReadGreeting();
  // With the value 1 the greeting is read in plain text and the connection switches to TLS here,
  // which has to come before the sign-in sends the credentials.
  if (Account.GetInSSL() == 1)
  {
    Client.Capa();
    Client.StartTLS();
  }
  const bool SignedIn =
    SASL ? Client.AuthXOAuth2(SASL->InitialResponseBase64()) : Client.Login(Account.GetInLogin(), Account.GetInPass());
  // The server's own words become the exception's text, which the thread then shows as its error.
  if (!SignedIn)
    throw EPOP3Error(QString::fromUtf8(Client.LastReply()));
  // Shared by the cancelled and the completed way out; zero maxima clear the thread's progress.
  auto End = [&] {
    Connection.Disconnect();
    Thread.FWorkCountMax = 0;
    Thread.FMessageCountMax = 0;
  };
  if (Thread.FCancel)
    return End();
  Thread.SetFStatus(GetLangStr(CheckingText));

  TIncomingFiling Options;
  Options.idThread = Thread.FidThread;
  TVaultReceiveStore Store(Account, Filter, Options);
  // Set before the session starts, since messages are filed while it runs. Without a NewMail
  // object no callback is installed.
  if (TNewMail* NewMail = GetNewMail())
    Store.Messages().OnNewMessage = [NewMail](TMessage& Message) { NewMail->OnNewMessage(Message); };
  TThreadProgress Progress(Thread);
  const TReceiveResult Result =
    ReceivePOP3(Client, Store, Account.GetLeaveMsg(), MaxMessageBytes(), Thread.CancelFlag(), &Progress);
  // An empty mailbox makes ReceivePOP3 return before it calls Counted, so the title with the count
  // 0 has to be set here.
  if (Result.New == 0)
    Thread.SetTask(FormatRecieveTotal(0, 0));
  if (Account.GetLeaveMsg() < 0)
    Store.DeleteAllRecords();
  // Deletions take effect at the sign-off; a cancelled run leaves without one, deleting nothing.
  if (!Thread.FCancel)
    Client.Quit();
  End();
  // One refused message and two beyond the cap are reported as 3. They have no record, so the next
  // run meets them as new again.
  if (!Result.NotReceived.isEmpty())
    Thread.SetError(FormatText(GetLangStr(LeftTooLargeText), {QString::number(Result.NotReceived.size())}));
  MailLogAdd(Thread.FidThread, "Retrieve end");
}
