/*
 * Runs one account's mail work on a thread of its own and holds what other threads may ask or
 * change meanwhile. Execute opens a connection from the data the constructor copied, loads the
 * account and calls the body installed for the mode. Prompts, token lookups and forwards go to the
 * main thread through Synchronize, which can refuse the call. FTextLock guards the texts,
 * FConnectionLock the connection and the abort function, and GHooksLock the installed functions.
 */
#include "MailThread.h"

#include <QStringDecoder>
#include <map>
#include <mutex>

#include "foundation/core/LangTexts.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "mail/NamedLog.h"
#include "mail/net/MailSocket.h"
#include "mail/net/MyOAuth2SASL.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/Message.h"
#include "services/google/GoogleSync.h"
#include "services/oauth/OAuthConnection.h"
#include "services/oauth/OutlComSync.h"

namespace
{
std::atomic<int32_t> GThreadCounter{0};

// Held only to install or copy a function, not while one runs, so a long run body keeps nobody
// waiting.
std::mutex GHooksLock;
std::map<TMailThreadMode, TMailThread::TRunBody> GRunBodies;
TMailThread::TOAuthEmailLookup GOAuthEmailLookup;
TMailThread::TSilentForward GSilentForward;

constexpr int TextWaiting = /*lang*/ 6053;
constexpr int TextLoginPrompt = /*lang*/ 6060;
constexpr int TextCancelling = /*lang*/ 6306;
constexpr int TextCancelled = /*lang*/ 6307;
constexpr int TextDone = /*lang*/ 1914;
constexpr int TextDisconnecting = /*lang*/ 8668;
constexpr int TextOAuthOtherMailbox = /*lang*/ 4283;
}

void TMailThread::SetRunBody(TMailThreadMode Mode, TRunBody Body)
{
  // A thread that has already copied its body goes on with the old one.
  std::lock_guard lock(GHooksLock);
  GRunBodies[Mode] = std::move(Body);
}

void TMailThread::SetOAuthEmailLookup(TOAuthEmailLookup Lookup)
{
  std::lock_guard lock(GHooksLock);
  GOAuthEmailLookup = std::move(Lookup);
}

void TMailThread::SetSilentForward(TSilentForward Forward)
{
  std::lock_guard lock(GHooksLock);
  GSilentForward = std::move(Forward);
}

TMailThread::TMailThread(TDB& DBParam, int32_t idAccount, TMailThreadMode Mode)
  : FidThread(GThreadCounter++), FidAccount(idAccount), FMailThreadMode(Mode), FMainDB(DBParam),
    FDBFileName(DBParam.DatabaseName()), FDBParams(DBParam.DBParams()), FDBPassword(DBParam.Password()),
    FDBCryptoAlg(DBParam.CryptoAlg())
{
  MailLogAdd(FidThread, QString::number(int(Mode)) + " Create");
}

TMailThread::~TMailThread()
{
  MailLogAdd(FidThread, "Destroy begin");
  if (isRunning())
  {
    requestInterruption();
    // Inside a destructor this runs TMailThread's own Cancel and not an override, as the derived
    // part is already gone.
    Cancel(true);
  }
  // Returns at once for a thread that was never started.
  wait();
  MailLogAdd(FidThread, "Destroy end");
}

std::unique_ptr<TDB> TMailThread::CreateDB() const
{
  // Built from the copied values and not from FMainDB, so it can run on the thread while the main
  // thread uses its own connection.
  auto DB = std::make_unique<TDB>();
  DB->DBParams() = FDBParams;
  DB->Open(FDBFileName);
  DB->SetPassword(FDBPassword, FDBCryptoAlg);
  return DB;
}

double TMailThread::GetProgress() const
{
  // The totals are read once, so the test for zero and the division use the same value even while
  // the run changes them.
  const int32_t WorkMax = FWorkCountMax, MessageMax = FMessageCountMax;
  const double Messages = MessageMax != 0 ? double(FMessageCount) / MessageMax : 0;
  if (WorkMax == 0)
    return MessageMax != 0 ? Messages : -1;
  // With 50 of 200 units of work and 3 of 4 messages, the result is (0.25 + 0.75) / 2 = 0.5.
  const double w = std::min(1.0, double(FWorkCount) / WorkMax);
  return MessageMax != 0 ? (w + Messages) / 2 : w;
}

