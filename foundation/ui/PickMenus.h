#pragma once

#include "foundation/text/Colors.h"
#include "foundation/ui/MenuItems.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QAction;
class QPainter;
class QRect;
class QMenu;
class QWidget;

// The pick lists that module views and editors offer as menus, each built from the current
// data in one place. Every builder sets each item's click handler to the given one (an item
// tells what it stands for by its ActionTag, a colour item by ActionColor). Items that are
// radio choices are checkable, with the current choice checked.

// Seven priorities from highest to lowest (pieces 0..6 of text 865), made once and reused;
// the item of the priority (index 3 − priority) is checked; each item's tag is its priority.
void UpdatePriorityMenu(QMenu* menu, bool enabled, int priority, const TMenuClickHandler& handler);

// A category as the menu offers it; the caller loads the categories afresh.
struct TPickCategory
{
  int32_t Id = 0;
  QString Name;
  TColor Color = clNone;
};

// "None" (piece 0 of text 875, tag 0), then one item per category (its name, tag its id, its
// colour as a square); with an edit handler, and when the user may edit categories, a
// separator and "edit categories" (text 3203), which calls onEdit instead of the handler. The
// current category is checked, "none" for id 0 or an id that is not listed.
void UpdateCategoryMenu(QMenu* menu, const QList<TPickCategory>& categories, int32_t currentId,
                        const std::function<void()>& onEdit, bool enabled, const TMenuClickHandler& handler);

// A calendar as the menu offers it, with its account; the caller loads them afresh, in the
// accounts' order, and stores a default calendar first when there is none at all.
struct TPickCalendar
{
  int64_t Id = 0;
  QString Name;
  int32_t AccountId = 0;
  QString AccountName;
  TColor Color = clNone;
  // 0 an ordinary calendar; others (subscriptions, shared ones) are offered only when current.
  int32_t Type = 0;
  bool ReadOnly = false;
};

// Per account, a disabled heading with its name, then its calendars as choices ("   " and the
// name, tag the low 32 bits of the id, a coloured calendar with its colour's square); the
// current calendar is checked. A read-only calendar or one of another type than 0 is offered
// only when it is the current one, and an account with none left gets no heading.
void UpdateCalendarMenu(QMenu* menu, const QList<TPickCalendar>& calendars, int64_t currentId, bool enabled,
                        const TMenuClickHandler& handler);

// Draws an item of a to-do category list into rect: the highlight's colours when checked, else
// the window's; unless tag is 0, a 6 × 13 rounded chip of the colour (none for clNone) 10
// pixels from the left, vertically centred; the caption 8 pixels right of the chip's place; a
// frame in the highlight colour around a selected item. Sizes are scaled.
void CategoryToDoDrawItem(QPainter& painter, const QRect& rect, const QString& caption, int tag, TColor color,
                          bool checked, bool selected);

// The filter list's key for items without tags.
inline const QString UntaggedFilterKey = QStringLiteral("_$_untagged_$_");
constexpr int UntaggedTag = 999;

// Keeps the menu's first two items and adds a separator, "untagged" (text 1161, tag 999) and
// every known tag (with its colour). Checked: the tags of the filter list ("untagged" for
// UntaggedFilterKey), compared without regard to case; every item when the list is empty.
void UpdateTagsFilterMenu(QMenu* menu, const QStringList& filter, const TMenuClickHandler& handler);

// Keeps the menu's first five items and adds every known tag (with its colour), checked when
// every selected item carries it. selectedItemsTags: the tags of each selected item.
void UpdateTagsMenu(QMenu* menu, const QList<QStringList>& selectedItemsTags, const TMenuClickHandler& handler);

// The colour an item of a colour menu stands for; MoreColors for "more colours".
constexpr TColor MoreColors = 0xFFFFFFFF;
TColor ActionColor(const QAction* item);

// The default colour (caption given, else text 3715 when the default is clNone, else 3714),
// checked when the colour is the default; a palette of colours that marks the colour when it
// differs from the default; "more colours" (text 1437, colour MoreColors).
void UpdateColorMenu(QMenu* menu, TColor color, TColor defaultColor, const QString& caption,
                     const TMenuClickHandler& handler);
// The colour a colour menu's item gives: its own, or for "more colours" the one picked in
// chooser (the colour dialog when there is none), which starts at last. False when cancelled.
bool ChooseMenuColor(QWidget* owner, TColor& color, TColor last,
                     const std::function<bool(QWidget* owner, TColor& color)>& chooser);

// The item whose sharing state the status menu shows.
struct TStatusPick
{
  bool Exists = false;    // stored already
  bool ReadOnly = false;  // for the current user
  int Status = 0;         // 0 public, 1 private, 2 shared with chosen users
};

// Public, private, shared with chosen users (pieces 0..2 of text 239, tags 0..2), reused when
// present, the item's status checked. "Shared" shows only when new items are shared by default
// (Access::DefReadAccess neither 0 nor all) in a vault with several users, or when the item is
// shared already. On a server, for a stored item the user may change, a fourth item "access
// rights" (text 3464, tag 3).
void UpdateStatusMenu(QMenu* menu, const TStatusPick& item, bool enabled, const TMenuClickHandler& handler);

// A column of a list view as its column menu offers it.
struct TColumnPick
{
  QString Name;
  bool Visible = false;
};

// Replaces the items before the menu's first separator by one item per column (its name, tag
// its index), checked when visible. When exactly one column is visible its item is disabled:
// the last column cannot be hidden.
void UpdateFieldsMenu(QMenu* menu, const QList<TColumnPick>& columns, const TMenuClickHandler& handler);

// A find box's recent searches: the first Most entries of History, each an item that hands its
// text to Picked; an empty history gives one disabled item, NoneText.
void FillRecentMenu(QMenu* menu, const QStringList& history, int most, const QString& noneText,
                    const std::function<void(const QString& text)>& picked);

// Every date and time box below the widget: time boxes take the locale's short time form,
// date boxes its short date form.
void UpdateDTPFormat(QWidget* component);

// The square of a colour in a menu (DrawCategory), on the selection colour when checked; an
// empty icon for clNone.
QIcon CategoryIcon(TColor color, bool checked = false);
