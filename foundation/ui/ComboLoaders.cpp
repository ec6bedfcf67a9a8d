/*
 * Fills the combo boxes of editors and filters and draws the entries of the to-do list combo. Each
 * loader stores a value with its entries and selects by that value, either through IndexOfValue or
 * by noting the index while it adds. Entries added without a value are account headings or the
 * "other time" choice. LoadMailFolders, LoadAccounts and LoadToDoLists append to what the combo
 * holds, so a caller that reloads one clears it first; LoadNoteTrees filters its trees and hands
 * them to LoadToDoLists.
 */
#include "foundation/ui/ComboLoaders.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/DateUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <QDateTime>

namespace
{
constexpr int NoCategoryText = /*lang*/ 877;
constexpr int AllModulesText = /*lang*/ 582;
constexpr int CategoryDropDownCount = 15;

struct TModuleEntry
{
  Params::TModule Module;
  int Text;
};
// The order here is the order of the entries in the combo. Module serves both as the entry's value
// and as the index into the enabled flags.
constexpr TModuleEntry ModuleEntries[] = {
  {Params::mCalendar, /*lang*/ 121}, {Params::mToDo, /*lang*/ 122}, {Params::mNotes, /*lang*/ 123},
  {Params::mContacts, /*lang*/ 124}, {Params::mMail, /*lang*/ 127}, {Params::mPasswords, /*lang*/ 128},
};

// The first entry at or after from that holds the value, or -1. Entries without a value are
// skipped, because an invalid QVariant converts to 0 and a heading would otherwise match a search
// for 0.
int IndexOfValue(const QComboBox* combo, qint64 value, int from = 0)
{
  for (int i = from; i < combo->count(); ++i)
    if (combo->itemData(i).isValid() && combo->itemData(i).toLongLong() == value)
      return i;
  return -1;
}
// Minutes before the start.
constexpr int TimedReminderOffsets[] = {0,   5,   10,  15,  30,  45,  60,   120,  180,  240,  300,   360,
                                        420, 480, 540, 600, 660, 720, 1440, 2880, 4320, 5760, 10080, 20160};
// Minutes before midnight that begins the day: on the day at 10:00, the day before at 10:00
// and at 18:00, two, three and seven days before at 10:00.
constexpr int AllDayReminderOffsets[] = {0, -600, 840, 360, 2280, 3720, 9480};

// The name of an offset in seconds, which the formatters take as days: 840 minutes are 50400
// seconds, or about 0.583 days before midnight, which is 10:00 the day before.
QString ReminderOffsetName(bool allDay, int64_t seconds)
{
  const double days = double(seconds) / 86400.0;
  return allDay ? FormatAllDayReminderTime(days) : FormatDuration(days, false);
}

// The time is truncated to ten seconds first, so that the final 1 that marks a fixed reminder does
// not show.
QString FixedReminderName(TDateTime reminderTime)
{
  const TFormatSettings settings = DefaultFormatSettings();
  return settings.Locale.toString(DateTimeTruncTo10Seconds(reminderTime).ToQDateTime(),
                                  settings.ShortDateFormat + ' ' + settings.LongTimeFormat);
}
}

void LoadColorsComboBox(QComboBox* combo, const QList<TColor>& colours, bool keep, TColor selected)
{
  if (!keep)
    combo->clear();
  int selectedIndex = -1;
  // No break on a match: the search goes on through the new colours below, so the last entry of
  // that colour wins.
  for (int kept = 0; kept < combo->count(); ++kept)
    if (combo->itemData(kept).value<uint32_t>() == selected)
      selectedIndex = kept;
  for (const TColor colour : colours)
  {
    combo->addItem(QString(), QVariant::fromValue<uint32_t>(colour));
    if (colour == selected)
      selectedIndex = combo->count() - 1;
  }
  combo->addItem(QString(), QVariant::fromValue<uint32_t>(0));
  // The colour is not on offer, so the last entry takes it over: with two colours in an empty
  // combo and a third one selected, entry 2 holds the third and is selected.
  if (selectedIndex < 0)
  {
    selectedIndex = combo->count() - 1;
    combo->setItemData(selectedIndex, QVariant::fromValue<uint32_t>(selected));
  }
  combo->setCurrentIndex(selectedIndex);
}

