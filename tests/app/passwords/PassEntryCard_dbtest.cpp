#include "app/passwords/PassEntryCard.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "app/passwords/TagBar.h"
#include "controls/AttachmentsFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clipboard.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/TagText.h"
#include "model/items/Attachment.h"
#include "model/items/ItemURL.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/columns/AllItemsTree.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/TagExplorerForm.h"
#include "controls/tabs/CollectionTabControl.h"

#include <QApplication>
#include <QLabel>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ZelkTest;

namespace
{
// A card over the entries of a list, as the passwords view holds them.
class PassEntryCardTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(InitLang());
    Params::Passwords.ShowPassword = false;
    Params::Tags.Sort = false;
    FEntries = std::make_unique<TPassEntryList>(Vault.DB());
    FCard.OnFindEntry = [this](int64_t ID) { return static_cast<TPassEntry*>(FEntries->FindItem(ID)); };
    FCard.OnGeneratePassword = [](QWidget*, const QString&) { return QStringLiteral("generated"); };
    FCard.OnStartClearClipboard = [this] { ++FCountdowns; };
    FCard.resize(420, 360);
    FCard.show();
  }

  TPassEntry* NewEntry(std::initializer_list<std::pair<int32_t, QString>> Values)
  {
    TPassEntry* Entry = FEntries->AddNew();
    for (const auto& [ID, Value] : Values)
      Entry->SetFieldByID(ID, Value);
    Entry->Store(false);
    return Entry;
  }

  int32_t NewMaskedField(const QString& Name)
  {
    TPassEntryFieldList& Fields = FEntries->GetFields();
    const int Index = Fields.AddField(Name, 0);
    Fields.Items(Index)->SetMasked(true);
    Fields.Store(false);
    return Fields.Items(Index)->GetidField();
  }

  SettingsSandbox Sandbox;
  TModelTestVault Vault;
  std::unique_ptr<TPassEntryList> FEntries;
  TPassEntryCard FCard;
  int FCountdowns = 0;
};

// An attachment frame that notes what it was bound to.
class TFakeAttachments : public QWidget, public TAttachmentsFrame
{
public:
  using QWidget::QWidget;
  void Load(TDB&, int64_t idParent, bool readOnly, bool) override { Loads.push_back({idParent, readOnly}); }
  void AddFiles(const QStringList&, int, bool) override {}
  void AddBtnClick() override {}
  bool ReadOnly() const override { return false; }
  TAttachmentList* GetAttachments() const override { return nullptr; }
  void UpdateAttachments() override {}
  void LanguageChanged() override {}
  std::vector<std::pair<int64_t, bool>> Loads;
};

// Typing replaces the edit's text, as the user's keys would (setText is no typing).
void Type(QLineEdit* Edit, const QString& Text)
{
  ASSERT_TRUE(Edit);
  Edit->selectAll();
  Edit->insert(Text);
}

QStringList Chips(const TTagBar& bar)
{
  QStringList tags;
  for (const QToolButton* button : bar.TagButtons())
    tags << button->text();
  return tags;
}
}  // namespace

TEST_F(PassEntryCardTest, OnlyFieldsWithAValueGetARowAndThePasswordRowItsButtons)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}, {PassField::UserName, "  "}});
  FCard.SetEntry(Entry);
  EXPECT_TRUE(FCard.FieldControl(PassField::Password));
  EXPECT_FALSE(FCard.FieldControl(PassField::UserName));  // blank
  EXPECT_FALSE(FCard.FieldControl(PassField::URL));
  ASSERT_TRUE(FCard.PassGenBtn && FCard.MaskBtn);
  FCard.PassGenBtn->click();
  EXPECT_EQ(Entry->GetFieldByID(PassField::Password), "generated");

  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  FCard.SetEntry(Entry);
  EXPECT_FALSE(FCard.PassGenBtn);
  EXPECT_TRUE(FCard.MaskBtn);
  EXPECT_TRUE(static_cast<QLineEdit*>(FCard.FieldControl(PassField::Password))->isReadOnly());
}

