/*
 * Runs contacts through the contacts filter and compares the names that remain, then checks the
 * texts and rectangles of a card row. The contacts are added to the view's own list and are not
 * stored, so a test controls each value the filter reads. Shown prepares the filter and then asks
 * it about each contact, while other tests call IsContactVisible directly with an account or a
 * find text. The filter object keeps its switches between calls, so a test that tries several
 * cases has to clear or overwrite them in between.
 */
#include "app/contacts/ContactsFilter.h"

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "app/contacts/ContactCardRows.h"
#include "model/items/ItemAccess.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"

#include <gtest/gtest.h>

using namespace ZelkTest;

// Which contacts the contacts list shows (column filter lines, quick filters, group, account,
// find text, private items) and the texts of a card row.
namespace
{
constexpr int32_t CityField = 3;
constexpr int32_t EMailField = 5;

class ContactsFilterTest : public ::testing::Test
{
protected:
  // Adds an unsaved contact to the view's list. The attachment names are marked as loaded because
  // tests assign them by hand; an empty City leaves the field unset.
  TContact& Contact(const QString& Name, const QString& City = QString(), const QString& Tags = QString())
  {
    TContact* Contact = View.GetContacts().AddNew();
    Contact->SetFieldByID(1, Name);
    if (!City.isEmpty())
      Contact->SetFieldByID(CityField, City);
    Contact->SetTags(Tags);
    Contact->FAttNamesLoaded = true;
    return *Contact;
  }
  // Clears the quick filters and drops the line list. FindField is not touched, so a test that
  // sets it must put it back itself.
  void Reset()
  {
    Filter.HidePrivate = Filter.QFTags = Filter.QFAttachment = Filter.QFPhones = Filter.QFEMails = Filter.QFAddresses =
      false;
    Filter.Filters.reset();
  }
  // The names of Contacts the filter shows.
  QStringList Shown(const std::vector<TContact*>& Contacts)
  {
    // Run again on each call, so that switches changed since the last case are taken into account
    // before Visible is asked.
    Filter.Prepare(nullptr, QString(), 0);
    QStringList Names;
    for (TContact* Contact : Contacts)
      if (Filter.Visible(*Contact))
        Names << Contact->GetFieldByID(1);
    return Names;
  }

  TTestLanguage Language{{239, 2304}};
  // The order matters: the view is built on the vault's database and the filter on the view, so
  // each must be declared after what it uses.
  TModelTestVault Vault;
  TContactView View{Vault.DB()};
  TContactsFilter Filter{View};
};
}

TEST_F(ContactsFilterTest, ColumnFilterLinesHideExcludedValuesOrShowOnlyIncludedOnes)
{
  TContact& Paris = Contact("Ann", "Paris", "work");
  TContact& Rome = Contact("Bob", "Rome", "home");
  TContact& Nowhere = Contact("Cyd", QString(), QString());
  const std::vector<TContact*> All{&Paris, &Rome, &Nowhere};
  struct TCase
  {
    const char* Name;
    QStringList Lines;
    QStringList Shown;
  };
  // A line is a field id, an equals sign and a value; 3 is the city and 95 the tags. Plain lines
  // hide their values, and ~INCLUDE~ turns this round so that only the listed values show. With
  // "3=~INCLUDE~" alone nothing is listed, so nobody shows. An empty value after the sign stands
  // for contacts without one: "3=" hides Cyd, who has no city.
  const TCase Cases[] = {
    {"no lines", {}, {"Ann", "Bob", "Cyd"}},
    {"an excluded value", {"3=Paris"}, {"Bob", "Cyd"}},
    {"an excluded empty value", {"3="}, {"Ann", "Bob"}},
    {"an included value", {"3=~INCLUDE~", "3=Paris"}, {"Ann"}},
    {"the include line alone", {"3=~INCLUDE~"}, {}},
    {"the and line of another field", {"3=~AND~"}, {"Ann", "Bob", "Cyd"}},
    {"values compare whole and by case", {"3=paris", "3=Par"}, {"Ann", "Bob", "Cyd"}},
    {"a listed tag hides it", {"95=work"}, {"Bob", "Cyd"}},
    {"tags included", {"95=~INCLUDE~", "95=home"}, {"Bob"}},
    {"untagged included", {"95=~INCLUDE~", "95="}, {"Cyd"}},
  };
  for (const TCase& Case : Cases)
  {
    Filter.Filters = Case.Lines;
    EXPECT_EQ(Shown(All), Case.Shown) << Case.Name;
  }
  // Without a filter list no line is tested.
  Filter.Filters.reset();
  EXPECT_EQ(Shown(All), QStringList({"Ann", "Bob", "Cyd"}));
  // The filter pop-up counts its own field's values past its own lines.
  Filter.Filters = QStringList{"3=Paris", "95=work"};
  // Paris fails here although her city line is skipped, because "95=work" still hides her. Asked
  // for the tags field, the city line hides her instead. Rome has neither value and passes.
  EXPECT_TRUE(Filter.InFilters(Paris, CityField) == false);
  EXPECT_TRUE(Filter.InFilters(Paris, TContactView::TagsField) == false);
  EXPECT_TRUE(Filter.InFilters(Rome, TContactView::TagsField));
}

