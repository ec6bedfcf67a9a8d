/*
 * Runs the send thread of a Graph account on a test vault and checks the requests the mock service
 * got, the rows left in the vault and the error the thread reports. The fixture points the
 * settings at the mock service and sets up the account, its identity and its outgoing server; a
 * test then puts messages in the outbox, runs the thread and looks at both sides. A message leaves
 * the outbox once the service has accepted it, and stays after a refusal, a time-out or a stop.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>
#include <atomic>

#include "MailLogCapture.h"
#include "MockGraph.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/Params.h"
#include "mail/runs/MailRuns.h"
#include "mail/threads/MailThread.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The send thread of an account that takes its mail over Graph, against a Graph service on
// loopback: what the service imports and sends, the token it rotates, and what stays.
namespace
{
class ExchangeSendRunTest : public ::testing::Test
{
protected:
  // The run bodies belong to the TMailThread class, so they are installed once for the suite and
  // taken out again after it.
  static void SetUpTestSuite() { InstallMailRuns(); }
  static void TearDownTestSuite()
  {
    TMailThread::SetRunBody(mtmSend, {});
    TMailThread::SetRunBody(mtmRetrieve, {});
  }

  ExchangeSendRunTest()
  {
    // The service and the program's client id come from the settings.
    auto Ini = std::make_unique<TIniFile>();
    Ini->WriteString("OAuth", "GraphBase", Graph.Base());
    Ini->WriteString("OAuth", "MicrosoftLoginBase", Graph.Base());
    Ini->WriteString("OAuth", "MicrosoftClientID", "client-of-the-settings");
    // The former settings move to Saved and the destructor puts them back, so the mock's addresses
    // do not reach other tests.
    Saved = std::exchange(Params::SettingsIni, std::move(Ini));

    Account = Accounts.AddNew();
    Account->SetName("Graph");
    Account->SetInProtocol(2);
    Account->CreateDefaultFolders();
    Account->Store(false);
    Account->StoreFolders(false);
    // Short on purpose: the service that stays silent for 4000 ms in a later test has to outlast
    // it.
    Vault.DB().ExecWriteSQL(1, "update MailAccountView set Timeout=2 where idAccount=:P0", Account->GetidAccount(),
                            false);
    TMailSMTPServerList Servers(Vault.DB());
    TMailSMTPServer* Server = Servers.AddNew();
    Server->SetServer("graph");
    // The refresh token is kept in the password field of the outgoing server, which is where the
    // rotated one is looked for after the run.
    Server->SetPass("first-refresh-token");
    Servers.Store(false);
    idServer = Server->GetidServer();
    TMailIdentity* Identity = Account->GetIdentities().AddNew();
    Identity->SetidAccount(Account->GetidAccount());
    Identity->SetEmail("me@example.test");
    Account->GetIdentities().Store(false);
    Account->SetidIdentity(Identity->GetidIdentity());
    Account->SetidOutServer(idServer);
    // Stored a second time because the ids of the identity and the server were set after the first
    // Store.
    Account->Store(false);

    // The name differs from the identity's address in letter case, so the mailbox check has to
    // ignore case for the runs to send anything.
    Graph.On("GET", "/v1.0/me", "200 OK", R"({"id":"u1","userPrincipalName":"Me@Example.test"})");
    Graph.On("POST", "/v1.0/me/messages", "201 Created", R"({"id":"M1"})");
    Graph.OnRaw("POST", "/v1.0/me/messages/M1/send", LoopbackRequestServer::Response("202 Accepted", ""));
  }
  ~ExchangeSendRunTest() override { Params::SettingsIni = std::move(Saved); }

  // An outbox message dated Days from now; its id and its source.
  std::pair<int64_t, QByteArray> Outgoing(const QByteArray& Subject, double Days = 0)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(Account->GetSpecialFolders(mftOutbox));
    const QByteArray Source =
      "From: me@example.test\r\nTo: a@example.test\r\nBcc: b@example.test\r\nSubject: " + Subject +
      "\r\nDate: " + QDateTime::currentDateTime().addSecs(qint64(Days * 86400)).toString(Qt::RFC2822Date).toLatin1() +
      "\r\n\r\nHello there.\r\n";
    Message->SetSourceText(Source);
    Message->Store(false, true, true);
    return {Message->GetidItem(), Source};
  }
  // Waits for the thread to end, for at most 60 seconds, and returns its error; an empty string
  // means the run reported none.
  QString Run()
  {
    TMailThread Thread(Vault.DB(), Account->GetidAccount(), mtmSend);
    Thread.Start();
    EXPECT_TRUE(WaitUntil([&] { return !Thread.IsRun(); }, 60000));
    return Thread.GetError();
  }
  // True while the vault still has a row for the message. The folder is not part of the query.
  bool InOutbox(int64_t idMessage)
  {
    return Vault.DB().ReadFieldAsInt64("select count(*) from MessageView where idMessage=:P0", idMessage) == 1;
  }
  // The send request lies under the same path as the import, /v1.0/me/messages/M1/send, so it has
  // to be left out by name.
  QList<TLoopbackRequest> Imports()
  {
    QList<TLoopbackRequest> Result;
    for (const TLoopbackRequest& Request : Graph.Requests())
      if (Request.Method == "POST" && Request.Path.startsWith("/v1.0/me/messages") && !Request.Path.contains("/send"))
        Result << Request;
    return Result;
  }

  // Error texts come out as T and their number, which is how a case below can look for "T4283".
  TTestLanguage Language{{4283, 6037, 6038}};
  TMockGraph Graph{R"({"access_token":"access-token-of-the-test","refresh_token":"rotated-refresh-token"})"};
  std::unique_ptr<TIniFile> Saved;
  TModelTestVault Vault;
  // Takes its database from Vault and so has to be declared after it: members are built in this
  // order and destroyed in reverse.
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  int32_t idServer = 0;
};

TEST_F(ExchangeSendRunTest, TheOutboxSourceIsImportedAndSentWhileAMessageForLaterWaits)
{
  // Capturing starts before the run, so that the search for tokens at the end covers the whole of
  // it.
  TMailLogCapture Logs;
  const auto [Now, Source] = Outgoing("now");
  const auto [Later, LaterSource] = Outgoing("later", 1);
  EXPECT_EQ(Run(), "");
  const QList<TLoopbackRequest> Imported = Imports();
  ASSERT_EQ(Imported.size(), 1);
  // The import carries the MIME source as base64, so it is decoded before the comparison.
  EXPECT_EQ(QByteArray::fromBase64(Imported[0].Body), Source) << "the MIME as the outbox keeps it, Bcc included";
  EXPECT_TRUE(Graph.Calls().contains("POST /v1.0/me/messages/M1/send"));
  EXPECT_FALSE(InOutbox(Now));
  EXPECT_TRUE(InOutbox(Later));

  // A fresh list loaded from the vault shows the token that was stored, not one held in memory.
  TMailSMTPServerList Servers(Vault.DB());
  Servers.Load(idServer);
  EXPECT_EQ(Servers.FindServer(idServer)->GetPass(), "rotated-refresh-token") << "the rotated refresh token is kept";
  // One token request with this client id is enough; the other requests are not expected to carry
  // it.
  bool ClientOfSettings = false;
  for (const TLoopbackRequest& Request : Graph.Requests())
    ClientOfSettings = ClientOfSettings ||
                       (Request.Path.contains("/oauth2/") && Request.Body.contains("client_id=client-of-the-settings"));
  EXPECT_TRUE(ClientOfSettings);
  EXPECT_TRUE(Logs.Written().contains("ExchangeSend end"));
  // Neither refresh token nor the access token may show up in the log.
  Logs.ExpectNone({"first-refresh-token", "rotated-refresh-token", "access-token-of-the-test"});
}

TEST_F(ExchangeSendRunTest, WhatTheServiceRefusesOrAnotherMailboxStaysInTheOutbox)
{
  const QByteArray Me = R"({"id":"u1","userPrincipalName":"me@example.test"})";
  const QByteArray Other = R"({"id":"u2","userPrincipalName":"other@example.test"})";
  const QByteArray Imported = R"({"id":"M1"})";
  const QByteArray BadMime =
    R"({"error":{"code":"ErrorMimeContentInvalid","message":"The MIME content is not valid."}})";
  const QByteArray Denied = R"({"error":{"code":"ErrorAccessDenied","message":"Sending is not allowed."}})";
  struct TCase
  {
    const char* Name;
    QByteArray Me;
    QByteArray ImportStatus, ImportBody;  // none: no answer within the time-out
    QByteArray SendStatus, SendBody;
    // Whether the run gets as far as posting the message. For another mailbox's token it must stop
    // before that, or the mail would land in the wrong account.
    bool Imported;
    const char* Error;  // what the error holds
  } const Cases[] = {
    {"another mailbox's token", Other, "201 Created", Imported, "202 Accepted", "", false, "T4283"},
    {"import refused", Me, "400 Bad Request", BadMime, "202 Accepted", "", true, "The MIME content is not valid."},
    // Refused again after the new token the client asks for.
    {"send refused", Me, "201 Created", Imported, "403 Forbidden", Denied, true, "Sending is not allowed."},
    {"no answer within the time-out", Me, "", "", "202 Accepted", "", true, ""},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A service of its own for each case, so the requests counted below come from this run alone.
    // The settings are pointed at it before the thread starts.
    TMockGraph Fresh{R"({"access_token":"T1"})"};
    Fresh.On("GET", "/v1.0/me", "200 OK", Case.Me);
    if (Case.ImportStatus.isEmpty())
      Fresh.Handle("POST", "/v1.0/me/messages", [](const TLoopbackRequest&) {
        // Twice the account's time-out of 2 seconds, so the client has given up before this answer
        // comes.
        QThread::msleep(4000);
        return TMockGraph::NotFound();
      });
    else
      Fresh.On("POST", "/v1.0/me/messages", Case.ImportStatus, Case.ImportBody);
    Fresh.OnRaw("POST", "/v1.0/me/messages/M1/send",
                Case.SendBody.isEmpty() ? LoopbackRequestServer::Response(Case.SendStatus, "")
                                        : TMockGraph::Json(Case.SendStatus, Case.SendBody));
    Params::SettingsIni->WriteString("OAuth", "GraphBase", Fresh.Base());
    Params::SettingsIni->WriteString("OAuth", "MicrosoftLoginBase", Fresh.Base());
    const auto [ID, Source] = Outgoing(Case.Name);
    const QString Error = Run();
    EXPECT_TRUE(InOutbox(ID));
    EXPECT_FALSE(Error.isEmpty());
    // An empty expectation is contained in any text, so for the time-out case the check above,
    // that there is some error, is the one that counts.
    EXPECT_TRUE(Error.contains(QString::fromUtf8(Case.Error))) << Error.toStdString();
    bool Import = false;
    for (const TLoopbackRequest& Request : Fresh.Requests())
      Import = Import || (Request.Method == "POST" && Request.Path.startsWith("/v1.0/me/messages"));
    EXPECT_EQ(Import, Case.Imported);
    TMessageList Outbox(Vault.DB());
    Outbox.LoadFromFolder(Account->GetSpecialFolders(mftOutbox), false);
    // The message has stayed in the outbox, and the next case's run would pick it up too if it
    // were left there.
    Outbox.DeleteMessage(ID);
  }
}
}

namespace
{
// A stop while the service is taking its time ends the request under way: the thread ends
// at once, and the message stays.
TEST_F(ExchangeSendRunTest, AStopEndsTheRequestUnderWayAndTheMessageStays)
{
  // With a time-out this long, the end of the thread can't be put down to the time-out.
  Vault.DB().ExecWriteSQL(1, "update MailAccountView set Timeout=60 where idAccount=:P0", Account->GetidAccount(),
                          false);
  TMockGraph Slow{R"({"access_token":"T1"})"};
  Slow.On("GET", "/v1.0/me", "200 OK", R"({"id":"u1","userPrincipalName":"me@example.test"})");
  std::atomic<bool> Asked{false};
  Slow.Handle("POST", "/v1.0/me/messages", [&](const TLoopbackRequest&) {
    // Tells the test that the request has arrived, so that Cancel falls in the middle of it and
    // not before.
    Asked = true;
    QThread::msleep(5000);
    return TMockGraph::NotFound();
  });
  Params::SettingsIni->WriteString("OAuth", "GraphBase", Slow.Base());
  Params::SettingsIni->WriteString("OAuth", "MicrosoftLoginBase", Slow.Base());
  const auto [ID, Source] = Outgoing("slow");
  TMailThread Thread(Vault.DB(), Account->GetidAccount(), mtmSend);
  Thread.Start();
  ASSERT_TRUE(WaitUntil([&] { return Asked.load(); }));
  Thread.Cancel(true);
  // The service sleeps for 5000 ms, so a thread that waited for the answer could not end within
  // this second.
  EXPECT_TRUE(WaitUntil([&] { return !Thread.IsRun(); }, 1000)) << "the request was not ended";
  EXPECT_TRUE(InOutbox(ID));
  // A stop asked for by the caller is not reported as an error.
  EXPECT_EQ(Thread.GetError(), "");
}
}
