#include <QThread>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "mail/NamedLog.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MyOAuth2SASL.h"
#include "mail/runs/MailRuns.h"
#include "mail/runs/Outbox.h"
#include "mail/runs/RunConnection.h"
#include "mail/smtp/SMTP.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailRule.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
constexpr int SendingMessageText = /*lang*/ 6038;
constexpr int SeveralRefusedText = /*lang*/ 6308;
constexpr int OtherMailboxText = /*lang*/ 4283;

// The send run of an account's outbox over SMTP: each server of the due messages is visited
// once, on one connection, and serves the messages of its identities. What is not sent stays
// in the outbox; a server that cannot be reached keeps only its own messages back.
class TSMTPSendRun
{
public:
  explicit TSMTPSendRun(TMailThread& Thread)
    : FThread(Thread), FAccount(*Thread.FAccount), FDB(FAccount.GetDB()), FOutbox(FDB), FServers(FDB), FRules(FDB)
  {
  }

  void Run()
  {
    // Scheduled mail waits for its time, whatever the way out.
    TOutboxPlan Plan = BeginOutboxRun(FThread, FOutbox);
    if (Plan.Batches.empty())
      return;
    ServeEachServer(
      FThread, Plan, FServers,
      [this](TMailSMTPServer& Server, const std::vector<TMessage*>& Messages) { Serve(Server, Messages); },
      [this](const QString& Error) {
        MailLogAdd(FThread.FidThread, "Error " + Error);
        if (FError.isEmpty())
          FError = Error;
      });
    if (FSyncSent && !FThread.FCancel)
    {
      // The provider's own copy reaches its Sent folder a moment after the send.
      for (int Waited = 0; Waited < 1000 && !FThread.FCancel; Waited += 50)
        QThread::msleep(50);
      OnMainThread([&] { IMAPSyncFolder(&FAccount, FAccount.GetSpecialFolders(mftSentItems)); });
    }
    if (FError.isEmpty() && FFailed.size() == 1)
      FError = FFailed[0].first + ": " + FFailed[0].second;
    else if (FError.isEmpty() && FFailed.size() > 1)
      FError = GetLangStr(SeveralRefusedText);
    // A stopped run shows that it was stopped, not what stopping it broke.
    if (!FError.isEmpty() && !FThread.FCancel)
      FThread.SetError(FError);
    OnMainThread([&] { IMAPExpunge(&FAccount, FAccount.GetSpecialFolders(mftOutbox)); });
  }

private:
  // The queue of an IMAP or Graph account is the main thread's; a POP3 account has none.
  void OnMainThread(const std::function<void()>& Call)
  {
    if (FAccount.GetInProtocol() != 0)
      FThread.Synchronize(Call);
  }

  void Serve(TMailSMTPServer& Server, const std::vector<TMessage*>& Messages)
  {
    TRunConnection Connection(FThread, FDB, Server.GetServer(), Server.GetPort(), Server.GetSSL(),
                              FAccount.GetTimeout());
    TMailSocket& Socket = Connection.Socket();
    TSMTP Client(Socket);
    Client.ReadGreeting();
    const QString Helo = HeloName(GetIPAddress());
    Client.Ehlo(Helo);
    if (Server.GetSSL() == 1)
      Client.StartTLS(Helo);
    if (!SignIn(Client, Server) || FThread.FCancel)
    {
      Connection.Disconnect();
      return;
    }
    SendAll(Client, Server.GetServer(), Messages);
    Client.Quit();
    Connection.Disconnect();
  }

  // The messages on one signed-in connection. While the server takes a message, the one it
  // took before is filed and the next one is read from the vault; a message the server took
  // is filed whatever happens after.
  void SendAll(TSMTP& Client, const QString& Host, const std::vector<TMessage*>& Messages)
  {
    const QString MailAgent = MailAgentText();
    std::optional<TOutgoing> Next;
    TMessage* Taken = nullptr;
    auto FileTaken = [&] {
      if (Taken)
        File(*std::exchange(Taken, nullptr), Host);
    };
    try
    {
      for (size_t I = 0; I < Messages.size() && !FThread.FCancel; ++I)
      {
        TMessage* Message = Messages[I];
        FThread.SetFStatus(FormatText(GetLangStr(SendingMessageText), {QString::number(++FHandled)}));
        const TOutgoing Current = Next ? std::move(*Next) : Prepare(*Message, MailAgent);
        Next.reset();
        MailLogAdd(FThread.FidThread, "Sending " + QString::number(Message->GetidItem()));
        const size_t FailedBefore = FFailed.size();
        // A failure of the filing waits until the server's reply is read: the message then in
        // flight is filed too when the server took it.
        std::exception_ptr FileError;
        try
        {
          Client.Send(
            Current.From, Current.Recipients, Current.Source,
            [this](const QString& Address, const QString& Reply) {
              MailLogAdd(FThread.FidThread, "Failed " + Address + " " + Reply);
              FFailed.emplace_back(Address, Reply);
            },
            [&] {
              try
              {
                FileTaken();
              }
              catch (...)
              {
                FileError = std::current_exception();
              }
              if (I + 1 < Messages.size())
                Next = Prepare(*Messages[I + 1], MailAgent);
            });
        }
        catch (const ESMTPError& E)
        {
          // The server refused this message (its recipients, its sender or its size): it
          // stays in the outbox and the next one goes on the same connection.
          if (FFailed.size() == FailedBefore && FError.isEmpty())
            FError = QString::fromUtf8(E.what());
          MailLogAdd(FThread.FidThread, "Refused " + QString::fromUtf8(E.what()));
          Client.Reset();
          if (FileError)
            std::rethrow_exception(FileError);
          continue;
        }
        MailLogAdd(FThread.FidThread, "Send " + QString::number(Current.Source.size()));
        FThread.FWorkCount += Message->GetSize();
        FileTaken();
        Taken = Message;
        if (FileError)
          std::rethrow_exception(FileError);
        QThread::yieldCurrentThread();
      }
    }
    catch (...)
    {
      FileTaken();
      throw;
    }
    FileTaken();
  }

