/*
 * Drives a drag from its start to its end without a desktop drag taking place. StartDrag hands its
 * mime data to OnExecDrag, which the tests fill with a lambda that plays the target; reading that
 * data is what makes the dropper call OnDropUp for the files, and OnEndDrag follows whatever the
 * outcome. The remaining tests check the byte layout of the dropped-files block and the timing
 * that turns a press into a drag, first with times passed in and then with mouse events and a
 * clock moved by hand.
 */
#include "controls/Dropper.h"

#include "TestClock.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace
{
// A dropper whose drags are answered by a stand-in target: one that takes the drop asks for
// the file list (twice, as some do); one that refuses asks for nothing.
struct TDropperRun
{
  // The hooks capture this, so a run has to stay where it was constructed.
  explicit TDropperRun(bool targetTakes)
  {
    Dropper.OnDropUp = [this](QStringList& files) {
      ++DropUps;
      files << "/tmp/a b.txt"
            << "/tmp/c.txt";
    };
    Dropper.OnEndDrag = [this] { ++Ends; };
    Dropper.OnExecDrag = [this, targetTakes](QMimeData* data) {
      // The hook owns the data it is given, so it is freed on the refusing path as well.
      std::unique_ptr<QMimeData> owned(data);
      DroppingDuring = Dropper.IsDropping();
      ++Execs;
      if (!targetTakes)
        return Qt::IgnoreAction;
      // Two reads in different forms, yet the tests expect DropUps to stay at 1.
      UriList = owned->data("text/uri-list");
      Urls = owned->urls();
      return Qt::CopyAction;
    };
  }

  TDropper Dropper;
  int DropUps = 0, Ends = 0, Execs = 0;
  bool DroppingDuring = false;
  QByteArray UriList;
  QList<QUrl> Urls;
};

// Qt names no changed button on a move, so a held button appears only in buttons; a release passes
// the state after it, NoButton.
void Mouse(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
  QMouseEvent event(type, at, target.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &event);
}
}

