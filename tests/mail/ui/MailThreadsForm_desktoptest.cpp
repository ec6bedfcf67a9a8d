#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "TestLanguage.h"
#include "TestSupport.h"
#include "XInput.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MailThreadsForm.h"

using namespace ZelkTest;

// The mail threads window under a window manager, as a check started from a dialog brings it
// up: where it stands, whether it is in front of the program's window, and where the next
// window of the run opens.
namespace
{
class MailThreadsFormOnDesktop : public ::testing::Test
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    TMailThreadsForm::Install();
    Owner.setWindowTitle("Program");
    Owner.setGeometry(60, 50, 720, 420);
    ASSERT_TRUE(ShowActive(&Owner));
  }
  void TearDown() override
  {
    if (OnThreadsDone)
      OnThreadsDone();
    OnShowThreads = {};
    OnThreadStarted = {};
    OnThreadsDone = {};
  }
  // The window manager's stacking order, bottom first, as X window ids.
  static QStringList Stacking()
  {
    const QString Out = RunTool("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    QStringList Ids;
    for (const QString& Id : Out.section('#', 1).split(',', Qt::SkipEmptyParts))
      Ids << QString::number(Id.trimmed().toULongLong(nullptr, 16));
    return Ids;
  }
  static bool Above(const QWidget* Upper, const QWidget* Lower)
  {
    const QStringList Ids = Stacking();
    const qsizetype U = Ids.indexOf(QString::number(Upper->winId()));
    const qsizetype L = Ids.indexOf(QString::number(Lower->winId()));
    return U >= 0 && L >= 0 && U > L;
  }
  // Brings the window up from a modal dialog over the owner, as the account wizard's Finish
  // does, and closes the dialog with Escape; the window once it came up.
  TMailThreadsForm* UpFromADialog()
  {
    QDialog Dialog(&Owner);
    Dialog.setWindowTitle("Wizard");
    Dialog.resize(400, 300);
    bool ShownUnderTheDialog = true;
    QTimer::singleShot(0, [&] {
      SpinUntil([&] { return Dialog.isActiveWindow(); }, 8000);
      TMailThreadsForm::Ensure()->FNoAutoClose = true;
      OnShowThreads();
      QTest::qWait(300);
      ShownUnderTheDialog = TMailThreadsForm::Instance()->isVisible();
      RunTool("xdotool", {"key", "Escape"});
    });
    Dialog.exec();
    EXPECT_FALSE(ShownUnderTheDialog) << "shown where the dialog keeps it from use";
    TMailThreadsForm* Form = TMailThreadsForm::Instance();
    if (Form)
      SpinUntil([&] { return Form->isActiveWindow() && Above(Form, &Owner); }, 8000);
    QTest::qWait(300);
    return Form;
  }

  TTestLanguage Language{{6300, 6302, 6303, 6304}, {{6301, "Account|Task|Progress|Status"}}};
  QMainWindow Owner;
};

TEST_F(MailThreadsFormOnDesktop, ACheckFromADialogBringsTheWindowUpInFrontCentredOnTheProgramAndTheNextOneWhereTheUserLeftIt)
{
  TMailThreadsForm* Form = UpFromADialog();
  ASSERT_TRUE(Form);
  EXPECT_TRUE(Form->isActiveWindow()) << "the window did not get the keyboard";
  EXPECT_TRUE(Above(Form, &Owner)) << "behind the program's window: " << Stacking().join(' ').toStdString();
  ShootWidget(Form, "mail-threads-over-program");
  const QPoint OffCentre = Form->frameGeometry().center() - Owner.frameGeometry().center();
  EXPECT_LE(OffCentre.manhattanLength(), 8) << "off the program's centre by " << OffCentre.x() << "," << OffCentre.y();

  // The user makes it larger; the next window of the run opens there, even from a dialog.
  const QSize Device = QSize(660, 320) * Form->devicePixelRatioF();
  RunTool("xdotool", {"windowsize", "--sync", QString::number(Form->winId()), QString::number(Device.width()),
                      QString::number(Device.height())});
  ASSERT_TRUE(SpinUntil([&] { return Form->width() == 660; }));
  QTest::qWait(200);
  const QRect Left = Form->geometry();
  OnThreadsDone();
  ASSERT_FALSE(TMailThreadsForm::Instance());
  Form = UpFromADialog();
  ASSERT_TRUE(Form);
  EXPECT_TRUE(Above(Form, &Owner));
  const QPoint Moved = Form->geometry().topLeft() - Left.topLeft();
  EXPECT_LE(Moved.manhattanLength(), 4) << "opened " << Moved.x() << "," << Moved.y() << " away";
  EXPECT_EQ(Form->size(), Left.size());
}
}