// Revealing one value reveals no other, in this card or anywhere later: the entry shown next,
// and this one shown again, start masked.
TEST_F(PassEntryCardTest, EachMaskedValueIsRevealedOnItsOwnAndOnlyWhileItsEntryIsShown)
{
  const int32_t Pin = NewMaskedField("PIN");
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}, {Pin, "1234"}});
  TPassEntry* Other = NewEntry({{PassField::Title, "Shop"}, {PassField::Password, "pw2"}, {Pin, "9"}});
  const auto Echo = [this](int32_t ID) {
    auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(ID));
    return Edit ? Edit->echoMode() : QLineEdit::NoEcho;
  };
  FCard.SetEntry(Entry);
  EXPECT_EQ(Echo(PassField::Password), QLineEdit::Password);
  EXPECT_EQ(Echo(Pin), QLineEdit::Password);
  FCard.MaskBtn->click();
  EXPECT_EQ(Echo(PassField::Password), QLineEdit::Normal);
  EXPECT_EQ(Echo(Pin), QLineEdit::Password);
  FCard.ToggleReveal(Pin);
  EXPECT_EQ(Echo(Pin), QLineEdit::Normal);
  FCard.MaskBtn->click();
  EXPECT_EQ(Echo(PassField::Password), QLineEdit::Password);
  EXPECT_EQ(Echo(Pin), QLineEdit::Normal);
  // The same entry built again (its list read anew) keeps what its card revealed.
  FCard.SetEntry(Entry);
  EXPECT_EQ(Echo(Pin), QLineEdit::Normal);
  for (TPassEntry* Shown : {Other, Entry})
  {
    FCard.SetEntry(Shown);
    EXPECT_EQ(Echo(PassField::Password), QLineEdit::Password);
    EXPECT_EQ(Echo(Pin), QLineEdit::Password);
  }
  EXPECT_FALSE(Params::Passwords.ShowPassword);
}

TEST_F(PassEntryCardTest, AValueIsStoredWhenItsFieldLosesTheFocusAndViewingCountsAsUse)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "old"}});
  Entry->SetLastUsed(TDateTime(1.0));
  FCard.SetEntry(Entry);
  EXPECT_GT(Entry->GetLastUsed(), TDateTime(1.0));
  auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password));
  Type(Edit, "new");
  QFocusEvent Leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(Edit, &Leave);
  TPassEntryList Stored(Vault.DB());
  Stored.Load(QString::number(Entry->GetidItem()));
  EXPECT_EQ(Stored.Items(0)->GetFieldByID(PassField::Password), "new");
  FCard.grab().save(ArtifactPath("pass-entry-card.png"));
}

TEST_F(PassEntryCardTest, AnEntryGoneFromTheListLeavesTheCardAlone)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}});
  FCard.SetEntry(Entry);
  FEntries->Clear();  // the view reloaded its list
  FCard.MaskBtn->click();
  FCard.PassGenBtnClick();
  EXPECT_EQ(FCard.Entry(), nullptr);
}

TEST_F(PassEntryCardTest, TheCopyButtonsCopyTheUserNameAndPasswordAsSecretsWithTheCountdown)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::UserName, "ann"}, {PassField::Password, "pw"}});
  FCard.SetEntry(Entry);
  ASSERT_TRUE(FCard.CopyUserBtn && FCard.CopyPassBtn);
  // A password typed but not yet left is what the user sees, and what is copied.
  Type(qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password)), "typed");
  const struct
  {
    QToolButton* Button;
    QString Copied;
  } Cases[] = {{FCard.CopyUserBtn, "ann"}, {FCard.CopyPassBtn, "typed"}};
  int Countdowns = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Copied.toStdString());
    ClearClipboard();
    Case.Button->click();
    EXPECT_EQ(ClipboardAsString(), Case.Copied);
    QByteArray Hint;
    EXPECT_TRUE(LoadFromClipboard(Hint, CF_SECRET_HINT));
    EXPECT_EQ(FCountdowns, ++Countdowns);
  }
  TPassEntryList Stored(Vault.DB());
  Stored.Load(QString::number(Entry->GetidItem()));
  EXPECT_EQ(Stored.Items(0)->GetFieldByID(PassField::Password), "typed");

  // No user name, no row and no button for it.
  FCard.SetEntry(NewEntry({{PassField::Title, "Pin only"}, {PassField::Password, "1234"}}));
  EXPECT_FALSE(FCard.CopyUserBtn);
  EXPECT_TRUE(FCard.CopyPassBtn);
}

