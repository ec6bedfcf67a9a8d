#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QTimer>
#include <functional>

class QMimeData;
class QWidget;

// Drags files out of the program into other applications: the drag offers a file list
// ("text/uri-list") and asks its host for the files only when a target takes the drop, so
// hovering and cancelling write nothing.
class TDropper : public QObject
{
  Q_OBJECT

public:
  explicit TDropper(QObject* parent = nullptr);

  // A drag started while it is false is cancelled at once.
  bool Enabled = true;
  // Called once, when the target first asks for the files; the handler adds their full paths.
  std::function<void(QStringList& files)> OnDropUp;
  // Called when the drag has ended, in every case.
  std::function<void()> OnEndDrag;
  // Runs the drag of the data (taking it over) and answers the action the target took; by
  // default a copy drag of the desktop from the source widget.
  std::function<Qt::DropAction(QMimeData* data)> OnExecDrag;

  bool IsDropping() const { return FIsDropping; }
  // Runs one drag from source until the user drops or cancels.
  void StartDrag(QWidget* source);
  // The drag's data: the file list, made on the first request for it.
  QMimeData* MakeMimeData();

private:
  bool FIsDropping = false;
};

// The shell's DROPFILES block of a file list (for a desktop that takes files in that form):
// five little-endian 32-bit fields (offset of the list 20, the drop point, the non-client and
// wide-character flags), then each path in UTF-16 with a zero, and one more zero.
QByteArray BuildDropFilesBlock(const QStringList& paths, QPoint dropPoint = QPoint(100, 100), bool nonClient = true);

// When a press on a control becomes a drag: the pointer leaves the drag rectangle around the
// press (the platform's drag distance) once 200 ms have passed, or is held still for 500 ms.
// Times come from the program's clock.
class TDragDetect
{
public:
  static constexpr int MinimumMSecs = 200;
  static constexpr int HoldMSecs = 500;

  void Press(QPoint at, qint64 now);
  // True when the move starts the drag.
  bool Move(QPoint at, qint64 now);
  // True when the pointer has been held still long enough.
  bool Hold(qint64 now);
  void Cancel() { FActive = false; }
  bool Active() const { return FActive; }

private:
  bool FActive = false;
  QPoint FAt;
  qint64 FStart = 0;
  qint64 FLastInput = 0;
};

// Watches controls for the start of a drag (TDragDetect on their mouse events) and calls the
// control's handler then. Moves that do not start it are kept from the control (a list would
// select what the pointer passes over instead). A double click stays the control's own.
class TDragDetector : public QObject
{
  Q_OBJECT

public:
  explicit TDragDetector(QObject* parent = nullptr);

  // startsAt (optional) tells whether a press at that point may begin a drag.
  void Watch(QWidget& control, std::function<void()> onDrag, std::function<bool(const QPoint& at)> startsAt = {});
  // What the hold timer runs: starts the drag of a control held still long enough.
  void CheckHold();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TWatched
  {
    std::function<void()> OnDrag;
    std::function<bool(const QPoint& at)> StartsAt;
    TDragDetect Detect;
  };
  void Start(TWatched& watched);

  QHash<QObject*, TWatched> FControls;
  QTimer FHoldTimer;
};
