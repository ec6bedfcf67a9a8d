/*
 * Orders and describes items of different kinds that stand in one result list. CompareItem passes
 * each sort key to CompareFound, which reads either members common to all items or the texts of
 * the Item functions below. Those functions branch on the type in the item's id and cast to the
 * matching class without a check, so an item must really be an object of the class its id names.
 */
#include "model/views/SearchView.h"

#include "foundation/core/ItemID.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/types/BaseTask.h"
#include "model/types/Category.h"
#include "model/types/Contact.h"
#include "model/types/Note.h"
#include "model/types/PassEntry.h"
#include "platform/core/Exception.h"

namespace
{
// Column captions.
constexpr int KindText = /*lang*/ 2800;
constexpr int TitleText = /*lang*/ 1902;
constexpr int CreatedText = /*lang*/ 2801;
constexpr int FolderText = /*lang*/ 2810;
constexpr int CategoryText = /*lang*/ 1916;
constexpr int AttachmentsText = /*lang*/ 2304;
constexpr int LastChangedText = /*lang*/ 406;
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 123;

constexpr int SearchTextLength = 255;

// The order of two items by one field K (its absolute value), ascending.
int CompareFound(TZELKItem& A, TZELKItem& B, int32_t K)
{
  // Compares in ascending order only; the sign of a descending key is not seen here.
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
  // TitleField has no case of its own: it and any unknown id end here, so an unfamiliar sort key
  // still gives an order.
  return AnsiCompareText(ItemSubj(A), ItemSubj(B));
}
}

TSearchView::TSearchView(TDB& DB) : TView(DB, ViewID) {}

QString TSearchView::GetFieldName(int32_t idField) const
{
  switch (idField)
  {
  case KindField: return GetLangStr(KindText);
  case TitleField: return GetLangStr(TitleText);
  case CreatedField: return GetLangStr(CreatedText);
  case LocationField: return GetLangStr(FolderText);
  case CategoryField: return GetLangStr(CategoryText);
  case AttachmentsField: return GetLangStr(AttachmentsText);
  case LastChangedField: return GetLangStr(LastChangedText);
  case TagsField: return GetLangStr(TagsText);
  case NotesField: return GetLangStr(NotesText);
  }
  return QString();
}

TZELKItemList& TSearchView::GetDataList()
{
  // Callers sort their own items with CompareItem. Code that reaches for a list through the base
  // class stops here instead of working on an empty one.
  throw Exception(QStringLiteral("The search view holds no list of its own."));
}

int TSearchView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  if (!Item1 || !Item2)
    return 0;
  if (const int Result = CompareBySortKeys([&](int32_t Field) { return CompareFound(*Item1, *Item2, Field); }))
    return Result;
  // Reached only when every sort key ties: two results both titled "Offer" are then ordered by
  // their creation time.
  if (const int Result = CompareFound(*Item1, *Item2, TitleField))
    return Result;
  return CompareFound(*Item1, *Item2, CreatedField);
}

// ---------------------------------------------------------------------------------------------
// Texts of search results

QString Linearize(const QString& Text)
{
  // The tags go before the trim, so blanks that they enclosed at either end are trimmed too.
  QString Line = TagTextToText(Text).trimmed();
  // Each character is replaced by itself, so a "\r\n" left in the text becomes two blanks.
  Line.replace(u'\n', u' ');
  Line.replace(u'\r', u' ');
  Line.replace(u'\t', u' ');
  return TruncStr(Line, SearchTextLength);
}

QString ItemNotes(TZELKItem& Item)
{
  switch (GetItemType(Item.FidItem))
  {
  case itContact:
  case itContGroup: return Linearize(static_cast<TContact&>(Item).GetNotesHTML());
  case itNote:
  {
    auto& Note = static_cast<TNote&>(Item);
    // The tabs are requested before the loop below reads them.
    Note.LoadTabs(false);
    QString Text;
    // The blank before each tab's text keeps the last word of one tab apart from the first of the
    // next; the leading one goes in Linearize's trim.
    for (int I = 0; I < Note.GetTabs().Count(); ++I)
      Text += u' ' + Note.GetTabs().Items(I)->FText;
    return Linearize(Text);
  }
  case itTask:
  case itToDo: return Linearize(static_cast<TBaseTask&>(Item).GetTextHTML());
  case itMessage: return Linearize(static_cast<TMessage&>(Item).GetBodyText());
  case itPassEntry: return Linearize(static_cast<TPassEntry&>(Item).GetNotesHTML());
  default: return QString();
  }
}

QString ItemSubj(TZELKItem& Item)
{
  // Replies and forwards sort and show with the thread they answer.
  if (GetItemType(Item.FidItem) == itMessage)
    return ReplySubject(static_cast<TMessage&>(Item).GetSubject(), true);
  return Item.FSubject;
}

QString ItemLocation(TZELKItem& Item)
{
  switch (GetItemType(Item.FidItem))
  {
  case itContact: return static_cast<TContact&>(Item).GetGroupNames();
  case itContGroup:
  {
    // A group without a parent has an empty location.
    const TZELKItem* Parent = Item.GetParent();
    return Parent ? Parent->FSubject : QString();
  }
  case itNote: return Item.GetPath();
  case itTask:
  case itToDo: return static_cast<TBaseTask&>(Item).FLocation;
  default: return QString();
  }
}

QString ItemCategory(TZELKItem& Item)
{
  // The other kinds all give an empty text, so they tie under CategoryField and the next key or
  // the title decides.
  switch (GetItemType(Item.FidItem))
  {
  case itTask:
  case itToDo: return static_cast<TBaseTask&>(Item).GetCategory().GetName();
  default: return QString();
  }
}
