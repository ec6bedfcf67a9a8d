/*
 * Checks from end to end that a web view draws a picture kept only as an attachment when the page
 * names it by its "cid:" address. The test offers the attachment's list to the registry, installs
 * the handler on the view's profile, loads a page and reads a pixel from a grab of the view. It
 * then clears the registry and repeats the load on a second profile, where the picture must be
 * missing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "MailBrowser.h"
#include "mail/ui/CidSchemeHandler.h"
#include "model/items/Attachment.h"
#include "web/CidScheme.h"

using namespace ZelkTest;

namespace
{
class CidOnDesktop : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // The module declares the scheme and learns where the windows' pictures are, as in the
    // program.
    PrepareMailBrowser();
  }
  // Runs even when an ASSERT ends the test early, so no registration reaches the next test.
  void TearDown() override { NSHandlerClear(); }

  // Loads the page and waits until it finished and painted.
  static bool Load(QWebEngineView& View, const QString& Html)
  {
    QEventLoop Loop;
    bool Ok = false;
    QObject::connect(&View, &QWebEngineView::loadFinished, &Loop, [&](bool Finished) {
      Ok = Finished;
      Loop.quit();
    });
    // Without a loadFinished signal this ends the wait after 30 seconds with Ok still false, so
    // the caller's ASSERT fails instead of hanging.
    QTimer::singleShot(30000, &Loop, &QEventLoop::quit);
    View.setHtml(Html, QUrl(QStringLiteral("cid:page")));
    Loop.exec();
    // loadFinished does not promise a painted frame, so the grab needs this extra time.
    QTimer::singleShot(800, &Loop, &QEventLoop::quit);
    Loop.exec();
    return Ok;
  }
  TModelTestVault Vault;
};
}

TEST_F(CidOnDesktop, APictureNamedByItsContentIdShowsInTheView)
{
  ASSERT_TRUE(MailModuleLoaded());
  QImage Red(40, 40, QImage::Format_RGB32);
  Red.fill(Qt::red);
  QBuffer Png;
  Png.open(QIODevice::WriteOnly);
  Red.save(&Png, "PNG");
  Png.close();
  TAttachmentList List(Vault.DB(), 0);
  TAttachment* Picture = List.AddNew();
  Picture->SetFileName("red.png");
  Picture->FCID = "cid:red@x.test";
  // Reopening puts the position back to 0, so the whole PNG is read.
  Png.open(QIODevice::ReadOnly);
  Picture->LoadDataFromStream(Png);
  NSHandlerAddAttachments(&List);

  QWebEngineView View;
  InstallCidHandler(View.page()->profile());
  View.resize(200, 120);
  View.show();
  ASSERT_TRUE(Load(View, "<html><body style='margin:0;background:#fff'>"
                         "<img src='cid:red@x.test' width=40 height=40></body></html>"));
  const QImage Shot = View.grab().toImage();
  EXPECT_TRUE(Shot.save(ArtifactPath("cid-red.png")));
  // With no margin the picture covers 0 to 39 both ways, so (20, 20) lies inside it; the white
  // page would fail the green and blue limits.
  const QColor Pixel = Shot.pixelColor(20, 20);
  EXPECT_GT(Pixel.red(), 200);
  EXPECT_LT(Pixel.green(), 60);
  EXPECT_LT(Pixel.blue(), 60);
  // Once the vault closed no list knows the address: a view that never saw the picture (a
  // profile of its own, without the first one's memory) shows none.
  NSHandlerClear();
  // Declared before the page because a profile must outlive its pages, and locals are destroyed in
  // reverse order.
  QWebEngineProfile Fresh;
  QWebEnginePage Page(&Fresh);
  QWebEngineView Later;
  Later.setPage(&Page);
  InstallCidHandler(&Fresh);
  Later.resize(200, 120);
  Later.show();
  ASSERT_TRUE(Load(Later, "<html><body style='margin:0;background:#fff'>"
                          "<img src='cid:red@x.test' width=40 height=40></body></html>"));
  const QImage LaterShot = Later.grab().toImage();
  EXPECT_TRUE(LaterShot.save(ArtifactPath("cid-after-close.png")));
  const QColor After = LaterShot.pixelColor(20, 20);
  // Pure red gives 255 - 0 = 255, while white or grey gives about 0.
  EXPECT_LT(After.red() - After.green(), 100) << "after the vault closed the picture is not found";
}
