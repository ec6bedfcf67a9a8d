#pragma once

#include <QWidget>
#include <functional>

class TMyTimeCombo;

// The drop-down of the time box: hour cells, minute cells in steps of five, AM and PM in the
// 12-hour display, and the Now, None and OK buttons when they have captions. A click sets the
// hour or the minute and keeps it open; a double click or a button closes it.
class TTimeSelector : public QWidget
{
  Q_OBJECT

public:
  explicit TTimeSelector(TMyTimeCombo* combo);

  int HoursValue() const { return FHoursValue; }
  int MinutesValue() const { return FMinutesValue; }
  // Clamped; a value equal to the shown one changes nothing while the box shows a time.
  void SetHoursValue(int value);
  void SetMinutesValue(int value);
  // Both at once without reporting (the no-time state).
  void SetValuesSilently(int hours, int minutes);
  // The size and formats for the next opening.
  void CalcSize();
  bool Is12Hour() const;

  QString HoursChar = QStringLiteral("H");
  QString MinutesChar = QStringLiteral("M");
  std::function<void()> OnHoursChanged;
  std::function<void()> OnMinutesChanged;

  // Areas, in the selector's coordinates.
  QRect HourCellRect(int i) const;
  QRect MinuteCellRect(int i) const;
  QRect AMRect() const;
  QRect PMRect() const;
  QRect OKRect() const;
  QRect NoneRect() const;
  QRect NowRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int S(int pixels) const;
  int ButtonTextWidth(const QString& caption) const;
  QRect Edges(int left, int top, int right, int bottom) const;
  void DoubleClickAction();
  bool ShowsTime() const;

  TMyTimeCombo* FCombo;
  int HWidth = 0;
  bool CanClose = false;
  int FHoursValue = 0;
  int FMinutesValue = 0;
  QPoint FMouse{-1, -1};
};
