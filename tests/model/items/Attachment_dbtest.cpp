/*
 * Checks TAttachment and TAttachmentList against real vaults, plain and encrypted. Content enters
 * from memory, from a file or through a kept file, goes into the ATTACHMENTS table with Store, and
 * is read back through a second list, so that the vault and not the first object supplies the
 * result. Other tests follow the name column, which holds content ids as well as file names, and
 * the files that StoreToFile writes. Two tests point the global Params::TempFolder to a folder of
 * their own and must set it back.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <sys/stat.h>

#include "ModelTestVault.h"
#include "ScopedTempFolder.h"
#include "TestDevices.h"
#include "TestSupport.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"

using namespace ZelkTest;

// Attachments in the vault: their bytes through compression and encryption, their names,
// and files written back.
namespace
{
// The constructor takes the kind of vault so that derived fixtures can run the same helpers on an
// encrypted one.
class AttachmentVaultTest : public ::testing::Test
{
protected:
  explicit AttachmentVaultTest(TVaultKind Kind = TVaultKind::Plain) : Vault(Kind) {}

  TDB& DB() { return Vault.DB(); }
  QString StoredName(int64_t ID)
  {
    return DB().ReadFieldAsUTF8String("select FileName from AttachmentEditView where idAttachment=:P0", ID);
  }
  // The item returned stays in the list and counts as unmodified once stored, so a further Store
  // writes nothing until something changes.
  TAttachment* StoredWithBytes(TAttachmentList& List, const QString& Name, const QByteArray& Bytes)
  {
    TAttachment* Attachment = List.AddNew();
    Attachment->SetFileName(Name);
    TReadBuffer Content(Bytes);
    Attachment->LoadDataFromStream(Content);
    Attachment->Store(false);
    return Attachment;
  }

  TModelTestVault Vault;
  // Initialised through Vault, so it has to be declared after it.
  int64_t Entry = Vault.AddEntry("Entry");
  TempDir Dir;
  TScopedTempFolder Temp;
};

class EncryptedAttachmentTest : public AttachmentVaultTest
{
protected:
  EncryptedAttachmentTest() : AttachmentVaultTest(TVaultKind::Encrypted) {}
};

TEST_F(EncryptedAttachmentTest, AFiveMegabyteFileComesBackByteIdenticalWhileTheStoredBlobDiffers)
{
  // Text, then random bytes: the whole is worth compressing, so both steps are on the way.
  const QByteArray Content = QByteArray("line of text\n").repeated(2700 * 1024 / 13) + RandomBytes(2500 * 1024, 7);
  // 2700 * 1024 / 13 gives 212676 whole lines, or 2764788 bytes; with the 2560000 random ones the
  // content is 5324788 bytes long.
  ASSERT_GT(Content.size(), 5 * 1000 * 1000);
  const QString Source = Dir.File("source.bin");
  WriteFile(Source, Content);

  // Three ways in for the same file: read into memory and then stored, streamed straight into the
  // vault without a call to Store, and kept in a file first.
  TAttachmentList List(DB(), Entry);
  TAttachment* InMemory = List.AddNew();
  InMemory->LoadDataFromFile(Source);
  InMemory->Store(false);
  TAttachment* Streamed = List.AddNew();
  Streamed->StoreFromFile(Source);
  TAttachment* KeptInFile = List.AddNew();
  // LoadDataKeptInFile gets an open device and no path here, so the name is set by hand. The other
  // two take it from the path.
  KeptInFile->SetFileName("source.bin");
  {
    // The file is closed at the end of this block, before Store runs, so Store has to work from
    // the kept copy.
    QFile File(Source);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    KeptInFile->LoadDataKeptInFile(File);
  }
  KeptInFile->Store(false);

  for (TAttachment* Attachment : {InMemory, Streamed, KeptInFile})
  {
    const QByteArray Raw =
      Vault.RawValue(QString("select Data from ATTACHMENTS where idAttachment=%1 /*$NoCr*/").arg(Attachment->FidAttachment));
    EXPECT_FALSE(Raw.isEmpty());
    // Compression alone would make the blob differ from the content, so the next check also looks
    // for a readable phrase in it.
    EXPECT_NE(Raw, Content);
    EXPECT_FALSE(Raw.contains("line of text"));
  }

  TAttachmentList Again(DB(), Entry);
  // Loads the rows without their bytes, which is why the data can still count as not loaded after
  // the file is written.
  Again.Load(false);
  ASSERT_EQ(Again.Count(), 3);
  for (int I = 0; I < 3; ++I)
  {
    TAttachment* Attachment = Again.Get(I);
    EXPECT_EQ(Attachment->GetFileName(), "source.bin");
    EXPECT_EQ(Attachment->GetSize(), Content.size());
    // All three carry the same name, so each gets a folder of its own; in a shared one the second
    // would be written under a numbered name. The slash at the end marks the target as a folder.
    const QString Folder = Dir.File(QString::number(I)) + "/";
    QDir().mkpath(Folder);
    Attachment->StoreToFile(Folder);
    EXPECT_FALSE(Attachment->IsDataLoaded());  // streamed from the vault into the file
    // cmp returns 0 when the files are equal, and -s keeps it silent.
    EXPECT_EQ(QProcess::execute("cmp", {"-s", Source, Folder + "source.bin"}), 0);
  }
}

