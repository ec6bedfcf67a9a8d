/*
 * Checks how links in a DAV answer are resolved and how the server is cut out of an address. Both
 * tests walk a table of inputs and compare whole strings, so a stray slash or a second round of
 * escaping fails. The shared rule is that :// counts as a scheme mark at the start of the text,
 * not inside a path, a query or a name.
 */
#include "services/dav/DavXml.h"

#include <gtest/gtest.h>

namespace
{
TEST(DavXmlTest, AnHrefIsAnAddressOfItsOwnOnlyWhenItBeginsWithItsScheme)
{
  // A relative name replaces what follows the base's last slash: /principals/me with home/ gives
  // /principals/home/, while /dav/ keeps its folder. An empty href gives the bare server, without
  // the base's path or a closing slash.
  const struct
  {
    const char* what;
    const char* base;
    const char* href;
    const char* address;
  } cases[] = {
    {"a path", "http://127.0.0.1:1/dav/", "/cal/a.ics", "http://127.0.0.1:1/cal/a.ics"},
    {"an address", "http://127.0.0.1:1/dav/", "https://other:8443/cal/", "https://other:8443/cal/"},
    {"a path with an address in its query", "http://127.0.0.1:1/dav/", "/cal/a?from=http://x/y",
     "http://127.0.0.1:1/cal/a?from=http://x/y"},
    {"a path with an address in a name", "http://127.0.0.1:1/dav/", "/cal/http://x/",
     "http://127.0.0.1:1/cal/http://x/"},
    {"a name with an address in it", "http://127.0.0.1:1/dav/", "x%2F://y", "http://127.0.0.1:1/dav/x%2F://y"},
    {"a scheme with a blank", "http://127.0.0.1:1/dav/", "my dav://h/a", "http://127.0.0.1:1/dav/my%20dav://h/a"},
    {"a name relative to a folder", "http://127.0.0.1:1/dav/", "a.ics", "http://127.0.0.1:1/dav/a.ics"},
    {"a name relative to a resource", "http://127.0.0.1:1/principals/me", "home/",
     "http://127.0.0.1:1/principals/home/"},
    {"a name relative to a server", "http://127.0.0.1:1", "a/", "http://127.0.0.1:1/a/"},
    {"no href", "http://127.0.0.1:1/dav/", "", "http://127.0.0.1:1"},
    {"blanks in a path", "http://127.0.0.1:1/dav/", "/principals/a b/", "http://127.0.0.1:1/principals/a%20b/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AbsoluteHRef(QString::fromUtf8(c.base), QString::fromUtf8(c.href)), QString::fromUtf8(c.address))
      << c.what;
}

TEST(DavXmlTest, OnlyAnAddressThatBeginsWithItsSchemeNamesAServer)
{
  // The port stays part of the server name. Without a leading scheme both functions give an empty
  // text instead of a partial match.
  const struct
  {
    const char* url;
    const char* server;
    const char* withScheme;
  } cases[] = {
    {"https://dav.example:8443/cal/", "dav.example:8443", "https://dav.example:8443"},
    {"http://h", "h", "http://h"},
    {"/cal/http://x/", "", ""},
    {"a b://h/", "", ""},
    {"://h/", "", ""},
    {"", "", ""},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(ExtractServerName(QString::fromUtf8(c.url)), QString::fromUtf8(c.server)) << c.url;
    EXPECT_EQ(ExtractServerWProtocolName(QString::fromUtf8(c.url)), QString::fromUtf8(c.withScheme)) << c.url;
  }
}
}  // namespace
