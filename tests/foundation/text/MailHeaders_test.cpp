/*
 * Checks how raw mail headers are cut into lines, how one header's value is looked up, and how
 * address lists are taken apart. The lines from SplitHeaderLines feed the lookup that takes a
 * start line, while another overload searches the raw text directly. Address lists are read either
 * as bare addresses or as entries with display names. List results are flattened into one string
 * with | between the items, so a single comparison covers content, count and order.
 */
#include <gtest/gtest.h>

#include "foundation/text/MailHeaders.h"

using namespace MailHeaders;

namespace
{
// An empty list and a list with one empty item both give an empty string, so the split of empty
// input is tested with isEmpty() instead.
std::string Joined(const QList<QByteArray>& List)
{
  return QByteArray(List.join('|')).toStdString();
}
}

TEST(MailHeadersTest, SplitsLinesAtEveryLineEnd)
{
  EXPECT_EQ(Joined(SplitHeaderLines("a: 1\r\nb: 2\nc: 3\rd: 4")), "a: 1|b: 2|c: 3|d: 4");
  EXPECT_EQ(Joined(SplitHeaderLines("a: 1\r\n\r\nbody")), "a: 1||body");
  EXPECT_TRUE(SplitHeaderLines("").isEmpty());
}

TEST(MailHeadersTest, GetHeaderValue)
{
  const QList<QByteArray> Lines = SplitHeaderLines("Subject:  first  \r\n"
                                                   "REFERENCES: <a@x>\r\n"
                                                   "\t<b@x>\r\n"
                                                   "  <c@x> \r\n"
                                                   "Subject: second\r\n"
                                                   "X-Empty:\r\n"
                                                   "\r\n"
                                                   "To: after the header block\r\n");
  const struct
  {
    const char* Name;
    int Start;
    const char* Value;
  } Cases[] = {
    {"Subject", 0, "first"},                    // the first one wins, trimmed
    {"Subject", 1, "second"},                   // from the start line on
    {"references", 0, "<a@x> <b@x> <c@x>"},     // any letter case; folded lines joined by one blank
    {"X-Empty", 0, ""},
    {"To", 0, ""},                              // the empty line ends the header block
    {"Subj", 0, ""},                            // a name is matched up to its colon
  };
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(GetHeaderValue(C.Name, Lines, C.Start).toStdString(), C.Value);
  }
}

TEST(MailHeadersTest, RemoveBrackets)
{
  // At most one bracket goes from each end, and each end is handled without regard to the other.
  const std::pair<const char*, const char*> Cases[] = {
    {"<a@x>", "a@x"}, {"a@x", "a@x"}, {"<a@x", "a@x"}, {"a@x>", "a@x"}, {"<<a@x>>", "<a@x>"}, {"", ""}};
  for (const auto& [Text, Result] : Cases)
    EXPECT_EQ(RemoveBrackets(Text).toStdString(), Result) << Text;
}

TEST(MailHeadersTest, ParseAddressList)
{
  const std::pair<const char*, const char*> Cases[] = {
    {"ann@x.org", "ann@x.org"},
    {"Ann <ann@x.org>, bob@y.org", "ann@x.org|bob@y.org"},
    {"\"Smith, Ann\" <ann@x.org>", "ann@x.org"},              // a comma inside quotes separates nothing
    {"bob@y.org (Bob, the builder)", "bob@y.org"},            // nor one inside a comment
    {"team: a@x.org, b@x.org;, c@x.org", "a@x.org|b@x.org|c@x.org"},  // a group's name is no address
    {" , ,ann@x.org,, ", "ann@x.org"},
    {"<odd\"quote@x.org>", "odd\"quote@x.org"},
    {"", ""},
  };
  for (const auto& [Value, Addresses] : Cases)
    EXPECT_EQ(Joined(ParseAddressList(Value)), Addresses) << Value;
}

TEST(MailHeadersTest, ParseAddressEntriesKeepsDisplayNames)
{
  // Expected entries read name=address, so one without a name starts with =. In the encoded name
  // the last = is this separator. A comment serves as the name when no other is given, and a route
  // before the address is dropped.
  const std::pair<const char*, const char*> Cases[] = {
    {"Ann <ann@x.org>, bob@y.org", "Ann=ann@x.org|=bob@y.org"},
    {"\"Smith, Ann\" <ann@x.org>", "Smith, Ann=ann@x.org"},
    {"bob@y.org (Bob, the builder)", "Bob, the builder=bob@y.org"},
    {"  Ann   Lee  < ann @x.org >", "Ann Lee=ann@x.org"},
    {"\"A \\\"B\\\"\" <ab@x.org>", "A \"B\"=ab@x.org"},
    {"=?utf-8?Q?Ren=C3=A9?= <r@x.org>", "=?utf-8?Q?Ren=C3=A9?==r@x.org"},  // decoding is the reader's
    {"team: a@x.org, B <b@x.org>;", "=a@x.org|B=b@x.org"},
    {"undisclosed-recipients:;", ""},
    {"<@relay.org:user@x.org>", "=user@x.org"},
  };
  for (const auto& [Value, Expected] : Cases)
  {
    QByteArray Got;
    for (const TAddressEntry& Entry : ParseAddressEntries(Value))
      Got += (Got.isEmpty() ? "" : "|") + Entry.Name + '=' + Entry.Address;
    EXPECT_EQ(Got.toStdString(), Expected) << Value;
  }
}

TEST(MailHeadersTest, GetHeaderValueOverRawText)
{
  const QByteArray Headers = "Subject: one\r\n two\n\tthree\rX-A: 1\r\n\r\nSubject: body";
  EXPECT_EQ(GetHeaderValue("subject", Headers), "one two three");
  EXPECT_EQ(GetHeaderValue("X-A", Headers), "1");
  EXPECT_EQ(GetHeaderValue("X-B", Headers), "");
}
