/*
 * Tests the attachments frame of an entry against a real vault, with its dialogs, message boxes
 * and file launcher replaced by fakes. Most tests add files through AddFiles, act on the frame by
 * selecting rows and calling its button handlers, then compare the rows on screen with those read
 * back from the vault. The frame works in two ways: loaded by an entry's id it writes changes at
 * once, while loaded with an item object it changes that item's own list, and new files wait there
 * until the item is stored. Later tests cover how such a list takes in changes made elsewhere.
 */
#include "relations/attachments/AttachmFilesFrame.h"

#include "FakeLauncher.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentNotifier.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QDir>
#include <QListWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <optional>

using namespace ZelkTest;

namespace
{
// A list frame bound to a stored entry of a fresh vault, its dialogs answered by the test.
class AttachmFilesFrameTest : public ::testing::Test
{
protected:
  // The hooks count or record each dialog and return what the test prepared, so a test can tell
  // both whether the user was asked and what the frame did with the answer.
  void SetUp() override
  {
    FidEntry = Vault.AddEntry("Bank");
    Params::Options.AttachmIconView = 0;  // the list: one line per file
    FFrame.OnChooseFiles = [this](QWidget*) {
      ++FFileDialogs;
      return FChosenFiles;
    };
    FFrame.OnChooseSaveName = [this](QWidget*, const QString& suggested) {
      FSuggested << suggested;
      return FSaveName;
    };
    FFrame.OnAskAddMode = [this](QWidget*, int& mode) {
      ++FQuestions;
      // Returning false is the user's cancel; mode is then left as it was.
      if (!FAnswer)
        return false;
      mode = *FAnswer;
      return true;
    };
    FFrame.resize(420, 240);
    FFrame.Load(Vault.DB(), FidEntry, false, false);
  }

  QString NewFile(const QString& name, const QByteArray& bytes)
  {
    const QString path = FFiles.File(name);
    WriteFile(path, bytes);
    return path;
  }

  // The entry's attachments as the vault holds them, bytes included.
  std::unique_ptr<TAttachmentList> Stored(int64_t idParent = 0)
  {
    // Reads through a list of its own, not the frame's, so a row found here was really written.
    // The id 0 stands for the entry made in SetUp.
    auto list = std::make_unique<TAttachmentList>(Vault.DB(), idParent ? idParent : FidEntry);
    list->Load(true);
    return list;
  }

  static QByteArray Bytes(TAttachment& attachment)
  {
    TMemoryStream& stream = attachment.GetDataStream();
    // Reading continues from the stream's current position, so it is rewound first.
    stream.seek(0);
    return stream.readAll();
  }

  QStringList Captions() const
  {
    QStringList captions;
    for (int row = 0; row < FFrame.FilesLV->count(); ++row)
      captions << FFrame.FilesLV->item(row)->text();
    return captions;
  }

  void SelectAll() { FFrame.FilesLV->selectAll(); }

