#include "app/notes/RichEditFrame.h"

#include "ModelTestRows.h"
#include "RowHolder.h"
#include "TestSupport.h"
#include "NoteFrameFixture.h"
#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "SpellSandbox.h"
#include "DialogDriver.h"
#include "TestClock.h"
#include "model/items/ParamStore.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "controls/FormatToolbar.h"
#include "app/notes/PagePictures.h"
#include "controls/AttachmentsFrame.h"
#include "controls/DateTimeDialog.h"
#include "controls/HyperlinkDialog.h"
#include "controls/ListDialog.h"
#include "controls/ParaDialog.h"
#include "controls/SpellDictMenu.h"
#include "foundation/ui/LiveSpelling.h"
#include "foundation/ui/PickMenus.h"
#include "ShellOpenRecorder.h"
#include "controls/DropForm.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFrame2.h"
#include "controls/LiveSpellDriver.h"
#include "controls/SelTBItemsDialog.h"
#include "controls/PageRuler.h"
#include "controls/RulerItemSelector.h"
#include "controls/tabs/CollectionTabControl.h"
#include "foundation/db/DB.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "model/types/NoteTabWriter.h"
#include "richtext/Links.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QUrl>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QComboBox>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextList>
#include <QImage>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>
#include <QTest>
#include <functional>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The page of a note: the tabs it shows, what it stores when and what a failed store leaves.
namespace
{
class RichEditFrameTest : public NoteFrameFixture
{
protected:
  // A stored note with a tab per text; the first tab's formatted text as given.
  TNote* NewNote(const QStringList& Texts, const QByteArray& FirstFormatedText = QByteArray())
  {
    TNote* Note = FNotes.AddNew();
    Note->SetidTree(AddNoteTree(FVault.DB()));
    Note->Store(false);
    for (const QString& Text : Texts)
    {
      TNoteTab* Tab = Note->GetTabs().AddNew();
      Tab->SetText(Text);
      if (Note->GetTabs().Count() == 1)
        Tab->GetFormatedText().buffer() = FirstFormatedText;
      Tab->Store(false);
    }
    return Note;
  }
  // The note as the vault holds it, read afresh with its tabs.
  TNote* Reloaded(const TNote* Note)
  {
    FLoaded = std::make_unique<TNoteList>(FVault.DB());
    FLoaded->Load(QString::number(Note->GetidItem()));
    if (FLoaded->Count() != 1)
      return nullptr;
    FLoaded->Items(0)->LoadTabs(true);
    return FLoaded->Items(0);
  }
  QString StoredText(const TNote* Note, int Tab)
  {
    TNote* Stored = Reloaded(Note);
    return Stored ? Stored->GetTabs().Items(Tab)->GetText() : QString();
  }
  void TypeAtEnd(const QString& Text)
  {
    FFrame.Editor->setFocus();
    FFrame.Editor->moveCursor(QTextCursor::End);
    const QStringList Lines = Text.split('\n');
    for (int I = 0; I < Lines.size(); ++I)
    {
      if (I > 0)
        QTest::keyClick(FFrame.Editor, Qt::Key_Return);
      QTest::keyClicks(FFrame.Editor, Lines[I]);
    }
  }
  // Every update of a tab row fails in the database, as a full disk or a lost connection does.
  void BreakTabWrites()
  {
    FVault.DB().ExecSQLStrings(1,
                               "create or alter exception TabWriteRefused 'refused';\n"
                               "SET TERM ^ ;\n"
                               "create or alter trigger NoteTabsRefuse for NoteTabs before update as\n"
                               "begin\n"
                               "  exception TabWriteRefused;\n"
                               "end^\n"
                               "SET TERM ; ^\n",
                               false);
  }
  void MendTabWrites() { FVault.DB().ExecSQLStrings(1, "drop trigger NoteTabsRefuse;\n", false); }

  std::unique_ptr<TNoteList> FLoaded;
};

TEST_F(RichEditFrameTest, TypedTextIsStoredAndShownAgain)
{
  TNote* Note = NewNote({"Milk"});
  FFrame.Load(Note);
  EXPECT_TRUE(FFrame.isEnabled());
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Milk");
  TypeAtEnd("\nEggs");
  EXPECT_TRUE(FFrame.Modified());
  ASSERT_TRUE(FFrame.Store());
  EXPECT_FALSE(FFrame.Modified());
  EXPECT_EQ(StoredText(Note, 0), "Milk\nEggs");

  FFrame.Done();
  EXPECT_FALSE(FFrame.isEnabled());
  FFrame.Load(Reloaded(Note));
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Milk\nEggs");
}

TEST_F(RichEditFrameTest, AFailedStoreKeepsTheTypingAndWritesNothingUntilTheNextStore)
{
  TNote* Note = NewNote({"Milk"});
  FFrame.Load(Note);
  QStringList Errors;
  FFrame.OnStoreError = [&](const QString& Message) { Errors << Message; };
  TypeAtEnd(" and eggs");
  BreakTabWrites();

  EXPECT_FALSE(FFrame.Store());
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_TRUE(FFrame.Modified()) << "the edit counts as stored although the write failed";
  EXPECT_FALSE(FVault.DB().InTransaction(1)) << "the failed transaction stays open";
  EXPECT_EQ(StoredText(Note, 0), "Milk");
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Milk and eggs");

  // Another tab cannot be chosen over typing that is not stored.
  MendTabWrites();
  ASSERT_TRUE(FFrame.Store());
  EXPECT_FALSE(FFrame.Modified());
  EXPECT_EQ(StoredText(Note, 0), "Milk and eggs");
}

TEST_F(RichEditFrameTest, AFailedStoreKeepsThePageOnItsTab)
{
  TNote* Note = NewNote({"first", "second"});
  FFrame.Load(Note);
  FFrame.OnStoreError = [](const QString&) {};
  TypeAtEnd(" typed");
  BreakTabWrites();
  FFrame.SelectTab(1);
  EXPECT_EQ(FFrame.CurrentIndex(), 0);
  EXPECT_EQ(FFrame.TabsTC->TabIndex(), 0);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "first typed");
  MendTabWrites();
  FFrame.SelectTab(1);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "second");
  EXPECT_EQ(StoredText(Note, 0), "first typed");
}

// A store in the background: the window goes on at once, the vault takes the pages in the order
// they were stored, and the page counts as stored only once its write committed.
TEST_F(RichEditFrameTest, BackgroundStoresLandInOrderAndOnlyTheTextTakenCountsAsStored)
{
  TNote* Note = NewNote({"Milk"});
  FFrame.Load(Note);
  TypeAtEnd(" and eggs");
  ASSERT_TRUE(FFrame.StoreInBackground());
  EXPECT_TRUE(FFrame.Modified()) << "stored before its write was reported";
  TypeAtEnd(", bread");
  ASSERT_TRUE(FFrame.StoreInBackground());
  TypeAtEnd(" and tea");
  TNoteTabWriter::Instance().WaitAll();

  EXPECT_EQ(StoredText(Note, 0), "Milk and eggs, bread");
  const int64_t idTab = Note->GetTabs().Items(0)->GetidItem();
  EXPECT_EQ(FVault.DB().ReadFieldAsString(
              "select first 1 Text from HistNoteTabView where idNoteTab=:P0 order by idHistory desc", idTab),
            "Milk and eggs")
    << "the second store was written before the first";
  EXPECT_TRUE(FFrame.Modified()) << "typing after the last store counts as stored";
  EXPECT_EQ(FFrame.Editor->toPlainText(), "Milk and eggs, bread and tea");

  ASSERT_TRUE(FFrame.StoreInBackground());
  TNoteTabWriter::Instance().WaitAll();
  EXPECT_FALSE(FFrame.Modified());
  EXPECT_EQ(StoredText(Note, 0), "Milk and eggs, bread and tea");
}

