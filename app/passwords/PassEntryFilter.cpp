#include "app/passwords/PassEntryFilter.h"

#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/SearchQuery.h"
#include "model/items/TagStore.h"
#include "model/types/PassEntry.h"
#include "model/types/PassEntryList.h"
#include "model/views/PassEntryView.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

#include <QVarLengthArray>

bool TPassEntryFilter::Matches(TPassEntry& Entry, TPassEntryView& View) const
{
  if (FHasAttachments && Entry.GetAttachmentNames().isEmpty())
    return false;
  if (!FModiFilterAfter.IsNone() && !FModiFilterBefore.IsNone() &&
      !(FModiFilterAfter <= Entry.FLastChanged && Entry.FLastChanged < FModiFilterBefore))
    return false;
  if (!FTagsFiltered.isEmpty() && !HasTagFromFiltered(Entry.GetTags()))
    return false;
  return MatchesFind(Entry, View);
}

namespace
{
// The fields the find field stands for: one, or every searchable field.
QList<int32_t> FindFields(TPassEntryView& View)
{
  const int32_t Field = TPassEntryFilter::ResolveFindField(View, Params::Passwords.FindField);
  return Field == 0 ? TPassEntryFilter::SearchableFields(View) : QList<int32_t>{Field};
}

bool AnyFieldContains(TPassEntry& Entry, TPassEntryView& View, const QList<int32_t>& Fields, const QString& Term)
{
  return std::any_of(Fields.begin(), Fields.end(), [&](int32_t idField) {
    return View.GetFieldText(Entry, idField, false).toUpper().contains(Term);
  });
}
}

namespace
{
// Between the fields of an entry's kept text: no find text holds it.
constexpr QChar FieldSeparator = QChar(0);

// Appends the text in capitals as QString::toUpper gives them, and answers whether it was ASCII.
// Most fields are ASCII, whose capitals are found without the Unicode tables: over a long list
// the general way was a third of the kept texts' making.
bool AppendUpper(QString& To, const QString& Text)
{
  const qsizetype Start = To.size();
  To.resize(Start + Text.size());
  QChar* Out = To.data() + Start;
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const char16_t C = Text[I].unicode();
    if (C >= 0x80)
    {
      To.resize(Start);
      To += Text.toUpper();
      return false;
    }
    Out[I] = QChar(C >= u'a' && C <= u'z' ? char16_t(C - 32) : C);
  }
  return true;
}

// How often a character stands in the fields' capitals, roughly: the blank most, then the
// letters by their frequency in English text, then digits and punctuation; anything else is rare.
int Commonness(char16_t C)
{
  static const std::array<uint8_t, 128> Table = [] {
    std::array<uint8_t, 128> Made;
    Made.fill(70);
    const char ByFrequency[] = " ETAOINSHRDLCUMWFGYPBVKJXQZ";
    for (int I = 0; ByFrequency[I]; ++I)
      Made[static_cast<size_t>(ByFrequency[I])] = static_cast<uint8_t>(100 - I);
    return Made;
  }();
  return C < 0x80 ? Table[C] : 0;
}

// Where C stands first in Text from From on, or -1: the vectorised search of one character, in
// a text of QChars or of ASCII bytes.
qsizetype KeptCharAt(QStringView Text, QChar C, qsizetype From)
{
  return Text.indexOf(C, From);
}

qsizetype KeptCharAt(std::string_view Text, char C, qsizetype From)
{
  const size_t At = Text.find(C, static_cast<size_t>(From));
  return At == std::string_view::npos ? -1 : static_cast<qsizetype>(At);
}

char16_t KeptCode(QChar C)
{
  return C.unicode();
}

char16_t KeptCode(char C)
{
  return static_cast<unsigned char>(C);
}

// Whether Text holds Term, as QString::contains answers. The term's rarest character is looked
// for with the vectorised search of one character and the term compared where it stands: the
// general search, a rolling hash over every character, was most of a keystroke's matching.
template <class TView>
bool Holds(TView Text, TView Term)
{
  const qsizetype Size = static_cast<qsizetype>(Term.size());
  if (Size == 0)
    return true;
  qsizetype Pivot = 0;
  for (qsizetype I = 1; I < Size; ++I)
    if (Commonness(KeptCode(Term[I])) < Commonness(KeptCode(Term[Pivot])))
      Pivot = I;
  const auto Rare = Term[Pivot];
  const qsizetype TextSize = static_cast<qsizetype>(Text.size());
  for (qsizetype At = KeptCharAt(Text, Rare, Pivot); At >= 0; At = KeptCharAt(Text, Rare, At + 1))
  {
    const qsizetype Start = At - Pivot;
    if (Start + Size > TextSize)
      return false;
    if (std::equal(Term.begin(), Term.end(), Text.begin() + Start))
      return true;
  }
  return false;
}