  // Members are built in this order and destroyed in reverse, so the settings, the language and
  // the vault exist before FFrame is built and outlive it.
  SettingsSandbox Sandbox;
  // The texts read as T and their number, such as "T2303". Text 2321 needs its own form with %s
  // because a file's path is put into it.
  TTestLanguage Language{{45, 46, 104, 2303, 2304, 2305, 2312, 2322, 2323, 2324}, {{2321, "T2321 %s"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TFakeLauncher Launcher;
  TempDir FFiles;
  int64_t FidEntry = 0;
  TAttachmFilesFrame FFrame;
  QStringList FChosenFiles;
  QString FSaveName;
  QStringList FSuggested;
  // Empty means that the question, if asked, is cancelled.
  std::optional<int> FAnswer;
  int FQuestions = 0;
  int FFileDialogs = 0;
};
}  // namespace

TEST_F(AttachmFilesFrameTest, FilesAreStoredAsCopiesOrLinkedAsTheModeOrTheUserSays)
{
  struct TCase
  {
    const char* Name;
    int Mode;
    std::optional<int> Answer;  // none: the question is cancelled
    int Questions;
    int Added;  // 0 none, 1 a copy, 2 a link
  };
  const TCase Cases[] = {
    {"copy", TAttachmentsFrame::amAttach, {}, 0, 1},
    {"link", TAttachmentsFrame::amLink, {}, 0, 2},
    {"asked, copy", TAttachmentsFrame::amAsk, TAttachmentsFrame::amAttach, 1, 1},
    {"asked, link", TAttachmentsFrame::amAsk, TAttachmentsFrame::amLink, 1, 2},
    {"asked, cancelled", TAttachmentsFrame::amAsk, {}, 1, 0},
  };
  const QByteArray Content = PatternBytes(70000, 7);
  const QString File = NewFile("statement.pdf", Content);
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // A new entry for each case, as the same file is added every time and must not meet the row of
    // the case before.
    const int64_t idEntry = Vault.AddEntry(Case.Name);
    FFrame.Load(Vault.DB(), idEntry, false, false);
    FAnswer = Case.Answer;
    FQuestions = 0;
    FFrame.AddFiles({File}, Case.Mode, false);
    EXPECT_EQ(FQuestions, Case.Questions);
    auto Rows = Stored(idEntry);
    ASSERT_EQ(Rows->Count(), Case.Added ? 1 : 0);
    EXPECT_EQ(FFrame.FilesLV->count(), Rows->Count());
    if (Case.Added == 1)
    {
      // A copy is known by its bare file name and carries the bytes; a link keeps the full path
      // and carries none.
      EXPECT_EQ(Rows->Get(0)->GetFileName(), "statement.pdf");
      EXPECT_EQ(Bytes(*Rows->Get(0)), Content);
      EXPECT_EQ(Rows->Get(0)->GetSize(), Content.size());
    }
    else if (Case.Added == 2)
    {
      EXPECT_EQ(Rows->Get(0)->GetFileName(), File);
      EXPECT_TRUE(Rows->Get(0)->IsLinked());
      EXPECT_TRUE(Bytes(*Rows->Get(0)).isEmpty());
    }
  }
}

TEST_F(AttachmFilesFrameTest, AFolderGivesItsPlainFilesAndTheSameFileIsTakenOnce)
{
  const QString Folder = FFiles.File("scans");
  QDir().mkpath(Folder + "/inner");
  WriteFile(Folder + "/a.png", "aa");
  WriteFile(Folder + "/b.png", "bbb");
  WriteFile(Folder + "/inner/c.png", "c");
  // The folder is opened one level deep: a.png and b.png are taken, inner and its c.png are not.
  // Adding a.png again by its own path must not give a third row.
  FFrame.AddFiles({Folder}, TAttachmentsFrame::amAttach, false);
  FFrame.AddFiles({Folder + "/a.png"}, TAttachmentsFrame::amAttach, false);
  EXPECT_EQ(Captions(), QStringList({"a.png (2 B)", "b.png (3 B)"}));
  EXPECT_EQ(Stored()->Count(), 2);

  // Linked, the folder is one link of its own.
  FFrame.AddFiles({Folder}, TAttachmentsFrame::amLink, false);
  // Index 2 comes right after the two copies, so the link is a row of its own although files from
  // that folder are already stored.
  EXPECT_EQ(Stored()->Get(2)->GetFileName(), Folder);
}

TEST_F(AttachmFilesFrameTest, FilesOfTheProgramsOwnTemporaryFolderAreStoredWithoutAQuestion)
{
  WriteFile(Params::TempFolder + "mail-part.txt", "part");
  // With no answer prepared, a question would end as a cancel and store nothing, so the stored row
  // also proves that none was needed.
  FAnswer.reset();
  FFrame.AddFiles({Params::TempFolder + "mail-part.txt"}, TAttachmentsFrame::amAsk, false);
  EXPECT_EQ(FQuestions, 0);
  ASSERT_EQ(Stored()->Count(), 1);
  EXPECT_FALSE(Stored()->Get(0)->IsLinked());
}

TEST_F(AttachmFilesFrameTest, SaveAsWritesTheStoredBytesAndALinkHasNoneToSave)
{
  const QByteArray Content = RandomBytes(5000, 3);
  FFrame.AddFiles({NewFile("photo.jpg", Content)}, TAttachmentsFrame::amAttach, false);
  FFrame.AddFiles({NewFile("linked.txt", "l")}, TAttachmentsFrame::amLink, false);
  ASSERT_EQ(FFrame.FilesLV->count(), 2);

  // The save hook returns this path whatever name is suggested, so it has to be set before the
  // click.
  FSaveName = FFiles.File("saved.jpg");
  FFrame.FilesLV->item(0)->setSelected(true);
  EXPECT_TRUE(FFrame.SaveAs->isEnabled());
  FFrame.SaveAsBtnClick();
  EXPECT_EQ(FSuggested, QStringList{"photo.jpg"});
  EXPECT_EQ(ReadFile(FSaveName), Content);

  FFrame.FilesLV->clearSelection();
  FFrame.FilesLV->item(1)->setSelected(true);
  EXPECT_FALSE(FFrame.SaveAs->isEnabled());
  // The handler is called directly, past the disabled action, so it must turn the link down by
  // itself.
  FFrame.SaveAsBtnClick();
  EXPECT_EQ(FSuggested.size(), 1) << "no dialog for a link";
}

// Save all asks for a name for each file shown, in the order shown, in the list and in the
// details table alike; a link has nothing to save and a failed save ends the run.
TEST_F(AttachmFilesFrameTest, SaveAllSavesEveryFileShownInItsOrder)
{
  // Added with b.txt first, so the names are not in alphabetical order to begin with.
  FFrame.AddFiles({NewFile("b.txt", "bb"), NewFile("a.txt", "a")}, TAttachmentsFrame::amAttach, false);
  FFrame.AddFiles({NewFile("linked.txt", "l")}, TAttachmentsFrame::amLink, false);
  for (const int Mode : {0, 2})
  {
    SCOPED_TRACE(Mode);
    Params::Options.AttachmIconView = Mode;
    // The option alone does not switch the view; the frame has to be updated before the order
    // shown is read.
    FFrame.UpdateAttachments();
    QStringList Shown;
    for (const TAttachment* Attachment : FFrame.Shown())
      Shown << QFileInfo(Attachment->GetFileName()).fileName();
    ASSERT_EQ(Shown.size(), 3);
    FSuggested.clear();
    FSaveName = FFiles.File("saved.txt");
    FFrame.SaveAsAll();
    // The link is shown but never asks for a name, so it is taken out of the expected list.
    Shown.removeAll("linked.txt");
    EXPECT_EQ(FSuggested, Shown);
  }
  FSuggested.clear();
  // A target in a folder that does not exist makes the first save fail. Two files could be saved,
  // so a single suggested name shows that the run stopped there.
  FSaveName = FFiles.File("no such folder/saved.txt");
  Prompt.MessageAnswers = {IDOK};
  FFrame.SaveAsAll();
  EXPECT_EQ(FSuggested.size(), 1) << "the first failure ends the run";
  EXPECT_EQ(Prompt.Messages.size(), 1);
}

TEST_F(AttachmFilesFrameTest, DeleteAsksAndOnlyYesRemovesTheRows)
{
  FFrame.AddFiles({NewFile("a.txt", "a"), NewFile("b.txt", "bb")}, TAttachmentsFrame::amAttach, false);
  FFrame.FilesLV->item(0)->setSelected(true);
  // Both rounds use the selection made above: the no must leave a.txt in place and selected for
  // the yes to remove it.
  for (const int Answer : {IDNO, IDYES})
  {
    Prompt.MessageAnswers = {Answer};
    FFrame.DeleteBtnClick();
    EXPECT_EQ(Prompt.Messages.back(), "T2303");
  }
  EXPECT_EQ(Prompt.Messages.size(), 2);
  EXPECT_EQ(Captions(), QStringList{"b.txt (2 B)"});
  ASSERT_EQ(Stored()->Count(), 1);
  EXPECT_EQ(Stored()->Get(0)->GetFileName(), "b.txt");
  EXPECT_EQ(FFrame.Caption(), "T2304 (1)");
}

TEST_F(AttachmFilesFrameTest, AReadOnlyFrameRefusesEveryChange)
{
  // Three rows are prepared while the frame can still be changed: links to a.txt and to gone.txt,
  // which is never written, and then a copy of a.txt. All three must survive both rounds below.
  FFrame.AddFiles({NewFile("a.txt", "a"), FFiles.File("gone.txt")}, TAttachmentsFrame::amLink, false);
  WriteFile(FFiles.File("a.txt"), "a");
  FFrame.AddFiles({FFiles.File("a.txt")}, TAttachmentsFrame::amAttach, false);
  // The second round loads the frame with the id 0, while Stored() still reads the entry from
  // SetUp and would notice a row lost there.
  for (const int64_t idParent : {FidEntry, int64_t(0)})
  {
    SCOPED_TRACE(idParent);
    FFrame.Load(Vault.DB(), idParent, true, false);
    EXPECT_TRUE(FFrame.ReadOnly());
    SelectAll();
    EXPECT_FALSE(FFrame.AddAttachm->isEnabled());
    EXPECT_FALSE(FFrame.Delete->isEnabled());
    FChosenFiles = {FFiles.File("a.txt")};
    // Called past the disabled action; a read-only frame must stop before the file dialog opens,
    // not after a file is chosen.
    FFrame.AddBtnClick();
    EXPECT_EQ(FFileDialogs, 0);
    FFrame.AddFiles({FFiles.File("a.txt")}, TAttachmentsFrame::amAttach, false);
    Prompt.MessageAnswers = {IDYES};
    FFrame.DeleteBtnClick();
    // Even the answer that removes a missing file's link leaves it.
    for (int row = 0; row < FFrame.FilesLV->count(); ++row)
      FFrame.FilesLV->item(row)->setSelected(FFrame.FilesLV->item(row)->text().endsWith("gone.txt"));
    Prompt.MessageAnswers = {IDYES};
    FFrame.OpenBtnClick();
    EXPECT_EQ(Stored()->Count(), 3);
  }
}

TEST_F(AttachmFilesFrameTest, AMissingLinkedFileIsRemovedOnYesAndKeptInRedOnNo)
{
  // Just a path, with no file written to it, so the link is broken from the moment it is added.
  const QString Gone = FFiles.File("gone.pdf");
  FFrame.AddFiles({Gone}, TAttachmentsFrame::amLink, false);
  ASSERT_EQ(FFrame.FilesLV->count(), 1);
  EXPECT_EQ(FFrame.FilesLV->item(0)->foreground().color(), QColor(Qt::red));
  FFrame.FilesLV->item(0)->setSelected(true);

  Prompt.MessageAnswers = {IDNO};
  FFrame.OpenBtnClick();
  // The message names the full path, and the no leaves both the row and the launcher alone.
  EXPECT_EQ(Prompt.Messages, QStringList{"T2321 " + Gone});
  EXPECT_EQ(Stored()->Count(), 1);
  EXPECT_TRUE(Launcher.Launched.isEmpty());

  Prompt.MessageAnswers = {IDYES};
  FFrame.OpenBtnClick();
  EXPECT_EQ(Prompt.Messages.size(), 2) << "no second question";
  EXPECT_EQ(Stored()->Count(), 0);
  EXPECT_EQ(FFrame.FilesLV->count(), 0);

  // A link to a file that is there opens from its own path.
  const QString There = NewFile("there.pdf", "x");
  FFrame.AddFiles({There}, TAttachmentsFrame::amLink, false);
  FFrame.FilesLV->item(0)->setSelected(true);
  FFrame.OpenBtnClick();
  EXPECT_EQ(Launcher.Launched, QStringList{There});
}

TEST_F(AttachmFilesFrameTest, AnEntryNotStoredYetTakesItsAttachmentsWithItWhenStored)
{
  // The entry exists only in memory here, so the frame is loaded with the object instead of an id
  // to look up.
  TPassEntryList Entries(Vault.DB());
  TPassEntry* Entry = Entries.AddNew();
  Entry->SetFieldByID(PassField::Title, "New");
  int Changes = 0;
  FFrame.OnDataChange = [&] { ++Changes; };
  FFrame.Load(*Entry, false, false);
  EXPECT_FALSE(FFrame.StoreInDB());
  FFrame.AddFiles({NewFile("key.pem", "secret key")}, TAttachmentsFrame::amAttach, false);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(FFrame.FilesLV->count(), 1);
  // The entry already has an id before it is stored, which lets the vault be searched for rows
  // written too early.
  EXPECT_EQ(Stored(Entry->GetidItem())->Count(), 0) << "nothing written before the entry";

  // Storing the entry writes the attachments waiting in its list along with it.
  Entry->Store(false);
  auto Rows = Stored(Entry->GetidItem());
  ASSERT_EQ(Rows->Count(), 1);
  EXPECT_EQ(Bytes(*Rows->Get(0)), "secret key");
}

// A copy opened from the editor is stored back behind the editor's list: the stored file
// takes its new size there, and a file added in the editor and not stored yet stays.
TEST_F(AttachmFilesFrameTest, AnItemsOwnListTakesTheSizeOfAFileStoredBehindItsBackAndKeepsItsNewFiles)
{
  TPassEntryList Entries(Vault.DB());
  Entries.Load(QString::number(FidEntry));
  TZELKItem* Entry = Entries.FindItem(FidEntry);
  ASSERT_NE(Entry, nullptr);
  TAttachmentList Rows(Vault.DB(), FidEntry);
  // Stored before the frame is loaded, so the frame starts with letter.txt as a saved row and
  // draft.txt as an unsaved one.
  Rows.AddNew()->StoreFromFile(NewFile("letter.txt", "short"));
  FFrame.Load(*Entry, false, false);
  FFrame.AddFiles({NewFile("draft.txt", "not stored yet")}, TAttachmentsFrame::amAttach, false);
  ASSERT_EQ(FFrame.FilesLV->count(), 2);
  const QString Before = Captions().join('|');

  // What a store-back of an opened copy does.
  Rows.Load(false);
  QBuffer Longer;
  Longer.setData(QByteArray(3000, 'x'));
  Longer.open(QIODevice::ReadOnly);
  // This write goes through Rows, a second list, so the frame's own list knows nothing of it until
  // the signal below names the entry.
  Rows.Get(0)->StoreDataFromStream(Longer, false);
  emit TAttachmentNotifier::Instance().Changed(FidEntry);

  EXPECT_NE(Captions().join('|'), Before);
  EXPECT_TRUE(Captions().filter("letter.txt").value(0).contains(FileSizeToString(3000))) << Captions().join('|').toStdString();
  EXPECT_EQ(Captions().filter("draft.txt").size(), 1) << "the new file stays";
  // The item's own list must give the new bytes as well, not only a new size in the caption. The
  // row is found by its attachment id.
  EXPECT_EQ(Bytes(*Entry->GetAttachments().FindItem(Rows.Get(0)->FidAttachment)), QByteArray(3000, 'x'));
}

// Attachments stored on another connection reach an open frame through the worker's result:
// a stand-in worker gives the result here, the comparison itself is the refresh thread's.
TEST_F(AttachmFilesFrameTest, AResultOfTheBackgroundComparisonIsMergedKeepingChangesNotStoredYet)
{
  TPassEntryList Entries(Vault.DB());
  Entries.Load(QString::number(FidEntry));
  TZELKItem* Entry = Entries.FindItem(FidEntry);
  ASSERT_NE(Entry, nullptr);
  TAttachmentList Rows(Vault.DB(), FidEntry);
  Rows.AddNew()->StoreFromFile(NewFile("gone.txt", "1"));
  Rows.AddNew()->StoreFromFile(NewFile("old.txt", "22"));
  Rows.Load(false);
  FFrame.Load(*Entry, false, false);
  FFrame.AddFiles({NewFile("draft.txt", "not stored yet")}, TAttachmentsFrame::amAttach, false);
  // A reference to the item's own list, the one the frame works on, so the merge can be checked in
  // it directly. The draft was added last and is at index 2.
  TAttachmentList& Shown = Entry->GetAttachments();
  ASSERT_EQ(Shown.Count(), 3);
  TAttachment* Draft = Shown.Get(2);
  Draft->FModified = true;  // as an editor's new file before its item is saved

  // What the worker found: gone.txt and the draft not in the vault, old.txt renamed, new.txt added.
  TAttachmentList Found(Vault.DB(), FidEntry);
  TAttachment* Renamed = Found.AddNew();
  // Made from old.txt's row and then renamed, so it has to replace old.txt in the frame and not
  // appear beside it.
  Renamed->Assign(*Rows.Get(1), true);
  Renamed->SetFileName("renamed.txt");
  Renamed->FModified = false;
  TAttachment* Added = Found.AddNew();
  Added->SetFileName("new.txt");
  Added->FModified = false;
  // The draft's id is listed too, since a comparison with the vault cannot find it there. The
  // merge must drop gone.txt but keep the draft, which is marked as modified.
  QStringList Deleted{QString::number(Rows.Get(0)->FidAttachment), QString::number(Draft->FidAttachment)};
  const void* Started = nullptr;
  int Cancelled = 0;
  TAttachmentRefresh& Refresh = AttachmentRefresh();
  // The refresh hooks are shared by the whole program and these capture locals of this test, so
  // they are reset however the test ends.
  const auto Restore = qScopeGuard([&] { Refresh = TAttachmentRefresh(); });
  Refresh.EventType = QEvent::User + 777;
  // Remembers which list was asked for and posts the event, so the result arrives later, as from a
  // real worker.
  Refresh.Start = [&](const TAttachmentList& List, QObject* Wnd) {
    Started = &List;
    QCoreApplication::postEvent(Wnd, new QEvent(QEvent::Type(QEvent::User + 777)));
  };
  // Hands out pointers to the test's own objects and returns true only for the list that Start was
  // given.
  Refresh.Result = [&](const void* List, TAttachmentList*& Items, QStringList*& Ids) {
    Items = &Found;
    Ids = &Deleted;
    return List == Started;
  };
  Refresh.Cancel = [&](const void*) { ++Cancelled; };

  emit TAttachmentNotifier::Instance().StoredElsewhere();
  EXPECT_EQ(Started, &Shown);
  // No event loop runs in the test, so the posted event is delivered by hand.
  QCoreApplication::sendPostedEvents(&FFrame);
  QStringList Names;
  for (int i = 0; i < Shown.Count(); ++i)
    Names << Shown.Get(i)->GetFileName();
  // Sorted because only the set of names matters, not the order the merge leaves.
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"draft.txt", "new.txt", "renamed.txt"}));
  EXPECT_EQ(Captions().filter("renamed.txt").size(), 1) << Captions().join('|').toStdString();
  EXPECT_EQ(Captions().filter("gone.txt").size(), 0);
  EXPECT_EQ(Cancelled, 1) << "the worker is freed once its result is taken";

  // A result for a list the frame no longer shows changes nothing and frees its worker.
  emit TAttachmentNotifier::Instance().StoredElsewhere();
  // The frame lets go of its list after the worker was started but before its event is delivered,
  // so the result comes too late.
  FFrame.Done();
  QCoreApplication::sendPostedEvents(&FFrame);
  EXPECT_EQ(FFrame.FilesLV->count(), 0);
  EXPECT_EQ(Cancelled, 2);
}

