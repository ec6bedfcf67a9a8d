#include "controls/tabs/TabColors.h"

#include "controls/tabs/CustomTabControl.h"

void TZELKTabColors::Store(TColor& field, TColor value)
{
  if (field == value)
    return;
  field = value;
  FControl.InvalidateControl();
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
  if (field == value)
    return;
  field = value;
  FControl.InvalidateControl();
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
