#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>
#include <optional>

#include "MailBrowser.h"
#include "ModelTestVault.h"
#include "NginxServer.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "foundation/ShellOpenRecorder.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/Params.h"
#include "mail/html/HTMLToView.h"
#include "mail/html/ShownImages.h"
#include "mail/ui/CidSchemeHandler.h"
#include "web/MailBodyProfile.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/MessageForm.h"
#include "relations/attachments/AttachmFrame2.h"

using namespace ZelkTest;

// Mail bodies in the browser view against a web server on loopback, whose access log tells
// what the view asked for: nothing remote until the user asks, and then for that message
// alone; no script of the message ever runs; only the message's own document is ever shown.
namespace
{
QByteArray Png(QColor Color, int Size = 40)
{
  QImage Image(Size, Size, QImage::Format_RGB32);
  Image.fill(Color);
  QBuffer Bytes;
  Bytes.open(QIODevice::WriteOnly);
  Image.save(&Bytes, "PNG");
  return Bytes.data();
}

class MailBodyOnDesktop : public ::testing::Test
{
protected:
  static void SetUpTestSuite() { PrepareMailBrowser(); }
  void SetUp() override
  {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("no desktop to show the message view on");
    ResetShownImages();
    Params::Mail.Offline = false;
    WorkOffline = false;
    TMessageForm::ZoomPercent = 100;
    for (const char* Name : {"img", "srcset", "style-attr", "url", "poster", "table-bg", "shown"})
      Server.AddFile(QStringLiteral("/%1.png").arg(QLatin1String(Name)), Png(Qt::blue));
    Server.AddFile("/import.css", "p{color:red}");
    Server.AddFile("/link.css", "p{color:green}");
    Server.AddFile("/font.woff", "not a font");
    Server.AddFile("/pwned.png", Png(Qt::red));
  }
  void TearDown() override
  {
    CloseMessages();
    ResetShownImages();
    Params::Mail.Offline = false;
    WorkOffline = false;
  }

  // What the server was asked for since the last look.
  QStringList Requests()
  {
    QFile File(Log.File("access.log"));
    if (!File.open(QIODevice::ReadOnly))
      return {};
    const QList<QByteArray> Lines = File.readAll().split('\n');
    QStringList Paths;
    for (qsizetype I = Seen; I < Lines.size(); ++I)
      if (!Lines[I].isEmpty())
        Paths << QString::fromUtf8(Lines[I]);
    Seen = std::max<qsizetype>(Lines.size() - 1, 0);
    return Paths;
  }

  QString Url(const QString& Path) const { return Server.Url(Path); }

  // Whether the view's page holds its message and has read it to its end, as the page itself
  // tells; false while it holds another document, or gives no answer in ten seconds.
  static bool PageHoldsWhole(TMailBodyView& Body)
  {
    const QUrl Document = Body.Document();
    if (Document.isEmpty())
      return false;
    // Shared: an answer that comes after the wait gave up lands here, not in a gone frame.
    const auto Answer = std::make_shared<std::optional<QString>>();
    EngineOf(&Body)->page()->runJavaScript(QStringLiteral("location.href + ' ' + document.readyState"),
                                           QWebEngineScript::ApplicationWorld,
                                           [Answer](const QVariant& Value) { *Answer = Value.toString(); });
    SpinUntil([&] { return Answer->has_value(); }, 10000);
    return Answer->has_value() && **Answer == Document.toString() + QStringLiteral(" complete");
  }

  // The message that asks for remote content eight ways.
  QByteArray EightWays(const QString& MessageId) const
  {
    const QString Html =
      QStringLiteral("<html><head><style>@import url('%1'); div.u{background:url('%2')}"
                     "@font-face{font-family:F;src:url('%3')} p{font-family:F}</style>"
                     "<link rel=stylesheet href='%4'></head><body>"
                     "<p>Newsletter</p><img src='%5' width=40 height=40>"
                     "<img src='cid:none' srcset='%6 2x' width=40 height=40>"
                     "<div style=\"background:url('%7');width:40px;height:40px\"></div>"
                     "<div class=u style='width:40px;height:40px'></div>"
                     "<video poster='%8' width=40 height=40></video>"
                     "<table background='%9' width=40 height=40><tr><td>x</td></tr></table></body></html>")
        .arg(Url("/import.css"), Url("/url.png"), Url("/font.woff"), Url("/link.css"), Url("/img.png"),
             Url("/srcset.png"), Url("/style-attr.png"), Url("/poster.png"), Url("/table-bg.png"));
    return "From: News <news@x.test>\r\nTo: a@x.test\r\nSubject: News\r\nMessage-ID: " + MessageId.toUtf8() +
           "\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + Html.toUtf8() + "\r\n";
  }