void TMailThread::Cancel(bool Force)
{
  // The flag is set before the event, so a waiter that the event wakes already finds it set.
  FCancel = true;
  FCancelEvent.Set();
  {
    // The abort function runs under the lock, so SetAbort can't replace it halfway through. It
    // must not call SetAbort or SetConnection itself: the mutex is not recursive and the call
    // would never return.
    QMutexLocker lock(&FConnectionLock);
    if (FAbort)
      FAbort();
  }
  if (!Force)
    return;
  MailLogAdd(FidThread, "Cancel begin");
  try
  {
    // Slept without the lock, so that the run can clear its connection and end by itself in this
    // time.
    if (!FFinished)
      QThread::msleep(200);
    QMutexLocker lock(&FConnectionLock);
    if (!FFinished && FConnection)
      FConnection->Abort();
  }
  catch (const std::exception&)
  {
    // Dropping the connection is a courtesy; the cancel flag ends the run anyway.
  }
  // A forced cancel leaves no error behind, so HasError is false and GetStatus gives the
  // cancelling or cancelled text.
  SetError(QString());
  MailLogAdd(FidThread, "Cancel end");
}

QString TMailThread::GetError() const
{
  QMutexLocker lock(&FTextLock);
  return FError;
}

void TMailThread::SetError(const QString& Value)
{
  QMutexLocker lock(&FTextLock);
  FError = Value;
}

QString TMailThread::GetTask() const
{
  QMutexLocker lock(&FTextLock);
  return FTask;
}

void TMailThread::SetTask(const QString& Value)
{
  QMutexLocker lock(&FTextLock);
  FTask = Value;
}

QString TMailThread::GetAccountName() const
{
  QMutexLocker lock(&FTextLock);
  return FAccountName;
}

void TMailThread::SetAccountName(const QString& Value)
{
  QMutexLocker lock(&FTextLock);
  FAccountName = Value;
}

QString TMailThread::GetStatus() const
{
  QMutexLocker lock(&FTextLock);
  if (!FError.isEmpty())
    return FError;
  if (FFinished)
    return GetLangStr(FCancel ? TextCancelled : TextDone);
  if (FCancel)
    return GetLangStr(TextCancelling);
  return FStatus;
}

void TMailThread::SetFStatus(const QString& S)
{
  {
    // The lock ends with this block: GetAccountName below takes it again, and the mutex is not
    // recursive.
    QMutexLocker lock(&FTextLock);
    if (S == FStatus)
      return;
    // GetStatus goes on giving the status from before the wait. As the waiting text is not kept,
    // the check above doesn't stop a repeat of it from reaching the status bar.
    if (S != GetLangStr(TextWaiting))
      FStatus = S;
  }
  if (!OnStatusbarText)
    return;
  const uint32_t ThreadID = uint32_t(reinterpret_cast<uintptr_t>(QThread::currentThreadId()));
  QString Shown;
  // The status bar gets other texts than FStatus for some steps, without the account's name;
  // disconnecting and waiting empty it.
  if (S == GetLangStr(8670))
    Shown = GetLangStr(8667);
  else if (S == GetLangStr(8669))
    Shown = GetLangStr(8670);
  else if (S == GetLangStr(TextDisconnecting) || S == GetLangStr(TextWaiting))
    Shown.clear();
  else if (const QString Name = GetAccountName(); !Name.isEmpty())
    Shown = Name + ": " + S;
  else if (FAccount && !FAccount->GetName().isEmpty())
    Shown = FAccount->GetName() + ": " + S;
  else
    return;
  OnStatusbarText(Shown, ThreadID);
}

void TMailThread::WorkBegin(int64_t)
{
  FCurWorkCount = 0;
}

void TMailThread::Work(int64_t AWorkCount)
{
  // Only the growth since the last report is added. Reports of 100 and 250 add 100 and 150; after
  // WorkBegin, a report of 80 from the next transfer brings the total to 330.
  FWorkCount += int32_t(AWorkCount) - FCurWorkCount;
  FCurWorkCount = int32_t(AWorkCount);
}