template <class TView, class TChar>
bool AnyFieldHolds(TView Fields, TView Term, TChar Separator)
{
  // A term spanning the separator would find two fields at once: no single field holds it.
  if (KeptCharAt(Term, Separator, 0) >= 0)
    return false;
  return Holds(Fields, Term);
}

// The term in ASCII bytes, as a text of ASCII bytes would hold it; false when it has another
// character, which such a text cannot hold.
bool NarrowTermOf(const QString& Term, QVarLengthArray<char, 64>& Bytes)
{
  Bytes.resize(Term.size());
  for (qsizetype I = 0; I < Term.size(); ++I)
  {
    const char16_t C = Term[I].unicode();
    if (C >= 0x80)
      return false;
    Bytes[I] = static_cast<char>(C);
  }
  return true;
}
}

bool TPassEntryFilter::MatchesFind(TPassEntry& Entry, TPassEntryView& View) const
{
  if (FFindText.isEmpty())
    return true;
  if (FSkipWaiting)
  {
    const TKeptEntry* Kept = KeptOf(Entry);
    const bool New = !Kept || Kept->Generation != FGeneration;
    if (Entry.PlainTextsWaiting() ||
        (New && FNewTextsRead >= NewTextsAlways && FSkipStart.elapsed() >= NewTextsBudget))
    {
      ++FSkipped;
      return false;
    }
    FNewTextsRead += New;
  }
  // The fields are looked up once per update or entry, not once per term.
  const QList<int32_t> Looked = FUpdate.View == &View ? QList<int32_t>() : FindFields(View);
  const TKeptEntry& Kept = KeptTexts(Entry, View, FUpdate.View == &View ? FUpdate.Fields : Looked);
  const auto Match = [&](const QString& Term) {
    if (Kept.Fields.empty())
      return false;
    if (!Kept.IsNarrow)
      return AnyFieldHolds(QStringView(Kept.Upper), QStringView(Term), FieldSeparator);
    QVarLengthArray<char, 64> Bytes;
    return NarrowTermOf(Term, Bytes) &&
           AnyFieldHolds(std::string_view(Kept.Narrow.constData(), static_cast<size_t>(Kept.Narrow.size())),
                         std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size())), char(0));
  };
  // As QuickFind at depth 0 reads the text, with the query split once for all entries; a
  // field holding the whole text is found by the terms already where they are plain words.
  return FQuery.Matches(Match) || (!FWholeFindInTerms && Match(FUpperFind));
}

void TPassEntryFilter::KeepTexts(const std::vector<TPassEntry*>& Entries, TPassEntryView& View)
{
  const TUpdate Update(*this, View);
  for (TPassEntry* Entry : Entries)
    KeptTexts(*Entry, View, FUpdate.Fields);
}

namespace
{
bool IsDateField(int32_t idField)
{
  return idField == PassPseudoField::Created || idField == PassPseudoField::LastChanged;
}

double DateOf(const TPassEntry& Entry, int32_t idField)
{
  return (idField == PassPseudoField::Created ? Entry.FCreated : Entry.FLastChanged).Value();
}

template <class T>
bool SameStorage(const T& A, const T& B)
{
  return A.constData() == B.constData() && A.size() == B.size();
}
}

