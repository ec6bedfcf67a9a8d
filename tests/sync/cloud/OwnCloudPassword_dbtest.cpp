/*
 * Checks how a cloud run gets the former encryption password from the user when its workers cannot
 * decrypt a file. The tests encrypt a few bytes under one password and let clients set to another
 * decrypt them on worker threads. Each client's wrong-password callback leads to the run object,
 * which asks through the installed prompts; these give scripted answers and count the questions.
 * Meanwhile the test's own thread must keep serving calls, as the questions are answered there.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <atomic>
#include <thread>

#include "ModelTestVault.h"
#include "SyncTestProfiles.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/net/CloudCipher.h"
#include "sync/cloud/OwnCloudSyncThread.h"

using namespace ZelkTest;

// The question for the password the cloud's encrypted files were written with: asked once for
// all the workers of a run, on the main thread, and not again once the user gave up.
namespace
{
class TOldPasswordPrompts : public ICloudSyncPrompts
{
public:
  bool InputLogin(const QString&, QString&, QString&, bool&) override { return false; }
  bool InputOldEncrPass(QString& Password) override
  {
    ++Asked;
    // An empty list counts as a cancel, so a question too many shows in Asked instead of hanging
    // the test.
    if (Answers.isEmpty())
      return false;
    Password = Answers.takeFirst();
    // The cancel marker is used up like an answer, which leaves the ones after it for a further
    // question.
    return Password != "<cancel>";
  }
  bool WrongPassword() override
  {
    ++Told;
    return Overwrite;
  }
  bool ConfirmDeletions(const QString&, int, int) override { return false; }
  bool ConfirmFolderDeletion(const QString&, int, bool) override { return false; }
  bool ConfirmPlainHttp(const QString&) override { return false; }
  void ShowConflicts(const QString&, const std::vector<TCloudChange>&) override {}

  std::atomic<int> Asked{0};
  std::atomic<int> Told{0};
  QStringList Answers;
  bool Overwrite = false;
};

QByteArray EncryptedFile(const QString& Password)
{
  QBuffer Plain, File;
  Plain.setData("rows");
  Plain.open(QIODevice::ReadOnly);
  File.open(QIODevice::ReadWrite);
  CloudCipher::EncryptFile(Plain, File, Password);
  return File.data();
}

class OwnCloudPasswordTest : public ::testing::Test
{
protected:
  OwnCloudPasswordTest() : Master(AddSyncProfile(Vault.DB(), stOwnCloud, "Cloud"), &Vault.DB(), false)
  {
    SetCloudSyncPrompts(Prompts);
  }
  // The prompts are global, so they are taken out before the next test.
  ~OwnCloudPasswordTest() override { SetCloudSyncPrompts(nullptr); }

  // Workers decrypting the file at once, each with its own client; how many got the content.
  int DecryptAtOnce(int Workers, const QByteArray& File)
  {
    std::atomic<int> Done{0}, Read{0};
    TManualResetEvent AllDone;
    std::vector<std::thread> Threads;
    for (int I = 0; I < Workers; ++I)
      Threads.emplace_back([&] {
        TWebDAV Client;
        Client.SetEncryptionPassword("current");
        Client.OnWrongEncryptionPassword = [this](TWebDAV* Sender, bool& Cancel) {
          Master.OnWrongEncryptionPassword(Sender, Cancel);
        };
        // QBuffer needs a writable array, and a copy for each thread keeps the workers from
        // sharing one.
        QByteArray Copy = File;
        QBuffer Source(&Copy), Plain;
        Source.open(QIODevice::ReadOnly);
        Plain.open(QIODevice::ReadWrite);
        if (Client.DecryptStream(Source, Plain) && Plain.data() == "rows")
          ++Read;
        // The atomic increment gives each worker its own number: with two workers one gets 1, the
        // other 2, and only the latter sets the event. Read is raised before, so it is complete by
        // then.
        if (++Done == Workers)
          AllDone.Set();
      });
    // Joining first would deadlock: a worker waiting for its answer needs this thread to serve the
    // call.
    EXPECT_TRUE(MainThreadCall::WaitServingCalls(AllDone, 20000));
    for (std::thread& Thread : Threads)
      Thread.join();
    return Read;
  }

  // Declared before Master, whose constructor takes this vault's database.
  TModelTestVault Vault;
  std::shared_ptr<TOldPasswordPrompts> Prompts = std::make_shared<TOldPasswordPrompts>();
  TOwnCloudSyncThread Master;
};
}

TEST_F(OwnCloudPasswordTest, TwoWorkersMeetingAnotherPasswordRaiseOneQuestion)
{
  Prompts->Answers = {"former"};
  EXPECT_EQ(DecryptAtOnce(2, EncryptedFile("former")), 2);
  EXPECT_EQ(Prompts->Asked, 1);
  EXPECT_EQ(Master.OldEncrPass(), "former");
}

TEST_F(OwnCloudPasswordTest, TheSameWrongAnswerTwiceTellsTheUserAndEndsTheQuestions)
{
  const struct
  {
    const char* Name;
    bool Overwrite;
    // What OldEncrPass() gives afterwards: the last answer after a cancel, the single character 1
    // after an overwrite. CancelOldEncrPass() is true in both cases, so only this value tells them
    // apart.
    QString Held;
  } Cases[] = {{"cancel", false, "wrong"}, {"overwrite", true, QString(QChar(1))}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A run of its own for each case, since giving up lasts as long as the run object.
    TOwnCloudSyncThread Run(AddSyncProfile(Vault.DB(), stOwnCloud, "Run"), &Vault.DB(), false);
    Prompts->Asked = 0;
    Prompts->Told = 0;
    Prompts->Answers = {"wrong", "wrong"};
    Prompts->Overwrite = Case.Overwrite;
    TWebDAV Client;
    Client.SetEncryptionPassword("current");
    Client.OnWrongEncryptionPassword = [&Run](TWebDAV* Sender, bool& Cancel) { Run.OnWrongEncryptionPassword(Sender, Cancel); };
    QByteArray File = EncryptedFile("former");
    QBuffer Source(&File), Plain;
    Source.open(QIODevice::ReadOnly);
    Plain.open(QIODevice::ReadWrite);
    // Starts as true so that the check below proves the worker stored a failure.
    bool Decrypted = true;
    TManualResetEvent Done;
    std::thread Worker([&] {
      Decrypted = Client.DecryptStream(Source, Plain);
      Done.Set();
    });
    EXPECT_TRUE(MainThreadCall::WaitServingCalls(Done, 20000));
    Worker.join();
    EXPECT_FALSE(Decrypted);
    EXPECT_EQ(Prompts->Asked, 2);
    EXPECT_EQ(Prompts->Told, 1);
    EXPECT_TRUE(Run.CancelOldEncrPass());
    EXPECT_EQ(Run.OldEncrPass(), Case.Held);
  }
}

TEST_F(OwnCloudPasswordTest, AfterACancelNoQuestionFollowsInThatRun)
{
  // The right password stays in the list: a second question would get it and the decryption would
  // succeed.
  Prompts->Answers = {"<cancel>", "former"};
  EXPECT_EQ(DecryptAtOnce(1, EncryptedFile("former")), 0);
  EXPECT_EQ(DecryptAtOnce(2, EncryptedFile("former")), 0);
  EXPECT_EQ(Prompts->Asked, 1);
  EXPECT_TRUE(Master.CancelOldEncrPass());
}
