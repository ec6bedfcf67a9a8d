#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <utility>

#include "ComposeDesktop.h"
#include "ComposeVault.h"
#include "TestSupport.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "XInput.h"
#include "controls/DropForm.h"
#include "mail/ui/ComposeEntry.h"
#include "mail/ui/ComposeHTMLEdit.h"
#include "mail/ui/MessageEditForm.h"
#include "mail/ui/MessageForm.h"
#include "model/items/Attachment.h"
#include "relations/attachments/AttachmFrame2.h"

using namespace ZelkTest;

// An attachment dragged with the X pointer from a received message's window onto a compose
// window: a new message takes it, the answer to that very message does not.
namespace
{
class AttachmentDragOnDesktop : public TComposeDesktopTest
{
protected:
  void TearDown() override
  {
    CloseMessages();
    TComposeDesktopTest::TearDown();
  }

  // Presses on the chip, moves over the target's point in steps and lets go, all from another process:
  // while the drag runs the program is in the drag's own loop and the test cannot send input.
  static void DragChipOnto(const QWidget* Chip, const QWidget* Target, QPoint At)
  {
    const QPoint From = Device(Chip, Chip->rect().center());
    const QPoint To = Device(Target, At);
    QString Script = QStringLiteral("xdotool mousemove %1 %2; sleep 0.2; xdotool mousemove --sync %3 %4; "
                                    "sleep 0.3; xdotool mousedown 1; sleep 0.3; ")
                       .arg(From.x() + 1)
                       .arg(From.y())
                       .arg(From.x())
                       .arg(From.y());
    for (int Step = 1; Step <= 8; ++Step)
    {
      const QPoint At = From + (To - From) * Step / 8;
      Script += QStringLiteral("xdotool mousemove %1 %2; sleep 0.15; ").arg(At.x()).arg(At.y());
    }
    Script += QStringLiteral("xdotool mousemove %1 %2; sleep 0.5; xdotool mouseup 1").arg(To.x() + 3).arg(To.y() + 3);
    QProcess Driver;
    Driver.start("bash", {"-c", Script});
    ASSERT_TRUE(SpinUntil([&] { return Driver.state() == QProcess::NotRunning; }, 30000));
    QTest::qWait(500);
  }

  // A received message with a body of BodyType and the attachment "plan.txt", stored in the
  // account's Inbox and shown in its window at the left of the screen with its chip ready.
  TMessageForm* ShowReceived(const TComposeAccount& Home, const QByteArray& BodyType, const QByteArray& Body)
  {
    const int64_t Received = StoreComposeMessage(
      Vault.DB(), Home.idAccount, Home.Inbox,
      "From: Bo <bo@x.example>\r\nTo: ann@home.example\r\nSubject: Plans\r\nMessage-ID: <p1@x.example>\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: " +
        BodyType + "\r\n\r\n" + Body +
        "\r\n--b\r\nContent-Type: text/plain; name=\"plan.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"plan.txt\"\r\n\r\nstep one\r\n--b--\r\n");
    TMessageForm* Shown = ShowMailMessage(Vault.DB(), Received);
    if (!Shown)
      return nullptr;
    Shown->setGeometry(20, 40, 560, 420);
    const bool Ready = ShowActive(Shown) && SpinUntil([&] { return Shown->AttachmFilesFrame1->Chips().size() == 1; });
    return Ready ? Shown : nullptr;
  }

  static QStringList Attached(TMessageEditForm& Form)
  {
    QStringList Names;
    for (int I = 0; I < Form.Attachments()->Count(); ++I)
      if ((*Form.Attachments())[I]->FCID.isEmpty())
        Names << (*Form.Attachments())[I]->GetFileName();
    return Names;
  }

  TTestLanguage Language{{416}, {{6212, "On %s at %s, %s wrote:"}}};
  TTestPrompt Prompt;
  // The private folder the dragged files are made in.
  TempDir Private;
  const QString FTemp = std::exchange(Params::TempFolder, Private.Path() + '/');
  ~AttachmentDragOnDesktop() override { Params::TempFolder = FTemp; }
};
}  // namespace

