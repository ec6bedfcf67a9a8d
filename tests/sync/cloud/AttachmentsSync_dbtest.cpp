/*
 * Syncs attachments of a password entry between vaults through a shared folder store and compares
 * the index rows, the content files, the sync records and the local attachments. The fixture pairs
 * the entry Bank of vaults A and B with the same remote id, which is how a row written by A finds
 * its parent in B. Run loads those pairs and hands them to SyncAttachments, so a test moves data
 * by running one vault and then the other. Tests that count failures or need a store of their own
 * build the same settings by hand.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>

#include "ScopedTempFolder.h"
#include "FolderCloudStore.h"
#include "ModelTestVault.h"
#include "TestClock.h"
#include "foundation/net/WebDAV.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "sync/cloud/AttachmentsSync.h"
#include "sync/cloud/CloudFiles.h"

using namespace ZelkTest;
using namespace CloudAttachments;

// The attachments of password entries in vaults that share one cloud folder. The entries'
// own pairs are made here as the entries' merge would make them: entry "Bank" of each vault
// is paired with remote entry 777.
namespace
{
// Profile and EntriesDatabase together select the entries' records. The constructor stores the
// pairing under these two numbers, so a Load with other numbers would not find it and the
// attachments would have no paired parent.
constexpr int32_t Profile = 9;
constexpr int32_t EntriesDatabase = -15;
constexpr int64_t RemoteBank = 777;

// A folder whose next Refuse uploads of attachments fail, as a server refusing them.
class TRefusingStore : public TFolderCloudStore
{
public:
  // Throws before the base class is called, so a refused upload leaves no file and uses up one
  // refusal. With Refuse = 1 the first upload fails and the second is stored; at 0 the class is a
  // plain folder store.
  void StoreFile(const QString& Folder, const QString& Name, const QByteArray& Bytes) override
  {
    if (Refuse > 0)
    {
      --Refuse;
      throw EWebDAV("HTTP/1.1 403 Forbidden");
    }
    TFolderCloudStore::StoreFile(Folder, Name, Bytes);
  }
  int Refuse = 0;
};

// A vault with the local id of its Bank entry. The id differs from RemoteBank in role: local
// attachments hang on Bank, index rows name 777.
struct TVault
{
  TModelTestVault Vault;
  int64_t Bank = 0;
};

class AttachmentsSyncTest : public ::testing::Test
{
protected:
  TScopedTempFolder Temp;
  AttachmentsSyncTest()
  {
    // Both vaults get the pair (777, own Bank id). Without it in B, the rows A wrote for parent
    // 777 could not be matched to an entry there.
    for (TVault* V : {&A, &B})
    {
      V->Bank = V->Vault.AddEntry("Bank");
      TSyncInfoList Entries(V->Vault.DB(), stOwnCloud);
      Entries.Load(Profile, EntriesDatabase);
      Entries.Add(RemoteBank, V->Bank, 1, QString());
      Entries.Store(false, false);
    }
  }
  void Run(TVault& V, int Direction = 0, bool DeleteItems = false)
  {
    // The pairs are loaded afresh for the run. Kind keeps only a pointer to Entries, so the list
    // has to live until SyncAttachments returns.
    TSyncInfoList Entries(V.Vault.DB(), stOwnCloud);
    Entries.Load(Profile, EntriesDatabase);
    TAttachmentsKind Kind;
    Kind.ParentType = itPassEntry;
    Kind.Folder = "PassAttachments";
    Kind.IndexFile = CloudFiles::PassAttachmentsFile;
    Kind.ParentSyncInfo = &Entries;
    TCloudMergeSettings Settings;
    Settings.Direction = Direction;
    Settings.DeleteItems = DeleteItems;
    EXPECT_TRUE(SyncAttachments(V.Vault.DB(), Store, Kind, stOwnCloud, Profile, Settings));
  }
  static int64_t Attach(TVault& V, const QString& FileName, const QByteArray& Bytes)
  {
    TAttachmentList List(V.Vault.DB(), V.Bank);
    TAttachment* Item = List.AddNew();
    Item->FidParent = V.Bank;
    Item->SetFileName(FileName);
    // Empty bytes make a link: the item is stored with its file name alone and no data is loaded
    // into it.
    if (!Bytes.isEmpty())
    {
      // QBuffer needs a non-const array to work on, hence the copy of the const parameter.
      QByteArray Data = Bytes;
      QBuffer Stream(&Data);
      Stream.open(QIODevice::ReadOnly);
      Item->LoadDataFromStream(Stream);
    }
    List.Store(false, false);
    return Item->FidAttachment;
  }
  // File name → content of the entry's attachments.
  static std::map<QString, QByteArray> Attachments(TVault& V)
  {
    TAttachmentList List(V.Vault.DB(), V.Bank);
    List.Load(true);
    std::map<QString, QByteArray> Result;
    for (int I = 0; I < List.Count(); ++I)
    {
      QBuffer Stream;
      Stream.open(QIODevice::ReadWrite);
      // A link has size 0 and is not streamed, so it shows up in the result with empty content.
      if (List.Get(I)->GetSize() > 0)
        List.Get(I)->StoreDataToStream(Stream);
      // The map is keyed by file name, so two attachments of one name would count as one. The
      // tests that check size() therefore use different names.
      Result[List.Get(I)->GetFileName()] = Stream.data();
    }
    return Result;
  }
  // Reads the index from the store again at each call, so the result shows the cloud as it is
  // after the latest run.
  std::vector<TWDAttachment> Rows() { return ReadWDAttachments(Store.Load(CloudFiles::PassAttachmentsFile, false)); }
  // Counts the attachments' own sync records, which are kept under another database number than
  // the entries' pairs.
  static int Records(TVault& V)
  {
    TSyncInfoList Records(V.Vault.DB(), stOwnCloud);
    Records.Load(Profile, SyncInfoDatabase(itPassEntry));
    return Records.Count();
  }

  TTestClock Clock;
  TRefusingStore Store;
  TVault A, B;
};
}

TEST(AttachmentsFileTest, TheIndexHasItsHeaderAndKeepsAPathWithItsQuotes)
{
  // The name holds the column separator, a backslash and quotes, so it comes back whole only if
  // writing and reading agree on the quoting.
  const QByteArray Written = WriteWDAttachments({{5, 777, TDateTime(45000.0), "C:\\a;b\\\"x\".txt"}});
  EXPECT_TRUE(Written.startsWith("\xEF\xBB\xBFID;idParent;LastChanged;FileName;\r\n"));
  const std::vector<TWDAttachment> Back = ReadWDAttachments(Written);
  ASSERT_EQ(Back.size(), 1u);
  EXPECT_EQ(Back[0].idParent, 777);
  EXPECT_EQ(Back[0].FileName, "C:\\a;b\\\"x\".txt");
  EXPECT_EQ(SyncInfoDatabase(itPassEntry), -110);
}

TEST_F(AttachmentsSyncTest, AnAttachmentTravelsWithItsBytesAndALinkAsItsRowAlone)
{
  QByteArray Bytes(70000, '\0');
  // The values run from 0 to 250 and repeat after 251 bytes; index 36 gives 252 % 251 = 1. As 251
  // is odd, a block lost or shifted by a power of two changes the hash.
  for (int I = 0; I < Bytes.size(); ++I)
    Bytes[I] = char(I * 7 % 251);
  Attach(A, "scan.pdf", Bytes);
  Attach(A, "/home/me/contract.odt", {});
  Run(A);
  const std::vector<TWDAttachment> Sent = Rows();
  ASSERT_EQ(Sent.size(), 2u);
  for (const TWDAttachment& Row : Sent)
  {
    EXPECT_EQ(Row.idParent, RemoteBank);
    // The content file is named by the row's ID and not by the attachment's file name, so names
    // with slashes never become paths in the cloud folder.
    const QString Content = Store.Path("PassAttachments/" + QString::number(Row.ID));
    if (Row.FileName == "scan.pdf")
      EXPECT_EQ(QCryptographicHash::hash(ReadFile(Content), QCryptographicHash::Sha256),
                QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256));
    else
      EXPECT_FALSE(QFile::exists(Content)) << "a link has no content";
  }

  Run(B);
  const std::map<QString, QByteArray> InB = Attachments(B);
  ASSERT_EQ(InB.size(), 2u);
  EXPECT_EQ(InB.at("scan.pdf"), Bytes);
  EXPECT_TRUE(InB.at("/home/me/contract.odt").isEmpty());

  // Nothing changed: nothing moves.
  Store.Stored.clear();
  // Both counters start from nothing here, so what they show afterwards comes from the two idle
  // runs alone.
  Store.Loaded = 0;
  Run(A);
  Run(B);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  EXPECT_EQ(Store.Loaded, 0);
}

TEST_F(AttachmentsSyncTest, EqualNamesOfPairedParentsWithin5SecondsPairWithoutATransfer)
{
  // Both vaults hold the file before either has synced. A's run uploads it; B's run has to
  // recognise its own copy in A's row, and the one record in B shows that the pair was kept.
  Attach(A, "key.txt", "one");
  Attach(B, "key.txt", "one");
  Run(A);
  Store.Stored.clear();
  Store.Loaded = 0;
  Run(B);
  EXPECT_EQ(Store.Loaded, 0);
  EXPECT_TRUE(Store.Stored.isEmpty()) << Store.Stored.join(',').toStdString();
  EXPECT_EQ(Attachments(B).size(), 1u);
  EXPECT_EQ(Records(B), 1);
}

// An upload that fails leaves no row and no record for its attachment and is reported; the
// other attachments still go, and the next run sends the one that failed.
TEST_F(AttachmentsSyncTest, AFailedUploadIsReportedLeavesNoRowAndTheOthersStillGo)
{
  Attach(A, "scan.pdf", "content");
  Attach(A, "other.pdf", "more content");
  // One of the two uploads fails. Which one depends on the order of the merge, so the checks below
  // count rows and records and name no file.
  Store.Refuse = 1;
  // The settings are built here because Run sets no OnChange, and the failure is reported only
  // through that callback.
  TSyncInfoList Entries(A.Vault.DB(), stOwnCloud);
  Entries.Load(Profile, EntriesDatabase);
  TAttachmentsKind Kind{itPassEntry, "PassAttachments", CloudFiles::PassAttachmentsFile, 0, &Entries};
  int Failed = 0;
  TCloudMergeSettings Settings;
  Settings.OnChange = [&](const TCloudChange& Change) { Failed += Change.What == TCloudChange::Failed; };
  // The sync still returns true with one upload refused: a single failure does not make the whole
  // run fail.
  EXPECT_TRUE(SyncAttachments(A.Vault.DB(), Store, Kind, stOwnCloud, Profile, Settings));
  EXPECT_EQ(Failed, 1);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Records(A), 1);
  EXPECT_EQ(Attachments(A).size(), 2u) << "the local attachments stay";

  // The delete flag is on to show that an attachment with neither row nor record counts as new.
  // Taking it for one deleted in the cloud would remove it here instead of sending it.
  Run(A, 0, true);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Records(A), 2);
  Run(B);
  EXPECT_EQ(Attachments(B), Attachments(A));
}

TEST_F(AttachmentsSyncTest, TheDirectionAndTheDeleteFlagDecideWhatANewLocalAttachmentBecomes)
{
  // Rows is the expected number of index rows and Local the number of attachments left in the
  // vault. The delete flag matters in direction 2: there the new file is not sent, and it stays (0
  // rows, 1 local) or is removed (0 rows, 0 local). In direction 1 the flag does not touch it.
  const struct
  {
    const char* Name;
    int Direction;
    bool DeleteItems;
    size_t Rows;
    size_t Local;
  } Cases[] = {
    {"both ways", 0, false, 1, 1},
    {"to the cloud", 1, true, 1, 1},
    {"from the cloud", 2, false, 0, 1},
    {"from the cloud with Del", 2, true, 0, 0},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Each case has its own vault and store, so an upload or a record of one case cannot change
    // the outcome of the next.
    TVault V;
    V.Bank = V.Vault.AddEntry("Bank");
    {
      TSyncInfoList Entries(V.Vault.DB(), stOwnCloud);
      Entries.Load(Profile, EntriesDatabase);
      Entries.Add(RemoteBank, V.Bank, 1, QString());
      Entries.Store(false, false);
    }
    TFolderCloudStore Own;
    Attach(V, "new.txt", "x");
    TSyncInfoList Entries(V.Vault.DB(), stOwnCloud);
    Entries.Load(Profile, EntriesDatabase);
    TAttachmentsKind Kind{itPassEntry, "PassAttachments", CloudFiles::PassAttachmentsFile, 0, &Entries};
    TCloudMergeSettings Settings;
    Settings.Direction = Case.Direction;
    Settings.DeleteItems = Case.DeleteItems;
    ASSERT_TRUE(SyncAttachments(V.Vault.DB(), Own, Kind, stOwnCloud, Profile, Settings));
    EXPECT_EQ(ReadWDAttachments(Own.Load(CloudFiles::PassAttachmentsFile, false)).size(), Case.Rows);
    EXPECT_EQ(Attachments(V).size(), Case.Local);
  }
}

// A content file lost on the server is no evidence that its attachment was deleted: the row
// stays, a vault without the attachment does not take it without content, and a vault that holds
// it sends the content again.
TEST_F(AttachmentsSyncTest, ARowWhoseContentIsLostStaysAndIsSentAgainByAVaultThatHasIt)
{
  Attach(A, "kept.txt", "the content");
  Run(A);
  // Rewrites the index by hand: A's real row, a row 11 whose content file was never stored, and a
  // row 12 whose name is an absolute path and which therefore counts as a link.
  Store.Store(CloudFiles::PassAttachmentsFile,
              WriteWDAttachments({Rows()[0],
                                  {11, RemoteBank, TDateTime(45000.0), "lost.txt"},
                                  {12, RemoteBank, TDateTime(45000.0), "/usr/local/x/evil.desktop"}}),
              false);
  const QString Kept = QString::number(Rows()[0].ID);
  // Removes the content but leaves the row, so the index now names a file that the folder does not
  // hold.
  Store.DeleteFile("PassAttachments", Kept);
  // Runs with the delete flag on, the setting under which a wrong conclusion would cost rows; all
  // three must remain.
  Run(B, 0, true);
  EXPECT_EQ(Rows().size(), 3u);
  const std::map<QString, QByteArray> InB = Attachments(B);
  EXPECT_EQ(InB.count("lost.txt"), 0u);
  EXPECT_EQ(InB.count("kept.txt"), 0u);
  EXPECT_EQ(InB.count("/usr/local/x/evil.desktop"), 1u) << "a link has no content to lose";
  // A has both the record and the bytes, so it restores the content under the same ID. A new ID
  // would leave the file Kept missing and fail the next check.
  Run(A, 0, true);
  EXPECT_EQ(Store.LoadFile("PassAttachments", Kept), "the content");
  EXPECT_EQ(Attachments(A).at("kept.txt"), "the content");
  // B took no content for kept.txt before and gets it now. The row of lost.txt is still there,
  // since neither vault has content to send or a reason to drop it.
  Run(B, 0, true);
  EXPECT_EQ(Attachments(B).at("kept.txt"), "the content");
  EXPECT_EQ(Rows().size(), 3u);
}

// A content file cut on the server (or grown) does not match the size the folder lists: that
// attachment is not taken, and the others still arrive.
TEST_F(AttachmentsSyncTest, AContentThatDoesNotMatchItsListedSizeIsNotTakenAndTheOthersArrive)
{
  class TCuttingStore : public TFolderCloudStore
  {
  public:
    // Writes only half of the bytes for the file named Cut, while the stored file and its listed
    // size stay whole: 13 bytes arrive as 6. The unnamed last argument is ignored.
    void LoadFileTo(const QString& Folder, const QString& Name, QIODevice& Stream, int64_t) override
    {
      const QByteArray Bytes = LoadFile(Folder, Name);
      Stream.write(Name == Cut ? Bytes.left(Bytes.size() / 2) : Bytes);
    }
    QString Cut;
  };
  Attach(A, "one.txt", "first content");
  Attach(A, "two.txt", "second content");
  Run(A);
  // The same folder, whose transfer of the first row's file is cut short.
  TCuttingStore Cutting;
  // Index and content files are copied under the same names, because a row finds its content by
  // its ID.
  Cutting.Store(CloudFiles::PassAttachmentsFile, Store.Load(CloudFiles::PassAttachmentsFile, false), false);
  const std::vector<TWDAttachment> Sent = Rows();
  for (const TWDAttachment& Row : Sent)
    Cutting.StoreFile("PassAttachments", QString::number(Row.ID),
                      Store.LoadFile("PassAttachments", QString::number(Row.ID)));
  // Either file may be in the first row, so the checks below go by Sent[0].FileName and not by a
  // fixed name.
  Cutting.Cut = QString::number(Sent[0].ID);
  TSyncInfoList Entries(B.Vault.DB(), stOwnCloud);
  Entries.Load(Profile, EntriesDatabase);
  TAttachmentsKind Kind{itPassEntry, "PassAttachments", CloudFiles::PassAttachmentsFile, 0, &Entries};
  int Failed = 0;
  TCloudMergeSettings Settings;
  Settings.OnChange = [&](const TCloudChange& Change) { Failed += Change.What == TCloudChange::Failed; };
  EXPECT_TRUE(SyncAttachments(B.Vault.DB(), Cutting, Kind, stOwnCloud, Profile, Settings));
  EXPECT_EQ(Failed, 1);
  const std::map<QString, QByteArray> InB = Attachments(B);
  EXPECT_EQ(InB.size(), 1u);
  EXPECT_EQ(InB.count(Sent[0].FileName), 0u);
  // Mended, the next run takes it whole.
  Cutting.Cut.clear();
  // The cut attachment must not have been recorded as synced by the first run, or this one would
  // pass it over and B would stay without it.
  EXPECT_TRUE(SyncAttachments(B.Vault.DB(), Cutting, Kind, stOwnCloud, Profile, Settings));
  EXPECT_EQ(Attachments(B), Attachments(A));
}