// Content taken from a file without holding it in memory: kept in its stored form in a file
// of the private temporary folder until it is stored, readable meanwhile, and in the vault
// afterwards as content taken in memory would be, in each stored form.
TEST_F(EncryptedAttachmentTest, ContentKeptInAFileIsStoredAndReadInEachForm)
{
  // Four bytes, 780000 bytes of repeated text and 700000 random bytes, so that content worth
  // compressing and content that is not both pass through.
  const struct
  {
    const char* Name;
    QByteArray Content;
  } Cases[] = {
    {"small", QByteArray("tiny")},
    {"compressible", QByteArray("line of text\n").repeated(60000)},
    {"incompressible", RandomBytes(700000, 3)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const QString Source = Dir.File("kept.bin");
    WriteFile(Source, Case.Content);
    TAttachmentList List(DB(), Entry);
    TAttachment* Attachment = List.AddNew();
    Attachment->SetFileName("kept.bin");
    {
      QFile File(Source);
      ASSERT_TRUE(File.open(QIODevice::ReadOnly));
      Attachment->LoadDataKeptInFile(File);
    }
    // Kept in a file is a state of its own: the bytes are not in memory, yet the size is already
    // that of the original content and not of the stored form.
    EXPECT_FALSE(Attachment->IsDataLoaded());
    EXPECT_TRUE(Attachment->IsDataInFile());
    EXPECT_EQ(Attachment->GetSize(), Case.Content.size());
    QBuffer Before;
    Before.open(QIODevice::ReadWrite);
    // Reading before the store must undo whatever was done to the kept copy and give the original
    // bytes.
    Attachment->StoreDataToStream(Before);
    EXPECT_EQ(Before.data(), Case.Content);
    Attachment->Store(false);

    TAttachmentList Again(DB(), Entry);
    Again.Load(false);
    // Looked up by id, because the entry still holds the rows of the earlier cases.
    TAttachment* Stored = Again.FindItem(Attachment->FidAttachment);
    ASSERT_NE(Stored, nullptr);
    EXPECT_EQ(Stored->GetSize(), Case.Content.size());
    QFile Out(Dir.File("out.bin"));
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Stored->StoreDataToStream(Out);
    // Closing flushes the buffered bytes; without it the file read next could be incomplete.
    // Truncate above matters because each case reuses the same file name.
    Out.close();
    EXPECT_EQ(ReadFile(Out.fileName()), Case.Content);
    // The other direction: content that lies in the vault is moved to a kept file and must read
    // the same from there.
    Stored->KeepDataInFile();
    QBuffer FromKept;
    FromKept.open(QIODevice::ReadWrite);
    Stored->StoreDataToStream(FromKept);
    EXPECT_EQ(FromKept.data(), Case.Content);
  }
}

// Names a sender chooses, saved into a chosen folder: each lands inside it under its safe name,
// and a name already taken (by a file there before, or by an earlier row) gets "-1", "-2" …
// without replacing anything.
TEST_F(AttachmentVaultTest, ANameFromOutsideIsWrittenOnlyInsideTheChosenFolderAndReplacesNothing)
{
  // Two levels below the test's folder, so that a name such as "../../.bashrc", if followed, would
  // land in a folder that the last checks find empty.
  const QString Folder = Dir.File("a/b") + "/";
  QDir().mkpath(Folder);
  WriteFile(Folder + "report.pdf", "the user's own");
  const QString Long = QString(296, u'l') + ".pdf";
  // The character 0x202E reverses the display of what follows, so that "xfdp.exe" would look like
  // "xexe.pdf"; it is dropped. "con" is a device name on Windows and gets an underscore. The long
  // name has 300 characters and loses them from its stem, not from its extension.
  struct TCase
  {
    QString Name;
    QString Written;
  } Cases[] = {
    {"../../.bashrc", "bashrc"},
    {"a/b\\c.pdf", "c.pdf"},
    {QString("x") + QChar(0x202E) + "fdp.exe", "xfdp.exe"},
    {".hidden", "hidden"},
    {"con", "_con"},
    {Long, QString(150, u'l') + ".pdf"},
    {"report.pdf", "report-1.pdf"},
    {"../report.pdf", "report-2.pdf"},
    {"/etc/passwd", "passwd"},
    {"..", "_"},
  };
  TAttachmentList List(DB(), Entry);
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name.toStdString());
    // The content is the name itself, so a file that another case had overwritten would show.
    TAttachment* Attachment = StoredWithBytes(List, C.Name, C.Name.toUtf8());
    EXPECT_EQ(StoredName(Attachment->FidAttachment), C.Name);  // a referenced file keeps its path
    TAttachmentList Again(DB(), Entry);
    Again.Load(QString::number(Attachment->FidAttachment));
    Again.Get(0)->StoreToFile(Folder);
    EXPECT_EQ(ReadFile(Folder + C.Written), C.Name.toUtf8());
  }
  EXPECT_EQ(ReadFile(Folder + "report.pdf"), "the user's own");
  // Ten cases and the file that was there before make eleven. Hidden files are listed too, or a
  // name written with its leading dot would go unnoticed.
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), std::size(Cases) + 1);
  EXPECT_EQ(QDir(Dir.File("a")).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(AttachmentVaultTest, ContentIdsAndFileNamesShareTheNameColumn)
{
  // With both parts present, the column holds the content id, a bar and the file name. A bar in a
  // plain file name does not make its first part a content id: "a|b.txt" has to come back whole.
  struct TCase
  {
    QString CID, FileName;
    QString Column;
  } Cases[] = {
    {"cid:1@x", "pic.png", "cid:1@x|pic.png"},
    {"cid:2@x", "", "cid:2@x"},
    {"", "report.pdf", "report.pdf"},
    {"", "a|b.txt", "a|b.txt"},
  };
  TAttachmentList List(DB(), Entry);
  for (const TCase& C : Cases)
  {
    TAttachment* Attachment = List.AddNew();
    Attachment->FCID = C.CID;
    Attachment->SetFileName(C.FileName);
    Attachment->Store(false);
    EXPECT_EQ(StoredName(Attachment->FidAttachment), C.Column);
  }
  TAttachmentList Again(DB(), Entry);
  Again.Load(false);
  ASSERT_EQ(Again.Count(), 4);
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Column.toStdString());
    // An item without a file name is found by its content id instead.
    const int Index = Again.IndexOfItem(C.FileName.isEmpty() ? C.CID : C.FileName);
    ASSERT_GE(Index, 0);
    TAttachment* Attachment = Again.Get(Index);
    EXPECT_EQ(Attachment->FCID, C.CID);
    EXPECT_EQ(Attachment->GetFileName(), C.FileName);
    // Set by hand because Store skips an unmodified item; the column is then put together again
    // from the two parts that were read.
    Attachment->FModified = true;
    Attachment->Store(false);  // written back unchanged
    EXPECT_EQ(StoredName(Attachment->FidAttachment), C.Column);
  }
}

// AttachmentVaultTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class AttachmentByContentIDTest : public AttachmentVaultTest, public ::testing::WithParamInterface<TVaultKind>
{
protected:
  AttachmentByContentIDTest() : AttachmentVaultTest(GetParam()) {}
};

// A "cid:" reference finds its attachment by the stored name's start, encrypted or not, and
// nothing that only shares that start.
TEST_P(AttachmentByContentIDTest, AReferenceFindsTheAttachmentOfThatContentIdOrId)
{
  const int64_t Other = Vault.AddEntry("Other");
  TAttachmentList List(DB(), Entry);
  TAttachmentList OtherList(DB(), Other);
  const auto Add = [](TAttachmentList& Into, const QString& CID, const QString& FileName) {
    TAttachment* Attachment = Into.AddNew();
    Attachment->FCID = CID;
    Attachment->SetFileName(FileName);
    Attachment->Store(false);
    return Attachment->FidAttachment;
  };
  const int64_t Logo = Add(List, "cid:logo@mail.example.org", "logo.png");
  // Begins with the whole of the first content id, so a search that compares just the start of the
  // column would return both.
  const int64_t Longer = Add(OtherList, "cid:logo@mail.example.org.uk", "uk.png");
  const int64_t Short = Add(OtherList, "cid:7", "");
  const int64_t Plain = Add(List, "", "plain.txt");
  // The prefix may be in capitals, and an attachment without a content id is found by its own
  // number after "cid:". The bare prefix and a plain file name find nothing.
  const struct
  {
    QString Location;
    std::vector<int64_t> Found;
  } Cases[] = {
    {"cid:logo@mail.example.org", {Logo}},
    {"CID:logo@mail.example.org", {Logo}},
    {"cid:logo@mail.example.org.uk", {Longer}},
    {"cid:7", {Short}},
    {"cid:" + QString::number(Plain), {Plain}},
    {"cid:nothing@here", {}},
    {"cid:", {}},
    {"logo.png", {}},
  };
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Location.toStdString());
    // The parent 0 ties the list to no entry: the matches belong to two different ones.
    TAttachmentList Found(DB(), 0);
    Found.LoadByContentID(C.Location);
    std::vector<int64_t> IDs;
    for (int I = 0; I < Found.Count(); ++I)
      IDs.push_back(Found.Get(I)->FidAttachment);
    EXPECT_EQ(IDs, C.Found);
  }
}

