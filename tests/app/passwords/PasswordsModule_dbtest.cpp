#include "app/passwords/PasswordsModule.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "UsageRecorder.h"
#include "VaultTestSupport.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEditDialog.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PassEntryMenu.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/PassToolbar.h"
#include "app/passwords/TagBar.h"
#include "app/passwords/PasswordsForm.h"
#include "app/shell/MainForm.h"
#include "app/passwords/PassFindFilters.h"
#include "app/shell/MainStatusBar.h"
#include "controls/HotKeyEdit.h"
#include "controls/SearchEdit.h"
#include "foundation/core/Clipboard.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/ItemURL.h"
#include "model/items/TagStore.h"
#include "platform/desktop/AutoType.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "model/views/PassEntryView.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <functional>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <gtest/gtest.h>

// The passwords view as the main window's module view.
namespace
{
class PasswordsModuleTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::InitParam();
    Params::Backup.FolderType = -1;
    Params::IsFirstRun = false;
  }

  // The main window on a new vault with one entry "Bank" (Prepare sets more of it first), its
  // passwords view loaded. The entry's id in ID.
  // The main window with the passwords module on a new vault of that name.
  bool OpenNewVault(TMainForm& Form, const QString& Name)
  {
    InstallPasswordsModule(Form);
    Form.AppIdle();
    return Form.DBOpen(ZelkTest::CopyOfNewVault(FSandbox.Path("data/" + Name + ".zelk")));
  }

  TPasswordsForm* OpenWithEntry(TMainForm& Form, const QString& Name, int64_t& ID,
                                const std::function<void(TPassEntry&)>& Prepare)
  {
    if (!OpenNewVault(Form, Name))
      return nullptr;
    TPassEntryList Entries(Form.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, "Bank");
    Prepare(*Entry);
    Entry->Store(false);
    ID = Entry->GetidItem();
    auto* View = qobject_cast<TPasswordsForm*>(Form.ActiveForm());
    if (View)
      View->UpdateData();
    return View;
  }

  ZelkTest::SettingsSandbox FSandbox;
  ZelkTest::TTestPrompt FPrompt;
};
}

TEST_F(PasswordsModuleTest, AnOpenedVaultShowsItsEntriesInThePasswordsViewAndTheirCountInTheStatusBar)
{
  TMainForm Form(QStringList{"zelkvault"});
  ASSERT_TRUE(OpenNewVault(Form, "module"));
  {
    TPassEntryList Entries(Form.DB());
    for (const char* Title : {"Bank", "Mail"})
    {
      TPassEntry* Entry = Entries.AddNew();
      Entry->SetFieldByID(801, Title);
      Entry->Store(false);
    }
  }
  QPointer<TPasswordsForm> View = qobject_cast<TPasswordsForm*>(Form.ActiveForm());
  ASSERT_TRUE(View);
  View->UpdateData();
  EXPECT_EQ(View->GetPassCount(), 2);
  EXPECT_EQ(Form.StatusBar1->Caption(1), GetLangStr(244).arg(2));
  Form.resize(1100, 600);
  Form.show();
  for (int I = 0; I < 3; ++I)
    QApplication::processEvents();
  Form.grab().save(ZelkTest::ArtifactPath("main-window-passwords.png"));
  Form.DBClose(false);
  EXPECT_TRUE(View.isNull());
}

TEST_F(PasswordsModuleTest, TheToolsCommandOpensTheStandAloneGenerator)
{
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  ZelkTest::TUsageRecorder Usage;
  Form.findChild<QAction*>("PassGenMI")->trigger();
  EXPECT_EQ(Usage.Events(), QStringList{"PasswordGenerator"});
  QPointer<TPassGenDlg> Window;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* D = qobject_cast<TPassGenDlg*>(W); D && D->isVisible())
      Window = D;
  ASSERT_TRUE(Window);
  EXPECT_FALSE(Window->OKBtn->isVisible());
  Window->close();
}

