#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <array>

class QCheckBox;
class QGroupBox;
class QPushButton;

// Which sides of the selected cells draw their border. A side the cells do not agree on starts
// grey, and a grey side is left as each cell has it.
class TfrmRVVisibleSides : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVVisibleSides(QWidget* owner);

  // Left, top, right, bottom: drawn or not, and whether that is the same for all.
  void SetSides(const std::array<bool, 4>& sides, const std::array<bool, 4>& defined);
  void GetSides(std::array<bool, 4>& sides, std::array<bool, 4>& defined) const;

  QGroupBox* gb;
  QCheckBox* cbTop;
  QCheckBox* cbLeft;
  QCheckBox* cbRight;
  QCheckBox* cbBottom;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  std::array<QCheckBox*, 4> Boxes() const { return {cbLeft, cbTop, cbRight, cbBottom}; }
};
