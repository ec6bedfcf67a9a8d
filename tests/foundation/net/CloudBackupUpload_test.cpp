/*
 * Uploads a file of a little over 25 MiB with TCloudBackupUpload to a loopback WebDAV server and
 * checks the result, the requests sent and the chunks that arrived. The fixture writes the file
 * and passes each request to TCloud, whose fields a test sets before it calls Upload. TCloud
 * answers under its lock and keeps the chunks and the names of moved backups, so a later listing
 * in the same upload shows what an earlier MOVE stored. Tests read FCloud.Chunks directly once
 * Upload has returned; while it runs they go through ChunkCount.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <atomic>
#include <mutex>

#include "LoopbackDavServer.h"
#include "TestLanguage.h"
#include "foundation/net/CloudBackupUpload.h"
#include "foundation/settings/LangStr.h"

using namespace ZelkTest;
using TDav = LoopbackDavServer;

namespace
{
// The paths in TCloud::Answer and in the checks spell out "anna", so another login needs those
// changed too.
const QString Login = "anna";
const QString Password = "secret";

// The cloud service as the upload sees it: the files root with its quota and the backups
// folder, the uploads root, and answers a test may change. It keeps the chunks it was sent.
class TCloud
{
public:
  QByteArray Quota;              // quota-available-bytes of the files root; empty: none
  QList<QString> StoredBackups;  // names in "ZELK Backups"
  // Counts down with each refused PUT, whichever chunk it carries.
  int FailPuts = 0;              // so many PUTs fail before the next ones succeed
  // A status that starts with 2 also adds the moved backup to StoredBackups; with others the list
  // stays as it was.
  QByteArray MoveStatus = "201 Created";
  bool RefuseLogin = false;  // 401 unless the password is "better"

  // The login is checked before all else, so a request refused with 401 neither uses up FailPuts
  // nor stores a chunk.
  TDav::TAnswer Answer(const TDav::TRequest& Request)
  {
    std::lock_guard Guard(FLock);
    const QByteArray Expected = "Basic " + (Login + ":" + (RefuseLogin ? "better" : Password)).toUtf8().toBase64();
    if (Request.Headers.value("authorization") != Expected)
      return {"401 Unauthorized"};
    const QByteArray Path = Request.Path;
    if (Request.Method == "PROPFIND")
    {
      if (Path == "/remote.php/dav/files/anna")
        return TDav::MultiStatus({{"/remote.php/dav/files/anna/", true}}, Quota);
      // PROPFIND paths are compared without a trailing slash, while the MKCOL below is compared
      // with one; a client that writes them otherwise gets 404 here or 201 there.
      if (Path == "/remote.php/dav/files/anna/ZELK%20Backups")
      {
        QList<TDav::TEntry> Entries{{"/remote.php/dav/files/anna/ZELK%20Backups/", true}};
        for (const QString& Name : StoredBackups)
          Entries << TDav::TEntry{"/remote.php/dav/files/anna/ZELK%20Backups/" + Name, false, 1};
        // Depth 0 asks about the folder alone, which is the first entry; the backups follow it
        // only for other depths.
        if (Request.Headers.value("depth") == "0")
          Entries = Entries.mid(0, 1);
        return TDav::MultiStatus(Entries);
      }
      // Upload folders are reported as existing whether or not a MKCOL came first, because the
      // fake keeps no list of them.
      if (Path == "/remote.php/dav/uploads/anna" || Path.startsWith("/remote.php/dav/uploads/anna/ZELK-"))
        return TDav::MultiStatus({{QString::fromUtf8(Path) + "/", true}});
      return {"404 Not Found"};
    }
    if (Request.Method == "PUT")
    {
      if (FailPuts > 0)
      {
        // A refused PUT leaves no trace in Chunks, so the map holds just the chunks that were
        // accepted.
        --FailPuts;
        return {"500 Internal Server Error"};
      }
      // The key is the last path segment. A chunk sent again under the same name replaces the
      // earlier one instead of adding to the count.
      Chunks[Path.mid(Path.lastIndexOf('/') + 1)] = Request.Body;
      return {"201 Created"};
    }
    if (Request.Method == "MOVE")
    {
      // The name is taken from the Destination header as it stands, without percent-decoding; the
      // backup names used here need none. Storing it makes the new backup part of what rotation
      // finds.
      if (MoveStatus.startsWith('2'))
      {
        const QByteArray Destination = Request.Headers.value("destination");
        StoredBackups << QString::fromUtf8(Destination.mid(Destination.lastIndexOf('/') + 1));
      }
      return {MoveStatus};
    }
    if (Request.Method == "MKCOL" && Path == "/remote.php/dav/files/anna/ZELK%20Backups/")
      return {"405 Method Not Allowed"};  // it exists already
    // DELETE ends here as well and removes nothing from StoredBackups, so tests must read
    // deletions from the request log.
    return {"201 Created"};
  }

  // QMap sorts by key, and the zero-padded offsets in the names make that order the order of the
  // bytes in the file.
  QMap<QByteArray, QByteArray> Chunks;
  // For use while an upload is running, when the server may be adding a chunk at the same moment.
  int ChunkCount()
  {
    std::lock_guard Guard(FLock);
    return static_cast<int>(Chunks.size());
  }

private:
  // Not recursive: Answer holds it throughout, so code called from there must not call ChunkCount.
  std::mutex FLock;
};

class CloudBackupUploadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FBackup = FDir.File("vault.backup_20261212_1100.zelk");
    // 26214400 + 12345 = 26226745 bytes: two chunks of 10485760 and a last one of 5255225. The
    // checks for three chunks depend on this size.
    const QByteArray Bytes = RandomBytes(25 * 1024 * 1024 + 12345, 7);
    WriteFile(FBackup, Bytes);
    FBytes = Bytes;
  }

  // Each call gives a fresh object with the original password, so a login changed by one upload
  // does not carry over to the next.
  TCloudBackupUpload MakeUpload()
  {
    TCloudBackupUpload Upload;
    Upload.Server = FServer.Url("/");
    Upload.Login = Login;
    Upload.Password = Password;
    Upload.Copies = 3;
    return Upload;
  }

  QList<TDav::TRequest> Requests(const QByteArray& Method) const
  {
    QList<TDav::TRequest> Result;
    for (const TDav::TRequest& Request : FServer.Requests())
      if (Request.Method == Method)
        Result << Request;
    return Result;
  }

  // 1037 is the text that the refused login test expects in UploadError.
  TTestLanguage FLanguage{1037};
  TempDir FDir;
  QString FBackup;
  QByteArray FBytes;
  TCloud FCloud;
  // Declared after FCloud on purpose of order: members are destroyed in reverse, so the server is
  // gone before the object its handler calls.
  TDav FServer{[this](const TDav::TRequest& Request) { return FCloud.Answer(Request); }};
};
}

TEST_F(CloudBackupUploadTest, BackupTravelsInNamedChunksAndIsMovedIntoPlace)
{
  // With the new backup this vault has four, one more than Copies allows, so the oldest has to go.
  // The older backup of "other" shows that rotation goes by vault and not by date alone.
  FCloud.StoredBackups = {"vault.backup_20261208_1100.zelk", "vault.backup_20261209_1100.zelk",
                          "vault.backup_20261210_1100.zelk", "other.backup_20200101_0000.zelk"};
  TCloudBackupUpload Upload = MakeUpload();
  ASSERT_EQ(Upload.Upload(FBackup, "vault"), TCloudBackupUpload::urDone) << Upload.UploadError.toStdString();
  EXPECT_EQ(Upload.UploadedSize, FBytes.size());

  // Chunk names hold the first and last offset, both inclusive, so the last one ends at size - 1,
  // here 26226744.
  const qint64 Last = FBytes.size() - 1;
  const QList<QByteArray> Names = FCloud.Chunks.keys();
  EXPECT_EQ(Names, (QList<QByteArray>{"000000000000000-000000010485759", "000000010485760-000000020971519",
                                      "000000020971520-" + QString::asprintf("%015lld", Last).toLatin1()}));
  // Joined in key order, the chunks must give the file back; equal hashes prove it without a
  // failure printing megabytes.
  QByteArray Joined;
  for (const QByteArray& Name : Names)
    Joined += FCloud.Chunks[Name];
  EXPECT_EQ(QCryptographicHash::hash(Joined, QCryptographicHash::Sha256),
            QCryptographicHash::hash(FBytes, QCryptographicHash::Sha256));

  // Every chunk went into one new upload folder, which was then moved as a whole.
  const QList<TDav::TRequest> Puts = Requests("PUT");
  ASSERT_EQ(Puts.size(), 3);
  const QByteArray Folder = Puts[0].Path.left(Puts[0].Path.lastIndexOf('/'));
  EXPECT_TRUE(Folder.startsWith("/remote.php/dav/uploads/anna/ZELK-")) << Folder.constData();
  EXPECT_EQ(QByteArray(Folder).remove(0, Folder.indexOf("ZELK-") + 5).size(), 36) << "a GUID without braces";
  for (const TDav::TRequest& Put : Puts)
    EXPECT_TRUE(Put.Path.startsWith(Folder + "/"));
  const QList<TDav::TRequest> Moves = Requests("MOVE");
  ASSERT_EQ(Moves.size(), 1);
  // The move names ".file" inside the upload folder, not the folder itself or a single chunk.
  EXPECT_EQ(Moves[0].Path, Folder + "/.file");
  // The destination is a full address with the server in it, and the space of the folder name is
  // encoded.
  EXPECT_EQ(Moves[0].Headers.value("destination"),
            FServer.Url("/remote.php/dav/files/anna/ZELK%20Backups/vault.backup_20261212_1100.zelk").toUtf8());
  EXPECT_EQ(Moves[0].Headers.value("depth"), "infinity");
  EXPECT_EQ(Moves[0].Headers.value("overwrite"), "T");

  // Three copies of this vault stay in the cloud; another vault's backups are not touched.
  const QList<TDav::TRequest> Deletes = Requests("DELETE");
  ASSERT_EQ(Deletes.size(), 1);
  EXPECT_EQ(Deletes[0].Path, "/remote.php/dav/files/anna/ZELK%20Backups/vault.backup_20261208_1100.zelk");
}

TEST_F(CloudBackupUploadTest, RotationNeverTakesTheBackupJustUploaded)
{
  FCloud.StoredBackups = {"vault.backup_20261208_1100.zelk", "vault.backup_20261209_1100.zelk"};
  TCloudBackupUpload Upload = MakeUpload();
  // Zero copies would call for deleting all three, since the MOVE has already put the new backup
  // in the list. Only the two older names may be deleted.
  Upload.Copies = 0;
  ASSERT_EQ(Upload.Upload(FBackup, "vault"), TCloudBackupUpload::urDone);
  QList<QByteArray> Deleted;
  for (const TDav::TRequest& Request : Requests("DELETE"))
    Deleted << Request.Path.mid(Request.Path.lastIndexOf('/') + 1);
  EXPECT_EQ(Deleted, (QList<QByteArray>{"vault.backup_20261208_1100.zelk", "vault.backup_20261209_1100.zelk"}));
}

TEST_F(CloudBackupUploadTest, QuotaRefusesOnlyWhenItIsKnownAndTooSmall)
{
  // 25 MiB is 12345 bytes short of the file and must be refused before a chunk is sent. A missing
  // or negative quota says nothing about free space, so the upload goes ahead.
  const struct
  {
    QByteArray Quota;
    TCloudBackupUpload::TResult Result;
  } Cases[] = {
    {QByteArray::number(25 * 1024 * 1024), TCloudBackupUpload::urEndedEarly},  // less than the file
    {"", TCloudBackupUpload::urDone},                                          // no quota reported
    {"-3", TCloudBackupUpload::urDone},                                        // unlimited
    {QByteArray::number(1024LL * 1024 * 1024), TCloudBackupUpload::urDone},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Quota.constData());
    FCloud.Quota = Case.Quota;
    // All cases share one cloud, so chunks of the case before would spoil the checks on the count.
    FCloud.Chunks.clear();
    TCloudBackupUpload Upload = MakeUpload();
    EXPECT_EQ(Upload.Upload(FBackup, "vault"), Case.Result);
    if (Case.Result == TCloudBackupUpload::urEndedEarly)
    {
      // The error carries the reported number, here "storage-26214400".
      EXPECT_EQ(Upload.UploadError, "storage-" + QString::fromLatin1(Case.Quota));
      EXPECT_TRUE(FCloud.Chunks.isEmpty());
    }
    else
      EXPECT_EQ(FCloud.Chunks.size(), 3);
  }
}

TEST_F(CloudBackupUploadTest, RefusedLoginAsksForAnother)
{
  FCloud.RefuseLogin = true;
  int Asked = 0;
  TCloudBackupUpload Declined = MakeUpload();
  // Returning false declines, which ends the upload early after a single question.
  Declined.OnLogin = [&Asked](QString&, QString&) {
    ++Asked;
    return false;
  };
  EXPECT_EQ(Declined.Upload(FBackup, "vault"), TCloudBackupUpload::urEndedEarly);
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(FCloud.Chunks.isEmpty());

  TCloudBackupUpload Answered = MakeUpload();
  // Both arguments are references: the handler sees the login in use and puts its answer in their
  // place.
  Answered.OnLogin = [&Asked](QString& GivenLogin, QString& GivenPassword) {
    ++Asked;
    EXPECT_EQ(GivenLogin, Login);
    GivenPassword = "better";
    return true;
  };
  EXPECT_EQ(Answered.Upload(FBackup, "vault"), TCloudBackupUpload::urDone);
  // Asked runs on from the first upload, so 2 means one question here.
  EXPECT_EQ(Asked, 2);
  // The password that worked is written back to the upload object, where the caller can pick it
  // up.
  EXPECT_EQ(Answered.Password, "better");
  // UploadError can thus be set although the result is urDone; the result decides, not the text.
  EXPECT_EQ(Answered.UploadError, GetLangStr(1037)) << "the refused login is still told";
  EXPECT_EQ(FCloud.Chunks.size(), 3);
}

TEST_F(CloudBackupUploadTest, FailedChunkIsSentAgainUpToSixTimes)
{
  // Five refusals and three accepted chunks make the 8 PUTs below: one chunk gets through on its
  // sixth try.
  FCloud.FailPuts = 5;
  TCloudBackupUpload Recovers = MakeUpload();
  EXPECT_EQ(Recovers.Upload(FBackup, "vault"), TCloudBackupUpload::urDone);
  EXPECT_EQ(FCloud.Chunks.size(), 3);
  EXPECT_EQ(Requests("PUT").size(), 8);

  // With one refusal more, the sixth try fails too and the upload stops before another chunk is
  // stored.
  FCloud.FailPuts = 6;
  // The first upload's chunks would make the final check for an empty map fail.
  FCloud.Chunks.clear();
  TCloudBackupUpload GivesUp = MakeUpload();
  EXPECT_EQ(GivesUp.Upload(FBackup, "vault"), TCloudBackupUpload::urFailed);
  EXPECT_EQ(GivesUp.UploadError, "HTTP/1.1 500 Internal Server Error");
  EXPECT_TRUE(FCloud.Chunks.isEmpty());
}

TEST_F(CloudBackupUploadTest, RefusedMoveIsLeftToTheServiceAnyOtherFails)
{
  // A 403 to the MOVE counts as done and leaves no error text, unlike the 507 below, which fails
  // with its status line.
  FCloud.MoveStatus = "403 Forbidden";
  TCloudBackupUpload Forbidden = MakeUpload();
  EXPECT_EQ(Forbidden.Upload(FBackup, "vault"), TCloudBackupUpload::urDone);
  EXPECT_TRUE(Forbidden.UploadError.isEmpty());

  FCloud.MoveStatus = "507 Insufficient Storage";
  TCloudBackupUpload Full = MakeUpload();
  EXPECT_EQ(Full.Upload(FBackup, "vault"), TCloudBackupUpload::urFailed);
  EXPECT_EQ(Full.UploadError, "HTTP/1.1 507 Insufficient Storage");
}

TEST_F(CloudBackupUploadTest, CancelDuringTheChunksRemovesTheUploadFolder)
{
  // The callback is asked while the upload runs, so it reads the count through the locking
  // ChunkCount.
  TCloudBackupUpload Upload = MakeUpload();
  // Cancelled once the first chunk has arrived.
  Upload.Cancelled = [this] { return FCloud.ChunkCount() > 0; };
  EXPECT_EQ(Upload.Upload(FBackup, "vault"), TCloudBackupUpload::urEndedEarly);
  // The exact count is left open, as it depends on when the callback is asked; fewer than three
  // proves the upload stopped midway.
  EXPECT_LT(FCloud.Chunks.size(), 3);
  EXPECT_TRUE(Requests("MOVE").isEmpty());
  const QList<TDav::TRequest> Deletes = Requests("DELETE");
  // One DELETE, aimed at the upload folder, shows as well that no stored backup was rotated away
  // after the cancel.
  ASSERT_EQ(Deletes.size(), 1);
  EXPECT_TRUE(Deletes[0].Path.startsWith("/remote.php/dav/uploads/anna/ZELK-"));
}
