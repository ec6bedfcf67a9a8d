/*
 * Runs the icon fetcher against an nginx server started once for the suite, with prepared pages
 * and icons. A test gives a window a fetcher, starts a fetch and then lets the event loop run
 * until the fetcher is idle or the fetch threads are gone. The outcome is read from the
 * OnIconChosen callback, the NoteIcons table, the window title and the recorded prompts or status
 * display. The vault is a fixture member, so each test starts with a new one, while loop passes
 * inside a test share it.
 */
#include "app/passwords/SiteIconFetcher.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "ModelTestVault.h"
#include "NginxServer.h"
#include "foundation/db/ScopedAccessState.h"
#include "ServerSuite.h"
#include "SiteIcons.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "app/passwords/FetchIconThread.h"
#include "app/passwords/NoteIconImages.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"

using namespace ZelkTest;

// Site icons fetched from a real web server into the vault: an icon with alpha becomes the
// entry's PNG icon, the same picture is never stored twice, endless answers end at the size
// limit, and a window closed or cancelled during a slow fetch receives nothing and stores
// nothing.
namespace
{
// Compression turns the zeros of the sparse file into little traffic, and nginx then sends no
// Content-Length, so a client accepting gzip cannot know the size beforehand. By default nginx
// would not compress answers to HTTP/1.0 requests.
const QByteArray Locations =
  "  location /endless/ { gzip on; gzip_types *; gzip_min_length 0; gzip_http_version 1.0; }\n"
  "  location /slow/ { limit_rate 64; }\n";
// 64 GiB. The cast comes first because the product would overflow an int.
constexpr qint64 Endless = qint64(64) * 1024 * 1024 * 1024;

QByteArray PageWithIcon(const QString& href)
{
  return ("<html><head><title>Site</title>\n<link rel=\"icon\" href=\"" + href + "\">\n</head><body></body></html>")
    .toUtf8();
}

class SiteIconFetcherTest : public TServerSuite<TNginxServer>
{
protected:
  static void SetUpTestSuite()
  {
    StartServer([] {
      auto server = std::make_unique<TNginxServer>(Locations);
      server->AddFile("site/index.html", PageWithIcon("/img/site.ico"));
      server->AddFile("img/site.ico", IcoFile(AlphaIcon()));
      // A second page naming the same icon, so that fetching from it brings a picture the vault
      // already holds.
      server->AddFile("other/index.html", PageWithIcon("/img/site.ico"));
      server->AddFile("endless-icon.html", PageWithIcon("/endless/i.ico"));
      server->AddSparseFile("endless/i.ico", Endless);
      // 64 bytes a second: the page alone takes minutes.
      server->AddFile("slow/index.html", QByteArray(64 * 1024, ' ') + PageWithIcon("/img/site.ico"));
      return server;
    });
  }

  // Counts in the table itself, so a stored row shows even if no loaded list knows of it.
  int64_t IconRows() { return FVault.DB().ReadFieldAsInt64("select count(*) from NoteIcons"); }

  // Waits for the fetch to report and for every fetch thread to be gone.
  static bool Finished(const TSiteIconFetcher& fetcher)
  {
    // qWaitFor keeps processing events, which a plain sleep would not, so work queued for this
    // thread can still run. The result is false if 30 seconds pass first.
    return QTest::qWaitFor([&] { return !fetcher.Fetching() && TFetchIconThread::LiveCount() == 0; }, 30000);
  }

