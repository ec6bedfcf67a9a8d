/*
 * Checks the pieces from which a reply or a forwarded message is put together: its format,
 * threading headers, quoted text, header lines and recipients. The functions work on plain values,
 * so no vault or account is needed. Where a test depends on language texts, it sets them itself
 * through TTestLanguage, which has to exist before the call.
 */
#include <gtest/gtest.h>

#include "TestLanguage.h"
#include "mail/ReplyContent.h"

using namespace ZelkTest;

namespace
{
TMailAddress A(const char* Name, const char* Address)
{
  return {QString::fromUtf8(Name), QString::fromUtf8(Address)};
}

// Writes a list as one string, so a failed comparison shows names, addresses and order at once. An
// entry without a name appears as its bare address.
QString Show(const QList<TMailAddress>& List)
{
  QStringList Parts;
  for (const TMailAddress& Entry : List)
    Parts << (Entry.Name.isEmpty() ? Entry.Address : Entry.Name + " <" + Entry.Address + ">");
  return Parts.join(", ");
}

TEST(ReplyContentTest, TheModeFollowsTheOptionsAndAnEncryptedSourceAlwaysGivesPlainText)
{
  // Encryption decides first and forces plain text. Otherwise, with the original format, the reply
  // is plain only if the source has no HTML, and the user's own choice counts only without that
  // option: in the first case Plain is set, yet the reply is HTML.
  const struct
  {
    const char* Name;
    bool Original, Plain, HasHTML, Encrypted, Expected;
  } Cases[] = {
    {"original format, HTML source", true, true, true, false, false},
    {"original format, text-only source", true, false, false, false, true},
    {"own format HTML, text-only source", false, false, false, false, false},
    {"own format plain, HTML source", false, true, true, false, true},
    {"encrypted, original format with HTML", true, false, true, true, true},
    {"encrypted, own format HTML", false, false, true, true, true},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ReplyInPlainText(Case.Original, Case.Plain, Case.HasHTML, Case.Encrypted), Case.Expected) << Case.Name;
}

TEST(ReplyContentTest, ThreadingHeadersChainTheSourcesReferences)
{
  // The references are the source's own followed by the source's Message-ID. The folded line break
  // between the first two becomes a single space.
  const TReplyThreading Chained = ReplyThreading("<c@x.org>", "<a@x.org>\r\n <b@x.org>");
  EXPECT_EQ(Chained.InReplyTo, "<c@x.org>");
  EXPECT_EQ(Chained.References, "<a@x.org> <b@x.org> <c@x.org>");
  EXPECT_EQ(ReplyThreading("<c@x.org>", {}).References, "<c@x.org>");
  // An id without angle brackets is trimmed and given them, so both headers hold a well-formed id.
  const TReplyThreading Bare = ReplyThreading(" c@x.org ", {});
  EXPECT_EQ(Bare.InReplyTo, "<c@x.org>");
  EXPECT_EQ(Bare.References, "<c@x.org>");
  // Without a Message-ID there is nothing to reply to, so the source's references are dropped too.
  const TReplyThreading None = ReplyThreading(" ", "<a@x.org>");
  EXPECT_TRUE(None.InReplyTo.isEmpty());
  EXPECT_TRUE(None.References.isEmpty());
}

TEST(ReplyContentTest, EveryLineIsQuotedWithoutASpace)
{
  // Each line gets ">" in front and CRLF behind, whatever line break it had: "a\nb" becomes
  // ">a\r\n>b\r\n". A final line break ends the last line and does not start an empty one, so
  // "\r\n" alone is one empty line and an empty text has none.
  const struct
  {
    const char* Name;
    QString Text, Quoted;
  } Cases[] = {
    {"lines with an empty one", "Hi\r\n\r\nBye", ">Hi\r\n>\r\n>Bye\r\n"},
    {"bare line feeds", "a\nb", ">a\r\n>b\r\n"},
    {"a closing line break adds no line", "a\r\n", ">a\r\n"},
    {"an already quoted line", ">old", ">>old\r\n"},
    {"only a line break", "\r\n", ">\r\n"},
    {"nothing", "", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(QuoteLines(Case.Text), Case.Quoted) << Case.Name;
}

TEST(ReplyContentTest, TheQuoteHeaderEscapesWhatTheSenderWroteInHTML)
{
  TTestLanguage Language({}, {{6212, "On %s at %s, %s wrote:"}});
  EXPECT_EQ(QuoteHeaderText("1/2/26", "10:10", "Ann <ann@x.org>"), "On 1/2/26 at 10:10, Ann <ann@x.org> wrote:");
  // Only the part of the pattern before the sender, so the text ends just where the third %s would
  // be filled in.
  EXPECT_EQ(QuoteBegin("1/2/26", "10:10"), "On 1/2/26 at 10:10, ");
  // The date is escaped as well as the name and the address, and in the address this also holds
  // inside the mailto link.
  const QString Html = QuoteHeaderHTML("1<2", "10:10", {A("<img src=x onerror=alert(1)>", "a&b@x.org")});
  EXPECT_FALSE(Html.contains("<img")) << Html.toStdString();
  EXPECT_TRUE(Html.startsWith("On 1&lt;2 at 10:10, &lt;img src=x onerror=alert(1)&gt; ")) << Html.toStdString();
  EXPECT_TRUE(Html.contains("mailto:a&amp;b@x.org")) << Html.toStdString();
}

TEST(ReplyContentTest, TheForwardHeaderListsTheSourceAndEscapesItsSubjectInHTML)
{
  TTestLanguage Language({}, {{6027, "Forwarded"}, {6001, "From"}, {6002, "To"}, {6006, "Cc"}, {2505, "Date"},
                              {1902, "Subject"}});
  // The empty list is Cc: the text below then has no Cc line at all.
  TForwardHeader Header{{A("Ann", "ann@x.org")}, {A("", "bob@y.org"), A("Cy", "cy@z.org")}, {}, "1/2/26 10:10",
                        "<b>Plans</b> & more"};
  // In plain text the subject stays as written; only the HTML form below escapes it.
  EXPECT_EQ(ForwardHeaderText(Header), "----- Forwarded -----\r\nFrom: Ann <ann@x.org>\r\n"
                                       "To: bob@y.org, Cy <cy@z.org>\r\nDate: 1/2/26 10:10\r\n"
                                       "Subject: <b>Plans</b> & more\r\n\r\n");
  EXPECT_EQ(ForwardBegin(), "----- Forwarded -----");
  // Once filled, the Cc line has its place between To and Date.
  Header.Cc = {A("Dee", "dee@z.org")};
  EXPECT_TRUE(ForwardHeaderText(Header).contains("\r\nCc: Dee <dee@z.org>\r\nDate: 1/2/26 10:10\r\n"));
  const QString Html = ForwardHeaderHTML(Header);
  EXPECT_TRUE(Html.startsWith("----- Forwarded -----<br>From: Ann &lt;<a href=\"mailto:ann@x.org\">")) << Html.toStdString();
  EXPECT_TRUE(Html.contains("<br>Cc: Dee &lt;<a href=\"mailto:dee@z.org\">dee@z.org</a>&gt;<br>Date: 1/2/26 10:10<br>"))
      << Html.toStdString();
  EXPECT_TRUE(Html.endsWith("Subject: &lt;b&gt;Plans&lt;/b&gt; &amp; more<br><br>")) << Html.toStdString();
}

TEST(ReplyContentTest, AReplyGoesToTheReplyToListOrElseToTheSenderInFull)
{
  const TMailAddress Ann = A("Ann Lee", "ann@x.org");
  // A Reply-To that only repeats the sender's address, in whatever case, keeps the sender with the
  // name. One invalid address in Reply-To sets the whole list aside, including its valid entry.
  const struct
  {
    const char* Name;
    QList<TMailAddress> ReplyTo;
    QString To;
  } Cases[] = {
    {"no Reply-To", {}, "Ann Lee <ann@x.org>"},
    {"Reply-To the sender's bare address", {A("", "ANN@x.org")}, "Ann Lee <ann@x.org>"},
    {"Reply-To a list", {A("List", "list@x.org")}, "List <list@x.org>"},
    {"Reply-To with an invalid address", {A("", "list@x.org"), A("", "nobody")}, "Ann Lee <ann@x.org>"},
  };
  for (const auto& Case : Cases)
  {
    TReplySource Source{{Ann}, Case.ReplyTo, {A("Me", "me@home.org")}, {}, {}};
    const TReplyRecipients Reply = ReplyRecipients(Source, false, {A("Me", "me@home.org")}, 0);
    EXPECT_EQ(Show(Reply.To), Case.To) << Case.Name;
    EXPECT_TRUE(Reply.Cc.isEmpty()) << Case.Name;
    // The user did not send the source, so no identity is suggested.
    EXPECT_EQ(Reply.Identity, -1) << Case.Name;
  }
}

TEST(ReplyContentTest, ReplyingToAllCopiesTheOthersButNeverTheUserNorTheNewTo)
{
  const QList<TMailAddress> Identities{A("Me", "me@home.org"), A("Me at work", "me@work.org")};
  const struct
  {
    const char* Name;
    // The five lists of each source are From, ReplyTo, To, Cc and Bcc, in this order.
    TReplySource Source;
    int Selected;
    QString To, Cc, Bcc;
    // Index of the identity that sent the source, or -1 if it came from someone else.
    int Identity;
  } Cases[] = {
    {"a message to the user and others",
     {{A("Ann", "ann@x.org")}, {}, {A("Me", "ME@home.org"), A("Bob", "bob@y.org")}, {A("Cy", "cy@z.org")}, {}},
     0, "Ann <ann@x.org>", "Cy <cy@z.org>, Bob <bob@y.org>", "", -1},
    {"the sender also in the copies",
     {{A("Ann", "ann@x.org")}, {}, {A("Me", "me@home.org")}, {A("", "ann@X.org"), A("Me", "me@home.org")}, {}},
     0, "Ann <ann@x.org>", "", "", -1},
    {"the sender also among the To recipients",
     {{A("Ann", "ann@x.org")}, {}, {A("Ann", "ann@x.org"), A("Bob", "bob@y.org")}, {}, {}},
     0, "Ann <ann@x.org>", "Bob <bob@y.org>", "", -1},
    {"an address in both To and Cc goes once",
     {{A("Ann", "ann@x.org")}, {}, {A("Bob", "bob@y.org")}, {A("", "BOB@y.org")}, {}},
     0, "Ann <ann@x.org>", "BOB@y.org", "", -1},
    {"a message the user sent from the other identity",
     {{A("Me at work", "me@work.org")},
      {},
      {A("Bob", "bob@y.org"), A("Cy", "cy@z.org"), A("", "me@work.org")},
      {A("Dee", "dee@z.org")},
      {A("Eve", "eve@z.org"), A("", "me@work.org")}},
     0, "Bob <bob@y.org>", "Dee <dee@z.org>, Cy <cy@z.org>", "Eve <eve@z.org>", 1},
    {"a message the user sent, the new To also copied",
     {{A("Me", "me@home.org")}, {}, {A("Bob", "bob@y.org")}, {A("", "bob@y.org"), A("Cy", "cy@z.org")}, {}},
     0, "Bob <bob@y.org>", "Cy <cy@z.org>", "", 0},
    {"the user's other address is dropped from the copies",
     {{A("Ann", "ann@x.org")}, {}, {A("Me", "me@home.org")}, {A("", "me@work.org"), A("Cy", "cy@z.org")}, {}},
     0, "Ann <ann@x.org>", "Cy <cy@z.org>", "", -1},
    {"the selected identity's address is dropped from the copies",
     {{A("Me at work", "me@work.org")}, {}, {A("Bob", "bob@y.org")}, {A("Me", "me@home.org")}, {}},
     0, "Bob <bob@y.org>", "", "", 1},
    {"a message the user sent only to themself",
     {{A("Me", "me@home.org")}, {}, {A("Me", "me@home.org")}, {}, {}},
     0, "Me <me@home.org>", "", "", 0},
    {"Reply-To pointing to the list keeps the recipients",
     {{A("Ann", "ann@x.org")}, {A("List", "list@x.org")}, {A("List", "list@x.org"), A("Me", "me@home.org")}, {}, {}},
     0, "List <list@x.org>", "", "", -1},
  };
  for (const auto& Case : Cases)
  {
    const TReplyRecipients Reply = ReplyRecipients(Case.Source, true, Identities, Case.Selected);
    EXPECT_EQ(Show(Reply.To), Case.To) << Case.Name;
    EXPECT_EQ(Show(Reply.Cc), Case.Cc) << Case.Name;
    EXPECT_EQ(Show(Reply.Bcc), Case.Bcc) << Case.Name;
    EXPECT_EQ(Reply.Identity, Case.Identity) << Case.Name;
  }
}

TEST(ReplyContentTest, AnIdentityWithTheSameAddressAndNameIsPreferred)
{
  // Both identities share one address, so only the name can tell them apart.
  const QList<TMailAddress> Identities{A("Me", "me@home.org"), A("Support", "me@home.org")};
  TReplySource Source{{A("Support", "me@home.org")}, {}, {A("Bob", "bob@y.org")}, {}, {}};
  EXPECT_EQ(ReplyRecipients(Source, true, Identities, 0).Identity, 1);
  Source.From = {A("Someone else", "ME@home.org")};
  // No name fits here, so the first identity with the address is taken, even though the second one
  // is selected.
  EXPECT_EQ(ReplyRecipients(Source, true, Identities, 1).Identity, 0);
}
}  // namespace