// Whatever changed the page after its text was taken keeps it modified: the next store writes it.
TEST_F(RichEditFrameTest, AChangeMadeWhileTheStoreIsWrittenIsStoredByTheNextStore)
{
  const std::pair<const char*, std::function<void(QTextEdit&)>> Changes[] = {
    {"a key", [](QTextEdit& Editor) { QTest::keyClick(&Editor, Qt::Key_X); }},
    // Pastes and commands change the page in one step of their own.
    {"a step of its own",
     [](QTextEdit& Editor) {
       QTextCursor Cursor = Editor.textCursor();
       Cursor.beginEditBlock();
       Cursor.insertText("x");
       Cursor.endEditBlock();
     }},
    {"a format",
     [](QTextEdit& Editor) {
       QTextCursor Cursor(Editor.document());
       Cursor.select(QTextCursor::Document);
       QTextCharFormat Bold;
       Bold.setFontWeight(QFont::Bold);
       Cursor.mergeCharFormat(Bold);
     }},
  };
  for (const auto& [Name, Change] : Changes)
  {
    SCOPED_TRACE(Name);
    TNote* Note = NewNote({"Milk"});
    FFrame.Load(Note);
    TypeAtEnd(" and eggs");
    ASSERT_TRUE(FFrame.StoreInBackground());
    Change(*FFrame.Editor);
    TNoteTabWriter::Instance().WaitAll();
    EXPECT_TRUE(FFrame.Modified());
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTest, AFailedBackgroundStoreLosesNothing)
{
  struct TCase
  {
    const char* Name;
    bool OtherNoteMeanwhile;  // the page shows another note when the write fails
  };
  const TCase Cases[] = {{"the page still shows the tab", false}, {"another note was chosen", true}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNote* Note = NewNote({"Milk"});
    TNote* Other = NewNote({"Other"});
    QStringList Errors;
    FFrame.OnStoreError = [&](const QString& Message) { Errors << Message; };
    FFrame.Load(Note);
    TypeAtEnd(" and eggs");
    BreakTabWrites();
    if (Case.OtherNoteMeanwhile)
      FFrame.Load(Other);
    else
      ASSERT_TRUE(FFrame.StoreInBackground());
    TNoteTabWriter::Instance().WaitAll();

    EXPECT_EQ(Errors.size(), 1);
    EXPECT_EQ(StoredText(Note, 0), "Milk");
    FFrame.Load(Note);
    EXPECT_EQ(FFrame.Editor->toPlainText(), "Milk and eggs");
    EXPECT_TRUE(FFrame.Modified()) << "the page would not write the text again";
    MendTabWrites();
    ASSERT_TRUE(FFrame.Store());
    EXPECT_EQ(StoredText(Note, 0), "Milk and eggs");
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTest, ClosingThePageWaitsForTheStoreRunning)
{
  const std::pair<const char*, std::function<void(std::unique_ptr<TRichEditFrame>&)>> Closes[] = {
    {"the note let go", [](std::unique_ptr<TRichEditFrame>& Frame) { Frame->Done(); }},
    {"the frame gone", [](std::unique_ptr<TRichEditFrame>& Frame) { Frame.reset(); }},
  };
  for (const auto& [Name, Close] : Closes)
  {
    SCOPED_TRACE(Name);
    TNote* Note = NewNote({"Milk"});
    auto Frame = std::make_unique<TRichEditFrame>();
    Frame->show();
    Frame->Load(Note);
    Frame->Editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(Frame->Editor, " and eggs");
    ASSERT_TRUE(Frame->StoreInBackground());
    Close(Frame);
    EXPECT_FALSE(TNoteTabWriter::Instance().Pending());
    EXPECT_EQ(StoredText(Note, 0), "Milk and eggs");
  }
}

// The vault's change alert that the page's own background store raises is not another
// connection's change: the page is neither read again nor the user asked, also when the write
// stamped the tab anew (a tab with an item link makes its links again).
TEST_F(RichEditFrameTest, TheAlertOfThePagesOwnBackgroundStoreNeitherAsksNorReadsItAgain)
{
  TNote* Note = NewNote({"See Bank."}, "{\\rtf1\\ansi See {\\field{\\*\\fldinst HYPERLINK \"zelk://" +
                                           FVault.DB().DatabaseName().toUtf8() +
                                           "/passwords/5\"}{\\fldrslt \\plain Bank}}.\\par }");
  int Asked = 0;
  FFrame.OnKeepTyping = [&Asked](const TNoteTab&) {
    ++Asked;
    return true;
  };
  FFrame.Load(Note);
  TypeAtEnd(" Account");
  ASSERT_TRUE(FFrame.StoreInBackground());
  TypeAtEnd(" now");
  // The alert while the write runs, and once more after it.
  FFrame.UpdateNoteTabs();
  TNoteTabWriter::Instance().WaitAll();
  QApplication::processEvents();
  FFrame.UpdateNoteTabs();

  EXPECT_EQ(Asked, 0);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "See Bank. Account now");
  EXPECT_TRUE(FFrame.Modified());
  ASSERT_TRUE(FFrame.Store());
  EXPECT_EQ(StoredText(Note, 0), "See Bank. Account now");
}

// The tab and the caret a note shows again, by the note's tabs.
TEST_F(RichEditFrameTest, TheSelectedTabAndTheCaretComeBack)
{
  struct TCase
  {
    const char* Name;
    QStringList Tabs;
    int Selected;
    int Caret;
    bool Recorded;  // the note records the tab as its selected one
  };
  const TCase Cases[] = {
    {"two tabs, the second", {"one", "two words"}, 1, 3, true},
    {"two tabs, the first", {"one", "two"}, 0, 2, true},
    // With one tab there is nothing to choose, and the note records nothing.
    {"one tab", {"only tab"}, 0, 4, false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNote* Note = NewNote(Case.Tabs);
    FFrame.Load(Note);
    FFrame.SelectTab(Case.Selected);
    QTextCursor Cursor = FFrame.Editor->textCursor();
    Cursor.setPosition(Case.Caret);
    FFrame.Editor->setTextCursor(Cursor);
    ASSERT_TRUE(FFrame.Store());
    // The same note asked again keeps what is on screen.
    FFrame.Load(Note);
    EXPECT_EQ(FFrame.Editor->textCursor().position(), Case.Caret);
    FFrame.Done();

    TNote* Stored = Reloaded(Note);
    ASSERT_NE(Stored, nullptr);
    EXPECT_EQ(Stored->GetSelectedTab() != 0, Case.Recorded);
    FFrame.Load(Stored);
    EXPECT_EQ(FFrame.CurrentIndex(), Case.Selected);
    EXPECT_EQ(FFrame.TabsTC->TabIndex(), Case.Selected);
    EXPECT_EQ(FFrame.Editor->textCursor().position(), Case.Caret);
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTest, ATabThatCannotBeReadShowsItsTextReadOnlyAndKeepsItsBytes)
{
  const QByteArray Foreign = "<?xml version=\"1.0\"?><doc>formatted</doc>";
  TNote* Note = NewNote({"plain words"}, Foreign);
  FFrame.Load(Note);
  EXPECT_TRUE(FFrame.ReadOnly());
  EXPECT_TRUE(FFrame.NoticeLbl->isVisible());
  EXPECT_EQ(FFrame.Editor->toPlainText(), "plain words");
  TypeAtEnd("x");
  EXPECT_EQ(FFrame.Editor->toPlainText(), "plain words");
  EXPECT_TRUE(FFrame.Store());
  FFrame.Done();
  TNote* Stored = Reloaded(Note);
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(Stored->GetTabs().Items(0)->GetFormatedText().data(), Foreign);
}

// Another connection's writes, as the vault's rows hold them: the strip follows, and the page
// is read again only for a change newer than the copy shown.
TEST_F(RichEditFrameTest, TheStripFollowsTabsRenamedAddedAndDeletedElsewhere)
{
  TNote* Note = NewNote({"one", "two", "three"});
  const int64_t Second = Note->GetTabs().Items(1)->GetidItem();
  const int64_t Third = Note->GetTabs().Items(2)->GetidItem();
  FFrame.Load(Note);
  FFrame.SelectTab(2);
  TDB& DB = FVault.DB();
  DB.ExecWriteSQL(1, "update NoteTabs set Name='Renamed' where idNoteTab=:P0", Second, false);
  DB.ExecWriteSQL(1, "delete from NoteTabs where idNoteTab=:P0", Note->GetTabs().Items(0)->GetidItem(), false);
  TNote* Other = Reloaded(Note);
  Other->GetTabs().AddNew()->Store(false);

  FFrame.UpdateNoteTabs();
  ASSERT_EQ(FFrame.TabsTC->Tabs().Count(), 3);
  EXPECT_EQ(FFrame.TabsTC->Tabs().Items(0).Caption(), "Renamed");
  // The tab shown stays shown where it now stands.
  EXPECT_EQ(FFrame.CurrentIndex(), 1);
  EXPECT_EQ(FFrame.CurrentTab()->GetidItem(), Third);
  EXPECT_EQ(FFrame.TabsTC->TabIndex(), 1);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "three");

  // The tab shown deleted: the one in its place shows.
  DB.ExecWriteSQL(1, "delete from NoteTabs where idNoteTab=:P0", Third, false);
  FFrame.UpdateNoteTabs();
  ASSERT_EQ(FFrame.TabsTC->Tabs().Count(), 2);
  EXPECT_EQ(FFrame.CurrentIndex(), 1);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "");
}

// A sync run's worker stores a note's page on a connection of its own just as the view first
// shows the note: a change committed once the page has read the note's tabs still reaches the
// page, however soon after the read it comes.
TEST_F(RichEditFrameTest, ATabChangedElsewhereJustAfterThePageReadItIsShownOnceCommitted)
{
  TNote* Note = NewNote({"mine"});
  const int64_t Tab = Note->GetTabs().Items(0)->GetidItem();
  // The note as the view lists it: its tabs are read by the page.
  TNoteList Listed(FVault.DB());
  Listed.Load(QString::number(Note->GetidItem()));
  ASSERT_EQ(Listed.Count(), 1);
  std::unique_ptr<TDB> Writer = CreateDB(FVault.DB());
  bool Written = false;
  TFbDatabase& Connection = FVault.DB().DB();
  // The other connection commits as soon as the page has fetched the tab's row.
  Connection.AfterSQLRead = [&](TFbSQL& SQL) {
    if (Written || !SQL.SQL().contains(QLatin1String("NoteTab"), Qt::CaseInsensitive))
      return;
    Written = true;
    Writer->ExecWriteSQL(1,
                         "update NoteTabs set Text='theirs', FormatedText=null, "
                         "LastChanged=dateadd(second, 1, LastChanged) where idNoteTab=:P0",
                         Tab, false);
  };
  FFrame.Load(Listed.Items(0));
  Connection.AfterSQLRead = nullptr;
  EXPECT_TRUE(Written);
  EXPECT_TRUE(QTest::qWaitFor([&] { return FFrame.Editor->toPlainText() == "theirs"; }, 10000))
    << FFrame.Editor->toPlainText().toStdString();
  // The page lets its note go before the note does.
  FFrame.Done();
}

// A note shown again after another one: a tab another connection stored while the other note
// showed is what the page shows, and so what it stores the user's typing over; the page's own
// text of the note, its store still waiting for the row when an alert comes, is not taken back
// to the vault's older copy.
TEST_F(RichEditFrameTest, ANoteShownAgainShowsItsTabsAsTheVaultHoldsThemNowOrItsOwnTextStillBeingStored)
{
  struct TCase
  {
    const char* Name;
    bool OwnStoreWaits;  // the page's typing of the note is still being written when it shows again
    const char* Page;
  };
  const TCase Cases[] = {
    {"another connection stored the tab meanwhile", false, "theirs"},
    {"the page's own store of the note still waiting", true, "mine typed"},
  };
  // Static: an alert may still arrive after the test.
  static int Heard;
  Heard = 0;
  FVault.DB().AddEventAlert("NOTETAB", &Heard, [](const QString&) { ++Heard; });
  std::unique_ptr<TDB> Writer = CreateDB(FVault.DB());
  const int64_t Elsewhere = NewNote({"elsewhere"})->GetTabs().Items(0)->GetidItem();
  int Renames = 0;
  // Another connection renames a tab of a third note, and the page's vault hears of it.
  const auto RenameElsewhere = [&] {
    const int Before = Heard;
    Writer->ExecWriteSQL(1, QString("update NoteTabs set Name='renamed %1' where idNoteTab=:P0").arg(++Renames),
                         Elsewhere, false);
    return WaitUntil([&] { return Heard > Before; }, 1000);
  };
  // A listener hears only what is posted after its first answer.
  bool Armed = false;
  for (int Attempt = 0; Attempt < 20 && !Armed; ++Attempt)
    Armed = RenameElsewhere();
  ASSERT_TRUE(Armed);
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const TNote* Note = NewNote({"mine"});
    const int64_t Tab = Note->GetTabs().Items(0)->GetidItem();
    TNote* Other = NewNote({"other"});
    // The note as the view lists it: its tabs are read by the page.
    TNoteList Listed(FVault.DB());
    Listed.Load(QString::number(Note->GetidItem()));
    ASSERT_EQ(Listed.Count(), 1);
    FFrame.Load(Listed.Items(0));
    std::unique_ptr<TRowHolder> Holder;
    if (Case.OwnStoreWaits)
    {
      TypeAtEnd(" typed");
      Holder = std::make_unique<TRowHolder>(FVault.DB(), QString("update NoteTabs set Name=Name where idNoteTab=%1").arg(Tab));
      ASSERT_TRUE(Holder->Held()) << Holder->Error().toStdString();
    }
    FFrame.Load(Other);
    if (Case.OwnStoreWaits)
      ASSERT_TRUE(RenameElsewhere());
    else
    {
      // The page's store of the note left (its caret) is over before the other connection writes.
      TNoteTabWriter::Instance().WaitAll();
      const int Before = Heard;
      Writer->ExecWriteSQL(1,
                           "update NoteTabs set Text='theirs', FormatedText=null, "
                           "LastChanged=dateadd(second, 1, LastChanged) where idNoteTab=:P0",
                           Tab, false);
      ASSERT_TRUE(WaitUntil([&] { return Heard > Before; }, 10000));
    }
    FFrame.Load(Listed.Items(0));
    EXPECT_EQ(FFrame.Editor->toPlainText(), Case.Page);
    if (Holder)
      Holder->Release();
    TNoteTabWriter::Instance().WaitAll();
    // The tabs read once the page's stores are over.
    QApplication::processEvents();
    EXPECT_EQ(FFrame.Editor->toPlainText(), Case.Page);
    EXPECT_EQ(StoredText(Note, 0), Case.Page);
    FFrame.Done();
  }
}

TEST_F(RichEditFrameTest, ThePageIsReadAgainOnlyForANewerChangeAndNeverOverTyping)
{
  struct TCase
  {
    const char* Name;
    int NewerMs;
    bool Typed;
    bool KeepTyping;  // the user's answer
    int Questions;
    const char* Page;
    const char* Stored;
  };
  const TCase Cases[] = {
    {"a millisecond newer", 1, false, false, 0, "mine", "theirs"},
    {"two milliseconds newer", 2, false, false, 0, "theirs", "theirs"},
    {"typed, the user keeps the page", 2, true, true, 1, "mine typed", "mine typed"},
    {"typed, the user takes the other", 2, true, false, 1, "theirs", "theirs"},
    // Not newer: the typing stays without a question, still to be stored.
    {"typed, a millisecond newer", 1, true, false, 0, "mine typed", "theirs"},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNote* Note = NewNote({"mine"});
    FFrame.Load(Note);
    int Questions = 0;
    FFrame.OnKeepTyping = [&](const TNoteTab&) {
      ++Questions;
      return Case.KeepTyping;
    };
    if (Case.Typed)
      TypeAtEnd(" typed");
    FVault.DB().ExecWriteSQL(1,
                             QString("update NoteTabs set Text='theirs', FormatedText=null, "
                                     "LastChanged=dateadd(millisecond, %1, LastChanged) where idNoteTab=:P0")
                               .arg(Case.NewerMs),
                             Note->GetTabs().Items(0)->GetidItem(), false);
    FFrame.UpdateNoteTabs();
    EXPECT_EQ(Questions, Case.Questions);
    EXPECT_EQ(FFrame.Editor->toPlainText(), Case.Page);
    EXPECT_EQ(StoredText(Note, 0), Case.Stored);
    FFrame.OnKeepTyping = nullptr;
    FFrame.Done();
  }
}

// A tab this user may not change: typing and pasting change nothing, copying still works.
TEST_F(RichEditFrameTest, AReadOnlyTabTakesNoTypingButCopies)
{
  struct TCase
  {
    const char* Name;
    bool ReadOnly;
    const char* Page;
  };
  const TCase Cases[] = {{"writable", false, "words x"}, {"read-only", true, "words"}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TNote* Note = NewNote({"words"});
    Note->GetTabs().Items(0)->SetStatusReadOnly(Case.ReadOnly);
    FFrame.Load(Note);
    EXPECT_EQ(FFrame.ReadOnly(), Case.ReadOnly);
    TypeAtEnd(" x");
    EXPECT_EQ(FFrame.Editor->toPlainText(), Case.Page);
    FFrame.Editor->selectAll();
    FFrame.Editor->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), Case.Page);
    FFrame.Done();
  }
}

// A table of columns of a fixed width, together wider than the window.
TEST_F(RichEditFrameTest, WithoutWrappingAWideTableBringsAHorizontalScrollBar)
{
  FFrame.Load(NewNote({""}));
  QTextCursor Cursor(FFrame.Editor->document());
  QTextTableFormat Format;
  Format.setColumnWidthConstraints(QList<QTextLength>(8, QTextLength(QTextLength::FixedLength, 150)));
  QTextTable* Table = Cursor.insertTable(1, 8, Format);
  for (int Column = 0; Column < 8; ++Column)
    Table->cellAt(0, Column).firstCursorPosition().insertText("words");
  struct TCase
  {
    bool Wrap;
    bool Scrolls;
  };
  for (const TCase Case : {TCase{false, true}, TCase{true, false}, TCase{false, true}})
  {
    SCOPED_TRACE(Case.Wrap ? "wrapped" : "not wrapped");
    TRichEditFrame::SetWordWrap(Case.Wrap);
    QApplication::processEvents();
    QScrollBar* Sideways = FFrame.Editor->horizontalScrollBar();
    EXPECT_EQ(Sideways->isVisible(), Case.Scrolls);
    if (Case.Scrolls)
    {
      EXPECT_GE(Sideways->maximum() + FFrame.Editor->viewport()->width(), 8 * 150);
    }
  }
  TRichEditFrame::SetWordWrap(false);
}

// How wide the page is and where its text lies, by the window, the content, the zoom, the
// margins and the modes.
TEST(RichEditFramePage, TheGeometryFollowsTheWindowTheContentTheMarginsAndTheModes)
{
  struct TCase
  {
    const char* Name;
    bool Wrap, Rulers;
    TRichEditFrame::TNoteMargins Margins;
    int Zoom, W, M;
    TRichEditFrame::TPageGeometry Page;
  };
  const TCase Cases[] = {
    {"the window's width", false, false, {}, 100, 600, 0, {600, 15, 15, 0, false, 0}},
    {"content that fits", false, false, {}, 100, 600, 570, {600, 15, 15, 0, false, 0}},
    {"wider content widens the page", false, false, {}, 100, 600, 800, {830, 15, 15, 0, true, 0}},
    {"wrapped, never wider", true, false, {}, 100, 600, 800, {600, 15, 15, 0, false, 0}},
    {"margins of a tab", false, false, {10, 20, 30, 1}, 100, 600, 0, {600, 25, 35, 30, false, 20}},
    // The right margin keeps its size on screen: half the page pixels at 200 %.
    {"zoomed", false, false, {0, 5, 0, 0}, 200, 300, 0, {300, 15, 10, 0, false, 5}},
    {"rulers with a text width", false, true, {10, 300, 0, 0}, 100, 600, 0, {600, 25, 275, 0, false, 300}},
    {"rulers wider than the window", false, true, {10, 700, 0, 0}, 100, 600, 0, {740, 25, 15, 0, true, 700}},
    {"rulers without a text width take the page's", false, true, {}, 100, 600, 0, {600, 15, 15, 0, false, 570}},
  };
  const TRichEditFrame::TNoteMargins Before = TRichEditFrame::Margins();
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRichEditFrame::SetWordWrap(Case.Wrap);
    if (TRichEditFrame::Rulers() != Case.Rulers)
      TRichEditFrame::RulerExecute();
    TRichEditFrame Frame;
    Frame.SetZoom(Case.Zoom);
    // After the frame's own layout, which in ruler mode takes the page's text width.
    TRichEditFrame::SetMargins(Case.Margins);
    const TRichEditFrame::TPageGeometry Page = TRichEditFrame::PageGeometry(Case.W, Case.M);
    EXPECT_EQ(Page.PageWidth, Case.Page.PageWidth);
    EXPECT_EQ(Page.Left, Case.Page.Left);
    EXPECT_EQ(Page.Right, Case.Page.Right);
    EXPECT_EQ(Page.Top, Case.Page.Top);
    EXPECT_EQ(Page.HorizontalScroll, Case.Page.HorizontalScroll);
    EXPECT_EQ(Page.MarginRight, Case.Page.MarginRight);
    Frame.SetZoom(100);
  }
  if (TRichEditFrame::Rulers())
    TRichEditFrame::RulerExecute();
  TRichEditFrame::SetWordWrap(false);
  TRichEditFrame::SetMargins(Before);
}