TEST_F(ContactsFilterTest, TheFilterTextOfStatusAttachmentsAndNotesIsTheirWordOrOneLine)
{
  TContact& Plain = Contact("Ann");
  TContact& WithFiles = Contact("Bob");
  WithFiles.FAttachmentNames = "a.txt, b.pdf";
  WithFiles.SetNotesHTML("first\r\nsecond\nthird");
  // The test language answers with "T" and the text's number, so this is text 2304 and shows that
  // the file names themselves are not used.
  EXPECT_EQ(Filter.StringForFilter(WithFiles, TContactView::AttachmentsField), "T2304");
  EXPECT_EQ(Filter.StringForFilter(Plain, TContactView::AttachmentsField), "");
  // Carriage return and line feed each become one blank, hence two blanks after "first" and one
  // after "second".
  EXPECT_EQ(Filter.StringForFilter(WithFiles, TContactView::NotesField), "first  second third");
  EXPECT_EQ(Filter.StringForFilter(Plain, TContactView::StatusField), "T239");
  EXPECT_EQ(Filter.StringForFilter(Plain, 1), "Ann");
}

TEST_F(ContactsFilterTest, QuickFiltersPrivateItemsAccountAndFindTextEachHide)
{
  TContact& Ann = Contact("Ann", QString(), "work");
  Ann.SetFieldByID(EMailField, "ann@example.test");
  TContact& Bob = Contact("Bob");
  Bob.SetidAccount(7);
  Bob.FAttachmentNames = "cv.pdf";
  TContact& Secret = Contact("Cyd");
  // No read access is what makes the contact private, as the assertion on its status confirms
  // before the cases rely on it.
  Secret.FReadAccess = 0;
  const std::vector<TContact*> All{&Ann, &Bob, &Secret};
  ASSERT_EQ(Secret.GetStatus(), isPrivate);
  // Bob has a phone number, Ann an address.
  const auto FirstOfType = [&Ann](uint8_t Type) {
    const TContactFieldList& Fields = Ann.GetContactList()->GetFields();
    for (int I = 0; I < Fields.EnabledCount(); ++I)
      if (Fields.Items(I)->GetType() == Type)
        return Fields.Items(I)->GetidField();
    return 0;
  };
  ASSERT_NE(FirstOfType(ftPhone), 0);
  ASSERT_NE(FirstOfType(ftAddress), 0);
  Bob.SetFieldByID(FirstOfType(ftPhone), "555 100");
  Ann.SetFieldByID(FirstOfType(ftAddress), "Main Street 1");

  struct TCase
  {
    const char* Name;
    std::function<void()> Arrange;
    QStringList Shown;
  };
  // Switches set together must all be met. Ann has tags, a mail and an address, Bob an attachment
  // and a phone, so mail with address leaves Ann, while phone with mail leaves nobody.
  const TCase Cases[] = {
    {"tags", [this] { Filter.QFTags = true; }, {"Ann"}},
    {"attachments", [this] { Filter.QFAttachment = true; }, {"Bob"}},
    {"e-mails", [this] { Filter.QFEMails = true; }, {"Ann"}},
    {"tags and attachments", [this] { Filter.QFTags = Filter.QFAttachment = true; }, {}},
    {"phones", [this] { Filter.QFPhones = true; }, {"Bob"}},
    {"addresses", [this] { Filter.QFAddresses = true; }, {"Ann"}},
    {"e-mails and addresses", [this] { Filter.QFEMails = Filter.QFAddresses = true; }, {"Ann"}},
    {"phones and e-mails", [this] { Filter.QFPhones = Filter.QFEMails = true; }, {}},
    {"private hidden", [this] { Filter.HidePrivate = true; }, {"Ann", "Bob"}},
  };
  for (const TCase& Case : Cases)
  {
    Reset();
    Case.Arrange();
    EXPECT_EQ(Shown(All), Case.Shown) << Case.Name;
  }
  Reset();
  // The last argument is the account, where 0 means no limit, and the one before it is the find
  // text, which ignores case and understands OR.
  EXPECT_TRUE(Filter.IsContactVisible(Bob, nullptr, 0, QString(), 7));
  EXPECT_FALSE(Filter.IsContactVisible(Ann, nullptr, 0, QString(), 7));
  EXPECT_TRUE(Filter.IsContactVisible(Ann, nullptr, 0, "EXAMPLE", 0));
  EXPECT_FALSE(Filter.IsContactVisible(Bob, nullptr, 0, "example", 0));
  EXPECT_TRUE(Filter.IsContactVisible(Ann, nullptr, 0, "ann OR bob", 0));
  EXPECT_TRUE(Filter.IsContactVisible(Bob, nullptr, 0, "ann OR bob", 0));
}