// The module's new-entry command stands in File > New, on the main tool bar and in the tray
// menu, takes the key of command 106, and opens the entry editor while a vault is open; the View
// menu's vertical lines follow the entry layout.
TEST_F(PasswordsModuleTest, TheNewEntryCommandJoinsTheWindowsPlacesAndOpensTheEditor)
{
  Params::SetShortCut(106, 0x402D);
  TMainForm Form(QStringList{"zelkvault"});
  ASSERT_TRUE(OpenNewVault(Form, "new-entry"));
  QAction* Insert = Form.findChild<QAction*>("InsertPass");
  ASSERT_TRUE(Insert);
  EXPECT_TRUE(Form.FileNewMI->actions().contains(Insert));
  EXPECT_TRUE(Form.TBXToolbar2->actions().contains(Insert));
  EXPECT_EQ(Insert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
  EXPECT_EQ(Insert->text(), GetLangStr(6818));
  QStringList Tray;
  for (QAction* Action : Form.TrayPM->actions())
    Tray << Action->text();
  EXPECT_TRUE(Tray.contains(GetLangStr(6805)));

  Insert->trigger();
  QPointer<TPassEditDialog> Editor;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* D = qobject_cast<TPassEditDialog*>(W); D && D->isVisible())
      Editor = D;
  ASSERT_TRUE(Editor);
  // The closed editor goes now, as the program's own loop would take it, while the main window
  // it names is still there.
  Editor->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Editor.isNull());

  Form.VGridLinesAction->setEnabled(false);
  for (const bool Cards : {true, false})
  {
    Params::Passwords.VertEntryMode = Cards;
    Form.UpdateActions();
    EXPECT_EQ(Form.VGridLinesAction->isEnabled(), !Cards);
  }
  Form.DBClose(false);
  Form.UpdateActions();
  EXPECT_FALSE(Insert->isEnabled());
}

// The Tools menu names the password generator by the text that is its own, not by one that
// means something else too, and lists it above the program's own commands.
TEST_F(PasswordsModuleTest, TheGeneratorsMenuItemHasATextOfItsOwn)
{
  ZelkTest::TTestLanguage Language{6833};
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  Form.LanguageChanged();
  auto* Generator = Form.findChild<QAction*>("PassGenMI");
  ASSERT_TRUE(Generator);
  EXPECT_EQ(Generator->text(), "T6833");
  EXPECT_EQ(Form.ToolsMI->actions().value(0), Generator);
}

// A key given to a tag in the tag dialog works at once: the tag's action takes it, and the
// program command that gave it up loses it, in the main window and in the find box's prompt.
TEST_F(PasswordsModuleTest, AKeyGivenToATagMovesToItsActionAtOnce)
{
  const QString Vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/module.zelk"));
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  ASSERT_TRUE(Form.DBOpen(Vault));
  QPointer<TPasswordsForm> View = qobject_cast<TPasswordsForm*>(Form.ActiveForm());
  ASSERT_TRUE(View);
  const QKeySequence FindKey = ShortCutToKeySequence(Params::GetShortCut(701, true));
  ASSERT_FALSE(FindKey.isEmpty());
  ASSERT_EQ(Form.FocusSearchBoxAction->shortcut(), FindKey);
  const QString FindKeyText = "<" + FindKey.toString(QKeySequence::NativeText) + ">";
  ASSERT_TRUE(View->FindCB->GrayText().contains(FindKeyText));
  const auto TagKey = [&Form](const QString& Tag) {
    for (QAction* Action : Form.TagsAL->findChildren<QAction*>())
      if (Action->text() == Tag)
        return Action->shortcut();
    return QKeySequence();
  };

  AddTagName("bank");
  FPrompt.MessageAnswers = {IDYES};  // the find command gives its key up
  ZelkTest::WhenShown<TTagPropDialog>([&FindKey](TTagPropDialog* Dialog) {
    QTest::keyClick(Dialog->ShortCutHK, FindKey[0].key(), FindKey[0].keyboardModifiers());
    Dialog->OKBtn->click();
  });
  QString Name = "bank";
  ASSERT_TRUE(TagProperties(&Form, Form.DB(), Name));
  EXPECT_EQ(TagKey("bank"), FindKey);
  EXPECT_FALSE(Form.FocusSearchBoxAction->shortcuts().contains(FindKey));
  EXPECT_FALSE(View->FindCB->GrayText().contains(FindKeyText)) << View->FindCB->GrayText().toStdString();

  // Taking the key away again leaves the tag without an action.
  ZelkTest::WhenShown<TTagPropDialog>([](TTagPropDialog* Dialog) {
    QTest::keyClick(Dialog->ShortCutHK, Qt::Key_Backspace);
    Dialog->OKBtn->click();
  });
  ASSERT_TRUE(TagProperties(&Form, Form.DB(), Name));
  EXPECT_TRUE(TagKey("bank").isEmpty());
  Form.DBClose(false);
}

