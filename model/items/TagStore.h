#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "foundation/settings/Params.h"  // GetTagColor
#include "platform/core/Exception.h"

class TDB;

// Tags across the item tables. Every tag-bearing item keeps its tags in its own row, as one
// comma text in its Tags column (at most TagsColumnBytes of UTF-8); there is no table of tags.
// Tags compare without regard to letter case. The tag-bearing types are visited in this order:
// contacts, contact groups, notes, events, to-dos, messages, password entries; only those this
// edition offers, except in TagsRename, which reaches every stored item.
//
// The registry of known tags, their colours and their shortcuts lives in the settings
// (Params::Tags); the colours are also kept in the vault's TagColors table, whose changes the
// vault announces with the event "TAGCOLORS".

// A tag that does not fit its column: refused before anything is written.
ZELK_DECLARE_EXCEPTION(ETagError, Exception)

namespace TagStore
{
inline constexpr int TagsColumnBytes = 300;  // an item's Tags column
inline constexpr int TagColorBytes = 60;     // TagColors.Tag
}

struct TTagCount
{
  QString Tag;
  int Count = 0;
};
using TTagCountList = std::vector<TTagCount>;

// The tags of a Tags column: split at the commas outside double quotes, blanks trimmed, a
// quoted tag without its quotes, empty pieces dropped; and the column text of a tag list,
// a tag with a blank, comma, quote or control character in double quotes. Every reader and
// writer of the column goes through these two, so a tag reads back as it was written.
QStringList ReadTagsText(const QString& Text);
QString TagsText(const QStringList& Tags);
// The tags of a Tags column as items show them: ", " between them; when the settings ask for
// it, sorted the way lists sort, without regard to case, each tag once.
QString TagsForDisplay(const QString& Text);

// Adds the tags of the given items to List: every count is first reset to 0, then each tag of
// each found item adds 1 (a tag standing twice in an item counts twice), new tags are appended.
// IDs is a comma text of item ids; the result is the number of them that were found.
int LoadTagsCounts(TDB& DB, const QString& IDs, TTagCountList& List);
// Every tag in use with the number of live items (not in the trash; messages count whatever
// their folder) that carry it, each tag once per item.
void LoadTagsAndCounts(TDB& DB, TTagCountList& List);
// The ids of the live items that carry the tag, as comma text, by type and row order. The tag
// "\r" stands for any tag; a tag that is blank gives nothing.
QString LoadItemsOfTag(TDB& DB, const QString& Tag);
// Gives each listed item the tags of AddList and keeps only those of its tags that are in
// AddList or KeepList; writes the items whose text changes, in one write transaction, and
// returns the number of listed items that were found. Raises ETagError, writing nothing, when
// an item's new tags would not fit its column.
int StoreTags(TDB& DB, const QString& IDs, const QStringList& AddList, const QStringList& KeepList);
// Renames a tag in every stored item (trash included), in one write transaction; an empty
// NewName removes the tag. An item that already carries NewName keeps it once. Then the
// registry follows: the known tags, and the colour and shortcut lines of the old name, whose
// colour row moves to the new name in the same transaction. Raises ETagError, writing nothing,
// when an item's tags or a coloured tag would no longer fit their columns.
void TagsRename(TDB& DB, const QString& OldName, const QString& NewName);

// The registry's list of known tags: sorted without regard to case, each tag once.
void AddTagName(const QString& Tag);
void RemoveTagName(const QString& Tag);

// Replaces the colour list by the vault's TagColors rows and clears the colours-changed flag.
void LoadTagsColors(TDB& DB);
// When the colour list changed: writes, in one write transaction, the colour rows that differ
// from the vault's as last loaded or stored here (inserted, updated or deleted). Rows of tags
// this program did not touch stay as they are, whoever wrote them. New and changed lines are
// written only for known tags.
void StoreTagsColors(TDB& DB);
// Sets (clNone: removes) the colour of a tag, adds the tag to the known tags and stores the
// colours. Raises ETagError, changing nothing, for a tag too long to keep a colour.
void SetTagColor(TDB& DB, const QString& Tag, int32_t Color);
// The shortcut code of a tag, 0 for none; the settings file keeps the shortcuts.
uint16_t GetTagShortcut(const QString& Tag);
void SetTagShortcut(const QString& Tag, uint16_t Shortcut);