const TPassEntryFilter::TKeptEntry& TPassEntryFilter::KeptTexts(TPassEntry& Entry, TPassEntryView& View,
                                                                const QList<int32_t>& Fields) const
{
  TKeptEntry* Own = KeptOf(Entry);
  if (!Own)
  {
    Entry.FSearchTexts = std::make_unique<TKeptEntry>();
    Own = static_cast<TKeptEntry*>(Entry.FSearchTexts.get());
  }
  TKeptEntry& Kept = *Own;
  if (FUpdate.View == &View && HoldsKeptSources(Kept, Entry))
    return Kept;
  bool Same = Kept.Generation == FGeneration && Kept.Fields.size() == static_cast<size_t>(Fields.size());
  for (qsizetype I = 0; Same && I < Fields.size(); ++I)
  {
    TKeptText& Field = Kept.Fields[static_cast<size_t>(I)];
    const int32_t idField = Fields[I];
    if (Field.idField != idField)
      Same = false;
    else if (IsDateField(idField))
      Same = Field.Date == DateOf(Entry, idField);
    // A text the entry holds is still the one kept while it shares its storage: an entry's text
    // is copied before it changes, since the kept one shares it. Looking at where it lies, not
    // at a copy, leaves the texts' storage untouched, which over a long list is most of the
    // keystroke; the tags and group names are not made again to be compared either.
    else if (const QString* Held = Entry.HeldSourceText(idField);
             Held && SameStorage(*Held, idField == PassPseudoField::Tags ? Kept.TagsSource : Field.Read))
      continue;
    else
    {
      QString Text = View.GetFieldText(Entry, idField, false);
      if (SameStorage(Text, Field.Read))
        continue;
      Same = Text == Field.Read;
      // The same text read anew: kept as it lies now, so that it is found by where it lies.
      if (Same && idField != PassPseudoField::Tags)
        Field.Read = std::move(Text);
    }
  }
  if (!Same)
  {
    Kept.Generation = FGeneration;
    Kept.Fields.assign(static_cast<size_t>(Fields.size()), {});
    Kept.Upper.clear();
    bool ASCII = true;
    for (qsizetype I = 0; I < Fields.size(); ++I)
    {
      TKeptText& Field = Kept.Fields[static_cast<size_t>(I)];
      Field.idField = Fields[I];
      QString Text = View.GetFieldText(Entry, Field.idField, false);
      if (IsDateField(Field.idField))
        Field.Date = DateOf(Entry, Field.idField);
      if (I > 0)
        Kept.Upper += FieldSeparator;
      ASCII = AppendUpper(Kept.Upper, Text) && ASCII;
      if (!IsDateField(Field.idField))
        Field.Read = std::move(Text);
    }
    Kept.IsNarrow = ASCII;
    Kept.Narrow = ASCII ? Kept.Upper.toLatin1() : QByteArray();
    if (ASCII)
      Kept.Upper = QString();
  }
  Kept.TagsSource = Entry.FTags;
  NoteKeptSources(Kept, Entry, View);
  return Kept;
}

const char TPassEntryFilter::TKeptEntry::KeptKind = 0;

TPassEntryFilter::TKeptEntry* TPassEntryFilter::KeptOf(const TPassEntry& Entry)
{
  TEntrySearchTexts* Texts = Entry.FSearchTexts.get();
  return Texts && Texts->Kind() == &TKeptEntry::KeptKind ? static_cast<TKeptEntry*>(Texts) : nullptr;
}

void TPassEntryFilter::ReadEntryAhead(const TPassEntry* Entry)
{
  // Where the members a search reads lie: their addresses are known without reading them.
  for (const void* Member :
       {static_cast<const void*>(&Entry->FidItem), static_cast<const void*>(&Entry->FReadAccess),
        static_cast<const void*>(&Entry->FList), static_cast<const void*>(&Entry->FCreated),
        static_cast<const void*>(&Entry->FTags), static_cast<const void*>(&Entry->FFields),
        static_cast<const void*>(&Entry->FGroupNames), static_cast<const void*>(&Entry->FSearchTexts)})
    __builtin_prefetch(Member);
}

void TPassEntryFilter::ReadKeptAhead(const TPassEntry* Entry, bool Text)
{
  // The record is asked for by its address alone: reading it here would wait for it. Its last
  // member, the text beyond ASCII, is read only with that text.
  if (!Text)
  {
    constexpr size_t Read = sizeof(TKeptEntry) - sizeof(QString);
    if (const char* Bytes = reinterpret_cast<const char*>(Entry->FSearchTexts.get()))
    {
      for (size_t Offset = 0; Offset < Read; Offset += 64)
        __builtin_prefetch(Bytes + Offset);
      // The record need not start a line: its last bytes may lie on one line more.
      __builtin_prefetch(Bytes + Read - 1);
    }
    return;
  }
  const TKeptEntry* Kept = KeptOf(*Entry);
  if (!Kept)
    return;
  const char* Upper =
    Kept->IsNarrow ? Kept->Narrow.constData() : reinterpret_cast<const char*>(Kept->Upper.constData());
  __builtin_prefetch(Upper);
  __builtin_prefetch(Upper + 64);
}

bool TPassEntryFilter::HoldsKeptSources(const TKeptEntry& Kept, const TPassEntry& Entry) const
{
  return Kept.Layout != 0 && Kept.Layout == FUpdate.Layout && Kept.Generation == FGeneration &&
         Entry.FList == FUpdate.List && SameStorage(Entry.FFields, Kept.Values) &&
         SameStorage(Entry.FTags, Kept.TagsSource) && SameStorage(Entry.FGroupNames, Kept.GroupNames) &&
         (!Kept.ReadsGroupNames || FUpdate.List->GroupNamesLoaded()) && Entry.FCreated == Kept.Created &&
         Entry.FLastChanged == Kept.LastChanged;
}

