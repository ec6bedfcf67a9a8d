#pragma once

#include "foundation/core/DateTime.h"
#include "foundation/text/SearchQuery.h"
#include "model/types/PassEntry.h"

#include <QDate>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class TPassEntryList;
class TPassEntryView;

// What the passwords view narrows its list by, besides the focused group and hidden private
// entries: the find text in one field or in all of them, the tags, a last-changed range and
// having attachments. Every list update asks Matches for each entry.
class TPassEntryFilter
{
public:
  // The tag filter's stand-in for entries without tags.
  static inline const QString UntaggedKey = QStringLiteral("_$_untagged_$_");
  // The date presets as the date menu's items tell them (help contexts); 0 is none of them.
  enum TModiPreset
  {
    mpNone = 0,
    mpToday = 1,
    mpLast7Days = 2,
    mpLast30Days = 3,
    mpThisYear = 4,
    mpLastYear = 5,
    mpCustom = 6
  };

  // Attachments, date range, tags and find text; the find field is Params::Passwords.FindField
  // (0 all fields, a field id, or a negative position among the view's searchable fields).
  bool Matches(TPassEntry& Entry, TPassEntryView& View) const;
  // Only the query part: true for an empty find text.
  bool MatchesFind(TPassEntry& Entry, TPassEntryView& View) const;
  // Whether one upper-cased term occurs in the find field (any searchable field for all).
  static bool Find(TPassEntry& Entry, TPassEntryView& View, const QString& Term);
  // The fields a search in all fields looks at, in column order: every field of the view but
  // the status and attachment columns, masked ones included.
  static QList<int32_t> SearchableFields(TPassEntryView& View);
  // The field id a stored find field stands for; 0 (all fields) for one no longer offered.
  static int32_t ResolveFindField(TPassEntryView& View, int32_t FindField);

  const QString& FindText() const { return FFindText; }
  // Within an update, what a search's result depends on besides the entries, the find text and
  // the other filters: how dates and tags read, and which fields of which list are searched.
  std::pair<uint64_t, uint64_t> Reading() const { return {FGeneration, FUpdate.Layout}; }
  // While set, a find text finds no entry whose plain texts its list's workers are still
  // making (TPassEntry::PlainTextsWaiting), and once NewTextsBudget ms have passed since it was
  // set, none whose search texts are not kept yet: a key waits neither for the notes' parsing
  // nor for the first reading of every entry's texts. Answers whether an entry was left out so
  // since it was last set; LeftOut counts them meanwhile. The first NewTextsAlways entries
  // whose texts are not kept are read whatever the clock says: reading them costs well under
  // the budget, and a search the machine set aside for a moment would otherwise leave out
  // entries it had no time to read, a search of a few entries finding none.
  static constexpr qint64 NewTextsBudget = 5;
  static constexpr int NewTextsAlways = 256;
  bool SetSkipWaiting(bool Value)
  {
    FSkipWaiting = Value;
    FSkipStart.start();
    FNewTextsRead = 0;
    return std::exchange(FSkipped, 0) > 0;
  }
  int LeftOut() const { return FSkipped; }
  void SetFindText(const QString& Text);
  // Reads and upper-cases the find fields' texts of the entries ahead of a search, as the first
  // search would (in an update of its own), so that the first keystroke finds them ready.
  void KeepTexts(const std::vector<TPassEntry*>& Entries, TPassEntryView& View);
  // Asks the memory ahead for what Matches reads of the entries to be looked at next, the
  // entries of a list (Entry) being looked at in their order, I the one about to be: an entry,
  // its kept texts and their text lie apart in memory, and over a long list waiting for each in
  // turn was most of a keystroke.
  template <class TEntryAt>
  static void ReadAhead(TEntryAt Entry, int I, int Count)
  {
    if (I + 16 < Count)
      ReadEntryAhead(Entry(I + 16));
    if (I + 8 < Count)
      ReadKeptAhead(Entry(I + 8), false);
    if (I + 4 < Count)
      ReadKeptAhead(Entry(I + 4), true);
  }
  // The span of a list update that asks Matches for every entry: the find fields are looked up
  // once for all of them, and the texts kept of the entries' dates and tags are forgotten when
  // dates or tags read differently now (another format or language, tags sorted or not).
  class TUpdate
  {
  public:
    TUpdate(TPassEntryFilter& Filter, TPassEntryView& View);
    ~TUpdate();
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

  private:
    TPassEntryFilter& FFilter;
  };

  // ReadAhead's steps: the members of an entry that a search reads; its kept texts' record, or
  // (Text) the start of their text.
  static void ReadEntryAhead(const TPassEntry* Entry);
  static void ReadKeptAhead(const TPassEntry* Entry, bool Text);

  // Tags. Sorted, each once (case kept as given); empty: no tag filter.
  const QStringList& TagsFiltered() const { return FTagsFiltered; }
  void SetTagsFiltered(const QStringList& Tags);
  // A click on a tag of the tag filter menu. Checked: the item's state before the click; Others:
  // the tags of the menu's other checked items (the untagged key for the untagged item); AllTags:
  // the number of known tags. With an empty filter every item shows checked.
  void TagsMenuClick(const QString& Tag, bool Checked, const QStringList& Others, int AllTags);
  // Split from the entry's tags, compared without regard to case.
  bool HasTagFromFiltered(const QString& EntryTags) const;