TEST_F(PassEntryCardTest, TheTagBarShowsTheTagsWithRemoveButtonsOnAWritableEntryOnly)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}});
  Entry->SetTags("work, bank");
  Entry->Store(false);
  for (const bool Sorted : {false, true})
  {
    Params::Tags.Sort = Sorted;
    FCard.SetEntry(Entry);
    EXPECT_EQ(Chips(*FCard.TagsPnl), Sorted ? QStringList({"bank", "work"}) : QStringList({"work", "bank"}));
  }
  EXPECT_FALSE(FCard.SelectTagsBtn->isHidden());
  ASSERT_TRUE(FCard.TagsPnl->RemoveButton("work"));
  FCard.TagsPnl->RemoveButton("work")->click();
  EXPECT_EQ(Chips(*FCard.TagsPnl), QStringList{"bank"});
  TPassEntryList Stored(Vault.DB());
  Stored.Load(QString::number(Entry->GetidItem()));
  EXPECT_EQ(Stored.Items(0)->GetTags(), "bank");

  // The picker's change shows at once.
  FCard.OnSelectTags = [](QWidget*, TPassEntry& Picked) {
    Picked.SetTags("bank, home");
    Picked.Store(false);
    return true;
  };
  FCard.SelectTagsBtn->click();
  EXPECT_EQ(Chips(*FCard.TagsPnl), QStringList({"bank", "home"}));

  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  FCard.SetEntry(Entry);
  EXPECT_EQ(Chips(*FCard.TagsPnl), QStringList({"bank", "home"}));
  EXPECT_FALSE(FCard.TagsPnl->RemoveButton("bank"));
  EXPECT_TRUE(FCard.SelectTagsBtn->isHidden());
  Entry->SetTags(QString());
  FCard.SetEntry(Entry);
  EXPECT_TRUE(FCard.TagsPnl->isHidden());
}

TEST_F(PassEntryCardTest, TheTabButtonsShowWhenAPageBesideTheCardIsOfferedAndFramesFollowTheEntry)
{
  auto* Strip = new TFakeAttachments(FCard.AllNewTS);
  auto* List = new TFakeAttachments(FCard.AttachmTS);
  FCard.AttachmTS->layout()->addWidget(List);
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}});
  FCard.SetEntry(Entry);
  EXPECT_TRUE(FCard.PassTabBtnsPnl->isHidden()) << "one page needs no tabs";
  for (const TFakeAttachments* Frame : {Strip, List})
    EXPECT_EQ(Frame->Loads.back(), std::make_pair(Entry->GetidItem(), false));

  FCard.SetPageShown(TPassEntryCard::pgAttachments, true);
  EXPECT_FALSE(FCard.PassTabBtnsPnl->isHidden());
  EXPECT_FALSE(FCard.AttachmTabBtn->isHidden());
  EXPECT_TRUE(FCard.ReferencesTabBtn->isHidden());
  FCard.AttachmTabBtn->click();
  EXPECT_EQ(FCard.ActivePage(), TPassEntryCard::pgAttachments);
  EXPECT_TRUE(FCard.AttachmTabBtn->isChecked());
  EXPECT_FALSE(FCard.MainTabBtn->isChecked());
  FCard.grab().save(ArtifactPath("pass-entry-card-attachments.png"));
  FCard.SetPageShown(TPassEntryCard::pgLinks, true);
  FCard.ReferencesTabBtn->click();
  EXPECT_EQ(FCard.ActivePage(), TPassEntryCard::pgLinks);
  FCard.grab().save(ArtifactPath("pass-entry-card-links.png"));

  // Taking away the page shown goes back to the card.
  FCard.SetPageShown(TPassEntryCard::pgLinks, false);
  EXPECT_EQ(FCard.ActivePage(), TPassEntryCard::pgCard);
  EXPECT_TRUE(FCard.ReferencesTabBtn->isHidden());

  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  FCard.SetEntry(Entry);
  EXPECT_EQ(List->Loads.back(), std::make_pair(Entry->GetidItem(), true));
  FCard.SetEntry(nullptr);
  EXPECT_EQ(List->Loads.back(), std::make_pair(int64_t(0), true));
  EXPECT_TRUE(FCard.PassTabBtnsPnl->isHidden());
}

// The card of a writable entry with a user name, a password, a masked field and tags.
TEST_F(PassEntryCardTest, TheCardLooksFinishedInEnglish)
{
  const int32_t Pin = NewMaskedField("PIN");
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank of the Isles"},
                                {PassField::UserName, "ann.smith"},
                                {PassField::Password, "pw-1234"},
                                {PassField::URL, "https://bank.example.com"},
                                {Pin, "1234"}});
  Entry->SetTags("money, work");
  Entry->Store(false);
  FCard.resize(640, 420);
  FCard.SetEntry(Entry);
  FCard.SetPageShown(TPassEntryCard::pgAttachments, true);
  QApplication::processEvents();
  EXPECT_TRUE(FCard.grab().save(ArtifactPath("pass-entry-card-en.png")));
}