void TPassEntryFilter::NoteKeptSources(TKeptEntry& Kept, TPassEntry& Entry, TPassEntryView& View) const
{
  // The values kept are the entry's list as it stays: no plain text made later changes it.
  Entry.MakePlainTexts();
  Kept.Layout = 0;
  Kept.ReadsGroupNames = false;
  if (FUpdate.View != &View || Entry.FList != FUpdate.List ||
      Kept.Fields.size() != static_cast<size_t>(FUpdate.Positions.size()))
    return;
  for (size_t I = 0; I < Kept.Fields.size(); ++I)
  {
    const TKeptText& Field = Kept.Fields[I];
    const int Position = FUpdate.Positions[static_cast<qsizetype>(I)];
    if (IsDateField(Field.idField) || Field.idField == PassPseudoField::Tags)
      continue;
    if (const QString* Held = Entry.HeldSourceText(Field.idField); Held && SameStorage(*Held, Field.Read))
      Kept.ReadsGroupNames = Kept.ReadsGroupNames || Field.idField == PassPseudoField::GroupNames;
    // A field without a value here reads empty whatever the entry holds besides its values.
    else if (IsPassPseudoField(Field.idField) || (Position >= 0 && Position < Entry.FFields.size()))
      return;
  }
  Kept.Values = Entry.FFields;
  Kept.GroupNames = Entry.FGroupNames;
  Kept.Created = Entry.FCreated;
  Kept.LastChanged = Entry.FLastChanged;
  Kept.Layout = FUpdate.Layout;
}

uint64_t TPassEntryFilter::NewGeneration()
{
  static std::atomic<uint64_t> Last{0};
  return ++Last;
}

void TPassEntryFilter::SetFindText(const QString& Text)
{
  FFindText = Text.trimmed();
  FPrepared = PrepareFindText(FFindText);
  FQuery = TFindQuery(FPrepared);
  FUpperFind = FFindText.toUpper();
  FWholeFindInTerms = FQuery.FindsAnyHolding(FUpperFind);
}

TPassEntryFilter::TUpdate::TUpdate(TPassEntryFilter& Filter, TPassEntryView& View) : FFilter(Filter)
{
  if (Filter.FUpdate.View)
    Filter.FOuterUpdates.push_back(Filter.FUpdate);
  // Any date tells whether dates read as they did, and tags out of order and twice whether
  // tags do.
  const QString Sample = DateTimeText(TDateTime(45678.75)) + FieldSeparator + TagsForDisplay(QStringLiteral("b,a,B"));
  if (Sample != Filter.FReadSample)
    Filter.FGeneration = NewGeneration();
  Filter.FReadSample = Sample;
  TUpdateState& Update = Filter.FUpdate;
  const QList<int32_t> Fields = FindFields(View);
  const TPassEntryList& List = View.GetPassEntries();
  const TPassEntryFieldList& Definitions = List.GetFields();
  QList<int> Positions;
  Positions.reserve(Fields.size());
  for (int32_t idField : Fields)
    Positions << Definitions.IndexOfField(idField);
  if (Update.Layout == 0 || &List != Update.List || &Definitions != Update.Definitions || Fields != Update.Fields ||
      Positions != Update.Positions)
    Update.Layout = NewGeneration();
  Update.View = &View;
  Update.Fields = Fields;
  Update.List = &List;
  Update.Definitions = &Definitions;
  Update.Positions = std::move(Positions);
}

TPassEntryFilter::TUpdate::~TUpdate()
{
  if (FFilter.FOuterUpdates.empty())
  {
    FFilter.FUpdate.View = nullptr;
    return;
  }
  FFilter.FUpdate = std::move(FFilter.FOuterUpdates.back());
  FFilter.FOuterUpdates.pop_back();
}

bool TPassEntryFilter::Find(TPassEntry& Entry, TPassEntryView& View, const QString& Term)
{
  return AnyFieldContains(Entry, View, FindFields(View), Term);
}

QList<int32_t> TPassEntryFilter::SearchableFields(TPassEntryView& View)
{
  QList<int32_t> Fields;
  for (int I = 0; I < View.GetColumnCount(); ++I)
  {
    const int32_t idField = View.GetFieldID(I);
    if (idField != 0 && idField != TPassEntryView::StatusField && idField != TPassEntryView::AttachmentsField)
      Fields << idField;
  }
  return Fields;
}

