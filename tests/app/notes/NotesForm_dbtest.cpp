#include "app/notes/NotesForm.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "controls/SearchEdit.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "foundation/settings/LangStr.h"
#include "app/notes/RichEditFrame.h"
#include "app/notes/LineNumberGutter.h"
#include "app/notes/InlinePdf.h"
#include "TestPdfs.h"
#include "model/items/Anchor.h"
#include "model/items/Attachment.h"
#include "controls/PageRuler.h"
#include "controls/RulerItemSelector.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/db/DB.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "model/types/Note.h"
#include "model/types/NoteTab.h"
#include "foundation/core/Clipboard.h"
#include "richtext/Links.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QTextCursor>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMap>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The notes view over a vault: the trees, the notes they hold, and the commands on them.
namespace
{
class NotesFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    ASSERT_NO_FATAL_FAILURE(OpenForm());
  }
  void OpenForm()
  {
    FForm = std::make_unique<TNotesForm>(FVault.DB());
    FForm->OnConfirm = [this](const QString&) {
      ++FQuestions;
      return FAnswer;
    };
    FForm->resize(800, 500);
    FForm->show();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    FForm->UpdateData();
  }
  int NoteRows(const QString& Where = QString())
  {
    return FVault.DB().ReadFieldAsInteger("select count(*) from Notes" + (Where.isEmpty() ? QString() : " where " + Where));
  }
  int TrashedNotes() { return NoteRows("Status=1"); }
  // The in-place editor of a title, typed into and ended with the key.
  void TypeTitle(const QString& Title, Qt::Key EndKey = Qt::Key_Return)
  {
    auto* Edit = FForm->NotesVT->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(Edit, nullptr) << "no title editor";
    Edit->selectAll();
    QTest::keyClicks(Edit, Title);
    QTest::keyClick(Edit, EndKey);
    QApplication::processEvents();
  }

  SettingsSandbox FSandbox;
  TModelTestVault FVault;
  std::unique_ptr<TNotesForm> FForm;
  int FQuestions = 0;
  bool FAnswer = true;
};

TEST_F(NotesFormTest, AVaultWithoutTreesGetsItsFirstTreeAndShowsIt)
{
  EXPECT_EQ(FForm->TreesCB->count(), 1);
  EXPECT_NE(FForm->CurrentTree(), 0);
  EXPECT_EQ(FForm->GetSelected(), nullptr);
  EXPECT_FALSE(FForm->RichEdFrame->isEnabled());
}