// The card's own attachment list (the module shows the list): an entry with a stored and a
// linked file.
TEST_F(PassEntryCardTest, TheAttachmentsPageListsTheEntrysFilesAndCountsThemInItsTab)
{
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  FCard.HostAttachments();
  auto* List = FCard.AttachmTS->findChild<TAttachmFilesFrame*>();
  ASSERT_TRUE(List);
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank of the Isles"}, {PassField::Password, "pw"}});
  TempDir Files;
  WriteFile(Files.File("statement.pdf"), PatternBytes(48000, 5));
  WriteFile(Files.File("contract.odt"), "x");
  TAttachmentList Attachments(Vault.DB(), Entry->GetidItem());
  Attachments.AddNew()->StoreFromFile(Files.File("statement.pdf"));
  TAttachment* Link = Attachments.AddNew();
  Link->SetFileName(Files.File("contract.odt"));
  Link->Store(false);

  FCard.resize(520, 300);
  FCard.SetEntry(Entry);
  EXPECT_FALSE(FCard.PassTabBtnsPnl->isHidden());
  EXPECT_EQ(FCard.AttachmTabBtn->text(), GetLangStr(2304) + " (2)");
  EXPECT_EQ(List->ParentID(), Entry->GetidItem());
  FCard.AttachmTabBtn->click();
  QApplication::processEvents();
  EXPECT_TRUE(FCard.grab().save(ArtifactPath("pass-entry-card-attachments-en.png")));

  // A change in the list shows in the tab at once.
  List->FilesLV->item(0)->setSelected(true);
  TTestPrompt Prompt;
  Prompt.MessageAnswers = {IDYES};
  List->DeleteBtnClick();
  EXPECT_EQ(FCard.AttachmTabBtn->text(), GetLangStr(2304) + " (1)");

  Entry->SetStatusReadOnly(true);
  Entry->Store(false);
  FCard.SetEntry(Entry);
  EXPECT_TRUE(List->ReadOnly());
}

TEST_F(PassEntryCardTest, TheLinksPageListsTheRelatedEntriesAndCountsThemInItsTab)
{
  TPassEntry* Target = NewEntry({{PassField::Title, "Target"}});
  TPassEntry* Source = FEntries->AddNew();
  Source->SetFieldByID(PassField::Title, "Source");
  Source->GetNonTextLinks().AddNew()->SetLink(GetItemLink(Vault.DB(), itPassEntry, Target->GetidItem(), 0));
  Source->Store(false);

  FCard.SetEntry(Target);
  EXPECT_FALSE(FCard.ReferencesTabBtn->isHidden());
  EXPECT_TRUE(FCard.ReferencesTabBtn->text().endsWith("  (1)")) << FCard.ReferencesTabBtn->text().toStdString();
  ASSERT_EQ(FCard.LinksFrame1->ItemsVT->topLevelItemCount(), 1);
  EXPECT_EQ(FCard.LinksFrame1->ItemsVT->topLevelItem(0)->text(FCard.LinksFrame1->Tree->MainColumn()), "Source");
  FCard.ReferencesTabBtn->click();
  // Wide, the module tabs carry captions; below 500 pixels icons only.
  const QString Scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  for (const auto& [Width, Name] : {std::pair{820, "wide"}, std::pair{440, "narrow"}})
  {
    FCard.resize(Width, 420);
    FCard.show();
    QApplication::processEvents();
    EXPECT_TRUE(FCard.grab().save(
      ArtifactPath(QString("pass-entry-card-related-%1%2.png").arg(Name, Scale.isEmpty() ? "" : "-x" + Scale))));
  }
  EXPECT_TRUE(FCard.LinksFrame1->ZELKTabControl->Tabs().Items(6).Caption().isEmpty());

  // An entry without related entries offers no links page.
  FCard.SetEntry(NewEntry({{PassField::Title, "Alone"}}));
  EXPECT_TRUE(FCard.ReferencesTabBtn->isHidden());
  EXPECT_EQ(FCard.ActivePage(), TPassEntryCard::pgCard);
}

