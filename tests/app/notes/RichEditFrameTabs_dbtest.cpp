/*
 * Drives a note page's tab strip against a real vault and compares what three places hold
 * afterwards: the captions in the strip, the note's list in memory and the rows in the database.
 * The tests build notes through the fixture, load one into the shared FFrame, act by a menu
 * handler or by simulated mouse and keys, and then read the result back. Questions the frame asks
 * are answered from a prepared queue. Tests that read the vault file with an outside tool first
 * close the page and the database, so ids must be fetched before that.
 */
#include "app/notes/RichEditFrame.h"

#include "FirebirdTools.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "foundation/core/ProgramFolders.h"
#include "model/items/Attachment.h"
#include "NoteFrameFixture.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/tabs/CollectionTabControl.h"
#include "foundation/core/Clipboard.h"
#include "foundation/db/Database.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/PickMenus.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The tab strip of a note's page: its menu, and what adding, renaming, deleting, colouring,
// sharing, moving, copying and pasting tabs leave in the strip and in the vault.
namespace
{
// Strip, ListNames and StoredTabs return names or rows in order, so that one comparison with a
// QStringList checks count, names and sequence together.
class RichEditFrameTabsTest : public NoteFrameFixture
{
protected:
  // The clipboard belongs to the application and outlives the fixture, so what one test copied
  // would otherwise decide what the next one can paste.
  void TearDown() override
  {
    NoteFrameFixture::TearDown();
    QGuiApplication::clipboard()->clear();
  }

