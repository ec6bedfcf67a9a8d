#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "foundation/db/ScopedAccessState.h"
#include "model/types/ContactContents.h"
#include "model/types/ContactList.h"

using namespace ZelkTest;

// Whether a contact has a phone, an e-mail address or an address, judged by the kinds of the
// fields in use: a value in a field of another kind does not count.
namespace
{
class ContactContentsTest : public ::testing::Test
{
protected:
  TScopedAccessState AccessState;
  TModelTestVault Vault;
};

// Stock fields of a new vault: 1 the first name (text), 3 the first phone, 5 the first e-mail
// address, 6 the first part of the first address block.
constexpr int32_t FirstName = 1;
constexpr int32_t Phone = 3;
constexpr int32_t EMail = 5;
constexpr int32_t Street = 6;
}

TEST_F(ContactContentsTest, EachTestLooksAtTheFieldsOfItsKindOnly)
{
  const struct
  {
    int32_t Field;
    QString Value;
    bool Phone, EMail, Address;
  } cases[] = {
    {Phone, "+49 (30) 123-45", true, false, false},
    {Phone, "   ", false, false, false},
    {EMail, "b@x.org", false, true, false},
    {EMail, "Bo <b@x.org>", false, true, false},
    {EMail, "www.example.org", false, false, false},
    {EMail, "  ", false, false, false},
    {Street, "Main Street 1", false, false, true},
    {Street, " ", false, false, false},
    // A phone number or an address in the name field is neither.
    {FirstName, "030 12345", false, false, false},
    {FirstName, "b@x.org", false, false, false},
  };
  for (const auto& c : cases)
  {
    TContactList List(Vault.DB());
    ASSERT_GE(List.GetFields().IndexOfField(c.Field, true), 0) << c.Field;
    TContact* Contact = List.AddNew();
    Contact->SetFieldByID(c.Field, c.Value);
    SCOPED_TRACE(c.Value.toStdString());
    EXPECT_EQ(HasPhone(*Contact), c.Phone);
    EXPECT_EQ(HasEMail(*Contact), c.EMail);
    EXPECT_EQ(HasAddress(*Contact), c.Address);
  }
}

TEST_F(ContactContentsTest, AnEMailInAnInternetFieldPastTheFirstCounts)
{
  TContactList List(Vault.DB());
  TContactFieldList& Fields = List.GetFields();
  // The next internet field of the stock set, whichever it is.
  int Second = -1;
  for (int i = 0; i < Fields.EnabledCount() && Second < 0; ++i)
    if (Fields.Items(i)->GetType() == ftInternet && Fields.Items(i)->GetidField() != EMail)
      Second = i;
  ASSERT_GE(Second, 0);
  TContact* Contact = List.AddNew();
  Contact->SetField(Second, "Bo <b@x.org>");
  EXPECT_TRUE(HasEMail(*Contact));
}