// The same unchanged entry shown again (the list's focus coming back to it) keeps the links page
// as it was, its focused row and a running mail search included; a change of the entry loads it
// anew. The page searches the mail of the entry's addresses. The clock stands still: every store
// falls in one millisecond, as on a fast disk.
TEST_F(PassEntryCardTest, TheLinksPageLoadsOnlyForAnotherOrAChangedEntry)
{
  const TTestClock Clock;
  const Params::TScopedAllItemsEnabled AllItems;
  Vault.DB().StartTransaction(1);
  Vault.DB().PrepareWriteSQL(1, "insert into MailAccountView (idAccount,Name,DelFolder) values (1,'mail',30)").ExecQuery();
  Vault.DB().CommitTransaction(1);
  TPassEntry* Target = NewEntry({{PassField::Title, "Target"}, {PassField::UserName, " me@x.invalid "}});
  TPassEntry* Source = NewEntry({{PassField::Title, "Source"}});
  Source->GetNonTextLinks().AddNew()->SetLink(GetItemLink(Vault.DB(), itPassEntry, Target->GetidItem(), 0));
  Source->Store(false);
  EXPECT_EQ(Target->EmailValues(), "me@x.invalid");

  FCard.SetEntry(Target);
  EXPECT_TRUE(FCard.LinksFrame1->MailSearching()) << "the addresses' mail is searched";
  QTreeWidget* Rows = FCard.LinksFrame1->ItemsVT;
  ASSERT_EQ(Rows->topLevelItemCount(), 1);
  Rows->setCurrentItem(Rows->topLevelItem(0));
  FCard.SetEntry(Target);
  EXPECT_EQ(Rows->currentItem(), Rows->topLevelItem(0)) << "not loaded again";
  EXPECT_TRUE(FCard.LinksFrame1->MailSearching()) << "the search goes on";

  Target->SetFieldByID(PassField::Title, "Target 2");
  Target->Store(false);
  FCard.SetEntry(Target);
  EXPECT_EQ(Rows->currentItem(), nullptr) << "a changed entry is loaded anew";
  FCard.SetEntry(Source);
  EXPECT_EQ(FCard.LinksFrame1->Count(), 1);
}

// By default the card page holds the strip of chips under the fields and notes, and there is no
// attachments page; the list's hide button brings the strip to a card that showed the list.
TEST_F(PassEntryCardTest, TheStripStandsOnTheCardPageUnlessTheModuleShowsTheList)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank of the Isles"},
                                {PassField::UserName, "ann.smith"},
                                {PassField::Password, "pw-1234"},
                                {PassField::URL, "https://bank.example.com"}});
  TempDir Files;
  WriteFile(Files.File("statement of the savings account 2026-03 with all transactions.pdf"), PatternBytes(250000, 3));
  WriteFile(Files.File("pin.txt"), "1234");
  TAttachmentList Attachments(Vault.DB(), Entry->GetidItem());
  Attachments.AddNew()->StoreFromFile(Files.File("statement of the savings account 2026-03 with all transactions.pdf"));
  Attachments.AddNew()->StoreFromFile(Files.File("pin.txt"));
  TAttachment* Link = Attachments.AddNew();
  Link->SetFileName(Files.Path() + "/gone/contract.odt");
  Link->Store(false);

  FCard.HostAttachments();
  FCard.resize(560, 460);
  FCard.SetEntry(Entry);
  QApplication::processEvents();
  TAttachmFrame2* Strip = GetAttachmentsFrame2(&FCard);
  ASSERT_TRUE(Strip);
  EXPECT_TRUE(FCard.AllNewTS->isAncestorOf(Strip));
  EXPECT_TRUE(Strip->isVisible());
  EXPECT_EQ(Strip->Chips().size(), 3);
  EXPECT_EQ(GetAttachmentsFrame(&FCard), Strip);
  EXPECT_TRUE(FCard.PassTabBtnsPnl->isHidden()) << "no attachments page beside the card";
  EXPECT_TRUE(FCard.AttachmTabBtn->isHidden());
  // The strip sits under the notes.
  EXPECT_GT(Strip->mapTo(&FCard, QPoint()).y(), FCard.PassNewNotesTEF->mapTo(&FCard, QPoint()).y());
  const QString Scale = qEnvironmentVariable("QT_SCALE_FACTOR");
  EXPECT_TRUE(
    FCard.grab().save(ArtifactPath("pass-entry-card-strip" + (Scale.isEmpty() ? "" : "-x" + Scale) + ".png")));

  // A language switch reaches the strip.
  {
    TTestLanguage Language({2322});
    FCard.LanguageChanged();
    EXPECT_EQ(Strip->AttachFilesLab->text(), "T2322");
    EXPECT_EQ(Strip->Chips().size(), 3);
  }

  // Another entry without files: the strip goes.
  FCard.SetEntry(NewEntry({{PassField::Title, "Mail"}}));
  EXPECT_TRUE(Strip->isHidden());
}