INSTANTIATE_TEST_SUITE_P(Vaults, AttachmentByContentIDTest, BothVaultKinds(), VaultKindName);

TEST_F(AttachmentVaultTest, StoringKeepsBytesThatWereNeverLoaded)
{
  TAttachmentList List(DB(), Entry);
  const int64_t ID = StoredWithBytes(List, "keep.txt", "the stored bytes")->FidAttachment;

  TAttachmentList Names(DB(), Entry);
  // The bytes are left out here, so the Store below has to write the new name without emptying the
  // data column.
  Names.Load(false);
  TAttachment* Renamed = Names.FindItem(ID);
  ASSERT_NE(Renamed, nullptr);
  Renamed->SetFileName("renamed.txt");
  Renamed->Store(false);

  TAttachmentList Again(DB(), Entry);
  Again.Load(true);
  EXPECT_EQ(Again.Get(0)->GetFileName(), "renamed.txt");
  EXPECT_EQ(Again.Get(0)->GetDataStream().data(), "the stored bytes");
  EXPECT_EQ(Again.Get(0)->GetSize(), 16);
}

TEST_F(AttachmentVaultTest, LoadsStoresAndDeletes)
{
  TAttachmentList List(DB(), Entry);
  TAttachment* Small = StoredWithBytes(List, "small.txt", "12345");
  TAttachment* Large = StoredWithBytes(List, "large.txt", QByteArray(5000, 'x'));
  EXPECT_TRUE(Small->IsStored());
  // This item stays unstored, so it does not count in the lists read from the vault below.
  EXPECT_FALSE(List.AddNew()->IsStored());

  // Not modified: nothing is written.
  DB().ExecWriteSQL(1, "update ATTACHMENTS set FileName='changed elsewhere' where idAttachment=:P0",
                    Small->FidAttachment, false);
  Small->Store(false);
  EXPECT_EQ(StoredName(Small->FidAttachment), "changed elsewhere");

  TAttachmentList Limited(DB(), Entry);
  // The limit of 100 bytes lets the 5-byte file in and keeps the 5000-byte one out.
  Limited.Load(100, true);
  ASSERT_EQ(Limited.Count(), 1);
  EXPECT_EQ(Limited.Get(0)->GetDataStream().data(), "12345");

  TAttachmentList ByType(DB(), 0);
  ByType.Load(itPassEntry, 0);
  EXPECT_EQ(ByType.Count(), 2);
  EXPECT_EQ(ByType.Get(0)->FidParent, Entry);

  TAttachmentList ByID(DB(), 0);
  // The second id has no row and is passed over without an error.
  ByID.Load(QString::number(Large->FidAttachment) + ",12345");
  ASSERT_EQ(ByID.Count(), 1);
  EXPECT_FALSE(ByID.Get(0)->IsDataLoaded());
  EXPECT_EQ(ByID.Get(0)->GetDataStream().size(), 5000);  // read on first use

  // New data replaces the stored bytes.
  QBuffer NewData;
  NewData.setData("new");
  NewData.open(QIODevice::ReadOnly);
  // Writes to the vault at once, with no Store after it; the next list already reads the new
  // bytes.
  ByID.Get(0)->StoreDataFromStream(NewData, false);
  TAttachmentList All(DB(), 0);
  All.LoadAll(false);
  EXPECT_EQ(All.Count(), 2);
  EXPECT_EQ(All.FindItem(Large->FidAttachment)->GetDataStream().data(), "new");

  List.DeleteItem(false, Small->FidAttachment);
  // The deletion is in the vault without a Store, and loading again replaces the list's items
  // instead of adding to them.
  All.LoadAll(true);
  EXPECT_EQ(All.Count(), 1);
}

