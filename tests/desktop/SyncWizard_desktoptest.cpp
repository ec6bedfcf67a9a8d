#include "VaultDesktop.h"

#include <QDateTime>
#include <QRegularExpression>

#include "ApacheDavServer.h"
#include "ScriptedAndroid.h"
#include "ScriptedPhone.h"

// The sync wizard under a window manager, driven by the keyboard alone from File > the sync type
// to the stored profile: an own WebDAV server, whose first run reaches apache2's mod_dav on
// loopback, an iPhone's pages, and an Android device played by the test, paired and then served
// by the profile's own run.
namespace
{
class SyncWizardOnDesktop : public TVaultDesktop
{
protected:
  static bool RunReachedServer(const ZelkTest::TApacheDavServer& Server)
  {
    for (const auto& line : Server.AccessLog())
      if (line.Path.endsWith("Templates.csv"))
        return true;
    return false;
  }
  // The first address of the pairing page's box, "192.168.1.5:21114" or "[fd00::2]:21114": the
  // port is its one capture.
  static QRegularExpression ShownAddress() { return QRegularExpression(R"((?:\]|\d):(\d+)(?:,|$))"); }
};
}

TEST_F(SyncWizardOnDesktop, TheKeyboardAloneWalksTheWizardToAProfileThatRuns)
{
  ZelkTest::TApacheDavServer Server;
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > the own server: the item after the cloud sign-in.
  Keys("alt+f");
  Pause(500);
  Shot("file-menu");
  Keys("Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  EXPECT_TRUE(Screen().contains(Frame(wizard)));
  Shot("wizard-server");
  // Address, login, password; Enter is Next.
  Type(Server.DavUrl());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistUser());
  Keys("Tab");
  Type(ZelkTest::TApacheDavServer::TypistPassword());
  // Tab to the first kind box and untick it with Space, then tick it again.
  Keys("Tab space");
  Pause(300);
  Shot("wizard-kinds");
  Keys("space Return");
  Pause(500);
  Shot("wizard-finish");
  Keys("ctrl+a");
  Type("My server");
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  EXPECT_TRUE(WaitUntil([&] { return RunReachedServer(Server); }, 20000)) << "no run after the wizard";
  Pause(500);
  Shot("after");
  EXPECT_TRUE(EndVault());
}

TEST_F(SyncWizardOnDesktop, TheiPhoneWizardShowsItsKindsAndWaitsOnItsPairingPage)
{
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > iPhone: the item after the own server.
  Keys("alt+f Down Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  EXPECT_TRUE(Screen().contains(Frame(wizard)));
  Shot("iphone-kinds");
  // Space on the password box asks first; No leaves it unticked.
  Keys("space");
  const TWindow warning = WaitForActiveWindowOtherThan(wizard);
  ASSERT_FALSE(warning.isEmpty()) << "no warning for passwords to a phone";
  Pause(500);
  Shot("iphone-password-warning");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
  Keys("space");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(wizard).isEmpty());
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
  Keys("Return");
  Pause(700);
  Shot("iphone-pairing");
  Keys("Escape");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "Escape kept the wizard";
  EXPECT_TRUE(EndVault());
}