TEST_F(AttachmentDragOnDesktop, ANewMessageTakesADraggedAttachmentAndTheAnswerToItsMessageRefusesIt)
{
  const TComposeAccount Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.example"}});
  TMessageForm* Shown = ShowReceived(Home, "text/plain", "The plan is attached.");
  ASSERT_NE(Shown, nullptr);
  const int64_t Received = Shown->Message()->GetidItem();
  QWidget* Chip = Shown->AttachmFilesFrame1->Chips().front();

  TMessageEditForm* Written = EditMailMessage(Vault.DB(), Home.idAccount, rtNone, {}, 0, 0);
  ASSERT_NE(Written, nullptr);
  ASSERT_TRUE(Written->GetHTMLEd()->WaitReady());
  Written->setGeometry(620, 40, 600, 460);
  ASSERT_TRUE(ShowActive(Written));
  // Onto the lower part of the body, which attaches what it is given.
  const auto Lower = [](TMessageEditForm* Form) {
    return QPoint(Form->GetHTMLEd()->width() / 2, Form->GetHTMLEd()->height() * 3 / 4);
  };

  // The file cannot be made (no private folder to make it in): the user is told, the window
  // takes nothing and goes on. The browser editor, offered the empty list, ended the program.
  const QString Temp = Params::TempFolder;
  Params::TempFolder.clear();
  DragChipOnto(Chip, Written->GetHTMLEd(), Lower(Written));
  Params::TempFolder = Temp;
  EXPECT_TRUE(SpinUntil([&] { return Prompt.Messages.size() == 1; })) << Prompt.Messages.join('|').toStdString();
  EXPECT_TRUE(Attached(*Written).isEmpty());
  EXPECT_FALSE(Written->FDropAttachForm->isVisible());

  DragChipOnto(Chip, Written->GetHTMLEd(), Lower(Written));
  EXPECT_TRUE(SpinUntil([&] { return Attached(*Written) == QStringList{"plan.txt"}; }))
    << Attached(*Written).join(',').toStdString();
  ShootWidget(Written, "attachment-dragged-into-compose");

  TMessageEditForm* Answer = EditMailMessage(Vault.DB(), Home.idAccount, rtReply, {}, 0, Received);
  ASSERT_NE(Answer, nullptr);
  ASSERT_TRUE(Answer->GetHTMLEd()->WaitReady());
  Answer->setGeometry(620, 40, 600, 460);
  ASSERT_TRUE(ShowActive(Answer));
  DragChipOnto(Chip, Answer->GetHTMLEd(), Lower(Answer));
  QTest::qWait(1000);
  EXPECT_TRUE(Attached(*Answer).isEmpty()) << Attached(*Answer).join(',').toStdString();
  EXPECT_EQ(Attached(*Written), QStringList{"plan.txt"}) << "the first window keeps what it took";
}

// The message's own body lies over its strip: a chip dragged across it whose file cannot be made
// leaves the window as it was. The browser engine showing the body asked for the files and,
// given none, ended the program; the window, which refuses its message's own attachments, asks
// for none.
TEST_F(AttachmentDragOnDesktop, AChipDraggedOverItsOwnMessageLeavesTheWindowAsItWas)
{
  const TComposeAccount Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.example"}});
  TMessageForm* Shown = ShowReceived(Home, "text/html", "<p>The plan is attached.</p>");
  ASSERT_NE(Shown, nullptr);
  QWidget* Chip = Shown->AttachmFilesFrame1->Chips().front();
  const QString Temp = Params::TempFolder;
  Params::TempFolder.clear();
  DragChipOnto(Chip, Shown, QPoint(Shown->width() / 2, Shown->height() / 2));
  Params::TempFolder = Temp;
  QTest::qWait(500);
  EXPECT_TRUE(Prompt.Messages.isEmpty()) << Prompt.Messages.join('|').toStdString();
  EXPECT_EQ(Shown->AttachmFilesFrame1->Chips().size(), 1);
  EXPECT_TRUE(Shown->isVisible());
}
