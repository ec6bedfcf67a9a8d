/*
 * Checks which field values the form's entry hints reveal, in the table and in the list layout,
 * using one entry that holds two masked values, "s3cret" and "4711". Each test opens the form in
 * its layout first, then asks for hints while switching ShowPassField.
 */
#include "app/passwords/PassEntryHints.h"

#include "PassFormFixture.h"

using namespace ZelkTest;

namespace
{
class PassEntryHintsTest : public PassFormFixture
{
protected:
  PassEntryHintsTest() { AddEntry("Garage", "ann", "s3cret", "4711"); }
  QString Hint(int32_t idField) { return Form->EntryHints->HintText(Cell("Garage", idField)); }
};
}

// Every masked field is left out of the hints, not the password alone.
TEST_F(PassEntryHintsTest, TableHintsShowACellsValueButNoMaskedOneUnlessMaskedFieldsAreShown)
{
  Open(false);
  struct TCase
  {
    int32_t Field;
    QString Hidden;
    QString Shown;
  };
  const TCase Cases[] = {
    {PassField::Title, "Garage", "Garage"},
    {PassField::UserName, "ann", "ann"},
    {PassField::Password, "", "s3cret"},
    {10001, "", "4711"},
  };
  for (const TCase& Case : Cases)
  {
    // The form stays open across both settings, so the hint has to follow ShowPassField at each
    // call: field 10001 gives "" first, then "4711".
    Params::Passwords.ShowPassField = false;
    EXPECT_EQ(Hint(Case.Field), Case.Hidden) << Case.Field;
    Params::Passwords.ShowPassField = true;
    EXPECT_EQ(Hint(Case.Field), Case.Shown) << Case.Field;
  }
}

TEST_F(PassEntryHintsTest, TheFullTextOfTheListLayoutHasNoMaskedValue)
{
  Open(true);
  // Unlike in the table, showing masked fields changes nothing here: the title cell's hint also
  // carries the user name, but neither masked value under either setting.
  for (bool ShowPassField : {false, true})
  {
    Params::Passwords.ShowPassField = ShowPassField;
    const QString Text = Hint(PassField::Title);
    EXPECT_TRUE(Text.contains("Garage")) << Text.toStdString();
    EXPECT_TRUE(Text.contains("ann")) << Text.toStdString();
    EXPECT_FALSE(Text.contains("s3cret")) << Text.toStdString();
    EXPECT_FALSE(Text.contains("4711")) << Text.toStdString();
  }
}