// An item link names a note, and may name one of its tabs and an anchor there ("tab/anchor"):
// the view shows that tab with the caret at the anchor, at the tab's start for an anchor the
// tab no longer holds.
TEST_F(NotesFormTest, ALinkToATabOrAnAnchorShowsThatTabWithTheCaretAtTheAnchor)
{
  TNoteList Notes(FVault.DB());
  TNote* Note = Notes.AddNew();
  Note->SetidTree(FForm->CurrentTree());
  Note->SetTitle("Guide");
  Note->Store(false);
  for (const char* Name : {"One", "Two"})
  {
    TNoteTab* Tab = Note->GetTabs().AddNew();
    Tab->SetSubject(Name);
    Tab->SetText("see the spot here");
    Tab->Store(false);
  }
  TNoteTab& Second = *Note->GetTabs().Items(1);
  TRichDocument Document;
  Document.setPlainText("see the spot here");
  QTextCursor Spot(&Document);
  Spot.setPosition(8);
  Spot.setPosition(9, QTextCursor::KeepAnchor);
  Spot.mergeCharFormat(AnchorFormat("Spot", 0));
  TNoteTabStore State;
  State.Modified = true;
  TNoteTabContent::Store(Second, Document, State, false);
  const QString Tab = QString::number(Second.GetidItem());
  const QString Anchor = QString::number(Second.GetAnchors().Get(0)->FidAnchor);
  TNote* Other = Notes.AddNew();
  Other->SetidTree(FForm->CurrentTree());
  Other->SetTitle("Trip");
  Other->Store(false);
  FForm.reset();
  ASSERT_NO_FATAL_FAILURE(OpenForm());

  struct TCase
  {
    QString Params;
    const char* TabShown;
    int Caret;
  };
  const TCase Cases[] = {
    {Tab, "Two", 0},
    {Tab + "/" + Anchor, "Two", 8},
    {Tab + "/12345", "Two", 0},
    {QString(), "One", -1},  // the note as it was left
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Params.toStdString());
    FForm->SelectRecord(QString(), Note->GetidItem());
    FForm->RichEdFrame->SelectTab(0);
    // The link followed from another note's page by Ctrl+click: Ctrl may still be down.
    FForm->SelectRecord(QString(), Other->GetidItem());
    QTest::keyPress(FForm->NotesVT, Qt::Key_Control, Qt::ControlModifier);
    FForm->SelectRecord(Case.Params, Note->GetidItem());
    QTest::keyRelease(FForm->NotesVT, Qt::Key_Control, Qt::ControlModifier);
    ASSERT_NE(FForm->GetSelected(), nullptr);
    EXPECT_EQ(FForm->GetSelected()->GetidItem(), Note->GetidItem());
    EXPECT_EQ(FForm->NotesVT->selectionModel()->selectedRows().size(), 1);
    ASSERT_NE(FForm->RichEdFrame->CurrentTab(), nullptr);
    EXPECT_EQ(FForm->RichEdFrame->CurrentTab()->FSubject, Case.TabShown);
    if (Case.Caret >= 0)
    {
      EXPECT_EQ(FForm->RichEdFrame->Editor->textCursor().position(), Case.Caret);
    }
  }
}