int32_t TPassEntryFilter::ResolveFindField(TPassEntryView& View, int32_t FindField)
{
  if (FindField == 0)
    return 0;
  const QList<int32_t> Fields = SearchableFields(View);
  if (FindField < 0)
    return -FindField - 1 < Fields.size() ? Fields[-FindField - 1] : 0;
  return Fields.contains(FindField) ? FindField : 0;
}

void TPassEntryFilter::SetTagsFiltered(const QStringList& Tags)
{
  QStringList Sorted;
  for (const QString& Tag : Tags)
    if (!Tag.isEmpty() && !Sorted.contains(Tag, Qt::CaseInsensitive))
      Sorted << Tag;
  std::sort(Sorted.begin(), Sorted.end(),
            [](const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) < 0; });
  FTagsFiltered = Sorted;
}

void TPassEntryFilter::TagsMenuClick(const QString& Tag, bool Checked, const QStringList& Others, int AllTags)
{
  QStringList Tags = FTagsFiltered;
  if (Checked && !Tags.isEmpty())
    Tags.removeIf([&](const QString& Item) { return Item.compare(Tag, Qt::CaseInsensitive) == 0; });
  else if (Checked)
    Tags = Others;
  else
  {
    Tags << Tag;
    SetTagsFiltered(Tags);
    // Every tag and the untagged item chosen is the same as no filter.
    if (FTagsFiltered.size() >= AllTags + 1)
      FTagsFiltered.clear();
    return;
  }
  SetTagsFiltered(Tags);
}

bool TPassEntryFilter::HasTagFromFiltered(const QString& EntryTags) const
{
  const QStringList Tags = ReadTagsText(EntryTags);
  return std::any_of(FTagsFiltered.begin(), FTagsFiltered.end(), [&](const QString& Filtered) {
    return Filtered == UntaggedKey ? Tags.isEmpty() : Tags.contains(Filtered, Qt::CaseInsensitive);
  });
}

void TPassEntryFilter::SetModiFilter(TDateTime After, TDateTime Before)
{
  FModiFilterAfter = After;
  FModiFilterBefore = Before;
}

std::pair<TDateTime, TDateTime> TPassEntryFilter::PresetBounds(TModiPreset Preset, const QDate& Today)
{
  const TDateTime D = TDateTime::FromQDate(Today);
  const TDateTime Tomorrow = D + 1;
  switch (Preset)
  {
  case mpToday: return {D, Tomorrow};
  case mpLast7Days: return {D - 7, Tomorrow};
  case mpLast30Days: return {D - 30, Tomorrow};
  case mpThisYear: return {TDateTime::FromQDate(QDate(Today.year(), 1, 1)), Tomorrow};
  case mpLastYear:
    return {TDateTime::FromQDate(QDate(Today.addMonths(-12).year(), 1, 1)),
            TDateTime::FromQDate(QDate(Today.year(), 1, 1))};
  default: return {};
  }
}

void TPassEntryFilter::ModiPresetClick(TModiPreset Preset, const QDate& Today)
{
  if (Preset == CheckedPreset(Today))
  {
    SetModiFilter({}, {});
    return;
  }
  const auto [After, Before] = PresetBounds(Preset, Today);
  SetModiFilter(After, Before);
}

TPassEntryFilter::TModiPreset TPassEntryFilter::CheckedPreset(const QDate& Today) const
{
  const TDateTime Tomorrow = TDateTime::FromQDate(Today) + 1;
  if (FModiFilterBefore == Tomorrow)
    for (TModiPreset Preset : {mpToday, mpLast7Days, mpLast30Days, mpThisYear})
      if (PresetBounds(Preset, Today).first == FModiFilterAfter)
        return Preset;
  if (PresetBounds(mpLastYear, Today) == std::pair{FModiFilterAfter, FModiFilterBefore})
    return mpLastYear;
  if (!FModiFilterAfter.IsNone() && !FModiFilterBefore.IsNone())
    return mpCustom;
  return mpNone;
}

bool TPassEntryFilter::Active() const
{
  return !FTagsFiltered.isEmpty() || !FModiFilterAfter.IsNone() || !FModiFilterBefore.IsNone() || FHasAttachments;
}

void TPassEntryFilter::Clear()
{
  FTagsFiltered.clear();
  SetModiFilter({}, {});
  FHasAttachments = false;
}
