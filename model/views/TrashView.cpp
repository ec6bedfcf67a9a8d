/*
 * Captions, formats and sorts rows that are not items, by replacing the row methods of TView. Sort
 * and HideEmptyFields in TView reach the rows through RowCount, CompareRows, ExchangeRows and
 * RowText, which here take them from GetDataRows. As that method is virtual, TAllItemsView only
 * has to supply another list and inherits the rest.
 */
#include "model/views/TrashView.h"

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/types/DeletedItem.h"
#include "platform/core/Exception.h"

namespace
{
// Column captions.
constexpr int KindText = /*lang*/ 2800;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int DeletedText = /*lang*/ 2803;
constexpr int TitleText = /*lang*/ 1902;
constexpr int FolderText = /*lang*/ 2810;
constexpr int AttachmentsText = /*lang*/ 2304;

// The values are the column ids modulo 100, so their order is fixed: 204 % 100 is 4, the deletion
// time. A name inserted in the middle would shift the meaning of those after it.
enum TTrashField
{
  tfKind = 1,
  tfCreated,
  tfLastChanged,
  tfDeleted,
  tfTitle,
  tfFolder,
  tfAttachments,
};

// An unset time gives an empty cell instead of the text of the zero date.
QString TimeText(TDateTime Value)
{
  return Value == TDateTime() ? QString() : DateTimeText(Value);
}

// The order of two rows by one field K (its absolute value), ascending.
int CompareRow(TDeletedItem& A, TDeletedItem& B, int32_t K)
{
  switch (K % 100)
  {
  // Kinds follow the sort index of the item type, which is derived from the item id, and not the
  // alphabet.
  case tfKind: return GetItemTypeSortIndex(A.FidItem) - GetItemTypeSortIndex(B.FidItem);
  case tfCreated: return CompareDateTime(A.FCreated, B.FCreated);
  case tfLastChanged: return CompareDateTime(A.FLastChanged, B.FLastChanged);
  case tfDeleted: return CompareDateTime(A.FDeleted, B.FDeleted);
  case tfFolder: return AnsiCompareText(A.FPath, B.FPath);
  case tfAttachments: return AnsiCompareText(A.GetAttachmentNames(), B.GetAttachmentNames());
  }
  // Serves the title and any K without a case, 0 among them.
  return AnsiCompareText(A.FSubject, B.FSubject);
}
}

// ---------------------------------------------------------------------------------------------
// TTrashView

TTrashView::TTrashView(TDB& DB, int32_t idView)
  : TView(DB, idView), FDeletedItems(std::make_unique<TDeletedItemList>(DB))
{
}

// Defined here because the header only declares TDeletedItemList, and unique_ptr needs the
// complete type to delete it.
TTrashView::~TTrashView() = default;

QString TTrashView::GetFieldName(int32_t idField) const
{
  switch (idField % 100)
  {
  case tfKind: return GetLangStr(KindText);
  case tfCreated: return GetLangStr(CreatedText);
  case tfLastChanged: return GetLangStr(LastChangedText);
  case tfDeleted: return GetLangStr(DeletedText);
  case tfTitle: return GetLangStr(TitleText);
  case tfFolder: return GetLangStr(FolderText);
  case tfAttachments: return GetLangStr(AttachmentsText);
  }
  return QString();
}

TZELKItemList& TTrashView::GetDataList()
{
  throw Exception(QStringLiteral("The trash view shows rows, not items."));
}

TDeletedItemList& TTrashView::GetDataRows()
{
  return *FDeletedItems;
}

QString TTrashView::GetFieldText(TDeletedItem& Row, int32_t idField, bool ExportFormat)
{
  (void)ExportFormat;
  switch (idField % 100)
  {
  case tfCreated: return TimeText(Row.FCreated);
  case tfLastChanged: return TimeText(Row.FLastChanged);
  case tfDeleted: return TimeText(Row.FDeleted);
  case tfTitle: return Row.FSubject;
  case tfFolder: return Row.FPath;
  case tfAttachments: return Row.GetAttachmentNames();
  }
  // The kind column has no case above and gives an empty text.
  return QString();
}

int TTrashView::CompareItem(TDeletedItem* Row1, TDeletedItem* Row2)
{
  if (!Row1 || !Row2)
    return 0;
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareRow(*Row1, *Row2, Field); }))
    return Result;
  // Field 0 has no case in CompareRow and therefore compares the titles.
  if (const int Result = CompareRow(*Row1, *Row2, 0))
    return Result;
  return CompareRow(*Row1, *Row2, tfLastChanged);
}

int TTrashView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  (void)Item1;
  (void)Item2;
  return 0;
}

void TTrashView::Load(int64_t idParent)
{
  TView::Load(idParent);
  // In other places the stored layout stays as it was loaded.
  if (FidParent != LinksPanelParent && FidParent != FactoryLinksLayoutParent)
    return;
  int Title = -1;
  for (int I = 0; I < FFields->Count(); ++I)
  {
    TField* Field = FFields->Get(I);
    // A column with a parent of its own belongs to a layout stored for that place and is left
    // alone.
    if (Field->FidParent != 0)
      continue;
    const int32_t Kind = Field->FidField % 100;
    Field->SetVisible(Kind == tfLastChanged || Kind == tfDeleted || Kind == tfTitle);
    if (Kind == tfTitle && Title < 0)
      Title = I;
  }
  // Moved only after the loop, so that the indices stay valid while it runs. With the title
  // already at 0, or not found (-1), there is nothing to move.
  if (Title > 0)
    FFields->Insert(0, FFields->Extract(Title));
}

// This and the next three methods must all be overridden: the versions in TView go through
// GetDataList, which throws here.
int TTrashView::RowCount()
{
  return GetDataRows().Count();
}

int TTrashView::CompareRows(int Index1, int Index2)
{
  TDeletedItemList& Rows = GetDataRows();
  return CompareItem(Rows[Index1], Rows[Index2]);
}

void TTrashView::ExchangeRows(int Index1, int Index2)
{
  GetDataRows().Exchange(Index1, Index2);
}

QString TTrashView::RowText(int Index, int32_t idField)
{
  return GetFieldText(*GetDataRows()[Index], idField, false);
}

// ---------------------------------------------------------------------------------------------
// TAllItemsView

TAllItemsView::TAllItemsView(TDB& DB, int32_t idView)
  : TTrashView(DB, idView), FAllItems(std::make_unique<TAllItemList>(DB))
{
}

TAllItemsView::~TAllItemsView() = default;

// The inherited row methods call this one, so sorting, texts and the row count all work on the
// live items.
TDeletedItemList& TAllItemsView::GetDataRows()
{
  return *FAllItems;
}