// The preview follows the focused entry, and shows at once what an entry command changed.
TEST_F(PasswordsModuleTest, TheCardShowsTheFocusedEntryAndAnIconChangedByACommandAtOnce)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "card", ID, [&Form](TPassEntry& Entry) {
    TNoteIconList Icons(Form.DB());
    Icons.LoadAll();
    TNoteIcon* Icon = Icons.AddNew();
    QImage Red(16, 16, QImage::Format_ARGB32);
    Red.fill(Qt::red);
    Icon->GetIcon().SetImage(Red);
    Icons.Store(false);
    Entry.SetIconIndex(Icon->FidNoteIcon);
  });
  ASSERT_TRUE(View);
  auto* Card = View->findChild<TPassEntryCard*>();
  auto* Commands = View->findChild<TPassCommands*>();
  ASSERT_TRUE(Card && Commands);
  VTSelectNodes(*View->PassEntriesVT, QString::number(ID));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Card->Entry() && Card->PassNewLbl->Caption() == "Bank"; }, 3000));
  const QImage Shown = Card->PassAvaPB->pixmap().toImage();
  EXPECT_EQ(Shown.pixelColor(Shown.width() / 2, Shown.height() / 2), QColor(Qt::red));

  Commands->SetGroupActive(false);
  Commands->RemoveIconExecute();
  const QImage After = Card->PassAvaPB->pixmap().toImage();
  EXPECT_NE(After.pixelColor(After.width() / 2, After.height() / 2), QColor(Qt::red));
  Form.DBClose(false);
}

// A store elsewhere in the program (an editor's own list, a restore, an import) is told by
// the item change signal: the list and the card show the new version without a click, and a
// deleted entry leaves the card.
TEST_F(PasswordsModuleTest, TheListAndTheCardFollowAnEntryStoredOrDeletedElsewhere)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  TPasswordsForm* View =
    OpenWithEntry(Form, "follow", ID, [](TPassEntry& Entry) { Entry.SetFieldByID(PassField::Password, "old"); });
  ASSERT_TRUE(View);
  auto* Card = View->findChild<TPassEntryCard*>();
  VTSelectNodes(*View->PassEntriesVT, QString::number(ID));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Card->Entry() && Card->FieldControl(PassField::Password); }, 3000));
  const auto Shown = [Card] {
    auto* Edit = qobject_cast<QLineEdit*>(Card->FieldControl(PassField::Password));
    return Edit ? Edit->text() : QString();
  };
  {
    TPassEntryList Elsewhere(Form.DB());
    Elsewhere.Load(QString::number(ID));
    Elsewhere.Items(0)->SetFieldByID(PassField::Password, "new");
    Elsewhere.Items(0)->SetFieldByID(801, "Bank renamed");
    Elsewhere.Store(false);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == "new"; }, 3000)) << Shown().toStdString();
  EXPECT_EQ(Card->PassNewLbl->Caption(), "Bank renamed");
  EXPECT_EQ(View->GetSelected() ? View->GetSelected()->GetFieldByID(801) : QString(), "Bank renamed");
  {
    TPassEntryList Elsewhere(Form.DB());
    Elsewhere.Load(QString::number(ID));
    Elsewhere.DeleteItem(Elsewhere.Items(0), false, nullptr, false);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Card->Entry() == nullptr; }, 3000));
  Form.DBClose(false);
}

// Each key typed into the find box moves the focus with the list: the card follows the entry
// the find text focuses once the focus has settled, not at each key, and empties with the list.
TEST_F(PasswordsModuleTest, TheCardFollowsTheEntryAFindTextFocusesOnceTheFocusSettled)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t Bank = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "card-find", Bank, [](TPassEntry&) {});
  ASSERT_TRUE(View);
  int64_t Mail = 0;
  {
    TPassEntryList Entries(Form.DB());
    TPassEntry* Entry = Entries.AddNew();
    Entry->SetFieldByID(801, "Mail");
    Entry->Store(false);
    Mail = Entry->GetidItem();
  }
  View->UpdateData();
  VTSelectNodes(*View->PassEntriesVT, QString::number(Bank));
  auto* Card = View->findChild<TPassEntryCard*>();
  const auto Shown = [Card] { return Card->Entry() ? Card->Entry()->GetidItem() : 0; };
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown() == Bank; }, 3000));

  QElapsedTimer Typed;
  Typed.start();
  View->SetFindText("Mail");
  ASSERT_EQ(View->GetPassCount(), 1);
  QCoreApplication::processEvents();
  // Unless the machine stalled for as long as the focus takes to settle.
  if (Typed.elapsed() < 200)
  {
    EXPECT_EQ(Shown(), Bank);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == Mail; }, 3000));

  View->SetFindText("nothing");
  ASSERT_EQ(View->GetPassCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown() == 0; }, 3000));
  Form.DBClose(false);
}

