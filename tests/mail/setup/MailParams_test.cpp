/*
 * Checks how the server fields of the account wizard are filled in from a provider kind, an
 * address and what detection found. A preset section for the provider or domain comes first, then
 * detected servers, then guessed host names. The tests share one small preset text and compare
 * results field by field through ExpectParams. Two further tests cover the protocol list offered
 * for each provider and the domains recognised from the address alone.
 */
#include <gtest/gtest.h>

#include "mail/setup/AccountPresets.h"
#include "mail/setup/MailParams.h"

namespace
{
// Each section is there for one rule: presets.test for host prefixes and the incoming login,
// bare.test for defaults, smtpsec.test for separate outgoing settings, zohopro and gmail.com for
// lookup by kind, and bad.test for unusable values. There is no section for example.test, which
// the last test relies on.
const TAccountPresets Presets("[presets.test]\n"
                              "POP=pop3\n"
                              "IMAP=in.example.net\n"
                              "SMTP=imap.presets.test\n"
                              "SSL=1\n"
                              "InFullLogin=0\n"
                              "[bare.test]\n"
                              "[smtpsec.test]\n"
                              "SSL=2\n"
                              "SMTPSSL=1\n"
                              "SMTPPort=2525\n"
                              "OutFullLogin=0\n"
                              "[zohopro]\n"
                              "IMAP=imappro.zoho.example\n"
                              "[gmail.com]\n"
                              "[bad.test]\n"
                              "SSL=7\n"
                              "IMAPPort=x\n");

// Every field, named by the case.
void ExpectParams(const TMailParams& Got, const TMailParams& Want, const char* Name)
{
  EXPECT_EQ(Got.InServer, Want.InServer) << Name;
  EXPECT_EQ(Got.InPort, Want.InPort) << Name;
  EXPECT_EQ(Got.InSSL, Want.InSSL) << Name;
  EXPECT_EQ(Got.InLogin, Want.InLogin) << Name;
  EXPECT_EQ(Got.OutServer, Want.OutServer) << Name;
  EXPECT_EQ(Got.OutPort, Want.OutPort) << Name;
  EXPECT_EQ(Got.OutSSL, Want.OutSSL) << Name;
  EXPECT_EQ(Got.OutLogin, Want.OutLogin) << Name;
  EXPECT_EQ(Got.OutServDetected, Want.OutServDetected) << Name;
}

TEST(MailParamsTest, ProtocolItemsByProvider)
{
  const struct
  {
    TCheckResultType Kind;
    std::vector<TProtocolItem> Items;
    // A position in Items, not the number paired with a name: 0 for Google means its first entry,
    // as no item there has the number 0. For Office 365 position 2 is Exchange.
    int Default;
  } Cases[] = {
    {crtGoogle, {{"IMAP4 (OAuth)", 3}, {"POP3 (OAuth)", 2}}, 0},
    {crtYahoo, {{"IMAP4 (OAuth)", 3}, {"IMAP4", 1}, {"POP3", 0}}, 0},
    {crtYandex, {{"IMAP4 (OAuth)", 3}, {"IMAP4", 1}, {"POP3", 0}}, 0},
    {crtOutlookCom, {{"IMAP4 (OAuth)", 3}, {"POP3 (OAuth)", 2}, {"Exchange", 5}}, 0},
    {crtOffice365, {{"IMAP4 (OAuth)", 3}, {"POP3 (OAuth)", 2}, {"Exchange", 5}}, 2},
    {crtOther, {{"IMAP4", 1}, {"POP3", 0}}, 0},
    {crtZohoPro, {{"IMAP4", 1}, {"POP3", 0}}, 0},
    {crtNone, {{"IMAP4", 1}, {"POP3", 0}}, 0},
  };
  for (const auto& Case : Cases)
  {
    const TProtocolItems Items = ProtocolItemsFor(Case.Kind, "OAuth");
    EXPECT_EQ(Items.Items, Case.Items) << Case.Kind;
    EXPECT_EQ(Items.Default, Case.Default) << Case.Kind;
  }
}

TEST(MailParamsTest, OwnMailDomainsNeedNoServer)
{
  const struct
  {
    const char* Address;
    TCheckResultType Kind;
  } Cases[] = {
    {"ann@yahoo.com", crtYahoo},       {" Ann@GMail.com ", crtGoogle},   {"ann@outlook.com", crtOutlookCom},
    {"ann@hotmail.com", crtOutlookCom}, {"ann@live.com", crtOutlookCom}, {"ann@example.test", crtNone},
    // Only the whole domain after "@" counts.
    {"ann@notgmail.com", crtNone},      {"ann@gmail.com.evil.test", crtNone}, {"gmail.com", crtNone},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(KindOfMailDomain(Case.Address), Case.Kind) << Case.Address;
}

TEST(MailParamsTest, PresetSectionsGiveTheServers)
{
  const struct
  {
    const char* Name;
    TCheckResultType Kind;
    const char* Address;
    bool IMAP;
    // A host value without a dot is a prefix for the domain: "pop3" gives pop3.presets.test.
    // SMTP=imap.presets.test comes out as smtp.presets.test, since the incoming prefix is swapped.
    // SSL=1 then sets ports 110 or 143 and 587, and InFullLogin=0 shortens the incoming login to
    // "ann" while the outgoing one stays whole.
    TMailParams Expected;
  } Cases[] = {
    {"prefix and host with a dot, local part login", crtOther, "ann@Presets.test", false,
     {"pop3.presets.test", 110, 1, "ann", "smtp.presets.test", 587, 1, "ann@Presets.test", false}},
    {"IMAP host with a dot stays", crtOther, "ann@presets.test", true,
     {"in.example.net", 143, 1, "ann", "smtp.presets.test", 587, 1, "ann@presets.test", false}},
    {"an empty section takes every default", crtOther, "ann@bare.test", true,
     {"imap.bare.test", 993, 2, "ann@bare.test", "smtp.bare.test", 465, 2, "ann@bare.test", false}},
    {"outgoing security and port of their own", crtOther, "ann@smtpsec.test", false,
     {"pop.smtpsec.test", 995, 2, "ann@smtpsec.test", "smtp.smtpsec.test", 2525, 1, "ann", false}},
    {"a kind names its section", crtZohoPro, "ann@company.test", true,
     {"imappro.zoho.example", 993, 2, "ann@company.test", "smtp.zohopro", 465, 2, "ann@company.test", false}},
    {"Google by kind", crtGoogle, "ann@googlemail.test", true,
     {"imap.gmail.com", 993, 2, "ann@googlemail.test", "smtp.gmail.com", 465, 2, "ann@googlemail.test", false}},
    {"values out of range take the defaults", crtOther, "ann@bad.test", true,
     {"imap.bad.test", 993, 2, "ann@bad.test", "smtp.bad.test", 465, 2, "ann@bad.test", false}},
  };
  for (const auto& Case : Cases)
  {
    // Security 0 and no servers are passed each time, yet no expected row has security 0: with a
    // section present its own value decides, or the default 2 where it is missing or out of range,
    // such as SSL=7.
    ExpectParams(FillMailParams(Presets, Case.Kind, Case.Address, Case.IMAP, 0, {}), Case.Expected, Case.Name);
  }
}

TEST(MailParamsTest, WithoutPresetsDetectedServersOrGuesses)
{
  // The plain POP3 server stands before the two encrypted ones, so taking the first entry of the
  // right kind would give a wrong answer when security 1 is chosen.
  const TMailServers Found = {
    {mstIMAP, "imap.found.test", 993, 2},  {mstPOP3, "old.found.test", 110, 0},
    {mstPOP3, "pop.found.test", 995, 2},   {mstPOP3, "tls.found.test", 110, 1},
    {mstSMTP, "smtp.found.test", 465, 2},
  };
  const struct
  {
    const char* Name;
    bool IMAP;
    // The security chosen by the user. It picks among the found servers and sets the ports of
    // guessed ones: 0 gives 110 and 25, 2 gives 993 and 465.
    int InSSL;
    TMailServers Servers;
    // The last field is true only where an outgoing server was found. With IMAP alone found,
    // smtp.found.test is derived from imap.found.test and the field stays false, although the host
    // looks the same as a detected one.
    TMailParams Expected;
  } Cases[] = {
    {"nothing found: mail. host for both", true, 2, {},
     {"mail.example.test", 993, 2, "ann@Example.test", "mail.example.test", 465, 2, "ann@Example.test", false}},
    {"nothing found, no security", false, 0, {},
     {"mail.example.test", 110, 0, "ann@Example.test", "mail.example.test", 25, 0, "ann@Example.test", false}},
    {"the chosen security found", false, 1, Found,
     {"tls.found.test", 110, 1, "ann@Example.test", "smtp.found.test", 465, 2, "ann@Example.test", true}},
    {"the chosen kind and security found", true, 2, Found,
     {"imap.found.test", 993, 2, "ann@Example.test", "smtp.found.test", 465, 2, "ann@Example.test", true}},
    // STARTTLS is chosen but only SSL/TLS answered: the found server wins over a guessed host.
    {"another security found", true, 1, Found,
     {"imap.found.test", 993, 2, "ann@Example.test", "smtp.found.test", 465, 2, "ann@Example.test", true}},
    {"only the incoming found: outgoing guessed from it", true, 2, {{mstIMAP, "imap.found.test", 993, 2}},
     {"imap.found.test", 993, 2, "ann@Example.test", "smtp.found.test", 465, 2, "ann@Example.test", false}},
  };
  for (const auto& Case : Cases)
  {
    // The address has a capital letter to show that host names use the domain in lower case while
    // both logins keep it as typed.
    ExpectParams(FillMailParams(Presets, crtOther, "ann@Example.test", Case.IMAP, Case.InSSL, Case.Servers),
                 Case.Expected, Case.Name);
  }
}
}