// A window loads its note before it shows and gets its size as it shows: the page is laid out
// for that size at once, not a word a line until the pause after a resize.
TEST_F(RichEditFrameTest, APageLoadedBeforeItsWindowShowsTakesTheShownWidthAtOnce)
{
  TRichEditFrame Hidden;
  Hidden.resize(120, 300);
  Hidden.Load(NewNote({"words words words words words words words words words words words words"}));
  Hidden.resize(700, 400);
  EXPECT_FALSE(Hidden.ScaleUpdateTimer->isActive());
  Hidden.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Hidden));
  EXPECT_FALSE(Hidden.ScaleUpdateTimer->isActive());
  EXPECT_GT(Hidden.Editor->lineWrapColumnOrWidth(), Hidden.Editor->viewport()->width() - 40);
  EXPECT_EQ(Hidden.Editor->document()->firstBlock().layout()->lineCount(), 1);
  Hidden.Done();
}

// Shown again at the same width (the notes view switched away and back), the page stays where
// the user scrolled it, away from the caret.
TEST_F(RichEditFrameTest, APageShownAgainKeepsWhereItWasScrolled)
{
  FFrame.Load(NewNote({QString("line\n").repeated(300)}));
  QApplication::processEvents();
  FFrame.ScaleUpdateTimerTimer();
  QScrollBar* Bar = FFrame.Editor->verticalScrollBar();
  ASSERT_GT(Bar->maximum(), 0);
  Bar->setValue(Bar->maximum() / 2);
  const int Scrolled = Bar->value();
  FFrame.hide();
  FFrame.show();
  QApplication::processEvents();
  EXPECT_EQ(Bar->value(), Scrolled);
  EXPECT_EQ(FFrame.Editor->textCursor().position(), 0);
}

// A resize leaves the page as it is until the pause after it, so that a window dragged wider
// does not lay a long note out at every step.
TEST_F(RichEditFrameTest, ThePageFollowsANewWidthOnlyAfterThePause)
{
  FFrame.Load(NewNote({"words"}));
  QApplication::processEvents();
  FFrame.ScaleUpdateTimerTimer();
  const int Before = FFrame.Editor->lineWrapColumnOrWidth();
  FFrame.resize(FFrame.width() + 200, FFrame.height());
  QApplication::processEvents();
  EXPECT_EQ(FFrame.Editor->lineWrapColumnOrWidth(), Before);
  EXPECT_TRUE(FFrame.ScaleUpdateTimer->isActive());
  EXPECT_EQ(FFrame.ScaleUpdateTimer->interval(), 2000);
  FFrame.ScaleUpdateTimerTimer();
  EXPECT_NEAR(FFrame.Editor->lineWrapColumnOrWidth(), Before + 200, 1);
  // The text starts at the fixed inset.
  const QTextDocument& Page = *FFrame.Editor->document();
  EXPECT_NEAR(Page.documentLayout()->blockBoundingRect(Page.firstBlock()).left(), 15, 1);
}

