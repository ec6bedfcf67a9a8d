#pragma once

#include <QComboBox>
#include <functional>

// The combo box of the event and to-do editors. The editors change its list just before it
// opens (a location typed in joins the history, the edit entry is added) and again once it
// closed, so the box tells both moments; Remeasure lets a list whose rows have heights of their
// own measure every row again after its texts changed.
class TGPComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit TGPComboBox(QWidget* parent = nullptr);

  // Every row measured again by the list's delegate.
  void Remeasure();
  bool DroppedDown() const { return FDroppedDown; }

  void showPopup() override;
  void hidePopup() override;

  std::function<void()> OnDropDown;
  std::function<void()> OnCloseUp;

private:
  bool FDroppedDown = false;
};
