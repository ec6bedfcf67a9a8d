#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/ManualResetEvent.h"
#include "mail/NamedLog.h"
#include "model/mail/MailSMTPServer.h"

class TDB;
class TMailAccount;
class TMailAccountList;
class TMailSocket;
class TMessage;
class TMyOAuth2SASL;
struct TOAuthProviders;

enum TMailThreadMode : uint8_t
{
  mtmRetrieve,     // receive over POP3
  mtmSend,         // send the outbox (SMTP, or Graph for a Graph account)
  mtmIMAP,         // a pooled worker of an IMAP or Graph account (its manager owns it)
  mtmIMAPManager,  // the manager of an account's workers and action queue
};

// The base of every mail background thread: one account, one mode, a connection of its own
// opened on the thread from the creating connection's copied data, status text, progress,
// error text and cancel. The registry (MailThreadList.h) owns the receive and send threads and
// the managers.
//
// A receive or send thread runs once: its account is loaded on its own connection and the run
// body of its mode (installed by the protocol runs, SetRunBody) does the work. An exception of
// the body becomes FError unless the run was cancelled.
class TMailThread : public QThread
{
public:
  // The work of a receive or send thread once its account is loaded.
  using TRunBody = std::function<void(TMailThread& Thread)>;
  static void SetRunBody(TMailThreadMode Mode, TRunBody Body);

  // The lookup of the address a token was issued for: refreshes AccessToken from
  // RefreshToken (a rotated refresh token comes back in it) and yields the address. Runs on
  // the main thread. Installed by the program (the providers' sign-in functions) and by tests.
  using TOAuthEmailLookup =
    std::function<void(TMailOAuthService Service, QString& AccessToken, QString& RefreshToken, QString& EMail)>;
  static void SetOAuthEmailLookup(TOAuthEmailLookup Lookup);
  // The lookup through the providers' sign-in functions (Google's, Microsoft's, Yandex's and
  // Yahoo's), their exchanges written to the mail log; the one used while none is installed,
  // with the providers of the settings.
  static TOAuthEmailLookup ProviderEmailLookup(const TOAuthProviders& Providers);

  // Sends the stored message idMessage of the account on to Recipients from the identity
  // (0 or below: none, the window opens for the user), as a receive rule's forward. Runs on
  // the main thread with its connection. Installed by the program (the compose window) and by
  // tests; without one a rule forwards nothing.
  using TSilentForward =
    std::function<void(TDB& DB, int32_t idAccount, int32_t idIdentity, int64_t idMessage, const QString& Recipients)>;
  static void SetSilentForward(TSilentForward Forward);

  // The main window's status bar, keyed by the thread; installed by the program.
  static inline std::function<void(const QString& Text, uint32_t ThreadID)> OnStatusbarText;

  // Copies DBParam's connection data (file name, parameter lines, read password, cipher). The
  // thread starts with Start, once the object is whole (the registry starts what it adds; a
  // worker waits for its manager).
  TMailThread(TDB& DBParam, int32_t idAccount, TMailThreadMode Mode);
  // Cancels a run still going and waits for it.
  ~TMailThread() override;

  void Start() { start(); }

  virtual double GetProgress() const;
  // Any thread. Sets FCancel, which ends a wait of the thread's connection within 100 ms. With
  // Force: waits up to 200 ms for the run's end, then drops the connection, and clears FError.
  virtual void Cancel(bool Force);
  virtual bool IsRun() const { return !FFinished; }
  virtual bool HasError() const { return !GetError().isEmpty(); }

  // The error; else the done or cancelled text once finished; else the cancelling text; else
  // the status.
  QString GetStatus() const;
  QString GetError() const;
  void SetError(const QString& Value);
  QString GetTask() const;
  void SetTask(const QString& Value);
  // The account's name as the run read it; the threads window reads it from the main thread.
  QString GetAccountName() const;
  void SetAccountName(const QString& Value);
  // The status, mirrored in the main window's status bar; the waiting text is never kept.
  void SetFStatus(const QString& S);
  // The progress events of a transfer: running totals per transfer add up over the run.
  void WorkBegin(int64_t AWorkCountMax);
  void Work(int64_t AWorkCount);

  // On the thread: runs Call on the main thread and waits. False when the run was cancelled
  // before the main thread took the call, or when the engine is shutting down.
  bool Synchronize(const std::function<void()>& Call);
  // On the thread, through the main thread: asks for the account's login and password (the
  // installed prompt); cancelling cancels the run.
  void InputLogin();
  // On the thread, through the main thread: FAccessToken and FEmail from FRefreshToken.
  void GetOAuthServiceEmail();
  // On the thread: the sign-in of an account whose login is "XOAUTH2" (its password is the
  // refresh token). A rotated refresh token is stored; an address that is not the default
  // identity's (letter case aside) sets FError to text 4283 and gives nullptr.
  std::unique_ptr<TMyOAuth2SASL> OAuthSignIn(TMailAccount& Account);
  // On the thread, a receive rule's forward: the message, stored on the thread's connection
  // with the forwarded status, goes to the installed forward on the main thread with the
  // default identity of its account. A message whose account is gone is left alone; a forward
  // that fails is logged and the intake goes on.
  void OnForwardMessage(TMessage& Message, const QString& Recipients);

  // The connection of the running transfer, dropped by Cancel(true) and given the thread's
  // cancel flag; nullptr when none. The run sets and clears it.
  void SetConnection(TMailSocket* Connection);
  // What ends the run's other blocking calls (a web service's request) when it is cancelled;
  // the run sets it and clears it (empty) before what it ends goes.
  void SetAbort(std::function<void()> Abort);
  const std::atomic<bool>& CancelFlag() const { return FCancel; }

  // On the thread: a connection of its own from the copied data.
  std::unique_ptr<TDB> CreateDB() const;
  // The connection the thread was made from, for calls the thread runs on the main thread
  // (Synchronize) only: the process-wide objects of the vault are made on it.
  TDB& MainDB() const { return FMainDB; }

  const int32_t FidThread;
  const int32_t FidAccount;
  const TMailThreadMode FMailThreadMode;

  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  std::atomic<int32_t> FWorkCount{0}, FWorkCountMax{0}, FCurWorkCount{0};
  std::atomic<int32_t> FMessageCount{0}, FMessageCountMax{0};
  // Valid on the thread during the run.
  TMailAccount* FAccount = nullptr;
  TMailOAuthService FOAuthService = mosUnknown;
  QString FEmail;
  QString FAccessToken, FRefreshToken;

protected:
  void run() override;
  // The run frame of a receive or send thread; the manager and the workers have their own.
  virtual void Execute();
  // The one line of the run's error: the message, and when it is UTF-8 read as single bytes,
  // decoded.
  static QString RepairedErrorText(const QString& Message);

private:
  friend class TMailThreadTest;
  TDB& FMainDB;
  const QString FDBFileName;
  const QStringList FDBParams;
  const QByteArray FDBPassword;
  const int FDBCryptoAlg;
  TManualResetEvent FCancelEvent;
  mutable QMutex FTextLock;
  QString FError, FStatus, FTask, FAccountName;
  QMutex FConnectionLock;
  std::function<void()> FAbort;
  TMailSocket* FConnection = nullptr;
};
