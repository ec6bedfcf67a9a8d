/*
 * Checks the entry list's context menu against a live form over a test vault. A test selects rows,
 * sets up the clipboard and access rights where it needs them, then emits the menu's aboutToShow
 * by hand in place of a real popup. The expected enabled states are read after that signal, so it
 * has to follow each change of selection or clipboard. Triggered actions are judged by what
 * reaches the database, the clipboard or a callback.
 */
#include "app/passwords/PassEntryMenu.h"

#include "PassFormFixture.h"
#include "TestLanguage.h"
#include "app/passwords/PassCommands.h"
#include "foundation/core/Clipboard.h"
#include "model/types/PassClipData.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

using namespace ZelkTest;

namespace
{
// The entry menu over Bank and Mail, with the entry list focused.
class PassEntryMenuTest : public PassFormFixture
{
protected:
  // The entries are stored before Open, which loads the list once, and the menu comes after the
  // commands it refers to. Open(false) chooses the column layout, so Cell returns the cell in the
  // title's own column.
  PassEntryMenuTest()
  {
    AddEntry("Bank", "ann", "pw", "");
    AddEntry("Mail", "bob", "pw", "");
    Open(false);
    Commands = new TPassCommands(*Form);
    Menu = new TPassEntryMenu(*Form, *Commands);
    // A widget has keyboard focus only inside the active window, so the window is activated before
    // the list asks for focus.
    QApplication::setActiveWindow(Form.get());
    Form->PassEntriesVT->setFocus();
    // The clipboard outlives a test, so it is emptied here and again in the destructor; leftover
    // entry data would turn Paste on.
    ClearClipboard();
  }
  ~PassEntryMenuTest() override { ClearClipboard(); }
  void Select(std::initializer_list<const char*> Titles)
  {
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    // clearSelection leaves the current index alone. Setting an invalid index with NoUpdate drops
    // it too, so an empty title list means no focused entry as well as no selection.
    Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Select adds each row to those before it, and the last title ends up as the current row.
    for (const char* Title : Titles)
      Selection->setCurrentIndex(Cell(Title, PassField::Title),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Counts rows in the database, so a change that reached only the list on screen would not pass.
  int StoredCount() { return DB().ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntries")); }

  TTestLanguage Language{{228, 229, 113, 114, 115}};
  TPassCommands* Commands = nullptr;
  TPassEntryMenu* Menu = nullptr;
};
}

TEST_F(PassEntryMenuTest, CutCopyAndPasteFollowEditAndDeleteWithTheirKeys)
{
  ASSERT_TRUE(Form->PassEntriesVT->hasFocus());
  QList<QAction*> Items;
  // Separators are left out so that the positions used below count real items only.
  for (QAction* Item : Menu->PassEntryPM->actions())
    if (!Item->isSeparator())
      Items << Item;
  ASSERT_GE(Items.size(), 5);
  QStringList Captions;
  for (const QAction* Item : Items.mid(0, 5))
    Captions << Item->text();
  EXPECT_EQ(Captions, (QStringList{"T228", "T229", "T113", "T114", "T115"}));
  EXPECT_EQ(Items[2]->shortcut(), QKeySequence(QKeySequence::Cut));
  EXPECT_EQ(Items[3]->shortcut(), QKeySequence(QKeySequence::Copy));
  EXPECT_EQ(Items[4]->shortcut(), QKeySequence(QKeySequence::Paste));
}

// Cut as delete (a selection the user may change), copy with any selection, paste only with the
// view's own format on the clipboard: plain text is for a focused edit box, not the list.
TEST_F(PassEntryMenuTest, CutCopyAndPasteAreEnabledByTheSelectionTheRightsAndTheClipboard)
{
  enum TClip
  {
    clNothing,
    clOwnFormat,
    clText
  };
  struct TCase
  {
    const char* Name;
    std::initializer_list<const char*> Selected;
    bool ServerWithoutWriteRight;
    TClip Clipboard;
    bool Cut, Copy, Paste;
  };
  const TCase Cases[] = {
    {"a selection", {"Bank"}, false, clNothing, true, true, false},
    {"the view's format on the clipboard", {"Bank", "Mail"}, false, clOwnFormat, true, true, true},
    {"only text on the clipboard", {"Bank"}, false, clText, true, true, false},
    {"no selection", {}, false, clOwnFormat, false, false, true},
    {"a server vault that lets the user read only", {"Bank"}, true, clNothing, false, true, false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // For the read-only case this gives a networked vault, no full access and an empty write mask.
    // In the other cases the mask is also 0, but full access is on and Cut is expected to work.
    Access::IsNetworked = Case.ServerWithoutWriteRight;
    Access::FullAccess = !Case.ServerWithoutWriteRight;
    Access::WriteAccessMask = 0;
    if (Case.Clipboard == clOwnFormat)
      CopyToClipboard(QByteArray(4, '\0'), CF_PASSENTRY);
    else if (Case.Clipboard == clText)
      CopyToClipboard(QStringLiteral("Bank"));
    else
      ClearClipboard();
    // Both inputs, clipboard and selection, are in place before the signal that makes the menu
    // look at them.
    Select(Case.Selected);
    emit Menu->PassEntryPM->aboutToShow();
    EXPECT_EQ(Commands->Cut->isEnabled(), Case.Cut);
    EXPECT_EQ(Commands->Copy->isEnabled(), Case.Copy);
    EXPECT_EQ(Commands->Paste->isEnabled(), Case.Paste);
  }
}

TEST_F(PassEntryMenuTest, TheItemsRunTheCommands)
{
  Select({"Bank"});
  emit Menu->PassEntryPM->aboutToShow();
  Commands->Copy->trigger();
  QByteArray Data;
  EXPECT_TRUE(LoadFromClipboard(Data, CF_PASSENTRY));
  // The first signal came while the clipboard was empty. Paste needs a fresh look now that Copy
  // has filled it, since trigger does nothing on a disabled action.
  emit Menu->PassEntryPM->aboutToShow();
  Commands->Paste->trigger();
  EXPECT_EQ(StoredCount(), 3);
  Select({"Mail"});
  emit Menu->PassEntryPM->aboutToShow();
  Commands->Cut->trigger();
  // Two entries plus the pasted copy of Bank make 3; cutting Mail leaves 2, Bank and its copy.
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(Form->PassEntries().FindItem(IDs["Mail"]), nullptr);
}

// Edit opens one editor per selected entry: for 1 to 15 of them, the item and the command are on.
TEST_F(PassEntryMenuTest, EditIsOnForOneToFifteenSelectedEntries)
{
  // Bank and Mail exist already, so numbers 3 to 16 bring the total to 16, one above the limit.
  // The padding gives titles such as "Entry 03".
  for (int I = 3; I <= 16; ++I)
    AddEntry(QStringLiteral("Entry %1").arg(I, 2, 10, QChar(u'0')), "", "", "");
  // The form was opened before these entries were stored and has to load them.
  Form->UpdateData();
  Form->PassEntriesVT->setFocus();
  const auto SelectFirst = [&](int Count) {
    auto* Selection = Form->PassEntriesVT->selectionModel();
    Selection->clearSelection();
    Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    int Left = Count;
    // Left is counted down only for real entries, because the kind is tested first. With Count 0
    // the first test is 0 > 0, and nothing is selected.
    for (const auto& Row : Form->PassEntriesVT->Model().Root().Children)
      if (Row->Kind == 0 && Left-- > 0)  // not the quick-add row
        Selection->setCurrentIndex(Form->PassEntriesVT->Model().IndexOf(Row.get()),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  // Both sides of each limit: 0 and 1, then 15 and 16.
  for (const auto& [Count, Enabled] : {std::pair{0, false}, {1, true}, {15, true}, {16, false}})
  {
    SelectFirst(Count);
    emit Menu->PassEntryPM->aboutToShow();
    EXPECT_EQ(Commands->Edit->isEnabled(), Enabled) << Count;
    EXPECT_EQ(Menu->EditMI->isEnabled(), Enabled) << Count;
  }
  int Opened = 0;
  Commands->OnEdit = [&] { ++Opened; };
  SelectFirst(1);
  emit Menu->PassEntryPM->aboutToShow();
  Menu->EditMI->trigger();
  EXPECT_EQ(Opened, 1);
}
