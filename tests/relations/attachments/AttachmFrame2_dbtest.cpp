#include "relations/attachments/AttachmFrame2.h"
#include "foundation/text/TokenText.h"

#include "FakeLauncher.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/attachments/AttachmentNotifier.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QDir>
#include <QContextMenuEvent>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <optional>

using namespace ZelkTest;

namespace
{
// A strip bound to a stored entry of a fresh vault, its dialogs answered by the test.
class AttachmFrame2Test : public ::testing::Test
{
protected:
  void SetUp() override
  {
    FidEntry = Vault.AddEntry("Bank");
    FStrip.OnChooseFiles = [this](QWidget*) { return FChosenFiles; };
    FStrip.OnAskAddMode = [this](QWidget*, int& mode) {
      ++FQuestions;
      mode = TAttachmentsFrame::amAttach;
      return true;
    };
    FStrip.OnChooseFolder = [this](QWidget*, QString& folder) {
      FStartFolder = folder;
      if (FFolder.isEmpty())
        return false;
      folder = FFolder;
      return true;
    };
    FStrip.resize(StripWidth, FStrip.height());
    FStrip.Load(Vault.DB(), FidEntry, false, false);
  }

  QString NewFile(const QString& name, const QByteArray& bytes)
  {
    const QString path = FFiles.File(name);
    WriteFile(path, bytes);
    return path;
  }

  // Stores a file of that name and size for the entry and shows the strip again.
  void Attach(const QStringList& names, int size = 10)
  {
    QStringList files;
    for (const QString& name : names)
      files << NewFile(name, QByteArray(size, 'x'));
    FStrip.AddFiles(files, TAttachmentsFrame::amAttach, false);
  }

  int StoredCount()
  {
    TAttachmentList list(Vault.DB(), FidEntry);
    list.Load(false);
    return list.Count();
  }

  QStringList ChipNames() const
  {
    QStringList names;
    for (const TAttachmentChip* chip : FStrip.Chips())
      names << chip->FullName();
    return names;
  }

  static constexpr int StripWidth = 520;