TEST_F(PasswordsModuleTest, GoToOnTheCardsLinksPageFocusesTheRelatedEntry)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  int64_t Other = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "links", ID, [&Form, &Other](TPassEntry& Entry) {
    TPassEntryList Entries(Form.DB());
    TPassEntry* Linked = Entries.AddNew();
    Linked->SetFieldByID(801, "Broker");
    Linked->Store(false);
    Other = Linked->GetidItem();
    Entry.GetNonTextLinks().AddNew()->SetLink(GetItemLink(Form.DB(), itPassEntry, Other, 0));
  });
  ASSERT_TRUE(View);
  auto* Card = View->findChild<TPassEntryCard*>();
  ASSERT_TRUE(Card);
  VTSelectNodes(*View->PassEntriesVT, QString::number(ID));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Card->LinksFrame1->Count() == 1; }, 3000));

  Card->LinksFrame1->ItemsVT->setCurrentItem(Card->LinksFrame1->ItemsVT->topLevelItem(0));
  ASSERT_TRUE(Card->LinksFrame1->GoToItemBtn->isEnabled());
  Card->LinksFrame1->GoToItemBtn->click();
  ASSERT_TRUE(View->GetSelected());
  EXPECT_EQ(View->GetSelected()->GetidItem(), Other);
  Form.DBClose(false);
}

// A tag taken off in the card runs the list's filters again: under that tag's filter the entry
// leaves the list.
TEST_F(PasswordsModuleTest, ATagRemovedInTheCardTakesTheEntryOutOfThatTagsFilter)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "card-tags", ID, [](TPassEntry& Entry) { Entry.SetTags("work, money"); });
  ASSERT_TRUE(View);
  View->Filter().SetTagsFiltered({"work"});
  View->UpdatePassEntries(QString::number(ID), false);
  ASSERT_EQ(View->GetPassCount(), 1);
  auto* Card = View->findChild<TPassEntryCard*>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Card->Entry() != nullptr; }, 3000));
  QToolButton* Remove = Card->TagsPnl->RemoveButton("work");
  ASSERT_TRUE(Remove);
  Remove->click();
  EXPECT_EQ(View->GetPassCount(), 0);
  Form.DBClose(false);
}

// The main window opens password groups in the group dialog, also for the membership dialog,
// which asks for a group by an id not stored yet.
TEST_F(PasswordsModuleTest, TheMainWindowEditsGroupsInTheGroupDialog)
{
  TMainForm Form(QStringList{"zelkvault"});
  ASSERT_TRUE(OpenNewVault(Form, "groups"));
  const auto Answer = [](const char* Title, bool OK) {
    ZelkTest::WhenShown<TPassGroupDialog>([Title, OK](TPassGroupDialog* Dialog) {
      Dialog->TitleEd->setText(Title);
      (OK ? Dialog->OKBtn : Dialog->CancelBtn)->click();
    });
  };
  const auto Titles = [&Form] {
    TPassGroupList Groups(Form.DB());
    Groups.LoadAll();
    QStringList Result;
    for (int I = 0; I < Groups.Count(); ++I)
      Result << Groups.Items(I)->FSubject;
    Result.sort();
    return Result;
  };

  Answer("Kept", true);
  EXPECT_TRUE(Form.EditItemModal(itPassGroup, false, QString(), 0));
  Answer("Dropped", false);
  EXPECT_FALSE(Form.EditItemModal(itPassGroup, false, QString(), 0));
  EXPECT_EQ(Titles(), QStringList{"Kept"});
  // The same from the window's own command, which does not wait for an answer.
  Answer("Dropped too", false);
  Form.EditItem(itPassGroup, false, nullptr, QString(), 0);
  Answer("Kept too", true);
  Form.EditItem(itPassGroup, false, nullptr, QString(), 0);
  EXPECT_EQ(Titles(), (QStringList{"Kept", "Kept too"}));

  // The membership dialog's new group: an id of its own, stored only by the dialog's OK.
  const int64_t ID = CreateID(itPassGroup);
  Answer("From membership", true);
  ASSERT_TRUE(TMembershDialog::EditItemModal);
  EXPECT_TRUE(TMembershDialog::EditItemModal(ID));
  TPassGroupList Stored(Form.DB());
  Stored.Load(QString::number(ID));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_EQ(Stored.Items(0)->FSubject, "From membership");
  Form.DBClose(false);
}

