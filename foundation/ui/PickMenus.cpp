/*
 * Builds popup menus in place from data the caller passes in: a builder trims or reuses the menu's
 * items, then sets captions, check marks, icons and click handlers again. What an item stands for
 * travels on the action itself, as an integer tag or as a colour in a dynamic property, so a
 * handler needs only the action. Colour menus embed a grid widget that writes the clicked colour
 * to its action and triggers it like an ordinary item. If "more colours" was picked,
 * ChooseMenuColor then turns that marker into a real colour. The remaining functions draw list
 * items and icons or set date formats.
 */
#include "foundation/ui/PickMenus.h"

#include "foundation/db/AccessState.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/CustomDraw.h"
#include "foundation/ui/Scaling.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDateEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimeEdit>
#include <QWidgetAction>
#include <algorithm>

namespace
{
constexpr int PriorityTexts = /*lang*/ 865;
constexpr int CategoryNames = /*lang*/ 875;
constexpr int EditCategoriesText = /*lang*/ 3203;
constexpr int UntaggedText = /*lang*/ 1161;
constexpr int AutomaticColorText = /*lang*/ 3714;
constexpr int NoColorText = /*lang*/ 3715;
constexpr int MoreColorsText = /*lang*/ 1437;
constexpr int StatusTexts = /*lang*/ 239;
constexpr int AccessRightsText = /*lang*/ 3464;

// Also the test for a menu that is already built: any other item count makes UpdatePriorityMenu
// start over.
constexpr int PriorityCount = 7;
constexpr TColor CheckedImageBack = 0xD59D31;
// Both the status value and the position of its item in the status menu, so the first three items
// must stay in status order.
constexpr int StatusShared = 2;
constexpr int AccessRightsTag = 3;

// The palette's colours, five rows of eight ($BBGGRR).
constexpr TColor PaletteColors[] = {
  0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333, 0x000080, 0x0066FF,
  0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080, 0x0000FF, 0x0099FF, 0x00CC99, 0x669933,
  0xCCCC33, 0xFF6633, 0x800080, 0x999999, 0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00,
  0x663399, 0xC0C0C0, 0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF,
};
// Columns times rows must equal the length of PaletteColors (8 × 5 = 40), because painting and hit
// testing index the array up to that product.
constexpr int PaletteColumns = 8;
constexpr int PaletteRows = 5;

const char ColorProperty[] = "Color";

// The menu becomes the parent of the new action, which is what lets RemoveItems delete it later.
QAction* AddItem(QMenu* menu, const QString& caption, int tag, const TMenuClickHandler& handler)
{
  QAction* item = menu->addAction(caption);
  SetActionTag(item, tag);
  SetClickHandler(item, handler);
  return item;
}

// No action group is involved, so checking one item leaves the others as they are; a builder has
// to set the state of each choice itself.
void SetChoice(QAction* item, bool checked)
{
  item->setCheckable(true);
  item->setChecked(checked);
}

// Removes the menu's items from first up to (not including) end; the menu's own are deleted.
void RemoveItems(QMenu* menu, int first, int end)
{
  // A copy of the list, so the indexes stay valid while actions are taken out of the menu.
  const QList<QAction*> items = menu->actions();
  for (int i = first; i < std::min(end, int(items.size())); ++i)
  {
    menu->removeAction(items[i]);
    // An action with another parent may be in use elsewhere, so it is only taken out, not deleted.
    if (items[i]->parent() == menu)
      delete items[i];
  }
}

// Removes the menu's items from the index on.
void TrimMenu(QMenu* menu, int keep)
{
  RemoveItems(menu, keep, int(menu->actions().size()));
}

QIcon TagIcon(const QString& tag)
{
  const TColor color = static_cast<TColor>(GetTagColor(tag));
  return color == clNone ? QIcon() : CategoryIcon(color);
}

void SetColor(QAction* item, TColor color)
{
  // Written and read back (ActionColor) as uint32_t, so MoreColors, with all bits set, survives
  // the round trip.
  item->setProperty(ColorProperty, QVariant::fromValue<uint32_t>(color));
}

// The palette: a grid of colour squares; a click picks the colour, sets it on the palette's
// item, and triggers that item as a click on a menu item would.
class TColorPalette : public QWidget
{
public:
  TColorPalette(QWidgetAction* item, TColor color) : FItem(item), FColor(color)
  {
    // The 2 extra pixels are the one-pixel border that CellRect leaves around the grid: with
    // unscaled cells of 18 the widget is 146 × 92.
    setFixedSize(PaletteColumns * Cell() + 2, PaletteRows * Cell() + 2);
    // Without tracking, move events would come only while a button is held, and the hot cell would
    // not follow the pointer.
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    for (int i = 0; i < PaletteColumns * PaletteRows; ++i)
    {
      const QRect cell = CellRect(i);
      // The cell under the pointer takes precedence over the marked one, so a marked cell shows
      // the highlight while hovered. The square drawn next leaves 3 pixels of this background
      // visible on each side.
      if (PaletteColors[i] == FColor || i == FHot)
        painter.fillRect(cell, ColorToQColor(i == FHot ? clHighlight : CheckedImageBack));
      DrawCategory(painter, cell.left() + 3, cell.top() + 3, PaletteColors[i], cell.width() - 6);
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override
  {
    const int hot = CellAt(event->position().toPoint());
    // Repaints only when the pointer enters another cell, not on each move within one.
    if (hot != FHot)
    {
      FHot = hot;
      update();
    }
  }
  void leaveEvent(QEvent*) override
  {
    FHot = -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override
  {
    const int index = CellAt(event->position().toPoint());
    // A release on the border outside the cells picks nothing and leaves the menu open.
    if (index < 0)
      return;
    // The colour must be on the item before it is triggered, since a handler reads it from there
    // with ActionColor.
    SetColor(FItem, PaletteColors[index]);
    FItem->trigger();
    // Triggering the action from an embedded widget does not close the menu, so the menus up the
    // parent chain are closed here.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
      if (auto* menu = qobject_cast<QMenu*>(w))
        menu->close();
  }

private:
  int Cell() const { return SPix(this, 18); }
  QRect CellRect(int index) const
  {
    // Row by row from the top left: unscaled, index 10 is column 2 of row 1, so its cell starts at
    // x = 37, y = 19.
    return QRect(1 + (index % PaletteColumns) * Cell(), 1 + (index / PaletteColumns) * Cell(), Cell(), Cell());
  }
  int CellAt(const QPoint& point) const
  {
    for (int i = 0; i < PaletteColumns * PaletteRows; ++i)
      if (CellRect(i).contains(point))
        return i;
    return -1;
  }

  QWidgetAction* FItem;
  TColor FColor;
  // Index of the cell under the pointer, -1 for none.
  int FHot = -1;
};

// The palette's item: its widget is made for each menu that shows it.
class TPaletteItem : public QWidgetAction
{
public:
  TPaletteItem(QObject* parent, TColor color) : QWidgetAction(parent), FColor(color) {}

protected:
  QWidget* createWidget(QWidget* parent) override
  {
    auto* palette = new TColorPalette(this, FColor);
    // The parent links the palette to its menu; mouseReleaseEvent follows that chain to close it.
    palette->setParent(parent);
    return palette;
  }

private:
  TColor FColor;
};
}

QIcon CategoryIcon(TColor color, bool checked)
{
  if (color == clNone)
    return QIcon();
  const int size = SPix(16);
  QPixmap pixmap(size, size);
  // A new pixmap has undefined content, so it is filled even when the background is to be
  // transparent.
  pixmap.fill(checked ? ColorToQColor(CheckedImageBack) : Qt::transparent);
  QPainter painter(&pixmap);
  // The checked square is smaller so that the selection colour shows around it: unscaled, 10
  // pixels wide in the 16 pixel icon, against 14 when unchecked.
  const int inset = checked ? SPix(3) : SPix(1);
  DrawCategory(painter, inset, inset, color, size - 2 * inset);
  painter.end();
  return QIcon(pixmap);
}

void UpdatePriorityMenu(QMenu* menu, bool enabled, int priority, const TMenuClickHandler& handler)
{
  // Items are made once with tags 3 down to -3; later calls find seven items and only refresh
  // them.
  if (menu->actions().size() != PriorityCount)
  {
    TrimMenu(menu, 0);
    for (int i = 0; i < PriorityCount; ++i)
      AddItem(menu, QString(), 3 - i, handler);
  }
  const QList<QAction*> items = menu->actions();
  for (int i = 0; i < PriorityCount; ++i)
  {
    items[i]->setText(GetLangSubStr(PriorityTexts, i));
    // Priority 1 checks index 2, the item with tag 1. A priority outside -3..3 leaves all seven
    // unchecked.
    SetChoice(items[i], i == 3 - priority);
    // Reused items still hold the handler of the previous call, so it is replaced each time.
    SetClickHandler(items[i], handler);
    items[i]->setEnabled(enabled);
  }
}

void UpdateCategoryMenu(QMenu* menu, const QList<TPickCategory>& categories, int32_t currentId,
                        const std::function<void()>& onEdit, bool enabled, const TMenuClickHandler& handler)
{
  TrimMenu(menu, 0);
  QAction* none = AddItem(menu, GetLangSubStr(CategoryNames, 0), 0, handler);
  bool found = false;
  for (const TPickCategory& category : categories)
  {
    // Id 0 stands for no category, so it never matches an entry, even one whose id is 0.
    const bool current = category.Id == currentId && currentId != 0;
    QAction* item = AddItem(menu, category.Name, category.Id, handler);
    SetChoice(item, current);
    item->setIcon(CategoryIcon(category.Color, current));
    found = found || current;
  }
  SetChoice(none, !found);
  // Done before the edit item is added, so the enabled flag is not applied to that item.
  SetMenuItemEnabled(menu, enabled);
  if (onEdit && !Access::NoEditCategory)
  {
    menu->addSeparator();
    QAction* edit = menu->addAction(GetLangStr(EditCategoriesText));
    // The lambda keeps its own copy of onEdit, which therefore may go out of scope after this
    // call.
    QObject::connect(edit, &QAction::triggered, edit, [onEdit] { onEdit(); });
  }
}

void UpdateCalendarMenu(QMenu* menu, const QList<TPickCalendar>& calendars, int64_t currentId, bool enabled,
                        const TMenuClickHandler& handler)
{
  TrimMenu(menu, 0);
  // Account ids in order of first appearance, so calendars of one account are grouped even when
  // they are not adjacent in the list.
  QList<int32_t> accounts;
  for (const TPickCalendar& calendar : calendars)
    if (!accounts.contains(calendar.AccountId))
      accounts.append(calendar.AccountId);
  for (const int32_t account : accounts)
  {
    QAction* heading = nullptr;
    for (const TPickCalendar& calendar : calendars)
    {
      const bool current = calendar.Id == currentId;
      if (calendar.AccountId != account || (!current && (calendar.ReadOnly || calendar.Type != 0)))
        continue;
      // The heading waits for the first calendar that passes the filter, which is how an account
      // with nothing to offer stays out of the menu.
      if (!heading)
      {
        heading = menu->addAction(calendar.AccountName);
        heading->setEnabled(false);
      }
      // The cast drops the high half of the id: 4294967301 (2^32 + 5) becomes tag 5.
      QAction* item = AddItem(menu, QStringLiteral("   ") + calendar.Name, static_cast<int32_t>(calendar.Id), handler);
      SetChoice(item, current);
      item->setIcon(CategoryIcon(calendar.Color, current));
      // Set per calendar rather than for the whole menu, so the account headings stay disabled.
      item->setEnabled(enabled);
    }
  }
}

void CategoryToDoDrawItem(QPainter& painter, const QRect& rect, const QString& caption, int tag, TColor color,
                          bool checked, bool selected)
{
  const QPalette palette = QApplication::palette();
  painter.save();
  painter.fillRect(rect, palette.color(checked ? QPalette::Highlight : QPalette::Base));
  const QSize chipSize(SPix(6), SPix(13));
  // Computed even when no chip is drawn, so captions line up with and without a colour.
  const QRect chip(QPoint(rect.left() + SPix(10), rect.top() + (rect.height() - chipSize.height()) / 2), chipSize);
  if (tag != 0 && color != clNone)
  {
    painter.setBrush(ColorToQColor(color));
    FillRoundRect(painter, chip, 2);
  }
  painter.setPen(palette.color(checked ? QPalette::HighlightedText : QPalette::Text));
  // QRect::right() is the last pixel inside, hence the + 1. Unscaled, in a rect from 0 to 199 the
  // chip covers 10..15 and the text 24..199; a rect too narrow gives width 0 instead of a negative
  // one.
  const QRect text(chip.right() + 1 + SPix(8), rect.top(), std::max(0, rect.right() - chip.right() - SPix(8)),
                   rect.height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  if (selected)
  {
    painter.setPen(palette.color(QPalette::Highlight));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline extends one pixel beyond the given width and height, so the rect is
    // shrunk to keep the frame inside the item.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

void UpdateTagsFilterMenu(QMenu* menu, const QStringList& filter, const TMenuClickHandler& handler)
{
  TrimMenu(menu, 2);
  menu->addSeparator();
  const bool all = filter.isEmpty();
  SetChoice(AddItem(menu, GetLangStr(UntaggedText), UntaggedTag, handler), all || filter.contains(UntaggedFilterKey));
  for (const QString& tag : Params::Tags.TagNames)
  {
    // Tag items share tag 0, so a handler has to tell them apart by something else, such as the
    // caption.
    QAction* item = AddItem(menu, tag, 0, handler);
    item->setIcon(TagIcon(tag));
    SetChoice(item, all || filter.contains(tag, Qt::CaseInsensitive));
  }
}

void UpdateTagsMenu(QMenu* menu, const QList<QStringList>& selectedItemsTags, const TMenuClickHandler& handler)
{
  TrimMenu(menu, 5);
  for (const QString& tag : Params::Tags.TagNames)
  {
    bool everyItem = true;
    // One item without the tag is enough to clear the flag: for selections {a, b} and {A}, "a" is
    // checked and "b" is not.
    for (const QStringList& tags : selectedItemsTags)
      everyItem = everyItem && tags.contains(tag, Qt::CaseInsensitive);
    QAction* item = AddItem(menu, tag, 0, handler);
    item->setIcon(TagIcon(tag));
    SetChoice(item, everyItem);
  }
}

TColor ActionColor(const QAction* item)
{
  // An item that was never given a colour yields 0, which is also the value of black.
  return item->property(ColorProperty).value<uint32_t>();
}

void UpdateColorMenu(QMenu* menu, TColor color, TColor defaultColor, const QString& caption,
                     const TMenuClickHandler& handler)
{
  TrimMenu(menu, 0);
  const QString defaultCaption =
    !caption.isEmpty() ? caption : GetLangStr(defaultColor == clNone ? NoColorText : AutomaticColorText);
  QAction* first = AddItem(menu, defaultCaption, 0, handler);
  SetColor(first, defaultColor);
  first->setIcon(CategoryIcon(defaultColor));
  SetChoice(first, color == defaultColor);

  // Passing clNone keeps the grid unmarked while the default is in force; the check mark on the
  // first item shows the choice then. The menu is the parent, so the next TrimMenu deletes the
  // palette item.
  auto* palette = new TPaletteItem(menu, color == defaultColor ? clNone : color);
  SetColor(palette, color);
  SetClickHandler(palette, handler);
  menu->addAction(palette);

  QAction* more = AddItem(menu, GetLangStr(MoreColorsText), 0, handler);
  // A marker, not a colour: the receiver passes it to ChooseMenuColor to get a real one.
  SetColor(more, MoreColors);
}

void UpdateStatusMenu(QMenu* menu, const TStatusPick& item, bool enabled, const TMenuClickHandler& handler)
{
  const bool rights = Access::IsNetworked && item.Exists && !item.ReadOnly;
  // Only adds what is lacking. A fourth item left from an earlier call is kept and hidden below
  // when the access rights do not apply.
  while (menu->actions().size() < (rights ? 4 : 3))
    AddItem(menu, QString(), menu->actions().size(), handler);
  const QList<QAction*> items = menu->actions();
  for (int i = 0; i < 3; ++i)
  {
    items[i]->setText(GetLangSubStr(StatusTexts, i));
    SetActionTag(items[i], i);
    SetChoice(items[i], item.Status == i);
    SetClickHandler(items[i], handler);
  }
  const int64_t defaultRead = Access::DefReadAccess;
  // The second condition keeps the current choice visible even where sharing would not be offered
  // for a new item.
  items[StatusShared]->setVisible((defaultRead != 0 && defaultRead != -1 && Access::MultiUser) ||
                                  item.Status == StatusShared);
  if (items.size() > AccessRightsTag)
  {
    items[AccessRightsTag]->setText(GetLangStr(AccessRightsText));
    SetActionTag(items[AccessRightsTag], AccessRightsTag);
    SetClickHandler(items[AccessRightsTag], handler);
    items[AccessRightsTag]->setVisible(rights);
  }
  SetMenuItemEnabled(menu, enabled);
}

void UpdateFieldsMenu(QMenu* menu, const QList<TColumnPick>& columns, const TMenuClickHandler& handler)
{
  const QList<QAction*> items = menu->actions();
  int separator = 0;
  // Without a separator this runs to the end, so all items are replaced and the new ones are
  // appended.
  while (separator < items.size() && !items[separator]->isSeparator())
    ++separator;
  RemoveItems(menu, 0, separator);
  // Read from the menu again, because the list above still holds pointers to the items just
  // deleted. A null position makes insertAction append.
  QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  int visible = 0;
  for (const TColumnPick& column : columns)
    visible += column.Visible ? 1 : 0;
  for (int i = 0; i < columns.size(); ++i)
  {
    auto* item = new QAction(columns[i].Name, menu);
    SetActionTag(item, i);
    SetChoice(item, columns[i].Visible);
    item->setEnabled(!(visible == 1 && columns[i].Visible));
    SetClickHandler(item, handler);
    menu->insertAction(before, item);
  }
}

void UpdateDTPFormat(QWidget* component)
{
  const TFormatSettings settings = DefaultFormatSettings();
  // QTimeEdit and QDateEdit both derive from QDateTimeEdit, so one search at any depth finds both;
  // a plain QDateTimeEdit keeps its format.
  for (QDateTimeEdit* box : component->findChildren<QDateTimeEdit*>())
  {
    if (qobject_cast<QTimeEdit*>(box))
      box->setDisplayFormat(settings.ShortTimeFormat);
    else if (qobject_cast<QDateEdit*>(box))
      box->setDisplayFormat(settings.ShortDateFormat);
  }
}

void FillRecentMenu(QMenu* menu, const QStringList& history, int most, const QString& noneText,
                    const std::function<void(const QString& text)>& picked)
{
  menu->clear();
  for (int i = 0; i < history.size() && i < most; ++i)
  {
    const QString text = history[i];
    QObject::connect(menu->addAction(text), &QAction::triggered, menu, [picked, text] { picked(text); });
  }
  // Also reached when most is 0 or less, not only for an empty history.
  if (menu->isEmpty())
    menu->addAction(noneText)->setEnabled(false);
}

bool ChooseMenuColor(QWidget* owner, TColor& color, TColor last,
                     const std::function<bool(QWidget* owner, TColor& color)>& chooser)
{
  // An ordinary colour is already the answer, so no dialog opens and last is ignored.
  if (color != MoreColors)
    return true;
  // Works on a copy, so a cancelled choice leaves color at MoreColors.
  TColor chosen = last;
  if (chooser)
  {
    if (!chooser(owner, chosen))
      return false;
  }
  else
  {
    // clNone has no counterpart to show in the dialog, so it starts at white instead. An invalid
    // result means the user cancelled.
    const QColor picked = QColorDialog::getColor(last == clNone ? QColor(Qt::white) : ColorToQColor(last), owner);
    if (!picked.isValid())
      return false;
    chosen = QColorToColor(picked);
  }
  color = chosen;
  return true;
}
