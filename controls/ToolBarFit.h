#pragma once

#include <QList>
#include <vector>

class QAction;
class QToolBar;

// One item of a tool bar that fits itself to its width: its width showing its picture alone and
// showing its caption beside it.
struct TToolBarFitItem
{
  int ImageWidth = 0;
  int TextWidth = 0;
  bool WithText = true;
  // Whether a wider bar may give the item its caption back.
  bool Widens = true;
};

// Fits the items to Available pixels, with Others pixels of the bar taken by everything else.
// Too narrow: the right-most items showing a caption lose it, one at a time, until the bar fits
// or none is left. Room to spare: the left-most items without a caption get it back, one at a
// time, while each still leaves Gap pixels free. Items that already fit stay as they are, so a
// bar resized to and fro by a pixel does not flicker between the two looks.
void ToolBarRisize(std::vector<TToolBarFitItem>& Items, int Available, int Others, int Gap);

// The same for the buttons of Items on Bar: each shows its picture alone or beside its caption
// (Qt::ToolButtonIconOnly or Qt::ToolButtonTextBesideIcon), measured by the bar's own buttons.
void ToolBarRisize(QToolBar& Bar, const QList<QAction*>& Items);