TEST_F(AttachmentVaultTest, FilesAndCopies)
{
  const QString Source = Dir.File("in/photo.jpg");
  QDir().mkpath(Dir.File("in"));
  WriteFile(Source, "jpeg bytes");
  TAttachmentList List(DB(), Entry);
  TAttachment* FromFile = List.AddNew();
  FromFile->LoadDataFromFile(Source);
  EXPECT_EQ(FromFile->GetFileName(), "photo.jpg");
  EXPECT_EQ(FromFile->GetSize(), 10);

  TAttachment* Copy = List.AddNew();
  FromFile->StoreDataToAttachment(*Copy);
  EXPECT_EQ(Copy->GetDataStream().data(), "jpeg bytes");
  TAttachment* Full = List.AddNew();
  // A full copy takes over the id as well, while the other form below keeps the id its item was
  // created with. Neither is stored, so the shared id meets no row.
  Full->Assign(*FromFile, true);
  EXPECT_EQ(Full->FidAttachment, FromFile->FidAttachment);
  TAttachment* Plain = List.AddNew();
  Plain->Assign(*FromFile, false);
  EXPECT_NE(Plain->FidAttachment, FromFile->FidAttachment);
  EXPECT_EQ(Plain->GetDataStream().data(), "jpeg bytes");

  // A file name inside the private temporary folder names the file opened from there: it is
  // copied as it is now. A name that climbs out of the folder names nothing of it.
  const QString SavedTemp = Params::TempFolder;
  Params::TempFolder = Dir.File("temp") + "/";
  QDir().mkpath(Params::TempFolder);
  WriteFile(Params::TempFolder + "edited.txt", "edited in place");
  TAttachment* Opened = List.AddNew();
  // The item has no bytes of its own, so the output can come from nowhere but the named file.
  Opened->SetFileName(Params::TempFolder + "edited.txt");
  Opened->StoreToFile(Dir.File("out.txt"));
  TAttachment* Climbing = List.AddNew();
  // This path leads to an existing file with other content ("jpeg bytes"), so following it would
  // show in the output.
  Climbing->SetFileName(Params::TempFolder + "../in/photo.jpg");
  QBuffer Own;
  Own.setData("own bytes");
  Own.open(QIODevice::ReadOnly);
  Climbing->LoadDataFromStream(Own);
  Climbing->StoreToFile(Dir.File("out2.txt"));
  // The setting is global to the process and would otherwise carry over into the tests that
  // follow.
  Params::TempFolder = SavedTemp;
  EXPECT_EQ(ReadFile(Dir.File("out.txt")), "edited in place");
  EXPECT_EQ(ReadFile(Dir.File("out2.txt")), "own bytes");
}