  // A message as it goes out: its envelope and its bytes.
  struct TOutgoing
  {
    QString From;
    QStringList Recipients;
    QByteArray Source;
  };
  static TOutgoing Prepare(TMessage& Message, const QString& MailAgent)
  {
    return {Message.GetFromAddress(), EnvelopeRecipients(Message), OutgoingSource(Message.GetSourceFull(), MailAgent)};
  }

  // False when the server's token signs in another mailbox (or none).
  bool SignIn(TSMTP& Client, TMailSMTPServer& Server)
  {
    const QString Login = Server.GetLogin();
    if (Login == QLatin1String("XOAUTH2"))
    {
      FThread.FRefreshToken = Server.GetPass();
      FThread.FAccessToken.clear();
      FThread.FEmail.clear();
      FThread.FOAuthService = Server.GetOAuthService();
      FThread.GetOAuthServiceEmail();
      if (!FThread.FRefreshToken.isEmpty() && FThread.FRefreshToken != Server.GetPass())
      {
        // A rotated refresh token: the old one no longer signs in.
        Server.SetPass(FThread.FRefreshToken);
        Server.Store(false);
      }
      if (!FThread.FEmail.isEmpty() && Server.GetDisplayLogin() == QLatin1String("XOAUTH2"))
      {
        Server.SetDisplayLogin(FThread.FEmail);
        Server.Store(false);
      }
      if (FThread.FEmail.isEmpty() || FThread.FEmail.compare(Server.GetDisplayLogin(), Qt::CaseInsensitive) != 0)
      {
        // The token is another mailbox's: this server sends nothing, the others go on.
        FError = GetLangStr(OtherMailboxText);
        return false;
      }
      Client.AuthXOAuth2(TMyOAuth2SASL(FThread.FEmail, FThread.FAccessToken).InitialResponseBase64());
    }
    else if (!Login.isEmpty())
      Client.AuthPlain(Login, Server.GetPass());
    return true;
  }

  void File(TMessage& Message, const QString& Host)
  {
    const int32_t OldFolder = Message.GetidFolder();
    const int64_t idMessage = Message.GetidItem();
    if (FAccount.GetInProtocol() == 1 && ProviderFilesSent(Host))
    {
      FOutbox.DeleteMessage(idMessage);
      TellFolderChanged(OldFolder);
      FSyncSent = true;
      return;
    }
    const int32_t Sent = FAccount.GetSpecialFolders(mftSentItems);
    Message.SetidFolder(Sent);
    Message.SetidAccount(FAccount.GetidAccount());
    Message.SetMDNSent(true);
    Message.SetUnread(false);
    Message.SetMessageStatus(msNew);
    Message.FSent = Clock::Now();
    if (!FRulesLoaded)
    {
      FRules.LoadEnabled();
      FRules.LoadCondActions();
      FRulesLoaded = true;
    }
    if (FRules.ProcessOutMessage(Message))
      OnMainThread([&] { IMAPAppendMessage(&FAccount, OldFolder, 0, idMessage); });
    else
      Message.Store(false);
    TellFolderChanged(OldFolder);
    TellFolderChanged(Message.GetidFolder());
    const bool Unread = Message.GetUnread();
    const int32_t NowIn = Message.GetidFolder();
    const QString ID = QString::number(idMessage);
    OnMainThread([&] {
      if (Unread)
        IMAPUnseenAndMoveMessages(&FAccount, OldFolder, NowIn, ID);
      else
        IMAPSeenAndMoveMessages(&FAccount, OldFolder, NowIn, ID);
    });
  }

  TMailThread& FThread;
  TMailAccount& FAccount;
  TDB& FDB;
  TMessageList FOutbox;
  TMailSMTPServerList FServers;
  TMailRuleList FRules;
  bool FRulesLoaded = false;
  int FHandled = 0;
  std::vector<std::pair<QString, QString>> FFailed;
  QString FError;
  bool FSyncSent = false;
};
}

void Send(TMailThread& Thread)
{
  MailLogAdd(Thread.FidThread, "Send begin");
  TSMTPSendRun(Thread).Run();
  MailLogAdd(Thread.FidThread, "Send end");
}
