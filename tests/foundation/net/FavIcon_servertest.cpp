#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <stdexcept>

#include "NginxServer.h"
#include "ServerSuite.h"
#include "foundation/core/Picture.h"
#include "foundation/net/FavIcon.h"

using namespace ZelkTest;

// Site icons fetched from a real web server: what it serves arrives byte for byte, and bodies
// without end stop at the size limits. The endless bodies are zeros compressed on the fly from
// a file that takes no disk space, so their length is never announced and only the running
// count of what arrived can stop them.
namespace
{
QByteArray IconBytes()
{
  QImage Image(16, 16, QImage::Format_ARGB32);
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 16; ++X)
      Image.setPixel(X, Y, qRgba(X * 16, Y * 16, 128, 255));
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Bytes;
}

const QByteArray EndlessLocation =
  "  location /endless/ { gzip on; gzip_types *; gzip_min_length 0; gzip_http_version 1.0; }\n";
constexpr qint64 Endless = qint64(64) * 1024 * 1024 * 1024;

class FavIconServerTest : public TServerSuite<TNginxServer>
{
protected:
  static void SetUpTestSuite()
  {
    StartServer([] {
      auto Server = std::make_unique<TNginxServer>(EndlessLocation);
      Server->AddFile("img/i.png", IconBytes());
      Server->AddFile("favicon.ico", "the site's favicon");
      Server->AddFile("site/index.html", "<html><head><title>Site</title>\n"
                                         "<link rel=\"stylesheet\" href=\"style.css\">\n"
                                         "<link rel=\"icon\" href=\"img/i.png\">\n"
                                         "</head><body>hello</body></html>");
      Server->AddFile("plain.html", "<html><head><title>No icon</title></head></html>");
      Server->AddFile("page-icon.html", "<html><head><link rel=\"icon\" href=\"/plain.html\"></head></html>");
      Server->AddFile(
        "absolute.html",
        ("<html><head><link rel=\"shortcut icon\" href=\"" + Server->Url("/img/i.png") + "\"></head></html>").toUtf8());
      Server->AddFile("endless-icon.html", "<html><head><link rel=\"icon\" href=\"/endless/i.png\"></head></html>");
      Server->AddSparseFile("endless/i.png", Endless);
      Server->AddSparseFile("endless/page.html", Endless);
      return Server;
    });
  }
};
}

TEST_F(FavIconServerTest, TheLinkedIconArrivesExactlyAsServed)
{
  const QByteArray Served = IconBytes();
  EXPECT_EQ(FetchFavIcon(FServer->Url("/site/index.html")), Served);
  // Without a scheme the page is asked with http.
  EXPECT_EQ(FetchFavIcon(FServer->Host() + "/site/index.html"), Served);
  EXPECT_EQ(FetchFavIcon(FServer->Url("/absolute.html")), Served);

  // What arrived is a picture the program can show.
  QBuffer Stream;
  Stream.setData(Served);
  Stream.open(QIODevice::ReadOnly);
  TPicture Picture;
  PictureLoadFromStream(Picture, Stream);
  EXPECT_EQ(Picture.Width(), 16);
  EXPECT_EQ(Picture.Format(), "png");
}

TEST_F(FavIconServerTest, WithoutAnImageLinkTheSitesFaviconIsTaken)
{
  EXPECT_EQ(FetchFavIcon(FServer->Url("/plain.html")), "the site's favicon");
  // The link leads to a page (text/html): the favicon instead.
  EXPECT_EQ(FetchFavIcon(FServer->Url("/page-icon.html")), "the site's favicon");
  // No page at all: nothing.
  EXPECT_EQ(FetchFavIcon(FServer->Url("/missing.html")), QByteArray());
}

TEST_F(FavIconServerTest, EndlessBodiesStopAtTheSizeLimit)
{
  // The limits hold on what was unpacked: the server sends little for all these zeros.
  THttpLimits Limits;
  Limits.MaxBytes = MaxFavIconBytes;
  Limits.TotalTimeoutMs = 600000;  // only the size may end it
  for (const char* Path : {"/endless/i.png", "/endless/page.html"})
  {
    const THttpResult Direct = HttpGet(FServer->Url(Path), Limits);
    EXPECT_FALSE(Direct.Ok) << Path;
    EXPECT_TRUE(Direct.TooLarge) << Path << ": " << Direct.Error.toStdString();
    EXPECT_TRUE(Direct.Body.isEmpty()) << Path;
  }

  EXPECT_EQ(FetchFavIcon(FServer->Url("/endless-icon.html")), QByteArray());
  EXPECT_EQ(FetchFavIcon(FServer->Url("/endless/page.html")), QByteArray());

  // The server is still there for the next request.
  EXPECT_EQ(FetchFavIcon(FServer->Url("/plain.html")), "the site's favicon");
}
