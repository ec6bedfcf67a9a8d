/*
 * Checks how a page address turns into icon bytes without touching a network. One table feeds page
 * text straight to FindFavIconLink. The other hands FetchFavIcon a getter that answers from a map
 * and records each URL with its limits, so that the icon, the order of the requests and their
 * bounds can all be compared. The last test passes a getter that throws.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "TestSupport.h"
#include "foundation/net/FavIcon.h"

using namespace ZelkTest;

// Finding a site's icon: the link in the page's head, cleaned, and the requests that follow
// from it.
TEST(FavIcon, TheIconLinkIsFoundInTheHeadAndCleaned)
{
  // Link is what must come back for Page, empty when no link qualifies. A relative href gains a
  // leading slash (img/i.png becomes /img/i.png), one that begins with two slashes gains http:,
  // and a full address stays as it is.
  const struct
  {
    const char* Page;
    const char* Link;
  } Cases[] = {
    {"<head><link rel=\"icon\" href=\"img/i.png\"></head>", "/img/i.png"},
    {"<HEAD><LINK REL=\"ICON\" HREF=\"/a.ico\"></HEAD>", "/a.ico"},
    {"<link rel=\"shortcut icon\" href=\"//cdn.example.org/f.ico\" />", "http://cdn.example.org/f.ico"},
    {"<link rel=icon href=https://x.example.org/i.png>", "https://x.example.org/i.png"},
    {"<link href=\"/first.png\" rel=\"icon\" sizes=\"32x32\">", "/first.png"},
    {"<link rel=\"icon\" href=\"/closed.png\"/>", "/closed.png"},
    {"<link rel=\"icon\" type=\"image/png\" href=\"/typed\">", "/typed"},
    // PNG links before ICO links before any other, whatever their order in the page.
    {"<link rel=\"icon\" href=\"/x.svg\"><link rel=\"icon\" href=\"/y.ico\"><link rel=\"icon\" href=\"/z.png\">",
     "/z.png"},
    {"<link rel=\"icon\" href=\"/x.svg\"><link rel=\"icon\" href=\"/y.ico\">", "/y.ico"},
    {"<link rel=\"icon\" href=\"/x.svg\">", "/x.svg"},
    // Not an icon link, or not in the head.
    {"<link rel=\"apple-touch-icon\" href=\"/t.png\">", ""},
    {"<link rel=\"stylesheet\" href=\"/s.css\">", ""},
    {"<link rel=\"icon\">", ""},
    {"<head></head><body><link rel=\"icon\" href=\"/late.png\"></body>", ""},
    {"", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(FindFavIconLink(QString::fromUtf8(C.Page)), QString::fromUtf8(C.Link)) << C.Page;
}

namespace
{
// Answers the requests from a table of URL → (status, content type, body) and notes them.
struct TFakeWeb
{
  struct TAnswer
  {
    long Status;
    QByteArray ContentType;
    QByteArray Body;
  };
  std::map<QString, TAnswer> Answers;
  // Runs index for index with Limits, because the getter appends to both before it looks for an
  // answer; requests that fail are therefore noted too.
  QStringList Asked;
  std::vector<THttpLimits> Limits;

  // The getter captures this and writes into this object, so the TFakeWeb has to outlive every use
  // of it.
  TFavIconGet Get()
  {
    return [this](const QString& URL, const THttpLimits& L) {
      Asked.append(URL);
      Limits.push_back(L);
      THttpResult Result;
      const auto Found = Answers.find(URL);
      // An address that is not in the table returns with just Error filled in, which is how a case
      // expresses a request that fails without a status.
      if (Found == Answers.end())
      {
        Result.Error = "no answer";
        return Result;
      }
      Result.Status = Found->second.Status;
      Result.ContentType = Found->second.ContentType;
      // Integer division keeps the hundreds: 200 / 100 is 2 and succeeds, 404 / 100 is 4 and does
      // not.
      Result.Ok = Result.Status / 100 == 2;
      // The 404 case has a page in its table entry, but the body is withheld here, so the caller
      // sees only the status and the type.
      if (Result.Ok)
        Result.Body = Found->second.Body;
      return Result;
    };
  }
};

const QByteArray NoLink = "<html><head><title>t</title></head></html>";
QByteArray LinkTo(const char* Href)
{
  return QByteArray("<html><head><link rel=\"icon\" href=\"") + Href + "\"></head></html>";
}
}

TEST(FavIcon, TheRequestsFollowTheLinkAndFallBackToTheSitesFavicon)
{
  // Asked is the complete list of expected requests, so one too many fails a case just like a
  // wrong icon. In the case of the failing relative link, /favicon.ico has an answer ready
  // although it is not in Asked: this proves that it was not requested, not merely that it was
  // unavailable.
  const struct
  {
    const char* Name;
    const char* Page;
    std::map<QString, TFakeWeb::TAnswer> Answers;
    QStringList Asked;
    QByteArray Icon;
  } Cases[] = {
    {"no link: the favicon of the host, asked with http even for an https page",
     "https://example.org/a/b.html",
     {{"https://example.org/a/b.html", {200, "text/html", NoLink}},
      {"http://example.org/favicon.ico", {200, "image/x-icon", "ICO"}}},
     {"https://example.org/a/b.html", "http://example.org/favicon.ico"},
     "ICO"},
    {"a page address without scheme gets http",
     "example.org:8080/x",
     {{"http://example.org:8080/x", {200, "text/html", LinkTo("img/i.png")}},
      {"http://example.org:8080/img/i.png", {200, "image/png", "PNG"}}},
     {"http://example.org:8080/x", "http://example.org:8080/img/i.png"},
     "PNG"},
    {"a relative link that answers with a page: the favicon once",
     "http://example.org",
     {{"http://example.org", {200, "text/html", LinkTo("/i.png")}},
      {"http://example.org/i.png", {200, "text/html", "<html>soft 404</html>"}},
      {"http://example.org/favicon.ico", {200, "image/x-icon", "ICO"}}},
     {"http://example.org", "http://example.org/i.png", "http://example.org/favicon.ico"},
     "ICO"},
    {"a relative link that fails: nothing",
     "http://example.org/",
     {{"http://example.org/", {200, "text/html", LinkTo("/gone.png")}},
      {"http://example.org/favicon.ico", {200, "image/x-icon", "ICO"}}},
     {"http://example.org/", "http://example.org/gone.png"},
     ""},
    {"an absolute link is taken as it answers",
     "http://example.org/",
     {{"http://example.org/", {200, "text/html", LinkTo("https://cdn.example.net/i.png")}},
      {"https://cdn.example.net/i.png", {200, "application/octet-stream", "CDN"}}},
     {"http://example.org/", "https://cdn.example.net/i.png"},
     "CDN"},
    {"an absolute link that fails: the favicon",
     "http://example.org/",
     {{"http://example.org/", {200, "text/html", LinkTo("//cdn.example.net/i.png")}},
      {"http://example.org/favicon.ico", {200, "image/x-icon", "ICO"}}},
     {"http://example.org/", "http://cdn.example.net/i.png", "http://example.org/favicon.ico"},
     "ICO"},
    {"a favicon that is a page is not asked twice",
     "http://example.org/",
     {{"http://example.org/", {200, "text/html", NoLink}},
      {"http://example.org/favicon.ico", {200, "text/html", "HTML"}}},
     {"http://example.org/", "http://example.org/favicon.ico"},
     "HTML"},
    {"no page: nothing more is asked", "http://example.org/", {}, {"http://example.org/"}, ""},
    {"a page that is not found: nothing",
     "http://example.org/",
     {{"http://example.org/", {404, "text/html", NoLink}}},
     {"http://example.org/"},
     ""},
  };
  for (const auto& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    // A new object for each case keeps the notes of one case out of the next.
    TFakeWeb Web;
    Web.Answers = C.Answers;
    EXPECT_EQ(FetchFavIcon(C.Page, Web.Get()), C.Icon);
    EXPECT_EQ(Web.Asked, C.Asked);
    // The page and the icons are each bounded in size and time.
    for (size_t I = 0; I < Web.Limits.size(); ++I)
    {
      // Index 0 is the page itself and has the page's size limit; whatever follows is an icon
      // request.
      EXPECT_EQ(Web.Limits[I].MaxBytes, I == 0 ? MaxFavIconPageBytes : MaxFavIconBytes);
      EXPECT_EQ(Web.Limits[I].ConnectTimeoutMs, FavIconTimeoutMs);
      EXPECT_EQ(Web.Limits[I].ReadTimeoutMs, FavIconTimeoutMs);
      // Only an upper bound is checked for the total time, so a later request may be given less
      // than the full allowance.
      EXPECT_LE(Web.Limits[I].TotalTimeoutMs, FavIconTotalTimeoutMs);
      EXPECT_TRUE(Web.Limits[I].FollowRedirects);
    }
  }
}

TEST(FavIcon, AFailureOfAnyKindEndsWithNoIconAndNoError)
{
  const TFavIconGet Throwing = [](const QString&, const THttpLimits&) -> THttpResult {
    throw std::runtime_error("the network is gone");
  };
  // Starts filled, so the check for emptiness proves that the fetch returned an empty result; had
  // the exception escaped, "old" would still be here.
  QByteArray Icon = "old";
  EXPECT_NO_THROW(Icon = FetchFavIcon("http://example.org/", Throwing));
  EXPECT_TRUE(Icon.isEmpty());
}
