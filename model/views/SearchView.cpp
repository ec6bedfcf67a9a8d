#include "model/views/SearchView.h"

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/types/Note.h"
#include "model/types/PassEntry.h"
#include "platform/core/Exception.h"

namespace
{
constexpr int SearchTextLength = 255;

// The order of two items by one field K (its absolute value), ascending.
int CompareFound(TZELKItem& A, TZELKItem& B, int32_t K)
{
  switch (K)
  {
  case TSearchView::KindField: return GetItemTypeSortIndex(A.FidItem) - GetItemTypeSortIndex(B.FidItem);
  case TSearchView::CreatedField: return CompareDateTime(A.FCreated, B.FCreated);
  case TSearchView::LocationField: return AnsiCompareText(ItemLocation(A), ItemLocation(B));
  case TSearchView::CategoryField: return AnsiCompareText(ItemCategory(A), ItemCategory(B));
  case TSearchView::AttachmentsField: return AnsiCompareText(A.GetAttachmentNames(), B.GetAttachmentNames());
  case TSearchView::LastChangedField: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case TSearchView::TagsField: return AnsiCompareText(A.GetTags(), B.GetTags());
  case TSearchView::NotesField: return AnsiCompareText(ItemNotes(A), ItemNotes(B));
  }
  return AnsiCompareText(ItemSubj(A), ItemSubj(B));
}
}

TSearchView::TSearchView(TDB& DB) : TView(DB, ViewID) {}

QString TSearchView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case KindField: return GetLangStr(2800);
  case TitleField: return GetLangStr(1902);
  case CreatedField: return GetLangStr(2801);
  case LocationField: return GetLangStr(2810);
  case CategoryField: return GetLangStr(1916);
  case AttachmentsField: return GetLangStr(2304);
  case LastChangedField: return GetLangStr(406);
  case TagsField: return GetLangStr(225);
  case NotesField: return GetLangStr(123);
  }
  return QString();
}

TZELKItemList& TSearchView::GetDataList()
{
  throw Exception(QStringLiteral("The search view holds no list of its own."));
}

int TSearchView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  if (!Item1 || !Item2)
    return 0;
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareFound(*Item1, *Item2, Field); }))
    return Result;
  if (const int Result = CompareFound(*Item1, *Item2, TitleField))
    return Result;
  return CompareFound(*Item1, *Item2, CreatedField);
}

// ---------------------------------------------------------------------------------------------
// Texts of search results

QString Linearize(const QString& Text)
{
  QString Line = TagTextToText(Text).trimmed();
  Line.replace(u'\n', u' ');
  Line.replace(u'\r', u' ');
  Line.replace(u'\t', u' ');
  return TruncStr(Line, SearchTextLength);
}

QString ItemNotes(TZELKItem& Item)
{
  switch (GetItemType(Item.FidItem))
  {
  case itNote:
  {
    auto& Note = static_cast<TNote&>(Item);
    Note.LoadTabs(false);
    QString Text;
    for (int I = 0; I < Note.GetTabs().Count(); ++I)
      Text += u' ' + Note.GetTabs().Items(I)->FText;
    return Linearize(Text);
  }
  case itPassEntry: return Linearize(static_cast<TPassEntry&>(Item).GetNotesHTML());
  default: return QString();
  }
}

QString ItemSubj(TZELKItem& Item)
{
  return Item.FSubject;
}

QString ItemLocation(TZELKItem& Item)
{
  switch (GetItemType(Item.FidItem))
  {
  case itNote: return Item.GetPath();
  default: return QString();
  }
}

QString ItemCategory(TZELKItem& Item)
{
  (void)Item;
  return QString();
}