TEST(DropperTest, TheFilesAreAskedForOnceWhenTheTargetTakesTheDrop)
{
  TDropperRun run(true);
  run.Dropper.StartDrag(nullptr);
  EXPECT_EQ(run.DropUps, 1);
  // The space is percent-encoded and each line ends in CR LF, the last one too.
  EXPECT_EQ(run.UriList, "file:///tmp/a%20b.txt\r\nfile:///tmp/c.txt\r\n");
  EXPECT_EQ(run.Urls, QList<QUrl>({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c.txt")}));
  // Noted inside the hook, because the flag is already down again once StartDrag returns.
  EXPECT_TRUE(run.DroppingDuring);
  EXPECT_FALSE(run.Dropper.IsDropping());
  EXPECT_EQ(run.Ends, 1);
}

TEST(DropperTest, ARefusedOrDisabledDragNeverAsksForFilesAndAlwaysEnds)
{
  {
    TDropperRun run(false);
    run.Dropper.StartDrag(nullptr);
    EXPECT_EQ(run.Execs, 1);
    EXPECT_EQ(run.DropUps, 0);
    EXPECT_EQ(run.Ends, 1);
  }
  {
    TDropperRun run(true);
    run.Dropper.Enabled = false;
    run.Dropper.StartDrag(nullptr);
    EXPECT_EQ(run.Execs, 0) << "cancelled at once";
    EXPECT_EQ(run.DropUps, 0);
    EXPECT_EQ(run.Ends, 1);
  }
  {
    TDropperRun run(true);
    // Replaces the hook set by the constructor, so it must free the data itself before throwing.
    run.Dropper.OnExecDrag = [](QMimeData* data) -> Qt::DropAction {
      delete data;
      throw std::runtime_error("drag failed");
    };
    EXPECT_THROW(run.Dropper.StartDrag(nullptr), std::runtime_error);
    EXPECT_EQ(run.Ends, 1) << "the end is reported before the failure reaches the caller";
    EXPECT_FALSE(run.Dropper.IsDropping());
  }
}

TEST(DropperTest, TwoPathsOfEightAndFourCharactersMakeAFiftyByteDropFilesBlock)
{
  // A 20-byte head, then 8 + 1 + 4 + 1 + 1 = 15 UTF-16 units of 2 bytes: 20 + 30 = 50.
  const QByteArray block = BuildDropFilesBlock({"C:\\a.txt", "b.md"});
  ASSERT_EQ(block.size(), 50);
  auto field = [&](int offset) { return qFromLittleEndian<qint32>(block.constData() + offset); };
  EXPECT_EQ(field(0), 20);
  EXPECT_EQ(field(4), 100);
  EXPECT_EQ(field(8), 100);
  EXPECT_EQ(field(12), -1);
  EXPECT_EQ(field(16), -1);
  // The explicit length of 15 keeps the embedded nulls; without it the string would end after the
  // first path.
  const QString list = QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData() + 20), 15);
  EXPECT_EQ(list, QString("C:\\a.txt") + QChar(0) + "b.md" + QChar(0) + QChar(0));
  // No paths still leave the closing null: 20 + 2 = 22.
  EXPECT_EQ(BuildDropFilesBlock({}).size(), 22);
}

TEST(DragDetectTest, AMoveOutOfTheRectangleCountsOnlyAfter200MsAndHoldingStillFor500MsStarts)
{
  const int far = QApplication::startDragDistance() + 1;
  TDragDetect detect;
  detect.Press({10, 10}, 1000);
  EXPECT_FALSE(detect.Move({10 + far, 10}, 1150)) << "within 200 ms";
  EXPECT_TRUE(detect.Active());
  // 1200 - 1000 is exactly 200 ms, which already counts, and reporting the drag ends the
  // detection.
  EXPECT_TRUE(detect.Move({10 + far, 10}, 1200));
  EXPECT_FALSE(detect.Active());

  detect.Press({10, 10}, 0);
  EXPECT_FALSE(detect.Move({11, 11}, 300)) << "inside the rectangle";
  // Even a small move restarts the hold: 700 - 300 = 400 is too short, 800 - 300 = 500 is enough.
  EXPECT_FALSE(detect.Hold(700)) << "the move came 400 ms ago";
  EXPECT_TRUE(detect.Hold(800));

  detect.Press({10, 10}, 0);
  detect.Cancel();
  EXPECT_FALSE(detect.Hold(5000));
  EXPECT_FALSE(detect.Move({10 + far, 10}, 5000));
}

TEST(DragDetectTest, AWatchedControlStartsItsDragByTheClock)
{
  ZelkTest::TTestClock clock;
  QWidget control;
  control.resize(100, 40);
  TDragDetector detector;
  int drags = 0;
  detector.Watch(control, [&] { ++drags; });
  const QPoint at(10, 10), away = at + QPoint(QApplication::startDragDistance() + 1, 0);

  Mouse(control, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(control, QEvent::MouseMove, away, Qt::LeftButton);
  EXPECT_EQ(drags, 0) << "a jitter right after the press";
  clock.Advance(200);
  Mouse(control, QEvent::MouseMove, away + QPoint(1, 0), Qt::LeftButton);
  EXPECT_EQ(drags, 1);
  Mouse(control, QEvent::MouseButtonRelease, away, Qt::NoButton);

  Mouse(control, QEvent::MouseButtonPress, at, Qt::LeftButton);
  clock.Advance(499);
  // Called directly, so the 499 and 500 ms marks are met exactly, without real waiting.
  detector.CheckHold();
  EXPECT_EQ(drags, 1);
  clock.Advance(1);
  detector.CheckHold();
  EXPECT_EQ(drags, 2) << "held still for half a second";

  // A released button starts nothing, also later.
  Mouse(control, QEvent::MouseButtonPress, at, Qt::LeftButton);
  Mouse(control, QEvent::MouseButtonRelease, at, Qt::NoButton);
  clock.Advance(1000);
  detector.CheckHold();
  // The event says the left button is down, but the release has already ended the detection.
  Mouse(control, QEvent::MouseMove, away, Qt::LeftButton);
  EXPECT_EQ(drags, 2);
}
