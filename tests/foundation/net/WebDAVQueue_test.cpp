/*
 * Drives TWebDAV against a loopback server whose script answers each request, and checks the queue
 * behind uploads and downloads: order, number of workers, cancelling, failures, logging and
 * encryption. THeldAnswers blocks the server's answers, so a test can look at operations while
 * they are certainly running and then let them go. TDoneLog gathers what the done callback
 * reports. Both guard their state with a mutex, because callbacks and server script run beside the
 * test's own thread; the tests use WaitUntil before they look at results of unwaited operations.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <condition_variable>
#include <mutex>

#include "LoopbackDavServer.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/net/CloudCipher.h"
#include "foundation/net/WebDAV.h"

using namespace ZelkTest;
using TDav = LoopbackDavServer;

namespace
{
// Answers held back until the test lets them go, one at a time or all at once; counts how many
// wait at once.
class THeldAnswers
{
public:
  // Blocks the calling server thread until there is a token or the gate is open. Tokens add up, so
  // a release that comes before its waiter is not lost.
  void Hold()
  {
    std::unique_lock Guard(FLock);
    // Counted before the wait and under the same lock, so a test that sees the new number knows
    // that this request has reached the gate.
    FMostWaiting = std::max(FMostWaiting, ++FWaiting);
    FChanged.notify_all();
    FChanged.wait(Guard, [this] { return FTokens > 0 || FOpen; });
    // Once the gate is open, tokens no longer matter and later calls pass straight through.
    if (!FOpen)
      --FTokens;
    --FWaiting;
  }
  void ReleaseOne()
  {
    std::lock_guard Guard(FLock);
    ++FTokens;
    // All waiters wake, but the predicate is checked under the lock: the first one takes the token
    // and the others go back to waiting.
    FChanged.notify_all();
  }
  void ReleaseAll()
  {
    std::lock_guard Guard(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  int Waiting()
  {
    std::lock_guard Guard(FLock);
    return FWaiting;
  }
  int MostWaiting()
  {
    std::lock_guard Guard(FLock);
    return FMostWaiting;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FWaiting = 0;
  int FMostWaiting = 0;
  int FTokens = 0;
  bool FOpen = false;
};

// A folder /dav/ with the files f0 … f9; a GET answers the file's name after Held lets it go.
TDav::TScript FilesServer(THeldAnswers* Held, const QList<QByteArray>& HeldMethods = {"GET"})
{
  // The capture copies the method list, but of Held only the pointer, so the THeldAnswers must
  // outlive the server. Tests declare it first for that reason.
  return [=](const TDav::TRequest& Request) -> TDav::TAnswer {
    if (Request.Method == "PROPFIND")
    {
      QList<TDav::TEntry> Entries{{"/dav/", true}};
      for (int I = 0; I < 10; ++I)
        Entries << TDav::TEntry{QString("/dav/f%1").arg(I), false, 2};
      return TDav::MultiStatus(Entries);
    }
    // PROPFIND has been answered above, so the tree can be read even while transfers are held.
    if (Held && HeldMethods.contains(Request.Method))
      Held->Hold();
    if (Request.Method == "GET")
      return {"200 OK", Request.Path.mid(Request.Path.lastIndexOf('/') + 1)};
    // The tag is derived from the length of the body: 100 bytes give "e-100", quotes included.
    if (Request.Method == "PUT")
      return {"201 Created", {}, "ETag: \"e-" + QByteArray::number(Request.Body.size()) + "\"\r\n"};
    return {"204 No Content"};
  };
}

struct TDoneLog
{
  std::mutex Lock;
  QStringList Lines;  // "<file> <message>"
  QList<int> Undone;  // UndoneOperationsCount seen in each done callback
  void Add(TWDObject* Sender, const QString& Message)
  {
    std::lock_guard Guard(Lock);
    Lines << Sender->GetFileName() + " " + Message;
    Undone << Sender->FWebDAV->UndoneOperationsCount();
  }
  int Count()
  {
    std::lock_guard Guard(Lock);
    return static_cast<int>(Lines.size());
  }
};

QBuffer* NewBuffer(std::vector<std::unique_ptr<QBuffer>>& Buffers, const QByteArray& Data = {})
{
  // Each buffer lives on the heap, so a growing vector moves only the pointers and a queued
  // transfer keeps a valid stream.
  Buffers.push_back(std::make_unique<QBuffer>());
  Buffers.back()->setData(Data);
  Buffers.back()->open(QIODevice::ReadWrite);
  return Buffers.back().get();
}
}

TEST(WebDAVQueueTest, TwoWorkersTakeFiveDownloadsInQueueOrder)
{
  // Two workers hang at the gate with f0 and f1 while three downloads stay queued. Since nothing
  // finishes without a token, the test decides when the next one may start.
  THeldAnswers Held;
  TDav Server(FilesServer(&Held), true);
  TWebDAV Client;
  Client.SetMaxThreads(2);
  TDoneLog Done;
  Client.OnDone = [&Done](TWDObject* Sender, const QString& Message) { Done.Add(Sender, Message); };
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  std::vector<std::unique_ptr<QBuffer>> Buffers;
  for (int I = 0; I < 5; ++I)
    Root->GetChild(I)->DownloadFile(NewBuffer(Buffers), nullptr, false, 1024);
  EXPECT_EQ(Client.UndoneOperationsCount(), 5);

  ASSERT_TRUE(WaitUntil([&] { return Held.Waiting() == 2; }));
  for (int Finished = 1; Finished <= 5; ++Finished)
  {
    // One token finishes one download and frees one worker. After the third finish two requests
    // are waiting again, after the fourth one, after the fifth none.
    Held.ReleaseOne();
    ASSERT_TRUE(WaitUntil([&] { return Done.Count() == Finished; }));
    // The next in the queue has started before the one after it.
    ASSERT_TRUE(WaitUntil([&] { return Held.Waiting() == std::min(2, 5 - Finished); }));
  }
  // All five have finished, so this must not add another done callback, which the count below
  // confirms.
  Client.CancelAll();
  EXPECT_EQ(Held.MostWaiting(), 2);
  // An operation has left the count by the time its callback runs: the first sees 4, the last 0.
  EXPECT_EQ(Done.Undone, QList<int>({4, 3, 2, 1, 0}));
  EXPECT_EQ(Done.Count(), 5) << "one done callback each";
  QList<QByteArray> Paths;
  for (const TDav::TRequest& Request : Server.Requests())
    if (Request.Method == "GET")
      Paths << Request.Path;
  ASSERT_EQ(Paths.size(), 5);
  // Two run at once, so the first two may arrive either way round; the rest follow in order.
  EXPECT_EQ(QSet<QByteArray>({Paths[0], Paths[1]}), QSet<QByteArray>({"/dav/f0", "/dav/f1"}));
  EXPECT_EQ(Paths.mid(2), QList<QByteArray>({"/dav/f2", "/dav/f3", "/dav/f4"}));
  for (int I = 0; I < 5; ++I)
  {
    EXPECT_EQ(Buffers[I]->data(), "f" + QByteArray::number(I));
    EXPECT_EQ(Root->GetChild(I)->FCurrentOperation, wdotNone);
  }
}

TEST(WebDAVQueueTest, AnObjectQueuedOrRunningRefusesASecondOperation)
{
  THeldAnswers Held;
  TDav Server(FilesServer(&Held), true);
  TWebDAV Client;
  Client.SetMaxThreads(1);
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  QBuffer A, B, C;
  for (QBuffer* Buffer : {&A, &B, &C})
    Buffer->open(QIODevice::ReadWrite);
  // With a single worker, f0 runs and is held while f1 is still queued, so the loop below meets
  // one object in each state.
  Root->GetChild(0)->DownloadFile(&A, nullptr, false, 1024);
  Root->GetChild(1)->DownloadFile(&B, nullptr, false, 1024);
  ASSERT_TRUE(WaitUntil([&] { return Held.Waiting() == 1; }));
  for (TWDObject* Busy : {Root->GetChild(0), Root->GetChild(1)})
  {
    SCOPED_TRACE(Busy->GetFileName().toStdString());
    try
    {
      Busy->UpdateFile(&C, nullptr, false);
      ADD_FAILURE() << "no error";
    }
    catch (const EWebDAV& E)
    {
      EXPECT_EQ(E.Message(), "Some operation is in progress");
    }
    EXPECT_THROW(Busy->Delete(true), EWebDAV);
  }
  Held.ReleaseAll();
  // The three buffers are declared after Client and are destroyed before it, so the transfers have
  // to end here, while their streams still exist.
  Client.CancelAll();
}

TEST(WebDAVQueueTest, UploadsAndDownloadsGoThroughTheEncryptionPassword)
{
  // A GET returns exactly what the last PUT stored, so the download below decrypts the upload's
  // own bytes.
  QByteArray Stored;
  std::mutex StoredLock;
  TDav Server(
    [&](const TDav::TRequest& Request) -> TDav::TAnswer {
      std::lock_guard Guard(StoredLock);
      if (Request.Method == "PROPFIND")
        return TDav::MultiStatus({{"/dav/", true}});
      if (Request.Method == "PUT")
      {
        Stored = Request.Body;
        return {"201 Created", {}, "ETag: \"abc-1\"\r\n"};
      }
      return {"200 OK", Stored};
    },
    true);
  TWebDAV Client;
  Client.SetEncryptionPassword("pw");
  Client.SetBaseURL(Server.Url("/dav/"));
  QBuffer Plain;
  Plain.setData("the content of a cloud file");
  Plain.open(QIODevice::ReadOnly);
  TWDObject* File = Client.GetRootObject()->UploadNewFile("Ä b.csv", &Plain, true);
  // The tag as the server sent it, quotes included.
  EXPECT_EQ(File->FETag, "\"abc-1\"");
  EXPECT_EQ(File->FUploadAttempt, 0);
  EXPECT_EQ(Server.Requests().last().Path, "/dav/%C3%84%20b.csv");
  // A check value of 16 bytes comes first; the 27 bytes of text then grow to 32, the next multiple
  // of 16.
  ASSERT_EQ(Stored.size(), 16 + 32);
  EXPECT_EQ(Stored.left(16), CloudCipher::CheckValue("pw"));

  QBuffer Back;
  Back.open(QIODevice::ReadWrite);
  File->DownloadFile(&Back, nullptr, true, 1024);
  EXPECT_EQ(Back.data(), "the content of a cloud file");

  // Another password, and a user who gives up: the download ends as cancelled.
  Client.SetEncryptionPassword("other");
  QString DoneMessage;
  File->FOnDone = [&DoneMessage](TWDObject*, const QString& Message) { DoneMessage = Message; };
  // Setting Cancel refuses a further attempt. The waiting caller gets an exception, the object's
  // own callback gets "Cancelled", and nothing reaches the stream.
  Client.OnWrongEncryptionPassword = [](TWebDAV*, bool& Cancel) { Cancel = true; };
  QBuffer Refused;
  Refused.open(QIODevice::ReadWrite);
  EXPECT_THROW(File->DownloadFile(&Refused, nullptr, true, 1024), EWebDAV);
  EXPECT_EQ(DoneMessage, "Cancelled");
  EXPECT_TRUE(Refused.data().isEmpty());
}

TEST(WebDAVQueueTest, FailedTransfersReachTheDoneCallbackAndTheWaitingCaller)
{
  const struct
  {
    const char* Name;
    QByteArray Status;
    QByteArray Body;
    // Zero selects the upload; any other value is the limit in bytes for the download, so 5000
    // bytes against 4096 must be refused.
    int64_t Cap;
    QString Error;
  } Cases[] = {
    {"refused upload", "403 Forbidden", {}, 0, "HTTP/1.1 403 Forbidden"},
    {"download over its cap", "200 OK", QByteArray(5000, 'x'), 4096, "The answer is larger than 4096 bytes."},
    {"missing file", "404 Not Found", "gone", 4096, "HTTP/1.1 404 Not Found"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TDav Server([&](const TDav::TRequest& Request) -> TDav::TAnswer {
      if (Request.Method == "PROPFIND")
        return TDav::MultiStatus({{"/dav/", true}, {"/dav/old.bin", false, 5000}});
      return {Case.Status, Case.Body};
    });
    TWebDAV Client;
    Client.SetBaseURL(Server.Url("/dav/"));
    TWDObject* Root = Client.GetRootObject();
    int DoneCalls = 0;
    Client.OnDone = [&DoneCalls](TWDObject*, const QString&) { ++DoneCalls; };
    QBuffer Stream;
    // The upload sends this text, while for the downloads it is a marker that must still be there
    // after the failure.
    Stream.setData("new");
    Stream.open(QIODevice::ReadWrite);
    try
    {
      if (Case.Cap == 0)
        Root->UploadNewFile("new.bin", &Stream, true);
      else
        Root->GetChild(0)->DownloadFile(&Stream, nullptr, true, Case.Cap);
      ADD_FAILURE() << "no error";
    }
    catch (const EWebDAV& E)
    {
      EXPECT_EQ(E.Message(), Case.Error);
    }
    // The waiting caller's exception does not replace the callback: a failure is reported both
    // ways, and to the callback once.
    EXPECT_EQ(DoneCalls, 1);
    // A new file whose first upload failed is not on the server, so not in the tree.
    EXPECT_EQ(Root->GetChildsCount(), 1);
    EXPECT_EQ(Root->GetChild(0)->GetFileName(), "old.bin");
    if (Case.Cap > 0)
    {
      EXPECT_EQ(Stream.data(), "new") << "nothing of a refused answer is written";
    }
  }
}

TEST(WebDAVQueueTest, CancelEndsAStalledTransferOnce)
{
  THeldAnswers Held;
  // One server and one gate serve all three cases, and the gate stays shut until the end.
  TDav Server(FilesServer(&Held, {"GET", "PUT"}), true);
  const struct
  {
    const char* Name;
    bool Upload;
    bool ByProgress;
  } Cases[] = {{"CancelAll, download", false, false}, {"CancelAll, upload", true, false}, {"progress, upload", true, true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TWebDAV Client;
    Client.SetBaseURL(Server.Url("/dav/"));
    TWDObject* File = Client.GetRootObject()->GetChild(0);
    TDoneLog Done;
    Client.OnDone = [&Done](TWDObject* Sender, const QString& Message) { Done.Add(Sender, Message); };
    std::atomic<bool> CancelNow{false};
    // Progress is the second way to cancel. CancelNow stays false until the server holds the
    // request, so the cancel meets a transfer that is stalled and not one that has yet to start.
    Client.OnProgress = [&](TWDObject*, int64_t, int64_t, bool& Cancel) { Cancel = CancelNow.load(); };
    QBuffer Stream;
    Stream.setData(QByteArray(100, 'u'));
    Stream.open(QIODevice::ReadWrite);
    // Earlier cases leave their requests at the gate, so this is 0, 1 and 2 in turn; only the rise
    // by one belongs to the present case.
    const int Before = Held.Waiting();
    if (Case.Upload)
      File->UpdateFile(&Stream, nullptr, false);
    else
      File->DownloadFile(&Stream, nullptr, false, 1024);
    ASSERT_TRUE(WaitUntil([&] { return Held.Waiting() == Before + 1; }));
    if (Case.ByProgress)
    {
      CancelNow = true;
      ASSERT_TRUE(WaitUntil([&] { return Done.Count() == 1; }));
    }
    else
      Client.CancelAll();
    // The server still holds its answer: the transfer did not wait for it.
    EXPECT_EQ(Held.Waiting(), Before + 1);
    EXPECT_EQ(Done.Lines, QStringList({"f0 Cancelled"}));
    EXPECT_EQ(File->FErrorMessage, "Cancelled");
    if (Case.Upload)
    {
      // A cancelled upload ends with the highest possible attempt number, whereas a successful one
      // ends with 0.
      EXPECT_EQ(File->FUploadAttempt, INT_MAX);
    }
  }
  // The server's handlers are still blocked in Hold and have to be let go before Server and Held
  // are destroyed.
  Held.ReleaseAll();
}

TEST(WebDAVQueueTest, CancelAllWithNothingQueuedReturnsAndMaxThreadsIsAtLeastOne)
{
  TWebDAV Client;
  Client.CancelAll();
  EXPECT_EQ(Client.UndoneOperationsCount(), 0);
  // Each pair is the number asked for and the number kept; 0 is raised to 1, since without a
  // worker the queue would never move.
  const int Cases[][2] = {{0, 1}, {1, 1}, {2, 2}};
  for (const auto& Case : Cases)
  {
    Client.SetMaxThreads(Case[0]);
    EXPECT_EQ(Client.MaxThreads(), Case[1]);
  }
}

TEST(WebDAVQueueTest, TheLogHidesCredentialsAndLongChunksFromClientAndWorkers)
{
  TDav Server(FilesServer(nullptr), true);
  TWebDAV Client;
  Client.UserName = "me";
  Client.Password = "s3cret-pw";
  Client.ProxyType = 0;
  Client.HideBinaryData = true;
  std::mutex Lock;
  QStringList Lines;
  Client.OnLog = [&](TWebDAV*, const QString& Text) {
    // Two calls at once would mean two workers' lines could mix.
    std::unique_lock Guard(Lock, std::try_to_lock);
    EXPECT_TRUE(Guard.owns_lock());
    Lines << Text;
  };
  Client.SetMaxThreads(3);
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  std::vector<std::unique_ptr<QBuffer>> Buffers;
  // The sizes 6000, 6001 and 6002 differ so that each upload can be recognised by its own line in
  // the log.
  for (int I = 0; I < 3; ++I)
    Root->GetChild(I)->UpdateFile(NewBuffer(Buffers, QByteArray(6000 + I, '\x01')), nullptr, false);
  Root->GetChild(3)->UpdateFile(NewBuffer(Buffers, "short text body"), nullptr, true);
  // The three queued uploads may still be running once the waited one is done.
  ASSERT_TRUE(WaitUntil([&] { return Client.UndoneOperationsCount() == 0; }));
  const QString All = Lines.join('\n');
  for (int I = 0; I < 3; ++I)
    EXPECT_TRUE(Lines.contains(QString("(%1 bytes of binary data)").arg(6000 + I))) << All.toStdString();
  EXPECT_TRUE(All.contains("short text body"));
  // The large bodies consist of this one character, so a run of 100 would mean that their content
  // had been logged.
  EXPECT_FALSE(All.contains(QString(100, QChar(1))));
  EXPECT_TRUE(All.contains("Authorization: ***"));
  // Basic authentication sends user and password in Base64, so the encoded form has to be absent
  // as well as the plain one.
  EXPECT_FALSE(All.contains(QByteArray("me:s3cret-pw").toBase64()));
  EXPECT_FALSE(All.contains("s3cret-pw"));
}

TEST(WebDAVQueueTest, AWaitOnTheMainThreadServesAWorkersCallToIt)
{
  QByteArray Stored;
  TDav Server(
    [&](const TDav::TRequest& Request) -> TDav::TAnswer {
      if (Request.Method == "PROPFIND")
        return TDav::MultiStatus({{"/dav/", true}, {"/dav/f.csv", false, 48}});
      return {"200 OK", Stored};
    },
    true);
  QBuffer Plain, File;
  Plain.setData("asked on the main thread");
  Plain.open(QIODevice::ReadOnly);
  File.open(QIODevice::ReadWrite);
  TWebDAV Client;
  Client.SetEncryptionPassword("right");
  Client.EncryptStream(Plain, File);
  Stored = File.data();

  // The question about the password is the user's, so it goes to the main thread, which is
  // waiting for the download meanwhile.
  Client.SetEncryptionPassword("wrong");
  bool AskedOnMain = false;
  Client.OnWrongEncryptionPassword = [&](TWebDAV* Sender, bool&) {
    // The worker blocks here until the main thread has run the call, while the main thread is
    // inside the waiting DownloadFile. If that wait did not serve such calls, each would wait for
    // the other forever.
    MainThreadCall::Synchronize([&] {
      AskedOnMain = MainThreadCall::IsMainThread();
      // Cancel is left alone and the password corrected, so the download tries again and succeeds.
      Sender->SetEncryptionPassword("right");
    });
  };
  Client.SetBaseURL(Server.Url("/dav/"));
  QBuffer Back;
  Back.open(QIODevice::ReadWrite);
  ASSERT_TRUE(MainThreadCall::IsMainThread());
  Client.GetRootObject()->GetChild(0)->DownloadFile(&Back, nullptr, true, 1024);
  EXPECT_TRUE(AskedOnMain);
  EXPECT_EQ(Back.data(), "asked on the main thread");
}

TEST(WebDAVQueueTest, ANewFileWhoseUploadFailedUnwaitedStaysUsableUntilTheClientGoes)
{
  TDav Server([](const TDav::TRequest& Request) -> TDav::TAnswer {
    if (Request.Method == "PROPFIND")
      return TDav::MultiStatus({{"/dav/", true}});
    return {"507 Insufficient Storage"};
  });
  TWebDAV Client;
  Client.SetBaseURL(Server.Url("/dav/"));
  TWDObject* Root = Client.GetRootObject();
  QBuffer Stream;
  Stream.setData("data");
  Stream.open(QIODevice::ReadOnly);
  std::atomic<int> DoneCalls{0};
  Client.OnDone = [&DoneCalls](TWDObject*, const QString&) { ++DoneCalls; };
  // Nobody waits for this upload, so its failure raises no exception here and shows only in the
  // callback and in the object.
  TWDObject* File = Root->UploadNewFile("full.bin", &Stream, false);
  // The count drops before the callback has run, so waiting for the count alone could read
  // DoneCalls too early.
  ASSERT_TRUE(WaitUntil([&] { return Client.UndoneOperationsCount() == 0 && DoneCalls == 1; }));
  Client.CancelAll();
  // The failed file has left the tree, but the client still keeps the object; the pointer is
  // therefore good only as long as Client lives.
  EXPECT_EQ(Root->GetChildsCount(), 0);
  // The caller's pointer still reaches the object and its outcome.
  EXPECT_EQ(File->FErrorMessage, "HTTP/1.1 507 Insufficient Storage");
  EXPECT_FALSE(File->FUploadByNew);
}
