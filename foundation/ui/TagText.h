#pragma once

#include "foundation/text/Colors.h"

#include <QString>
#include <cstdint>
#include <QWidget>

// A label that shows tag text and lets its links be clicked. A click on a link raises
// OnURLClick; when nothing listens, the desktop opens the address.
class TTagText : public QWidget
{
  Q_OBJECT

public:
  explicit TTagText(QWidget* parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& caption);
  int LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int spacing);
  TColor URLColor() const { return FURLColor; }
  void SetURLColor(TColor color);
  // The colour links are drawn in: the one set, else blue, light blue on a dark background.
  TColor LinkColor() const;
  Qt::CursorShape JumpCursor() const { return FJumpCursor; }
  void SetJumpCursor(Qt::CursorShape cursor) { FJumpCursor = cursor; }

  // How the text is laid out (DrawText's DT_ flags): wrapped at words unless set otherwise.
  uint32_t DrawFlags() const { return FDrawFlags; }
  void SetDrawFlags(uint32_t flags);

  // The link target under the point (widget coordinates), '' when none.
  QString URLAt(const QPoint& point) const;

signals:
  void OnURLClick(const QString& url);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QString FCaption;
  int FLineSpacing = 2;
  TColor FURLColor = clDefault;
  Qt::CursorShape FJumpCursor = Qt::PointingHandCursor;
  uint32_t FDrawFlags;
};
