#pragma once

#include <QList>

class QLabel;
class QPushButton;
class QWidget;

// Hand-made layouts of the small prompts: sizes given at 96 dpi go through
// SPix.
namespace DialogLayout
{
// Space between the window edge and its controls, and between rows.
int Margin();
int Gap();
// The height of a row of buttons.
int ButtonHeight(const QList<QPushButton*>& buttons);
// Places the visible buttons in one row whose right edge is right, top at top,
// each as wide as its text needs but no narrower than the usual button.
void PlaceButtons(const QList<QPushButton*>& buttons, int right, int top);
// The height a word-wrapped label needs at the given width (0 for an empty
// label).
int WrappedHeight(const QLabel* label, int width);
}  // namespace DialogLayout
