/*
 * Reads a fixture page with the RoboForm HTML reader and compares each record's complete list of
 * field and value pairs, then tries the two functions that judge from a field's name whether it
 * may hold a login or a password. The lists are compared as whole vectors, so a missing, extra or
 * reordered pair fails as a wrong value does. No database is involved.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/exchange/RoboFormImport.h"
#include "model/types/PassEntryField.h"

using namespace ZelkTest;

namespace
{
using TValues = std::vector<std::pair<int32_t, QString>>;

TEST(RoboFormImportTest, CaptionsStartLoginsWhoseFirstLoginAndPasswordFieldsAreTakenDecoded)
{
  const TPassImport Import = ReadRoboFormHTML(ReadFile(FixturePath("model/exchange/fixtures/roboform.html")));
  // The field lines before the first caption set nothing.
  ASSERT_EQ(Import.Entries().size(), 2u);
  // "E-mail" fills the login and the second login-like field does not overwrite it; "PIN" fills
  // nothing; <WBR> and &shy; vanish inside a value, character references are decoded.
  EXPECT_EQ(Import.Entries()[0].Values, (TValues{{PassField::Title, "Bank & Co"},
                                                 {PassField::URL, "https://bank.example/login?a=1&b=2"},
                                                 {PassField::UserName, "al<ice@example.com"},
                                                 {PassField::Password, QString::fromUtf8("p&ss\"wórdx")}}));
  // The address has no scheme in the expected value, so the reader must not add one.
  EXPECT_EQ(Import.Entries()[1].Values, (TValues{{PassField::Title, "Shop"},
                                                 {PassField::URL, "shop.example"},
                                                 {PassField::UserName, "carol"},
                                                 {PassField::Password, QString::fromUtf8("été &A")}}));
  EXPECT_EQ(Import.Entries()[0].Group, -1);
}

TEST(RoboFormImportTest, FieldNamesAreRecognisedByTheirParts)
{
  for (const char* Name : {"User ID", "Login", "E-Mail", "FullName", "uid", "n", "E", "l", "U"})
    EXPECT_TRUE(FieldPossiblyUsername(Name)) << Name;
  // A single letter counts only as the whole name: "n" is accepted above, yet "nn" and "Phone" are
  // refused although they contain it.
  for (const char* Name : {"PIN", "nn", "Phone", "p"})
    EXPECT_FALSE(FieldPossiblyUsername(Name)) << Name;
  for (const char* Name : {"Password", "PWD", "psw1", "P"})
    EXPECT_TRUE(FieldPossiblyPassword(Name)) << Name;
  // The start of a word is not enough: "pa" fails while "psw1" passes.
  for (const char* Name : {"PIN", "pa", "Code"})
    EXPECT_FALSE(FieldPossiblyPassword(Name)) << Name;
}
}