TEST_F(NotesFormTest, ANewNoteIsTitledInPlaceAndEnterGoesOnIntoItsPage)
{
  TNote* Note = FForm->NewNote(nullptr, true);
  ASSERT_NE(Note, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Shopping"));
  QApplication::processEvents();
  EXPECT_EQ(FForm->GetSelected(), Note);
  EXPECT_EQ(Note->FSubject, "Shopping");
  EXPECT_TRUE(FForm->RichEdFrame->Editor->hasFocus());
  QTest::keyClicks(FForm->RichEdFrame->Editor, "Milk");
  FForm->SaveData();

  EXPECT_EQ(FVault.DB().ReadFieldAsString("select Title from Notes"), "Shopping");
  EXPECT_EQ(FVault.DB().ReadFieldAsInteger("select count(*) from NoteTabs"), 1);

  // A view made again over the vault, as at the next start, shows the note with its page.
  FForm.reset();
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  ASSERT_NE(FForm->GetSelected(), nullptr);
  EXPECT_EQ(FForm->GetSelected()->FSubject, "Shopping");
  EXPECT_EQ(FForm->RichEdFrame->Editor->toPlainText(), "Milk");
}

// The page's word counts reach the status bar's first panel once typing pauses: the note's
// words, or the selection's of them.
TEST_F(NotesFormTest, TheViewMenusLineNumbersShowTheGutterLeftOfThePageOnTheUsersKey)
{
  // The key the user chose is the item's.
  FForm.reset();
  Params::SetShortCut(510, KeyToShortCut(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  QAction* Item = FForm->LineNumbersMI;
  EXPECT_EQ(Item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  EXPECT_FALSE(Item->isChecked());
  ASSERT_NE(FForm->NewNote(nullptr, true), nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Numbered"));
  TRichEditFrame& Page = *FForm->RichEdFrame;
  EXPECT_FALSE(Page.RVLinesPB->isVisible());

  Item->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Item->isChecked());
  EXPECT_TRUE(TRichEditFrame::LineNumbers());
  ASSERT_TRUE(Page.RVLinesPB->isVisible());
  EXPECT_LT(Page.RVLinesPB->geometry().right(), Page.Editor->geometry().left());
  // With the rulers on, the gutter stands left of the vertical ruler, the corner square on it.
  FForm->RulerMI->trigger();
  QApplication::processEvents();
  EXPECT_LT(Page.RVLinesPB->geometry().right(), Page.RulerV->geometry().left());
  EXPECT_GE(Page.RulerSel->x(), Page.RulerV->x());
  FForm->RulerMI->trigger();

  Item->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(Item->isChecked());
  EXPECT_FALSE(Page.RVLinesPB->isVisible());
}

// The View menu's PDF item: only with a viewer, and then it shows and hides the note's PDFs
// under every page's text.
TEST_F(NotesFormTest, TheViewMenusPdfItemShowsTheNotesPdfsOnlyWhereAViewerIs)
{
  EXPECT_FALSE(FForm->ShowPDFMI->isVisible()) << "no viewer, no item";
  struct TViewerGuard
  {
    ~TViewerGuard()
    {
      SetPdfViewerFactory(nullptr);
      NoteShowPDF = false;
    }
  } Guard;
  FForm.reset();
  SetPdfViewerFactory(MakeQtPdfViewer);
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  QAction* Item = FForm->ShowPDFMI;
  EXPECT_TRUE(Item->isVisible());
  EXPECT_FALSE(Item->isChecked());
  TNote* Note = FForm->NewNote(nullptr, true);
  ASSERT_NE(Note, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Papers"));
  TAttachment* File = Note->GetAttachments().AddNew();
  File->SetFileName("letter.pdf");
  QBuffer Bytes;
  Bytes.setData(MakePdf({{450, 600}}));
  Bytes.open(QIODevice::ReadOnly);
  File->LoadDataFromStream(Bytes);
  File->Store(false);
  TRichEditFrame& Page = *FForm->RichEdFrame;
  Page.UpdatePDFFrames();
  EXPECT_TRUE(Page.PDFFrames().empty());

  Item->trigger();
  EXPECT_TRUE(Item->isChecked());
  ASSERT_EQ(Page.PDFFrames().size(), 1u);
  EXPECT_EQ(Page.PDFFrames()[0].Frame->FInitHeight, 880);
  EXPECT_EQ(Page.AdditionalScroll(), 880 + 10 + 30);

  Item->trigger();
  EXPECT_FALSE(Item->isChecked());
  EXPECT_FALSE(NoteShowPDF);
  EXPECT_EQ(Page.PDFFrames()[0].Frame->FTopOffs, -1);
  EXPECT_FALSE(Page.PDFFrames()[0].Frame->isVisible());
  EXPECT_EQ(Page.AdditionalScroll(), 0);
}

TEST_F(NotesFormTest, ThePagesWordCountsGoToTheStatusBar)
{
  QMap<int, QString> Panels;
  FForm->OnStatusText = [&](int Panel, const QString& Text) { Panels[Panel] = Text; };
  ASSERT_NE(FForm->NewNote(nullptr, true), nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Counted"));
  QApplication::processEvents();
  QTest::keyClicks(FForm->RichEdFrame->Editor, "one two three");
  const QString All = GetLangStr(/*lang*/ 518).arg(3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panels.value(1) == All; }, 3000)) << Panels.value(1).toStdString();
  QTest::keyClick(FForm->RichEdFrame->Editor, Qt::Key_Home, Qt::ShiftModifier);
  const QString Selected = GetLangStr(/*lang*/ 519).arg(3).arg(3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Panels.value(1) == Selected; }, 3000)) << Panels.value(1).toStdString();
}

// The style box's own lines are language texts: another language reaches them, and the styles
// submenu, as it reaches the rest of the view.
TEST_F(NotesFormTest, AnotherLanguageRenamesTheStyleBoxsOwnLines)
{
  ASSERT_NE(FForm->NewNote(nullptr, true), nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Styled"));
  TRichEditFrame& Page = *FForm->RichEdFrame;
  const int Lines = Page.StyleCB->count();
  const TTestLanguage Language({432, 433, 434});
  PostLanguageChanged();
  QApplication::processEvents();
  ASSERT_EQ(Page.StyleCB->count(), Lines);
  EXPECT_EQ(Page.StyleCB->itemText(0), "T432");
  EXPECT_EQ(Page.StyleCB->itemText(Lines - 2), "T433");
  EXPECT_EQ(Page.StyleCB->itemText(Lines - 1), "T434");
  ASSERT_FALSE(Page.StyleSMI->actions().isEmpty());
  EXPECT_EQ(Page.StyleSMI->actions().first()->text(), "T432");
  EXPECT_EQ(Page.StyleCB->currentIndex(), 0);
}

TEST_F(NotesFormTest, ATabMadeANoteOfItsOwnIsListedAndShown)
{
  TNote* Note = FForm->NewNote(nullptr, true);
  ASSERT_NE(Note, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Trip"));
  FForm->RichEdFrame->TabAddMIClick();
  QTest::keyClicks(FForm->RichEdFrame->Editor, "packing list");
  const int64_t Made = FForm->RichEdFrame->ConvertToNoteExecute();
  ASSERT_NE(Made, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->GetSelected() && FForm->GetSelected()->GetidItem() == Made; }, 3000));
  EXPECT_EQ(FForm->RichEdFrame->Editor->toPlainText(), "packing list");
  EXPECT_EQ(NoteRows("Status=0"), 2);
}

TEST_F(NotesFormTest, EscapeKeepsTheNewNoteAndItsDefaultTitle)
{
  TNote* Note = FForm->NewNote(nullptr, true);
  ASSERT_NE(Note, nullptr);
  const QString Default = Note->FSubject;
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Never", Qt::Key_Escape));
  QApplication::processEvents();
  EXPECT_EQ(Note->FSubject, Default);
  EXPECT_FALSE(FForm->RichEdFrame->Editor->hasFocus());
  EXPECT_EQ(NoteRows(), 1);
}

TEST_F(NotesFormTest, ASubNoteStandsBelowItsParent)
{
  TNote* Parent = FForm->NewNote(nullptr, false);
  TNote* Child = FForm->NewNote(Parent, false);
  ASSERT_NE(Child, nullptr);
  EXPECT_EQ(Child->GetidParent(), Parent->GetidItem());
  const int64_t ParentID = Parent->GetidItem();
  const int64_t ChildID = Child->GetidItem();
  // The view made again reads the notes afresh: the child comes below its parent.
  FForm.reset();
  ASSERT_NO_FATAL_FAILURE(OpenForm());
  TTreeNode* Node = FForm->NotesVT->Model().FindNode(ChildID);
  ASSERT_NE(Node, nullptr);
  ASSERT_NE(Node->Parent, nullptr);
  EXPECT_EQ(Node->Parent->NodeID(), ParentID);
}

// A note another writer changes (a sync run) shows its new version, and what the user typed in
// its page meanwhile is stored first; the view's own stores read nothing again.
TEST_F(NotesFormTest, ANoteAnotherWriterChangedIsReadAgainAndTheTypedPageIsStoredFirst)
{
  TNote* Note = FForm->NewNote(nullptr, true);
  ASSERT_NE(Note, nullptr);
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Mine"));
  QTest::keyClicks(FForm->RichEdFrame->Editor, "Typed");
  FForm->SaveData();
  QApplication::processEvents();
  QTest::keyClicks(FForm->RichEdFrame->Editor, " on");
  const int64_t ID = Note->GetidItem();
  // This view's own store: the page goes on as it was, its typing not stored by a reading again.
  FForm->GetSelected()->SetTitle("Mine too");
  FForm->GetSelected()->Store(false);
  QApplication::processEvents();
  EXPECT_EQ(FForm->GetSelected(), Note);
  EXPECT_TRUE(FForm->RichEdFrame->Editor->document()->isModified());

  std::unique_ptr<TDB> Other = CreateDB(FVault.DB());
  TNoteList Theirs(*Other);
  Theirs.Load(QString::number(ID));
  ASSERT_EQ(Theirs.Count(), 1);
  Theirs.Items(0)->SetTitle("Renamed elsewhere");
  Theirs.Items(0)->Store(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->GetSelected() && FForm->GetSelected()->FSubject == "Renamed elsewhere"; }));
  EXPECT_EQ(FForm->GetSelected()->GetidItem(), ID);
  EXPECT_EQ(FForm->RichEdFrame->Editor->toPlainText(), "Typed on");
  EXPECT_EQ(FVault.DB().ReadFieldAsString("select Title from Notes"), "Renamed elsewhere");
}