TEST_F(AttachmFilesFrameTest, TheListFrameIsTheFrameOfAWindowThatHoldsIt)
{
  QWidget Window;
  EXPECT_EQ(ShowAttachmentsFrame(&Window, Params::mPasswords), nullptr);
  auto* Page = new QWidget(&Window);
  // Placed on a page inside the window, not directly in it, so the search has to go below the
  // first level. Its Qt parent deletes it.
  auto* Frame = new TAttachmFilesFrame(Page);
  EXPECT_EQ(ShowAttachmentsFrame(&Window, Params::mPasswords), Frame);
  EXPECT_EQ(GetAttachmentsFrame(&Window), Frame);
}

TEST_F(AttachmFilesFrameTest, TheDetailsTableSortsSizesByValueAndTheViewButtonGoesRoundTheModes)
{
  // Starts one step before the details table: the button goes from 1 to 2, and the second press
  // wraps round from 2 to 0.
  Params::Options.AttachmIconView = 1;
  FFrame.AddFiles({NewFile("big.bin", QByteArray(2048, 'b')), NewFile("small.bin", QByteArray(30, 's')),
                   NewFile("mid.bin", QByteArray(300, 'm'))},
                  TAttachmentsFrame::amAttach, false);
  FFrame.ViewModeBtn->trigger();
  EXPECT_EQ(Params::Options.AttachmIconView, 2);
  ASSERT_TRUE(FFrame.FilesVT->isVisibleTo(&FFrame));
  ASSERT_EQ(FFrame.FilesVT->topLevelItemCount(), 3);
  EXPECT_EQ(FFrame.FilesVT->topLevelItem(0)->text(3), "BIN");
  // By value the order is 30, 300 and 2048 bytes; sorted as text, a size beginning with 2 would
  // come first.
  FFrame.FilesVT->sortByColumn(2, Qt::AscendingOrder);
  QStringList Names;
  for (int Row = 0; Row < 3; ++Row)
    Names << FFrame.FilesVT->topLevelItem(Row)->text(0);
  EXPECT_EQ(Names, QStringList({"small.bin", "mid.bin", "big.bin"}));

  // The commands act on the table's selection.
  FFrame.FilesVT->topLevelItem(0)->setSelected(true);
  ASSERT_EQ(FFrame.Selected().size(), 1);
  EXPECT_EQ(FFrame.Selected()[0]->GetFileName(), "small.bin");
  EXPECT_EQ(FFrame.Caption(), "T2304 (3)");

  FFrame.ViewModeBtn->trigger();
  EXPECT_EQ(Params::Options.AttachmIconView, 0);
  EXPECT_FALSE(FFrame.FilesVT->isVisibleTo(&FFrame));
  EXPECT_EQ(FFrame.FilesLV->count(), 3);
}

TEST_F(AttachmFilesFrameTest, AStoredFileThatCannotBeCopiedForOpeningIsReported)
{
  FFrame.AddFiles({NewFile("a.txt", "a")}, TAttachmentsFrame::amAttach, false);
  FFrame.FilesLV->item(0)->setSelected(true);
  // Changed only after the file is stored: opening a copy needs a file in this folder, and the
  // missing folder makes writing it fail.
  Params::TempFolder = FFiles.File("no such folder/");
  FFrame.OpenBtnClick();
  EXPECT_TRUE(Launcher.Launched.isEmpty());
  // One plain error box is expected, with nothing to choose and nothing launched.
  ASSERT_EQ(Prompt.MessageFlags.size(), 1);
  EXPECT_EQ(Prompt.MessageFlags[0], MB_OK | MB_ICONERROR);
}