// The margins: a tab's own values replace the page's, a value the tab lacks leaves it, the
// rulers store them with the tab and set them by a drag, and turning the rulers off resets them.
TEST_F(RichEditFrameTest, TheMarginsComeFromTheTabTheRulersStoreThemAndOffResetsThem)
{
  TRichEditFrame::SetMargins({});
  TNote* Note = NewNote({"words"});
  TNoteTab* Tab = Note->GetTabs().Items(0);
  Tab->SetMargin(nsLeft, 40);
  Tab->SetMargin(nsTop, -1);
  Tab->SetMargin(nsRight, 300);
  Tab->Store(false);
  TRichEditFrame::SetMargins({0, 0, 7, 0});
  FFrame.Load(Note);
  EXPECT_EQ(TRichEditFrame::Margins().Left, 40);
  EXPECT_EQ(TRichEditFrame::Margins().Top, 7);
  EXPECT_EQ(TRichEditFrame::Margins().Right, 300);
  QTextDocument& Page = *FFrame.Editor->document();
  EXPECT_NEAR(Page.documentLayout()->blockBoundingRect(Page.firstBlock()).left(), 55, 1);
  EXPECT_FALSE(FFrame.Modified());
  EXPECT_FALSE(Page.isUndoAvailable());

  TRichEditFrame::RulerExecute();
  ASSERT_TRUE(TRichEditFrame::Rulers());
  QApplication::processEvents();
  ASSERT_TRUE(FFrame.RulerH->isVisible());
  // The left margin dragged 30 pixels to the right.
  const QPoint Grip(qRound(FFrame.RulerH->StartMargin() * 1.0) + int(FFrame.RulerH->mapFrom(&FFrame,
                     FFrame.Editor->viewport()->mapTo(&FFrame, QPoint(0, 0))).x()), 12);
  QTest::mousePress(FFrame.RulerH, Qt::LeftButton, Qt::NoModifier, Grip);
  QMouseEvent Move(QEvent::MouseMove, QPointF(Grip + QPoint(30, 0)), FFrame.RulerH->mapToGlobal(QPointF(Grip + QPoint(30, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.RulerH, &Move);
  QTest::mouseRelease(FFrame.RulerH, Qt::LeftButton, Qt::NoModifier, Grip + QPoint(30, 0));
  EXPECT_EQ(TRichEditFrame::Margins().Left, 70);
  EXPECT_EQ(TRichEditFrame::Margins().Right, 270) << "the text's right edge stays where it was";
  EXPECT_NEAR(Page.documentLayout()->blockBoundingRect(Page.firstBlock()).left(), 85, 1);
  ASSERT_TRUE(FFrame.Store());
  const TNote* Stored = Reloaded(Note);
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(Stored->GetTabs().Items(0)->GetMargin(nsLeft), 70);
  EXPECT_EQ(Stored->GetTabs().Items(0)->GetMargin(nsRight), 270);
  EXPECT_EQ(Stored->GetTabs().Items(0)->GetMargin(nsTop), 7);

  TRichEditFrame::RulerExecute();
  EXPECT_FALSE(FFrame.RulerH->isVisible());
  EXPECT_EQ(TRichEditFrame::Margins().Left, 0);
  EXPECT_EQ(TRichEditFrame::Margins().Right, 0);
  EXPECT_EQ(TRichEditFrame::Margins().Top, 0);
  EXPECT_NEAR(Page.documentLayout()->blockBoundingRect(Page.firstBlock()).left(), 15, 1);
}

TEST_F(RichEditFrameTest, WithoutANoteTheFrameAndItsZoomAreDisabled)
{
  FFrame.Load(nullptr);
  EXPECT_FALSE(FFrame.isEnabled());
  EXPECT_FALSE(FFrame.ZoomPnl->isEnabled());
  EXPECT_EQ(FFrame.CurrentTab(), nullptr);
  EXPECT_TRUE(FFrame.Store());
}

TEST_F(RichEditFrameTest, LiveSpellingMarksEveryTabsWordsWhileTheNotesBitIsOn)
{
  TSpellSandbox Dictionaries;
  TLiveSpellDriver Driver;
  SetSpellDriver(&Driver);
  const struct
  {
    int32_t Modules;
    QStringList First, Second;
  } Cases[] = {
    {32767, {"egggs"}, {"Breadd"}},
    {32767 & ~4, {}, {}},
    // The bits of the other kinds do not count.
    {4, {"egggs"}, {"Breadd"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Modules);
    Params::Options.SpellCheckModules = Case.Modules;
    FFrame.Load(NewNote({"Milk and egggs", "Breadd"}));
    QApplication::processEvents();
    EXPECT_EQ(SpellMarkedWords(FFrame.Editor->document()), Case.First);
    // Typing is checked as it comes; the underline is no change of the text.
    TypeAtEnd(" cheeese");
    QApplication::processEvents();
    EXPECT_EQ(SpellMarkedWords(FFrame.Editor->document()).contains("cheeese"), !Case.First.isEmpty());
    ASSERT_TRUE(FFrame.Store());
    FFrame.SelectTab(1);
    QApplication::processEvents();
    EXPECT_EQ(SpellMarkedWords(FFrame.Editor->document()), Case.Second);
    EXPECT_FALSE(FFrame.Modified());
    FFrame.Done();
  }
  SetSpellDriver(nullptr);
}

TEST_F(RichEditFrameTest, ADictionarySwitchedInTheContextMenuChecksThePageAgainOnlyWhileTheNotesBitIsOn)
{
  TSpellSandbox Dictionaries;
  TLiveSpellDriver Driver;
  SetSpellDriver(&Driver);
  const struct
  {
    int32_t Modules;
    QStringList Marked;
  } Cases[] = {
    {32767, {"egggs"}},
    {32767 & ~4, {}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Modules);
    Params::Options.SpellCheckModules = Case.Modules;
    FFrame.Load(NewNote({"Milk and egggs"}));
    // Live spelling taken off the page as a switch begins; the page is checked again after it
    // only where the notes check as they are typed.
    TLiveSpelling::Detach(*FFrame.Editor);
    FFrame.SpellCheckSMI->SpellCheckSMIPopup();
    ASSERT_FALSE(FFrame.SpellCheckSMI->DictionaryItems().isEmpty());
    FFrame.SpellCheckSMI->DictMIClick(FFrame.SpellCheckSMI->DictionaryItems()[0]);
    FFrame.SpellCheckSMI->AllActiveDictMIClick();
    QApplication::processEvents();
    EXPECT_EQ(TLiveSpelling::Of(*FFrame.Editor) != nullptr, !Case.Marked.isEmpty());
    EXPECT_EQ(SpellMarkedWords(FFrame.Editor->document()), Case.Marked);
    FFrame.Done();
  }
  SetSpellDriver(nullptr);
}

TEST_F(RichEditFrameTest, TheTabKindSelectorSitsAtTheRulersCornerAndItsChoiceIsStoredWithTheTab)
{
  TNote* Note = NewNote({"One", "Two"});
  TNoteTab* Second = Note->GetTabs().Items(1);
  Second->SetMargin(nsBottom, TRVRulerItemSelector::riRightTab);
  Second->Store(false);
  FFrame.Load(Note);
  EXPECT_FALSE(FFrame.RulerSel->isVisible());
  TRichEditFrame::RulerExecute();
  ASSERT_TRUE(FFrame.RulerSel->isVisible());
  EXPECT_EQ(FFrame.RulerSel->geometry().topLeft(), QPoint(FFrame.RulerV->x() + 2, FFrame.RulerH->y() + 2));
  EXPECT_EQ(FFrame.RulerSel->size(), QSize(15, 15));

  // Each click goes on to the next kind and round again.
  const QPoint Inside = FFrame.RulerSel->rect().center();
  for (const int Expected : {TRVRulerItemSelector::riCenterTab, TRVRulerItemSelector::riRightTab,
                             TRVRulerItemSelector::riDecimalTab, TRVRulerItemSelector::riLeftTab,
                             TRVRulerItemSelector::riCenterTab})
  {
    QTest::mouseClick(FFrame.RulerSel, Qt::LeftButton, Qt::NoModifier, Inside);
    EXPECT_EQ(FFrame.RulerSel->ActiveItem(), Expected);
    EXPECT_EQ(TRichEditFrame::Margins().RulerItem, Expected);
  }
  // A right click chooses nothing.
  QTest::mouseClick(FFrame.RulerSel, Qt::RightButton, Qt::NoModifier, Inside);
  EXPECT_EQ(FFrame.RulerSel->ActiveItem(), TRVRulerItemSelector::riCenterTab);

  // Another tab shows its own kind; the first kept the one chosen on it.
  FFrame.SelectTab(1);
  EXPECT_EQ(FFrame.RulerSel->ActiveItem(), TRVRulerItemSelector::riRightTab);
  TNote* Stored = Reloaded(Note);
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(TNoteTabContent::Margins(*Stored->GetTabs().Items(0))[3], TRVRulerItemSelector::riCenterTab);

  // Rulers off: the selector goes with them and its kind is the first again.
  TRichEditFrame::RulerExecute();
  EXPECT_FALSE(FFrame.RulerSel->isVisible());
  EXPECT_EQ(TRichEditFrame::Margins().RulerItem, 0);
}

// Tab stops on the horizontal ruler with the mouse: placed at a click in the kind the corner
// square shows, dragged along, dragged off the ruler to go; each on the selected paragraphs as
// one step to undo, and stored with the tab.
TEST_F(RichEditFrameTest, TheRulerPlacesMovesAndRemovesTabStopsOfTheSelectedParagraphs)
{
  TRichEditFrame::SetMargins({});
  TNote* Note = NewNote({"a\tb\nc\td\ne\tf"},
                        "{\\rtf1\\pard a\\tab b\\par\\pard c\\tab d\\par\\pard\\tqr\\tx1500 e\\tab f\\par}");
  FFrame.Load(Note);
  TRichEditFrame::RulerExecute();
  QApplication::processEvents();
  ASSERT_TRUE(FFrame.RulerH->isVisible());
  QTextDocument& Page = *FFrame.Editor->document();
  ASSERT_EQ(Page.blockCount(), 3);
  // The first two paragraphs selected; the third keeps its own stop.
  QTextCursor Selection(&Page);
  Selection.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  Selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Selection);
  QTest::mouseClick(FFrame.RulerSel, Qt::LeftButton, Qt::NoModifier, FFrame.RulerSel->rect().center());
  ASSERT_EQ(TRichEditFrame::Margins().RulerItem, TRVRulerItemSelector::riCenterTab);

  // Where a place on the page, from the text's left edge, is on the ruler.
  TSclRVRuler* Ruler = FFrame.RulerH;
  const int TextStart = qRound(Ruler->StartMargin()) +
                        Ruler->mapFrom(&FFrame, FFrame.Editor->viewport()->mapTo(&FFrame, QPoint(0, 0))).x();
  const auto At = [&](int Place, int Y = 20) { return QPoint(TextStart + Place, Y); };
  const auto Drag = [&](QPoint From, QPoint To) {
    QTest::mousePress(Ruler, Qt::LeftButton, Qt::NoModifier, From);
    QMouseEvent Move(QEvent::MouseMove, QPointF(To), Ruler->mapToGlobal(QPointF(To)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(Ruler, &Move);
    QTest::mouseRelease(Ruler, Qt::LeftButton, Qt::NoModifier, To);
  };
  const auto Stops = [&](int Block) {
    QStringList Described;
    for (const QTextOption::Tab& Tab : FFrame.Editor->document()->findBlockByNumber(Block).blockFormat().tabPositions())
      Described << QString("%1%2").arg(Tab.type == QTextOption::CenterTab ? "C" : Tab.type == QTextOption::RightTab ? "R" : "L")
                     .arg(Tab.position);
    return Described.join(' ');
  };
  const auto AllStops = [&] { return Stops(0) + "|" + Stops(1) + "|" + Stops(2); };

  const struct
  {
    const char* What;
    std::function<void()> Do;
    const char* Expected;
  } Steps[] = {
    {"a click places a centred stop", [&] { QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, At(150)); },
     "C150|C150|R100"},
    {"a click on the margin places none", [&] { QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, At(-5)); },
     "C150|C150|R100"},
    {"a second stop stands in place order", [&] { QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, At(60)); },
     "C60 C150|C60 C150|R100"},
    {"the stop dragged along", [&] { Drag(At(150), At(200)); }, "C60 C200|C60 C200|R100"},
    {"dragged onto another, one stop stays there", [&] { Drag(At(60), At(200)); }, "C200|C200|R100"},
    {"dragged off the ruler it goes", [&] { Drag(At(200), At(200, -40)); }, "||R100"},
  };
  for (const auto& Step : Steps)
  {
    Step.Do();
    EXPECT_EQ(AllStops(), Step.Expected) << Step.What;
  }
  // Each change that placed, moved or removed a stop is one step back.
  for (const char* Expected : {"C200|C200|R100", "C60 C200|C60 C200|R100", "C60 C150|C60 C150|R100",
                               "C150|C150|R100", "||R100"})
  {
    FFrame.Editor->undo();
    EXPECT_EQ(AllStops(), Expected);
  }

  // Stored, the stops come back with the tab.
  FFrame.Editor->redo();
  ASSERT_TRUE(FFrame.Store());
  FFrame.Load(nullptr);
  FFrame.Load(Reloaded(Note));
  EXPECT_EQ(AllStops(), "C150|C150|R100");

  // A read-only tab keeps its stops: a click places none.
  TNote* Locked = NewNote({"a\tb"});
  Locked->GetTabs().Items(0)->SetStatusReadOnly(true);
  Locked->GetTabs().Items(0)->Store(false);
  FFrame.Load(Locked);
  QApplication::processEvents();
  QTest::mouseClick(Ruler, Qt::LeftButton, Qt::NoModifier, At(150));
  EXPECT_EQ(Stops(0), "");
  EXPECT_TRUE(Ruler->Tabs().isEmpty());
  EXPECT_FALSE(FFrame.Modified());
  TRichEditFrame::RulerExecute();
}

// Files dragged from another program over the page: the zones shown, and where the dropped files
// go by the zone they were dropped on.
class RichEditFrameDropTest : public RichEditFrameTest
{
protected:
  void SetUp() override
  {
    RichEditFrameTest::SetUp();
    QImage Picture(20, 10, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    ASSERT_TRUE(Picture.save(FDir.File("a.png")));
    ASSERT_TRUE(Picture.save(FDir.File("b.jpg")));
    ZelkTest::WriteFile(FDir.File("c.txt"), "text");
    // A picture's name with no picture in it.
    ZelkTest::WriteFile(FDir.File("fake.png"), "no picture");
    // No question waits for an answer: it is cancelled unless a test answers it.
    FFrame.AttachmFilesFrame1->OnAskAddMode = [](QWidget*, int&) { return false; };
  }
  QMimeData* Files(const QStringList& Names)
  {
    auto* Data = new QMimeData;
    QList<QUrl> Urls;
    for (const QString& Name : Names)
      Urls << QUrl::fromLocalFile(FDir.File(Name));
    Data->setUrls(Urls);
    FData.reset(Data);
    return Data;
  }
  // Enters the page with the files, the pointer at Point of the viewport, the button held.
  void Enter(const QStringList& Names, const QPoint& Point = QPoint(5, 5))
  {
    QWidget* View = FFrame.Editor->viewport();
    QCursor::setPos(View->mapToGlobal(Point));
    QDragEnterEvent Event(Point, Qt::CopyAction, Files(Names), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View, &Event);
  }
  // Moves to the zone (none: the viewport's point) and drops there.
  void DropOn(TDropForm* Zone, const QPoint& Point = QPoint(5, 5))
  {
    QWidget* Target = Zone ? static_cast<QWidget*>(Zone) : FFrame.Editor->viewport();
    const QPoint Local = Zone ? Zone->rect().center() : Point;
    QCursor::setPos(Target->mapToGlobal(Local));
    QDragMoveEvent Move(Local, Qt::CopyAction, FData.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Move);
    QDropEvent Drop(Local, Qt::CopyAction, FData.get(), Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Drop);
    QApplication::processEvents();
  }
  std::vector<TDropForm*> Shown() const
  {
    std::vector<TDropForm*> Zones;
    for (TDropForm* Zone : {FFrame.DropInlineForm(), FFrame.DropAttachForm(), FFrame.DropLinkForm()})
      if (Zone->isVisible())
        Zones.push_back(Zone);
    return Zones;
  }
  int Pictures() const
  {
    int Count = 0;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      for (auto It = Block.begin(); !It.atEnd(); ++It)
        Count += It.fragment().charFormat().isImageFormat() ? It.fragment().length() : 0;
    return Count;
  }

  ZelkTest::TempDir FDir;
  std::unique_ptr<QMimeData> FData;
};

TEST_F(RichEditFrameDropTest, PicturesGetThreeZonesAndOtherFilesTwoLaidOutOverThePage)
{
  FFrame.Load(NewNote({"Milk"}));
  const QRect View = FFrame.Editor->viewport()->rect();
  const QPoint Origin = FFrame.Editor->viewport()->mapTo(&FFrame, QPoint(20, 0));
  const int Width = View.width() - 40;

  Enter({"a.png", "b.jpg"});
  const int Third = (View.height() - 80) / 3;
  EXPECT_EQ(Shown(), (std::vector<TDropForm*>{FFrame.DropInlineForm(), FFrame.DropAttachForm(), FFrame.DropLinkForm()}));
  EXPECT_EQ(FFrame.DropInlineForm()->geometry(), QRect(Origin + QPoint(0, 20), QSize(Width, Third)));
  EXPECT_EQ(FFrame.DropAttachForm()->geometry(), QRect(Origin + QPoint(0, 40 + Third), QSize(Width, Third)));
  EXPECT_EQ(FFrame.DropLinkForm()->geometry(), QRect(Origin + QPoint(0, 60 + 2 * Third), QSize(Width, Third)));
  // Off the zones two pictures are asked about; cancelled, nothing changes.
  DropOn(nullptr);
  EXPECT_TRUE(Shown().empty());
  EXPECT_FALSE(FFrame.Modified());

  // A picture and another file: no zone for the text.
  Enter({"a.png", "c.txt"});
  const int Half = (View.height() - 60) / 2;
  EXPECT_EQ(Shown(), (std::vector<TDropForm*>{FFrame.DropAttachForm(), FFrame.DropLinkForm()}));
  EXPECT_EQ(FFrame.DropAttachForm()->geometry(), QRect(Origin + QPoint(0, 20), QSize(Width, Half)));
  EXPECT_EQ(FFrame.DropLinkForm()->geometry(), QRect(Origin + QPoint(0, 40 + Half), QSize(Width, Half)));
  // A drag that leaves the page takes the zones with it.
  QCursor::setPos(FFrame.mapToGlobal(QPoint(-50, -50)));
  QDragLeaveEvent Leave;
  QApplication::sendEvent(FFrame.Editor->viewport(), &Leave);
  EXPECT_TRUE(Shown().empty());

  // A drag of no files is the editor's own.
  auto* Text = new QMimeData;
  Text->setText("words");
  FData.reset(Text);
  QDragEnterEvent Plain(QPoint(5, 5), Qt::CopyAction, Text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(FFrame.Editor->viewport(), &Plain);
  EXPECT_TRUE(Shown().empty());
}

TEST_F(RichEditFrameDropTest, DroppedFilesGoIntoTheTextOrToTheStripByTheirZone)
{
  const int Ask = -2;
  const struct
  {
    QStringList Files;
    int Zone;  // 0 text, 1 attach, 2 link, -1 none
    int Pictures;
    int Mode;  // how the strip took the files; -1 not given to it, Ask asked
    int Attached;
  } Cases[] = {
    {{"a.png", "b.jpg"}, 0, 2, -1, 0},
    {{"a.png", "b.jpg"}, 1, 0, TAttachmentsFrame::amAttach, 2},
    {{"a.png", "c.txt"}, 2, 0, TAttachmentsFrame::amLink, 2},
    // Off the zones one picture goes into the text, anything else is asked about.
    {{"a.png"}, -1, 1, -1, 0},
    {{"a.png", "b.jpg"}, -1, 0, Ask, 2},
    {{"c.txt"}, -1, 0, Ask, 1},
    // A picture's name on something else: nothing goes into the text.
    {{"fake.png"}, 0, 0, -1, 0},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE((Case.Files.join(',') + " zone " + QString::number(Case.Zone)).toStdString());
    TNote* Note = NewNote({"Milk"});
    FFrame.Load(Note);
    int Asked = -1;
    FFrame.AttachmFilesFrame1->OnAskAddMode = [&](QWidget*, int& Mode) {
      Asked = Ask;
      Mode = TAttachmentsFrame::amLink;
      return true;
    };
    Enter(Case.Files);
    TDropForm* Zones[] = {FFrame.DropInlineForm(), FFrame.DropAttachForm(), FFrame.DropLinkForm()};
    DropOn(Case.Zone >= 0 ? Zones[Case.Zone] : nullptr, QPoint(5, FFrame.Editor->viewport()->height() - 5));
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(Pictures(), Case.Pictures);
    EXPECT_EQ(FFrame.Modified(), Case.Pictures > 0);
    EXPECT_EQ(Asked == Ask, Case.Mode == Ask);
    TAttachmentList Stored(FVault.DB(), Note->GetidItem());
    Stored.Load(false);
    EXPECT_EQ(Stored.Count(), Case.Attached);
    if (Case.Attached > 0)
    {
      EXPECT_EQ(Stored.Get(0)->IsLinked(), Case.Mode != TAttachmentsFrame::amAttach);
    }
    // The pictures are the tab's own and come back with it.
    ASSERT_TRUE(FFrame.Store());
    FFrame.Done();
    FFrame.Load(Reloaded(Note));
    EXPECT_EQ(Pictures(), Case.Pictures);
    FFrame.Done();
  }
}

TEST(RichEditFrameZoom, ButtonsStepToTheNextTenWithinTheLimits)
{
  struct TCase
  {
    int From;
    bool Up;
    int To;
  };
  const TCase Cases[] = {
    {95, true, 100}, {95, false, 90}, {100, true, 110}, {100, false, 90},
    {10, false, 10}, {500, true, 500}, {495, true, 500}, {15, false, 10},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TRichEditFrame::ZoomStep(Case.From, Case.Up), Case.To) << Case.From << (Case.Up ? " up" : " down");
}

TEST(RichEditFrameZoom, TheSliderMapsToTheZoomAndSnapsToTheMiddle)
{
  struct TCase
  {
    int Position;
    int Zoom;
  };
  // A thirtieth of the range is 33 positions: 467 and 533 lie just inside it.
  const TCase Cases[] = {
    {0, 10}, {500, 100}, {1000, 500}, {250, 55}, {750, 300},
    {467, 100}, {533, 100}, {466, 93}, {534, 127}, {-5, 10}, {1200, 500},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TRichEditFrame::ZoomOfSlider(Case.Position), Case.Zoom) << Case.Position;
  for (const int Zoom : {10, 100, 500})
    EXPECT_EQ(TRichEditFrame::ZoomOfSlider(TRichEditFrame::SliderOfZoom(Zoom)), Zoom);
}

TEST_F(RichEditFrameTest, TheZoomPanelIsSharedByEveryFrame)
{
  TRichEditFrame Other;
  FFrame.SetZoom(100);
  FFrame.Load(NewNote({"a"}));
  FFrame.ZoomInBtn->click();
  FFrame.ZoomInBtn->click();
  EXPECT_EQ(FFrame.ZoomLbl->text(), "120%");
  EXPECT_EQ(TRichEditFrame::Zoom(), 120);
  EXPECT_EQ(Other.ZoomLbl->text(), "120%");
  FFrame.SetZoom(1000);
  EXPECT_EQ(TRichEditFrame::Zoom(), 500);
  EXPECT_FALSE(FFrame.ZoomInBtn->isEnabled());
  FFrame.SetZoom(100);
}

// The zoom panel takes the theme's shade.
TEST_F(RichEditFrameTest, TheZoomPanelTakesTheThemesShade)
{
  struct TCase
  {
    int Theme;
    QColor Shade;
  };
  const int Before = Params::Options.Theme;
  for (const TCase Case : {TCase{0, QColor(0xf5, 0xf5, 0xf5)}, TCase{1, QColor(0x14, 0x14, 0x14)}})
  {
    SCOPED_TRACE(Case.Theme);
    Params::Options.Theme = Case.Theme;
    TRichEditFrame Frame;
    Frame.resize(600, 300);
    Frame.Load(NewNote({"a"}));
    const QImage Panel = Frame.ZoomPnl->grab().toImage();
    EXPECT_EQ(Panel.pixelColor(1, 1), Case.Shade);
    const QImage Button = Frame.ZoomInBtn->grab().toImage();
    EXPECT_EQ(Button.pixelColor(Button.width() / 4, Button.height() / 2), Case.Shade);
    Frame.Done();
  }
  Params::Options.Theme = Before;
}

// The ruler's marks of the paragraph's indents, dragged, indent the paragraphs of the selection
// as one step to undo; its right indent mark stays at the text's right edge.
TEST_F(RichEditFrameTest, TheRulersIndentMarksIndentTheSelectedParagraphs)
{
  TRichEditFrame::SetMargins({});
  FFrame.Load(NewNote({"first\nsecond\nthird"}));
  TRichEditFrame::RulerExecute();
  QApplication::processEvents();
  QTextCursor Selection(FFrame.Editor->document());
  Selection.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Selection);
  TSclRVRuler& Ruler = *FFrame.RulerH;
  const double Scale = FFrame.Editor->logicalDpiX() / 96.0;
  const auto At = [&](double Page, int Y) {
    return QPoint(qRound(Ruler.mapFrom(&FFrame, FFrame.Editor->viewport()->mapTo(&FFrame, QPoint(0, 0))).x() +
                         Page * Scale),
                  Y);
  };
  const auto Drag = [&](const QPoint& From, int Dx) {
    QTest::mousePress(&Ruler, Qt::LeftButton, Qt::NoModifier, From);
    QMouseEvent Move(QEvent::MouseMove, QPointF(From + QPoint(Dx, 0)), Ruler.mapToGlobal(QPointF(From + QPoint(Dx, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Ruler, &Move);
    QTest::mouseRelease(&Ruler, Qt::LeftButton, Qt::NoModifier, From + QPoint(Dx, 0));
  };
  // The left indent's mark stands on the bottom at the text's start.
  Drag(At(15, Ruler.height() - 3), qRound(30 * Scale));
  QTextDocument& Page = *FFrame.Editor->document();
  EXPECT_EQ(Page.findBlockByNumber(0).blockFormat().leftMargin(), 30);
  EXPECT_EQ(Page.findBlockByNumber(1).blockFormat().leftMargin(), 30);
  EXPECT_EQ(Page.findBlockByNumber(2).blockFormat().leftMargin(), 0);
  EXPECT_EQ(TRichEditFrame::Margins().Left, 0) << "the page's margin moved instead";
  // The first line's mark hangs from the top at the left indent.
  Drag(At(45, 3), qRound(-20 * Scale));
  EXPECT_EQ(Page.findBlockByNumber(0).blockFormat().textIndent(), -20);
  FFrame.Editor->undo();
  FFrame.Editor->undo();
  EXPECT_EQ(Page.findBlockByNumber(0).blockFormat().leftMargin(), 0);
  EXPECT_EQ(Page.findBlockByNumber(0).blockFormat().textIndent(), 0);
  TRichEditFrame::RulerExecute();
}

// A click on the percentage offers 75, 100 and 200 %, each setting every page's zoom.
TEST_F(RichEditFrameTest, TheZoomMenuSetsItsSizes)
{
  TRichEditFrame Other;
  FFrame.Load(NewNote({"a"}));
  QTest::mouseClick(FFrame.ZoomLbl, Qt::LeftButton);
  ASSERT_TRUE(FFrame.ScalePM->isVisible());
  const QList<QAction*> Sizes = FFrame.ScalePM->actions();
  ASSERT_EQ(Sizes.size(), 3);
  const int Zooms[] = {75, 100, 200};
  for (int I = 0; I < 3; ++I)
  {
    EXPECT_EQ(Sizes[I]->text(), QStringLiteral("%1%").arg(Zooms[I]));
    Sizes[I]->trigger();
    EXPECT_EQ(TRichEditFrame::Zoom(), Zooms[I]);
    EXPECT_EQ(Other.ZoomLbl->text(), QStringLiteral("%1%").arg(Zooms[I]));
  }
  FFrame.ScalePM->hide();
  FFrame.SetZoom(100);
}

// The zoom scales what the page shows, sizes of its own included, and never what it holds.
TEST_F(RichEditFrameTest, TheZoomScalesThePageButNotTheStoredText)
{
  // A 20 pt run in a paragraph of its own, then a table of one two-inch column and a line.
  const QByteArray Rtf = "{\\rtf1\\ansi {\\fs40 Big}\\par\\trowd\\cellx2880 A\\cell\\row\\pard small\\par}";
  TRichEditFrame::SetWordWrap(false);
  FFrame.SetZoom(100);
  TNote* Note = NewNote({"Big\nA\nsmall"}, Rtf);
  FFrame.Load(Note);
  QApplication::processEvents();
  QTextDocument& Page = *FFrame.Editor->document();
  QAbstractTextDocumentLayout& Layout = *Page.documentLayout();
  const QTextBlock BigBlock = Page.firstBlock();
  ASSERT_EQ(BigBlock.text(), "Big");
  const QList<QTextFrame*> Frames = Page.rootFrame()->childFrames();
  ASSERT_EQ(Frames.size(), 1);
  QTextTable* Table = qobject_cast<QTextTable*>(Frames[0]);
  ASSERT_NE(Table, nullptr);
  // And a picture of 40 by 20 pixels in a paragraph of its own at the end.
  QImage Picture(40, 20, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  Page.addResource(QTextDocument::ImageResource, QUrl("zoomed.png"), Picture);
  QTextCursor AtEnd(&Page);
  AtEnd.movePosition(QTextCursor::End);
  AtEnd.insertBlock();
  QTextImageFormat PictureFormat;
  PictureFormat.setName("zoomed.png");
  PictureFormat.setWidth(40);
  PictureFormat.setHeight(20);
  AtEnd.insertImage(PictureFormat);
  const QTextBlock PictureBlock = Page.lastBlock();
  Page.setModified(false);
  const auto BigHeight = [&] { return Layout.blockBoundingRect(BigBlock).height(); };
  const auto TableWidth = [&] { return Layout.frameBoundingRect(Table).width(); };
  const auto PictureWidth = [&] { return PictureBlock.layout()->lineAt(0).naturalTextWidth(); };
  // Measured on the page laid out afresh, as a change of zoom lays it out.
  Page.markContentsDirty(0, Page.characterCount());
  const qreal Height100 = BigHeight();
  const qreal Width100 = TableWidth();
  ASSERT_NEAR(PictureWidth(), 40, 1);
  const QByteArray Held = DocumentToRTF(Page);

  struct TCase
  {
    int Zoom;
    qreal Ratio;
  };
  const TCase Cases[] = {{200, 2.0}, {100, 1.0}, {50, 0.5}, {500, 5.0}, {100, 1.0}};
  for (const TCase& Case : Cases)
  {
    FFrame.SetZoom(Case.Zoom);
    QApplication::processEvents();
    EXPECT_NEAR(BigHeight() / Height100, Case.Ratio, 0.1 * Case.Ratio) << Case.Zoom;
    EXPECT_NEAR(TableWidth() / Width100, Case.Ratio, 0.1 * Case.Ratio) << Case.Zoom;
    EXPECT_NEAR(PictureWidth() / 40, Case.Ratio, 0.1 * Case.Ratio) << Case.Zoom;
    EXPECT_EQ(DocumentToRTF(Page), Held) << Case.Zoom;
    EXPECT_FALSE(FFrame.Modified()) << Case.Zoom;
  }

  // Typed at 200 %, the run keeps its own size when stored.
  FFrame.SetZoom(200);
  QTextCursor End(BigBlock);
  End.movePosition(QTextCursor::EndOfBlock);
  FFrame.Editor->setTextCursor(End);
  FFrame.Editor->setFocus();
  QTest::keyClicks(FFrame.Editor, "ger");
  ASSERT_TRUE(FFrame.Store());
  FFrame.SetZoom(100);
  const QByteArray Stored = Reloaded(Note)->GetTabs().Items(0)->GetFormatedText().data();
  EXPECT_TRUE(Stored.contains("\\fs40 Bigger")) << Stored.constData();
  EXPECT_FALSE(Stored.contains("\\fs80")) << Stored.constData();
  TRichEditFrame::SetWordWrap(false);
}
}  // namespace

// Each tab shown is read into a page of its own: that page takes the zoom of the moment, and
// undo there never takes back what was read.
TEST_F(RichEditFrameTest, ATabShownWhileZoomedIsLaidOutAtTheZoomAndUndoKeepsWhatWasRead)
{
  const QByteArray Rtf = "{\\rtf1\\ansi {\\fs40 Big}\\par}";
  const auto FirstLineHeight = [&] {
    QTextDocument& Page = *FFrame.Editor->document();
    return Page.documentLayout()->blockBoundingRect(Page.firstBlock()).height();
  };
  struct TCase
  {
    int Zoom;
    qreal Ratio;
  };
  const TCase Cases[] = {{100, 1.0}, {200, 2.0}, {50, 0.5}};
  qreal Height100 = 0;
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Zoom);
    FFrame.SetZoom(Case.Zoom);
    FFrame.Load(NewNote({"Big", "other"}, Rtf));
    QApplication::processEvents();
    if (Case.Zoom == 100)
      Height100 = FirstLineHeight();
    EXPECT_NEAR(FirstLineHeight() / Height100, Case.Ratio, 0.1 * Case.Ratio);
    // Shown again after another tab.
    FFrame.SelectTab(1);
    FFrame.SelectTab(0);
    EXPECT_NEAR(FirstLineHeight() / Height100, Case.Ratio, 0.1 * Case.Ratio);

    TypeAtEnd("x");
    QTest::keyClick(FFrame.Editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(FFrame.Editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(FFrame.Editor->toPlainText(), "Big");
    EXPECT_FALSE(FFrame.Modified());
    FFrame.Done();
  }
  FFrame.SetZoom(100);
}

// The page paints the colour of the tab shown under its text, or the window's for a tab
// without one, also after a tab of another colour.
TEST_F(RichEditFrameTest, ThePagePaintsTheColourOfTheTabShown)
{
  TNote* Note = NewNote({"coloured", "plain"});
  Note->GetTabs().Items(0)->SetBackColor(0x00FFEEDD);
  Note->GetTabs().Items(0)->Store(false);
  FFrame.Load(Note);
  const auto Painted = [&] {
    QApplication::processEvents();
    const QImage Page = FFrame.Editor->viewport()->grab().toImage();
    return Page.pixelColor(Page.width() - 5, Page.height() - 5);
  };
  EXPECT_EQ(Painted(), QColor(0xDD, 0xEE, 0xFF));
  FFrame.SelectTab(1);
  EXPECT_EQ(Painted(), QApplication::palette().color(QPalette::Base));
  FFrame.SelectTab(0);
  EXPECT_EQ(Painted(), QColor(0xDD, 0xEE, 0xFF));
}

namespace
{
// A picture of one colour, Width by Height pixels, in a paragraph of its own at the end of the
// document, shown at the size given (0: its own).
void AddPicture(QTextDocument& Page, const QString& Name, int Width, int Height, int ShownWidth = 0, int ShownHeight = 0)
{
  QImage Picture(Width, Height, QImage::Format_RGB32);
  Picture.fill(Qt::darkCyan);
  Page.addResource(QTextDocument::ImageResource, QUrl(Name), Picture);
  QTextCursor AtEnd(&Page);
  AtEnd.movePosition(QTextCursor::End);
  if (!Page.isEmpty())
    AtEnd.insertBlock();
  QTextImageFormat Format;
  Format.setName(Name);
  if (ShownWidth > 0)
  {
    Format.setWidth(ShownWidth);
    Format.setHeight(ShownHeight);
  }
  AtEnd.insertImage(Format);
}

// The width and height the page shows the picture of a paragraph at.
QSizeF ShownSize(const QTextBlock& Block)
{
  const QTextLine Line = Block.layout()->lineAt(0);
  return QSizeF(Line.naturalTextWidth(), Line.ascent());
}
}

// Pictures the user did not size show no wider than the text on a page as wide as the window,
// at their own size otherwise; one the user sized keeps that size, also after a store and a
// reload; the stored sizes never change by the mode.
TEST_F(RichEditFrameTest, PicturesShowByThePagesModeAndTheUsersSize)
{
  QTextDocument Made;
  AddPicture(Made, "wide.png", 1000, 100);
  AddPicture(Made, "sized.png", 600, 60, 300, 30);
  AddPicture(Made, "small.png", 40, 20);
  TNote* Note = NewNote({""}, DocumentToRTF(Made));
  Note->GetTabs().Items(0)->SetResizedImages("1");
  Note->GetTabs().Items(0)->Store(false);

  struct TCase
  {
    const char* Name;
    bool Wrap;
    bool Reload;
  };
  const TCase Cases[] = {
    {"not wrapped", false, false}, {"wrapped", true, false}, {"wrapped, stored and read again", true, true},
    {"not wrapped again", false, false}};
  QByteArray Held;
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRichEditFrame::SetWordWrap(Case.Wrap);
    if (Case.Reload || FFrame.Note() == nullptr)
    {
      if (FFrame.Note())
      {
        ASSERT_TRUE(FFrame.Store());
        FFrame.Done();
      }
      FFrame.Load(Reloaded(Note));
    }
    QApplication::processEvents();
    QTextDocument& Page = *FFrame.Editor->document();
    if (Held.isEmpty())
      Held = DocumentToRTF(Page);
    const QTextBlock Wide = Page.firstBlock();
    const QTextBlock Sized = Wide.next();
    const QTextBlock Small = Sized.next();
    // The text's width: the page's text width less the inset on its left.
    const qreal Column = FFrame.Editor->lineWrapColumnOrWidth() - 15;
    if (Case.Wrap)
    {
      EXPECT_NEAR(ShownSize(Wide).width(), Column, 2);
      EXPECT_NEAR(ShownSize(Wide).height(), 100 * Column / 1000, 2);
      EXPECT_FALSE(FFrame.Editor->horizontalScrollBar()->isVisible());
    }
    else
    {
      EXPECT_NEAR(ShownSize(Wide).width(), 1000, 1);
      EXPECT_TRUE(FFrame.Editor->horizontalScrollBar()->isVisible());
    }
    EXPECT_NEAR(ShownSize(Sized).width(), 300, 1);
    EXPECT_NEAR(ShownSize(Sized).height(), 30, 1);
    EXPECT_NEAR(ShownSize(Small).width(), 40, 1);
    EXPECT_EQ(FFrame.ResizedPictures().size(), 1);
    EXPECT_FALSE(FFrame.Modified());
    EXPECT_EQ(DocumentToRTF(Page), Held);
  }
  ASSERT_TRUE(FFrame.Store());
  // The frame lets the note it shows go before that note is read afresh in its place.
  FFrame.Done();
  EXPECT_EQ(Reloaded(Note)->GetTabs().Items(0)->FResizedImages, "1");
}

// A picture clicked shows its size handles; the corner dragged sizes it keeping its shape, as one
// step to undo, and the picture counts as sized by the user from then on.
TEST_F(RichEditFrameTest, ASizeHandleDraggedSizesThePictureForTheUser)
{
  QTextDocument Made;
  AddPicture(Made, "picture.png", 200, 100);
  TNote* Note = NewNote({""}, DocumentToRTF(Made));
  FFrame.Load(Note);
  QApplication::processEvents();
  QWidget* Viewport = FFrame.Editor->viewport();
  const QTextBlock Block = FFrame.Editor->document()->firstBlock();
  const QPointF Origin = Block.layout()->position();
  QTest::mouseClick(Viewport, Qt::LeftButton, Qt::NoModifier, (Origin + QPointF(100, 50)).toPoint());
  QApplication::processEvents();
  TPictureHandle* Corner = FFrame.SizeHandles[2];
  ASSERT_TRUE(Corner->isVisible());
  EXPECT_NEAR(Corner->geometry().center().x(), Origin.x() + 200, 2);

  const QPoint From = Corner->mapToGlobal(QPoint(3, 3));
  const auto Send = [&](QEvent::Type Type, const QPoint& Global, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, QPointF(Corner->mapFromGlobal(Global)), QPointF(Global), Qt::LeftButton, Buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(Corner, &Event);
  };
  Send(QEvent::MouseButtonPress, From, Qt::LeftButton);
  Send(QEvent::MouseMove, From + QPoint(100, 7), Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, From + QPoint(100, 7), Qt::NoButton);
  QApplication::processEvents();
  EXPECT_NEAR(ShownSize(Block).width(), 300, 1);
  EXPECT_NEAR(ShownSize(Block).height(), 150, 1);
  EXPECT_TRUE(FFrame.Modified());
  EXPECT_EQ(FFrame.ResizedPictures().size(), 1);
  ASSERT_TRUE(FFrame.Store());
  EXPECT_EQ(Reloaded(Note)->GetTabs().Items(0)->FResizedImages, "0");

  FFrame.Editor->undo();
  QApplication::processEvents();
  EXPECT_NEAR(ShownSize(Block).width(), 200, 1);
}

// Undo and redo pass the text's steps and the page colour's in the order they were made, and the
// vault holds the colour the page shows after each.
TEST_F(RichEditFrameTest, UndoAndRedoStepThroughTypingAndThePageColourInOrder)
{
  TNote* Note = NewNote({""});
  FFrame.Load(Note);
  const auto PageColour = [&] { return FFrame.Editor->palette().color(QPalette::Base); };
  const QColor Window = PageColour();
  const auto StoredColour = [&] {
    const TNote* Stored = Reloaded(Note);
    return Stored ? Stored->GetTabs().Items(0)->FBackColor : 0;
  };
  FFrame.SetLastColors(clWindowText, clNone, clNone, clRed);
  TypeAtEnd("one");
  FFrame.PageColorMIClick();
  TypeAtEnd(" two");
  struct Step
  {
    const char* Name;
    void (TRichEditFrame::*Command)();
    const char* Text;
    QColor Page;
    uint32_t Stored;
  };
  const Step Steps[] = {
    {"undo the typing after the colour", &TRichEditFrame::UndoExecute, "one", Qt::red, clRed},
    {"undo the colour", &TRichEditFrame::UndoExecute, "one", Window, NoteTabNoColor},
    {"redo the colour", &TRichEditFrame::RedoExecute, "one", Qt::red, clRed},
    {"redo the typing", &TRichEditFrame::RedoExecute, "one two", Qt::red, clRed},
  };
  for (const Step& S : Steps)
  {
    FFrame.Editor->setFocus();
    (FFrame.*S.Command)();
    EXPECT_EQ(FFrame.Editor->toPlainText(), S.Text) << S.Name;
    EXPECT_EQ(PageColour(), S.Page) << S.Name;
    EXPECT_EQ(StoredColour(), S.Stored) << S.Name;
  }
}

TEST_F(RichEditFrameTest, AColourSetAfterAnUndoDropsEverythingThatCouldBeRedone)
{
  TNote* Note = NewNote({""});
  FFrame.Load(Note);
  FFrame.SetLastColors(clWindowText, clNone, clNone, clRed);
  FFrame.PageColorMIClick();
  TypeAtEnd("typed");
  FFrame.UndoExecute();
  FFrame.UndoExecute();
  ASSERT_EQ(FFrame.BCRedoStack().size(), 1u);
  ASSERT_TRUE(FFrame.Editor->document()->isRedoAvailable());
  FFrame.SetLastColors(clWindowText, clNone, clNone, clBlue);
  FFrame.PageColorMIClick();
  EXPECT_TRUE(FFrame.BCRedoStack().empty());
  EXPECT_FALSE(FFrame.Editor->document()->isRedoAvailable());
  FFrame.RedoExecute();
  EXPECT_EQ(FFrame.Editor->toPlainText(), "");
  EXPECT_EQ(FFrame.Editor->palette().color(QPalette::Base), QColor(Qt::blue));
  // Undo takes the blue back to the page before it, which had no colour of its own.
  FFrame.UndoExecute();
  EXPECT_EQ(Reloaded(Note)->GetTabs().Items(0)->FBackColor, NoteTabNoColor);
}

TEST_F(RichEditFrameTest, CutDeletesOnlyWhatTheCopyPutOnTheClipboard)
{
  TNote* Note = NewNote({"keep this"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  FFrame.Editor->selectAll();
  FFrame.OnCopy = [] { return false; };
  FFrame.CutExecute();
  EXPECT_EQ(FFrame.Editor->toPlainText(), "keep this") << "a failed copy deletes nothing";
  FFrame.OnCopy = nullptr;
  FFrame.CutExecute();
  EXPECT_EQ(FFrame.Editor->toPlainText(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep this");
}

// A step that changed formats only puts the caret back where it was, not at the change.
TEST_F(RichEditFrameTest, UndoKeepsTheCaretAtItsCharacter)
{
  TNote* Note = NewNote({"hello world"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  QTextCursor Word(FFrame.Editor->document());
  Word.setPosition(6);
  Word.setPosition(11, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Word);
  FFrame.FontStyleBtnClick(-450);
  QTextCursor Caret(FFrame.Editor->document());
  Caret.setPosition(2);
  FFrame.Editor->setTextCursor(Caret);
  FFrame.UndoExecute();
  EXPECT_EQ(FFrame.Editor->textCursor().position(), 2);
  QTextCursor Bold(FFrame.Editor->document());
  Bold.setPosition(8);
  EXPECT_NE(Bold.charFormat().fontWeight(), QFont::Bold) << "the bold was taken back";
}

// The toolbar shows the caret's styles, and a button or key gives the selection its style.
TEST_F(RichEditFrameTest, TheStyleButtonsShowAndSetTheSelectionsStyle)
{
  TNote* Note = NewNote({"Hello world"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  FFrame.Editor->moveCursor(QTextCursor::End);
  QTest::keyClick(FFrame.Editor, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(FFrame.Editor, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(FFrame.Bold->isChecked());
  QTextCursor At(FFrame.Editor->document());
  At.setPosition(3);
  EXPECT_EQ(At.charFormat().fontWeight(), QFont::Bold);
  QTest::keyClick(FFrame.Editor, Qt::Key_X, Qt::AltModifier);
  EXPECT_TRUE(FFrame.Strike->isChecked());
  FFrame.Superscript->trigger();
  At.setPosition(3);
  EXPECT_EQ(At.charFormat().baselineOffset(), 36);
  EXPECT_EQ(At.charFormat().fontPointSize(), 9);
  EXPECT_TRUE(FFrame.Superscript->isChecked());
  // Three steps to undo, in order.
  FFrame.UndoExecute();
  At.setPosition(3);
  EXPECT_EQ(At.charFormat().baselineOffset(), 0);
  FFrame.UndoExecute();
  At.setPosition(3);
  EXPECT_FALSE(At.charFormat().fontStrikeOut());
  EXPECT_EQ(At.charFormat().fontWeight(), QFont::Bold);
}

// Raised text in the first line gets room above it once the command is over, and the room
// comes and goes with the command's step to undo.
TEST_F(RichEditFrameTest, RaisedTextGetsItsRoomWithItsStep)
{
  TNote* Note = NewNote({"Hello world\nsecond line"});
  FFrame.Load(Note);
  QTextDocument* Document = FFrame.Editor->document();
  auto FirstLineRoom = [Document] { return Document->begin().blockFormat().lineHeightType(); };
  EXPECT_EQ(FirstLineRoom(), QTextBlockFormat::SingleHeight);
  QTextCursor World(Document);
  World.setPosition(6);
  World.setPosition(11, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(World);
  FFrame.Superscript->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(FirstLineRoom(), QTextBlockFormat::MinimumHeight);
  EXPECT_EQ(Document->findBlockByNumber(1).blockFormat().lineHeightType(), QTextBlockFormat::SingleHeight);
  FFrame.UndoExecute();
  QCoreApplication::processEvents();
  EXPECT_EQ(FirstLineRoom(), QTextBlockFormat::SingleHeight);
  EXPECT_FALSE(Document->isUndoAvailable());
  FFrame.RedoExecute();
  QCoreApplication::processEvents();
  EXPECT_EQ(FirstLineRoom(), QTextBlockFormat::MinimumHeight);
  EXPECT_FALSE(Document->isRedoAvailable());
}

TEST_F(RichEditFrameTest, TheSizeBoxTakesOnlyASizeFrom1To200)
{
  TNote* Note = NewNote({"sized"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  FFrame.Editor->selectAll();
  QStringList Refused;
  FFrame.OnSizeRefused = [&](const QString& Typed) { Refused << Typed; };
  const auto SizeOfText = [&] {
    QTextCursor At(FFrame.Editor->document());
    At.setPosition(2);
    return At.charFormat().fontPointSize();
  };
  for (const char* Typed : {"18", "0", "-3", "100000", "big", "200"})
  {
    FFrame.FontSizeCB->setEditText(Typed);
    FFrame.FontSizeCBChange();
  }
  EXPECT_EQ(Refused, QStringList({"0", "-3", "100000", "big"}));
  EXPECT_EQ(SizeOfText(), 200);
  FFrame.FontSizeCB->setEditText("7");
  FFrame.FontSizeCBChange();
  EXPECT_EQ(SizeOfText(), 7);
  FFrame.FontSizeCB->setEditText("0");
  FFrame.FontSizeCBChange();
  EXPECT_EQ(SizeOfText(), 7) << "a refused size keeps the text's";
  EXPECT_EQ(FFrame.FontSizeCB->currentText(), "7") << "and the box shows it again";
}

TEST_F(RichEditFrameTest, AFontNotInTheListIsAppliedAndLeavingTheBoxShowsTheLastListedOne)
{
  TNote* Note = NewNote({"fonts"});
  FFrame.Load(Note);
  ASSERT_GT(FFrame.FontsCB->count(), 0);
  FFrame.Editor->setFocus();
  FFrame.Editor->selectAll();
  const QString Listed = FFrame.FontsCB->itemText(0);
  FFrame.FontsCB->setFocus();
  FFrame.FontsCB->setEditText(Listed);
  FFrame.FontsCBChange();
  FFrame.FontsCB->setFocus();
  FFrame.FontsCB->setEditText("No Such Font Here");
  FFrame.FontsCBChange();
  QTextCursor At(FFrame.Editor->document());
  At.setPosition(2);
  EXPECT_EQ(At.charFormat().fontFamilies().toStringList(), QStringList{"No Such Font Here"});
  FFrame.FontsCBExit();
  EXPECT_EQ(FFrame.FontsCB->currentText(), Listed);
}

TEST_F(RichEditFrameTest, InABulletedParagraphTheIndentButtonsChangeTheListLevel)
{
  TNote* Note = NewNote({"item"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  QTextCursor Cursor = FFrame.Editor->textCursor();
  QTextListFormat Bullets;
  Bullets.setStyle(QTextListFormat::ListDisc);
  Bullets.setIndent(1);
  Cursor.createList(Bullets);
  FFrame.Editor->setTextCursor(Cursor);
  FFrame.RichViewEditCurParaStyleChanged();
  ASSERT_TRUE(FFrame.Bullets->isChecked());
  FFrame.IndentRight->trigger();
  EXPECT_EQ(FFrame.Editor->textCursor().currentList()->format().indent(), 2);
  EXPECT_EQ(FFrame.Editor->textCursor().blockFormat().leftMargin(), 0) << "the paragraph keeps its indent";
  FFrame.IndentLeft->trigger();
  EXPECT_EQ(FFrame.Editor->textCursor().currentList()->format().indent(), 1);
  // Outside lists the button indents the paragraph.
  FFrame.Editor->moveCursor(QTextCursor::End);
  QTest::keyClick(FFrame.Editor, Qt::Key_Return);
  QTest::keyClick(FFrame.Editor, Qt::Key_Return);
  FFrame.RichViewEditCurParaStyleChanged();
  ASSERT_FALSE(FFrame.Bullets->isChecked());
  FFrame.IndentRight->trigger();
  EXPECT_EQ(FFrame.Editor->textCursor().blockFormat().leftMargin(), 20);
}

// Characters are counted without line breaks, and without blanks and tabs as well; a selection
// counts the same whichever way it was made.
TEST_F(RichEditFrameTest, CountsAreOfTheSelectionOrTheWholeTextWhicheverWayItWasSelected)
{
  TNote* Note = NewNote({""});
  FFrame.Load(Note);
  int Words = -1, Selected = -1;
  FFrame.OnCounts = [&](int W, int S) {
    Words = W;
    Selected = S;
  };
  TypeAtEnd("a b\nc");
  FFrame.CountChars();
  EXPECT_EQ(FFrame.CharsCount(), 4);
  EXPECT_EQ(FFrame.CharsNoSpaces(), 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Words == 3; }, 3000)) << "counted once the typing paused";
  EXPECT_EQ(Selected, 0);
  for (const bool Backward : {false, true})
  {
    QTextCursor Selection(FFrame.Editor->document());
    Selection.setPosition(Backward ? 5 : 0);
    Selection.setPosition(Backward ? 0 : 5, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Selection);
    FFrame.CountChars();
    FFrame.CountWords();
    EXPECT_EQ(FFrame.CharsCount(), 4) << Backward;
    EXPECT_EQ(FFrame.CharsNoSpaces(), 3) << Backward;
    EXPECT_EQ(Selected, 3) << Backward;
  }
  EXPECT_EQ(FFrame.GetTextForTitle(), "a b");
  EXPECT_EQ(FFrame.PlainText(), "a b\nc");
}

// Enter in a paragraph that begins with a box gives the new paragraph an unchecked box, and its
// text is neither struck out nor grey as checked text is.
TEST_F(RichEditFrameTest, EnterInACheckBoxParagraphGivesAnUncheckedBoxAndPlainText)
{
  TNote* Note = NewNote({""});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  QTextCursor Cursor = FFrame.Editor->textCursor();
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  QTextCharFormat Checked;
  Checked.setFontStrikeOut(true);
  SetTextColor(Checked, clGray);
  Cursor.insertText("done", Checked);
  FFrame.Editor->setTextCursor(Cursor);
  QTest::keyClick(FFrame.Editor, Qt::Key_Return);
  QApplication::processEvents();
  QTest::keyClicks(FFrame.Editor, "next");
  const QTextBlock Second = FFrame.Editor->document()->findBlockByNumber(1);
  ASSERT_TRUE(Second.isValid());
  EXPECT_EQ(Second.text(), QString(QChar::ObjectReplacementCharacter) + "next");
  QTextCursor At(Second);
  At.setPosition(Second.position() + 1);
  EXPECT_FALSE(At.charFormat().property(rpCheckBoxChecked).toBool()) << "the box is unchecked";
  At.setPosition(Second.position() + 3);
  EXPECT_FALSE(At.charFormat().fontStrikeOut());
  EXPECT_EQ(TextColorOf(At.charFormat()), 0u);
  EXPECT_FALSE(FFrame.AddCheckboxPending());

  // A box owed to a paragraph that has one already is not added again.
  QTextCursor Start(Second);
  FFrame.Editor->setTextCursor(Start);
  FFrame.SetAddCheckbox(true);
  FFrame.RichViewEditChange();
  QApplication::processEvents();
  EXPECT_EQ(FFrame.Editor->document()->findBlockByNumber(1).text().count(QChar::ObjectReplacementCharacter), 1);
  EXPECT_TRUE(FFrame.AddCheckboxPending());
}

// The painter picks up the caret's format; a single click gives it once, a double click until
// it is switched off.
TEST_F(RichEditFrameTest, ThePainterAppliesOnceOrUntilSwitchedOffAfterADoubleClick)
{
  TNote* Note = NewNote({"one two three"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  QTextCursor Cursor(FFrame.Editor->document());
  Cursor.setPosition(0);
  Cursor.setPosition(3, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Cursor);
  FFrame.FontStyleBtnClick(-450);
  Cursor.setPosition(1);
  FFrame.Editor->setTextCursor(Cursor);
  const auto SelectAndPaint = [&](int From, int To) {
    QTextCursor Target(FFrame.Editor->document());
    Target.setPosition(From);
    Target.setPosition(To, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Target);
    FFrame.ApplyCopyFormat();
  };
  const auto BoldAt = [&](int Position) {
    QTextCursor At(FFrame.Editor->document());
    At.setPosition(Position);
    return At.charFormat().fontWeight() == QFont::Bold;
  };
  FFrame.UpdateActions();
  FFrame.CopyFormat->trigger();
  ASSERT_TRUE(FFrame.CopyFormatOn());
  SelectAndPaint(4, 7);
  EXPECT_TRUE(BoldAt(6));
  EXPECT_FALSE(FFrame.CopyFormatOn()) << "a single click paints once";

  Cursor.setPosition(1);
  FFrame.Editor->setTextCursor(Cursor);
  FFrame.CopyFormat->trigger();
  FFrame.CopyFormat->trigger();
  ASSERT_TRUE(FFrame.CopyFormatLocked());
  SelectAndPaint(8, 10);
  SelectAndPaint(10, 13);
  EXPECT_TRUE(BoldAt(9));
  EXPECT_TRUE(BoldAt(12));
  EXPECT_TRUE(FFrame.CopyFormatOn()) << "a double click keeps it on";
  QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  FFrame.CopyFormat->trigger();
  EXPECT_FALSE(FFrame.CopyFormatOn());
}

namespace
{
// The user's toolbar choices are the run's: each test leaves them as it found them.
struct TToolbarChoices
{
  ~TToolbarChoices()
  {
    TRichEditFrame::NoteToolbarHidden().clear();
    TRichEditFrame::NoteToolbarRows() = false;
  }
};

QStringList ShownEntries(const QToolButton* Submenu)
{
  QStringList Shown;
  for (const QAction* Entry : Submenu->menu()->actions())
    if (Entry->isVisible())
      Shown << Entry->objectName();
  return Shown;
}
}  // namespace

// As the page narrows, items leave the toolbar in a fixed order into the overflow submenus: the
// alignment first, bold, italic and underline last; a submenu shows only with two entries or
// more, and an item the user hid never comes back through them.
TEST_F(RichEditFrameTest, NarrowingMovesTheAlignmentFirstAndBoldItalicUnderlineLast)
{
  const TToolbarChoices Restore;
  FFrame.Load(NewNote({"x"}));
  FFrame.ToolbarMIClick(-475, false);
  const QStringList Order = {"AlignLeft",   "Subscript",  "ChangeCase", "IndentLeft",  "PageColor",  "InsImage",
                             "ClearFormat", "FontSizeUp", "Bullets",    "TableInsert", "AttachFile", "ParaColor",
                             "BackColor",   "FontColor",  "Bold",       "Underline"};
  QStringList Left;
  const QList<QToolButton*> Submenus = {FFrame.FontMoreSMI, FFrame.AlignSMI, FFrame.ParaMoreSMI, FFrame.LastMoreSMI};
  for (int Width = 2400; Width >= 40; Width -= 10)
  {
    FFrame.resize(Width, 400);
    QApplication::processEvents();
    for (const QString& Name : Order)
      if (FFrame.TBXToolbar1->findChild<QToolButton*>(Name + "Btn")->isHidden() && !Left.contains(Name))
        Left << Name;
    EXPECT_TRUE(FFrame.TBXToolbar1->findChild<QToolButton*>("StrikeBtn")->isHidden()) << Width;
    for (const QToolButton* Submenu : Submenus)
    {
      const QStringList Shown = ShownEntries(Submenu);
      EXPECT_FALSE(Shown.contains("StrikeCopy")) << Width;
      if (!Submenu->isHidden())
      {
        EXPECT_GE(Shown.size(), 2) << Submenu->objectName().toStdString() << " at " << Width;
      }
      else if (Shown.size() == 1)
      {
        EXPECT_FALSE(FFrame.TBXToolbar1->findChild<QToolButton*>(Shown[0].chopped(4) + "Btn")->isHidden())
          << "a lone entry stays on the toolbar: " << Shown[0].toStdString() << " at " << Width;
      }
    }
  }
  EXPECT_EQ(Left, Order);
  FFrame.resize(2400, 400);
  QApplication::processEvents();
  EXPECT_TRUE(FFrame.FontMoreSMI->isHidden());
  EXPECT_FALSE(FFrame.TBXToolbar1->findChild<QToolButton*>("BoldBtn")->isHidden());
}

// Wrapped, every item the user did not hide shows in rows, the date/time, symbol and line
// buttons too, and no overflow submenu does.
TEST_F(RichEditFrameTest, WrappedRowsShowEveryItemAndNoOverflowMenu)
{
  const TToolbarChoices Restore;
  FFrame.Load(NewNote({"x"}));
  FFrame.resize(300, 400);
  TRichEditFrame::NoteToolbarRows() = true;
  FFrame.ToolbarMIClick(0, false);
  QApplication::processEvents();
  for (const QToolButton* Submenu : {FFrame.FontMoreSMI, FFrame.AlignSMI, FFrame.ParaMoreSMI, FFrame.LastMoreSMI})
    EXPECT_TRUE(Submenu->isHidden()) << Submenu->objectName().toStdString();
  const QRect Bar = FFrame.TBXToolbar1->rect();
  int Shown = 0;
  for (const TFormatToolbar::TItem& Item : FFrame.TBXToolbar1->Items())
  {
    if (Item.Marker == tmOverflow || Item.Marker == tmLastOverflow)
      continue;
    EXPECT_FALSE(Item.Widget->isHidden()) << Item.Tag;
    EXPECT_TRUE(Bar.contains(Item.Widget->geometry())) << Item.Tag;
    ++Shown;
  }
  EXPECT_GT(Shown, 40);
  EXPECT_GT(FFrame.TBXToolbar1->height(), 3 * FFrame.TBXToolbar1->findChild<QToolButton*>("BoldBtn")->height());
  // A choice in the palette hides the item in rows too, and back to one row there are the
  // submenus again.
  FFrame.ToolbarMIClick(-475, false);
  EXPECT_TRUE(FFrame.TBXToolbar1->findChild<QToolButton*>("StrikeBtn")->isHidden());
  TRichEditFrame::NoteToolbarRows() = false;
  FFrame.ToolbarMIClick(0, false);
  EXPECT_FALSE(FFrame.LastMoreSMI->isHidden());
  EXPECT_TRUE(FFrame.TBXToolbar1->findChild<QToolButton*>("InsDateTimeBtn")->isHidden());
  EXPECT_TRUE(FFrame.TBXToolbar1->findChild<QToolButton*>("StrikeBtn")->isHidden());
}

// The palette opens with a toggle per item, ticked while shown; a toggle hides its item at once
// and a click outside closes it.
TEST_F(RichEditFrameTest, ThePaletteTogglesItemsAndClosesOnAClickOutside)
{
  const TToolbarChoices Restore;
  FFrame.Load(NewNote({"x"}));
  TRichEditFrame::NoteToolbarHidden() = {"450"};
  FFrame.UpdateToolbarItems();
  bool Checked = false;
  QTimer::singleShot(100, &FFrame, [&] {
    TSelTBItemsDialog* Palette = OpenToolBarItemsPalette();
    ASSERT_NE(Palette, nullptr);
    EXPECT_EQ(Palette->findChild<QToolButton*>("Toggle450")->isChecked(), false);
    EXPECT_EQ(Palette->findChild<QToolButton*>("Toggle451")->isChecked(), true);
    EXPECT_EQ(Palette->findChild<QToolButton*>("Toggle696")->isChecked(), true);
    EXPECT_EQ(Palette->findChild<QToolButton*>("Toggle536"), nullptr) << "no toggle for an overflow submenu";
    EXPECT_EQ(Palette->findChild<QToolButton*>("Toggle454"), nullptr) << "nor for the size box";
    Palette->findChild<QToolButton*>("Toggle451")->click();
    Checked = true;
    const QPoint Outside = Palette->frameGeometry().bottomRight() + QPoint(40, 40);
    QMouseEvent Press(QEvent::MouseButtonPress, FFrame.mapFromGlobal(Outside), Outside, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&FFrame, &Press);
  });
  FFrame.TBXToolbar1RightClick(FFrame.mapToGlobal(QPoint(10, 10)));
  EXPECT_TRUE(Checked);
  EXPECT_EQ(OpenToolBarItemsPalette(), nullptr);
  EXPECT_EQ(TRichEditFrame::NoteToolbarHidden(), QStringList({"450", "451"}));
  EXPECT_TRUE(FFrame.TBXToolbar1->findChild<QToolButton*>("ItalicBtn")->isHidden());
}

// In a table the paragraph colour colours the cells, and the painter carries a cell's colour to
// the cells selected.
TEST_F(RichEditFrameTest, InATableTheColoursGoToTheCells)
{
  FFrame.Load(NewNote({""}));
  FFrame.Editor->setFocus();
  QTextCursor Cursor = FFrame.Editor->textCursor();
  QTextTable* Table = Cursor.insertTable(1, 3);
  const auto CellColour = [&](int Column) {
    const QBrush Back = Table->cellAt(0, Column).format().background();
    return Back.style() == Qt::NoBrush ? QColor() : Back.color();
  };
  FFrame.Editor->setTextCursor(Table->cellAt(0, 0).firstCursorPosition());
  FFrame.SetLastColors(clWindowText, clNone, clYellow, clNone);
  FFrame.ParaColorBtnClick();
  EXPECT_EQ(CellColour(0), QColor(Qt::yellow));
  EXPECT_FALSE(CellColour(1).isValid());

  FFrame.UpdateActions();
  FFrame.CopyFormat->trigger();
  ASSERT_TRUE(FFrame.CopyFormatOn());
  QTextCursor Cells = Table->cellAt(0, 1).firstCursorPosition();
  Cells.setPosition(Table->cellAt(0, 2).firstCursorPosition().position(), QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Cells);
  FFrame.ApplyCopyFormat();
  EXPECT_EQ(CellColour(1), QColor(Qt::yellow));
  EXPECT_EQ(CellColour(2), QColor(Qt::yellow));
  EXPECT_FALSE(FFrame.CopyFormatOn());
}

// Ctrl+Space puts the moment at the caret in the default format, Shift+Space in the one picked
// in the dialog, Cancel nothing; the vault keeps the list, and a read-only tab takes nothing.
TEST_F(RichEditFrameTest, TheDateKeysInsertTheMomentAtTheCaret)
{
  Params::InitParam();  // the keys' defaults
  ZelkTest::TTestClock Clock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
  const int SavedIndex = DefaultDTFormatIndex();
  DefaultDTFormatIndex() = static_cast<int>(TDateTimeDialog::DefaultFormats.indexOf("yyyy-mm-dd"));
  TNote* Note = NewNote({"ab"});
  FFrame.Load(Note);
  FFrame.Editor->setFocus();
  QTextCursor Caret(FFrame.Editor->document());
  Caret.setPosition(1);
  FFrame.Editor->setTextCursor(Caret);
  QTest::keyClick(FFrame.Editor, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "a2026-03-05b");
  EXPECT_EQ(LoadParam(FVault.DB(), "NotesDTFormats").count(u','), 13) << "13 entries, the long date's comma quoted";

  ZelkTest::WhenShown<TDateTimeDialog>([](TDateTimeDialog* Dialog) {
    Dialog->FormatsLB->setCurrentRow(static_cast<int>(TDateTimeDialog::DefaultFormats.indexOf("dd.mm.yy")));
    Dialog->OKBtn->click();
  });
  QTest::keyClick(FFrame.Editor, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "a2026-03-0505.03.26b");
  ZelkTest::WhenShown<TDateTimeDialog>([](TDateTimeDialog* Dialog) { Dialog->CancelBtn->click(); });
  QTest::keyClick(FFrame.Editor, Qt::Key_Space, Qt::ShiftModifier);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "a2026-03-0505.03.26b");

  FFrame.Done();
  TNote* Locked = NewNote({"ab"});
  Locked->GetTabs().Items(0)->SetStatusReadOnly(true);
  FFrame.Load(Locked);
  FFrame.InsDateTimeExecute(false);
  EXPECT_EQ(FFrame.Editor->toPlainText(), "ab");
  DefaultDTFormatIndex() = SavedIndex;
}

// Alt+N numbers the selected lines and, pressed again, takes the numbers away; Alt+L bullets
// them; the buttons show the caret's list each time.
TEST_F(RichEditFrameTest, TheListKeysNumberAndBulletTheSelectedLines)
{
  Params::InitParam();
  FFrame.Load(NewNote({"milk\neggs\nbread"}));
  FFrame.Editor->setFocus();
  QTest::keyClick(FFrame.Editor, Qt::Key_A, Qt::ControlModifier);
  const auto lists = [this] {
    QString kinds;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      kinds += !Block.textList()                                                    ? u'-'
               : Block.textList()->format().style() == QTextListFormat::ListDecimal ? u'n'
                                                                                    : u'b';
    return kinds;
  };
  ASSERT_EQ(lists(), "---");
  const struct
  {
    Qt::Key Key;
    const char* Lists;
    bool Numbered;
    bool Bulleted;
  } Steps[] = {
    {Qt::Key_N, "nnn", true, false},
    {Qt::Key_N, "---", false, false},
    {Qt::Key_L, "bbb", false, true},
    {Qt::Key_N, "nnn", true, false},
  };
  for (const auto& Step : Steps)
  {
    QTest::keyClick(FFrame.Editor, Step.Key, Qt::AltModifier);
    EXPECT_EQ(lists(), Step.Lists);
    EXPECT_EQ(FFrame.Numbering->isChecked(), Step.Numbered) << Step.Lists;
    EXPECT_EQ(FFrame.Bullets->isChecked(), Step.Bulleted) << Step.Lists;
  }
  EXPECT_EQ(FFrame.Editor->toPlainText(), "milk\neggs\nbread");
}

// Remove link with the caret just after a link, or with a link selected, leaves its text plain
// and the rest as it was.
TEST_F(RichEditFrameTest, RemoveLinkLeavesTheLinksTextPlain)
{
  for (const bool Selected : {false, true})
  {
    SCOPED_TRACE(Selected ? "selected" : "caret after");
    FFrame.Load(NewNote({"see  now"}));
    QTextCursor Cursor(FFrame.Editor->document());
    Cursor.setPosition(4);
    RVInsertLink(Cursor, "shop", "https://www.example.org");
    ASSERT_TRUE(LinkAt(*FFrame.Editor->document(), 5).Start == 4);
    Cursor.setPosition(Selected ? 4 : 8);
    if (Selected)
      Cursor.setPosition(8, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Cursor);
    FFrame.RemoveLinkMIClick();
    EXPECT_EQ(FFrame.Editor->toPlainText(), "see shop now");
    EXPECT_EQ(LinkAt(*FFrame.Editor->document(), 5).Start, -1);
    FFrame.Done();
  }
}

// Ctrl+K asks for the link of the selection or of the link at the caret and puts it in place;
// a selection over two paragraphs gives the dialog no text, and Cancel changes nothing.
TEST_F(RichEditFrameTest, InsertHyperlinkLinksTheSelectionOrEditsTheLinkAtTheCaret)
{
  Params::InitParam();  // Ctrl+K
  const struct
  {
    const char* Name;
    int LastKind;
    int Start, End;  // the selection, or the caret when equal
    bool Ok;
    const char* Typed;  // the address typed over the one shown
    const char* ShownText;
    const char* ShownTarget;
    const char* Text;
    const char* LinkedText;  // the text of the link at position 5 afterwards ("" for none)
    const char* Target;
  } Cases[] = {
    {"a word selected", THyperlinkDialog::hkInternet, 4, 8, true, "www.example.org", "shop", "https://", "see shop now\nnext", "shop",
     "https://www.example.org"},
    {"the caret in a link", THyperlinkDialog::hkInternet, 6, 6, true, "www.example.com", "bank", "https://bank.example.org", "see bank now\nnext",
     "bank", "https://www.example.com"},
    {"two paragraphs selected", THyperlinkDialog::hkItem, 4, 14, false, "www.example.org", "", "https://", "see shop now\nnext", "", ""},
    {"cancelled over a link", THyperlinkDialog::hkItem, 6, 6, false, "www.example.com", "bank", "https://bank.example.org",
     "see bank now\nnext", "bank", "https://bank.example.org"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    THyperlinkDialog::LastKind() = Case.LastKind;
    TNote* Note = NewNote({"see shop now\nnext"});
    FFrame.Load(Note);
    QTextCursor Cursor(FFrame.Editor->document());
    if (QString(Case.ShownTarget) != "https://")
    {
      Cursor.setPosition(4);
      Cursor.setPosition(8, QTextCursor::KeepAnchor);
      RVInsertLink(Cursor, "bank", Case.ShownTarget);
    }
    Cursor.setPosition(Case.Start);
    Cursor.setPosition(Case.End, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Cursor);
    FFrame.Editor->setFocus();
    QString ShownText, ShownTarget;
    ZelkTest::WhenShown<THyperlinkDialog>([&](THyperlinkDialog* Dialog) {
      ShownText = Dialog->TextEd->text();
      ShownTarget = Dialog->IntLinkEd->text();
      Dialog->IntLinkEd->setText(Case.Typed);
      (Case.Ok ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
    QTest::keyClick(FFrame.Editor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(ShownText, Case.ShownText);
    EXPECT_EQ(ShownTarget, Case.ShownTarget);
    EXPECT_EQ(FFrame.Editor->toPlainText(), Case.Text);
    const TLinkRun Link = LinkAt(*FFrame.Editor->document(), 5);
    EXPECT_EQ(Link.Text, Case.LinkedText);
    EXPECT_EQ(Link.Target, Case.Target);
    FFrame.Done();
  }
  // A read-only tab opens no dialog.
  TNote* Locked = NewNote({"see shop now"});
  Locked->GetTabs().Items(0)->SetStatusReadOnly(true);
  FFrame.Load(Locked);
  TDialogCounter<THyperlinkDialog> Dialogs;
  FFrame.InsHyperlinkBtnClick();
  QTest::qWait(30);
  EXPECT_EQ(Dialogs.Count(), 0);
  THyperlinkDialog::LastKind() = THyperlinkDialog::hkItem;
}

// A click with Ctrl on a link hands its target to the desktop; a plain click and a Ctrl+click
// on words that are no address do not.
TEST_F(RichEditFrameTest, ACtrlClickOnALinkOpensItsTarget)
{
  TShellOpenRecorder Opened;
  FFrame.Load(NewNote({"see shop now"}));
  QTextCursor Cursor(FFrame.Editor->document());
  Cursor.setPosition(4);
  Cursor.setPosition(8, QTextCursor::KeepAnchor);
  RVInsertLink(Cursor, "shop", "https://www.example.org");
  const auto At = [this](int Position) {
    QTextCursor Place(FFrame.Editor->document());
    Place.setPosition(Position);
    return FFrame.Editor->cursorRect(Place).center() + QPoint(3, 0);
  };
  QTest::mouseClick(FFrame.Editor->viewport(), Qt::LeftButton, Qt::NoModifier, At(5));
  QTest::mouseClick(FFrame.Editor->viewport(), Qt::LeftButton, Qt::ControlModifier, At(1));
  EXPECT_TRUE(Opened.Names.isEmpty()) << Opened.Names.join('|').toStdString();
  QTest::mouseClick(FFrame.Editor->viewport(), Qt::LeftButton, Qt::ControlModifier, At(5));
  EXPECT_EQ(Opened.Names, QStringList{"https://www.example.org"});
}

// A colour menu's choice becomes the kind's last colour and goes to the selection; more
// colours asks, starting at the last colour, and Cancel there changes neither text nor colour.
TEST_F(RichEditFrameTest, TheColourMenusApplyTheirChoiceAndMoreColoursCanBeCancelled)
{
  FFrame.Load(NewNote({"red text"}));
  FFrame.Editor->setFocus();
  const auto SelectFirstWord = [this] {
    QTextCursor Cursor(FFrame.Editor->document());
    Cursor.setPosition(0);
    Cursor.setPosition(3, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Cursor);
  };
  const auto ColourAt = [this](int Position) {
    QTextCursor Cursor(FFrame.Editor->document());
    Cursor.setPosition(Position + 1);
    return TextColorOf(Cursor.charFormat());
  };
  TColor Asked = 0;
  bool Answer = false;
  TColor Given = 0;
  FFrame.OnChooseColor = [&](QWidget*, TColor& Color) {
    Asked = Color;
    Color = Given;
    return Answer;
  };
  SelectFirstWord();
  // The menu's items stand for their colours; the palette for the one it shows.
  FFrame.FontColorMIPopup(FFrame.FontColorMI);
  ASSERT_EQ(FFrame.FontColorMI->actions().size(), 3);
  EXPECT_EQ(ActionColor(FFrame.FontColorMI->actions()[0]), clWindowText);
  EXPECT_TRUE(FFrame.FontColorMI->actions()[0]->isChecked()) << "the text has the default colour";
  EXPECT_EQ(ActionColor(FFrame.FontColorMI->actions()[2]), MoreColors);

  Answer = false;
  Given = 0x0000FF;
  FFrame.SetFontColor(MoreColors);
  EXPECT_EQ(Asked, clWindowText) << "the dialog starts at the last colour";
  EXPECT_EQ(ColourAt(0), 0) << "cancelled";
  EXPECT_EQ(FFrame.LastFontColor(), clWindowText);

  Answer = true;
  FFrame.SetFontColor(MoreColors);
  EXPECT_EQ(ColourAt(0), 0x0000FF);
  EXPECT_EQ(ColourAt(5), 0) << "only the selection";
  EXPECT_EQ(FFrame.LastFontColor(), 0x0000FF);
  FFrame.FontColorMIPopup(FFrame.FontColorMI);
  EXPECT_FALSE(FFrame.FontColorMI->actions()[0]->isChecked());
  EXPECT_EQ(ActionColor(FFrame.FontColorMI->actions()[1]), 0x0000FF) << "the palette shows the text's colour";

  FFrame.SetBackColor(0x00FFFF);
  EXPECT_EQ(FFrame.LastBackColor(), 0x00FFFF);
  QTextCursor Back(FFrame.Editor->document());
  Back.setPosition(1);
  EXPECT_EQ(BackColorOf(Back.charFormat()), 0x00FFFF);
  FFrame.OnChooseColor = nullptr;
}

// In a table the paragraph colour's menu shows the colour of the first selected cell, or of
// the cell the caret stands in.
TEST_F(RichEditFrameTest, InATableTheParagraphColourMenuShowsTheFirstSelectedCellsColour)
{
  FFrame.Load(NewNote({""}));
  QTextCursor Cursor(FFrame.Editor->document());
  QTextTable* Table = Cursor.insertTable(1, 3);
  const TColor Colours[] = {0x0000FF, 0x00FF00, clNone};
  for (int Column = 0; Column < 3; ++Column)
  {
    QTextTableCell Cell = Table->cellAt(0, Column);
    QTextCharFormat Format = Cell.format();
    if (Colours[Column] != clNone)
      Format.setBackground(ColorToQColor(Colours[Column]));
    Cell.setFormat(Format);
  }
  const struct
  {
    int First, Last;  // cells selected, the caret's cell when equal
    TColor Shown;
  } Cases[] = {{0, 1, 0x0000FF}, {1, 2, 0x00FF00}, {2, 2, clNone}, {1, 1, 0x00FF00}};
  for (const auto& Case : Cases)
  {
    QTextCursor Select(FFrame.Editor->document());
    Select.setPosition(Table->cellAt(0, Case.First).firstPosition());
    if (Case.Last != Case.First)
      Select.setPosition(Table->cellAt(0, Case.Last).firstPosition(), QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Select);
    EXPECT_EQ(TRichEditFrame::GetSelectedCellsColor(Select), Case.Shown) << Case.First << "-" << Case.Last;
    FFrame.ParaColorMIPopup(FFrame.ParaColorMI);
    EXPECT_EQ(ActionColor(FFrame.ParaColorMI->actions()[1]), Case.Shown) << Case.First << "-" << Case.Last;
  }
}

// The context menu offers to edit, open and remove the link at the caret, and to insert one
// elsewhere; its paragraph items only while the page may be changed.
TEST_F(RichEditFrameTest, TheContextMenusLinkAndParagraphItemsFollowTheCaret)
{
  const struct
  {
    int Caret;
    bool ReadOnly;
    int InsertText;
    bool LinkItems;
  } Cases[] = {{8, false, 447, true}, {2, false, 426, false}, {6, true, 447, true}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Caret);
    TNote* Note = NewNote({"see  now"});
    FFrame.Load(Note);
    QTextCursor Cursor(FFrame.Editor->document());
    Cursor.setPosition(4);
    RVInsertLink(Cursor, "shop", "https://www.example.org");
    if (Case.ReadOnly)
    {
      FFrame.Done();
      Note->GetTabs().Items(0)->SetStatusReadOnly(true);
      FFrame.Load(Note);
    }
    Cursor = QTextCursor(FFrame.Editor->document());
    Cursor.setPosition(Case.Caret);
    FFrame.Editor->setTextCursor(Cursor);
    FFrame.EditPMPopup();
    EXPECT_EQ(FFrame.InsertLinkMI->text(), GetLangStr(Case.InsertText));
    EXPECT_EQ(FFrame.FolowLinkMI->isVisible(), Case.LinkItems);
    EXPECT_EQ(FFrame.RemoveLinkMI->isVisible(), Case.LinkItems);
    EXPECT_EQ(FFrame.ParagraphMI->isEnabled(), !Case.ReadOnly);
    EXPECT_EQ(FFrame.BulNumMI->isEnabled(), !Case.ReadOnly);
    EXPECT_EQ(FFrame.Editor->textCursor().position(), Case.Caret) << "the caret stays";
    EXPECT_FALSE(FFrame.Editor->textCursor().hasSelection());
    FFrame.Done();
  }
}

// The paragraph and list dialogs change the selected paragraphs, each as one step to undo.
TEST_F(RichEditFrameTest, TheParagraphAndListDialogsChangeTheSelectedParagraphs)
{
  FFrame.Load(NewNote({"milk\neggs\nbread"}));
  FFrame.Editor->setFocus();
  QTextCursor Cursor(FFrame.Editor->document());
  Cursor.setPosition(1);
  Cursor.setPosition(6, QTextCursor::KeepAnchor);
  FFrame.Editor->setTextCursor(Cursor);
  const auto Margins = [this] {
    QStringList Lefts;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      Lefts << QString::number(Block.blockFormat().leftMargin()) + (Block.textList() ? "n" : "");
    return Lefts.join(' ');
  };
  ZelkTest::WhenShown<TRVParaDialog>([](TRVParaDialog* Dialog) {
    Dialog->IndLeftUD->setValue(24);
    Dialog->OKBtn->click();
  });
  FFrame.ParagraphMIClick();
  EXPECT_EQ(Margins(), "24 24 0");
  ZelkTest::WhenShown<TListDialog>([](TListDialog* Dialog) {
    Dialog->NumbersRB->setChecked(true);
    Dialog->OKBtn->click();
  });
  FFrame.BulNumMIClick();
  EXPECT_EQ(Margins(), "24n 24n 0");
  EXPECT_TRUE(FFrame.Numbering->isChecked());
  FFrame.UndoExecute();
  EXPECT_EQ(Margins(), "24 24 0");
  FFrame.UndoExecute();
  EXPECT_EQ(Margins(), "0 0 0");
}