  // The strip's tab rectangle as the user sees it, its rows laid out first.
  QRect TabRect(int Index)
  {
    FFrame.TabsTC->CheckCalcNeeded();
    return FFrame.TabsTC->CalcMappedTabRect(Index);
  }
  // Reads the captions from the control and not from the note, so that a strip that has fallen
  // behind the note's list shows up as a difference from ListNames.
  QStringList Strip() const
  {
    QStringList Names;
    for (int I = 0; I < FFrame.TabsTC->Tabs().Count(); ++I)
      Names << FFrame.TabsTC->Tabs().Items(I).Caption();
    return Names;
  }
  QStringList ListNames(const TNote* Note) const
  {
    QStringList Names;
    for (int I = 0; I < Note->GetTabs().Count(); ++I)
      Names << Note->GetTabs().Items(I)->FSubject;
    return Names;
  }
  // The note's tab rows as the vault holds them, those in the trash too, in this user's order:
  // name, status (1 in the trash) and tab index, joined by "|".
  QStringList StoredTabs(const TNote* Note)
  {
    QStringList Rows;
    TSQL& SQL = FVault.DB().PrepareReadSQL(
      QStringLiteral("select Name,Status,TabIndex from NoteTabFullView where idNote=:P0 order by TabIndex"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(Note->GetidItem());
    // ExecQuery stands on the first row already, so Eof is asked before any field is read and a
    // note without rows gives an empty list. A live tab B with index 20 becomes "B|0|20".
    for (SQL.ExecQuery(); !SQL.Eof(); SQL.Next())
      Rows << QStringLiteral("%1|%2|%3").arg(SQL.Fields(0).AsString()).arg(SQL.Fields(1).AsInteger()).arg(SQL.Fields(2).AsInteger());
    return Rows;
  }
  // Closes the page and the vault for the tools that read the file on their own.
  QString CloseVault()
  {
    // The page is finished while the database is still open, since it holds a note that lives in
    // the vault. Ids needed for a later query have to be read before this call.
    FFrame.Done();
    FVault.DB().Close();
    return FVault.FileName();
  }

  // Takes its replies from MessageAnswers and records the questions in Messages, so a test can
  // both steer a deletion and count how often the user was asked.
  TTestPrompt FPrompt;
};

// The menu's state follows from three inputs that the table varies: the number of tabs, the
// read-only status of the current tab and the format on the clipboard. Copy does not depend on
// them and is expected in every case.
TEST_F(RichEditFrameTabsTest, TheTabMenuOffersWhatTheTabAllows)
{
  struct TCase
  {
    const char* What;
    int Tabs;
    bool ReadOnly;
    bool NoteOnClipboard;
    // The expected state of the items, in the order they are checked below. Status stands for
    // visibility, the others for being enabled.
    bool Rename, Colour, Delete, Cut, Paste, Status;
  } Cases[] = {
    {"two writable tabs, tabs on the clipboard", 2, false, true, true, true, true, true, true, true},
    {"one tab: no delete, no cut", 1, false, true, true, true, false, false, true, true},
    {"a read-only tab", 2, true, true, false, false, false, false, false, false},
    {"nothing to paste", 2, false, false, true, true, true, true, false, true},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    QList<std::pair<QString, QString>> Tabs;
    for (int I = 0; I < Case.Tabs; ++I)
      Tabs << std::pair(QStringLiteral("T%1").arg(I), QString());
    TNote* Note = NewNote(Tabs);
    if (Case.ReadOnly)
    {
      // The status goes on tab 0, the one selected below, and is stored before the page loads the
      // note.
      Note->GetTabs().Items(0)->SetStatusReadOnly(true);
      Note->GetTabs().Items(0)->Store(false);
    }
    // Set in every case, even without any format, so that tabs offered by the case before do not
    // linger. The clipboard takes ownership of the object.
    auto* Data = new QMimeData;
    // Four zero bytes are enough here: the menu is expected to offer Paste because the format is
    // present, without a real note being written to the stream.
    if (Case.NoteOnClipboard)
      Data->setData(CF_NOTE, QByteArray(4, '\0'));
    QGuiApplication::clipboard()->setMimeData(Data);
    FFrame.Load(Note);
    FFrame.SelectTab(0);
    // Called directly to bring the items up to date for the selected tab; the expectations below
    // read the actions themselves.
    FFrame.TabPMPopup();
    EXPECT_EQ(FFrame.TabRenameMI->isEnabled(), Case.Rename);
    EXPECT_EQ(FFrame.TabColorMI->menuAction()->isEnabled(), Case.Colour);
    EXPECT_EQ(FFrame.TabDeleteMI->isEnabled(), Case.Delete);
    EXPECT_EQ(FFrame.TabCutMI->isEnabled(), Case.Cut);
    EXPECT_EQ(FFrame.TabPasteMI->isEnabled(), Case.Paste);
    EXPECT_EQ(FFrame.TabStatusMI->menuAction()->isVisible(), Case.Status);
    EXPECT_EQ(FFrame.ReadOnlyMI->isChecked(), Case.ReadOnly);
    EXPECT_TRUE(FFrame.TabCopyMI->isEnabled());
    // The same frame serves all the cases, so it lets go of this note before the next one is
    // loaded.
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTabsTest, WhileASearchIsShownTheTabsAreCountedInTheVault)
{
  // The vault keeps both tabs throughout. Only the list in memory shrinks to one, which makes the
  // two ways of counting give different answers.
  TNote* Note = NewNote({{"One", "a"}, {"Two", "b"}});
  FFrame.Load(Note);
  // The page's list holds only the tab the search found, as a search leaves it.
  Note->GetTabs().DropFromList(1);
  FFrame.SetTextToFind("a");
  FFrame.TabPMPopup();
  EXPECT_TRUE(FFrame.TabDeleteMI->isEnabled());
  // Only the search text goes; the list still holds one tab. Now that list is what counts, and a
  // single tab may not be deleted.
  FFrame.SetTextToFind(QString());
  FFrame.TabPMPopup();
  EXPECT_FALSE(FFrame.TabDeleteMI->isEnabled());
}

TEST_F(RichEditFrameTabsTest, ARightButtonReleaseOverATabRowOpensTheMenu)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
  FFrame.Load(Note);
  // This local hides the fixture's Strip() for the rest of the test.
  const QRect Strip = FFrame.TabsTC->rect();
  // Only the release is sent, without a press before it, because the menu opens on the release.
  // The point lies five pixels from the right edge, halfway down the strip.
  QTest::mouseRelease(FFrame.TabsTC, Qt::RightButton, {}, QPoint(Strip.width() - 5, Strip.height() / 2));
  ASSERT_TRUE(FFrame.TabPM->isVisible());
  // An open popup would stay on screen and could take the input of later tests.
  FFrame.TabPM->hide();
}

TEST_F(RichEditFrameTabsTest, ADoubleClickRenamesTheTabInPlaceAndEnterStoresTheName)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
  FFrame.Load(Note);
  FFrame.SelectTab(1);
  const QRect Tab = TabRect(1);
  QTest::mouseDClick(FFrame.TabsTC, Qt::LeftButton, {}, Tab.center());
  // The edit control exists only while a name is being edited, so a null here means the double
  // click did not start the renaming.
  QLineEdit* Edit = FFrame.TabsTC->TabEditControl();
  ASSERT_NE(Edit, nullptr);
  // With the old name selected the typed one replaces it; otherwise the letters would be added to
  // "Two".
  Edit->selectAll();
  QTest::keyClicks(Edit, "Shopping");
  QTest::keyClick(Edit, Qt::Key_Return);
  EXPECT_EQ(Strip(), QStringList({"One", "Shopping"}));
  // value(1) gives an empty string when the row is missing, so the check fails instead of reading
  // past the end. The section before the first "|" is the name.
  EXPECT_EQ(StoredTabs(Note).value(1).section('|', 0, 0), "Shopping");
}

TEST_F(RichEditFrameTabsTest, AReadOnlyTabIsNotRenamed)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
  Note->GetTabs().Items(0)->SetStatusReadOnly(true);
  Note->GetTabs().Items(0)->Store(false);
  FFrame.Load(Note);
  FFrame.SelectTab(0);
  // The handler is called without going through the menu, so it has to refuse by itself and cannot
  // rely on the item being disabled.
  FFrame.TabRenameMIClick();
  EXPECT_EQ(FFrame.TabsTC->TabEditControl(), nullptr);
}

TEST_F(RichEditFrameTabsTest, AddAppendsAStoredTabWithTheNotesAccessAndFocusesThePage)
{
  TNote* Note = NewNote({{"One", "text"}, {"Two", ""}});
  FFrame.Load(Note);
  FFrame.SelectTab(0);
  FFrame.Editor->setFocus();
  FFrame.Editor->moveCursor(QTextCursor::End);
  // The test does not store this text. Adding a tab moves the page away from tab 0, so the frame
  // has to save it on the way or it would be lost.
  QTest::keyClicks(FFrame.Editor, "typed");
  FFrame.TabAddMIClick();
  ASSERT_EQ(Note->GetTabs().Count(), 3);
  EXPECT_EQ(FFrame.CurrentIndex(), 2);
  EXPECT_EQ(FFrame.TabsTC->TabIndex(), 2);
  EXPECT_TRUE(FFrame.Editor->hasFocus());
  const TNoteTab* Added = Note->GetTabs().Items(2);
  EXPECT_EQ(Added->FReadAccess, Note->FReadAccess);
  EXPECT_FALSE(Added->GetReadOnly());
  const QStringList Rows = StoredTabs(Note);
  // Stops the test before the rows are indexed below, which would be out of range with fewer than
  // three.
  ASSERT_EQ(Rows.size(), 3);
  // The next index after the last tab's.
  EXPECT_EQ(Rows[2].section('|', 2, 2).toInt(), Rows[1].section('|', 2, 2).toInt() + 1);
  // What was typed on the tab left went into the vault first.
  EXPECT_EQ(Note->GetTabs().Items(0)->GetText(), "texttyped");
}

TEST_F(RichEditFrameTabsTest, AReadOnlyNoteGetsNoNewTab)
{
  TNote* Note = NewNote({{"One", ""}});
  // Here the note itself is read-only, not its tab, and again the handler is called directly, so
  // the refusal must come from the handler.
  Note->SetStatusReadOnly(true);
  Note->Store(false);
  FFrame.Load(Note);
  FFrame.TabAddMIClick();
  EXPECT_EQ(StoredTabs(Note).size(), 1);
  EXPECT_EQ(Strip().size(), 1);
}

// Deletes the first of three tabs under different answers and then checks strip, list and vault
// against the same expected names. The second half makes sure that the page has really moved on to
// a tab that still exists.
TEST_F(RichEditFrameTabsTest, DeleteAsksForATabWithTextAndRemovesItFromTheStripAndThePage)
{
  struct TCase
  {
    const char* What;
    QString Text;
    // The replies to hand out, in order. Empty where no question is expected.
    std::deque<int> Answers;
    // Passed on to the delete handler: true removes the row from the vault instead of marking it
    // as trash.
    bool AtOnce;
    QString Search;
    int Questions;
    QStringList Left;  // the live tabs afterwards
    // Rows still stored whose status is not 0. After Yes there are three rows with two live ones,
    // so 1; with Shift only the two live rows remain, so 0.
    int InTrash;
  } Cases[] = {
    {"an empty tab asks nothing", "", {}, false, "", 0, {"Two", "Three"}, 1},
    {"No keeps a tab with text", "words", {IDNO}, false, "", 1, {"One", "Two", "Three"}, 0},
    {"Yes puts it in the trash", "words", {IDYES}, false, "", 1, {"Two", "Three"}, 1},
    {"with Shift it goes for good", "words", {IDYES}, true, "", 1, {"Two", "Three"}, 0},
    {"while a search is shown", "words", {IDYES}, false, "wor", 1, {"Two", "Three"}, 1},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TNote* Note = NewNote({{"One", Case.Text}, {"Two", "second"}, {"Three", ""}});
    FFrame.Load(Note);
    FFrame.SelectTab(0);
    // Set after loading, so the strip still lists all three tabs and only the frame's idea of a
    // running search changes.
    FFrame.SetTextToFind(Case.Search);
    // The prompt lives as long as the test, so questions from the case before would be counted
    // again.
    FPrompt.Messages.clear();
    FPrompt.MessageAnswers = Case.Answers;
    FFrame.TabDeleteMIClick(Case.AtOnce);
    EXPECT_EQ(FPrompt.Messages.size(), Case.Questions);
    EXPECT_EQ(Strip(), Case.Left);
    EXPECT_EQ(ListNames(Note), Case.Left);
    QStringList Live;
    for (const QString& Row : StoredTabs(Note))
      if (Row.section('|', 1, 1) == "0")
        Live << Row.section('|', 0, 0);
    EXPECT_EQ(Live, Case.Left);
    EXPECT_EQ(StoredTabs(Note).size() - Live.size(), Case.InTrash);
    // What is typed now goes to a live tab, never to the one deleted.
    FFrame.Editor->setFocus();
    // The caret goes to the end so that the "!" becomes the last character, which is what the
    // check on the stored text looks for. After One is deleted the page shows Two, whose "second"
    // turns into "second!".
    FFrame.Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(FFrame.Editor, "!");
    ASSERT_TRUE(FFrame.Store());
    const TNoteTab* Shown = FFrame.CurrentTab();
    ASSERT_NE(Shown, nullptr);
    EXPECT_EQ(Shown->FSubject, Case.Left.first());
    EXPECT_TRUE(Shown->GetText().endsWith('!'));
    // The search text stays with the frame, which the next case reuses, so it is taken off before
    // another note is loaded.
    FFrame.SetTextToFind(QString());
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTabsTest, CutPutsTheTabOnTheClipboardAndDeletesIt)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", "second"}});
  FFrame.Load(Note);
  FFrame.SelectTab(1);
  // The tab has text, so cutting it asks the same question as deleting it; the answer must be
  // waiting before the click.
  FPrompt.MessageAnswers = {IDYES};
  FFrame.TabCutMIClick();
  EXPECT_EQ(Strip(), QStringList({"One"}));
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(Data && Data->hasFormat(CF_NOTE));
  TNoteList Pasted(FVault.DB());
  QBuffer Stream;
  // A QBuffer accepts new data only while it is closed, so the bytes go in before it is opened.
  Stream.setData(Data->data(CF_NOTE));
  Stream.open(QIODevice::ReadOnly);
  Pasted.LoadFromStream(Stream);
  // What was cut arrives as a whole note that carries just the one tab, so "One" must not be in
  // it.
  ASSERT_EQ(Pasted.Count(), 1);
  ASSERT_EQ(Pasted.Items(0)->GetTabs().Count(), 1);
  EXPECT_EQ(Pasted.Items(0)->GetTabs().Items(0)->GetText(), "second");
}

// Copying a tab changes nothing in the vault: the file, read by isql-fb once the page is closed,
// still holds every tab of the note.
TEST_F(RichEditFrameTabsTest, CopyingATabLeavesTheNotesTabsInTheFile)
{
  TNote* Note = NewNote({{"One", "first"}, {"Two", "second"}, {"Three", "third"}});
  FFrame.Load(Note);
  FFrame.SelectTab(1);
  FFrame.TabCopyMIClick();
  ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_NOTE));
  // Read while the vault is open, because the note is not to be used after CloseVault.
  const int64_t idNote = Note->GetidItem();
  const QString File = CloseVault();
  EXPECT_EQ(IsqlValue(File, QStringLiteral("select count(*) from NoteTabs where idNote=%1;").arg(idNote)), "3");
}

