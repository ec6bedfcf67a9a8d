/*
 * Checks the pure text rules of the cloud folder's files without a server: how the folder's
 * address is derived, how index files are quoted and laid out, how times and default values are
 * written, and when an address calls for a warning. Most tests walk a table of inputs and expected
 * results.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "ScopedTimeZone.h"
#include "sync/cloud/CloudFiles.h"

using namespace CloudFiles;

TEST(CloudFilesTest, TheCloudFolderFollowsTheProfileURL)
{
  // A bare host gets remote.php/webdav, while another path is kept and only gains the folder. An
  // existing remote.php is found in any case and keeps its spelling, but what follows it is
  // replaced: /x/REMOTE.PHP/foo becomes /x/REMOTE.PHP/webdav/. The last type takes the service
  // address unchanged.
  const struct
  {
    TSyncType Type;
    QString ProfileURL;
    QString BaseURL;
  } Cases[] = {
    {stOwnCloud, "https://h", "https://h/remote.php/webdav/Brackenfold/"},
    {stOwnCloud, "https://h/", "https://h/remote.php/webdav/Brackenfold/"},
    {stOwnCloud, "https://h/dav", "https://h/dav/Brackenfold/"},
    {stOwnCloud, "https://h/dav/", "https://h/dav/Brackenfold/"},
    {stOwnCloud, "https://h/x/REMOTE.PHP/foo", "https://h/x/REMOTE.PHP/webdav/Brackenfold/"},
    {stOwnCloud, "http://127.0.0.1:8080", "http://127.0.0.1:8080/remote.php/webdav/Brackenfold/"},
    {stZELKCloud, "ignored", "https://service/remote.php/webdav/"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(CloudBaseURL(Case.Type, Case.ProfileURL, "https://service/remote.php/webdav/"), Case.BaseURL)
      << Case.ProfileURL.toStdString();
}

TEST(CloudFilesTest, TextsAreQuotedOnlyWhenTheyHoldAQuoteASemicolonOrALineBreak)
{
  const struct
  {
    QString Text;
    QString Written;
  } Cases[] = {
    {"plain text", "plain text"},
    {"", ""},
    {"a;b", "\"a;b\""},
    {"say \"hi\"", "\"say \"\"hi\"\"\""},
    {"one\r\ntwo", "\"one\r\ntwo\""},
    {"lf\nonly", "\"lf\nonly\""},
    {"comma, stays", "comma, stays"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(QuotedStr(Case.Text), Case.Written);
}

TEST(CloudFilesTest, IndexFilesHaveABomAndCrLfAfterEveryLine)
{
  // The literal is split after the BOM because a hex escape swallows every hex digit that follows,
  // and A is one. The row also ends in a semicolon, unlike the header.
  EXPECT_EQ(CSVBytes({"A;B", CSVRow({"1", QuotedStr("x;y")})}), "\xEF\xBB\xBF" "A;B\r\n1;\"x;y\";\r\n");
  EXPECT_EQ(CSVBytes({}), "\xEF\xBB\xBF");
}

TEST(CloudFilesTest, TimesAreUTCTextsAndALocalMidnightIsADate)
{
  // The expected texts need a fixed zone: Berlin is one hour ahead of UTC in December, so 12:30:15
  // is written as 11:30:15Z.
  ZelkTest::ScopedTimeZone Zone("Europe/Berlin");
  const QDateTime Noon(QDate(2026, 12, 13), QTime(12, 30, 15));
  const QDateTime Midnight(QDate(2026, 12, 13), QTime(0, 0));
  EXPECT_EQ(DateText(TDateTime::FromQDateTime(Noon)), "20261213T113015Z");
  EXPECT_EQ(DateText(TDateTime::FromQDateTime(Midnight)), "20261213");
  EXPECT_EQ(ParseDateText("20261213T113015Z").ToQDateTime(), Noon);
  const struct
  {
    QString Written;
  } Values[] = {{ToValueStr(QString("x"), QString("x"))}, {ToValueStr(int64_t(5), int64_t(5))},
                {ToValueStr(TDateTime())}, {ToValueStr(false)}};
  for (const auto& Value : Values)
    EXPECT_TRUE(Value.Written.isEmpty()) << "a default writes nothing";
  EXPECT_EQ(ToValueStr(true), "1");
  EXPECT_EQ(ToValueStr(int64_t(-7), int64_t(0)), "-7");
}

TEST(CloudFilesTest, OnlyPlainHttpToAnotherComputerNeedsTheUsersConsent)
{
  // The scheme counts in any case, and the loopback names and addresses are exempt with or without
  // a port.
  const struct
  {
    const char* URL;
    bool Warned;
  } Cases[] = {
    {"http://cloud.example.org/remote.php/webdav/Brackenfold/", true},
    {"HTTP://192.0.2.1/dav/", true},
    {"https://cloud.example.org/", false},
    {"http://127.0.0.1:8080/dav/", false},
    {"http://localhost/dav/", false},
    {"http://[::1]:81/", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(CloudFiles::PlainHttpToOtherComputer(Case.URL), Case.Warned) << Case.URL;
}
