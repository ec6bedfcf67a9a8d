/*
 * Checks which addresses the contact editor hands to its related-items panel and when that panel
 * loads. The tests switch pages and compare the editor's address text and its count of loads. One
 * of them also takes a new contact through the page and a save, to see that its tags last.
 */
#include "app/contacts/ContEditDialog.h"

#include "ContEditFixture.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"

#include <QTest>
#include "relations/links/LinksFrame.h"

using namespace ZelkTest;

// The contact editor's related-items page: the addresses its panel searches, and the panel
// loaded only when the page shows.
namespace
{
class ContEditRefsTest : public ContEditFixture
{
};

TEST_F(ContEditRefsTest, ThePanelGetsTheContactsAddressesOnceEachAndLoadsOnlyOnItsPage)
{
  // The first and third differ only in case and spaces and become one, the last is no address and
  // is dropped, and the rest come out sorted.
  const int64_t ID = NewContact("Ann", {{5, "B@x.org"}, {21, "a@y.org"}, {2, " b@x.org "}, {17, "not@an address"}});
  TContEditDialog* Dialog = Open(ID);
  Dialog->show();
  Settle();
  EXPECT_EQ(Dialog->RelatedEmails(), "a@y.org,b@x.org");
  EXPECT_EQ(Dialog->LinksLoads, 0);
  Dialog->PageControl1->SetActivePage(Dialog->AllFieldsTS);
  Settle();
  EXPECT_EQ(Dialog->LinksLoads, 0);
  Dialog->PageControl1->SetActivePage(Dialog->ReferencesTS);
  Settle();
  EXPECT_EQ(Dialog->LinksLoads, 1);
  // An address typed since reaches the panel the next time its page shows.
  Edit(*Dialog, 1)->setText("c@z.org");
  Settle();
  EXPECT_EQ(Dialog->RelatedEmails(), "a@y.org,b@x.org,c@z.org");
  Dialog->PageControl1->SetActivePage(Dialog->MainTS);
  Dialog->PageControl1->SetActivePage(Dialog->ReferencesTS);
  Settle();
  EXPECT_EQ(Dialog->LinksLoads, 2);
}

TEST_F(ContEditRefsTest, ANewContactsTagsAndNotesSurviveItsRelatedItemsPage)
{
  TContEditDialog* Dialog = Open(0);
  Dialog->show();
  Edit(*Dialog, 1)->setText("Ada");
  Dialog->NotesMem->RichViewEdit->setFocus();
  // The closing space ends the word, which makes it a tag.
  QTest::keyClicks(Dialog->NotesMem->RichViewEdit, "Met at the #vip ");
  Dialog->PageControl1->SetActivePage(Dialog->ReferencesTS);
  Dialog->LinksFrame1->setFocus();
  Settle();
  ASSERT_EQ(Dialog->LinksLoads, 1);
  EXPECT_EQ(Dialog->Contact().GetTags(), "vip");
  const int64_t ID = Dialog->ContactId();
  ASSERT_TRUE(Dialog->Save());
  TContactList Contacts(DB());
  Contacts.Load(QString::number(ID));
  ASSERT_EQ(Contacts.Count(), 1);
  EXPECT_EQ(Contacts.Items(0)->GetTags(), "vip");
}

TEST_F(ContEditRefsTest, AContactWithoutAddressesGivesAnEmptyText)
{
  // The same field gave an address in the first test, so the content decides and not the field.
  TContEditDialog* Dialog = Open(NewContact("Ann", {{21, "ACME"}}));
  EXPECT_EQ(Dialog->RelatedEmails(), "");
}
}  // namespace
