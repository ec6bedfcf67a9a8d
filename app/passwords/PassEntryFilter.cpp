#include "app/passwords/PassEntryFilter.h"

#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/SearchQuery.h"
#include "model/items/TagStore.h"
#include "model/types/PassEntry.h"
#include "model/views/PassEntryView.h"

#include <algorithm>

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

bool TPassEntryFilter::MatchesFind(TPassEntry& Entry, TPassEntryView& View) const
{
  if (FFindText.isEmpty())
    return true;
  // The fields are looked up once per update or entry, not once per term.
  const std::vector<TKeptText>& Texts =
    KeptTexts(Entry, View, FUpdateView == &View ? FUpdateFields : FindFields(View));
  const auto Match = [&](const QString& Term) {
    return std::any_of(Texts.begin(), Texts.end(), [&](const TKeptText& Field) { return Field.Upper.contains(Term); });
  };
  // As QuickFind at depth 0 reads the text, without preparing it for every entry.
  return QuickFind(FPrepared, 1, Match) || Match(FUpperFind);
}

void TPassEntryFilter::KeepTexts(const std::vector<TPassEntry*>& Entries, TPassEntryView& View) const
{
  const QList<int32_t> Fields = FindFields(View);
  for (TPassEntry* Entry : Entries)
    KeptTexts(*Entry, View, Fields);
}

std::vector<TPassEntryFilter::TKeptText>& TPassEntryFilter::KeptTexts(TPassEntry& Entry, TPassEntryView& View,
                                                                      const QList<int32_t>& Fields) const
{
  std::vector<TKeptText>& Texts = FUpperTexts[&Entry];
  Texts.resize(static_cast<size_t>(Fields.size()));
  for (qsizetype I = 0; I < Fields.size(); ++I)
  {
    TKeptText& Kept = Texts[static_cast<size_t>(I)];
    const int32_t idField = Fields[I];
    if (idField == PassPseudoField::Created || idField == PassPseudoField::LastChanged)
    {
      const double Date = (idField == PassPseudoField::Created ? Entry.FCreated : Entry.FLastChanged).Value();
      if (Kept.idField != idField || Kept.Date != Date)
      {
        Kept = {idField, Date, QString(), View.GetFieldText(Entry, idField, false).toUpper()};
      }
      continue;
    }
    const bool Known = Kept.idField == idField && Kept.Date == -1 && !Kept.Upper.isNull();
    // A field the entry holds (the view reads it as it is held) is still the text kept while it
    // shares its storage: an entry's text is copied before it changes, since the kept one
    // shares it. Looking at where it lies, not at a copy, leaves the texts' storage untouched,
    // which over a long list is most of the keystroke.
    if (const QString* Held = Entry.HeldFieldText(idField);
        Known && Held && Held->constData() == Kept.Read.constData() && Held->size() == Kept.Read.size())
      continue;
    QString Text = View.GetFieldText(Entry, idField, false);
    const bool Shared = Text.constData() == Kept.Read.constData() && Text.size() == Kept.Read.size();
    if (!Known || (!Shared && Text != Kept.Read))
    {
      Kept.idField = idField;
      Kept.Date = -1;
      Kept.Upper = Text.toUpper();
      Kept.Read = std::move(Text);
    }
  }
  return Texts;
}

void TPassEntryFilter::SetFindText(const QString& Text)
{
  FFindText = Text.trimmed();
  FPrepared = PrepareFindText(FFindText);
  FUpperFind = FFindText.toUpper();
  // Entries that left the list keep their texts until then; a list this long is rare.
  if (FUpperTexts.size() > MaxKeptEntries)
    FUpperTexts.clear();
}

TPassEntryFilter::TUpdate::TUpdate(TPassEntryFilter& Filter, TPassEntryView& View) : FFilter(Filter)
{
  // Any date tells whether dates read as they did.
  const QString Sample = DateTimeText(TDateTime(45678.75));
  if (Sample != Filter.FDateSample)
    Filter.FUpperTexts.clear();
  Filter.FDateSample = Sample;
  Filter.FUpdateFields = FindFields(View);
  Filter.FUpdateView = &View;
}

TPassEntryFilter::TUpdate::~TUpdate()
{
  FFilter.FUpdateView = nullptr;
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
