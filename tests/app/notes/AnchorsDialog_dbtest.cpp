/*
 * Exercises the anchors dialog on a note loaded in an editor frame, and its two naming rules on
 * their own. Anchors of the loaded tab live in the page, while those of other notes are read from
 * the vault, so the tests check both places: PageAnchors walks the document and StoredAnchorName
 * queries the database. A test usually selects text, makes a dialog, calls a button's handler and
 * looks at the list, the page or the vault. FFrame.Store comes before checks on what the page's
 * own anchors leave in the vault.
 */
#include "app/notes/AnchorsDialog.h"

#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "NoteFrameFixture.h"
#include "ShellOpenRecorder.h"
#include "TestLanguage.h"
#include "foundation/db/Database.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/InputTextDialog.h"
#include "model/items/Anchor.h"
#include "model/items/ItemURL.h"
#include "model/items/ParamStore.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

// The anchors dialog over a note's page: the name it offers, inserting, renaming, deleting and
// going to anchors, and what each leaves in the page and in the vault.
namespace
{
class AnchorsDialogTest : public NoteFrameFixture
{
protected:
  // OnlyThisNote outlives a dialog and would carry over from a test that ticked it, so it is reset
  // here. The selection from 0 to 14 covers "Intro, part 1!" in the first tab.
  void SetUp() override
  {
    NoteFrameFixture::SetUp();
    TAnchorsDialog::OnlyThisNote() = false;
    FNote = NewNote({{"One", "Intro, part 1! and more"}, {"Two", ""}});
    FFrame.Load(FNote);
    Select(0, 14);
  }
  void Select(int Start, int End)
  {
    QTextCursor Cursor = FFrame.Editor->textCursor();
    Cursor.setPosition(Start);
    Cursor.setPosition(End, QTextCursor::KeepAnchor);
    FFrame.Editor->setTextCursor(Cursor);
  }
  std::unique_ptr<TAnchorsDialog> Dialog()
  {
    return std::make_unique<TAnchorsDialog>(&FFrame, FFrame, FFrame.CurrentTab()->GetidItem());
  }
  // The anchors standing in the page: name and position.
  QStringList PageAnchors() const
  {
    // Fragments are runs of one character format, and their positions count from the start of the
    // document. An anchor spread over two fragments would be listed twice, so expecting a single
    // entry rules that out too.
    QStringList Found;
    for (QTextBlock Block = FFrame.Editor->document()->begin(); Block.isValid(); Block = Block.next())
      for (auto It = Block.begin(); !It.atEnd(); ++It)
        for (const QString& Name : It.fragment().charFormat().anchorNames())
          Found << QStringLiteral("%1@%2").arg(Name).arg(It.fragment().position());
    return Found;
  }
  QStringList Listed(const TAnchorsDialog& Shown) const
  {
    // Reads the rows in the tree's order, so sorting shows in the result. A row that was merely
    // hidden would still be listed, so a filter has to drop it.
    QStringList Names;
    for (int I = 0; I < Shown.AnchorsVT->topLevelItemCount(); ++I)
      Names << Shown.AnchorsVT->topLevelItem(I)->text(0);
    return Names;
  }
  // A tab of another note whose stored text holds an anchor on its first character, and the
  // anchor's id.
  int32_t AnchorElsewhere(const QString& Name, const QString& Text = QStringLiteral("elsewhere"))
  {
    TNote* Other = NewNote({{"Far", Text}});
    TNoteTab& Tab = *Other->GetTabs().Items(0);
    TRichDocument Document;
    Document.setPlainText(Text);
    QTextCursor Cursor(&Document);
    // Selects the first character, so Text needs at least one. This note is not loaded into
    // FFrame, and its anchor has to reach the dialog through the vault.
    Cursor.setPosition(1, QTextCursor::KeepAnchor);
    Cursor.mergeCharFormat(AnchorFormat(Name, 0));
    TNoteTabStore State;
    State.Modified = true;
    TNoteTabContent::Store(Tab, Document, State, false);
    return Tab.GetAnchors().Get(0)->FidAnchor;
  }
  QString StoredAnchorName(int32_t Id)
  {
    return FVault.DB().ReadFieldAsString(QStringLiteral("select Name from AnchorEditView where idAnchor=%1").arg(Id));
  }