TEST_F(PassEntryCardTest, TheListsHideButtonTakesTheAttachmentsPageAwayForTheStrip)
{
  Params::MainForm.AttFullMode[Params::mPasswords] = true;
  FCard.HostAttachments();
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}});
  TempDir Files;
  WriteFile(Files.File("pin.txt"), "1234");
  TAttachmentList(Vault.DB(), Entry->GetidItem()).AddNew()->StoreFromFile(Files.File("pin.txt"));
  FCard.SetEntry(Entry);
  FCard.AttachmTabBtn->click();
  ASSERT_EQ(FCard.ActivePage(), TPassEntryCard::pgAttachments);
  EXPECT_TRUE(GetAttachmentsFrame2(&FCard)->isHidden());

  GetAttachmentsFrame1(&FCard)->HideBtn->trigger();
  EXPECT_FALSE(Params::MainForm.AttFullMode[Params::mPasswords]);
  EXPECT_EQ(FCard.ActivePage(), TPassEntryCard::pgCard);
  EXPECT_TRUE(FCard.AttachmTabBtn->isHidden());
  EXPECT_FALSE(GetAttachmentsFrame2(&FCard)->isHidden());
  EXPECT_EQ(GetAttachmentsFrame2(&FCard)->Chips().size(), 1);
}

// The entry was stored elsewhere (its editor, a restore, a sync) after the card was built: the
// card writes back nothing it only shows, copies what the vault holds, and follows the stored
// version unless the user is typing into it.
TEST_F(PassEntryCardTest, AValueOnlyShownIsNeverWrittenBackAndTheCardFollowsTheStoredVersion)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::UserName, "ann"}, {PassField::Password, "old"}});
  FCard.SetEntry(Entry);
  const auto Stored = [this, Entry](int32_t ID) {
    TPassEntryList List(Vault.DB());
    List.Load(QString::number(Entry->GetidItem()));
    return List.Items(0)->GetFieldByID(ID);
  };
  // As the editor's OK leaves it: stored, and the view's list holding the new version.
  Entry->SetFieldByID(PassField::Password, "new");
  Entry->SetFieldByID(PassField::UserName, "bob");
  Entry->Store(false);
  for (int32_t ID : {int32_t(PassField::Password), int32_t(PassField::UserName)})
  {
    QWidget* Control = FCard.FieldControl(ID);
    ASSERT_TRUE(Control) << ID;
    QWidget* Focused = qobject_cast<TTagEditFrame*>(Control) ? static_cast<TTagEditFrame*>(Control)->RichViewEdit
                                                             : Control;
    QFocusEvent Leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Focused, &Leave);
  }
  ClearClipboard();
  FCard.CopyPassBtn->click();
  EXPECT_EQ(ClipboardAsString(), "new");
  EXPECT_EQ(Stored(PassField::Password), "new");
  EXPECT_EQ(Stored(PassField::UserName), "bob");

  FCard.Refresh(Entry);
  EXPECT_EQ(qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password))->text(), "new");

  // Typing in progress stays on screen through a refresh and is stored when its field is left.
  Type(qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password)), "typed");
  Entry->SetFieldByID(PassField::UserName, "carl");
  Entry->Store(false);
  FCard.Refresh(Entry);
  auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password));
  EXPECT_EQ(Edit->text(), "typed");
  QFocusEvent Leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(Edit, &Leave);
  EXPECT_EQ(Stored(PassField::Password), "typed");
  EXPECT_EQ(Stored(PassField::UserName), "carl");

  // No entry focused any more (an empty group chosen): the card shows none.
  FCard.Refresh(nullptr);
  EXPECT_EQ(FCard.Entry(), nullptr);
  EXPECT_FALSE(FCard.FieldControl(PassField::Password));
}

// A tag's chip opens the tag explorer on that tag; its remove button does not.
TEST_F(PassEntryCardTest, ATagsChipOpensTheTagExplorerOnIt)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}});
  Entry->SetTags("work, bank");
  Entry->Store(false);
  FCard.SetEntry(Entry);
  ASSERT_EQ(FCard.TagsPnl->TagButtons().size(), 2);
  FCard.TagsPnl->RemoveButton("work")->click();
  EXPECT_FALSE(TagExplorer());
  FCard.SetEntry(Entry);
  FCard.TagsPnl->TagButtons().first()->click();
  ASSERT_TRUE(TagExplorer());
  EXPECT_TRUE(TagExplorer()->isVisible());
  DoneTagExplorer();
}

