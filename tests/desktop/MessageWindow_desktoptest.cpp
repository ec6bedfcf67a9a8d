// The message window in the program: a password entry's attached message file opened from the
// entry's card, its header looked at, the window resized and closed by its key.
#include "VaultDesktop.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/items/Attachment.h"

namespace
{
class MessageWindowOnDesktop : public TVaultDesktop
{
};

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
// files" text, the lowest blue text in the card's half of the window.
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
  return QPoint(Right + int(40 * Scale), (Top + Lowest) / 2);
}

TEST_F(MessageWindowOnDesktop, AnAttachedMessageOpensFromTheCardAndClosesWithEscape)
{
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
    Data.setData(PythonMessage());
    Data.open(QIODevice::ReadOnly);
    Attachment->LoadDataFromStream(Data);
    Attachment->SetFileName("plans.eml");
    Attachment->FidParent = idEntry;
    List.Store(false, false);
  }
  ASSERT_NO_FATAL_FAILURE(StartVault());
  ASSERT_TRUE(WaitWhileWorking([&] { return WindowName(MainWindow()).contains("/test.zelk"); }));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(1000);
  const QImage Card = Shot("card");
  const QPoint Chip = AttachmentChip(Card, Client(MainWindow()));
  ASSERT_FALSE(Chip.isNull()) << "no attachment strip on the card";

  // A click makes the chip the strip's current one, and Enter opens the attached message in a
  // window of its own.
  Xdotool({"mousemove", "--sync", QString::number(Chip.x()), QString::number(Chip.y()), "click", "1"});
  Pause(400);
  Keys("Return");
  const TWindow Message = WaitForActiveWindowNamed("Quarterly plans");
  ASSERT_FALSE(Message.isEmpty()) << "no message window; " << VaultState().toStdString();
  Pause(800);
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
  EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == MainWindow(); }, 5000)) << "the message window stays open";
  EXPECT_FALSE(VaultWindows().join(u'|').contains("Quarterly plans"));
}
}  // namespace