namespace
{
// The captions of a menu's items and (Deep) of its submenus' items, in order; separators left
// out.
QStringList Captions(const QList<QAction*>& Items, bool Deep = true)
{
  QStringList Result;
  for (const QAction* Item : Items)
    if (!Item->isSeparator())
    {
      Result << Item->text();
      if (Deep && Item->menu())
        Result << Captions(Item->menu()->actions());
    }
  return Result;
}
}

// After a language switch every menu and button the view builds in code reads the new language,
// and reads English again after the switch back.
TEST_F(PasswordsModuleTest, TheViewsMenusAndToolBarFollowALanguageSwitch)
{
  ASSERT_TRUE(InitLang());
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "language", ID, [](TPassEntry&) {});
  ASSERT_TRUE(View);
  Form.resize(1100, 600);
  Form.show();
  auto* Toolbar = View->findChild<TPassToolbar*>();
  auto* EntryMenu = View->findChild<TPassEntryMenu*>();
  ASSERT_TRUE(Toolbar && EntryMenu);
  TPassFindFilters& Find = *View->FindFilters;
  const QStringList Filter{"T225", "T7130", "T7131", "T7132", "T803",  "T750",
                           "T751", "T752",  "T753",  "T754",  "T7133", "T7134"};
  struct TCase
  {
    const char* Name;
    QStringList Shown;
    QStringList Expected;
  };
  const auto Cases = [&] {
    return std::vector<TCase>{
      {"find box menu", Captions(Find.FindFieldsPM->actions()), {"T7137", "T208", "T7136"}},
      {"filter menu", Captions(Find.FilterTBSMI->actions()), Filter},
      {"tool bar's filter menu", Captions(Toolbar->FilterMenu->actions()), Filter},
      {"layout menu", Captions(Toolbar->LayoutMenu->actions()), {"L0", "L1", "L2", "T7138", "T1511"}},
      {"tool bar's own menu", Captions(Toolbar->CustToolbarPM->actions()), {"T6836", "T6837"}},
      {"tool bar",
       Captions(Toolbar->TopTB->actions(), false).mid(0, 8),
       {"T6830", "T6807", "T6808", "T6809", "T6810", "T6831", "T1924", "T6042"}},
      {"entry menu",
       Captions(EntryMenu->PassEntryPM->actions()),
       {"T228", "T229", "T113", "T114", "T115", "T6809", "T6810", "T6831", "T225", "T3230", "T7130", "T7139", "T2508",
        "T2508...", "T2518", "T2513", "T21"}},
      {"sort menu", Captions(Find.ListSortPM->actions()), {"T6851 \u2191", "T6856", "T406", "T248"}},
      {"filter button and find prompt",
       {Find.FilterBtn->text(), Find.FilterBtn->toolTip(), View->FindCB->GrayText().section(u' ', 0, 1)},
       {"T7135", "T7135", "T209 T208"}},
    };
  };
  {
    ZelkTest::TTestLanguage Language{{7137, 208,  7136, 225,  7130, 7131, 7132, 803,  750,  751,  752,
                                      753,  754,  7133, 7134, 7138, 6836, 6837, 6830, 6807, 6808, 6809,
                                      6810, 6831, 1924, 6042, 228,  229,  113,  114,  115,  3230, 7139,
                                      2508, 2518, 2513, 6851, 6856, 406,  248,  7135, 209,  1511, 21},
                                     {{6838, "L0|L1|L2"}}};
    Form.LanguageChanged();
    QApplication::processEvents();
    for (const TCase& Case : Cases())
      EXPECT_EQ(Case.Shown, Case.Expected) << Case.Name;
  }
  ASSERT_TRUE(InitLang());
  Form.LanguageChanged();
  QApplication::processEvents();
  EXPECT_EQ(Captions(EntryMenu->PassEntryPM->actions()).mid(0, 5),
            (QStringList{GetLangStr(228), GetLangStr(229), GetLangStr(113), GetLangStr(114), GetLangStr(115)}));
  VTSelectNodes(*View->PassEntriesVT, QString::number(ID));
  View->PassEntriesVT->setFocus();
  for (QMenu* Menu : {EntryMenu->PassEntryPM, Toolbar->FilterMenu})
  {
    Menu->popup(Form.mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(Menu->grab().save(ZelkTest::ArtifactPath("passwords-" + Menu->objectName() + "-after-switch.png")));
    Menu->hide();
  }
  Form.DBClose(false);
}