  TMessageForm* Open(const QByteArray& Source)
  {
    const QList<TMessageForm*> Before = MessageWindows();
    QBuffer Stream;
    Stream.setData(Source);
    Stream.open(QIODevice::ReadOnly);
    ShowMailMessage(Vault.DB(), Stream);
    for (TMessageForm* Form : MessageWindows())
      if (!Before.contains(Form))
        return Form;
    return nullptr;
  }

  // Until the window's view has loaded its document and had time to ask for what it wants.
  static bool Shown(TMessageForm* Form)
  {
    bool Loaded = false;
    if (!SpinUntil([&] { return Form->HTML2 != nullptr; }, 10000))
      return false;
    const QMetaObject::Connection Done =
      QObject::connect(EngineOf(Form->HTML2), &QWebEngineView::loadFinished, [&](bool) { Loaded = true; });
    SpinUntil([&] { return Loaded; }, 20000);
    QObject::disconnect(Done);
    QTest::qWait(1500);
    return Loaded;
  }

  // Wholeness, not speed, is what these tests look at: a large body on a busy machine is waited for.
  static bool Load(TMailBodyWebView& View, const QString& Html, bool Blocked, int MSecs = 20000)
  {
    bool Loaded = false;
    const QMetaObject::Connection Done =
      QObject::connect(View.View(), &QWebEngineView::loadFinished, [&](bool Ok) { Loaded = Ok; });
    View.SetBody(Html, Blocked);
    SpinUntil([&] { return Loaded; }, MSecs);
    QObject::disconnect(Done);
    QTest::qWait(1000);
    return Loaded;
  }