TEST_F(SyncWizardOnDesktop, TheKeyboardAlonePairsAnAndroidDeviceWhoseProfileThenServesIt)
{
  using ZelkTest::TScriptedPhone;
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // File > Android: the item after the iPhone.
  Keys("alt+f Down Down Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  const QRect frame = Frame(wizard);
  EXPECT_TRUE(Screen().contains(frame));
  Shot("android-kinds");
  // Passwords go to the phone once the warning is accepted with Enter.
  Keys("space");
  ASSERT_FALSE(WaitForActiveWindowOtherThan(wizard).isEmpty()) << "no warning for passwords to a phone";
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
  Keys("Return");
  Pause(700);
  Shot("android-pairing");
  // The wizard keeps its size when the window manager is asked for another.
  Xdotool({"windowsize", wizard, QString::number(frame.width() / 2), QString::number(frame.height() / 2)});
  Pause(500);
  EXPECT_EQ(Frame(wizard).size(), frame.size());

  // The addresses as the user reads them: copied from their box, reached by its label's key.
  Keys("alt+a ctrl+a ctrl+c");
  Pause(300);
  const QString addresses = Clipboard();
  const QRegularExpressionMatch address = ShownAddress().match(addresses);
  ASSERT_TRUE(address.hasMatch()) << addresses.toStdString();
  const auto port = static_cast<uint16_t>(address.captured(1).toUInt());
  EXPECT_GE(port, 21114);

  // The device connects by an address it was shown and is accepted with Enter.
  TScriptedPhone device;
  ASSERT_TRUE(device.Connect(port));
  device.Send(ZelkTest::AndroidPhone::DeviceInfo("DESK-DROID", 5, QDateTime::currentDateTimeUtc()));
  device.Settle(300);
  const TWindow question = WaitForActiveWindowOtherThan(wizard);
  ASSERT_FALSE(question.isEmpty()) << "no question for the device";
  Pause(500);
  Shot("android-question");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
  Pause(500);
  Shot("android-finish");
  // The name, then past the direction to the attachments box, which Space unticks.
  Keys("ctrl+a");
  Type("My phone");
  Keys("Tab Tab space");
  Pause(300);
  Shot("android-no-attachments");
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";

  // Sent back by the wizard, the device finds the profile's own server on the same port, told
  // to leave the attachments out.
  EXPECT_TRUE(ZelkTest::WaitUntil([&] { return device.Received().join("").contains("<id>4</id>"); }, 10000))
    << "Sync now did not send the device back";
  device.Disconnect();
  TScriptedPhone again;
  bool connected = false;
  for (int attempt = 0; attempt < 3 && !connected; ++attempt)
    connected = again.Connect(port);
  ASSERT_TRUE(connected) << "the profile does not listen";
  again.Send(ZelkTest::AndroidPhone::DeviceInfo("DESK-DROID", 5, QDateTime::currentDateTimeUtc()));
  ASSERT_TRUE(ZelkTest::WaitUntil([&] { return again.Received().join("").contains("syncAttachments"); }, 10000))
    << again.Received().join("\n").toStdString();
  EXPECT_EQ(ZelkTest::ElementTexts(again.Received().join(""), "syncAttachments").value(0), "0");
  again.Disconnect();
  Pause(500);
  Shot("after");
  EXPECT_TRUE(EndVault());
}

// With the calendar on, the events box brings the date range and the calendar the device's events
// go to, reached by Tab right after it and chosen by the keyboard before the device is paired.
TEST_F(SyncWizardOnDesktop, AnAndroidDevicesEventsGetTheirDateRangeAndCalendarByKeyboard)
{
  using ZelkTest::TScriptedPhone;
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  ASSERT_TRUE(EndVault());
  // Passwords (6) and the calendar (1).
  SetSetting("Options", "EnabledModules", "16");
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  Keys("alt+f Down Down Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Pause(700);
  Shot("kinds-with-events");
  // From the events box: three months back, two years ahead, the calendar left as chosen.
  Keys("Tab Down Tab Up");
  Pause(300);
  Shot("range-chosen");
  Keys("shift+Tab shift+Tab Return");
  Pause(700);
  Keys("alt+a ctrl+a ctrl+c");
  Pause(300);
  const QRegularExpressionMatch address = ShownAddress().match(Clipboard());
  ASSERT_TRUE(address.hasMatch()) << Clipboard().toStdString();
  const auto port = static_cast<uint16_t>(address.captured(1).toUInt());
  TScriptedPhone device;
  ASSERT_TRUE(device.Connect(port));
  device.Send(ZelkTest::AndroidPhone::DeviceInfo("DESK-DROID", 5, QDateTime::currentDateTimeUtc()));
  device.Settle(300);
  ASSERT_FALSE(WaitForActiveWindowOtherThan(wizard).isEmpty()) << "no question for the device";
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
  Pause(500);
  Shot("finish");
  Keys("Return");
  EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  device.Disconnect();
  Pause(300);
  Shot("after");
  EXPECT_TRUE(EndVault());
}

// A phone profile's options pair another device: the profile's server lets its port go to the
// wizard's pairing page, which takes the new device, and once the options are stored the
// profile's own server serves the new device and refuses the old.
TEST_F(SyncWizardOnDesktop, TheOptionsPairAnotherAndroidDeviceByKeyboardAndTheOldOneIsTurnedAway)
{
  using ZelkTest::TScriptedPhone;
  ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
  // The wizard's pairing page tells where its server waits; a device connects there and the
  // question about it is answered with Enter. Returns the port.
  const auto pairOnPage = [&](const TWindow& wizard, TScriptedPhone& device, const QString& id) -> uint16_t {
    Keys("alt+a ctrl+a ctrl+c");
    Pause(300);
    const QRegularExpressionMatch address = ShownAddress().match(Clipboard());
    EXPECT_TRUE(address.hasMatch()) << Clipboard().toStdString();
    const auto port = static_cast<uint16_t>(address.captured(1).toUInt());
    EXPECT_TRUE(device.Connect(port));
    device.Send(ZelkTest::AndroidPhone::DeviceInfo(id, 5, QDateTime::currentDateTimeUtc()));
    device.Settle(300);
    const TWindow question = WaitForActiveWindowOtherThan(wizard);
    EXPECT_FALSE(question.isEmpty()) << "no question for " << id.toStdString();
    Pause(500);
    Shot("question-" + id.toLower());
    Keys("Return");
    EXPECT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == wizard; }));
    return port;
  };

  // A profile paired with the first device, made by the wizard.
  Keys("alt+f Down Down Down Down Return");
  const TWindow wizard = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(wizard.isEmpty()) << "the menu item opened nothing";
  Keys("Return");
  Pause(700);
  TScriptedPhone first;
  pairOnPage(wizard, first, "OLD-DROID");
  Keys("ctrl+a");
  Type("My phone");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the wizard stayed";
  first.Disconnect();

  // Tools > Options, the profile's node (the last), Alt+P pairs again.
  Keys("alt+t o");
  const TWindow options = WaitForActiveWindowOtherThan(MainWindow());
  ASSERT_FALSE(options.isEmpty()) << "no options dialog; " << VaultState().toStdString();
  Keys("End");
  Pause(800);
  Shot("options-phone-profile");
  // The dialog keeps working at another size, a smaller one that fits any scale's screen.
  const QRect frame = Frame(options);
  Xdotool({"windowsize", options, QString::number(frame.width() * 4 / 5), QString::number(frame.height() * 4 / 5)});
  Pause(500);
  Shot("options-phone-profile-resized");
  Keys("alt+p");
  const TWindow again = WaitForActiveWindowOtherThan(options);
  ASSERT_FALSE(again.isEmpty()) << "Pair again opened nothing";
  Pause(700);
  Shot("pair-again");
  TScriptedPhone second;
  const uint16_t secondPort = pairOnPage(again, second, "NEW-DROID");
  Pause(500);
  Shot("pair-again-finish");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == options; })) << "the wizard stayed";
  second.Disconnect();
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == MainWindow(); })) << "the options stayed";

  // The profile's own server, on the port the new device was found on, serves it alone.
  TScriptedPhone newDevice;
  bool connected = false;
  for (int attempt = 0; attempt < 10 && !connected; ++attempt)
  {
    connected = newDevice.Connect(secondPort);
    if (!connected)
      Pause(500);
  }
  ASSERT_TRUE(connected) << "the profile does not listen again";
  newDevice.Send(ZelkTest::AndroidPhone::DeviceInfo("NEW-DROID", 5, QDateTime::currentDateTimeUtc()));
  // The paired device is kept and its run (of no kind yet) ends with "done", control message 2;
  // another is told to go, control message 6, and closed.
  EXPECT_TRUE(ZelkTest::WaitUntil(
    [&] { return ZelkTest::ElementTexts(newDevice.Received().join(""), "id").contains("2"); }, 10000))
    << newDevice.Received().join("\n").toStdString();
  EXPECT_TRUE(newDevice.Connected());
  newDevice.Disconnect();
  TScriptedPhone oldAgain;
  ASSERT_TRUE(oldAgain.Connect(secondPort));
  oldAgain.Send(ZelkTest::AndroidPhone::DeviceInfo("OLD-DROID", 5, QDateTime::currentDateTimeUtc()));
  EXPECT_TRUE(oldAgain.WaitForDisconnect(5000)) << "the old device is served";
  EXPECT_FALSE(ZelkTest::ElementTexts(oldAgain.Received().join(""), "id").contains("2"));
  EXPECT_TRUE(ZelkTest::ElementTexts(oldAgain.Received().join(""), "id").contains("6"));
  Pause(500);
  Shot("after");
  EXPECT_TRUE(EndVault());
}
