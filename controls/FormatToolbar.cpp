/*
 * Lays out a toolbar whose items can fold into submenus when the width runs short. Buttons,
 * controls, separators and submenus are placed in the order they were added; a submenu's entries
 * are separate actions tied to toolbar items by equal tags. UpdateItems first resets what is
 * visible, then takes fold steps through MoveTo and Settle until Fits agrees, and last has Arrange
 * set the positions. All of this works on the widgets' hidden flags, so the measuring and placing
 * follow whatever the folding has just changed.
 */
#include "controls/FormatToolbar.h"

#include "foundation/settings/LangStr.h"
#include "foundation/ui/LangControls.h"

#include <QAction>
#include <QPainter>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>

namespace
{
// At 96 dpi: the margins around the items and the gap between two.
constexpr int MarginX = 2;
constexpr int MarginTop = 3;
constexpr int Gap = 1;

const char* const MarkerProperty = "toolbarMarker";
const char* const OriginalProperty = "toolbarOriginal";

int Scaled(const QWidget* widget, int pixels)
{
  // Rounded to whole pixels: at 144 dpi a margin of 2 becomes 3, at 120 dpi a gap of 1 stays 1.
  return qRound(pixels * widget->logicalDpiX() / 96.0);
}

// A thin upright line between groups of items.
class TToolbarSeparator : public QWidget
{
public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return QSize(width(), Scaled(this, 16)); }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    const int x = width() / 2;
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(x, Scaled(this, 3), x, height() - Scaled(this, 3));
  }
};

// An item's size on the toolbar: its own, or the fixed width it was given.
QSize ItemSize(const QWidget* item)
{
  const QSize hint = item->sizeHint();
  const bool fixed = item->minimumWidth() > 0 && item->minimumWidth() == item->maximumWidth();
  return QSize(fixed ? item->minimumWidth() : hint.width(), hint.height());
}

int MarkerOf(const QObject* object)
{
  return object->property(MarkerProperty).toInt();
}

// The submenu's entries, each standing for a toolbar item.
QList<QAction*> Copies(const QToolButton* submenu)
{
  // A null submenu gives an empty list, so callers can pass the result of a failed cast.
  return submenu && submenu->menu() ? submenu->menu()->actions() : QList<QAction*>();
}
}  // namespace

