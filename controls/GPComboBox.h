#pragma once

#include <QComboBox>
#include <functional>

// The combo box of the event and to-do editors. The editors change its list just before it
// opens (a location typed in joins the history, the edit entry is added) and again once it
// closed, so the box tells both moments. Its rows may have heights of their own (a suggestion
// with the service's attribution is taller); Remeasure measures every row again after its texts
// changed.
class TGPComboBox : public QComboBox
{
  Q_OBJECT

public:
  explicit TGPComboBox(QWidget* parent = nullptr);

  // An item whose value under this role is 1 carries the attribution of the service its
  // suggestion came from, in a strip at its bottom.
  static constexpr int AttributionRole = Qt::UserRole + 1;
  // The attribution's text.
  QString AttributionText;

  // The rows take the heights their contents ask (the location boxes).
  void SetVariableRows();
  // Every row measured again by the list's delegate.
  void Remeasure();
  bool DroppedDown() const { return FDroppedDown; }

  void showPopup() override;
  void hidePopup() override;

  std::function<void()> OnDropDown;
  // Once the list closed and its choice, if any, was taken (from the event loop).
  std::function<void()> OnCloseUp;

private:
  bool FDroppedDown = false;
};
