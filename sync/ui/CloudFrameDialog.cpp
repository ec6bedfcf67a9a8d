/*
 * Provides the shared look of the cloud dialogs: a text box with inner margins, a self-painted
 * button, and a frameless window with its own title strip. The window places the strip by hand on
 * each resize, outside any layout, so a derived dialog has to keep StripHeight() free at the top
 * of its own layout. Dragging works through an event filter on the strip, which remembers where
 * the window was gripped and moves it along with the mouse.
 */
#include "sync/ui/CloudFrameDialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

#include "foundation/settings/Params.h"
#include "foundation/ui/Edit.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

QString CloudServiceName()
{
  // Takes the text up to the first space: a product name of "One Two" gives "One Cloud", and a
  // name without a space is used whole.
  return Params::ProductInfo[Params::piProductName].section(u' ', 0, 0) + QStringLiteral(" Cloud");
}

TEdit* NewCloudEdit(QWidget* parent, const char* name)
{
  auto* edit = new TEdit(parent);
  edit->setObjectName(name);
  edit->setTextMargins(SPix(parent, 8), 0, SPix(parent, 8), 0);
  edit->setMinimumHeight(SPix(parent, 30));
  return edit;
}

TCloudButton::TCloudButton(QWidget* parent, const char* name, int text, bool secondary)
  : QPushButton(parent), FSecondary(secondary)
{
  setObjectName(name);
  // The caption is not set here: the text number is stored, negated, as the button's tag, and 0
  // stores none.
  if (text)
    SetTag(this, -text);
  // Makes Qt repaint the button when the mouse enters or leaves; paintEvent picks its colours by
  // underMouse and would otherwise show a stale state.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

QSize TCloudButton::sizeHint() const
{
  const QFontMetrics metrics(font());
  // The ampersand marks the mnemonic and is not drawn, so it must not count towards the width.
  // Unscaled, a caption 80 wide and 15 high asks for 112 by 31 pixels.
  return {metrics.horizontalAdvance(QString(text()).remove('&')) + SPix(this, 32), metrics.height() + SPix(this, 16)};
}

void TCloudButton::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  const bool hot = underMouse() && isEnabled();
  QColor fill = colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight);
  // Hover and press add up: a brightness of 200 becomes 230 under the mouse, and a press there
  // brings it back to about 200. A press without hover, as from the keyboard, darkens the plain
  // colour.
  if (hot)
    fill = fill.lighter(115);
  if (isDown())
    fill = fill.darker(115);
  QPainterPath outer;
  // The half-pixel inset here and the inset of 1.5 for the inner path differ by one pixel, which
  // is the width of the rim a secondary button keeps.
  outer.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  painter.fillPath(outer, fill);
  QColor textColour = colours.color(QPalette::HighlightedText);
  if (FSecondary)
  {
    // The outline of the secondary buttons: the window colour inside a one-pixel rim.
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 2, 2);
    painter.fillPath(inner, hot ? colours.color(QPalette::Window).darker(104) : colours.color(QPalette::Window));
    // The caption takes the colour of the rim, so both change together on hover and press.
    textColour = fill;
  }
  // Comes after the secondary case, so a disabled button of either style ends with the same grey
  // caption colour.
  if (!isEnabled())
    textColour = colours.color(QPalette::Disabled, QPalette::ButtonText);
  painter.setPen(textColour);
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
  if (hasFocus())
  {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect().adjusted(5, 5, -5, -5);
    focus.backgroundColor = fill;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

namespace
{
// The glyph buttons of the title strip.
QPushButton* StripButton(QWidget* strip, const char* name, const QString& glyph)
{
  auto* button = new QPushButton(glyph, strip);
  button->setObjectName(name);
  button->setFlat(true);
  // Keeps the keyboard focus in the dialog's fields: a click on the strip does not take it, and
  // Tab passes these buttons by.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  const int side = SPix(strip, 30);
  button->setFixedSize(side, side);
  return button;
}
}

TCloudFrameDialog::TCloudFrameDialog(QWidget* owner, bool minimiseButton) : TParentModalForm(owner)
{
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  FStrip = new QWidget(this);
  FStrip->setObjectName("TitleStrip");
  // The strip is a plain widget without a class of its own, so its mouse events are handled in
  // this dialog's eventFilter.
  FStrip->installEventFilter(this);
  auto* row = new QHBoxLayout(FStrip);
  row->setContentsMargins(SPix(this, 12), 0, SPix(this, 2), 0);
  row->setSpacing(0);
  FTitleLab = new QLabel(FStrip);
  FTitleLab->setObjectName("TitleLab");
  QFont bold = FTitleLab->font();
  bold.setBold(true);
  FTitleLab->setFont(bold);
  // Lets a press on the title text reach the strip below; otherwise the label, which fills most of
  // the strip, would be in the way of dragging.
  FTitleLab->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(FTitleLab, 1);
  if (minimiseButton)
  {
    MinimizeBtn = StripButton(FStrip, "MinimizeBtn", QStringLiteral("\u2013"));
    connect(MinimizeBtn, &QPushButton::clicked, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
    row->addWidget(MinimizeBtn);
  }
  CloseBtn = StripButton(FStrip, "CloseBtn", QStringLiteral("\u2715"));
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(CloseBtn);
}

void TCloudFrameDialog::SetTitle(const QString& title)
{
  setWindowTitle(title);
  FTitleLab->setText(title);
}

int TCloudFrameDialog::StripHeight() const
{
  return SPix(this, 34);
}

void TCloudFrameDialog::resizeEvent(QResizeEvent* event)
{
  // No layout manages the strip, so this is the only place that gives it its size.
  FStrip->setGeometry(0, 0, width(), StripHeight());
  TParentModalForm::resizeEvent(event);
}

void TCloudFrameDialog::paintEvent(QPaintEvent*)
{
  // Without the manager's frame the window draws its own edge, and the strip a line below it.
  QPainter painter(this);
  const QColor edge = palette().color(QPalette::Mid);
  painter.setPen(edge);
  // A one-pixel pen draws the right and bottom sides one pixel beyond the rectangle's size, so the
  // rectangle is shrunk by one to keep them inside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.drawLine(1, StripHeight() - 1, width() - 2, StripHeight() - 1);
}

bool TCloudFrameDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FStrip)
  {
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
      if (auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::LeftButton)
      {
        FDragging = true;
        // Keeps the distance from the window's corner to the mouse. With the window at 100,100 and
        // a press at 150,110 it is 50,10; a mouse moved to 250,160 then puts the window at
        // 200,150. Global positions are needed because local ones shift as the window moves.
        FDragOffset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
      }
      break;
    case QEvent::MouseMove:
      if (FDragging)
      {
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - FDragOffset);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      // Ends the drag whichever button is released, and lets the event go on to the base class.
      FDragging = false;
      break;
    default:
      break;
    }
  }
  return TParentModalForm::eventFilter(watched, event);
}