// The entry shown was stored again (its editor's OK, a sync): rows alike are filled again in
// place with the stored values, and a row that comes or goes, or another read-only state,
// makes the card anew.
TEST_F(PassEntryCardTest, TheSameEntryStoredAgainFillsItsRowsInPlaceUnlessTheyChange)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TPassEntry&)> Change;
    bool SameRows;
  };
  const TCase Cases[] = {
    {"title", [](TPassEntry& E) { E.SetFieldByID(PassField::Title, "Bank renamed"); }, true},
    {"password", [](TPassEntry& E) { E.SetFieldByID(PassField::Password, "changed"); }, true},
    {"user name", [](TPassEntry& E) { E.SetFieldByID(PassField::UserName, "bob"); }, true},
    {"notes", [](TPassEntry& E) { E.SetNotesHTML("new note"); }, true},
    {"user name emptied", [](TPassEntry& E) { E.SetFieldByID(PassField::UserName, ""); }, false},
    {"URL added", [](TPassEntry& E) { E.SetFieldByID(PassField::URL, "https://bank.example"); }, false},
    {"read-only", [](TPassEntry& E) { E.SetStatusReadOnly(true); }, false},
  };
  const auto UserName = [this] {
    auto* Frame = qobject_cast<TTagEditFrame*>(FCard.FieldControl(PassField::UserName));
    return Frame ? Frame->RichViewEdit->toPlainText() : QString();
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TPassEntry* Entry =
      NewEntry({{PassField::Title, "Bank"}, {PassField::UserName, "ann"}, {PassField::Password, "pw"}});
    Entry->SetNotesHTML("old note");
    Entry->Store(false);
    FCard.SetEntry(Entry);
    FCard.MaskBtn->click();
    // Guarded: a card made anew may reuse the old controls' addresses.
    const QPointer<QWidget> Password = FCard.FieldControl(PassField::Password);
    const QPointer<QWidget> Notes = FCard.PassNewNotesTEF;

    Case.Change(*Entry);
    Entry->Store(false);
    FCard.Refresh(Entry);

    EXPECT_EQ(!Password.isNull() && FCard.FieldControl(PassField::Password) == Password, Case.SameRows);
    EXPECT_EQ(!Notes.isNull() && FCard.PassNewNotesTEF == Notes, Case.SameRows);
    // Whichever way, the card shows the stored version, nothing the user typed, and the
    // password revealed stays revealed.
    auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password));
    ASSERT_TRUE(Edit);
    EXPECT_EQ(Edit->text(), Entry->GetFieldByID(PassField::Password));
    EXPECT_EQ(Edit->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Edit->isReadOnly(), Entry->GetReadOnly());
    EXPECT_EQ(UserName(), Entry->GetFieldByID(PassField::UserName));
    EXPECT_EQ(FCard.FieldControl(PassField::URL) != nullptr, !Entry->GetFieldByID(PassField::URL).isEmpty());
    EXPECT_EQ(FCard.PassNewNotesTEF->RichViewEdit->toPlainText(), TagTextToText(Entry->GetNotesHTML()));
    EXPECT_FALSE(FCard.PassNewNotesTEF->RichViewEdit->document()->isModified());
    EXPECT_EQ(FCard.PassNewLbl->Caption(), Entry->GetFieldByID(PassField::Title));
  }
}

