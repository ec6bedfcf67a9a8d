#include "app/shell/MainStatusBar.h"

#include "foundation/ui/Scaling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>

TMainStatusBar::TMainStatusBar(QWidget* parent) : QStatusBar(parent)
{
  setObjectName("StatusBar1");
  setSizeGripEnabled(false);
  auto* row = new QWidget(this);
  row->setObjectName("StatusPanels");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < PanelCount; ++i)
  {
    FPanels[i] = new QLabel(row);
    FPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    FPanels[i]->setTextFormat(Qt::PlainText);
    FPanels[i]->setMinimumWidth(0);
    layout->addWidget(FPanels[i]);
  }
  // The content of panels 1 and 2 starts 8 px, that of panel 4 9 px from the panel's edge.
  FPanels[1]->setIndent(8);
  FPanels[2]->setIndent(8);
  FPanels[4]->setIndent(9);
  FPanels[3]->installEventFilter(this);
  addWidget(row, 1);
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
  // Panel 1 is as wide as its caption; the others share what is left.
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

TMainStatusBar::TWidths TMainStatusBar::Widths(int clientWidth, int caption1Width, int panel4Width, int dpi)
{
  TWidths widths{};
  widths[5] = SPix(10, dpi);
  widths[1] = caption1Width > 0 ? caption1Width + SPix(18, dpi) : 0;
  widths[4] = panel4Width;
  int others = 0;
  for (int i = 0; i < PanelCount; ++i)
    if (i != 3)
      others += widths[i];
  if (others > clientWidth)
    widths[1] = std::max(0, widths[1] - (others - clientWidth));
  else
    widths[3] = clientWidth - others;
  return widths;
}

void TMainStatusBar::Arrange()
{
  const int caption1 = FCaptions[1].isEmpty() ? 0 : FPanels[1]->fontMetrics().horizontalAdvance(FCaptions[1]);
  const int client = contentsRect().width();
  const TWidths widths = Widths(client, caption1, FPanel4Width, logicalDpiX());
  for (int i = 0; i < PanelCount; ++i)
  {
    FPanels[i]->setFixedWidth(widths[i]);
    FPanels[i]->setVisible(widths[i] > 0);
    ShowCaption(i);
  }
}

void TMainStatusBar::resizeEvent(QResizeEvent* event)
{
  QStatusBar::resizeEvent(event);
  Arrange();
}

bool TMainStatusBar::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FPanels[3] && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    emit Panel3Clicked();
  return QStatusBar::eventFilter(watched, event);
}
