#include "app/passwords/PasswordsModule.h"

#include "DialogDriver.h"
#include "SettingsSandbox.h"
#include "TestPrompt.h"
#include "TestSupport.h"
#include "VaultTestSupport.h"
#include "app/passwords/PassCommands.h"
#include "app/passwords/PassEntryCard.h"
#include "app/passwords/PassGenDlg.h"
#include "app/passwords/PassGroupDialog.h"
#include "app/passwords/TagBar.h"
#include "app/passwords/PasswordsForm.h"
#include "app/shell/MainForm.h"
#include "app/passwords/PassFindFilters.h"
#include "app/shell/MainStatusBar.h"
#include "controls/HotKeyEdit.h"
#include "controls/SearchEdit.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/TagText.h"
#include "foundation/ui/TreeNodes.h"
#include "model/items/TagStore.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "model/types/PassGroupList.h"
#include "relations/dialogs/MembershDialog.h"
#include "relations/tags/TagPropDialog.h"

#include <QAction>
#include <functional>
#include <QLabel>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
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
  TPasswordsForm* OpenWithEntry(TMainForm& Form, const QString& Name, int64_t& ID,
                                const std::function<void(TPassEntry&)>& Prepare)
  {
    InstallPasswordsModule(Form);
    Form.AppIdle();
    if (!Form.DBOpen(ZelkTest::CopyOfNewVault(FSandbox.Path("data/" + Name + ".zelk"))))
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
  const QString Vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/module.zelk"));
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  Form.AppIdle();
  ASSERT_TRUE(Form.DBOpen(Vault));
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
  Form.PassGenAction->trigger();
  QPointer<TPassGenDlg> Window;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* D = qobject_cast<TPassGenDlg*>(W); D && D->isVisible())
      Window = D;
  ASSERT_TRUE(Window);
  EXPECT_FALSE(Window->OKBtn->isVisible());
  Window->close();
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
  EXPECT_TRUE(Form.FocusSearchBoxAction->shortcut().isEmpty());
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
  const QString Vault = ZelkTest::CopyOfNewVault(FSandbox.Path("data/groups.zelk"));
  TMainForm Form(QStringList{"zelkvault"});
  InstallPasswordsModule(Form);
  Form.AppIdle();
  ASSERT_TRUE(Form.DBOpen(Vault));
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
