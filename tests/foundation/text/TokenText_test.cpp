/*
 * Checks how lists of tags and e-mail addresses turn into text and back. Lists are joined and
 * split by commas with quotes guarding them, names are packed with markers so that an address
 * holds no blank, and typed, pasted or dropped text is cut into tokens that are then merged into a
 * list. Reading and writing are tested against each other, so a change to the quoting or the
 * markers on one side alone fails here. The larger tests walk a table whose first field names the
 * failing case.
 */
#include "foundation/text/TokenText.h"

#include <gtest/gtest.h>

TEST(TokenTextTest, TagTextRoundTripsAndASpacedCopyOfItChangesNothing)
{
  const QStringList tags = {"a", "b"};
  EXPECT_EQ(TagsToText(tags), "a,b");
  // The typed text is compared by the tags it yields, so the blank after the comma is no edit,
  // while a third tag is.
  EXPECT_TRUE(TagsTextUnchanged(tags, "a, b"));
  EXPECT_TRUE(TagsTextUnchanged(tags, "a,b"));
  EXPECT_FALSE(TagsTextUnchanged(tags, "a, b, c"));
  // The commas cut this into five pieces, "", "a", "", "b " and "". The empty ones are dropped and
  // the blank after b is trimmed.
  EXPECT_EQ(TextToTags(",a,,b ,"), QStringList({"a", "b"}));
  EXPECT_EQ(TextToTags(TagsToText({"x y", "z"})), QStringList({"x y", "z"}));
  EXPECT_TRUE(TextToTags("").isEmpty());
  // A token with a comma or a quote is quoted when written; tag names never hold either.
  EXPECT_EQ(TagsToText({"a,b", "say \"hi\""}), "\"a,b\",\"say \"\"hi\"\"\"");
}

TEST(TokenTextTest, AddressTextKeepsCommasInsideQuotedNames)
{
  const QStringList emails = TextToEmails("\"Doe, John\" <j@x.org>, a@b.c");
  EXPECT_EQ(emails, QStringList({"\"Doe, John\" <j@x.org>", "a@b.c"}));
  // An entry holding quotes is joined as it stands, whereas TagsToText would quote it again and
  // double them. That is why the next line can split the text back into the same two entries.
  EXPECT_EQ(EmailsToText(emails), "\"Doe, John\" <j@x.org>,a@b.c");
  EXPECT_EQ(TextToEmails(EmailsToText(emails)), emails);
  // A comma outside quotes splits a token in two.
  EXPECT_EQ(TextToEmails("Doe, John <j@x.org>"), QStringList({"Doe", "John <j@x.org>"}));
  EXPECT_TRUE(TextToEmails("").isEmpty());
  // Pieces are kept as they stand: strict splitting trims nothing.
  EXPECT_EQ(TextToEmails("a@b.c,  d@e.f"), QStringList({"a@b.c", " d@e.f"}));
}

TEST(TokenTextTest, ProtectedAddressesSplitAtBlanksAndUnprotectToNameAndAddress)
{
  const QString dropped = "\"John Doe\"  <j@x.org> a@b.c";
  const QString protectedText = EmailsProtect(dropped);
  // Each quote becomes _qt_ and the blank in the name _sp_. The two blanks before the address
  // collapse into one _sp_, and the blank between the two addresses stays as the separator.
  EXPECT_EQ(protectedText, "_qt_John_sp_Doe_qt__sp_<j@x.org> a@b.c");
  QStringList pieces;
  // With the blanks inside an address replaced by markers, a plain split at blanks yields one
  // piece per address.
  for (const QString& piece : protectedText.split(u' '))
    pieces << EmailsUnprotect(piece);
  EXPECT_EQ(pieces, QStringList({"\"John Doe\" <j@x.org>", "a@b.c"}));
  EXPECT_EQ(EmailsProtect("a@b.c;x@y.z"), "a@b.c;x@y.z");
  EXPECT_EQ(EmailsProtect("Ann, Bo <a@b.c>"), "Ann_cm__sp_Bo_sp_<a@b.c>");
}

TEST(TokenTextTest, UnprotectingGivesBackTheTextWhateverMarkersItsNamesHold)
{
  struct Case
  {
    const char* what;
    const char* text;
    const char* protectedText;  // null: only the round trip is checked
  };
  // An underscore is escaped as _us_ where it would otherwise read as the start of a marker:
  // a_sp_b becomes a_us_sp_b. In "a_ b" it stays, giving a__sp_b, which must be read back as an
  // underscore followed by _sp_.
  const Case cases[] = {
    {"a name with the word of a marker", "ae\"Doe, sc 2", "ae_qt_Doe_cm__sp_sc_sp_2"},
    {"every marker's word in a name", "\"sp cm, sc; qt\" <a@b.c>", nullptr},
    {"a marker written out in a name", "\"a_sp_b\" <a@b.c>", "_qt_a_us_sp_b_qt__sp_<a@b.c>"},
    {"an underscore before a marker stays", "\"a_ b\" <a@b.c>", "_qt_a__sp_b_qt__sp_<a@b.c>"},
    {"the escape written out", "_us_ __qt_", nullptr},
    {"an underscore that begins no marker stays", "john_doe@x.org", "john_doe@x.org"},
    {"underscores before a quote", "x_sp\"y\"", nullptr},
  };
  for (const Case& c : cases)
  {
    const QString protectedText = EmailsProtect(c.text);
    if (c.protectedText)
    {
      EXPECT_EQ(protectedText, c.protectedText) << c.what;
    }
    EXPECT_EQ(EmailsUnprotect(protectedText), c.text) << c.what;
  }
  // Blanks before an address are kept as one.
  EXPECT_EQ(EmailsUnprotect(EmailsProtect("Ann   <a@b.c>")), "Ann <a@b.c>");
}