  TTestLanguage Language{{16952, 16953, 16954, 16955, 16956, 16957}};
  TModelTestVault Vault;
  TempDir Log;
  TNginxServer Server{"access_log " + Log.File("access.log").toUtf8() + ";\n"};
  qsizetype Seen = 0;
};

TEST_F(MailBodyOnDesktop, RemoteContentWaitsUntilShowAllAndThenLoadsForThatMessageAlone)
{
  ASSERT_TRUE(MailModuleLoaded());
  TMessageForm* Form = Open(EightWays("<news-1@x.test>"));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(Shown(Form));
  EXPECT_EQ(Requests(), QStringList()) << "blocked: nothing asked for";
  EXPECT_TRUE(SpinUntil([&] { return Form->ShowImagesPan->isVisible(); })) << "the bar shows";
  EXPECT_TRUE(ShootWidget(Form, "mail-body-blocked"));

  Form->ShowAllImagesMIClick();
  ASSERT_TRUE(Shown(Form));
  const QString Asked = Requests().join('\n');
  for (const char* Path : {"/img.png", "/style-attr.png", "/table-bg.png", "/import.css"})
    EXPECT_TRUE(Asked.contains(QLatin1String(Path))) << Path << " after Show all:\n" << Asked.toStdString();
  EXPECT_FALSE(Form->ShowImagesPan->isVisible());
  EXPECT_TRUE(ShootWidget(Form, "mail-body-shown"));

  // The next message is blocked again: showing was for the first one only.
  TMessageForm* Next = Open(EightWays("<news-2@x.test>"));
  ASSERT_TRUE(Next);
  ASSERT_TRUE(Shown(Next));
  EXPECT_EQ(Requests(), QStringList()) << "another message opened next";
  EXPECT_TRUE(SpinUntil([&] { return Next->ShowImagesPan->isVisible(); }));

  // Offline nothing loads even with blocking off, and the page says its pictures wait.
  BlockRemoteImages = false;
  Params::Mail.Offline = true;
  TMessageForm* Offline = Open(EightWays("<news-3@x.test>"));
  ASSERT_TRUE(Offline);
  ASSERT_TRUE(Shown(Offline));
  EXPECT_EQ(Requests(), QStringList()) << "offline";
  EXPECT_TRUE(Offline->InitText().contains("about:disabled_http"));
}

TEST_F(MailBodyOnDesktop, NoScriptOfAMessageRunsEvenUnpreparedAndTheViewersCallsStillAnswer)
{
  ASSERT_TRUE(MailModuleLoaded());
  const QString Beacon = QStringLiteral("new Image().src='%1'").arg(Url("/pwned.png"));
  const QString Raw = QStringLiteral("<html><body><script>%1</script>"
                                     "<img src='cid:none' onerror=\"%1\">"
                                     "<svg onload=\"%1\"><circle r=4 /></svg>"
                                     "<a id=l href=\"javascript:%1\" style='font-size:40px'>click me</a>"
                                     "<img src='about:disabled_%2'></body></html>")
                        .arg(Beacon, Url("/shown.png"));
  // Remote content is allowed, so the interceptor would let a beacon through: only the page's
  // scripts being off keeps them quiet, for the prepared body and for one shown as it came.
  for (const bool Prepared : {true, false})
  {
    TMailBodyWebView View(nullptr);
    View.resize(400, 200);
    ASSERT_TRUE(ShowActive(&View));
    // The prepared body gets the blocked picture's address back; the other keeps it blocked.
    ASSERT_TRUE(Load(View, Prepared ? GetHTMLToView(Raw, false) : Raw, false));
    ClickWidget(&View, QPoint(60, 40));
    QTest::qWait(800);
    const QString Asked = Requests().join(' ');
    EXPECT_FALSE(Asked.contains("pwned")) << (Prepared ? "prepared" : "as it came");
    EXPECT_EQ(Asked.contains("/shown.png"), Prepared);
    EXPECT_EQ(View.Url(), View.Document()) << "the click left the message";
    if (!Prepared)
    {
      int Answer = -1;
      View.HasHiddenImages([&](bool Hidden) { Answer = Hidden; });
      EXPECT_TRUE(SpinUntil([&] { return Answer >= 0; }));
      EXPECT_EQ(Answer, 1) << "hasHiddenImages() answers with page scripts off";
    }
  }
}

TEST_F(MailBodyOnDesktop, ShowingOnePictureLoadsThatPictureAlone)
{
  ASSERT_TRUE(MailModuleLoaded());
  TMailBodyWebView View(nullptr);
  View.resize(400, 200);
  ASSERT_TRUE(ShowActive(&View));
  ASSERT_TRUE(Load(View, GetHTMLToView(QStringLiteral("<p>x</p><img src='%1'><img src='%2&amp;b=1'>")
                                         .arg(Url("/shown.png"), Url("/img.png?a=1")),
                                       true),
                   true));
  EXPECT_EQ(Requests(), QStringList());
  // The second picture's address holds an ampersand, as many do.
  for (const QString& Address : {Url("/img.png?a=1&b=1"), Url("/shown.png")})
  {
    int Answer = -1;
    View.ShowImage("about:disabled_" + Address, [&](bool Hidden) { Answer = Hidden; });
    ASSERT_TRUE(SpinUntil([&] { return Answer >= 0; }, 20000));
    EXPECT_EQ(Answer, Address.contains("shown") ? 0 : 1) << "pictures left after " << Address.toStdString();
    QTest::qWait(500);
  }
  const QString Asked = Requests().join('\n');
  EXPECT_TRUE(Asked.contains("/img.png?a=1&b=1")) << Asked.toStdString();
  EXPECT_TRUE(Asked.contains("/shown.png")) << Asked.toStdString();
}

TEST_F(MailBodyOnDesktop, AWebLinkGoesToTheDesktopAndNoOtherAddressReplacesTheMessage)
{
  ASSERT_TRUE(MailModuleLoaded());
  TShellOpenRecorder Recorder;
  const struct
  {
    const char* Name;
    QString Href;
    bool ToDesktop;
  } Cases[] = {
    {"web", Url("/page.html"), true},
    {"mail", QStringLiteral("mailto:ann@x.test"), true},
    {"data", QStringLiteral("data:text/html,<h1>not the message</h1>"), false},
    {"file", QStringLiteral("file:///etc/passwd"), false},
    {"about", QStringLiteral("about:blank"), false},
    {"another body", QStringLiteral("zelkmail:body/999999"), false},
  };
  TMailBodyWebView View(nullptr);
  View.resize(400, 200);
  ASSERT_TRUE(ShowActive(&View));
  for (const auto& Case : Cases)
  {
    Recorder.Names.clear();
    // The link as it came, not prepared: the page itself refuses to leave.
    ASSERT_TRUE(Load(View, QStringLiteral("<body style='margin:0'><a href=\"%1\" style='display:block;"
                                          "font-size:60px'>link</a></body>")
                             .arg(Case.Href.toHtmlEscaped()),
                     true))
      << Case.Name;
    const QUrl Document = View.Document();
    bool Loading = false;
    const QMetaObject::Connection Started =
      QObject::connect(View.View(), &QWebEngineView::loadStarted, [&] { Loading = true; });
    const QMetaObject::Connection Finished =
      QObject::connect(View.View(), &QWebEngineView::loadFinished, [&](bool) { Loading = false; });
    ClickWidget(&View, QPoint(40, 30));
    // A link for the desktop is handed over once the page asked; any other leaves the message
    // in place, or it comes back at once. A busy machine takes its time over either: the view
    // is judged once it has shown the message again.
    if (Case.ToDesktop)
    {
      EXPECT_TRUE(SpinUntil([&] { return !Recorder.Names.isEmpty(); }, 10000)) << Case.Name;
    }
    QTest::qWait(600);
    EXPECT_TRUE(SpinUntil([&] { return !Loading && View.Url() == Document; }, 10000))
      << Case.Name << ": " << View.Url().toString().toStdString();
    QObject::disconnect(Started);
    QObject::disconnect(Finished);
    EXPECT_EQ(Recorder.Names.size(), Case.ToDesktop ? 1 : 0) << Case.Name;
    if (Case.ToDesktop && !Recorder.Names.isEmpty())
    {
      EXPECT_EQ(QUrl(Recorder.Names[0]), QUrl(Case.Href)) << Case.Name;
    }
  }
  EXPECT_FALSE(Requests().join(' ').contains("/page.html")) << "the view never fetched the linked page";
}

// A window closed while its view still owes the answer whether pictures wait: the answer that
// comes as the view goes reaches nothing of the closed window.
TEST_F(MailBodyOnDesktop, AWindowClosedWhileItsViewIsAskedAboutPicturesGoesQuietly)
{
  ASSERT_TRUE(MailModuleLoaded());
  for (int I = 0; I < 3; ++I)
  {
    TMessageForm* Form = Open(EightWays(QStringLiteral("<closed-%1@x.test>").arg(I)));
    ASSERT_TRUE(Form);
    ASSERT_TRUE(ShowActive(Form));
    ASSERT_TRUE(SpinUntil([&] { return Form->HTML2 != nullptr; }, 10000));
    // The page is asked whether it holds the message, read to its end: a load that ended while
    // the window was being shown signals no one who connects afterwards.
    ASSERT_TRUE(SpinUntil([&] { return PageHoldsWhole(*Form->HTML2); }, 60000)) << I;
    // The load asked the page about its pictures; the window goes before the answer.
    int Answers = 0;
    Form->HTML2->HasHiddenImages([&](bool) { ++Answers; });
    delete Form;
    QApplication::processEvents();
    EXPECT_EQ(Answers, 0) << I;
  }
}

TEST_F(MailBodyOnDesktop, AFiveMegabyteBodyShowsWhole)
{
  ASSERT_TRUE(MailModuleLoaded());
  QString Html = QStringLiteral("<html><body>");
  while (Html.size() < 5 * 1024 * 1024)
    Html += QStringLiteral("<p>A paragraph of the long newsletter, written again and again.</p>");
  Html += QStringLiteral("<p>The very last paragraph</p></body></html>");
  TMailBodyWebView View(nullptr);
  View.resize(400, 300);
  ASSERT_TRUE(ShowActive(&View));
  ASSERT_TRUE(Load(View, GetHTMLToView(Html, true), true, 120000));
  int Found = -1;
  View.View()->findText("The very last paragraph", {},
                        [&](const QWebEngineFindTextResult& Result) { Found = Result.numberOfMatches(); });
  ASSERT_TRUE(SpinUntil([&] { return Found >= 0; }, 60000));
  EXPECT_EQ(Found, 1);
}

// A multipart/related message by Python's email package: two pictures by content id in the
// HTML and a PDF, and in the second case also a picture attached without a content id.
TEST_F(MailBodyOnDesktop, InlinePicturesShowByContentIdAndOnlyFilesAreListedAndAPictureAttachmentIsAppended)
{
  ASSERT_TRUE(MailModuleLoaded());
  for (const bool WithPicture : {false, true})
  {
    QProcess Python;
    Python.start("/usr/bin/python3",
                 {"-c",
                  "import sys, base64\n"
                  "from email.message import EmailMessage\n"
                  "from email import policy\n"
                  "red, green, blue = (base64.b64decode(a) for a in sys.argv[1:4])\n"
                  "m = EmailMessage()\n"
                  "m['From'] = 'a@x.test'\n"
                  "m['To'] = 'b@x.test'\n"
                  "m['Subject'] = 'Pictures'\n"
                  "m['Message-ID'] = '<pictures@x.test>'\n"
                  "m.set_content('text')\n"
                  "m.add_alternative('<html><body style=\"margin:0\"><img src=\"cid:red@x.test\" width=40 "
                  "height=40><img src=\"cid:green@x.test\" width=40 height=40></body></html>', subtype='html')\n"
                  "html = m.get_payload()[1]\n"
                  "html.add_related(red, 'image', 'png', cid='<red@x.test>')\n"
                  "html.add_related(green, 'image', 'png', cid='<green@x.test>')\n"
                  "m.add_attachment(b'%PDF-1.4 nothing', 'application', 'pdf', filename='plan.pdf')\n"
                  "if sys.argv[4] == '1':\n"
                  "    m.add_attachment(blue, 'image', 'png', filename='A.PNG')\n"
                  "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n",
                  Png(Qt::red).toBase64(), Png(Qt::green).toBase64(), Png(Qt::blue, 60).toBase64(),
                  WithPicture ? "1" : "0"});
    ASSERT_TRUE(Python.waitForFinished(30000));
    const QByteArray Source = Python.readAllStandardOutput();
    ASSERT_FALSE(Source.isEmpty()) << Python.readAllStandardError().toStdString();
    TMessageForm* Form = Open(Source);
    ASSERT_TRUE(Form);
    Form->resize(600, 500);
    ASSERT_TRUE(ShowActive(Form));
    ASSERT_TRUE(Shown(Form));
    // The attachment strip lists the files, never the body's own pictures.
    QStringList Listed;
    for (const TAttachmentChip* Chip : Form->AttachmFilesFrame1->Chips())
      Listed << Chip->FullName();
    Listed.sort();
    EXPECT_EQ(Listed, WithPicture ? QStringList({"A.PNG", "plan.pdf"}) : QStringList{"plan.pdf"});
    EXPECT_EQ(Form->InitText().contains("A.PNG<br><img style=\"max-width:100%;height:auto\" src=\"cid:"), WithPicture);
    EXPECT_FALSE(Form->InitText().contains("plan.pdf"));
    const QImage Shot = Form->HTML2->grab().toImage();
    EXPECT_TRUE(Shot.save(ArtifactPath(WithPicture ? "mail-body-pictures-appended.png" : "mail-body-pictures.png")));
    const qreal Scale = Form->HTML2->devicePixelRatioF();
    const QColor Red = Shot.pixelColor((QPointF(20, 20) * Scale).toPoint());
    const QColor Green = Shot.pixelColor((QPointF(60, 20) * Scale).toPoint());
    EXPECT_GT(Red.red(), 200);
    EXPECT_LT(Red.green(), 60);
    EXPECT_GT(Green.green(), 100);
    EXPECT_LT(Green.red(), 60);
    // The appended picture is somewhere below them: some pixel of the page is blue.
    bool Blue = false;
    for (int Y = 0; Y < Shot.height() && !Blue; Y += 4)
      for (int X = 0; X < Shot.width() && !Blue; X += 4)
      {
        const QColor C = Shot.pixelColor(X, Y);
        Blue = C.blue() > 200 && C.red() < 60 && C.green() < 60;
      }
    EXPECT_EQ(Blue, WithPicture) << "the attached A.PNG is shown under the body";
    CloseMessages();
  }
}
}

