#pragma once

#include "foundation/text/Colors.h"

class TZELKCustomTabControl;

// The colours of the tab faces; a change repaints the owning control.
class TZELKTabColors
{
public:
  explicit TZELKTabColors(TZELKCustomTabControl& control) : FControl(control) {}

  TColor HighlightBar() const { return FHighlightBar; }
  TColor Shadow() const { return FShadow; }
  TColor Unselected() const { return FUnselected; }
  void SetHighlightBar(TColor value);
  void SetShadow(TColor value);
  void SetUnselected(TColor value);

private:
  void Store(TColor& field, TColor value);

  TZELKCustomTabControl& FControl;
  TColor FHighlightBar = clHighlight;
  TColor FShadow = clBtnFace;
  TColor FUnselected = clWindow;
};

// The colours of the tab texts; a change repaints the owning control.
class TZELKTextColors
{
public:
  explicit TZELKTextColors(TZELKCustomTabControl& control) : FControl(control) {}

  TColor Disabled() const { return FDisabled; }
  TColor Selected() const { return FSelected; }
  TColor Unselected() const { return FUnselected; }
  void SetDisabled(TColor value);
  void SetSelected(TColor value);
  void SetUnselected(TColor value);

private:
  void Store(TColor& field, TColor value);

  TZELKCustomTabControl& FControl;
  TColor FDisabled = clGrayText;
  TColor FSelected = clBtnText;
  TColor FUnselected = clBtnText;
};
