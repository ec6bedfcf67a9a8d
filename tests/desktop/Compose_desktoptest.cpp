// The compose window in the program: a mailto link in an entry's notes opened with Ctrl and a
// click, the address completed in Cc, the window resized, the draft saved by its key and the
// window closed by Escape; the vault read back by isql-fb.
#include "VaultDesktop.h"

#include "DesktopMailAccount.h"

#include "FirebirdTools.h"
#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
class ComposeOnDesktop : public TVaultDesktop
{
};

// A point on the link text of the card: the first run of link-blue pixels (deep blue, unlike the
// list's lighter selection) in the right half of the window below its tool bars.
QPoint LinkIn(const QImage& Shot, const QRect& Client)
{
  const auto Blue = [](QRgb P) { return qBlue(P) > 150 && qRed(P) < 90 && qGreen(P) < 90; };
  for (int Y = Client.top() + Client.height() / 4; Y < Client.bottom() - 10; ++Y)
    for (int X = Client.center().x() + 30; X < Client.right() - 40; ++X)
      if (Blue(Shot.pixel(X, Y)) && Blue(Shot.pixel(X + 6, Y)))
        return QPoint(X + 20, Y + 2);
  return {};
}

TEST_F(ComposeOnDesktop, AMailtoLinkOfTheNotesOpensTheWindowFilledAndCtrlSStoresTheDraft)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_NO_FATAL_FAILURE(TypeNewEntry("Mail", "anna", "pw-1"));
  ASSERT_TRUE(EndVault());
  // Mail is offered beside the passwords.
  SetSetting("Options", "EnabledModules", "56");
  // The tests run as root in CI, where the browser engine's sandbox refuses to start, and on a
  // virtual screen without a graphics processor; the program keeps its sandbox for its users.
  SetEnvironment("QTWEBENGINE_DISABLE_SANDBOX", "1");
  SetEnvironment("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  const QString File = DataFolder() + "test.zelk";
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, File);
    AddDesktopMailAccount(DB);
  }
  ASSERT_NO_FATAL_FAILURE(StartVaultOn("/test.zelk"));
  Xdotool({"windowactivate", "--sync", MainWindow()});
  Pause(1000);
  // The entry's card: a click into its notes, and the address typed there becomes a link once
  // the blank after it is typed.
  const QRect Main = Client(MainWindow());
  Click(QPoint(Main.left() + Main.width() * 3 / 4, Main.top() + Main.height() * 2 / 3));
  Pause(400);
  Type("mailto:a%40b.example?subject=Hello%20there ");
  QPoint Link;
  ShotOnceShown("entry-notes", [&](const QImage& Screen) { return !(Link = LinkIn(Screen, Main)).isNull(); });
  ASSERT_FALSE(Link.isNull()) << "no link in the entry's notes";

  // Ctrl and a click open the compose window with To and Subject filled.
  Xdotool({"mousemove", "--sync", QString::number(Link.x()), QString::number(Link.y())});
  Xdotool({"keydown", "ctrl", "click", "1", "keyup", "ctrl"});
  const TWindow Compose = WaitForActiveWindowNamed("Hello there");
  ASSERT_FALSE(Compose.isEmpty()) << "no compose window; " << VaultState().toStdString();
  Pause(1500);
  Shot("compose");
  EXPECT_TRUE(Screen().contains(Frame(Compose)));
  // The keyboard is in the body.
  Type("Dear A,");
  Pause(300);

  // Alt+C shows the Cc row; "jo" lists the collected address, Down and Return take it.
  Keys("alt+c");
  Pause(400);
  Type("jo");
  Pause(800);
  Shot("completion");
  Keys("Down Return");
  Pause(400);

  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  Xdotool({"windowsize", "--sync", Compose, QString::number(int(480 * Scale)), QString::number(int(420 * Scale))});
  Pause(800);
  Shot("compose-narrow");
  Xdotool({"windowsize", "--sync", Compose, QString::number(int(1100 * Scale)), QString::number(int(640 * Scale))});
  Pause(800);
  Shot("compose-wide");
  Xdotool({"windowactivate", "--sync", Compose});
  Pause(300);

  Keys("ctrl+s");
  Pause(1500);
  Keys("Escape");
  EXPECT_TRUE(WaitWhileWorking([&] { return !VaultWindows().contains(Compose); })) << "the compose window stays open";
  ASSERT_TRUE(EndVault());

  // One draft in the account's Drafts folder, as another program reads the vault.
  const QString InDrafts = "from Messages M join MailAccounts A on A.DraftsFolder=M.idFolder";
  EXPECT_EQ(ZelkTest::IsqlRows(File, "select count(*) " + InDrafts + ";"), QStringList{"1"});
  EXPECT_EQ(ZelkTest::IsqlValue(File, "select Subject " + InDrafts + ";"), "Hello there");
  // What was typed into the body and taken from the completion list went with it.
  TDatabase DB;
  ZelkTest::OpenVault(DB, File);
  TMessageList Stored(DB);
  Stored.Load(QString::number(DB.ReadFieldAsInt64("select first 1 idMessage from MessageView")));
  ASSERT_EQ(Stored.Count(), 1);
  EXPECT_TRUE(Stored.Get(0)->GetBodyHTML().simplified().contains("Dear A,")) << Stored.Get(0)->GetBodyHTML().toStdString();
  EXPECT_EQ(Stored.Get(0)->GetCC(), "John Example <john@x.example>");
  EXPECT_EQ(Stored.Get(0)->GetRecipientFull(), "a@b.example");
}
}  // namespace
