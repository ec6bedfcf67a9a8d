/*
 * Decides which tool buttons show a caption at the bar's current width. The first ToolBarRisize
 * works on plain numbers and only changes the WithText flags; the one for a QToolBar measures the
 * real buttons, calls it and applies the result. One call either removes captions or restores
 * them, never both.
 */
#include "controls/ToolBarFit.h"

#include "foundation/ui/Scaling.h"

#include <QAction>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <numeric>

namespace
{
// The gap a bar keeps free before an item gets its caption back, at 96 dpi.
constexpr int CaptionGap = 12;

int Needed(const std::vector<TToolBarFitItem>& Items, int Others)
{
  return std::accumulate(Items.begin(), Items.end(), Others, [](int Sum, const TToolBarFitItem& Item) {
    return Sum + (Item.WithText ? Item.TextWidth : Item.ImageWidth);
  });
}
}

void ToolBarRisize(std::vector<TToolBarFitItem>& Items, int Available, int Others, int Gap)
{
  if (Available < Needed(Items, Others))
  {
    // The width is summed again before each step. With 20 pixels of others and three items of 70
    // with text and 24 without, 230 are needed; at 200 available only the last caption goes,
    // leaving 184.
    for (auto Item = Items.rbegin(); Item != Items.rend() && Available < Needed(Items, Others); ++Item)
      Item->WithText = false;
    return;
  }
  for (TToolBarFitItem& Item : Items)
  {
    const int Need = Needed(Items, Others);
    if (Need >= Available)
      return;
    if (Item.WithText || !Item.Widens)
      continue;
    // In the same example the caption returns only from 242 pixels (184 + 46 + a gap of 12),
    // though it is lost below 230. Returning here, rather than trying narrower items further on,
    // keeps captions coming back from left to right.
    if (Available < Item.TextWidth - Item.ImageWidth + Need + Gap)
      return;
    Item.WithText = true;
  }
}

void ToolBarRisize(QToolBar& Bar, const QList<QAction*>& Items)
{
  QList<QToolButton*> Buttons;
  std::vector<TToolBarFitItem> Fit;
  int Shown = 0;
  for (QAction* Action : Items)
  {
    auto* Button = qobject_cast<QToolButton*>(Bar.widgetForAction(Action));
    if (!Button || !Action->isVisible())
      continue;
    // Each button is measured in both styles and then put back to its own, because the layout's
    // size hint taken below must match the widths summed in Shown.
    const Qt::ToolButtonStyle Was = Button->toolButtonStyle();
    TToolBarFitItem Item;
    Item.WithText = Was != Qt::ToolButtonIconOnly;
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Item.ImageWidth = Button->sizeHint().width();
    Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Item.TextWidth = Button->sizeHint().width();
    Button->setToolButtonStyle(Was);
    Shown += Item.WithText ? Item.TextWidth : Item.ImageWidth;
    Buttons << Button;
    Fit.push_back(Item);
  }
  // What the bar needs beside these buttons: its margins, its other items and the spacing.
  Bar.layout()->invalidate();
  const int Others = Bar.layout()->sizeHint().width() - Shown;
  ToolBarRisize(Fit, Bar.width(), Others, SPix(&Bar, CaptionGap));
  for (qsizetype I = 0; I < Buttons.size(); ++I)
  {
    const Qt::ToolButtonStyle Style = Fit[size_t(I)].WithText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    // Sets the style only where it differs, so a resize that changes nothing does not cause
    // another layout.
    if (Buttons[I]->toolButtonStyle() != Style)
      Buttons[I]->setToolButtonStyle(Style);
  }
}
