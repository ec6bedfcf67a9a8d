#pragma once

#include <QGuiApplication>
#include <QString>
#include <QWidget>

// One drop zone: a labelled rectangle laid over an editor while files are dragged over it,
// one for each way the files can be taken (into the text, attached, linked). The zone under
// the cursor is highlighted; at the drop the host asks each zone whether it was active. Hosts
// make the zones children of a panel of theirs and send them the drag events they get.
//
// Whether the drag still goes on is told by the left mouse button. A drag that comes from
// another program is seen only through its drag events, so the hosts pass the buttons those
// events carry; without them the zone asks the application.
class TDropForm : public QWidget
{
  Q_OBJECT

public:
  explicit TDropForm(QWidget* parent);
  // A hidden zone of the host with its picture and label, a drop target that hands its drag
  // events to the host's event filter.
  static TDropForm* MakeZone(QWidget* host, int iconIndex, const QString& caption);

  // Shows the zone at the rectangle (the parent's coordinates) unless the drag is over (the
  // left button up: then it hides); a visible zone stays where it is.
  void ShowInBounds(int left, int top, int width, int height,
                    Qt::MouseButtons buttons = QGuiApplication::mouseButtons());
  // Every drag step: hides when the drag is over, else the zone is active while the cursor is
  // over it, and repaints when that changes.
  void CheckMouse(Qt::MouseButtons buttons = QGuiApplication::mouseButtons());

  // The zone's picture in DropIconsIL (-1 none) and its label.
  void SetIconIndex(int index) { FIconIndex = index; }
  void SetDropCaption(const QString& caption) { FDropCaption = caption; }
  // The cursor is over this zone: read by the host at the drop.
  bool Active() const { return FActive; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  void DropPBPaint(QPainter& painter);

  int FIconIndex = -1;
  QString FDropCaption;
  bool FActive = false;
};
