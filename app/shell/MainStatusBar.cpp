#include "app/shell/MainStatusBar.h"

#include "foundation/ui/Scaling.h"

#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent)
{
  setObjectName("StatusBar1");
  setSizeGripEnabled(false);
  // The panels are placed by hand in the room the bar gives their row: a layout would add
  // their widths up into a minimum width, which the window would then have to grow to.
  FRow = new QWidget(this);
  FRow->setObjectName("StatusPanels");
  FRow->installEventFilter(this);
  for (int i = 0; i < PanelCount; ++i)
  {
    FPanels[i] = new QLabel(FRow);
    FPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    FPanels[i]->setTextFormat(Qt::PlainText);
  }
  // The content of panels 1 and 2 starts 8 px, that of panel 4 9 px from the panel's edge.
  FPanels[1]->setIndent(8);
  FPanels[2]->setIndent(8);
  FPanels[4]->setIndent(9);
  FPanels[3]->installEventFilter(this);
  addWidget(FRow, 1);
  Arrange();
}

QString TMainStatusBar::Caption(int panel) const
{
  return FCaptions[panel];
}

void TMainStatusBar::SetCaption(int panel, const QString& text)
{
  if (FCaptions[panel] == text)
    return;
  FCaptions[panel] = text;
  // Panels 1 and 2 are as wide as their captions; the others share what is left.
  Arrange();
}

void TMainStatusBar::ShowCaption(int panel)
{
  QLabel* label = FPanels[panel];
  const int room = std::max(0, label->width() - label->indent() - 4);
  const QString shown = label->fontMetrics().elidedText(FCaptions[panel], Qt::ElideRight, room);
  if (label->text() != shown)
    label->setText(shown);
}

QString TMainStatusBar::Hint(int panel) const
{
  return FPanels[panel]->toolTip();
}

void TMainStatusBar::SetHint(int panel, const QString& text)
{
  if (FPanels[panel]->toolTip() != text)
    FPanels[panel]->setToolTip(text);
}

int TMainStatusBar::PanelWidth(int panel) const
{
  return FPanels[panel]->isHidden() ? 0 : FPanels[panel]->width();
}

TMainStatusBar::TWidths TMainStatusBar::Widths(int clientWidth, int caption1Width, int panel4Width, int dpi,
                                               int caption2Width)
{
  TWidths widths{};
  widths[5] = SPix(10, dpi);
  widths[1] = caption1Width > 0 ? caption1Width + SPix(18, dpi) : 0;
  widths[2] = caption2Width > 0 ? caption2Width + SPix(18, dpi) : 0;
  widths[4] = panel4Width;
  int others = 0;
  for (int i = 0; i < PanelCount; ++i)
    if (i != 3)
      others += widths[i];
  if (others > clientWidth)
  {
    int excess = others - clientWidth;
    for (int panel : {1, 2})
    {
      const int given = std::min(excess, widths[panel]);
      widths[panel] -= given;
      excess -= given;
    }
  }
  else
    widths[3] = clientWidth - others;
  return widths;
}

void TMainStatusBar::Arrange()
{
  // The row is as high as a line of the bar's font; its width is whatever the bar gives.
  const int height = FPanels[1]->fontMetrics().height() + 4;
  if (FRow->minimumHeight() != height)
    FRow->setMinimumHeight(height);
  const int caption1 = FCaptions[1].isEmpty() ? 0 : FPanels[1]->fontMetrics().horizontalAdvance(FCaptions[1]);
  const int caption2 = FCaptions[2].isEmpty() ? 0 : FPanels[2]->fontMetrics().horizontalAdvance(FCaptions[2]);
  const TWidths widths = Widths(FRow->width(), caption1, FPanel4Width, logicalDpiX(), caption2);
  int left = 0;
  for (int i = 0; i < PanelCount; ++i)
  {
    FPanels[i]->setGeometry(left, 0, widths[i], FRow->height());
    FPanels[i]->setVisible(widths[i] > 0);
    left += widths[i];
    ShowCaption(i);
  }
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FRow && event->type() == QEvent::Resize)
    Arrange();
  if (watched == FPanels[3] && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit Panel3Clicked();
  return QStatusBar::eventFilter(watched, event);
}
