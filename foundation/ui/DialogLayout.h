#pragma once

#include <QList>

class QDialog;
class QHBoxLayout;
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
// A push button named name that closes the dialog with result; tag is the caption's text
// id as SetTag takes it.
QPushButton* AddButton(QDialog* dialog, const char* name, int tag, int result);
// The OK (the default button) and Cancel buttons most prompts end with.
void AddOKCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);
// The row of buttons at the foot of a dialog laid out by Qt layouts: the buttons in order at
// its right end, and a control of the dialog's own (if any) at its left end.
QHBoxLayout* ButtonRow(const QList<QPushButton*>& buttons, QWidget* left = nullptr);
// The height a word-wrapped label needs at the given width (0 for an empty
// label).
int WrappedHeight(const QLabel* label, int width);
}  // namespace DialogLayout