TEST_F(RichEditFrameTabsTest, AColourIsStoredAndShownAndNoneIsStoredAsNull)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
  FFrame.Load(Note);
  FFrame.SelectTab(1);
  FFrame.SetTabColor(clRed);
  EXPECT_EQ(FFrame.TabsTC->Tabs().Items(1).Color(), clRed);
  EXPECT_EQ(Note->GetTabs().Items(1)->FColor, uint32_t(clRed));
  // More colours starts at none and a cancelled dialog changes nothing.
  TColor Offered = 0;
  // Stands in for the colour dialog. It notes the colour it was offered, and returning false means
  // the user cancelled.
  TRichEditFrame::OnChooseColor = [&](QWidget*, TColor& Color) {
    Offered = Color;
    return false;
  };
  FFrame.SetTabColor(MoreColors);
  // The hook is static and its lambda refers to a local of this test, so it must not stay set
  // after the test ends.
  TRichEditFrame::OnChooseColor = nullptr;
  EXPECT_EQ(Offered, TColor(NoteTabNoColor));
  EXPECT_EQ(Note->GetTabs().Items(1)->FColor, uint32_t(clRed));
  FFrame.SetTabColor(NoteTabNoColor);
  // No colour has two forms: the strip paints the tab in the window colour, while the vault holds
  // null, as the query below confirms.
  EXPECT_EQ(FFrame.TabsTC->Tabs().Items(1).Color(), clWindow);
  const int64_t Tab = Note->GetTabs().Items(1)->GetidItem();
  const QString File = CloseVault();
  EXPECT_EQ(IsqlValue(File, QStringLiteral("select count(*) from NoteTabs where idNoteTab=%1 and Color is null;").arg(Tab)), "1");
}

