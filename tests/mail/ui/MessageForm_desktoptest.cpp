/*
 * Opens one message in a real window on an X11 desktop and drives it with xdotool, so resizing and
 * typing reach it from outside the process. PythonMessage supplies the source, ShowMailMessage
 * turns it into a window, and the test then reads the form's header rows directly. The steps
 * depend on their order: the same window is read, narrowed, widened and at last closed by a key.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "mail/ui/MessageForm.h"

using namespace ZelkTest;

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
  // A program that cannot start makes waitForFinished return false too, so this also covers a
  // missing interpreter. The function still returns what it read, and the caller's check for an
  // empty source ends the test.
  EXPECT_TRUE(Python.waitForFinished(30000)) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  return Python.readAllStandardOutput();
}

class MessageFormOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("no desktop to show the message window on");
  }
  void TearDown() override { CloseMessages(); }
  TTestLanguage Language{{1915, 3209, 6001, 6002, 6006, 6007, 6019, 6020, 6036},
                         {{865, "Highest|High|Above normal|Normal|Below normal|Low|Lowest"}}};
  TModelTestVault Vault;
};
}

TEST_F(MessageFormOnDesktop, AMessageFileOpensWithItsHeaderAndEscapeClosesIt)
{
  const QByteArray Source = PythonMessage();
  ASSERT_FALSE(Source.isEmpty());
  QBuffer Buffer;
  Buffer.setData(Source);
  Buffer.open(QIODevice::ReadOnly);
  ShowMailMessage(Vault.DB(), Buffer);
  ASSERT_EQ(MessageWindows().size(), 1);
  TMessageForm* Form = MessageWindows().first();
  ASSERT_TRUE(ShowActive(Form));
  QTest::qWait(300);
  ASSERT_EQ(Form->Row(0).Items.size(), 1u);
  EXPECT_EQ(Form->Row(0).Items.front()->text(), "\"Lee, Ann\" <a@x.test>");
  ASSERT_EQ(Form->Row(1).Items.size(), 2u);
  EXPECT_TRUE(Form->Row(1).Items.front()->text().endsWith(u','));
  EXPECT_TRUE(Form->PriorPan);
  EXPECT_TRUE(ShootWidget(Form, "message-window"));

  // Narrow, the Cc wraps to two lines and scrolls; wide, it needs fewer lines.
  const double Scale = Form->devicePixelRatioF();
  // The window is found by its title, which is the message's subject, so both resizes depend on
  // the Subject written in PythonMessage.
  RunTool("xdotool", {"search", "--name", "Quarterly plans", "windowsize", "--sync", QString::number(int(520 * Scale)),
                      QString::number(int(480 * Scale))});
  QTest::qWait(500);
  EXPECT_EQ(Form->Row(2).Scrl->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(ShootWidget(Form, "message-window-narrow"));
  RunTool("xdotool", {"search", "--name", "Quarterly plans", "windowsize", "--sync", QString::number(int(1200 * Scale)),
                      QString::number(int(600 * Scale))});
  QTest::qWait(500);
  EXPECT_TRUE(ShootWidget(Form, "message-window-wide"));

  // Keys typed at the window: Escape closes it.
  RunTool("xdotool", {"key", "Escape"});
  // The key travels through the X server and the event loop, so the closing is awaited, not
  // checked at once.
  EXPECT_TRUE(SpinUntil([] { return MessageWindows().isEmpty(); }, 5000));
}
