/*
 * Runs tables of cases through the functions that decide about a provider without asking any
 * server: the domain of an address, the kind that a domain and its MX host stand for, the
 * registrable part of a host, the order of name servers, and the number of IMAP workers. The
 * functions are called on their own, with plain values in and out, so a row can be added without
 * any setup.
 */
#include <gtest/gtest.h>

#include "mail/setup/ProviderDetection.h"

TEST(GetDomainName, TakesTheTextAfterTheLastAtWhenItHoldsADot)
{
  // The domain comes back in lower case. An empty string is the answer for no at sign, nothing
  // after it, or a domain without a dot.
  const struct
  {
    const char* Address;
    const char* Domain;
  } Cases[] = {
    {"tester@Example.TEST", "example.test"},
    {"a@b@second.example.test", "second.example.test"},
    {"tester@localhost", ""},
    {"no-at-sign.example.test", ""},
    {"tester@", ""},
    {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(GetDomainName(Case.Address), QString(Case.Domain)) << Case.Address;
}

TEST(ProviderByMX, TheFirstRuleThatHoldsGivesTheKind)
{
  // The order of the rules shows in zohomail.eu, which stays crtZoho although its MX is Google's.
  // A provider's domain must end the host and begin at a label; one trailing dot does no harm.
  const struct
  {
    const char* Domain;
    const char* MXHost;
    TCheckResultType Kind;
  } Cases[] = {
    // Zoho's own domains win over any MX.
    {"zohomail.eu", "aspmx.l.google.com", crtZoho},
    {"zoho.com", "mx.zoho.com", crtZoho},
    {"example.test", "mx.zoho.com", crtZohoPro},
    {"example.test", "mx2.zoho.eu", crtZohoProEU},
    {"example.test", "aspmx.l.google.com", crtGoogle},
    {"example.test", "alt1.gmail-smtp-in.l.googlemail.com.", crtGoogle},
    {"example.test", "example-test.olc.protection.outlook.com", crtOutlookCom},
    {"example.test", "example-test.mail.protection.outlook.com", crtOffice365},
    {"example.test", "mx.yandex.net", crtYandex},
    {"example.test", "mta5.am0.yahoodns.net", crtYahoo},
    {"example.test", "mx.example.test", crtNone},
    // A provider's name inside another label is not the provider.
    {"example.test", "mx.notgoogle.com", crtNone},
    {"example.test", "google.com.attacker.test", crtNone},
    {"example.test", "", crtNone},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ProviderByMX(Case.Domain, Case.MXHost), Case.Kind) << Case.Domain << " " << Case.MXHost;
}

TEST(RegistrableDomain, NeverGivesAPublicSuffix)
{
  // Cutting to two labels would turn mx.example.co.uk into co.uk, a suffix shared by many owners.
  // Case and one trailing dot are evened out, while an empty label at the front or in the middle
  // gives an empty result.
  const struct
  {
    const char* Host;
    const char* Domain;
  } Cases[] = {
    {"mx.example.co.uk", "example.co.uk"},
    {"a.b.mx.example.com", "example.com"},
    {"Example.COM.", "example.com"},
    {"example.com", "example.com"},
    {"co.uk", ""},
    {"com", ""},
    {"", ""},
    {".example.com", ""},
    {"mx..example.com", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(RegistrableDomain(Case.Host), QString(Case.Domain)) << Case.Host;
}

TEST(ResolverList, PublicResolverGoesFirstUnlessListedAndItsSecondaryFollows)
{
  // P and S are the public resolver and its secondary, A and B the machine's own servers. In {A,
  // P, B} the primary keeps its place and S is put right behind it, giving {A, P, S, B}. A null
  // address adds no entry.
  const QHostAddress P("192.0.2.1"), S("192.0.2.2"), A("10.0.0.1"), B("10.0.0.2");
  const struct
  {
    const char* Name;
    std::vector<QHostAddress> Machine;
    QHostAddress Primary, Secondary;
    std::vector<QHostAddress> Expected;
  } Cases[] = {
    {"neither listed", {A, B}, P, S, {P, S, A, B}},
    {"primary listed keeps its place", {A, P, B}, P, S, {A, P, S, B}},
    {"secondary listed keeps its place", {A, S}, P, S, {P, A, S}},
    {"both listed", {S, A, P}, P, S, {S, A, P}},
    {"empty machine list", {}, P, S, {P, S}},
    {"no public resolver", {A}, QHostAddress(), QHostAddress(), {A}},
    {"only a secondary", {A}, QHostAddress(), S, {S, A}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ResolverList(Case.Machine, Case.Primary, Case.Secondary), Case.Expected) << Case.Name;
}

TEST(ImapWorkerCountFor, AYahooAddressGetsThreeWorkers)
{
  // For the other kinds tried here the count passed in comes back unchanged.
  EXPECT_EQ(ImapWorkerCountFor(crtYahoo, 6), 3);
  EXPECT_EQ(ImapWorkerCountFor(crtGoogle, 6), 6);
  EXPECT_EQ(ImapWorkerCountFor(crtNone, 4), 4);
}