TEST_F(NotesFormTest, RenameStoresTheTitleTyped)
{
  FForm->NewNote(nullptr, false);
  FForm->RenameSelected();
  ASSERT_NO_FATAL_FAILURE(TypeTitle("Renamed"));
  EXPECT_EQ(FVault.DB().ReadFieldAsString("select Title from Notes"), "Renamed");
}

TEST_F(NotesFormTest, CopyLinkGivesTheSelectedNotesAsLinksThatPasteWithTheirTitles)
{
  for (const char* Title : {"Trip", "Costs"})
  {
    FForm->NewNote(nullptr, false);
    FForm->GetSelected()->SetTitle(Title);
    FForm->GetSelected()->Store(false);
  }
  FForm->NotesVT->selectAll();
  FForm->CopyLinkMI->trigger();
  QByteArray Record;
  ASSERT_TRUE(LoadFromClipboard(Record, CF_ITEMLINK));
  QBuffer Stream(&Record);
  Stream.open(QIODevice::ReadOnly);
  TRichDocument Pasted;
  QTextCursor Cursor(&Pasted);
  RVInsertLinkFromStream(Cursor, Stream);
  const QStringList Titles = Pasted.toPlainText().split(", ");
  EXPECT_EQ(QSet<QString>(Titles.begin(), Titles.end()), (QSet<QString>{"Trip", "Costs"}));
  const std::vector<TLinkRun> Links = DocumentLinks(Pasted);
  ASSERT_EQ(Links.size(), 2u);
  for (const TLinkRun& Link : Links)
    EXPECT_TRUE(Link.Target.startsWith("zelk://")) << Link.Target.toStdString();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(Links[0].Target));
}