  SettingsSandbox Sandbox;
  TTestLanguage Language{{34, 45, 46, 59, 82, 103, 104, 405, 1716, 2303, 2305, 2310, 2322, 2505, 6005, 8913, 12318},
                         {{2321, "T2321 %s"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TFakeLauncher Launcher;
  TempDir FFiles;
  int64_t FidEntry = 0;
  TAttachmFrame2 FStrip;
  QStringList FChosenFiles;
  QString FFolder;
  QString FStartFolder;
  int FQuestions = 0;
};

// The chips of each row, by the row's top.
QMap<int, QList<TAttachmentChip*>> Rows(const TAttachmFrame2& strip)
{
  QMap<int, QList<TAttachmentChip*>> rows;
  for (TAttachmentChip* chip : strip.Chips())
    rows[chip->y()] << chip;
  return rows;
}
}  // namespace

TEST(CompressFileName, ShortensTheMiddleFromTheLongerPartAndTheTailOnTies)
{
  QLabel label;
  const auto width = [&](const QString& text) { return LabWidth(text, &label); };
  struct TCase
  {
    const char* Name;
    const char* Fits;  // the text whose width is allowed
    const char* Shown;
  };
  const TCase Cases[] = {
    {"abcdefghij.txt", "abcdefghij.txt", "abcdefghij.txt"},
    {"abcdefghij.txt", "abcdefghi.txt", "abc...ghij.txt"},
    // Tail ghij is longer than head abc: it gives first; then abc/hij tie: the tail again.
    {"abcdefghij.txt", "abc...hij.txt", "abc...hij.txt"},
    {"abcdefghij.txt", "abc...ij.txt", "abc...ij.txt"},
    {"abcdefghij.txt", "ab...ij.txt", "ab...ij.txt"},
    // Down to a character each side; the extension is never shortened.
    {"abcdefghij.txt", "", "a...j.txt"},
    {"abcdef", "", "a...f"},
    // A base of five characters or fewer stays, however narrow.
    {"abcde.txt", "", "abcde.txt"},
    {"ab", "", "ab"},
    // A folder's dots are no extension.
    {"/home/u.v/abcdefgh", "", "/...h"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(CompressFileName(Case.Name, &label, width(Case.Fits)), Case.Shown) << Case.Name << " in " << Case.Fits;
}

TEST_F(AttachmFrame2Test, ChipsFillEachRowWithoutGrowingBeyondTheirFullNames)
{
  Params::MainForm.AttRowsCount[Params::mPasswords] = 5;
  FStrip.Load(Vault.DB(), FidEntry, false, false);
  Attach({"a.txt", "quarterly-report-2024-final-version.pdf", "b.png", "notes on the trip to the mountains.odt",
          "scan.jpg", "c.doc", "a-file-name-far-too-long-for-a-narrow-strip-to-show-it-whole.pdf"});
  ASSERT_FALSE(FStrip.isHidden());
  ASSERT_EQ(FStrip.Chips().size(), 7);
  for (const int width : {260, 420, 700, 1600})
  {
    FStrip.resize(width, FStrip.height());
    FStrip.RealignFiles();
    const auto rows = Rows(FStrip);
    EXPECT_EQ(rows.lastKey(), (FStrip.RowCount() - 1) * FStrip.RowHeight()) << width;
    const int panWidth = FStrip.FilesPan->width();
    for (auto row = rows.begin(); row != rows.end(); ++row)
    {
      const QList<TAttachmentChip*>& chips = row.value();
      // The first row begins after the add chip and ends before the hidden hide button.
      const bool first = row.key() == 0;
      const int left = first ? FStrip.AddBtn->width() : 0;
      const int limit = first ? FStrip.HideBtn->x() : panWidth;
      EXPECT_EQ(chips.first()->x(), left) << width;
      bool allFull = true;
      for (int i = 0; i < chips.size(); ++i)
      {
        const TAttachmentChip* chip = chips[i];
        EXPECT_LE(chip->width(), chip->maximumWidth()) << chip->FullName().toStdString();
        EXPECT_GE(chip->width(), chip->minimumWidth()) << chip->FullName().toStdString();
        allFull &= chip->width() == chip->maximumWidth();
        if (i > 0)
        {
          EXPECT_EQ(chip->x(), chips[i - 1]->x() + chips[i - 1]->width() - 1) << "neighbours share a border";
        }
        // A shortened name is what fits the chip's name label.
        EXPECT_LE(LabWidth(chip->NameLab->text(), chip->NameLab), chip->NameLab->width());
      }
      const int right = chips.last()->x() + chips.last()->width();
      EXPECT_LE(right, limit) << width;
      // The space left is what equal shares cannot hand out, unless every chip is full.
      if (!allFull)
      {
        EXPECT_LT(limit - right, chips.size()) << width << " row at " << row.key();
      }
    }
  }
  // Wide enough, every name shows in full; narrow, some are shortened.
  FStrip.resize(4000, FStrip.height());
  FStrip.RealignFiles();
  EXPECT_EQ(FStrip.RowCount(), 1);
  for (const TAttachmentChip* chip : FStrip.Chips())
    EXPECT_EQ(chip->NameLab->text(), chip->FullName());
  FStrip.resize(260, FStrip.height());
  FStrip.RealignFiles();
  EXPECT_GT(FStrip.RowCount(), 2);
  const QList<TAttachmentChip*> chips = FStrip.Chips();
  EXPECT_TRUE(std::any_of(chips.begin(), chips.end(),
                          [](const TAttachmentChip* chip) { return chip->NameLab->text().contains("..."); }));

  // Two rows, as a user sees them.
  Params::MainForm.AttRowsCount[Params::mPasswords] = 2;
  FStrip.Load(Vault.DB(), FidEntry, false, false);
  FStrip.resize(640, FStrip.height());
  FStrip.show();
  FStrip.grab().save(ArtifactPath("AttachmFrame2-rows.png"));
}

TEST_F(AttachmFrame2Test, TheSplitterSnapsToWholeRowsAndKeepsThemForTheModuleOnly)
{
  Attach({"a.txt"});
  const int row = FStrip.RowHeight();
  const int margins = FStrip.FilesPan->y() + (FStrip.AllFilesPan->height() - FStrip.FilesPan->y() - row);
  struct TCase
  {
    double Rows;  // the proposed height in rows
    int Snapped;
  };
  const TCase Cases[] = {{0.2, 1}, {1.4, 1}, {1.6, 2}, {2.5, 2}, {3.5, 4}, {4.2, 4}, {5.4, 5}, {9, 5}, {-3, 1}};
  for (const TCase& Case : Cases)
  {
    const int proposed = static_cast<int>(Case.Rows * row) + margins;
    EXPECT_EQ(FStrip.SplitterCanResize(proposed), Case.Snapped * row + margins) << Case.Rows;
    EXPECT_EQ(Params::MainForm.AttRowsCount[Params::mPasswords], Case.Snapped) << Case.Rows;
  }
  for (int module = 0; module < Params::ModuleCount; ++module)
  {
    if (module != Params::mPasswords)
    {
      EXPECT_EQ(Params::MainForm.AttRowsCount[module], 1) << module;
    }
  }

  // Dragging the splitter down by a row and a bit, from one row: two rows.
  FStrip.SplitterCanResize(margins + row);
  FStrip.Load(Vault.DB(), FidEntry, false, false);
  const auto mouse = [&](QEvent::Type type, int y) {
    QMouseEvent event(type, QPointF(5, 1), QPointF(5, y), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FStrip.Splitter, &event);
  };
  mouse(QEvent::MouseButtonPress, 300);
  mouse(QEvent::MouseMove, 300 + row + row / 3);
  mouse(QEvent::MouseButtonRelease, 300 + row + row / 3);
  EXPECT_EQ(FStrip.FilesSB->height(), 2 * row + margins);
  EXPECT_EQ(FStrip.Splitter->y(), FStrip.FilesSB->height());
  EXPECT_EQ(Params::MainForm.AttRowsCount[Params::mPasswords], 2);

  // A new strip of the module opens with the rows chosen, and the count survives a restart.
  Params::InitParam();
  Params::MainForm.AttRowsCount[Params::mPasswords] = 3;
  Params::SaveParam();
  Params::MainForm.AttRowsCount[Params::mPasswords] = 1;
  Params::InitParam();
  EXPECT_EQ(Params::MainForm.AttRowsCount[Params::mPasswords], 3);
  TAttachmFrame2 Other;
  Other.Load(Vault.DB(), FidEntry, false, false);
  EXPECT_EQ(Other.FilesSB->height(), 3 * row + margins);
}

TEST_F(AttachmFrame2Test, MoreRowsThanShownBringAScrollBarAndANarrowerLayout)
{
  Attach({"first-file-with-a-name.txt", "second-file-with-a-name.txt", "third-file-with-a-name.txt",
          "fourth-file-with-a-name.txt", "fifth-file-with-a-name.txt"});
  FStrip.resize(360, FStrip.height());
  FStrip.RealignFiles();
  ASSERT_GT(FStrip.RowCount(), 1);
  EXPECT_EQ(FStrip.FilesSB->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(FStrip.FilesSB->verticalScrollBar()->singleStep(), FStrip.RowHeight());
  const int narrow = FStrip.FilesPan->width();
  EXPECT_LE(FStrip.FilesPan->x() + narrow, 360 - FStrip.FilesSB->verticalScrollBar()->sizeHint().width());
  for (const TAttachmentChip* chip : FStrip.Chips())
    EXPECT_LE(chip->x() + chip->width(), narrow);

  // With room for every row, the bar goes.
  FStrip.SplitterCanResize(5 * FStrip.RowHeight() + 100);
  FStrip.Load(Vault.DB(), FidEntry, false, false);
  FStrip.resize(360, FStrip.height());
  FStrip.RealignFiles();
  EXPECT_LE(FStrip.RowCount(), 5);
  EXPECT_EQ(FStrip.FilesSB->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(AttachmFrame2Test, DeleteAsksAndOnlyYesRemovesAndTheLastOneHidesTheStrip)
{
  EXPECT_TRUE(FStrip.isHidden()) << "an empty strip is hidden";
  Attach({"one.txt", "two.txt"});
  EXPECT_FALSE(FStrip.isHidden());
  int deletes = 0;
  FStrip.OnDelete = [&] { ++deletes; };

  Prompt.MessageAnswers = {IDNO};
  FStrip.Chips()[0]->RemoveBtn->click();
  EXPECT_EQ(Prompt.Messages, QStringList{"T2303"});
  EXPECT_EQ(Prompt.MessageCaptions.value(0), "T82");
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(deletes, 0);

  Prompt.MessageAnswers = {IDYES};
  FStrip.Chips()[0]->RemoveBtn->click();
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(ChipNames(), QStringList{"two.txt"});
  EXPECT_EQ(deletes, 1);

  // The menu's delete acts on the chip it was opened on.
  Prompt.MessageAnswers = {IDYES};
  FStrip.PrepareMenu(FStrip.Chips()[0]->Index());
  FStrip.DeleteMI->trigger();
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_TRUE(FStrip.isHidden());
  EXPECT_TRUE(FStrip.Chips().isEmpty());
}

// A chip's own menu offers open, save as and delete; a press on a chip is the chip's and never
// brings up the strip's menu of empty space (sort alone); a double click with the mouse opens.
TEST_F(AttachmFrame2Test, AChipsMenuOffersOpenSaveAndDeleteAndADoubleClickOpens)
{
  Attach({"one.txt"});
  ASSERT_EQ(FStrip.Chips().size(), 1);
  FStrip.show();
  QStringList Shown;
  int Popups = 0;
  const auto Record = [&] {
    QTimer::singleShot(0, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!Menu)
        return;
      ++Popups;
      Shown.clear();
      for (QAction* Item : Menu->actions())
        if (Item->isVisible() && !Item->isSeparator())
          Shown << Item->text();
      Menu->close();
    });
  };
  Record();
  QTest::mousePress(FStrip.Chips()[0]->NameLab, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(FStrip.Chips()[0]->NameLab, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QApplication::processEvents();
  EXPECT_EQ(Popups, 0) << "the strip's own menu came up over the chip: " << Shown.join(", ").toStdString();

  Record();
  QContextMenuEvent Context(QContextMenuEvent::Mouse, QPoint(5, 5),
                            FStrip.Chips()[0]->NameLab->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(FStrip.Chips()[0]->NameLab, &Context);
  EXPECT_EQ(Popups, 1);
  EXPECT_TRUE(Shown.size() >= 3 && Shown.mid(0, 2) == (QStringList{FStrip.OpenMI->text(), FStrip.SaveAsMI->text()}) &&
              Shown.contains(FStrip.DeleteMI->text()))
    << Shown.join(", ").toStdString();

  QTest::mouseDClick(FStrip.Chips()[0]->NameLab, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(Launcher.Launched.size(), 1);
}

TEST_F(AttachmFrame2Test, EnterOpensTheChipClickedLastAndNothingBeforeAClick)
{
  Attach({"one.txt", "two.txt"});
  ASSERT_EQ(FStrip.Chips().size(), 2);
  FStrip.show();
  QTest::keyClick(&FStrip, Qt::Key_Return);
  EXPECT_TRUE(Launcher.Launched.isEmpty());
  QTest::mouseClick(FStrip.Chips()[1], Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::keyClick(&FStrip, Qt::Key_Return);
  ASSERT_EQ(Launcher.Launched.size(), 1);
  EXPECT_TRUE(Launcher.Launched.first().endsWith("two.txt")) << Launcher.Launched.first().toStdString();
}

// The card reads its item's attachments again a moment after showing them: a chip clicked in
// between must still be the one Enter opens, wherever the chips made again put it.
TEST_F(AttachmFrame2Test, TheChipClickedLastStaysTheOneEnterOpensWhileTheStripIsMadeAgain)
{
  Attach({"a-one.txt"}, 300);
  Attach({"b-two.txt"}, 10);
  FStrip.SortMIClick(0);
  ASSERT_EQ(ChipNames(), QStringList({"a-one.txt", "b-two.txt"}));
  FStrip.show();
  QTest::mouseClick(FStrip.Chips()[1], Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));

  const auto Enter = [&] {
    Launcher.Launched.clear();
    QTest::keyClick(&FStrip, Qt::Key_Return);
    return Launcher.Launched.size() == 1 ? QFileInfo(Launcher.Launched.first()).fileName() : QString();
  };
  emit TAttachmentNotifier::Instance().Changed(FidEntry);
  EXPECT_EQ(Enter(), "b-two.txt") << "after the strip was read again";
  FStrip.SortMIClick(2);
  ASSERT_EQ(ChipNames(), QStringList({"b-two.txt", "a-one.txt"}));
  EXPECT_EQ(Enter(), "b-two.txt") << "after the chips changed places";

  // Once the clicked file is gone, Enter opens none of the others.
  TAttachmentList rows(Vault.DB(), FidEntry);
  rows.Load(false);
  for (int i = 0; i < rows.Count(); ++i)
    if (rows.Get(i)->GetFileName().endsWith("b-two.txt"))
      rows.Delete(i, false);
  emit TAttachmentNotifier::Instance().Changed(FidEntry);
  ASSERT_EQ(ChipNames(), QStringList({"a-one.txt"}));
  EXPECT_EQ(Enter(), QString());
}

TEST_F(AttachmFrame2Test, AReadOnlyStripShowsNoRemoveButtonsAndRefusesFiles)
{
  Attach({"kept.txt"});
  FStrip.Load(Vault.DB(), FidEntry, true, false);
  ASSERT_EQ(FStrip.Chips().size(), 1);
  EXPECT_EQ(FStrip.Chips()[0]->RemoveBtn, nullptr);
  EXPECT_FALSE(FStrip.AddBtn->isEnabled());
  EXPECT_FALSE(FStrip.Add->isEnabled());

  FChosenFiles = {NewFile("new.txt", "n")};
  FStrip.AddBtnClick();
  FStrip.AddFiles(FChosenFiles, TAttachmentsFrame::amAttach, false);
  FStrip.DeleteExecute(0);
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_TRUE(Prompt.Messages.isEmpty());

  FStrip.PrepareMenu(0);
  EXPECT_FALSE(FStrip.DeleteMI->isVisible());
  EXPECT_TRUE(FStrip.OpenMI->isVisible());
  EXPECT_FALSE(FStrip.ShowPDFMI->isVisible());
  // On empty space only the sorting is left.
  FStrip.PrepareMenu(-1);
  EXPECT_FALSE(FStrip.OpenMI->isVisible());
  EXPECT_FALSE(FStrip.SaveAsMI->isVisible());
  EXPECT_FALSE(FStrip.Add->isVisible());
}

TEST_F(AttachmFrame2Test, ChipsShowSizesOfStoredFilesAndAMissingLinkInRed)
{
  const QString gone = FFiles.Path() + "/gone.pdf";
  Attach({"stored.txt"}, 2048);
  FStrip.AddFiles({gone}, TAttachmentsFrame::amLink, false);
  ASSERT_EQ(FStrip.Chips().size(), 2);
  for (const TAttachmentChip* chip : FStrip.Chips())
    if (chip->FullName() == gone)
    {
      EXPECT_EQ(chip->SizeLab, nullptr);
      EXPECT_EQ(chip->NameLab->palette().color(chip->NameLab->foregroundRole()), QColor(Qt::red));
    }
    else
    {
      ASSERT_NE(chip->SizeLab, nullptr);
      EXPECT_EQ(chip->SizeLab->text(), FileSizeToString(2048));
    }

  // A double click opens; the missing link asks, and Yes removes it without the delete question.
  const int link = FStrip.Chips()[0]->FullName() == gone ? 0 : 1;
  Prompt.MessageAnswers = {IDYES};
  QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(FStrip.Chips()[link]->NameLab, &click);
  EXPECT_EQ(Prompt.Messages, QStringList{"T2321 " + gone});
  EXPECT_EQ(ChipNames(), QStringList{"stored.txt"});
}

TEST_F(AttachmFrame2Test, SaveAllWritesEveryFileUnderItsOwnNameIntoTheChosenFolder)
{
  Attach({"a.txt"}, 5);
  const QString linked = NewFile("linked.txt", "linked bytes");
  FStrip.AddFiles({linked}, TAttachmentsFrame::amLink, false);
  TempDir target;
  Params::Files.LastExportDir = "/start/here/";

  // Cancelled: nothing is written and the folder is kept.
  FStrip.SaveBtnClick();
  EXPECT_EQ(FStartFolder, "/start/here/");
  EXPECT_EQ(Params::Files.LastExportDir, "/start/here/");

  FFolder = target.Path();
  FStrip.SaveBtnClick();
  EXPECT_EQ(ReadFile(target.File("a.txt")), QByteArray(5, 'x'));
  EXPECT_EQ(ReadFile(target.File("linked.txt")), "linked bytes");
  EXPECT_EQ(QDir(target.Path()).entryList(QDir::Files).size(), 2) << "no path of a row becomes a folder";
  EXPECT_EQ(Params::Files.LastExportDir, target.Path() + "/");

  // Saved again: new copies beside the first ones, which stay as they were.
  WriteFile(target.File("a.txt"), "edited since");
  FStrip.SaveBtnClick();
  EXPECT_EQ(ReadFile(target.File("a.txt")), "edited since");
  EXPECT_EQ(ReadFile(target.File("a-1.txt")), QByteArray(5, 'x'));
  EXPECT_EQ(ReadFile(target.File("linked-1.txt")), "linked bytes");

  // Saving into the folder of the linked file leaves that file whole.
  FFolder = FFiles.Path();
  FStrip.SaveBtnClick();
  EXPECT_EQ(ReadFile(linked), "linked bytes");
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}

TEST_F(AttachmFrame2Test, TheStripIsRebuiltSortedAndWhenItsFilesChangeElsewhere)
{
  Attach({"b-middle.txt"}, 300);
  Attach({"c-small.txt"}, 10);
  Attach({"a-big.txt"}, 3000);
  FStrip.SortMIClick(0);
  EXPECT_EQ(ChipNames(), QStringList({"a-big.txt", "b-middle.txt", "c-small.txt"}));
  EXPECT_TRUE(FStrip.SortNameMI->isChecked());
  FStrip.SortMIClick(2);
  EXPECT_EQ(ChipNames(), QStringList({"c-small.txt", "b-middle.txt", "a-big.txt"}));
  EXPECT_TRUE(FStrip.SortSizeMI->isChecked());

  // A file stored behind the strip's back shows once the change is told.
  TAttachmentList rows(Vault.DB(), FidEntry);
  rows.AddNew()->StoreFromFile(NewFile("d-new.txt", "1234"));
  EXPECT_EQ(FStrip.Chips().size(), 3);
  emit TAttachmentNotifier::Instance().Changed(FidEntry);
  EXPECT_EQ(FStrip.Chips().size(), 4);
}

TEST_F(AttachmFrame2Test, FilesAreAddedAsTheUserSaysAndTheListOfPathsOnlyLinks)
{
  FChosenFiles = {NewFile("asked.txt", "a")};
  FStrip.AddBtnClick();
  EXPECT_EQ(FQuestions, 1);
  EXPECT_EQ(StoredCount(), 1);

  // Parent -1: paths only, linked without a question, nothing written.
  TAttachmFrame2 Paths;
  Paths.OnAskAddMode = FStrip.OnAskAddMode;
  Paths.Load(Vault.DB(), -1, false, false);
  EXPECT_FALSE(Paths.StoreInDB());
  Paths.AddFiles({NewFile("path.txt", "12345")}, TAttachmentsFrame::amAsk, false);
  EXPECT_EQ(FQuestions, 1);
  ASSERT_EQ(Paths.GetAttachments()->Count(), 1);
  EXPECT_TRUE(Paths.GetAttachments()->Get(0)->IsLinked());
  ASSERT_EQ(Paths.Chips().size(), 1);
  EXPECT_EQ(Paths.Chips()[0]->FullName(), "path.txt");
  ASSERT_NE(Paths.Chips()[0]->SizeLab, nullptr) << "the size comes from the disk";
  EXPECT_EQ(Paths.Chips()[0]->SizeLab->text(), FileSizeToString(5));
  // The paths go on as comma text that reads back whole, awkward names too.
  const QStringList awkward{NewFile("two words.txt", "2"), NewFile("a,b.txt", "3"), NewFile("say \"hi\".txt", "4")};
  Paths.AddFiles(awkward, TAttachmentsFrame::amAsk, false);
  QStringList inList;
  for (int i = 0; i < Paths.GetAttachments()->Count(); ++i)
    inList << Paths.GetAttachments()->Get(i)->GetFileName();
  EXPECT_EQ(SplitStrictCommaText(Paths.GetAttachmentNames()), inList);
  for (const QString& name : awkward)
    EXPECT_TRUE(inList.contains(name)) << name.toStdString();
  Prompt.MessageAnswers = {};
  while (Paths.GetAttachments()->Count() > 0)
    Paths.DeleteExecute(0);
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << "no question";
  EXPECT_EQ(Paths.GetAttachments()->Count(), 0);
  EXPECT_EQ(StoredCount(), 1);
}

// A window part holding both frames the way the editors do: the strip on the first page, the
// list on an attachments page of its own.
TEST_F(AttachmFrame2Test, TheModulesSettingChoosesTheFrameAndTheListsHideButtonSwitches)
{
  struct TWindow
  {
    QTabWidget Tabs;
    TAttachmFrame2* Strip;
    TAttachmFilesFrame* List;
    TWindow()
    {
      auto* main = new QWidget;
      new QVBoxLayout(main);
      Strip = new TAttachmFrame2(main);
      main->layout()->addWidget(Strip);
      auto* page = new QWidget;
      new QVBoxLayout(page);
      List = new TAttachmFilesFrame(page);
      page->layout()->addWidget(List);
      Tabs.addTab(main, "main");
      Tabs.addTab(page, "attachments");
    }
  };
  Attach({"shared.txt"});
  struct TCase
  {
    const char* Flags;  // AttFullMode as stored
    bool List;
  };
  const TCase Cases[] = {{"", false}, {"6", true}, {"0145", false}, {"16", true}};
  for (const TCase& Case : Cases)
  {
    Sandbox.WriteIni("[" + Params::MainFormSection().toUtf8() + "]\r\nAttFullMode=" + Case.Flags + "\r\n");
    Params::InitParam();
    TWindow window;
    TAttachmentsFrame* chosen = ShowAttachmentsFrame(&window.Tabs, Params::mPasswords);
    window.Strip->Load(Vault.DB(), FidEntry, false, false);
    window.List->Load(Vault.DB(), FidEntry, false, false);
    EXPECT_EQ(chosen, Case.List ? static_cast<TAttachmentsFrame*>(window.List) : window.Strip) << Case.Flags;
    EXPECT_EQ(GetAttachmentsFrame(&window.Tabs), chosen) << Case.Flags;
    EXPECT_EQ(window.Tabs.isTabVisible(1), Case.List) << Case.Flags;
    EXPECT_EQ(!window.Tabs.tabBar()->isHidden(), Case.List) << "a single tab has no bar: " << Case.Flags;
    EXPECT_EQ(window.Strip->isHidden(), Case.List) << Case.Flags;
  }

  // The list's hide button switches its module, and only that one, to the strip at once.
  Params::MainForm.AttFullMode = {};
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  Params::MainForm.AttFullMode[Params::mContacts] = true;
  TWindow window;
  QWidget* notified = nullptr;
  QObject::connect(&TAttachmentNotifier::Instance(), &TAttachmentNotifier::FrameChosen, &window.Tabs,
                   [&](QWidget* owner) { notified = owner; });
  ShowAttachmentsFrame(&window.Tabs, Params::mPasswords);
  window.Strip->Load(Vault.DB(), FidEntry, false, false);
  window.List->Load(Vault.DB(), FidEntry, false, false);
  ASSERT_TRUE(window.Strip->isHidden());
  window.List->HideBtn->trigger();
  EXPECT_FALSE(Params::MainForm.AttFullMode[Params::mPasswords]);
  EXPECT_TRUE(Params::MainForm.AttFullMode[Params::mContacts]);
  EXPECT_EQ(GetAttachmentsFrame(&window.Tabs), window.Strip);
  EXPECT_FALSE(window.Strip->isHidden());
  EXPECT_FALSE(window.Tabs.isTabVisible(1));
  EXPECT_EQ(window.Strip->Chips().size(), 1);
  EXPECT_NE(notified, nullptr);

  // The strip's way back, which nothing offers, mirrors it.
  EXPECT_TRUE(window.Strip->HideBtn->isHidden());
  window.Strip->HideBtnClick();
  EXPECT_TRUE(Params::MainForm.AttFullMode[Params::mPasswords]);
  EXPECT_EQ(GetAttachmentsFrame(&window.Tabs), window.List);
  EXPECT_TRUE(window.Tabs.isTabVisible(1));

  // The choice survives a restart.
  Params::SaveParam();
  Params::MainForm.AttFullMode = {};
  Params::InitParam();
  EXPECT_TRUE(Params::MainForm.AttFullMode[Params::mPasswords]);
  EXPECT_TRUE(Params::MainForm.AttFullMode[Params::mContacts]);
  EXPECT_FALSE(Params::MainForm.AttFullMode[Params::mNotes]);
}
