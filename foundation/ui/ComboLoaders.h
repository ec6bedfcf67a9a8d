#pragma once

#include "foundation/settings/Params.h"
#include "foundation/text/Colors.h"
#include "foundation/core/DateTime.h"

#include <QList>
#include <QString>
#include <cstdint>

class QComboBox;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

// The pick lists that editors show in combo boxes. An item's value (its "object") is its
// Qt::UserRole data.

// One item per colour (empty text, the colour as value) and a last empty item for a custom
// colour; the item of the selected colour is selected (with a repeated colour the later one),
// else the last one, which then holds the selected colour. With keep the items already there
// stay in front and are chosen from too: a "no colour" item put first is selected for it.
void LoadColorsComboBox(QComboBox* combo, const QList<TColor>& colours, bool keep, TColor selected);

// The reminder choices of an event or to-do: "no reminder" (text 899), the usual times
// before the start (their values in seconds), then "other time" (text 1437). With a
// reminder set, its own time is added where the usual ones lack it and selected: a reminder
// at a fixed moment (its seconds ending in 1) shows that moment, any other its offset;
// without one, "no reminder" is selected.
void UpdateReminderTimes(QComboBox* combo, bool allDay, int64_t offsetSeconds, TDateTime reminderTime);

// A category as the pick list offers it. The caller loads the list afresh with the item
// model's TCategoryList::LoadForPick(selected id): the ordinary categories, and when the
// selected one is not among them (a subscription's or a shared calendar's), its kind too.
struct TComboCategory
{
  int32_t Id = 0;
  QString Name;
};

// "None" (text 877, its "&" removed unless keepAmpersand) with value 0, then every category by
// name with its id as value; the category with the selected id is selected, else "none". The
// drop-down shows 15 entries.
void LoadCategories(const QList<TComboCategory>& categories, QComboBox* combo, int32_t selectedId,
                    bool keepAmpersand = false);

// A mail folder in its account's tree order: Level 0 for a top folder. Folders with a negative
// sync type and the label folders of a Gmail account are not offered.
struct TComboFolder
{
  int64_t Id = 0;
  QString Name;
  int Level = 0;
  int SyncType = 0;
  bool GmailLabel = false;
};
struct TComboMailAccount
{
  int64_t Id = 0;
  QString Name;
  bool UsesGlobalFolders = false;
  QList<TComboFolder> Folders{};
};

// Appends, for each account with folders of its own, the account's name (without a value),
// then its folders indented by level (GetLevelStr) with their ids as values; the folder with
// the selected id is selected.
void LoadMailFolders(QComboBox* combo, const QList<TComboMailAccount>& accounts, int64_t selectedFolderId);

// Appends every mail account but the one with id 1 (the global folders), named, with its id as
// value, only when there is a default account (defaultAccountId not 0). The selected account
// is selected, else the default one.
void LoadAccounts(QComboBox* combo, const QList<TComboMailAccount>& accounts, int64_t defaultAccountId,
                  int64_t selectedAccountId);

// The modules a search or a filter can be limited to: "all modules" (text 582, value 0), then
// the enabled ones of calendar, to-dos, notes, contacts, mail and passwords (module numbers 1
// to 6) with their module numbers as values. The module selected before stays selected, else
// the first entry.
void LoadModules(QComboBox* combo, const Params::TModuleFlags& enabled);

// A to-do list as the list combos offer it, with its account's name and its colour.
struct TComboToDoList
{
  int32_t Id = 0;
  QString Name;
  int32_t AccountId = 0;
  QString AccountName;
  TColor Color = 0;
  // Only note trees say these (LoadNoteTrees).
  bool Private = false;
  bool ReadOnly = false;
};

// Appends the lists grouped by account in the order given; while they belong to more than one
// account, each account's name comes first as an entry without a value. Lists carry their ids
// as values and their colours (ToDoListColorRole); the list with the selected id is selected,
// else the first list.
void LoadToDoLists(QComboBox* combo, const QList<TComboToDoList>& lists, int32_t selectedId);
inline constexpr int ToDoListColorRole = 0x0100 + 1;
// The note trees as LoadToDoLists lays out lists: a read-only tree only when it is the current
// one, since a note cannot be moved into it, and a private one only when the notes do not hide
// private items or it is the current one (leaving it out would move the note on OK). False when
// no tree is offered: the caller then adds the default tree and loads again.
bool LoadNoteTrees(QComboBox* combo, const QList<TComboToDoList>& trees, int32_t currentId);
// Draws an entry of such a combo: an account's name in bold, a list indented behind a square of
// its colour, in the colours of the theme.
void ToDoListsComboBoxDrawItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);

// Three blanks per level, level + 1 times: the indent of a tree entry in a flat list.
QString GetLevelStr(int level);