// Deleting: a note with text goes to the trash after a question; an empty one, or any with
// Shift+Del, without one; a declined question keeps it.
TEST_F(NotesFormTest, DeletingAsksOnlyForANoteThatHoldsText)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    bool AtOnce;
    bool Answer;
    int Questions;
    int Live;
    int Trashed;
  };
  const TCase Cases[] = {
    {"text, to the trash", "Milk", false, true, 1, 0, 1},
    {"text, declined", "Milk", false, false, 1, 1, 0},
    {"empty", "", false, true, 0, 0, 1},
    {"text, at once", "Milk", true, true, 0, 0, 0},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    FVault.DB().ExecWriteSQL(1, "delete from Notes", false);
    FForm.reset();
    ASSERT_NO_FATAL_FAILURE(OpenForm());
    FQuestions = 0;
    FAnswer = Case.Answer;
    ASSERT_NE(FForm->NewNote(nullptr, false), nullptr);
    // The text typed counts although it was not stored yet.
    QTest::keyClicks(FForm->RichEdFrame->Editor, Case.Text);
    FForm->DeleteSelected(Case.AtOnce);
    EXPECT_EQ(FQuestions, Case.Questions);
    EXPECT_EQ(NoteRows("Status=0"), Case.Live);
    EXPECT_EQ(TrashedNotes(), Case.Trashed);
    EXPECT_EQ(FForm->GetSelected() != nullptr, Case.Live == 1);
  }
}

