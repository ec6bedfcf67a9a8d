/*
 * Contacts are stored through lists of their own and then loaded by the view under test, so
 * sorting works on data read back from the vault. The column tests look at the layout a view
 * builds on Load, for a given parent or after an earlier view has stored its columns.
 */
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "TestClock.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "model/views/GroupView.h"

using namespace ZelkTest;

// The contact list's model: sorting by field values with dates as dates, the columns of the
// fields in use, and the group tree's columns.
namespace
{
class ContactViewTest : public ::testing::Test
{
protected:
  void AddContact(const QString& First, const QString& Last, const QString& Birthday)
  {
    TContactList List(Vault.DB());
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, Last);
    Contact->SetFieldByID(ContactField::Birthday, Birthday);
    Contact->Store(false);
    // The test clock moves on after each store, so contacts made one after another do not share
    // the same time.
    Clock.Advance(60000);
  }
  QStringList Order(TContactView& View)
  {
    QStringList Names;
    for (int I = 0; I < View.GetContacts().Count(); ++I)
      Names << View.GetContacts().Items(I)->FSubject;
    return Names;
  }

  TScopedAccessState AccessState;
  TTestClock Clock;
  TModelTestVault Vault;
};

QString Day(int Month, int DayOfMonth)
{
  return FormatContactDate(TDateTime::FromQDate(QDate(1980, Month, DayOfMonth)));
}
}

TEST_F(ContactViewTest, ContactsSortByDatesAsDatesAndTiesGoByTheNames)
{
  AddContact("Nora", "Winter", Day(11, 12));
  AddContact("Mia", "Spring", Day(3, 3));
  AddContact("Ada", "None", QString());  // no date: day 0, first
  AddContact("Ben", "Same", Day(3, 3));
  TContactView View(Vault.DB());
  View.GetContacts().LoadAll();
  // A negative key sorts downwards, but ties still go up by name: Ben and Mia share March 3, and
  // Ben comes first under both 15 and -15. First and last names run in the same order here, so key
  // 2 gives the same result as no key.
  const struct
  {
    QStringList Keys;
    QStringList Order;
  } cases[] = {
    {{"15"}, {"Ada None", "Ben Same", "Mia Spring", "Nora Winter"}},
    {{"-15"}, {"Nora Winter", "Ben Same", "Mia Spring", "Ada None"}},
    {{}, {"Ada None", "Ben Same", "Mia Spring", "Nora Winter"}},
    {{"2"}, {"Ada None", "Ben Same", "Mia Spring", "Nora Winter"}},
  };
  for (const auto& c : cases)
  {
    View.Load(0);
    for (const QString& Key : c.Keys)
      View.SetSortField(Key.toInt());
    View.Sort();
    EXPECT_EQ(Order(View), c.Order) << c.Keys.join(",").toStdString();
  }
}

TEST_F(ContactViewTest, InTheLinksPanelTheDefaultColumnsShowOnlyTheNamesCompanyAndChange)
{
  TContactView View(Vault.DB());
  View.Load(TView::LinksPanelParent);
  // Four fields are expected to be visible, so a longer list is needed to show that others are
  // hidden.
  ASSERT_GT(View.GetFields().Count(), 4);
  for (int I = 0; I < View.GetFields().Count(); ++I)
  {
    const TField* Field = View.GetFields().Get(I);
    const bool Shown = Field->FidField == 1 || Field->FidField == 2 || Field->FidField == 21 || Field->FidField == 94;
    EXPECT_EQ(Field->FVisible, Shown) << Field->FidField;
  }
}

TEST_F(ContactViewTest, AGroupFieldAddedLaterBecomesAVisibleColumnAtTheEnd)
{
  {
    // This view saves its layout before the new field exists. The second view then has to add the
    // column to stored rows that do not mention it.
    TGroupView View(Vault.DB());
    View.Load(0);
    View.Store();
  }
  TContactFieldList Fields(Vault.DB(), true);
  const int Position = Fields.AddField("Meeting place", 0);
  ASSERT_GE(Position, 0);
  Fields.Store(false);
  TGroupView View(Vault.DB());
  View.Load(0);
  const TField* Last = View.GetFields().Get(View.GetFields().Count() - 1);
  EXPECT_EQ(Last->FidField, Fields.Items(Position)->GetidField());
  EXPECT_TRUE(Last->FVisible);
  EXPECT_EQ(Last->FWidth, 120);
}