  TScopedAccessState FAccessState;
  TTestClock FClock;
  TTestLanguage FLanguage{{2515, 2516, 2519, 6664}};
  TModelTestVault FVault;
  // After the vault's own prompt, so that this one answers.
  TTestPrompt FPrompt;
};

TEST_F(SiteIconFetcherTest, AnIconWithAlphaBecomesTheEntrysPngIconAndASecondEntryOfTheSiteReusesIt)
{
  TPassEntryList entries(FVault.DB());
  int32_t chosen[2] = {-1, -1};
  // The icons are loaded before counting, so pictures already in the vault are part of the
  // baseline and the later difference comes from the fetches alone.
  const int imagesBefore = [&] {
    TNoteIconList icons(FVault.DB());
    LoadNoteIcons(icons);
    return NoteIconImages().Count();
  }();
  for (int i = 0; i < 2; ++i)
  {
    SCOPED_TRACE(i == 0 ? "first entry" : "second entry");
    // Each window reads the vault's icons when it opens, the second after the first stored one.
    TNoteIconList icons(FVault.DB());
    LoadNoteIcons(icons);
    QWidget window;
    window.setWindowTitle("Entry");
    auto* fetcher = new TSiteIconFetcher(window, icons);
    fetcher->OnIconChosen = [&, i](int32_t id) { chosen[i] = id; };
    ASSERT_TRUE(fetcher->FetchIconBtnClick(FServer->Url(i == 0 ? "/site/index.html" : "/other/index.html"), false));
    // The busy title is checked before the event loop runs again, so the fetch cannot yet have put
    // the old title back.
    EXPECT_EQ(window.windowTitle(), GetLangStr(2519));
    EXPECT_FALSE(fetcher->FetchIconBtnClick(FServer->Host() + "/site/index.html", false)) << "one fetch at a time";
    ASSERT_TRUE(Finished(*fetcher));
    EXPECT_EQ(window.windowTitle(), "Entry");
  }
  // Fails for the initial -1 too, which would mean the callback never came.
  ASSERT_GE(chosen[0], 100);
  EXPECT_EQ(chosen[1], chosen[0]);
  // Two fetches add one image: the second entry took the id of the first.
  EXPECT_EQ(NoteIconImages().Count(), imagesBefore + 1);
  EXPECT_TRUE(FPrompt.Messages.isEmpty());

  TNoteIconList stored(FVault.DB());
  stored.LoadAll();
  EXPECT_EQ(IconRows(), stored.Count());
  TNoteIcon* icon = stored.FindIcon(chosen[0]);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->FLastUsed, TDateTime(1.0)) << "kept out of the recently used icons";
  const QByteArray file = icon->GetIcon().SaveToBytes();
  // The hex escape ends after 89 because P is not a hex digit. These four bytes open every PNG
  // file.
  EXPECT_TRUE(file.startsWith("\x89PNG"));
  const QImage image = QImage::fromData(file, "PNG");
  EXPECT_EQ(image.size(), QSize(16, 16));
  ASSERT_TRUE(image.hasAlphaChannel());
  // In row 8 alpha is 0 * 17 = 0 at the left edge and 15 * 17 = 255 at the right. The colour is
  // compared at the right, where full opacity means no rounding from premultiplied alpha.
  EXPECT_EQ(qAlpha(image.pixel(0, 8)), 0);
  EXPECT_EQ(image.pixel(15, 8), AlphaIcon().pixel(15, 8));
}

TEST_F(SiteIconFetcherTest, AnEndlessIconStopsAtTheLimitAndOnlyAFetchTheUserAskedForSaysSo)
{
  for (const bool asked : {false, true})
  {
    SCOPED_TRACE(asked ? "asked by the user" : "automatic");
    TStatusRecorder display;
    // The prompt belongs to the fixture and outlives a pass, so messages of the previous one must
    // go.
    FPrompt.Messages.clear();
    TNoteIconList icons(FVault.DB());
    LoadNoteIcons(icons);
    const int64_t rows = IconRows();
    QWidget window;
    auto* fetcher = new TSiteIconFetcher(window, icons);
    bool chosen = false;
    fetcher->OnIconChosen = [&](int32_t) { chosen = true; };
    ASSERT_TRUE(fetcher->FetchIconBtnClick(FServer->Url("/endless-icon.html"), asked));
    // The status display comes up during the click itself, and only for a fetch the user asked
    // for.
    EXPECT_EQ(display.Shown, asked);
    ASSERT_TRUE(Finished(*fetcher));
    EXPECT_FALSE(display.Shown);
    EXPECT_FALSE(chosen);
    EXPECT_EQ(IconRows(), rows);
    EXPECT_EQ(FPrompt.Messages, asked ? QStringList{GetLangStr(2516)} : QStringList());
  }
}

TEST_F(SiteIconFetcherTest, AWindowClosedOrCancelledDuringASlowFetchReceivesAndStoresNothing)
{
  for (const bool closed : {true, false})
  {
    SCOPED_TRACE(closed ? "window closed" : "Cancel pressed");
    TStatusRecorder display;
    TNoteIconList icons(FVault.DB());
    LoadNoteIcons(icons);
    const int64_t rows = IconRows();
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle("Entry");
    auto* fetcher = new TSiteIconFetcher(*window, icons);
    bool chosen = false;
    fetcher->OnIconChosen = [&](int32_t) { chosen = true; };
    // The cancel pass runs as a fetch the user asked for, since an automatic one shows no status
    // display to cancel from. The closing pass runs as an automatic one.
    ASSERT_TRUE(fetcher->FetchIconBtnClick(FServer->Url("/slow/index.html"), !closed));
    // The download is under way.
    QTest::qWait(300);
    // Without a live thread here the checks below would pass without testing an interruption. At
    // 64 bytes a second the 64 KiB of padding alone needs 1024 seconds.
    ASSERT_EQ(TFetchIconThread::LiveCount(), 1);
    // After the reset this branch leaves the fetcher pointer alone and watches the thread count,
    // which does not depend on the window.
    if (closed)
      window.reset();
    else
    {
      display.Cancel = true;
      ASSERT_TRUE(QTest::qWaitFor([&] { return !fetcher->Fetching(); }, 5000));
      EXPECT_FALSE(display.Shown);
    }
    // A cancelled download ends long before the slow page would have.
    ASSERT_TRUE(QTest::qWaitFor([] { return TFetchIconThread::LiveCount() == 0; }, 10000));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(IconRows(), rows);
    if (window)
    {
      EXPECT_EQ(window->windowTitle(), "Entry");
    }
  }
}
}
