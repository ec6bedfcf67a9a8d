#pragma once

#include <QWidget>
#include <functional>

// The small square at the corner of a page's rulers that shows which kind of tab stop the
// ruler sets: left, centred, right or on the decimal point. A click goes on to the next kind,
// after the last back to the first.
class TRVRulerItemSelector : public QWidget
{
  Q_OBJECT

public:
  enum TItem
  {
    riLeftTab,
    riCenterTab,
    riRightTab,
    riDecimalTab,
    riCount
  };

  explicit TRVRulerItemSelector(QWidget* parent = nullptr);

  int ActiveItem() const { return FActiveItem; }
  // A value outside the kinds shows the first.
  void SetActiveItem(int item);
  // The user chose another kind.
  std::function<void()> OnChange;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int FActiveItem = riLeftTab;
};