// Builds the list in a fixed order: "no reminder", the usual offsets, the reminder's own time if
// it needs an entry, then "other time". The value 0 belongs both to "no reminder" and to the
// offset of zero minutes, so only the index tells these two apart.
void UpdateReminderTimes(QComboBox* combo, bool allDay, int64_t offsetSeconds, TDateTime reminderTime)
{
  combo->clear();
  combo->addItem(GetLangStr(899), QVariant::fromValue<qint64>(0));
  auto addOffset = [&](int minutes) {
    const int64_t seconds = int64_t(minutes) * 60;
    combo->addItem(ReminderOffsetName(allDay, seconds), QVariant::fromValue<qint64>(seconds));
  };
  if (allDay)
    for (const int minutes : AllDayReminderOffsets)
      addOffset(minutes);
  else
    for (const int minutes : TimedReminderOffsets)
      addOffset(minutes);

  int selectedIndex = 0;
  if (!reminderTime.IsNone())
  {
    // Entry 0 is "no reminder", whose value 0 would otherwise match a reminder at the start.
    selectedIndex = -1;
    for (int i = 1; i < combo->count() && selectedIndex < 0; ++i)
      if (combo->itemData(i).toLongLong() == offsetSeconds)
        selectedIndex = i;
    // A fixed reminder gets an entry of its own even when its offset equals a usual one, since it
    // must show its moment. A timed offset of 1200 seconds (20 minutes) is not among the 24 usual
    // ones, so it is added as entry 25 and selected.
    const bool fixed = DateTimeHasOneSecond(reminderTime);
    if (selectedIndex < 0 || fixed)
    {
      combo->addItem(fixed ? FixedReminderName(reminderTime) : ReminderOffsetName(allDay, offsetSeconds),
                     QVariant::fromValue<qint64>(offsetSeconds));
      selectedIndex = combo->count() - 1;
    }
  }
  // Added without a value, and after the reminder's own entry so that it stays last.
  combo->addItem(GetLangStr(1437));
  combo->setCurrentIndex(selectedIndex);
}

void LoadCategories(const QList<TComboCategory>& categories, QComboBox* combo, int32_t selectedId, bool keepAmpersand)
{
  // The previous state is put back at the end, so a combo whose updates the caller had already
  // turned off stays that way.
  const bool updates = combo->updatesEnabled();
  combo->setUpdatesEnabled(false);
  combo->clear();
  QString none = GetLangStr(NoCategoryText);
  if (!keepAmpersand)
    none.remove(u'&');
  combo->addItem(none, QVariant::fromValue<qint64>(0));
  for (const TComboCategory& category : categories)
    combo->addItem(category.Name, QVariant::fromValue<qint64>(category.Id));
  // The "none" entry stands for id 0 and for a category that is gone.
  combo->setCurrentIndex(std::max(IndexOfValue(combo, selectedId, 1), 0));
  combo->setMaxVisibleItems(CategoryDropDownCount);
  combo->setUpdatesEnabled(updates);
}

// Level 0 gives three blanks and level 2 gives nine; a negative level counts as 0.
QString GetLevelStr(int level)
{
  return QString(3 * (std::max(level, 0) + 1), u' ');
}

void LoadMailFolders(QComboBox* combo, const QList<TComboMailAccount>& accounts, int64_t selectedFolderId)
{
  // Only entries from here on are searched for the folder, so an entry the caller put in before
  // with the same value is not picked.
  const int first = combo->count();
  for (const TComboMailAccount& account : accounts)
  {
    if (account.UsesGlobalFolders)
      continue;
    combo->addItem(account.Name);
    for (const TComboFolder& folder : account.Folders)
      if (folder.SyncType >= 0 && !folder.GmailLabel)
        combo->addItem(GetLevelStr(folder.Level) + folder.Name, QVariant::fromValue<qint64>(folder.Id));
  }
  // Without a match this leaves the combo's current entry as it is.
  if (const int index = IndexOfValue(combo, selectedFolderId, first); index >= 0)
    combo->setCurrentIndex(index);
}

void LoadAccounts(QComboBox* combo, const QList<TComboMailAccount>& accounts, int64_t defaultAccountId,
                  int64_t selectedAccountId)
{
  if (defaultAccountId == 0)
    return;
  const int first = combo->count();
  for (const TComboMailAccount& account : accounts)
    if (account.Id != 1)
      combo->addItem(account.Name, QVariant::fromValue<qint64>(account.Id));
  // The selected account may be gone or be the skipped one with id 1; then the default account is
  // tried, again among the new entries only.
  int index = IndexOfValue(combo, selectedAccountId, first);
  if (index < 0)
    index = IndexOfValue(combo, defaultAccountId, first);
  if (index >= 0)
    combo->setCurrentIndex(index);
}

