/*
 * Tells a drag from a click on watched controls, and runs drags that carry files. TDragDetector
 * filters the controls' events and feeds position and time to one TDragDetect for each control,
 * which reports a drag after a far enough move or a long enough hold; the control's OnDrag is then
 * called. TDropper runs a drag whose data asks OnDropUp for the paths only when they are read.
 * BuildDropFilesBlock lays paths out as the Windows DROPFILES block.
 */
#include "controls/Dropper.h"

#include "foundation/core/Clock.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QUrl>
#include <QWidget>
#include <QtEndian>

namespace
{
const QString UriListFormat = QStringLiteral("text/uri-list");

qint64 NowMSecs()
{
  return Clock::CurrentDateTime().toMSecsSinceEpoch();
}

// The file list of a drag, made when the target first asks for it (at the drop). The data
// may outlive the drag here: a target can ask after the drag has ended.
class TLazyFilesMimeData : public QMimeData
{
public:
  explicit TLazyFilesMimeData(std::function<QStringList()> files) : FFiles(std::move(files)) {}

  // The format is announced without calling FFiles, so a target can check the type before any file
  // is made.
  QStringList formats() const override { return {UriListFormat}; }
  bool hasFormat(const QString& mimeType) const override { return mimeType == UriListFormat; }

protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override
  {
    if (mimeType != UriListFormat)
      return QVariant();
    if (!FMade)
    {
      // Set before the call, so the handler runs once at most, even if it returns no paths or a
      // request arrives while it runs.
      FMade = true;
      if (FFiles)
        FPaths = FFiles();
    }
    if (type.id() == QMetaType::QByteArray)
    {
      // Percent-encoded file addresses, one a line.
      QByteArray list;
      for (const QString& path : FPaths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
      return list;
    }
    QList<QVariant> urls;
    for (const QString& path : FPaths)
      urls << QUrl::fromLocalFile(path);
    return urls;
  }

private:
  std::function<QStringList()> FFiles;
  mutable bool FMade = false;
  mutable QStringList FPaths;
};
}

TDropper::TDropper(QObject* parent) : QObject(parent) {}

QMimeData* TDropper::MakeMimeData()
{
  // The handler is copied into the data, which may be read when this dropper is already gone.
  return new TLazyFilesMimeData([handler = OnDropUp] {
    QStringList files;
    if (handler)
      handler(files);
    return files;
  });
}

void TDropper::StartDrag(QWidget* source)
{
  FIsDropping = true;
  // Runs on every way out, so OnEndDrag is called even when Enabled is off and no drag took place.
  const auto end = qScopeGuard([this] {
    FIsDropping = false;
    if (OnEndDrag)
      OnEndDrag();
  });
  if (!Enabled)
    return;
  QMimeData* data = MakeMimeData();
  if (OnExecDrag)
  {
    // The handler stands in for the system drag; the data is not deleted here afterwards.
    OnExecDrag(data);
    return;
  }
  auto* drag = new QDrag(source ? static_cast<QObject*>(source) : this);
  // The QDrag takes ownership of the data.
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// A 20-byte header (offset of the list, point, two flags), then each path in UTF-16 with a closing
// zero, and one more zero to end the list. One path of 4 characters gives 20 + 8 + 2 + 2 = 32
// bytes.
QByteArray BuildDropFilesBlock(const QStringList& paths, QPoint dropPoint, bool nonClient)
{
  QByteArray block(20, '\0');
  auto put = [&block](int offset, qint32 value) { qToLittleEndian(value, block.data() + offset); };
  put(0, 20);
  put(4, dropPoint.x());
  put(8, dropPoint.y());
  put(12, nonClient ? -1 : 0);
  put(16, -1);  // wide characters
  for (const QString& path : paths)
  {
    for (QChar c : path)
    {
      char unit[2];
      qToLittleEndian(c.unicode(), unit);
      block.append(unit, 2);
    }
    block.append(2, '\0');
  }
  block.append(2, '\0');
  return block;
}

void TDragDetect::Press(QPoint at, qint64 now)
{
  FActive = true;
  FAt = at;
  FStart = now;
  FLastInput = now;
}

bool TDragDetect::Move(QPoint at, qint64 now)
{
  if (!FActive)
    return false;
  // Any move, however small, restarts the wait that Hold measures.
  FLastInput = now;
  const int distance = QApplication::startDragDistance();
  const bool outside = std::abs(at.x() - FAt.x()) > distance || std::abs(at.y() - FAt.y()) > distance;
  // A move out of the rectangle right after the press is a click's jitter, not a drag.
  if (!outside || now - FStart < MinimumMSecs)
    return false;
  FActive = false;
  return true;
}

bool TDragDetect::Hold(qint64 now)
{
  if (!FActive || now - FLastInput < HoldMSecs)
    return false;
  // Cleared as in Move, so one press reports at most one drag.
  FActive = false;
  return true;
}

TDragDetector::TDragDetector(QObject* parent) : QObject(parent)
{
  FHoldTimer.setSingleShot(true);
  FHoldTimer.setInterval(TDragDetect::HoldMSecs);
  connect(&FHoldTimer, &QTimer::timeout, this, [this] { CheckHold(); });
}

void TDragDetector::Watch(QWidget& control, std::function<void()> onDrag, std::function<bool(const QPoint&)> startsAt)
{
  // Watching a control again replaces its handlers and state; only the first time connects to
  // destroyed, which keeps dead pointers out of the map.
  if (!FControls.contains(&control))
    connect(&control, &QObject::destroyed, this, [this](QObject* gone) { FControls.remove(gone); });
  TWatched watched;
  watched.OnDrag = std::move(onDrag);
  watched.StartsAt = std::move(startsAt);
  FControls.insert(&control, watched);
  control.installEventFilter(this);
}

void TDragDetector::Start(TWatched& watched)
{
  // Stopped first, since the handler may run a whole drag with its own event loop, in which the
  // timer could fire.
  FHoldTimer.stop();
  if (watched.OnDrag)
    watched.OnDrag();
}

void TDragDetector::CheckHold()
{
  const qint64 now = NowMSecs();
  for (auto it = FControls.begin(); it != FControls.end(); ++it)
    if (it->Detect.Hold(now))
    {
      // The handler may end this object's watch of the control: work on a copy.
      TWatched watched = *it;
      Start(watched);
      return;
    }
  // No press was held long enough by the clock, so the timer runs again while one is still active.
  for (const TWatched& watched : FControls)
    if (watched.Detect.Active())
    {
      FHoldTimer.start();
      return;
    }
}

bool TDragDetector::eventFilter(QObject* object, QEvent* event)
{
  auto found = FControls.find(object);
  if (found == FControls.end())
    return QObject::eventFilter(object, event);
  TWatched& watched = *found;
  switch (event->type())
  {
  case QEvent::MouseButtonPress:
  {
    auto& mouse = static_cast<QMouseEvent&>(*event);
    const QPoint at = mouse.position().toPoint();
    const bool button = mouse.button() == Qt::LeftButton || mouse.button() == Qt::RightButton;
    // Without StartsAt a press anywhere on the control may start a drag.
    if (button && (!watched.StartsAt || watched.StartsAt(at)))
    {
      watched.Detect.Press(at, NowMSecs());
      FHoldTimer.start();
    }
    else
      watched.Detect.Cancel();
    // The control still gets the press, so clicking and selecting go on as usual.
    return false;
  }
  case QEvent::MouseMove:
  {
    auto& mouse = static_cast<QMouseEvent&>(*event);
    if (!watched.Detect.Active() || !(mouse.buttons() & (Qt::LeftButton | Qt::RightButton)))
      return false;
    if (watched.Detect.Move(mouse.position().toPoint(), NowMSecs()))
    {
      TWatched copy = watched;
      Start(copy);
    }
    else
      FHoldTimer.start();
    // Moves during the watch are kept from the control, so it does not act on them itself, for
    // instance by extending a selection.
    return true;
  }
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::KeyPress:
    // The second press of a double click is the control's (it opens the file): the move
    // after it starts no drag. Escape, or any key, ends the watch.
    watched.Detect.Cancel();
    return false;
  default: return false;
  }
}