TEST_F(ContactsFilterTest, AFindFieldLimitsTheFindToOneField)
{
  TContact& Ann = Contact("Ann", "Berlin");
  // With a find field set, "berl" is found in the city but "ann" is not, although it is the
  // contact's name.
  Filter.FindField = CityField;
  EXPECT_TRUE(Filter.IsContactVisible(Ann, nullptr, 0, "berl", 0));
  EXPECT_FALSE(Filter.IsContactVisible(Ann, nullptr, 0, "ann", 0));
  // The whole contact again: the kept texts follow the field.
  Filter.FindField = 0;
  EXPECT_TRUE(Filter.IsContactVisible(Ann, nullptr, 0, "ann", 0));
}

TEST_F(ContactsFilterTest, ACardRowNamesTheContactAndShowsWhatTheListIsSortedBy)
{
  TContact& Ann = Contact("Ann", "Paris");
  Ann.SetFieldByID(2, "Lee");
  Ann.SetFieldByID(16, "Marie");
  Ann.SetFieldByID(EMailField, "ann@example.test");
  TContact& Firm = Contact("");
  Firm.SetFieldByID(21, "Acme");
  struct TCase
  {
    TContact* Row;
    int32_t Sort;
    QString First;
    QString Second;
  };
  // Sorting by field 2 puts the last name in front. Sorting by city replaces the mail address on
  // the second line with the city, and a missing contact gives two empty texts.
  const TCase Cases[] = {
    {&Ann, 1, "Ann Marie Lee", "ann@example.test"},
    {&Ann, 2, "Lee Marie Ann", "ann@example.test"},
    {&Ann, CityField, "Ann Marie Lee", "Paris"},
    {&Firm, 1, "Acme", ""},   // the company is the name, so not the second line
    {&Firm, 21, "Acme", ""},  // the sort field repeats the name
    {nullptr, 1, "", ""},
  };
  for (const TCase& Case : Cases)
  {
    EXPECT_EQ(NewSubjectHTML(Case.Row, Case.Sort), Case.First) << Case.Sort;
    EXPECT_EQ(NewSecondLineText(Case.Row, View, Case.Sort), Case.Second) << Case.Sort;
  }
}

TEST_F(ContactsFilterTest, ACardRowsSecondLineTakesTheRoomOfAnEmptyFirst)
{
  const QRect Row(0, 100, 400, 40);
  // The arguments after the row are whether it is the top one, the text height, and whether the
  // first and second lines have text. With the row at 100 and text 16 high, the second line starts
  // at 114; without a first line it moves up to 104.
  const TCardRowRects Both = CardRowRects(Row, false, 16, true, true);
  EXPECT_EQ(Both.Avatar.topLeft(), QPoint(10, 108));
  EXPECT_EQ(Both.FirstLine.top(), 102);
  EXPECT_EQ(Both.SecondLine.top(), 104 + 16 - 6);
  EXPECT_LT(Both.FirstLine.bottom(), Both.SecondLine.bottom());
  const TCardRowRects OnlySecond = CardRowRects(Row, false, 16, false, true);
  EXPECT_EQ(OnlySecond.SecondLine.top(), 104);
  // The top row starts 3 lower.
  EXPECT_EQ(CardRowRects(Row, true, 16, true, true).Avatar.top(), Both.Avatar.top() + 3);
}