void LoadModules(QComboBox* combo, const Params::TModuleFlags& enabled)
{
  // Read before the combo is cleared, which would lose it. An empty combo gives 0, the value of
  // "all modules"; a module that is no longer enabled is not found below and ends at entry 0 as
  // well.
  const qint64 previous = combo->currentIndex() >= 0 ? combo->currentData().toLongLong() : 0;
  combo->clear();
  combo->addItem(GetLangStr(AllModulesText), QVariant::fromValue<qint64>(0));
  for (const TModuleEntry& entry : ModuleEntries)
    if (enabled[entry.Module])
      combo->addItem(GetLangStr(entry.Text), QVariant::fromValue<qint64>(entry.Module));
  combo->setCurrentIndex(std::max(IndexOfValue(combo, previous), 0));
}

// Accounts are taken in the order they first appear, and their lists are gathered under them:
// lists of accounts 7, 9, 7 give heading 7 with two lists, then heading 9 with one.
void LoadToDoLists(QComboBox* combo, const QList<TComboToDoList>& lists, int32_t selectedId)
{
  QList<int32_t> accounts;
  for (const TComboToDoList& list : lists)
    if (!accounts.contains(list.AccountId))
      accounts.append(list.AccountId);
  int selected = -1;
  int first = -1;
  for (const int32_t account : accounts)
  {
    if (accounts.size() > 1)
    {
      // The heading is the first account name in the group that is not empty.
      QString header;
      for (const TComboToDoList& list : lists)
        if (list.AccountId == account && header.isEmpty())
          header = list.AccountName;
      combo->addItem(header);
    }
    for (const TComboToDoList& list : lists)
      if (list.AccountId == account)
      {
        combo->addItem(list.Name, list.Id);
        combo->setItemData(combo->count() - 1, qulonglong(list.Color), ToDoListColorRole);
        // The first real list, not its heading: in an empty combo with two accounts this is entry
        // 1.
        if (first < 0)
          first = combo->count() - 1;
        if (list.Id == selectedId)
          selected = combo->count() - 1;
      }
  }
  // With no lists at all first is still -1, which leaves the combo without a current entry.
  combo->setCurrentIndex(selected >= 0 ? selected : first);
}

bool LoadNoteTrees(QComboBox* combo, const QList<TComboToDoList>& trees, int32_t currentId)
{
  const bool hidePrivate = Params::HidePrivateOf(itNote);
  QList<TComboToDoList> offered;
  // The current tree passes before the other tests, so it is offered even when it is read-only or
  // private and hidden.
  for (const TComboToDoList& tree : trees)
    if (tree.Id == currentId || (!tree.ReadOnly && !(tree.Private && hidePrivate)))
      offered.append(tree);
  LoadToDoLists(combo, offered, currentId);
  return !offered.isEmpty();
}

void ToDoListsComboBoxDrawItem(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
  // LoadToDoLists gives headings no value, and that alone marks them here.
  const bool header = !index.data(Qt::UserRole).isValid();
  const bool current = option.state & QStyle::State_Selected;
  const QPalette& palette = option.palette;
  painter->save();
  painter->fillRect(option.rect, palette.color(current ? QPalette::Highlight : QPalette::Base));
  QFont font = option.font;
  font.setBold(header);
  painter->setFont(font);
  painter->setPen(palette.color(option.state & QStyle::State_Enabled ? QPalette::Active : QPalette::Disabled,
                                current ? QPalette::HighlightedText : QPalette::Text));
  QRect text = option.rect.adjusted(2, 0, -2, 0);
  if (!header)
  {
    // The list's colour in a square as high as the text, an indent's width in.
    const int side = option.fontMetrics.height() - 4;
    // Centred in the row: a font height of 16 gives a side of 12, which in a row 20 high starts 4
    // below its top.
    const QRect square(option.rect.left() + option.fontMetrics.averageCharWidth() * 2,
                       option.rect.top() + (option.rect.height() - side) / 2, side, side);
    painter->fillRect(square, ColorToQColor(static_cast<TColor>(index.data(ToDoListColorRole).toULongLong())));
    // The outline takes the text colour from the pen. A one-pixel pen draws one pixel beyond the
    // rectangle's width and height, hence the -1.
    painter->drawRect(square.adjusted(0, 0, -1, -1));
    text.setLeft(square.right() + 5);
  }
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
  painter->restore();
}