TEST_F(RichEditFrameTabsTest, ATabMadePrivateLeavesTheStripWhilePrivateItemsAreHidden)
{
  struct TCase
  {
    const char* What;
    bool HidePrivate;
    QStringList Strip;
  } Cases[] = {
    {"private items hidden", true, {"One"}},
    {"private items shown", false, {"One", "Two"}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    // Set before loading, for all entries of the option, so the page already works under it when
    // the tab's status changes.
    Params::Options.HidePrivate.fill(Case.HidePrivate);
    TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
    FFrame.Load(Note);
    FFrame.SelectTab(1);
    FFrame.TabStatusMIClick(1);
    EXPECT_EQ(Strip(), Case.Strip);
    // The tab is only hidden from the strip; its row stays in the vault in both cases.
    EXPECT_EQ(StoredTabs(Note).size(), 2);
    FFrame.Done();
  }
  // The options are shared by the whole program, so the setting is put back for the tests that
  // follow.
  Params::Options.HidePrivate.fill(false);
}

TEST_F(RichEditFrameTabsTest, ReadOnlyFlipsTheTabAndThePage)
{
  TNote* Note = NewNote({{"One", ""}, {"Two", ""}});
  FFrame.Load(Note);
  // One handler serves both directions, so the second click must undo the first, in the tab's
  // state as well as on the page.
  FFrame.ReadOnlyMIClick();
  EXPECT_TRUE(FFrame.ReadOnly());
  EXPECT_TRUE(FFrame.Editor->isReadOnly());
  FFrame.ReadOnlyMIClick();
  EXPECT_FALSE(FFrame.ReadOnly());
}

TEST_F(RichEditFrameTabsTest, MovingATabRenumbersTheOrderFromItsNewPlace)
{
  TNote* Note = NewNote({{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}});
  // Gaps of ten make it visible which indexes are rewritten: the tabs start at 10, 20, 30 and 40.
  for (int I = 0; I < 4; ++I)
    Note->GetTabs().Items(I)->SetIndex(10 * (I + 1));
  Note->GetTabs().Store(false);
  FFrame.Load(Note);
  FFrame.SelectTab(0);
  // The strip moves the tab itself and reports the change.
  FFrame.TabsTC->Tabs().Move(0, 1);
  EXPECT_EQ(ListNames(Note), QStringList({"B", "A", "C", "D"}));
  EXPECT_EQ(FFrame.CurrentIndex(), 1);
  // B stays at 20. A takes the index after its new left neighbour, 21, and the tabs behind it
  // count on from there, so C goes from 30 to 22 and D from 40 to 23.
  EXPECT_EQ(StoredTabs(Note), QStringList({"B|0|20", "A|0|21", "C|0|22", "D|0|23"}));
}

TEST_F(RichEditFrameTabsTest, ACtrlDropAppendsACopyOfTheTabAndShowsIt)
{
  TNote* Note = NewNote({{"A", "alpha"}, {"B", ""}, {"C", ""}});
  FFrame.Load(Note);
  FFrame.SelectTab(0);
  const QRect First = TabRect(0);
  const QRect Third = TabRect(2);
  QTest::mousePress(FFrame.TabsTC, Qt::LeftButton, {}, First.center());
  // Built by hand because QTest::mouseMove cannot say that a button or Ctrl is held. A move has no
  // button of its own, so the left one appears only among those held down.
  QMouseEvent Move(QEvent::MouseMove, Third.center(), FFrame.TabsTC->mapToGlobal(Third.center()), Qt::NoButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(FFrame.TabsTC, &Move);
  QTest::mouseRelease(FFrame.TabsTC, Qt::LeftButton, Qt::ControlModifier, Third.center());
  // The drop lands on C, yet the copy goes to the end at index 3 and A keeps its place, so nothing
  // was moved.
  EXPECT_EQ(Strip(), QStringList({"A", "B", "C", "A"}));
  EXPECT_EQ(FFrame.CurrentIndex(), 3);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "alpha");
  EXPECT_EQ(StoredTabs(Note).size(), 4);
}

TEST_F(RichEditFrameTabsTest, PasteAppendsCopiesOfThePastedTabsOrPastesTextIntoThePage)
{
  TNote* Source = NewNote({{"X", "ex"}, {"Y", "why"}});
  TNoteList Copied(FVault.DB());
  Copied.Load(QString::number(Source->GetidItem()));
  // The tabs are loaded before the note is written to the stream, since they are what the paste
  // has to find there.
  Copied.Items(0)->LoadTabs(true);
  QBuffer Stream;
  Stream.open(QIODevice::WriteOnly);
  Copied.StoreToStream(Stream);

  TNote* Note = NewNote({{"One", "first"}});
  FFrame.Load(Note);
  auto* Data = new QMimeData;
  Data->setData(CF_NOTE, Stream.data());
  QGuiApplication::clipboard()->setMimeData(Data);
  FFrame.TabPasteMIClick();
  EXPECT_EQ(Strip(), QStringList({"One", "X", "Y"}));
  // Of the two pasted tabs the last one becomes current, so the page shows the text of Y.
  EXPECT_EQ(FFrame.CurrentIndex(), 2);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "why");
  EXPECT_EQ(StoredTabs(Note).size(), 3);
  // The source keeps its tabs: the pasted ones are copies.
  EXPECT_EQ(StoredTabs(Source).size(), 2);

  // Damaged tabs paste nothing and lose nothing.
  for (const QByteArray& Damaged : {Stream.data().left(Stream.data().size() / 2), QByteArray("\xff\xff\xff\x7f", 4)})
  {
    // Both the halved stream and the four stray bytes come under the real format, so the format
    // alone does not give them away and the failure has to be handled while reading.
    auto* Bad = new QMimeData;
    Bad->setData(CF_NOTE, Damaged);
    QGuiApplication::clipboard()->setMimeData(Bad);
    FFrame.TabPasteMIClick();
    EXPECT_EQ(Strip(), QStringList({"One", "X", "Y"}));
  }

  // Plain text replaces the tabs on the clipboard, so the same handler now inserts at the caret of
  // tab 0 and leaves the strip alone.
  QGuiApplication::clipboard()->setText(" and text");
  FFrame.SelectTab(0);
  FFrame.Editor->moveCursor(QTextCursor::End);
  FFrame.TabPasteMIClick();
  EXPECT_EQ(Strip(), QStringList({"One", "X", "Y"}));
  EXPECT_EQ(FFrame.Editor->toPlainText(), "first and text");
}

