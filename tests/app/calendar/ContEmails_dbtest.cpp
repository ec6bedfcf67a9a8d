#include "app/calendar/ContEmails.h"

#include "ModelTestVault.h"
#include "foundation/db/Database.h"
#include "model/types/ContactList.h"

#include <gtest/gtest.h>

namespace
{
TEST(FindInWordBeginTest, MatchesAtTheStartOfAWordPastQuotesAndBrackets)
{
  struct Case
  {
    const char* typed;
    const char* entry;
    bool found;
  };
  const Case cases[] = {
    {"TOM", "Zed Tomas <z@x.org>", true},       // second word
    {"TOM", "Atomic Bob <b@x.org>", false},     // inside a word only
    {"ZED", "Zed Tomas <z@x.org>", true},       // first word
    {"Z@X", "Zed Tomas <z@x.org>", true},       // the address after its bracket
    {"DOE", "\"Doe, John\" <j@x>", true},       // past a quote
    {"ANN", "(Ann) <a@x>", true},               // past a parenthesis
    {"O@X", "Zed Tomas <z@x.org>", false},      // inside the address
    {"TOMAS <Z", "Zed Tomas <z@x.org>", true},  // typed text may span words
    {"X", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindInWordBegin(QString::fromUtf8(c.typed), QString::fromUtf8(c.entry)), c.found)
      << c.typed << " in " << c.entry;
}

// Every case runs in a plain vault and in one with a master password, where each value read is
// decrypted on its own.
class ContEmailsTest : public ::testing::TestWithParam<QString>
{
protected:
  int64_t AddContact(bool collected, const QString& name, const QStringList& emails)
  {
    TContactList list(FVault.DB(), 0, collected);
    TContact* contact = list.AddNew();
    contact->SetFullName(name);
    // Two enabled e-mail fields of a new vault and a disabled one.
    const int fields[] = {5, 14, 11};
    for (int i = 0; i < emails.size(); ++i)
      contact->SetFieldByID(fields[i], emails[i]);
    contact->Store(false);
    return contact->GetidItem();
  }
  QStringList Offered(const QString& typed, QList<int64_t>* ids = nullptr)
  {
    if (!FEmails.IsBuilt())
      FEmails.Build(FVault.DB());
    QStringList list;
    QList<int64_t> found;
    FEmails.Fill(typed, list, found);
    if (ids)
      *ids = found;
    return list;
  }

  // Makes a field definition (id 0) or sets the values of the one with that id; its id.
  int32_t SetField(int32_t id, const QString& name, TFieldType kind, const QStringList& values = {})
  {
    TContactFieldList fields(FVault.DB(), false);
    TContactField* field = id ? fields.FindField(id) : fields.Items(fields.AddField(name, kind));
    field->GetValues().Clear();
    for (const QString& value : values)
      field->GetValues().Add(value);
    field->Stamp();
    fields.Store(false);
    return field->GetidField();
  }

  ZelkTest::TModelTestVault FVault{GetParam()};
  TContEmails FEmails;
};

INSTANTIATE_TEST_SUITE_P(Vaults, ContEmailsTest,
                         ::testing::Values(QString(), ZelkTest::TModelTestVault::EncryptedPassword),
                         [](const auto& info) { return info.param.isEmpty() ? "Plain" : "MasterPassword"; });

TEST_P(ContEmailsTest, WordStartsComeBeforeMatchesInsideAWordAndEachAddressIsOneEntry)
{
  const int64_t bob = AddContact(false, "Atomic Bob", {"b@x.org"});
  const int64_t zed = AddContact(false, "Zed Tomas", {"z@x.org", "zt@x.org"});
  const int64_t tom = AddContact(true, "", {"tom@y.org"});
  AddContact(true, "Bobby", {"B@x.org"});  // collected again under another name

  QList<int64_t> ids;
  // A collected address without name sorts before the names.
  EXPECT_EQ(Offered("tom", &ids),
            (QStringList{"<tom@y.org>", "Zed Tomas <z@x.org>", "Zed Tomas <zt@x.org>", "Atomic Bob <b@x.org>"}));
  EXPECT_EQ(ids, (QList<int64_t>{tom, zed, zed, bob}));
  EXPECT_EQ(FEmails.Count(), 4) << "the collected b@x.org is the contact's address";
  EXPECT_EQ(Offered("b@x"), QStringList{"Atomic Bob <b@x.org>"});
  EXPECT_TRUE(Offered("nobody").isEmpty());
}

TEST_P(ContEmailsTest, AContactWithoutNameAFieldThatIsNoAddressAndADisabledFieldOfferNothing)
{
  AddContact(false, "", {"nameless@x.org"});
  AddContact(false, "Carl", {"not an address", "carl@x.org", "hidden@x.org"});
  EXPECT_EQ(Offered("x.org"), QStringList{"Carl <carl@x.org>"});
}

TEST_P(ContEmailsTest, AtMostFortyOneOfSixtyMatchingContactsAreOffered)
{
  TContactList list(FVault.DB());
  for (int i = 0; i < 60; ++i)
  {
    TContact* contact = list.AddNew();
    contact->SetFullName(QStringLiteral("Tom %1").arg(i, 2, 10, QChar(u'0')));
    contact->SetFieldByID(5, QStringLiteral("t%1@x.org").arg(i));
  }
  list.Store(false);
  const QStringList offered = Offered("tom");
  ASSERT_EQ(offered.size(), TContEmails::MaxOffered);
  EXPECT_EQ(offered.first(), "Tom 00 <t0@x.org>");
  EXPECT_EQ(offered.last(), "Tom 40 <t40@x.org>");
}

// A field offers what the contact shows of it: a list field only a value its list still knows
// (values taken out of the list later stay stored), a yes/no field never its texts.
TEST_P(ContEmailsTest, AListFieldOffersOnlyAnAddressItsListStillKnows)
{
  const int32_t desk = SetField(0, "Desk", ftComboBox, {"desk@x.org", "old@x.org"});
  const int32_t lists = SetField(0, "Lists", ftCheckList, {"one@x.org", "two@x.org", "gone@x.org"});
  const int32_t member = SetField(0, "Member", ftYesNo, {"yes@x.org", "no@x.org"});
  const struct
  {
    const char* name;
    int32_t field;
    QString stored;
    QStringList offered;
  } cases[] = {
    {"Ann", desk, "desk@x.org", {"Ann <desk@x.org>"}},
    {"Ben", desk, "old@x.org", {}},
    {"Cid", lists, "one@x.org", {"Cid <one@x.org>"}},
    {"Dan", lists, "one@x.org,two@x.org", {}},
    {"Eli", lists, "gone@x.org", {}},
    {"Eve", member, "yes@x.org", {}},
  };
  for (const auto& c : cases)
  {
    TContactList list(FVault.DB());
    TContact* contact = list.AddNew();
    contact->SetFullName(c.name);
    contact->SetFieldByID(c.field, c.stored);
    contact->Store(false);
  }
  SetField(desk, {}, ftComboBox, {"desk@x.org"});
  SetField(lists, {}, ftCheckList, {"one@x.org", "two@x.org"});
  for (const auto& c : cases)
  {
    TContEmails emails;
    emails.Build(FVault.DB());
    QStringList offered;
    QList<int64_t> ids;
    emails.Fill(c.name, offered, ids);
    EXPECT_EQ(offered, c.offered) << c.name;
  }
}

// A text field keeps its formatting with the value; the address offered is its plain text.
TEST_P(ContEmailsTest, AnAddressWithMarkupIsOfferedAsItsText)
{
  const int32_t desk = SetField(0, "Desk", ftText);
  TContactList list(FVault.DB());
  TContact* contact = list.AddNew();
  contact->SetFullName("Fay");
  contact->SetFieldByIDHTML(desk, "<b>fay@x.org</b>");
  contact->Store(false);
  EXPECT_EQ(Offered("fay"), QStringList{"Fay <fay@x.org>"});
}
}
