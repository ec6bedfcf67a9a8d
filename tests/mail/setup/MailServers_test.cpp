/*
 * Puts the two halves of finding mail servers to the test: reading them out of an autoconfig
 * document, and guessing hosts by probing. ReadAutoConfig takes XML bytes and a domain and gives
 * an optional list; ProbeServers adds to a list of the same type by asking a callback about one
 * kind, host, port and security at a time. No network is touched, because TProbeLog stands behind
 * the callback, answers from a fixed list and records the questions in order. A list that was read
 * can be handed on to the probing, as one test does.
 */
#include <gtest/gtest.h>

#include "mail/setup/MailServers.h"

namespace
{
// Holds the irregular input on purpose: the domain placeholder in two spellings, a port given as a
// word, a server type besides the usual three, and a server without a socketType.
const QByteArray Document = R"(<?xml version="1.0"?>
<clientConfig version="1.1">
  <emailProvider id="example.test">
    <domain>example.test</domain>
    <incomingServer type="pop3">
      <hostname>pop.%EmailDomain%</hostname><port>995</port><socketType>SSL</socketType>
    </incomingServer>
    <incomingServer type="imap">
      <hostname>imap.%EMAILDOMAIN%</hostname><port>143</port><socketType>STARTTLS</socketType>
    </incomingServer>
    <outgoingServer type="smtp">
      <hostname>smtp.example.test</hostname><port>submission</port><socketType>plain</socketType>
    </outgoingServer>
    <incomingServer type="exchange"><hostname>ews.example.test</hostname><port>443</port></incomingServer>
    <documentation url="https://example.test/help"/>
  </emailProvider>
</clientConfig>)";
} // namespace

TEST(ReadAutoConfig, EachServerOfTheProviderWithItsKindPortAndSecurity)
{
  const auto Servers = ReadAutoConfig(Document, "example.test");
  ASSERT_TRUE(Servers);
  // Rows follow the order of the document. Security is 2 for SSL, 1 for STARTTLS and 0 for plain
  // or for no socketType. The port "submission" is no number and comes out as 0, and the exchange
  // entry is listed as mstIMAP.
  const TMailServers Expected = {
    {mstPOP3, "pop.example.test", 995, 2},
    {mstIMAP, "imap.example.test", 143, 1},
    {mstSMTP, "smtp.example.test", 0, 0},
    {mstIMAP, "ews.example.test", 443, 0},
  };
  EXPECT_EQ(*Servers, Expected);
}

TEST(ReadAutoConfig, DamagedDocumentsGiveNothingOrNoServers)
{
  const struct
  {
    const char* Name;
    QByteArray Text;
    // True where the text is well-formed XML: the result then holds a value, though its list is
    // empty. False means no value at all.
    bool Document;
  } Cases[] = {
    {"missing", "", false},
    {"blank", " \r\n", false},
    {"cut", Document.left(Document.size() / 2), false},
    {"over the cap", "<a>" + QByteArray(MaxAutoConfigBytes, ' ') + "</a>", false},
    {"no provider", "<clientConfig/>", true},
    {"not XML", "{\"json\": true}", false},
  };
  for (const auto& Case : Cases)
  {
    const auto Servers = ReadAutoConfig(Case.Text, "example.test");
    EXPECT_EQ(Servers.has_value(), Case.Document) << Case.Name;
    if (Servers)
    {
      EXPECT_TRUE(Servers->empty()) << Case.Name;
    }
  }
  // One byte flipped in a tag name leaves the rest readable or refused, never a crash.
  for (qsizetype I = 0; I < Document.size(); I += 7)
  {
    QByteArray Flipped = Document;
    // Flipping bit 0x20 changes the case of a letter, so 'e' (0x65) becomes 'E' (0x45), and makes
    // a control character of '<' (0x3C to 0x1C). The result is left unchecked, since it depends on
    // the byte hit.
    Flipped[I] = char(Flipped[I] ^ 0x20);
    ReadAutoConfig(Flipped, "example.test");
  }
}

