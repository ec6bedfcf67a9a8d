#include "services/ui/WebViewForm.h"
#include "foundation/ui/WebModule.h"
#include "services/oauth/OAuthText.h"
#include "web/WebViewForm.h"

#include "LoopbackRequestServer.h"
#include "TestSupport.h"
#include "XDesktop.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// A sign-in page on loopback: /start redirects to the loopback redirect with a code, /denied to
// one with the provider's refusal, /page shows a page that sends nothing.
class WebViewFormTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // The tests run as root in CI, where Chromium's sandbox refuses to start, and on a virtual
    // screen whose OpenGL driver would compile its shaders on the main thread.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    qputenv("QT_QUICK_BACKEND", "software");
    // The window's texts come through the module's host, as in the program.
    WebModuleFunction("ZelkWebInit");
  }

  void SetUp() override
  {
    if (!EmbeddedBrowserAvailable())
      ZELK_SKIP_OR_FAIL_IN_CI("Qt WebEngine is not installed (scripts/install-deps installs it)");
  }

  // Runs the window to its end; a window still open after 60 seconds is closed as failed.
  static int Run(TWebViewForm& form)
  {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &form, [&form] { form.done(-1); });
    guard.start(60000);
    return form.exec();
  }

  ZelkTest::LoopbackRequestServer FServer{
    [](const ZelkTest::TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
      using S = ZelkTest::LoopbackRequestServer;
      if (request.Path == "/start")
        S::Send(connection, S::Response("302 Found", {}, "Location: http://localhost:8998/msauth?CODE=AbC&x=1\r\n"));
      else if (request.Path == "/denied")
        S::Send(connection,
                S::Response("302 Found", {}, "Location: http://localhost:8998/msauth?error=access_denied\r\n"));
      else
        S::Send(connection, S::Response("200 OK", "<html><body><h1>Sign in</h1><p>Test page</p></body></html>",
                                        "Content-Type: text/html\r\n"));
    }};
};
}

TEST_F(WebViewFormTest, ARedirectWithACodeClosesTheWindowWithTheCodeInItsOwnCase)
{
  TWebViewForm form(nullptr, FServer.Url(QStringLiteral("/start")));
  EXPECT_EQ(Run(form), QDialog::Accepted);
  EXPECT_EQ(form.Code(), "AbC");
}

TEST_F(WebViewFormTest, ARefusalEndsWithoutACodeAndTheClientsQueryFails)
{
  const QString url = FServer.Url(QStringLiteral("/denied"));
  TWebViewForm form(nullptr, url);
  EXPECT_EQ(Run(form), QDialog::Rejected);
  EXPECT_TRUE(form.Code().isEmpty());

  QStringList log;
  try
  {
    OldQueryCode(url, [&](const QString& line) { log << line; });
    FAIL() << "a refusal must fail";
  }
  catch (const EOAuthError& e)
  {
    EXPECT_EQ(e.Message(), "Authorization failed");
  }
  EXPECT_EQ(log.size(), 1);
}

TEST_F(WebViewFormTest, OnlyTheFirstCodeCountsAndOtherHostsAreNotInspected)
{
  TWebViewForm form(nullptr, FServer.Url(QStringLiteral("/page")));
  EXPECT_TRUE(form.OnNavigation(QStringLiteral("https://elsewhere.example/?code=NOTME")));
  EXPECT_TRUE(form.Code().isEmpty());
  EXPECT_TRUE(form.CheckForCode(QStringLiteral("http://localhost:8998/msauth?state=s&code=M.C5&x=1")));
  EXPECT_FALSE(form.CheckForCode(QStringLiteral("http://localhost:8998/msauth?code=LATER")));
  EXPECT_FALSE(form.OnNavigation(QStringLiteral("http://localhost:8998/msauth?code=LATER")));
  EXPECT_EQ(form.Code(), "M.C5");
}

TEST_F(WebViewFormTest, TheWindowShowsThePageAndLeavesAScreenshot)
{
  TWebViewForm form(nullptr, FServer.Url(QStringLiteral("/page")));
  QPixmap shot;
  // The page is drawn by the browser's compositor: only the screen holds it.
  QTimer::singleShot(4000, &form, [&] {
    shot = form.screen()->grabWindow(0, form.frameGeometry().x(), form.frameGeometry().y(),
                                     form.frameGeometry().width(), form.frameGeometry().height());
    form.done(QDialog::Rejected);
  });
  form.exec();
  EXPECT_GE(shot.width(), 800);
  EXPECT_TRUE(shot.save(ZelkTest::ArtifactPath(QStringLiteral("desktop/sign-in-window.png"))));
}
