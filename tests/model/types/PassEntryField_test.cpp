#include "model/types/PassEntryField.h"

#include <gtest/gtest.h>

namespace
{
// Every column id of the password list that reads something other than a field definition is a
// pseudo-field: the list must not edit it in place and a find must not keep its text. The stock
// fields, the notes and the users' own fields are definitions.
TEST(PassPseudoFieldTest, IsPassPseudoFieldAnswersForTheColumnsThatAreNoDefinitions)
{
  struct Case
  {
    int32_t idField;
    bool Pseudo;
  };
  const Case Cases[] = {
    {PassPseudoField::GroupNames, true},
    {PassPseudoField::Status, true},
    {PassPseudoField::AttachmentNames, true},
    {PassPseudoField::Created, true},
    {PassPseudoField::LastChanged, true},
    {PassPseudoField::Tags, true},
    {PassPseudoField::LastUsed, true},
    {0, false},  // the position column of a custom order
    {PassField::Title, false},
    {PassField::UserName, false},
    {PassField::Password, false},
    {804, false},  // the retired field
    {PassField::URL, false},
    {889, false},
    {897, false},
    {PassField::Notes, false},
    {10000, false},  // a field the user added
    {-PassPseudoField::Created, false},  // a descending sort key is no column id
  };
  for (const Case& C : Cases)
    EXPECT_EQ(IsPassPseudoField(C.idField), C.Pseudo) << C.idField;
}
}
