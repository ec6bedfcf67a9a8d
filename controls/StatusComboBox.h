#pragma once

#include <QComboBox>

// The status box of the item editors, drawn by hand as its list is (DrawLikeStatusCombo): the
// chosen entry's text 6 pixels from the left, vertically centred, grey while the box is
// disabled, within a focus frame while it has the focus.
class TStatusComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit TStatusComboBox(QWidget* Parent = nullptr);
  // The list's items this high (0: as the style has them).
  void SetItemHeight(int Height);

protected:
  void paintEvent(QPaintEvent* Event) override;
};