  TNote* FNote = nullptr;
  TShellOpenRecorder FOpened;
};

TEST(AnchorsDialogNames, TheProposalReplacesWhatIsNoLetterOrDigitAndIsCutAt43)
{
  // The comma and the blank after it each become an underscore, hence the two in Intro__part_1_,
  // while outer blanks are trimmed. The cut counts characters: 60 digits come out as 43.
  struct TCase
  {
    const char* Text;
    const char* Proposed;
  } Cases[] = {
    {"Intro, part 1!", "Intro__part_1_"},
    {"  padded  ", "padded"},
    {"a-b", "a_b"},
    {"Grüße", "Grüße"},
    {"123456789012345678901234567890123456789012345678901234567890", "1234567890123456789012345678901234567890123"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(TAnchorsDialog::ProposedName(QString::fromUtf8(Case.Text)), QString::fromUtf8(Case.Proposed)) << Case.Text;
}

TEST(AnchorsDialogNames, AddTakesLettersDigitsBlanksAndUnderscoresOnly)
{
  // A typed blank is valid, although a proposal would turn it into an underscore. An empty name is
  // refused.
  struct TCase
  {
    const char* Name;
    bool Valid;
  } Cases[] = {{"Intro_1", true}, {"with blank", true}, {"Grüße", true}, {"a-b", false}, {"", false}, {"a.b", false}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(TAnchorsDialog::IsValidName(QString::fromUtf8(Case.Name)), Case.Valid) << Case.Name;
}

TEST_F(AnchorsDialogTest, TheSelectionIsOfferedAndAHyphenKeepsAddDisabled)
{
  auto Shown = Dialog();
  EXPECT_EQ(Shown->NameEd->text(), "Intro__part_1_");
  EXPECT_TRUE(Shown->AddBtn->isEnabled());
  Shown->NameEd->setText("Intro-1");
  EXPECT_FALSE(Shown->AddBtn->isEnabled());
  // Without a selection the word at the caret.
  Select(17, 17);
  // Position 17 lies inside "and", which spans 15 to 18. A new dialog is made because Shown still
  // holds the typed name.
  EXPECT_EQ(Dialog()->NameEd->text(), "and");
}

TEST_F(AnchorsDialogTest, AnInsertedAnchorIsStoredWithItsIdNameAndPlaceAndAnExistingNameMoves)
{
  Select(0, 0);
  auto Shown = Dialog();
  Shown->NameEd->setText("Intro");
  Shown->AddBtnClick();
  EXPECT_EQ(PageAnchors(), QStringList({"Intro@0"}));
  // The name is already in the page, so adding it again must move the anchor: the mark at 0 goes
  // and the one at 16 remains.
  Select(16, 16);
  Shown = Dialog();
  Shown->NameEd->setText("Intro");
  Shown->AddBtnClick();
  EXPECT_EQ(PageAnchors(), QStringList({"Intro@16"}));
  ASSERT_TRUE(FFrame.Store());

  // ItemNo holds the anchor's character position, 16 here. The second Eof check proves that the
  // two insertions left one row.
  TSQL& SQL = FVault.DB().ExecReadSQL(
    QStringLiteral("select idAnchor,Name,ItemNo from AnchorEditView where idParent=%1").arg(FNote->GetTabs().Items(0)->GetidItem()));
  ASSERT_FALSE(SQL.Eof());
  const int32_t Id = SQL.Fields(0).AsInteger();
  EXPECT_EQ(SQL.Fields(1).AsUTF8String(), "Intro");
  EXPECT_EQ(SQL.Fields(2).AsInteger(), 16);
  SQL.Next();
  EXPECT_TRUE(SQL.Eof());
  SQL.Close();
  // The top byte of the id carries the item type. The link below ends with the ids of the note,
  // the tab and the anchor, in that order.
  EXPECT_EQ((uint32_t(Id) >> 24) & 0xFF, uint32_t(itAnchor));
  const QString Link = GetItemLink(FVault.DB(), itAnchor, Id, FNote->GetTabs().Items(0)->GetidItem());
  EXPECT_TRUE(Link.endsWith(QStringLiteral("/notes/%1/%2/%3").arg(FNote->GetidItem()).arg(FNote->GetTabs().Items(0)->GetidItem()).arg(Id)));
}

TEST_F(AnchorsDialogTest, OtherNotesAnchorsComeFromTheVaultUnlessOnlyThisNoteIsTicked)
{
  AnchorElsewhere("Far_away");
  Select(0, 5);
  auto Shown = Dialog();
  // Adds the offered name Intro without storing the page, so the next dialog has to join the
  // page's anchors with the vault's.
  Shown->AddBtnClick();
  Shown = Dialog();
  EXPECT_EQ(Listed(*Shown), QStringList({"Far_away", "Intro"}));
  Shown->FindCB->setText("far");
  EXPECT_EQ(Listed(*Shown), QStringList({"Far_away"}));
  Shown->FindCB->clear();
  // Ticked, the list is made from the page alone: it is made even with the vault closed.
  FVault.DB().Close();
  Shown->OnlyNoteCB->setChecked(true);
  EXPECT_EQ(Listed(*Shown), QStringList({"Intro"}));
  EXPECT_TRUE(TAnchorsDialog::OnlyThisNote());
  TAnchorsDialog::OnlyThisNote() = false;
}

// Every note of the fixture has its tree "t": a second note brings a second tree, and from then
// on each path starts with its tree's name, this tab's own anchors as well.
TEST_F(AnchorsDialogTest, ThePathsStartWithTheTreesNameOnlyWhenThereAreSeveralTrees)
{
  Select(0, 5);
  Dialog()->AddBtnClick();
  // Joins the name and path columns of a new dialog and sorts the result, so the dialog's own
  // order does not matter. Both notes are called Trip; the last part of the path is the tab.
  const auto Paths = [&] {
    auto Shown = Dialog();
    QStringList Found;
    for (int I = 0; I < Shown->AnchorsVT->topLevelItemCount(); ++I)
      Found << Shown->AnchorsVT->topLevelItem(I)->text(0) + " " + Shown->AnchorsVT->topLevelItem(I)->text(1);
    Found.sort();
    return Found;
  };
  EXPECT_EQ(Paths(), QStringList({R"(Intro \Trip\One\)"}));
  AnchorElsewhere("Far_away");
  EXPECT_EQ(Paths(), QStringList({R"(Far_away t\Trip\Far\)", R"(Intro t\Trip\One\)"}));
}

TEST_F(AnchorsDialogTest, RenamingFollowsInTheVaultAndInTheLinkingNotesTextAndTheSameNameChangesNothing)
{
  Select(0, 5);
  Dialog()->AddBtnClick();
  ASSERT_TRUE(FFrame.Store());
  const int32_t Id = FNote->GetTabs().Items(0)->GetAnchors().Get(0)->FidAnchor;
  // Another note links to the anchor, captioned with its name.
  TNote* Linking = NewNote({{"Refs", "see Intro"}});
  {
    TNoteTab& Tab = *Linking->GetTabs().Items(0);
    TRichDocument Document;
    QTextCursor Cursor(&Document);
    Cursor.insertText("see ");
    QTextCharFormat LinkFormat;
    LinkFormat.setAnchor(true);
    LinkFormat.setAnchorHref(GetItemLink(FVault.DB(), itAnchor, Id, FNote->GetTabs().Items(0)->GetidItem()));
    LinkFormat.setProperty(rpLinkStyle, lsLink);
    Cursor.insertText("Intro", LinkFormat);
    TNoteTabStore State;
    State.Modified = true;
    TNoteTabContent::Store(Tab, Document, State, false);
  }
  // Both cases act on the same anchor in this order: Intro again leaves name, page and caption as
  // they were, then "Start here" is stored as Start_here.
  struct TCase
  {
    const char* Answer;
    const char* Stored;
  } Cases[] = {{"Intro", "Intro"}, {"Start here", "Start_here"}};
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Answer);
    auto Shown = Dialog();
    Shown->AnchorsVT->setCurrentItem(Shown->AnchorsVT->topLevelItem(0));
    // The answer is arranged before RenameBtnClick, because that call brings up the input dialog.
    WhenShown<TInputTextDialog>([&](TInputTextDialog* Input) {
      Input->TextEd->setText(Case.Answer);
      Input->OKBtn->click();
    });
    Shown->RenameBtnClick();
    EXPECT_EQ(StoredAnchorName(Id), Case.Stored);
    EXPECT_EQ(PageAnchors(), QStringList({QStringLiteral("%1@0").arg(Case.Stored)}));
    // The linking note is loaded anew by its id, so the text compared is the stored one and not
    // what Linking holds.
    TNoteList Again(FVault.DB());
    Again.Load(QString::number(Linking->GetidItem()));
    Again.Items(0)->LoadTabs(true);
    EXPECT_EQ(Again.Items(0)->GetTabs().Items(0)->GetText(), QStringLiteral("see %1").arg(Case.Stored));
  }
}

TEST_F(AnchorsDialogTest, AnotherTabsAnchorIsRenamedInItsStoredText)
{
  const int32_t Id = AnchorElsewhere("Far_away");
  auto Shown = Dialog();
  ASSERT_EQ(Listed(*Shown), QStringList({"Far_away"}));
  Shown->AnchorsVT->setCurrentItem(Shown->AnchorsVT->topLevelItem(0));
  WhenShown<TInputTextDialog>([](TInputTextDialog* Input) {
    Input->TextEd->setText("Near");
    Input->OKBtn->click();
  });
  Shown->RenameBtnClick();
  EXPECT_EQ(StoredAnchorName(Id), "Near");
  EXPECT_EQ(Listed(*Shown), QStringList({"Near"}));
}

TEST_F(AnchorsDialogTest, DeleteTakesThisTabsAnchorFromThePageAndOthersFromTheVault)
{
  const int32_t Far = AnchorElsewhere("Far_away");
  Select(0, 5);
  Dialog()->AddBtnClick();
  auto Shown = Dialog();
  ASSERT_EQ(Listed(*Shown), QStringList({"Far_away", "Intro"}));
  Shown->AnchorsVT->selectAll();
  // NoUpdate moves the current row but keeps both rows selected. A plain setCurrentItem would
  // change the selection, and the deletion has to take both.
  Shown->AnchorsVT->setCurrentItem(Shown->AnchorsVT->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  Shown->DeleteBtnClick();
  EXPECT_TRUE(Listed(*Shown).isEmpty());
  EXPECT_TRUE(PageAnchors().isEmpty());
  EXPECT_TRUE(StoredAnchorName(Far).isEmpty());
  EXPECT_EQ(Shown->CancelBtn->text(), GetLangStr(41));
  EXPECT_TRUE(Shown->NameEd->text().isEmpty());
}

TEST_F(AnchorsDialogTest, GoToPutsTheCaretAtThisTabsAnchorOrOpensAnotherTabsOne)
{
  const int32_t Far = AnchorElsewhere("Far_away");
  Select(16, 16);
  Dialog()->AddBtnClick();
  // The caret is moved away so that its return to 16 proves the jump. The anchor has its name from
  // the word at the caret but its place from the caret itself, 16 and not the word's start at 15.
  Select(0, 0);
  EXPECT_EQ(PageAnchors(), QStringList({"and@16"}));
  auto Shown = Dialog();
  Shown->AnchorsVT->setCurrentItem(Shown->AnchorsVT->findItems("and", Qt::MatchExactly).value(0));
  ASSERT_NE(Shown->AnchorsVT->currentItem(), nullptr);
  Shown->GoToBtnClick();
  EXPECT_EQ(Shown->result(), QDialog::Accepted);
  EXPECT_EQ(FFrame.Editor->textCursor().position(), 16);

  Shown = Dialog();
  Shown->AnchorsVT->setCurrentItem(Shown->AnchorsVT->findItems("Far_away", Qt::MatchExactly).value(0));
  Shown->GoToBtnClick();
  // A single recorded opening shows that the earlier jump within this tab went without a link.
  ASSERT_EQ(FOpened.Names.size(), 1);
  EXPECT_TRUE(FOpened.Names[0].endsWith(QStringLiteral("/%1").arg(Far)));
}

TEST_F(AnchorsDialogTest, TheSortAndThePathColumnAreKeptForTheUser)
{
  Select(0, 5);
  Dialog()->AddBtnClick();
  Select(7, 11);
  Dialog()->AddBtnClick();
  {
    auto Shown = Dialog();
    Shown->show();
    EXPECT_EQ(Listed(*Shown), QStringList({"Intro", "part"}));
    // Two calls on the same column end in descending order, which is stored as -1.
    Shown->SortBy(0);
    Shown->SortBy(0);
    EXPECT_EQ(Listed(*Shown), QStringList({"part", "Intro"}));
    Shown->PathMI->trigger();
    EXPECT_TRUE(Shown->AnchorsVT->isColumnHidden(1));
    // At its smallest every button still shows whole.
    Shown->resize(1, 1);
    // The requested 1 by 1 is raised to the dialog's minimum size, and events must run before the
    // buttons' geometry is current.
    QApplication::processEvents();
    for (QPushButton* Button : {Shown->AddBtn, Shown->RenameBtn, Shown->CopyLinkBtn, Shown->GoToBtn, Shown->DeleteBtn, Shown->CancelBtn})
      EXPECT_TRUE(Shown->rect().contains(Button->geometry())) << Button->objectName().toStdString();
    Shown->hide();
  }
  EXPECT_EQ(LoadParam(FVault.DB(), "AnchorsSort"), "-1");
  EXPECT_EQ(LoadParam(FVault.DB(), "AnchorsHidePath"), "1");
  // Made after the first dialog is destroyed, this one has to take both settings from the vault.
  auto Again = Dialog();
  Again->show();
  EXPECT_EQ(Listed(*Again), QStringList({"part", "Intro"}));
  EXPECT_TRUE(Again->AnchorsVT->isColumnHidden(1));
  Again->hide();
}
}  // namespace
