#pragma once

#include <QTextOption>
#include <QWidget>

class QPainter;
#include <functional>

// A ruler beside a page: the page's scale in centimetres or inches (by the user's locale), the
// page's margins shaded, and the margins dragged with the mouse. Along a horizontal ruler the
// margins are the left and right ones; along a vertical one the top margin. Positions are page
// pixels at 96 dpi; Scale turns them into the ruler's pixels and Offset is where the page
// starts on the ruler.
class TSclRVRuler : public QWidget
{
  Q_OBJECT

public:
  explicit TSclRVRuler(Qt::Orientation orientation, QWidget* parent = nullptr);

  Qt::Orientation Orientation() const { return FOrientation; }
  // The page's length along the ruler, and its margins from either end.
  void SetPage(double length, double startMargin, double endMargin);
  void SetView(double scale, double offset);
  double PageLength() const { return FLength; }
  double StartMargin() const { return FStart; }
  double EndMargin() const { return FEnd; }
  // Whether the user's measures are inches rather than centimetres.
  bool Inches() const { return FInches; }

  // The paragraph's indents along a horizontal ruler, from the text's edges: its left and right
  // indents and its first line's indent from the left one. Hidden until set.
  void SetIndents(double left, double firstLine, double right);
  double LeftIndent() const { return FIndentLeft; }
  double FirstLineIndent() const { return FIndentFirst; }
  double RightIndent() const { return FIndentRight; }

  // The paragraph's tab stops along a horizontal ruler, from the text's left edge; shown with
  // its indents. A click on the ruler's text column places a stop of the kind set here, a stop
  // is dragged along, and dragged off the ruler it goes.
  void SetTabs(const QList<QTextOption::Tab>& tabs);
  const QList<QTextOption::Tab>& Tabs() const { return FTabs; }
  void SetTabKind(QTextOption::TabType kind) { FTabKind = kind; }
  // A tab stop was placed, moved or removed.
  std::function<void()> OnTabsChanged;

  // A margin was dragged and let go.
  std::function<void()> OnMarginChanged;
  // An indent was dragged and let go.
  std::function<void()> OnIndentChanged;

  QSize sizeHint() const override;

  // The density the ruler's own sizes are drawn at (its thickness, marks, numbers, how near the
  // mouse grips): thought out at 96 pixels per inch and grown with a screen set to larger
  // fonts, as the page's text grows. The screen's logical density unless set.
  void SetPixelsPerInch(double pixelsPerInch);
  double PixelsPerInch() const { return FPixelsPerInch; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  enum TDrag
  {
    dNone,
    dStart,
    dEnd,
    dIndentLeft,
    dIndentFirst,
    dIndentRight,
    dTab
  };
  double Along(const QPointF& point) const;
  // A size at 96 pixels per inch at the ruler's density.
  double Px(double pixels) const { return pixels * FPixelsPerInch / 96.0; }
  void UpdateThickness();
  double ToRuler(double page) const { return FOffset + page * FScale; }
  TDrag Grip(const QPointF& point) const;
  void PaintIndents(QPainter& painter) const;
  void PaintTabs(QPainter& painter) const;
  int TabAt(const QPointF& point) const;
  bool OffRuler(const QPointF& point) const;

  Qt::Orientation FOrientation;
  bool FInches;
  double FPixelsPerInch;
  double FLength = 0, FStart = 0, FEnd = 0;
  double FScale = 1, FOffset = 0;
  TDrag FDrag = dNone;
  bool FIndents = false;
  double FIndentLeft = 0, FIndentFirst = 0, FIndentRight = 0;
  QList<QTextOption::Tab> FTabs;
  QTextOption::TabType FTabKind = QTextOption::LeftTab;
  // The stop being dragged, and whether it is off the ruler, to go when let go there.
  int FTab = -1;
  bool FTabOff = false;
};
