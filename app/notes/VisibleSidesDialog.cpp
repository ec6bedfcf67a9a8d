/*
 * Edits four border sides as check boxes with three states, grey standing for a side without a
 * common value. SetSides turns each pair of flags into a state and GetSides turns it back. Both go
 * through Boxes, whose order of left, top, right, bottom has to match the callers' arrays; the
 * order in which the boxes are created or laid out does not matter.
 */
#include "app/notes/VisibleSidesDialog.h"

#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 3770;
constexpr int GroupText = /*lang*/ 3722;
constexpr int TopText = /*lang*/ 3772;
constexpr int LeftText = /*lang*/ 3773;
constexpr int RightText = /*lang*/ 3774;
constexpr int BottomText = /*lang*/ 3775;
}  // namespace

TfrmRVVisibleSides::TfrmRVVisibleSides(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVVisibleSides");
  SetTag(this, -CaptionText);
  gb = new QGroupBox(this);
  gb->setObjectName("gb");
  SetTag(gb, -GroupText);
  cbTop = NewLangCheckBox(gb, "cbTop", TopText);
  cbLeft = NewLangCheckBox(gb, "cbLeft", LeftText);
  cbRight = NewLangCheckBox(gb, "cbRight", RightText);
  cbBottom = NewLangCheckBox(gb, "cbBottom", BottomText);
  // The boxes stand where their sides are.
  auto* grid = new QGridLayout(gb);
  grid->addWidget(cbTop, 0, 1, Qt::AlignCenter);
  grid->addWidget(cbLeft, 1, 0);
  grid->addWidget(cbRight, 1, 2);
  grid->addWidget(cbBottom, 2, 1, Qt::AlignCenter);
  // With three states the user can click a side back to grey after ticking it. Until SetSides is
  // called all sides are grey.
  for (QCheckBox* box : Boxes())
  {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
  }
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gb);
  layout->addStretch(1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);
}

// defined is tested first, so the value in sides has no effect for an undefined side: true with
// defined false still shows grey.
void TfrmRVVisibleSides::SetSides(const std::array<bool, 4>& sides, const std::array<bool, 4>& defined)
{
  const std::array<QCheckBox*, 4> boxes = Boxes();
  for (size_t side = 0; side < 4; ++side)
    boxes[side]->setCheckState(!defined[side] ? Qt::PartiallyChecked : sides[side] ? Qt::Checked : Qt::Unchecked);
}

void TfrmRVVisibleSides::GetSides(std::array<bool, 4>& sides, std::array<bool, 4>& defined) const
{
  const std::array<QCheckBox*, 4> boxes = Boxes();
  for (size_t side = 0; side < 4; ++side)
  {
    // A grey side gives false in both arrays, so sides means something only where defined is true.
    sides[side] = boxes[side]->checkState() == Qt::Checked;
    defined[side] = boxes[side]->checkState() != Qt::PartiallyChecked;
  }
}