// An entry stored again with the same tags keeps its chips: the tag bar is neither rebuilt nor
// laid out again, so the card's header is not painted again for it. Other tags, or the remove
// buttons coming or going with the entry's writability, give new chips.
TEST_F(PassEntryCardTest, TheTagChipsStayWhileTheStoredEntryKeepsItsTags)
{
  struct TCase
  {
    const char* Name;
    std::function<void(TPassEntry&)> Change;
    QStringList Chips;
    bool SameChips;
    bool Removable;
  };
  const TCase Cases[] = {
    {"title", [](TPassEntry& E) { E.SetFieldByID(PassField::Title, "Bank renamed"); }, {"work", "bank"}, true, true},
    {"tag added", [](TPassEntry& E) { E.SetTags("work, bank, home"); }, {"work", "bank", "home"}, false, true},
    {"tag removed", [](TPassEntry& E) { E.SetTags("bank"); }, {"bank"}, false, true},
    {"read-only", [](TPassEntry& E) { E.SetStatusReadOnly(true); }, {"work", "bank"}, false, false},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}});
    Entry->SetTags("work, bank");
    Entry->Store(false);
    FCard.SetEntry(Entry);
    const QList<QToolButton*> Before = FCard.TagsPnl->TagButtons();
    ASSERT_EQ(Before.size(), 2);
    const QPointer<QToolButton> First = Before.first();

    Case.Change(*Entry);
    Entry->Store(false);
    FCard.Refresh(Entry);

    EXPECT_EQ(Chips(*FCard.TagsPnl), Case.Chips);
    EXPECT_EQ(!First.isNull() && FCard.TagsPnl->TagButtons().first() == First, Case.SameChips);
    EXPECT_EQ(FCard.TagsPnl->RemoveButton(Case.Chips.first()) != nullptr, Case.Removable);
  }
}

// The shown entry stored again shows its values at once and follows with its links page on the
// next pass of the event loop, so that the window shows the stored entry first; another entry
// shown before that pass keeps its own links page.
TEST_F(PassEntryCardTest, AStoredEntrysLinksPageFollowsOnTheNextPass)
{
  TPassEntry* Target = NewEntry({{PassField::Title, "Target"}});
  TPassEntry* Other = NewEntry({{PassField::Title, "Other"}});
  FCard.SetEntry(Target);
  ASSERT_EQ(FCard.LinksFrame1->Count(), 0);
  const auto LinkToTarget = [&] {
    Target->SetFieldByID(PassField::Title, "Target linked");
    Target->GetNonTextLinks().AddNew()->SetLink(GetItemLink(Vault.DB(), itPassEntry, Other->GetidItem(), 0));
    Target->Store(false);
  };
  for (const bool OtherShownFirst : {false, true})
  {
    SCOPED_TRACE(OtherShownFirst ? "another entry shown before the pass" : "the same entry");
    FCard.SetEntry(Target);
    LinkToTarget();
    FCard.Refresh(Target);
    EXPECT_EQ(FCard.PassNewLbl->Caption(), "Target linked");
    if (OtherShownFirst)
      FCard.SetEntry(Other);
    const int Before = FCard.LinksFrame1->Count();
    QApplication::processEvents();
    QApplication::processEvents();
    if (OtherShownFirst)
    {
      // The other entry's page, loaded at once, is not replaced by the stale load.
      EXPECT_EQ(FCard.Entry(), Other);
      EXPECT_EQ(FCard.LinksFrame1->Count(), Before);
    }
    else
    {
      EXPECT_EQ(Before, 0) << "loaded on the next pass, not at once";
      EXPECT_GT(FCard.LinksFrame1->Count(), 0);
      EXPECT_FALSE(FCard.ReferencesTabBtn->isHidden());
    }
  }
}

// A title wider than the card's header stays on its one line up to the header's right edge:
// wrapped at words it showed its first word, and the header's lower edge cut the rest.
TEST_F(PassEntryCardTest, ATitleWiderThanTheHeaderFillsItsOneLineUpToTheRight)
{
  const QString Title = QStringLiteral("Bank Internationalebankverbindungsgesellschaft & Partner");
  TPassEntry* Entry = NewEntry({{PassField::Title, Title}});
  FCard.resize(420, 360);
  FCard.SetEntry(Entry);
  QApplication::processEvents();
  TTagText* Label = nullptr;
  for (TTagText* Text : FCard.findChildren<TTagText*>())
    if (Text->Caption().contains(QStringLiteral("Bank")))
      Label = Text;
  ASSERT_TRUE(Label);
  const QImage Shot = Label->grab().toImage();
  ASSERT_GT(Shot.width(), 100);
  const QRgb Ground = Shot.pixel(Shot.width() - 1, 0);
  int Right = -1, Bottom = -1;
  for (int Y = 0; Y < Shot.height(); ++Y)
    for (int X = 0; X < Shot.width(); ++X)
      if (Shot.pixel(X, Y) != Ground)
      {
        Right = std::max(Right, X);
        Bottom = std::max(Bottom, Y);
      }
  EXPECT_GT(Right, Shot.width() * 3 / 4) << "the title ends at " << Right << " of " << Shot.width();
  EXPECT_LT(Bottom, Shot.height() - 1) << "a line of the title is cut by the header's edge";
  Label->grab().save(ArtifactPath("pass-entry-card-long-title.png"));
}
