/*
 * Serves pictures from nginx on loopback and imports them, to see that a usable one arrives and
 * that one too big, mistyped, missing or never answered becomes a placeholder. THttpPictureFetcher
 * fetches the bytes, and TPictureImport turns locations into pictures that are found again by
 * PastedPictureKey. The time limit is a static value of the fetcher, shared by the tests, so the
 * fixture lowers it before each test and sets it again afterwards.
 */
#include "richtext/PictureImport.h"

#include "NginxServer.h"
#include "TestPictures.h"
#include "TestSupport.h"
#include "richtext/RichDocument.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <thread>

// A pasted page's web pictures from nginx on loopback, at and past their limits.
namespace
{
using namespace ZelkTest;

QByteArray Png(int width, int height)
{
  return PngBytes(width, height, Qt::darkGreen);
}

class PictureImportServerTest : public ::testing::Test
{
protected:
  void SetUp() override { THttpPictureFetcher::TimeLimitMs = 1000; }
  // The second test raises the limit to ten minutes; TearDown also runs after a failed ASSERT, so
  // that value does not reach a later test.
  void TearDown() override { THttpPictureFetcher::TimeLimitMs = 15000; }
};

TEST_F(PictureImportServerTest, WebPicturesStopAtTheirLimitsAndGiveThePlaceholder)
{
  TNginxServer nginx;
  nginx.AddFile("ok.png", Png(7, 5));
  nginx.AddSparseFile("huge.png", 200 * 1024 * 1024);
  nginx.AddFile("giant.png", PngClaiming(30000, 30000));
  nginx.AddFile("page.html", Png(7, 5));  // a picture's bytes that the server calls a page
  struct TCase
  {
    const char* Path;
    QSize Expected;
  } cases[] = {
    {"/ok.png", {7, 5}},
    {"/huge.png", {23, 23}},
    {"/giant.png", {23, 23}},
    {"/page.html", {23, 23}},
    {"/missing.png", {23, 23}},
  };
  THttpPictureFetcher fetcher;
  const std::atomic<bool> cancel = false;
  for (const TCase& c : cases)
  {
    TPictureImport import;
    const QString location = nginx.Url(c.Path);
    const TPastedPictures pictures = import.Import({{location}}, fetcher, cancel);
    EXPECT_EQ(pictures.value(PastedPictureKey(location)).size(), c.Expected) << c.Path;
  }
  EXPECT_TRUE(fetcher.Fetch(nginx.Url("/huge.png"), cancel).isEmpty());
}

TEST_F(PictureImportServerTest, AServerThatNeverAnswersEndsInItsTimeOrAtCancel)
{
  // Connections are taken by the system and never answered.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QString location = QString("http://127.0.0.1:%1/slow.png").arg(silent.serverPort());
  THttpPictureFetcher fetcher;
  TPictureImport import;
  const std::atomic<bool> notCancelled = false;
  EXPECT_EQ(import.Import({{location, 30, 20}}, fetcher, notCancelled).value(PastedPictureKey(location)).size(),
            QSize(30, 20));

  // With ten minutes allowed, it is the cancel after 200 ms that has to end this fetch.
  THttpPictureFetcher::TimeLimitMs = 600000;
  std::atomic<bool> cancel = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  EXPECT_TRUE(fetcher.Fetch(location, cancel).isEmpty());
  // Joined while cancel still exists, because the thread writes to it by reference.
  stopper.join();
}
}