// Ctrl+Z in the tree brings a deleted note back with its page, from the trash or deleted at
// once; the page's own Ctrl+Z stays the page's.
TEST_F(NotesFormTest, UndoBringsADeletedNoteBackWithItsPage)
{
  struct TCase
  {
    const char* Name;
    bool AtOnce;
  };
  for (const TCase Case : {TCase{"from the trash", false}, TCase{"deleted at once", true}})
  {
    SCOPED_TRACE(Case.Name);
    FVault.DB().ExecWriteSQL(1, "delete from Notes", false);
    FForm.reset();
    ASSERT_NO_FATAL_FAILURE(OpenForm());
    TNote* Kept = FForm->NewNote(nullptr, false);
    ASSERT_NE(Kept, nullptr);
    const int64_t KeptId = Kept->GetidItem();
    TNote* Note = FForm->NewNote(nullptr, false);
    ASSERT_NE(Note, nullptr);
    const int64_t Id = Note->GetidItem();
    FForm->RichEdFrame->Editor->setFocus();
    QTest::keyClicks(FForm->RichEdFrame->Editor, "Milk");
    // In the page Ctrl+Z takes back typing, not notes.
    QTest::keyClick(FForm->RichEdFrame->Editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(FForm->RichEdFrame->Editor->toPlainText(), "");
    EXPECT_EQ(NoteRows("Status=0"), 2);
    QTest::keyClicks(FForm->RichEdFrame->Editor, "Milk");
    FForm->DeleteSelected(Case.AtOnce);
    ASSERT_EQ(NoteRows("Status=0"), 1);
    ASSERT_NE(FForm->GetSelected(), nullptr);
    EXPECT_EQ(FForm->GetSelected()->GetidItem(), KeptId);

    FForm->NotesVT->setFocus();
    QTest::keyClick(FForm->NotesVT, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(NoteRows("Status=0"), 2);
    EXPECT_EQ(TrashedNotes(), 0);
    FForm->SelectRecord(QString(), Id);
    FForm->LoadSelectedNow();
    ASSERT_NE(FForm->GetSelected(), nullptr);
    EXPECT_EQ(FForm->GetSelected()->GetidItem(), Id);
    EXPECT_EQ(FForm->RichEdFrame->Editor->toPlainText(), "Milk");
  }
}

TEST_F(NotesFormTest, ANewTreeIsListedAndShownEmpty)
{
  FForm->NewNote(nullptr, false);
  const int32_t First = FForm->CurrentTree();
  FForm->NewTree();
  EXPECT_EQ(FForm->TreesCB->count(), 2);
  EXPECT_NE(FForm->CurrentTree(), First);
  EXPECT_EQ(FForm->GetSelected(), nullptr);
  FForm->ShowTree(First);
  EXPECT_NE(FForm->GetSelected(), nullptr);
}

// The notes the tree shows, by their titles, in its order.
QStringList ShownTitles(TNodeTree& Tree)
{
  QStringList Titles;
  const std::function<void(const TTreeNode&)> Visit = [&](const TTreeNode& Node) {
    for (const auto& Child : Node.Children)
    {
      Titles << static_cast<TNote*>(static_cast<TZELKItem*>(Child->Item))->FSubject;
      Visit(*Child);
    }
  };
  Visit(Tree.Model().Root());
  return Titles;
}

TEST_F(NotesFormTest, TagsTypedInThePageJoinTheNoteUntilTheyAreFullAndThePageIsStoredAllTheSame)
{
  QStringList Told;
  FForm->OnInform = [&](const QString& Message) { Told << Message; };
  TNote* Note = FForm->NewNote(nullptr, false);
  ASSERT_NE(Note, nullptr);
  FForm->LoadSelectedNow();
  QTextEdit* Page = FForm->RichEdFrame->Editor;
  Page->setFocus();
  QTest::keyClicks(Page, "Buy #milk then");
  EXPECT_EQ(StoredTags(FVault.DB(), Note->GetidItem()), "milk");

  // Tags that leave room for no more: the next typed tag is left out, the user told once.
  QStringList Long;
  for (int I = 0; I < 29; ++I)
    Long << QStringLiteral("tag%1xxxx").arg(I, 2, 10, QChar(u'0'));
  Note->SetTags("milk," + Long.join(u','));
  Note->Store(false);
  const QString Full = StoredTags(FVault.DB(), Note->GetidItem());
  ASSERT_LE(Full.toUtf8().size(), 300);
  QTest::keyClicks(Page, " #onemoretag and #another too");
  EXPECT_EQ(StoredTags(FVault.DB(), Note->GetidItem()), Full);
  ASSERT_EQ(Told.size(), 1);
  EXPECT_TRUE(Told.first().contains("onemoretag"));
  // The page is stored as always.
  FForm->SaveData();
  EXPECT_EQ(FVault.DB().ReadFieldAsString("select Text from NoteTabs"), "Buy #milk then #onemoretag and #another too");
}

TEST_F(NotesFormTest, TheFindBoxLeavesTheNotesThatMatchAndMarksTheWordsOnThePage)
{
  const char* Pages[][2] = {{"Shopping", "bread\nmilk"}, {"Work", "reports"}, {"Breakfast", "tea"}};
  for (const auto& Page : Pages)
  {
    TNote* Note = FForm->NewNote(nullptr, false);
    ASSERT_NE(Note, nullptr);
    Note->SetTitle(Page[0]);
    Note->Store(false);
    FForm->LoadSelectedNow();
    QTextEdit* Editor = FForm->RichEdFrame->Editor;
    Editor->setFocus();
    const QStringList Lines = QString(Page[1]).split(u'\n');
    for (const QString& Line : Lines)
    {
      if (&Line != &Lines.first())
        QTest::keyClick(Editor, Qt::Key_Return);
      QTest::keyClicks(Editor, Line);
    }
    FForm->SaveData();
  }
  // The third note's milk stands in its second tab.
  TNote* Breakfast = FForm->GetSelected();
  TNoteTab* Second = Breakfast->GetTabs().AddNew();
  Second->SetText("warm milk");
  Second->Store(false);
  FForm->UpdateData();
  const QStringList All = ShownTitles(*FForm->NotesVT);
  ASSERT_EQ(All.size(), 3);

  FForm->FindEd->setFocus();
  QTest::keyClicks(FForm->FindEd, "milk");
  QStringList Found = ShownTitles(*FForm->NotesVT);
  Found.sort();
  EXPECT_EQ(Found, (QStringList{"Breakfast", "Shopping"}));
  // The page shown marks the word where its tab holds it.
  TNote* Shown = FForm->GetSelected();
  ASSERT_NE(Shown, nullptr);
  if (Shown->FSubject == "Shopping")
  {
    EXPECT_TRUE(FForm->RichEdFrame->Marked());
    ASSERT_EQ(FForm->RichEdFrame->Editor->extraSelections().size(), 1);
    EXPECT_EQ(FForm->RichEdFrame->Editor->extraSelections().first().cursor.selectedText(), "milk");
  }
  EXPECT_TRUE(FForm->FindEd->hasFocus());

  // A word no note holds leaves none; Escape shows them all again.
  QTest::keyClicks(FForm->FindEd, "shake");
  EXPECT_TRUE(ShownTitles(*FForm->NotesVT).isEmpty());
  QTest::keyClick(FForm->FindEd, Qt::Key_Escape);
  EXPECT_EQ(FForm->FindEd->text(), "");
  EXPECT_EQ(ShownTitles(*FForm->NotesVT).size(), 3);
  EXPECT_FALSE(FForm->RichEdFrame->Marked());
}
}  // namespace