  // Last-changed range [After, Before); filters only when both are set.
  TDateTime ModiFilterAfter() const { return FModiFilterAfter; }
  TDateTime ModiFilterBefore() const { return FModiFilterBefore; }
  void SetModiFilter(TDateTime After, TDateTime Before);
  // The bounds of a preset for a day (its midnight counts).
  static std::pair<TDateTime, TDateTime> PresetBounds(TModiPreset Preset, const QDate& Today);
  // A click on a preset: a checked preset switches the filter off, any other sets its bounds.
  void ModiPresetClick(TModiPreset Preset, const QDate& Today);
  // The preset the date menu checks; mpCustom for other set bounds, mpNone without a filter.
  TModiPreset CheckedPreset(const QDate& Today) const;

  bool HasAttachments() const { return FHasAttachments; }
  void SetHasAttachments(bool Value) { FHasAttachments = Value; }

  // A tag, date or attachments filter is on (the find text does not count).
  bool Active() const;
  // Clears the tag, date and attachments filters.
  void Clear();

private:
  QString FFindText;
  // The find text as the query language reads it, and upper-cased whole: made once per text,
  // not once per entry.
  QString FPrepared;
  TFindQuery FQuery;
  QString FUpperFind;
  // The query finds whatever holds FUpperFind, which need not be looked for then.
  bool FWholeFindInTerms = true;
  // Each searched entry's field texts as last read, and all of them upper-cased in one text,
  // made again only when a text changed: every keystroke searches every entry again, and
  // upper-casing all of their texts was most of its cost; one text per entry is searched in
  // one pass. A date is kept by its value, so that it is not written out again only to be
  // compared.
  struct TKeptText
  {
    int32_t idField = 0;
    double Date = -1;
    QString Read;
  };
  // What a search reads of it on every keystroke comes first and Upper, read only for texts
  // beyond ASCII, last: the reading ahead asks for the lines before Upper alone.
  struct TKeptEntry : TEntrySearchTexts
  {
    TKeptEntry() : TEntrySearchTexts(&KeptKind) {}
    static const char KeptKind;
    // The generation of the filter that made them.
    uint64_t Generation = 0;
    // What every kept text was made of when they were last found the same, where an update's
    // fields read nothing else (Layout, 0 when some text reads more, such as attachment names
    // or group names not read yet): the values as a list sharing the entry's (a value cannot
    // change without the entry's list being copied first), the group names and the dates.
    // While all of them lie where they lay, the texts are the same without looking at each
    // field: over a long list, reaching each field was most of the keystroke.
    uint64_t Layout = 0;
    TDateTime Created;
    TDateTime LastChanged;
    bool ReadsGroupNames = false;
    bool IsNarrow = false;
    std::vector<TKeptText> Fields;
    // The fields' texts upper-cased, apart by FieldSeparator: a byte a character (Narrow) when
    // every character is ASCII, as in most entries, else in Upper. A keystroke that finds few
    // entries reads every entry's whole text, and half the bytes is half the memory it waits for.
    QByteArray Narrow;
    QStringList Values;
    // The tags as the entry held them when their text was kept: the text shows them sorted and
    // joined, so it shares no storage with them.
    QString TagsSource;
    QString GroupNames;
    QString Upper;
  };
  // Each filter's own, and a new one when every kept text is to be made again.
  static uint64_t NewGeneration();
  uint64_t FGeneration = NewGeneration();
  // The entry's kept texts of Fields, read again where they changed.
  const TKeptEntry& KeptTexts(TPassEntry& Entry, TPassEntryView& View, const QList<int32_t>& Fields) const;
  // The entry's kept texts when they are this search's, else null.
  static TKeptEntry* KeptOf(const TPassEntry& Entry);
  // Within an update: whether the entry still holds, where it held them, everything its kept
  // texts were made of (TKeptEntry::Layout), and if so that its texts are still those kept.
  bool HoldsKeptSources(const TKeptEntry& Kept, const TPassEntry& Entry) const;
  // Notes what the kept texts, found the same or made again, were made of.
  void NoteKeptSources(TKeptEntry& Kept, TPassEntry& Entry, TPassEntryView& View) const;
  // A date and tags as they read when the texts were kept.
  QString FReadSample;
  // The update under way (TUpdate; no view outside one): its view and find fields, and as the
  // last update found them, the view's list, its field definitions and where the find fields'
  // values lie among them, with a stamp (Layout) made anew whenever any of these changed.
  struct TUpdateState
  {
    const TPassEntryView* View = nullptr;
    QList<int32_t> Fields;
    const TPassEntryList* List = nullptr;
    const void* Definitions = nullptr;
    QList<int> Positions;
    uint64_t Layout = 0;
  };
  TUpdateState FUpdate;
  // The update an update runs within (the find box's reading ahead can run in a pulse of a
  // list update), which goes on as it was after it.
  std::vector<TUpdateState> FOuterUpdates;
  QStringList FTagsFiltered;
  TDateTime FModiFilterAfter;
  TDateTime FModiFilterBefore;
  bool FHasAttachments = false;
  bool FSkipWaiting = false;
  mutable int FSkipped = 0;
  mutable int FNewTextsRead = 0;
  QElapsedTimer FSkipStart;
};
