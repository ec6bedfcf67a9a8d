/*
 * Checks the two halves of an Autodiscover exchange without a network: building the request path
 * from an address and a protocol, and deciding from the reply whether the mailbox is hosted at the
 * given host.
 */
#include <gtest/gtest.h>

#include "mail/setup/Autodiscover.h"

TEST(IsOffice365Autodiscover, OnlyAnObjectWhoseUrlNamesTheMailHost)
{
  // The host is handed in and compared without regard to case, as the second row shows.
  const QString Host = "outlook.office365.com";
  const struct
  {
    const char* Name;
    QByteArray Reply;
    // True needs a JSON object with both Protocol and a text Url on the host. Error objects,
    // arrays, cut JSON and HTML pages must give a plain false, since a server may answer with
    // them.
    bool Hosted;
  } Cases[] = {
    {"hosted", R"({"Protocol":"EWS","Url":"https://outlook.office365.com/EWS/Exchange.asmx"})", true},
    {"host in other case", R"({"Protocol":"REST","Url":"https://OUTLOOK.Office365.com/api"})", true},
    {"elsewhere", R"({"Protocol":"EWS","Url":"https://mail.example.test/EWS/Exchange.asmx"})", false},
    {"no protocol", R"({"Url":"https://outlook.office365.com/EWS/Exchange.asmx"})", false},
    {"no url", R"({"Protocol":"EWS"})", false},
    {"url not a text", R"({"Protocol":"EWS","Url":5})", false},
    {"an error object", R"({"ErrorCode":"MailboxNotEnabledForRESTAPI","ErrorMessage":"x"})", false},
    {"an array", R"([{"Protocol":"EWS","Url":"https://outlook.office365.com/"}])", false},
    {"cut", R"({"Protocol":"EWS","Url":"https://outlook.office365.com/)", false},
    {"empty", "", false},
    {"HTML", "<html><body>Not found</body></html>", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IsOffice365Autodiscover(Case.Reply, Host), Case.Hosted) << Case.Name;
}

TEST(AutodiscoverPath, TheAddressStaysOnePathSegment)
{
  EXPECT_EQ(AutodiscoverPath("tester@example.test", "EWS"),
            "/autodiscover/autodiscover.json/v1.0/tester@example.test?Protocol=EWS");
  // Unescaped, "/" would split the segment, "?" would start the query early and "#" would cut off
  // the rest, protocol included. "@" is allowed in a path and stays.
  EXPECT_EQ(AutodiscoverPath("a/b?c#d@example.test", "REST"),
            "/autodiscover/autodiscover.json/v1.0/a%2Fb%3Fc%23d@example.test?Protocol=REST");
}