TEST_F(RichEditFrameTabsTest, SendByMailHandsTheTabsTextAndTheNotesFilesToTheMailProgram)
{
  // A stand-in xdg-email first on PATH writes its arguments, each ended by a NUL.
  TempDir Bin, Temp;
  WriteFile(Bin.File("xdg-email"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$STUB_OUT\"\n");
  // Without the owner's execute right the script could not be started as a program.
  QFile::setPermissions(Bin.File("xdg-email"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The script's folder comes first, so it is found before an installed xdg-email, and the rest of
  // PATH stays usable.
  ScopedEnv Path{"PATH", Bin.Path() + ':' + qEnvironmentVariable("PATH")};
  ScopedEnv Out{"STUB_OUT", Bin.File("calls.txt")};
  const QString OldTemp = Params::TempFolder;
  Params::TempFolder = Temp.Path() + '/';

  TNote* Note = NewNote({{"One", "first page"}, {"Two", "second page"}});
  TAttachmentList Files(FVault.DB(), Note->GetidItem());
  TAttachment* File = Files.AddNew();
  File->SetFileName("plan.txt");
  QBuffer Data;
  Data.setData("the plan");
  Data.open(QIODevice::ReadOnly);
  File->LoadDataFromStream(Data);
  File->Store(false);
  FFrame.Load(Note);
  FFrame.SelectTab(1);
  FFrame.TabPMPopup();
  ASSERT_TRUE(FFrame.TabSendMailMI->isEnabled());
  FFrame.TabSendMailMI->trigger();
  Params::TempFolder = OldTemp;

  QStringList Arguments = QString::fromUtf8(ReadFile(Bin.File("calls.txt"))).split(QChar(0));
  // The last argument ends with a NUL too, so splitting leaves one empty string at the end: "a",
  // NUL, "b", NUL gives "a", "b" and "".
  Arguments.removeLast();
  // Returns the argument that follows an option, or an empty string if the option is missing or
  // stands last, so a lost option fails a check instead of reading past the list.
  const auto Value = [&](const char* Option) {
    const qsizetype At = Arguments.indexOf(QString::fromLatin1(Option));
    return At >= 0 && At + 1 < Arguments.size() ? Arguments[At + 1] : QString();
  };
  EXPECT_EQ(Value("--subject"), "Trip");
  EXPECT_TRUE(Value("--body").contains("second page"));
  EXPECT_FALSE(Value("--body").contains("first page"));
  ASSERT_FALSE(Value("--attach").isEmpty());
  // Read from the path the mail program was given, so the exported file must still exist after the
  // action has returned.
  EXPECT_EQ(ReadFile(Value("--attach")), "the plan");
}
}  // namespace