namespace
{
TEST_F(MailBodyOnDesktop, AThemeChangeShowsTheBodyAgainInANewViewAndTheZoomHolds)
{
  ASSERT_TRUE(MailModuleLoaded());
  TMessageForm* Form = Open(EightWays("<theme@x.test>"));
  ASSERT_TRUE(Form);
  ASSERT_TRUE(ShowActive(Form));
  ASSERT_TRUE(Shown(Form));
  Form->ZoomInMIClick();
  const QPointer<TMailBodyView> Old = Form->HTML2;
  const QUrl OldDocument = Old->Document();
  Form->UpdateColors();
  EXPECT_TRUE(Old.isNull()) << "the old view is gone";
  ASSERT_TRUE(Shown(Form));
  EXPECT_NE(Form->HTML2->Document(), OldDocument);
  EXPECT_EQ(Form->HTML2->Url(), Form->HTML2->Document());
  EXPECT_DOUBLE_EQ(EngineOf(Form->HTML2)->zoomFactor(), 1.25);
  EXPECT_FALSE(MailBodyMayLoad(OldDocument, QUrl(Url("/img.png")))) << "the old document's rules are withdrawn";
  EXPECT_TRUE(SpinUntil([&] { return Form->ShowImagesPan->isVisible(); }));
}
}