bool TMailThread::Synchronize(const std::function<void()>& Call)
{
  // During shutdown the main thread is waiting for this thread: refuse at once.
  if (MailThreadsShuttingDown())
    return false;
  return MainThreadCall::Synchronize(Call, &FCancelEvent);
}

void TMailThread::InputLogin()
{
  bool Ok = false;
  const bool Ran = Synchronize([&] {
    if (!FAccount)
      return;
    QString Login = FAccount->GetInLogin(), Password = FAccount->GetInPass();
    bool Remember = false;
    IPrompt* Prompt = GetPrompt();
    Ok = Prompt &&
         Prompt->InputLogin(FormatText(GetLangStr(TextLoginPrompt), {FAccount->GetName()}), Login, Password, Remember);
    if (!Ok)
      return;
    // Without Remember the login stays in the account object for this run and is not stored.
    FAccount->SetInLogin(Login);
    FAccount->SetInPass(Password);
    if (Remember)
      FAccount->Store(false);
  });
  // A refused call, a missing prompt and a dismissed one all end the same way, as the run can't
  // sign in without an answer.
  if (!Ran || !Ok)
    FCancel = true;
}

void TMailThread::OnForwardMessage(TMessage& Message, const QString& Recipients)
{
  TSilentForward Forward;
  {
    std::lock_guard lock(GHooksLock);
    Forward = GSilentForward;
  }
  MailLogAdd(FidThread, "OnForwardMessage " + Message.GetMessageID() + " to " + Recipients);
  if (!Forward)
    return;
  const int32_t idAccount = Message.GetidAccount();
  TMailAccountList Accounts(Message.GetDB());
  Accounts.Load(idAccount, true);
  TMailAccount* Account = Accounts.FindAccount(idAccount);
  if (!Account)
    return;
  // An account that names no identity would be given a new, unstored one: the forward then
  // waits for the user in its window instead.
  const int32_t idIdentity = Account->GetidIdentity() != 0 ? Account->GetDefIdentity()->GetidIdentity() : 0;
  // Stored on its own, so the main thread's connection reads the message the compose window
  // forwards, and the forwarded status shows in the message list.
  Message.SetMessageStatus(msForward);
  Message.Store(false, true, true);
  const int64_t idMessage = Message.GetidItem();
  Synchronize([&] {
    // The intake goes on whatever the forward meets: the message is in the vault either way.
    try
    {
      Forward(MainDB(), idAccount, idIdentity, idMessage, Recipients);
    }
    catch (const std::exception& E)
    {
      MailLogAdd(FidThread, "OnForwardMessage failed: " + QString::fromUtf8(E.what()));
    }
  });
}

TMailThread::TOAuthEmailLookup TMailThread::ProviderEmailLookup(const TOAuthProviders& Providers)
{
  // The providers are captured by copy, so the lookup may outlive the caller's argument.
  return [Providers](TMailOAuthService Service, QString& AccessToken, QString& RefreshToken, QString& EMail) {
    const TOAuthLog Log = [](const QString& Line) { MailLogAdd(0, Line); };
    switch (Service)
    {
    case mosGoogle: GoogleGetEmail(Providers, AccessToken, RefreshToken, EMail, Log); break;
    case mosOutlook:
    case mosOffice365: OutlookComGetEMailForMail(Providers, AccessToken, RefreshToken, EMail, Log); break;
    case mosYandex: YandexGetTokens(Providers, QString(), AccessToken, RefreshToken, EMail, QString(), Log); break;
    case mosYahoo: YahooGetTokens(Providers, QString(), AccessToken, RefreshToken, EMail, QString(), Log); break;
    case mosUnknown: break;
    }
  };
}

void TMailThread::GetOAuthServiceEmail()
{
  if (FOAuthService == mosUnknown)
    return;
  TOAuthEmailLookup Lookup;
  {
    std::lock_guard lock(GHooksLock);
    Lookup = GOAuthEmailLookup;
  }
  if (!Lookup)
    Lookup = ProviderEmailLookup(LoadOAuthProviders());
  // A call that is refused leaves FEmail as it was. OAuthSignIn clears it beforehand, so there the
  // refusal counts as a failed sign-in.
  Synchronize([&] { Lookup(FOAuthService, FAccessToken, FRefreshToken, FEmail); });
}