TFormatToolbar::TFormatToolbar(QWidget* parent) : QWidget(parent)
{
  setObjectName("TBXToolbar1");
  setContextMenuPolicy(Qt::PreventContextMenu);
  // Ignored lets the parent make the toolbar narrower than its items need; the folding depends on
  // that.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QToolButton* TFormatToolbar::AddButton(QAction* action, int tag, int marker)
{
  auto* button = new QToolButton(this);
  button->setDefaultAction(action);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // A click leaves the keyboard focus where it was, for instance in the text being formatted.
  button->setFocusPolicy(Qt::NoFocus);
  // Tag 0 means the action's own tag. The number is kept in the item list, while the button itself
  // is tagged 0.
  const int itemTag = tag != 0 ? tag : Tag(action);
  button->setObjectName(action->objectName() + QStringLiteral("Btn"));
  SetTag(button, 0);
  button->setProperty(MarkerProperty, marker);
  button->installEventFilter(this);
  FItems.append({itemTag, marker, button, false});
  return button;
}

QToolButton* TFormatToolbar::AddSubmenu(int tag, int marker)
{
  auto* button = new QToolButton(this);
  auto* menu = new QMenu(button);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setText(QStringLiteral("\u00BB"));
  // Tags are negated text numbers: tag -507 shows text 507. The list of hidden items names them by
  // the positive number, "507".
  button->setToolTip(GetLangStr(-tag));
  button->setProperty(MarkerProperty, marker);
  button->installEventFilter(this);
  // An entry can be used exactly when its toolbar twin can; checked as it is.
  connect(menu, &QMenu::aboutToShow, this, [this, button] {
    for (QAction* copy : Copies(button))
    {
      // An entry whose tag has no toolbar item is disabled. A twin that is folded away still
      // answers, as being hidden does not change its own enabled state.
      copy->setEnabled(TagEnabled(Tag(copy)));
      if (auto* original = qobject_cast<QAction*>(copy->property(OriginalProperty).value<QObject*>()))
        copy->setChecked(original->isChecked());
    }
  });
  FItems.append({tag, marker, button, false});
  return button;
}

void TFormatToolbar::AddControl(QWidget* control, int tag)
{
  control->setParent(this);
  control->installEventFilter(this);
  FItems.append({tag, tmNone, control, false});
}

void TFormatToolbar::AddSeparator()
{
  auto* line = new TToolbarSeparator(this);
  line->setFixedWidth(Scaled(this, 7));
  FItems.append({0, tmNone, line, true});
}

QAction* TFormatToolbar::AddCopy(QToolButton* submenu, QAction* action, int tag, int marker)
{
  const int copyTag = tag != 0 ? tag : Tag(action);
  // A separate action is needed because hiding an entry must not hide the toolbar button that
  // shows the original. The submenu must already have its menu, as AddSubmenu gives it.
  auto* copy = new QAction(action->icon(), GetLangStr(-copyTag), submenu->menu());
  copy->setObjectName(action->objectName() + QStringLiteral("Copy"));
  copy->setCheckable(action->isCheckable());
  copy->setProperty("tag", copyTag);
  copy->setProperty(MarkerProperty, marker);
  copy->setProperty(OriginalProperty, QVariant::fromValue<QObject*>(action));
  copy->setVisible(marker == tmLastOverflow);
  // The original does the work. Naming it as the context ends the connection when it is destroyed.
  connect(copy, &QAction::triggered, action, [action] { action->trigger(); });
  submenu->menu()->addAction(copy);
  return copy;
}

const TFormatToolbar::TItem* TFormatToolbar::FindItem(int tag) const
{
  // Separators carry tag 0 and are passed over, so they cannot answer for an item. The pointer
  // goes into FItems and may dangle once another item is added.
  for (const TItem& item : FItems)
    if (!item.Separator && item.Tag == tag)
      return &item;
  return nullptr;
}

bool TFormatToolbar::TagEnabled(int tag) const
{
  const TItem* item = FindItem(tag);
  return item && item->Widget->isEnabled();
}

QToolButton* TFormatToolbar::Submenu(int tag) const
{
  const TItem* item = FindItem(tag);
  return item ? qobject_cast<QToolButton*>(item->Widget) : nullptr;
}

bool TFormatToolbar::Moveable(const TItem& item) const
{
  return !item.Separator && item.Marker != tmOverflow && item.Marker != tmLastOverflow;
}

void TFormatToolbar::UpdateItems(const QStringList& hidden, bool rows)
{
  // Painting is held back while items are hidden and shown again, which would otherwise flicker.
  setUpdatesEnabled(false);
  FHidden = hidden;
  FRows = rows;
  const auto userHidden = [&hidden](int tag) { return hidden.contains(QString::number(-tag)); };
  // Everything returns to its unfolded state first, so the outcome depends on the present width
  // and settings and not on earlier folds.
  for (const TItem& item : FItems)
  {
    if (item.Separator)
      item.Widget->setVisible(true);
    else if (!Moveable(item))
    {
      // An overflow submenu starts empty, but for the entries that always live there.
      for (QAction* copy : Copies(qobject_cast<QToolButton*>(item.Widget)))
        copy->setVisible(!rows && MarkerOf(copy) == tmLastOverflow && !userHidden(Tag(copy)));
      item.Widget->setVisible(!rows && item.Marker == tmLastOverflow);
    }
    else
      item.Widget->setVisible(!userHidden(item.Tag) && (rows || item.Marker != tmWrapOnly));
  }
  if (!rows)
  {
    // The insert overflow holds its own entries from the start.
    for (const TItem& item : FItems)
      if (item.Marker == tmLastOverflow)
        Settle(qobject_cast<QToolButton*>(item.Widget));
    // The steps run in their listed order, and the width is tested before each one, so no more is
    // folded than needed. If the last step is not enough, the row simply runs past the right edge.
    for (const TFoldStep& step : FFoldSteps)
    {
      if (Fits())
        break;
      QToolButton* into = Submenu(step.Into);
      MoveTo(into, step.Tags);
      Settle(into);
    }
  }
  Arrange();
  setUpdatesEnabled(true);
}

void TFormatToolbar::MoveTo(QToolButton* submenu, const QList<int>& tags)
{
  for (const int tag : tags)
  {
    // A tag can also name a tmOverflow submenu, perhaps one shown by an earlier step; it is hidden
    // like a button, so that a later submenu can take its place.
    for (auto item = FItems.rbegin(); item != FItems.rend(); ++item)
      if (Moveable(*item) || item->Marker == tmOverflow)
        if (item->Tag == tag && (item->Marker == tmOverflow || !FHidden.contains(QString::number(-tag))))
          item->Widget->hide();
    // An item the user has hidden gets no entry either, or folding would bring it back.
    if (FHidden.contains(QString::number(-tag)))
      continue;
    for (QAction* copy : Copies(submenu))
      if (Tag(copy) == tag)
        copy->setVisible(true);
  }
}

void TFormatToolbar::Settle(QToolButton* submenu)
{
  if (!submenu)
    return;
  QList<QAction*> shown;
  for (QAction* copy : Copies(submenu))
    if (copy->isVisible())
      shown << copy;
  // A submenu needs two entries to be worth its place. If three tags are folded and the user has
  // hidden two of them, one entry is left: the submenu stays hidden and the button MoveTo hid is
  // shown again.
  const bool show = shown.size() >= 2;
  submenu->setVisible(show);
  for (QAction* copy : shown)
    if (const TItem* twin = FindItem(Tag(copy)); twin && MarkerOf(copy) != tmLastOverflow)
      // With one entry the submenu does not show and the entry stays on the toolbar; with more,
      // an entry that stood there alone leaves it.
      twin->Widget->setVisible(!show);
}

int TFormatToolbar::NeededWidth() const
{
  int width = 2 * Scaled(this, MarginX);
  int count = 0;
  // Asks for isHidden rather than isVisible, because every child counts as invisible while the
  // toolbar itself is not on screen. At 96 dpi, items 23, 7 and 23 wide need 4 + 53 + 2 = 59
  // pixels.
  for (const TItem& item : FItems)
    if (!item.Widget->isHidden())
    {
      width += ItemSize(item.Widget).width();
      ++count;
    }
  return width + std::max(0, count - 1) * Scaled(this, Gap);
}

bool TFormatToolbar::Fits() const
{
  return width() >= NeededWidth();
}

void TFormatToolbar::Arrange()
{
  const int marginX = Scaled(this, MarginX);
  const int gap = Scaled(this, Gap);
  int rowHeight = 0;
  for (const TItem& item : FItems)
    if (!item.Widget->isHidden() && !item.Separator)
      rowHeight = std::max(rowHeight, ItemSize(item.Widget).height());
  FRowHeight = rowHeight;
  int x = marginX, y = Scaled(this, MarginTop);
  for (const TItem& item : FItems)
  {
    if (item.Widget->isHidden())
      continue;
    const QSize size = ItemSize(item.Widget);
    // The first item of a row stays there even if it is too wide, or it would wrap without end.
    // With width 100 at 96 dpi and items of 40, they start at 2 and 43; the third would reach 124,
    // past 98, and opens a new row.
    if (FRows && x > marginX && x + size.width() > width() - marginX)
    {
      x = marginX;
      y += rowHeight + gap;
    }
    // A separator spans the row; anything else is centred in it.
    item.Widget->setGeometry(x, item.Separator ? y : y + (rowHeight - size.height()) / 2, size.width(),
                             item.Separator ? rowHeight : size.height());
    x += size.width() + gap;
  }
  const int height = y + rowHeight + Scaled(this, 2);
  // Setting the height can cause a resize and so another Arrange; the test ends that round once
  // the height is right.
  if (this->height() != height || minimumHeight() != height)
    setFixedHeight(height);
}

QSize TFormatToolbar::sizeHint() const
{
  return QSize(NeededWidth(), height());
}

QSize TFormatToolbar::minimumSizeHint() const
{
  return QSize(0, height());
}

void TFormatToolbar::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  // Just places the items again. Folding is decided in UpdateItems, so a new width alone folds or
  // unfolds nothing.
  Arrange();
}

void TFormatToolbar::mousePressEvent(QMouseEvent* event)
{
  if (event->button() == Qt::RightButton)
  {
    emit RightClicked(event->globalPosition().toPoint());
    return;
  }
  QWidget::mousePressEvent(event);
}

bool TFormatToolbar::eventFilter(QObject* watched, QEvent* event)
{
  // A right click on any item opens the palette too, as one on the toolbar does.
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
  {
    emit RightClicked(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    // Consumed, so that the item does not act on the right press as well.
    return true;
  }
  // Keeps an item, such as an edit box, from opening its own context menu beside the palette.
  if (event->type() == QEvent::ContextMenu)
    return true;
  return QWidget::eventFilter(watched, event);
}