TEST_F(AttachmentVaultTest, ASavedAttachmentIsReadableByItsOwnerOnly)
{
  // Keeps just the permission bits. A file that cannot be examined gives 0, which fails the
  // comparison with 0600.
  const auto Mode = [](const QString& Name) {
    struct stat Info{};
    return ::stat(QFile::encodeName(Name).constData(), &Info) == 0 ? Info.st_mode & 0777 : 0u;
  };
  const QString SavedTemp = Params::TempFolder;
  Params::TempFolder = Dir.File("temp") + "/";
  QDir().mkpath(Params::TempFolder);
  const QString Edited = Params::TempFolder + "edited.txt";
  WriteFile(Edited, "edited in place");
  // Qt's flags use one hex digit each for owner, current user, group and others, so 0x6644 is the
  // Unix mode 0644.
  QFile::setPermissions(Edited, QFile::Permissions(0x6644));
  TAttachmentList List(DB(), Entry);
  TAttachment* Stored = StoredWithBytes(List, "stored.txt", "stored bytes");
  TAttachment* Opened = List.AddNew();
  Opened->SetFileName(Edited);
  // A file the user overwrites loses its wider mode too.
  WriteFile(Dir.File("existing.txt"), "old");
  QFile::setPermissions(Dir.File("existing.txt"), QFile::Permissions(0x6644));
  // A new file, a file that is overwritten, and a copy of an opened file, whose own mode of 0644
  // must not be passed on. These targets name a file and not a folder, so the existing one is
  // replaced and no number is added.
  const struct
  {
    TAttachment* Attachment;
    QString Target;
  } Cases[] = {{Stored, Dir.File("new.txt")}, {Stored, Dir.File("existing.txt")}, {Opened, Dir.File("copy.txt")}};
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Target.toStdString());
    C.Attachment->StoreToFile(C.Target);
    EXPECT_EQ(Mode(C.Target), 0600u);
  }
  Params::TempFolder = SavedTemp;
  EXPECT_EQ(ReadFile(Dir.File("existing.txt")), "stored bytes");
  EXPECT_EQ(ReadFile(Dir.File("copy.txt")), "edited in place");
}
}