namespace
{
class TRecordingTyper : public IAutoTyper
{
public:
  uint64_t FindTargetWindow(uint64_t) override { return 77; }
  void SendKeys(uint64_t, const std::vector<TTypedKey>& Keys) override { Typed = Keys; }
  std::vector<TTypedKey> Typed;
};
}

// Every key of the shortcut settings that the passwords view offers runs its command from the
// entry list, and a key changed in the options works at once while the old one does nothing.
TEST_F(PasswordsModuleTest, TheViewsCommandKeysWorkAndAChangedKeyTakesEffectAtOnce)
{
  TMainForm Form(QStringList{"zelkvault"});
  int64_t ID = 0;
  TPasswordsForm* View = OpenWithEntry(Form, "keys", ID, [](TPassEntry& Entry) {
    Entry.SetFieldByID(802, "alice");
    Entry.SetFieldByID(803, "s3cret");
    Entry.SetFieldByID(805, "https://example.com");
  });
  ASSERT_TRUE(View);
  TRecordingTyper Typer;
  SetAutoTyper(&Typer);
  const auto Restore = qScopeGuard([] { SetAutoTyper(nullptr); });
  Form.resize(1000, 600);
  Form.show();
  QApplication::setActiveWindow(&Form);
  const auto PressKey = [&](uint16_t Code) {
    const QKeyCombination Key = ShortCutToKey(Code);
    QApplication::setActiveWindow(&Form);  // a dialog that closed leaves no window active here
    VTSelectNodes(*View->PassEntriesVT, QString::number(ID));
    View->PassEntriesVT->setFocus();
    QApplication::processEvents();  // the commands follow the focus and selection when idle
    QTest::keyClick(View->PassEntriesVT, Key.key(), Key.keyboardModifiers());
    QApplication::processEvents();
  };
  const auto Press = [&](int32_t Command) {
    ASSERT_NE(Params::GetShortCut(Command, true), 0) << Command;
    PressKey(Params::GetShortCut(Command, true));
  };
  const auto Entry = [&] { return static_cast<TPassEntry*>(View->PassEntries().FindItem(ID)); };

  Press(902);
  EXPECT_EQ(ClipboardAsString(), "alice");
  Press(903);
  EXPECT_EQ(ClipboardAsString(), "s3cret");
  Press(905);
  EXPECT_EQ(Typer.Typed, TypedKeys(QStringLiteral("alice\ts3cret\r")));

  Press(901);
  EXPECT_TRUE(View->GroupsVT->isHidden());
  EXPECT_TRUE(Params::Passwords.HideGroups);
  Press(901);
  EXPECT_FALSE(View->GroupsVT->isHidden());

  bool GroupDialogShown = false;
  ZelkTest::WhenShown<TPassGroupDialog>([&GroupDialogShown](TPassGroupDialog* Dialog) {
    GroupDialogShown = true;
    Dialog->reject();
  });
  Press(900);
  EXPECT_TRUE(GroupDialogShown);
  EXPECT_EQ(Form.DB().ReadFieldAsInteger("select count(*) from PassGroups"), 0);

  Press(904);
  QPointer<TPassEditDialog> Editor;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* D = qobject_cast<TPassEditDialog*>(W); D && D->isVisible())
      Editor = D;
  ASSERT_TRUE(Editor) << "the new entry's editor";
  delete Editor.data();

  // The options give other keys: the copy command's new key copies, its old one no longer; the
  // private and read-only switches get keys of their own.
  const uint16_t OldCopyKey = Params::GetShortCut(902, true);
  Form.OnRunOptions = [](const QString&, bool&) {
    Params::SetShortCut(902, 0xC055);  // Ctrl+Alt+U
    Params::SetShortCut(706, 0x6052);  // Ctrl+Shift+R
    Params::SetShortCut(707, 0x6049);  // Ctrl+Shift+I
    return true;
  };
  Form.ToolsOptions(QString());
  ClearClipboard();
  PressKey(OldCopyKey);
  EXPECT_EQ(ClipboardAsString(), "");
  Press(902);
  EXPECT_EQ(ClipboardAsString(), "alice");
  Press(707);
  ASSERT_TRUE(Entry());
  EXPECT_EQ(Entry()->GetStatus(), 1);
  Press(706);
  ASSERT_TRUE(Entry());
  EXPECT_TRUE(Entry()->GetStatusReadOnly());
  EXPECT_EQ(Form.DB().ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntries where WriteAccess=0")), 1);
  Form.DBClose(false);
}
