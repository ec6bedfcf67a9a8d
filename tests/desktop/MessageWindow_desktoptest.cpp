// The message window in the program: a password entry's attached message file opened from the
// entry's card, its header looked at, the window resized and closed by its key; an HTML
// newsletter's pictures shown on request and its links followed.
#include "VaultDesktop.h"

#include "DesktopMailAccount.h"

#include <QBuffer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <functional>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>

#include "NginxServer.h"
#include "TestPictures.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/Attachment.h"

namespace
{

// The message Python's email package writes: a sender whose name holds a comma, two To
// addresses, thirty Cc addresses and the highest priority.
QByteArray PythonMessage()
{
  QProcess Python;
  Python.start("/usr/bin/python3",
               {"-c", "import sys\n"
                      "from email.message import EmailMessage\n"
                      "from email.headerregistry import Address\n"
                      "from email import policy\n"
                      "m = EmailMessage()\n"
                      "m['From'] = Address('Lee, Ann', addr_spec='a@x.test')\n"
                      "m['To'] = 'Bo Berg <b@x.test>, c@x.test'\n"
                      "m['Cc'] = ', '.join('Colleague %d <c%d@x.test>' % (i, i) for i in range(1, 31))\n"
                      "m['Subject'] = 'Quarterly plans'\n"
                      "m['Date'] = 'Tue, 01 Dec 2026 10:00:00 +0000'\n"
                      "m['X-Priority'] = '1'\n"
                      "m.set_content('The plans are attached.\\n')\n"
                      "sys.stdout.buffer.write(m.as_bytes(policy=policy.SMTP))\n"});
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  return Python.readAllStandardOutput();
}

// The middle of the first attachment chip on the card: just right of the strip's blue "add
// files" text, the lowest blue text in the card's half of the window, where the chip's name is
// painted; none before.
QPoint AttachmentChip(const QImage& Shot, const QRect& Client)
{
  const auto Blue = [](QRgb P) { return qBlue(P) > 150 && qRed(P) < 100 && qGreen(P) > 80 && qGreen(P) < 170; };
  int Lowest = -1;
  for (int Y = Client.bottom() - 30; Y > Client.center().y() && Lowest < 0; --Y)
    for (int X = Client.center().x(); X < Client.right() && Lowest < 0; ++X)
      if (Blue(Shot.pixel(X, Y)))
        Lowest = Y;
  if (Lowest < 0)
    return {};
  int Right = -1;
  int Top = Lowest;
  for (int Y = Lowest; Y > Lowest - 30; --Y)
    for (int X = Client.center().x(); X < Client.right(); ++X)
      if (Blue(Shot.pixel(X, Y)))
      {
        Right = std::max(Right, X);
        Top = std::min(Top, Y);
      }
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QPoint Chip(Right + int(40 * Scale), (Top + Lowest) / 2);
  for (int Y = Top; Y <= Lowest; ++Y)
    for (int X = Chip.x() - int(10 * Scale); X <= Chip.x() + int(10 * Scale); ++X)
      if (qGray(Shot.pixel(X, Y)) < 110)
        return Chip;
  return {};
}

class MessageWindowOnDesktop : public TVaultDesktop
{
protected:
  // A password entry with the message attached as FileName (short, so that its chip fits the
  // card's first row at any scale), opened from the entry's card into a message window of its
  // own, found by its subject, with mail offered; More adds to the vault before the program
  // starts. The window, or empty (with a failure noted).
  TWindow OpenAttachedMessage(const QByteArray& Source, const QString& FileName, const QString& Subject,
                              const std::function<void(TDB&)>& More = {});
};

TVaultDesktop::TWindow MessageWindowOnDesktop::OpenAttachedMessage(const QByteArray& Source, const QString& FileName,
                                                                   const QString& Subject,
                                                                   const std::function<void(TDB&)>& More)
{
  [&] {
    ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
    ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
    ASSERT_TRUE(EndVault());
    SetSetting("Options", "EnabledModules", "56");
    // The lists narrow, so that the card has room for the attachment strip's chip in its first
    // row at any scale; the window's section is named after the screen the program saw.
    QFile Ini(Home() + "/config/ZELK Vault/ZELKVault.ini");
    ASSERT_TRUE(Ini.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch Section =
      QRegularExpression(QStringLiteral("\\[(MainForm \\d+x\\d+)\\]")).match(QString::fromUtf8(Ini.readAll()));
    Ini.close();
    ASSERT_TRUE(Section.hasMatch());
    SetSetting(Section.captured(1), "PassGroupsWidth", "120");
    SetSetting(Section.captured(1), "PassWidth", "330");
    {
      TDatabase DB;
      ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
      const int64_t idEntry = DB.ReadFieldAsInt64("select first 1 idPassEntry from PassEntryEditView");
      ASSERT_NE(idEntry, 0);
      TAttachmentList List(DB, idEntry);
      TAttachment* Attachment = List.AddNew();
      QBuffer Data;
      Data.setData(Source);
      Data.open(QIODevice::ReadOnly);
      Attachment->LoadDataFromStream(Data);
      Attachment->SetFileName(FileName);
      Attachment->FidParent = idEntry;
      List.Store(false, false);
      if (More)
        More(DB);
    }
    ASSERT_NO_FATAL_FAILURE(StartVault());
    ASSERT_TRUE(WaitForVault("/test.zelk")) << VaultState().toStdString();
    Xdotool({"windowactivate", "--sync", MainWindow()});
    // A loaded machine paints the window, and so the card, a while after it shows.
    const QRect Window = Client(MainWindow());
    QPoint Chip;
    ShotOnceShown("card", [&](const QImage& Card) { return !(Chip = AttachmentChip(Card, Window)).isNull(); });
    ASSERT_FALSE(Chip.isNull()) << "no attachment strip on the card; " << VaultState().toStdString();

    // A click makes the chip the strip's current one, and Enter opens the attached message in a
    // window of its own.
    Xdotool({"mousemove", "--sync", QString::number(Chip.x()), QString::number(Chip.y()), "click", "1"});
    Pause(400);
    Keys("Return");
  }();
  if (HasFatalFailure())
    return {};
  const TWindow First = WaitForActiveWindowNamed(Subject);
  EXPECT_FALSE(First.isEmpty()) << "no message window; " << VaultState().toStdString();
  if (First.isEmpty())
    return {};
  // The window places itself as it shows: a resize before then would be lost to that.
  Pause(800);
  return First;
}

TEST_F(MessageWindowOnDesktop, AnAttachedMessageOpensFromTheCardAndClosesWithEscape)
{
  const TWindow Message = OpenAttachedMessage(PythonMessage(), "plans.eml", "Quarterly plans");
  ASSERT_FALSE(Message.isEmpty());
  Shot("message");
  // The run's first message window stands whole on the screen, its title bar too.
  EXPECT_TRUE(Screen().contains(Frame(Message))) << "frame " << Frame(Message).x() << "," << Frame(Message).y() << " "
                                                 << Frame(Message).width() << "x" << Frame(Message).height();
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  Xdotool({"windowsize", "--sync", Message, QString::number(int(520 * Scale)), QString::number(int(460 * Scale))});
  Pause(600);
  Shot("message-narrow");
  Xdotool({"windowsize", "--sync", Message, QString::number(int(1100 * Scale)), QString::number(int(560 * Scale))});
  Pause(600);
  Shot("message-wide");
  EXPECT_GT(Client(Message).width(), int(900 * Scale));

  // The window manager left the keyboard where it was during the resizing: back to the message.
  Xdotool({"windowactivate", "--sync", Message});
  Pause(300);
  Keys("Escape");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the message window stays open";
  EXPECT_FALSE(VaultWindows().contains(Message));
}
}  // namespace

namespace
{
// A newsletter whose banner is on the web server, with four links drawn as coloured blocks: to
// the web, to a "data:" page, to a local file and to a mail address.
QByteArray Newsletter(const ZelkTest::TNginxServer& Server)
{
  const auto Block = [](const QString& Href, const char* Colour) {
    return QStringLiteral(
             "<p><a href=\"%1\" style=\"display:block;width:160px;height:36px;background:%2\">&nbsp;</a></p>")
      .arg(Href.toHtmlEscaped(), QLatin1String(Colour));
  };
  const QString Html = QStringLiteral("<html><body style=\"margin:8px;background:#ffffff\">"
                                      "<h2>Weekly news</h2><img src=\"%1\" width=\"240\" height=\"80\">")
                         .arg(Server.Url("/banner.png")) +
                       Block(Server.Url("/page.html"), "#00a000") +
                       Block("data:text/html,<h1>not the message</h1>", "#a000a0") +
                       Block("file:///etc/passwd", "#a0a000") +
                       Block("mailto:news@x.example?subject=Unsubscribe%20me", "#0000a0") + "</body></html>";
  return "From: News <news@x.example>\r\nTo: ann@home.example\r\nSubject: Weekly news\r\n"
         "Message-ID: <weekly-1@x.example>\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=utf-8\r\n\r\n" +
         Html.toUtf8() + "\r\n";
}

// The middle of the largest run of pixels of a colour in the window's client area, found on
// every fourth row and column; a null point when there is none.
QPoint Middle(const QImage& Shot, const QRect& Client, const std::function<bool(QColor)>& Wanted)
{
  QRect Found;
  for (int Y = Client.top(); Y < Client.bottom(); Y += 4)
    for (int X = Client.left(); X < Client.right(); X += 4)
      if (Wanted(Shot.pixelColor(X, Y)))
        Found |= QRect(X, Y, 1, 1);
  return Found.isEmpty() ? QPoint() : Found.center();
}

// The middle of the rows in which a colour fills over half the client area's width: a strip
// across the window, which a small thing of a similar colour (the sender's picture, whose colour
// is chosen at random, has light yellow at its rim) does not move. A null point when there is none.
QPoint Strip(const QImage& Shot, const QRect& Client, const std::function<bool(QColor)>& Wanted)
{
  QRect Found;
  for (int Y = Client.top(); Y < Client.bottom(); Y += 2)
  {
    int Count = 0;
    for (int X = Client.left(); X < Client.right(); X += 4)
      Count += Wanted(Shot.pixelColor(X, Y)) ? 1 : 0;
    if (Count * 4 > Client.width() / 2)
      Found |= QRect(Client.left(), Y, Client.width(), 1);
  }
  return Found.isEmpty() ? QPoint() : Found.center();
}

bool Near(QColor C, int R, int G, int B)
{
  return std::abs(C.red() - R) < 24 && std::abs(C.green() - G) < 24 && std::abs(C.blue() - B) < 24;
}
}

// An HTML newsletter in the program: the web server hears nothing until the picture bar's Show
// all; a web link goes to the desktop's opener, a "data:" and a "file:" link open nothing, a
// mail address opens the compose window; the message stays through all of it.
TEST_F(MessageWindowOnDesktop, AnHTMLNewsletterWaitsForShowAllAndItsLinksLeaveOnlyForTheDesktopOrACompose)
{
  ZelkTest::TempDir Bin;
  const std::function<QString()> Opened = RecordDesktopOpens(Bin);
  // The tests run as root in CI, where the browser engine's sandbox refuses to start, and on a
  // virtual screen without a graphics processor; the program keeps its sandbox for its users.
  SetEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
  SetEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  ZelkTest::TempDir Log;
  ZelkTest::TNginxServer Server{"access_log " + Log.File("access.log").toUtf8() + ";\n"};
  Server.AddFile("/banner.png", ZelkTest::PngBytes(240, 80, Qt::red));
  Server.AddFile("/page.html", "<html><body>the web page</body></html>");
  const auto Asked = [&] {
    return QFile::exists(Log.File("access.log")) ? QString::fromUtf8(ZelkTest::ReadFile(Log.File("access.log")))
                                                 : QString();
  };

  TWindow Message = OpenAttachedMessage(Newsletter(Server), "news.eml", "Weekly news", AddDesktopMailAccount);
  ASSERT_FALSE(Message.isEmpty());
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  // Large enough for the banner and the four links. The window's native window is made again
  // when the body's browser view joins it, so the window named now is the one to size, and a
  // size given to the one before is asked again.
  const int Width = int(760 * Scale);
  EXPECT_TRUE(WaitUntil(
    [&] {
      Message = WaitForActiveWindowNamed("Weekly news");
      if (Message.isEmpty())
        return false;
      Xdotool({"windowsize", "--sync", Message, QString::number(Width), QString::number(int(620 * Scale))});
      Pause(500);
      return Client(Message).width() == Width;
    },
    20000))
    << "the window keeps " << Client(Message).width() << " pixels";
  ASSERT_FALSE(Message.isEmpty());
  // The bar is the light yellow strip over the body, shown once the body is loaded, which a
  // busy machine takes seconds to do.
  const auto BarColour = [](QColor C) { return Near(C, 255, 255, 201); };
  WaitUntil(
    [&] {
      return !Strip(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), Client(Message) & Screen(), BarColour)
                .isNull();
    },
    20000);
  Pause(1000);
  // The window stays where it is from here on.
  const QRect Area = Client(Message) & Screen();
  const QImage Blocked = Shot("newsletter-blocked");
  EXPECT_EQ(Asked(), QString()) << "the server was asked while pictures wait";
  const QPoint Bar = Strip(Blocked, Area, BarColour);
  ASSERT_FALSE(Bar.isNull()) << "no picture bar";
  EXPECT_TRUE(Middle(Blocked, Area, [](QColor C) { return Near(C, 255, 0, 0); }).isNull())
    << "the banner shows while blocked";

