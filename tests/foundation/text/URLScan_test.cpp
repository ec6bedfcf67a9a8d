/*
 * Checks how addresses are recognised in text: links are put around those found in running text,
 * single texts are tested for being an e-mail or web address, and an address is completed to a
 * link target. The functions keep no state between calls here, so each test is a table of inputs
 * and results. The flag for a URL field loosens the rules, since a plain word counts as an address
 * there.
 */
#include "foundation/text/URLScan.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds the expected markup with target and word unescaped, so an "&" in an address is expected
// to appear as it is in both places.
QString Link(const QString& target, const QString& word)
{
  return "<a href=\"" + target + "\">" + word + "</a>";
}

TEST(URLScan, DetectURLInString)
{
  // "@example.org" has 12 characters, so 188 + 12 = 200 is still linked, while 189 + 12 = 201 is
  // left as plain text.
  const QString longLocal = QString(188, 'a');   // with "@example.org" 200 characters
  const QString tooLongLocal = QString(189, 'a');
  const struct
  {
    QString Text;
    bool UrlField;
    QString Expected;
  } cases[] = {
    // A full stop after the address is not included.
    {"Visit www.x.org.", false, "Visit " + Link("https://www.x.org", "www.x.org") + "."},
    // Parentheses: the opening one is skipped, a closing one without partner dropped.
    {"(see www.x.org)", false, "(see " + Link("https://www.x.org", "www.x.org") + ")"},
    {"http://x.org/a_(b))", false, Link("http://x.org/a_(b))", "http://x.org/a_(b))")},
    {"{www.x.org}", false, "{" + Link("https://www.x.org", "www.x.org") + "}"},
    {"[www.x.org]", false, "[www.x.org]"},
    {"www.x.org: here", false, Link("https://www.x.org", "www.x.org") + ": here"},
    // Quote-like characters end words.
    {"\"www.x.org\"", false, "\"" + Link("https://www.x.org", "www.x.org") + "\""},
    {QString::fromUtf8("\u201cwww.x.org\u201d"), false,
     QString::fromUtf8("\u201c") + Link("https://www.x.org", "www.x.org") + QString::fromUtf8("\u201d")},
    {"<www.x.org>", false, "<" + Link("https://www.x.org", "www.x.org") + ">"},
    // ".com" is enough; another top-level domain is not.
    {"buy at shop.com now", false, "buy at " + Link("https://shop.com", "shop.com") + " now"},
    {"buy at shop.org now", false, "buy at shop.org now"},
    {"ssh://host.lan:22", false, Link("ssh://host.lan:22", "ssh://host.lan:22")},
    {"ftp.x.org", false, Link("ftp://ftp.x.org", "ftp.x.org")},
    // E-mail addresses.
    {"mail john@x.org, thanks", false, "mail " + Link("mailto:john@x.org", "john@x.org") + ", thanks"},
    {"john@x here", false, "john@x here"},
    {"to " + longLocal + "@example.org", false,
     "to " + Link("mailto:" + longLocal + "@example.org", longLocal + "@example.org")},
    {"to " + tooLongLocal + "@example.org", false, "to " + tooLongLocal + "@example.org"},
    // URL-field mode: any word of URL characters is an address.
    {"example", true, Link("https://example", "example")},
    {"example", false, "example"},
    {"https://x.com/?a=1&b=2#top", true, Link("https://x.com/?a=1&b=2#top", "https://x.com/?a=1&b=2#top")},
    {"", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DetectURLInString(c.Text, c.UrlField), c.Expected) << c.Text.toStdString();
}

TEST(URLScan, IsEmail)
{
  // Blanks around the address are ignored, blanks inside are not. A dot has to follow an "@" with
  // something after it: "a.b@c" has its dot too early and "a@b." ends with it.
  const struct
  {
    QString Text;
    bool Expected;
  } cases[] = {
    {"a@b.c", true},  {" john@x.org ", true}, {"a@b.", false},          {"a@b", false},
    {"a.b@c", false}, {"a b@c.d", false},     {"mailto:a@b.c", false},  {"@b.c", false},
    {"a@b@c.d", true}, {"a.b@c@d", false},    {QString(189, 'a') + "@example.org", false},
    {QString(188, 'a') + "@example.org", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsEmail(c.Text), c.Expected) << c.Text.toStdString();
  EXPECT_TRUE(IsEmailOrWName("John Smith <john@x.org>"));
  // With a name, the text has to end at the closing bracket; the full stop behind it is enough to
  // refuse it.
  EXPECT_FALSE(IsEmailOrWName("John Smith <john@x.org>."));
  EXPECT_TRUE(IsEmailOrWName("john@x.org"));
}

TEST(URLScan, IsAddressAndConvertToURL)
{
  const struct
  {
    QString Text;
    bool UrlField;
    QString Target;   // '' when no address
  } cases[] = {
    {"www.x.org", false, "https://www.x.org"},
    {"WWW.X.ORG", false, "https://WWW.X.ORG"},
    {"https://x.org/a", false, "https://x.org/a"},
    {"zelk://passwords/1", false, "zelk://passwords/1"},
    {"x@y.org", false, "mailto:x@y.org"},
    {"MAILTO:x@y.org", false, "MAILTO:x@y.org"},
    {"telnet:host", false, "telnet:host"},
    {"x.com", false, "https://x.com"},
    {"hello", false, ""},
    {"hello", true, "https://hello"},
    {"a b", true, ""},
    {"50%", true, ""},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(ConvertToURL(c.Text, c.UrlField), c.Target) << c.Text.toStdString();
    // Ties the functions together: a text has a target exactly when one of the two tests accepts
    // it. The empty URL field breaks this rule and is therefore checked apart.
    EXPECT_EQ(IsAddress(c.Text, c.UrlField) || IsEmail(c.Text), !c.Target.isEmpty()) << c.Text.toStdString();
  }
  // An empty URL field is an address (nothing in it is wrong) but has no target.
  EXPECT_TRUE(IsAddress("", true));
  EXPECT_EQ(ConvertToURL("  ", true), "");
}
}