std::unique_ptr<TMyOAuth2SASL> TMailThread::OAuthSignIn(TMailAccount& Account)
{
  // Kept to tell afterwards whether the lookup brought back a different refresh token.
  const QString Stored = Account.GetInPass();
  FRefreshToken = Stored;
  FAccessToken.clear();
  FEmail.clear();
  FOAuthService = Account.GetOAuthService();
  GetOAuthServiceEmail();
  const bool Rotates = FOAuthService == mosOutlook || FOAuthService == mosOffice365 || FOAuthService == mosYandex ||
                       FOAuthService == mosYahoo;
  if (!FRefreshToken.isEmpty() && Rotates && FRefreshToken != Stored)
  {
    // Stored before the address is compared, so the new token is kept even when the sign-in is
    // then turned down.
    Account.SetInPass(FRefreshToken);
    Account.Store(false);
  }
  TMailIdentity* Identity = Account.GetDefIdentity();
  if (FEmail.isEmpty() || !Identity || FEmail.compare(Identity->GetEmail(), Qt::CaseInsensitive) != 0)
  {
    SetError(GetLangStr(TextOAuthOtherMailbox));
    return nullptr;
  }
  return std::make_unique<TMyOAuth2SASL>(FEmail, FAccessToken);
}

void TMailThread::SetAbort(std::function<void()> Abort)
{
  QMutexLocker lock(&FConnectionLock);
  FAbort = std::move(Abort);
}

void TMailThread::SetConnection(TMailSocket* Connection)
{
  QMutexLocker lock(&FConnectionLock);
  FConnection = Connection;
  // The connection looks at the run's own flag, so a cancel that came before the connection was
  // set counts too.
  if (Connection)
    Connection->SetCancelFlag(&FCancel);
}

QString TMailThread::RepairedErrorText(const QString& Message)
{
  QByteArray Bytes;
  Bytes.reserve(Message.size());
  for (QChar C : Message)
  {
    // A character beyond one byte was never read as single bytes.
    if (C.unicode() > 0xFF)
      return Message;
    Bytes += char(C.unicode());
  }
  // The bytes C3 A9, shown as two characters, become one é. A lone E9 is not valid UTF-8, so that
  // message is returned unchanged. Stateless makes a sequence cut off at the end an error too.
  QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString Decoded = Decoder.decode(Bytes);
  return Decoder.hasError() || Decoded.isEmpty() ? Message : Decoded;
}

void TMailThread::run()
{
  Execute();
}

void TMailThread::Execute()
{
  MailLogAdd(FidThread, "Execute begin");
  try
  {
    // Declared before the account list, so it is destroyed after it.
    const std::unique_ptr<TDB> DB = CreateDB();
    TMailAccountList Accounts(*DB);
    Accounts.Load(FidAccount, true);
    // If the account is gone, no body runs and the thread finishes without an error.
    if (TMailAccount* Account = Accounts.FindAccount(FidAccount))
    {
      FAccount = Account;
      SetAccountName(Account->GetName());
      TRunBody Body;
      {
        std::lock_guard lock(GHooksLock);
        // Every mode other than mtmRetrieve gets the body installed for mtmSend.
        auto It = GRunBodies.find(FMailThreadMode == mtmRetrieve ? mtmRetrieve : mtmSend);
        if (It != GRunBodies.end())
          Body = It->second;
      }
      if (Body)
        Body(*this);
    }
  }
  catch (const std::exception& E)
  {
    // Dropping the connection can make the body throw, so an exception after a cancel is expected
    // and leaves no error text.
    if (!FCancel)
    {
      const QString Message = RepairedErrorText(QString::fromUtf8(E.what()));
      SetError(Message);
      MailLogAdd(FidThread, "Error " + Message);
    }
  }
  // The account belonged to the list that ended with the try block.
  FAccount = nullptr;
  SetConnection(nullptr);
  // Set after the error text and the connection are settled, so whoever sees the run finished
  // finds both in their final state.
  FFinished = true;
  MailLogAdd(FidThread, "Execute end");
}
