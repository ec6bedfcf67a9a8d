/*
 * Stores the face and text colours of a tab strip and repaints the strip when one changes. The
 * setters of both classes pass their field by reference through Store to the shared StoreColor,
 * which needs the control to outlive the colour object.
 */
#include "controls/tabs/TabColors.h"

#include "controls/tabs/CustomTabControl.h"

namespace
{
// A changed colour repaints the control.
void StoreColor(TZELKCustomTabControl& control, TColor& field, TColor value)
{
  // Setting the colour already held must not cost a repaint.
  if (field == value)
    return;
  field = value;
  control.InvalidateControl();
}
}

void TZELKTabColors::Store(TColor& field, TColor value)
{
  StoreColor(FControl, field, value);
}
void TZELKTabColors::SetHighlightBar(TColor value)
{
  Store(FHighlightBar, value);
}
void TZELKTabColors::SetShadow(TColor value)
{
  Store(FShadow, value);
}
void TZELKTabColors::SetUnselected(TColor value)
{
  Store(FUnselected, value);
}

void TZELKTextColors::Store(TColor& field, TColor value)
{
  StoreColor(FControl, field, value);
}
void TZELKTextColors::SetDisabled(TColor value)
{
  Store(FDisabled, value);
}
void TZELKTextColors::SetSelected(TColor value)
{
  Store(FSelected, value);
}
void TZELKTextColors::SetUnselected(TColor value)
{
  Store(FUnselected, value);
}
