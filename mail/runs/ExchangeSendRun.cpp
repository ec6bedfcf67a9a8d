#include <QThread>
#include <memory>

#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "mail/NamedLog.h"
#include "mail/runs/MailRuns.h"
#include "mail/runs/Outbox.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "services/graph/OCMail.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthConnection.h"
#include "services/oauth/OutlComSync.h"

namespace
{
constexpr int SendingMessageText = /*lang*/ 6038;
constexpr int OtherMailboxText = /*lang*/ 4283;

// The send run of a Graph account's outbox: each due message is imported as a Graph message
// from its MIME source and sent by the service, which files it in Sent itself; the local copy
// then leaves the outbox. A message the service refused stays for the next run.
class TGraphSendRun
{
public:
  explicit TGraphSendRun(TMailThread& Thread)
    : FThread(Thread), FAccount(*Thread.FAccount), FDB(FAccount.GetDB()), FOutbox(FDB), FServers(FDB)
  {
  }

  void Run()
  {
    // Scheduled mail waits for its time, whatever the way out.
    TOutboxPlan Plan = BeginOutboxRun(FThread, FOutbox);
    if (Plan.Batches.empty())
      return;
    const TOAuthProviders Providers = LoadOAuthProviders();
    ServeEachServer(
      FThread, Plan, FServers,
      [&](TMailSMTPServer& Server, const std::vector<TMessage*>& Messages) { Serve(Providers, Server, Messages); },
      [this](const QString& Error) { Failed(Error); });
    FThread.FWorkCountMax = 0;
    // A stopped run shows that it was stopped, not what stopping it broke.
    if (!FError.isEmpty() && !FThread.FCancel)
      FThread.SetError(FError);
  }

private:
  void Failed(const QString& Text)
  {
    MailLogAdd(FThread.FidThread, "Error " + Text);
    if (FError.isEmpty())
      FError = Text;
  }

  void Serve(const TOAuthProviders& Providers, TMailSMTPServer& Server, const std::vector<TMessage*>& Messages)
  {
    TOutlookCom Client(Providers.GraphBase, Providers.MicrosoftLoginBase);
    Client.SetApplicationID(Providers.MicrosoftClientID);
    Client.SetRedirectURI(QString::fromLatin1(MSRedirectURI));
    Client.SetCustomScopes(OutlookComGetScope(false, false, false, false, true));
    const int32_t idThread = FThread.FidThread;
    const TOAuthLog Log = [idThread](const QString& Line) { MailLogAdd(idThread, Line); };
    PrepareConnection(Client.HTTP(), Providers, Log);
    Client.SetLog(Log);
    Client.HTTP().ConnectTimeoutMs = FAccount.GetTimeout() * 1000;
    Client.HTTP().ReadTimeoutMs = FAccount.GetTimeout() * 1000;
    Client.SetRefreshToken(Server.GetPass());
    // A cancel ends the request under way, not only the next one.
    FThread.SetAbort([&Client] { Client.CancelProgress(); });
    struct TDrop
    {
      TMailThread& Thread;
      ~TDrop() { Thread.SetAbort({}); }
    } Drop{FThread};

    const QString EMail = Client.GetUserEMail();
    if (!Client.RefreshToken().isEmpty() && Client.RefreshToken() != Server.GetPass())
    {
      // The service rotated the refresh token: the old one no longer signs in.
      Server.SetPass(Client.RefreshToken());
      Server.Store(false);
    }
    TMailIdentity* Identity = FAccount.GetDefIdentity();
    if (EMail.isEmpty() || !Identity || EMail.compare(Identity->GetEmail(), Qt::CaseInsensitive) != 0)
    {
      Failed(GetLangStr(OtherMailboxText));
      return;
    }
    for (TMessage* Message : Messages)
    {
      if (FThread.FCancel)
        break;
      FThread.SetFStatus(FormatText(GetLangStr(SendingMessageText), {QString::number(++FHandled)}));
      const int64_t idMessage = Message->GetidItem();
      const int32_t idFolder = Message->GetidFolder();
      MailLogAdd(FThread.FidThread, "Sending " + QString::number(idMessage));
      try
      {
        TOCMailMessage* Imported = Client.ImportMailMessage(Message->GetSourceFull(), false);
        if (!Imported)
          throw Exception(QStringLiteral("The service did not take the message"));
        Imported->Send();
      }
      catch (const std::exception& E)
      {
        Failed(QString::fromUtf8(E.what()));
        continue;
      }
      MailLogAdd(FThread.FidThread, "Send " + QString::number(Message->GetSize()));
      FThread.FWorkCount += Message->GetSize();
      FOutbox.DeleteMessage(idMessage);
      TellFolderChanged(idFolder);
      QThread::yieldCurrentThread();
    }
  }

  TMailThread& FThread;
  TMailAccount& FAccount;
  TDB& FDB;
  TMessageList FOutbox;
  TMailSMTPServerList FServers;
  int FHandled = 0;
  QString FError;
};
}

void ExchangeSend(TMailThread& Thread)
{
  MailLogAdd(Thread.FidThread, "ExchangeSend begin");
  TGraphSendRun(Thread).Run();
  MailLogAdd(Thread.FidThread, "ExchangeSend end");
}
