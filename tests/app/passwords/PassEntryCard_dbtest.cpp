#include "app/passwords/PassEntryCard.h"

#include "ModelTestVault.h"
#include "SettingsSandbox.h"
#include "TestSupport.h"
#include "controls/TagEditFrame.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/types/PassEntryList.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QToolButton>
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
    FEntries = std::make_unique<TPassEntryList>(Vault.DB());
    FCard.OnFindEntry = [this](int64_t ID) { return static_cast<TPassEntry*>(FEntries->FindItem(ID)); };
    FCard.OnGeneratePassword = [](QWidget*, const QString&) { return QStringLiteral("generated"); };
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
};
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

TEST_F(PassEntryCardTest, TheMaskButtonRevealsEveryMaskedValueAtOnce)
{
  const int32_t Pin = NewMaskedField("PIN");
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "pw"}, {Pin, "1234"}});
  FCard.SetEntry(Entry);
  for (const bool Shown : {false, true, false})
  {
    for (int32_t ID : {int32_t(PassField::Password), Pin})
    {
      auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(ID));
      ASSERT_TRUE(Edit) << ID;
      EXPECT_EQ(Edit->echoMode(), Shown ? QLineEdit::Normal : QLineEdit::Password) << ID;
    }
    FCard.MaskBtn->click();
  }
  EXPECT_TRUE(Params::Passwords.ShowPassword);
}

TEST_F(PassEntryCardTest, AValueIsStoredWhenItsFieldLosesTheFocusAndViewingCountsAsUse)
{
  TPassEntry* Entry = NewEntry({{PassField::Title, "Bank"}, {PassField::Password, "old"}});
  Entry->SetLastUsed(TDateTime(1.0));
  FCard.SetEntry(Entry);
  EXPECT_GT(Entry->GetLastUsed(), TDateTime(1.0));
  auto* Edit = qobject_cast<QLineEdit*>(FCard.FieldControl(PassField::Password));
  Edit->setText("new");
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