namespace
{
struct TProbeLog
{
  QStringList Answering;  // "kind host:port/ssl"
  QStringList Asked;
  static QString Key(TMailServerType Kind, const QString& Host, int Port, int SSL)
  {
    // Indexed by the enum value, so the order must stay that of TMailServerType.
    static const char* Names[] = {"IMAP", "POP3", "SMTP"};
    return QString("%1 %2:%3/%4").arg(Names[Kind], Host).arg(Port).arg(SSL);
  }
  auto Probe()
  {
    // The question is logged before it is answered, so failed probes show up in Asked too. The
    // lambda holds this, so the log must outlive it.
    return [this](TMailServerType Kind, const QString& Host, int Port, int SSL) {
      Asked << Key(Kind, Host, Port, SSL);
      return Answering.contains(Key(Kind, Host, Port, SSL));
    };
  }
};
} // namespace

TEST(ProbeServers, TriesWhatTheListLacksAndTakesTheFirstHostThatAnswers)
{
  TProbeLog Log;
  Log.Answering = {"IMAP mail.example.test:993/2", "SMTP smtp.provider.co.uk:465/2", "POP3 pop3.example.test:110/1"};
  TMailServers Servers;
  ProbeServers(Servers, "example.test", "mx1.eu.provider.co.uk", Log.Probe(), {});
  const TMailServers Expected = {
    {mstIMAP, "mail.example.test", 993, 2},
    {mstPOP3, "pop3.example.test", 110, 1},
    {mstSMTP, "smtp.provider.co.uk", 465, 2},
  };
  EXPECT_EQ(Servers, Expected);
  // The MX host is probed under its registrable domain, never its last two labels.
  EXPECT_TRUE(Log.Asked.contains("IMAP imap.provider.co.uk:993/2") || Log.Asked.contains("POP3 pop.provider.co.uk:995/2"));
  // The space in front ties each pattern to the start of the host, because Key puts one between
  // kind and host.
  for (const QString& Asked : Log.Asked)
    EXPECT_FALSE(Asked.contains(" imap.co.uk") || Asked.contains(" mail.co.uk") || Asked.contains(" pop.co.uk") ||
                 Asked.contains(" smtp.co.uk"))
      << Asked.toStdString();
  // Once an IMAP server with SSL/TLS is found, STARTTLS on 143 is not tried.
  EXPECT_FALSE(Log.Asked.join(';').contains(":143/"));
}

TEST(ProbeServers, AnIMAPServerWithSTARTTLSOnlySkipsPOP3AndSMTP)
{
  auto Servers = ReadAutoConfig(Document, "example.test");
  ASSERT_TRUE(Servers);
  TProbeLog Log;
  ProbeServers(*Servers, "example.test", "mx.example.test", Log.Probe(), {});
  // The document already names POP3 and SMTP, and IMAP with STARTTLS, so what remains to look for
  // is IMAP with SSL/TLS on 993. Neither host answers, hence both are asked.
  EXPECT_EQ(Log.Asked, QStringList({"IMAP imap.example.test:993/2", "IMAP mail.example.test:993/2"}));
}

TEST(ProbeServers, NeverProbesAPublicSuffixAndStopsWhenTold)
{
  TProbeLog Log;
  TMailServers Servers;
  ProbeServers(Servers, "co.uk", "", Log.Probe(), {});
  EXPECT_TRUE(Log.Asked.isEmpty()) << Log.Asked.join("; ").toStdString();

  int Left = 3;
  // The comparison sees 3, 2 and 1 and lets three probes pass, then sees 0 and stops. A later call
  // would see -1 and say go on, so probing past the stop would show as a longer log.
  ProbeServers(Servers, "example.test", "", Log.Probe(), [&Left] { return Left-- == 0; });
  EXPECT_EQ(Log.Asked.size(), 3);
  EXPECT_TRUE(Servers.empty());
}