  // A click on the bar offers its choices; the first, Show all, is taken by its keys.
  Click(Bar);
  Pause(600);
  Shot("newsletter-bar-menu");
  Keys("Down Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return Asked().contains("/banner.png"); })) << "the banner was not asked for";
  // The banner in and the bar gone, painted.
  const QImage Shown = ShotOnceShown("newsletter-shown", [&](const QImage& Screen) {
    return !Middle(Screen, Area, [](QColor C) { return Near(C, 255, 0, 0); }).isNull() &&
           Strip(Screen, Area, BarColour).isNull();
  });
  EXPECT_FALSE(Middle(Shown, Area, [](QColor C) { return Near(C, 255, 0, 0); }).isNull()) << "no banner after Show all";
  EXPECT_TRUE(Strip(Shown, Area, BarColour).isNull()) << "the bar stays";

  // The web link: to the desktop, and the window still shows the message.
  const QPoint Web = Middle(Shown, Area, [](QColor C) { return Near(C, 0, 160, 0); });
  ASSERT_FALSE(Web.isNull()) << "no web link";
  Click(Web);
  ASSERT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); })) << "xdg-open was not run";
  EXPECT_EQ(Opened().trimmed(), Server.Url("/page.html"));
  EXPECT_FALSE(Asked().contains("/page.html")) << "the view fetched the linked page itself";

  // The "data:" and "file:" links open nothing, and the message stays as it was.
  const struct
  {
    const char* Name;
    QColor Colour;
  } Refused[] = {{"data", QColor(160, 0, 160)}, {"file", QColor(160, 160, 0)}};
  for (const auto& Case : Refused)
  {
    const char* Name = Case.Name;
    const QColor Colour = Case.Colour;
    const QPoint Link =
      Middle(Shown, Area, [Colour](QColor C) { return Near(C, Colour.red(), Colour.green(), Colour.blue()); });
    ASSERT_FALSE(Link.isNull()) << "no " << Name << " link";
    Click(Link);
    // The click handled: a quiet second after it, anything it opened has been handed on.
    EXPECT_TRUE(WaitUntilQuiet()) << VaultState().toStdString();
    EXPECT_EQ(Opened().trimmed(), Server.Url("/page.html")) << Name;
    const QImage After = Shot(QStringLiteral("after-%1-link").arg(QLatin1String(Name)));
    EXPECT_FALSE(Middle(After, Area, [](QColor C) { return Near(C, 0, 160, 0); }).isNull())
      << "the message is gone after the " << Name << " link";
    EXPECT_TRUE(VaultWindows().contains(Message)) << Name;
  }

  // The mail address: the compose window, addressed and with the link's subject.
  const QPoint Mail = Middle(Shown, Area, [](QColor C) { return Near(C, 0, 0, 160); });
  ASSERT_FALSE(Mail.isNull()) << "no mail link";
  Click(Mail);
  const TWindow Compose = WaitForActiveWindowNamed("Unsubscribe me");
  ASSERT_FALSE(Compose.isEmpty()) << "no compose window; " << VaultState().toStdString();
  Pause(1500);
  Shot("compose-from-link");
  EXPECT_EQ(Opened().trimmed(), Server.Url("/page.html")) << "the mail address went to the desktop";
  Keys("Escape");
  EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Compose); })) << "the compose window stays open";
  EXPECT_TRUE(VaultWindows().contains(Message));
  EXPECT_FALSE(Asked().contains("/page.html"));
}