TEST(TokenTextTest, StrictCommaTextReadsQuotedEntriesApart)
{
  EXPECT_EQ(SplitStrictCommaText("a@b.c,d@e.f"), QStringList({"a@b.c", "d@e.f"}));
  // Here a closing quote ends the entry, so a name and its address come apart, unlike in
  // TextToEmails, which keeps them together.
  EXPECT_EQ(SplitStrictCommaText("\"Doe, John\" <j@x.org>,a@b.c"), QStringList({"Doe, John", " <j@x.org>", "a@b.c"}));
  EXPECT_EQ(SplitStrictCommaText("\"say \"\"hi\"\"\""), QStringList({"say \"hi\""}));
  EXPECT_EQ(SplitStrictCommaText("\"open"), QStringList({"open"}));
  // A blank after the comma does not hide the quote of the next entry.
  EXPECT_EQ(SplitStrictCommaText("a@b.c, \"Doe, John\" <j@x.org>"), QStringList({"a@b.c", "Doe, John", " <j@x.org>"}));
}

TEST(TokenTextTest, TypedPastedAndDroppedTextBecomesTokens)
{
  struct Case
  {
    const char* what;
    const char* text;
    bool email, pasted, dropped;
    bool split;
    QStringList entries;
    const char* remaining;
  };
  // A word becomes an entry once something ends it; until then it stays in the remaining text. For
  // addresses the end counts only after a valid address, so "foo," gives no entry and keeps "foo
  // ", with the comma turned into a blank.
  const Case cases[] = {
    {"tags ended by a blank", "a b c ", false, false, false, true, {"a", "b", "c"}, ""},
    {"the last word stays typed", "a b c", false, false, false, true, {"a", "b"}, "c"},
    {"commas and semicolons separate", "a, b;", false, false, false, true, {"a", "b"}, ""},
    {"one word being typed", "abc", false, false, false, false, {}, "abc"},
    {"quotes are dropped", "\"a\" b", false, false, false, true, {"a"}, "b"},
    {"a pasted line of tags", "x y z", false, true, false, true, {"x", "y", "z"}, ""},
    {"an invalid address and a comma", "foo,", true, false, false, false, {}, "foo "},
    {"a valid address and a blank", "a@b.cd ", true, false, false, true, {"a@b.cd"}, ""},
    {"a valid address not yet ended", "a@b.cd", true, false, false, false, {}, "a@b.cd"},
    {"a name and address, ended", "John Doe <j@x.org>,", true, false, false, true, {"John Doe <j@x.org>"}, ""},
    {"a name and address, open", "John Doe <j@x.org>", true, false, false, false, {}, "John Doe <j@x.org>"},
    {"pasted bare addresses", "a@b.cd,e@f.gh", true, true, false, true, {"a@b.cd", "e@f.gh"}, ""},
    {"a pasted quoted name", "\"Doe, John\" <j@x.org>", true, true, false, true, {"\"Doe, John\" <j@x.org>"}, ""},
    {"a pasted list with a quoted name",
     "\"Doe, John\" <j@x.org>,a@b.cd",
     true,
     true,
     false,
     true,
     {"Doe, John", " <j@x.org>", "a@b.cd"},
     ""},
    // Protection keeps a dropped name's quotes through the removal of quotes.
    {"dropped addresses",
     "\"John Doe\" <j@x.org> a@b.cd",
     true,
     false,
     true,
     true,
     {"\"John Doe\" <j@x.org>", "a@b.cd"},
     ""},
  };
  for (const Case& c : cases)
  {
    const TTokenSplit split = SplitTypedTokens(c.text, c.email, c.pasted, c.dropped);
    EXPECT_EQ(split.Split, c.split) << c.what;
    EXPECT_EQ(split.Entries, c.entries) << c.what;
    EXPECT_EQ(split.Remaining, c.remaining) << c.what;
    // The flag is expected just for pasted addresses that were split, so it is worked out from the
    // row instead of having a column.
    EXPECT_EQ(split.AdvanceInsertion, c.email && c.pasted && c.split) << c.what;
  }
}

TEST(TokenTextTest, InsertingSkipsTokensPresentInAnyCaseAndFollowsThePosition)
{
  QStringList tokens = {"one", "two"};
  int position = 1;
  // "Two" is present already, " new " is trimmed and goes in at 1, the empty text is skipped,
  // "NEW" matches the token just added, and "last" goes in at 2. The position moves by the two
  // insertions, from 1 to 3.
  InsertTokens(tokens, {"Two", " new ", "", "NEW", "last"}, position);
  EXPECT_EQ(tokens, QStringList({"one", "new", "last", "two"}));
  EXPECT_EQ(position, 3);
  // A position of -1 means the end of the list: the token is appended and the position stays -1.
  position = -1;
  InsertTokens(tokens, {"end"}, position);
  EXPECT_EQ(tokens.last(), "end");
  EXPECT_EQ(position, -1);
}
