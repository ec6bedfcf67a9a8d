/*
 * Turns messages into table rows: captions and cell texts by field id, and a row order that is
 * flat when ViewMode is 0 and follows conversations otherwise. CompareMessage runs the sort keys
 * through CompareField and breaks ties by date and id; in conversation mode ComparePaths applies
 * it along two ThreadPath lists. Parsed keys, thread paths and folder texts are cached because a
 * sort asks for them again and again, and RowCount drops the latter two. Load and Store also carry
 * the grouping field, as a "~" entry at the end of FSortFields, and the category filter. Without
 * FFolderView, account and folder texts stay empty.
 */
#include "model/views/MessageView.h"

#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/StringUtils.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "model/views/MailFolderView.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int PrioritiesText = /*lang*/ 865;
constexpr int AttachmentsText = /*lang*/ 2304;
constexpr int FlagText = /*lang*/ 6081;
constexpr int FinishedText = /*lang*/ 1914;
constexpr int FollowUpText = /*lang*/ 4700;
// The parameter store's names hold 20 characters.
const QString ShowCategoriesParam = QStringLiteral("MsgShowCategories");

struct TCaption
{
  int32_t Field;
  int Text;
};
const TCaption Captions[] = {
  {TMessageView::PriorityField, /*lang*/ 1915}, {TMessageView::AttachmentField, /*lang*/ 2304},
  {TMessageView::ReadField, /*lang*/ 242},      {TMessageView::FromField, /*lang*/ 6001},
  {TMessageView::ToField, /*lang*/ 6002},       {TMessageView::SubjectField, /*lang*/ 1902},
  {TMessageView::ReceivedField, /*lang*/ 6003}, {TMessageView::SentField, /*lang*/ 6004},
  {TMessageView::SizeField, /*lang*/ 6005},     {TMessageView::DateField, /*lang*/ 2505},
  {TMessageView::AccountField, /*lang*/ 6402},  {TMessageView::FlagField, /*lang*/ 6081},
  {TMessageView::TagsField, /*lang*/ 225},      {TMessageView::CategoryField, /*lang*/ 1916},
  {TMessageView::FolderField, /*lang*/ 6696},   {TMessageView::FollowUpField, /*lang*/ 4700},
  {TMessageView::BodyTextField, /*lang*/ 6010},
};

// Compares, never subtracts: differences of ids, sizes or dates overflow an int.
template <typename T>
int Order(const T& A, const T& B)
{
  return A < B ? -1 : B < A ? 1 : 0;
}

QString DateTimeOrEmpty(TDateTime Value)
{
  return Value.IsNone() ? QString() : DateTimeText(Value);
}

// The receiving time, else the message date, else the sending time.
TDateTime MessDate(const TMessage& Message)
{
  return !Message.FReceived.IsNone()  ? Message.FReceived
         : !Message.FCreated.IsNone() ? Message.FCreated
                                      : Message.FSent;
}
}

TMessageView::TMessageView(TDB& DB) : TView(DB, ViewID), FMessages(std::make_unique<TMessageList>(DB))
{
  // A negative key sorts descending, so the newest messages come first by default.
  FDefSortField = -DateField;
}

TMessageView::~TMessageView() = default;

QString TMessageView::GetFieldName(int32_t idField) const
{
  for (const TCaption& Caption : Captions)
    if (Caption.Field == idField)
      return GetLangStr(Caption.Text);
  return {};
}

TZELKItemList& TMessageView::GetDataList()
{
  return *FMessages;
}

QString TMessageView::GetFieldText(TZELKItem& Item, int32_t idField, bool)
{
  TMessage& M = static_cast<TMessage&>(Item);
  switch (idField)
  {
  // The entries run against the priority number: priority 3 takes entry 0, priority 1 takes entry
  // 2.
  case PriorityField: return GetLangSubStr(PrioritiesText, 3 - M.GetPriority());
  case AttachmentField: return M.GetAttachmentNames().isEmpty() ? QString() : GetLangStr(AttachmentsText);
  case FromField: return M.GetFrom();
  case ToField: return M.GetRecipient();
  case SubjectField: return M.GetSubject();
  case ReceivedField: return ReceivedText(M);
  case SentField: return DateTimeOrEmpty(M.FSent);
  // For example, 2560 bytes are 2.5 and show as 2KB, 3584 are 3.5 and show as 4KB, and an empty
  // message shows as 1KB.
  case SizeField:
    // Whole kilobytes, halves to even, at least one.
    return QString::number(qMax<int64_t>(1, int64_t(std::nearbyint(double(M.GetSize()) / 1024.0)))) +
           QLatin1String("KB");
  case DateField: return DateTimeOrEmpty(M.FCreated);
  case AccountField:
  {
    TMailAccount* Account = FFolderView ? FFolderView->GetAccounts().FindAccount(M.GetidAccount()) : nullptr;
    return Account ? Account->GetName() : QString();
  }
  case FolderField: return FolderText(M);
  case FlagField: return M.GetFlagged() ? GetLangStr(FlagText) : QString();
  case TagsField: return M.GetTags();
  case CategoryField: return M.GetidCategory() != 0 ? M.GetCategory().GetName() : QString();
  case FollowUpField:
    return M.GetFollowUp() == -2 ? QString() : GetLangStr(M.GetFollowUp() == 100 ? FinishedText : FollowUpText);
  case BodyTextField: return M.GetBodyText();
  default: return {};
  }
}

// A message without a receiving time shows its creation date instead, but only when its folder is
// found and counts as inbox; elsewhere the cell stays empty. Without FFolderView the folder cannot
// be looked up, so the receiving time alone decides.
QString TMessageView::ReceivedText(TMessage& Message)
{
  if (!Message.FReceived.IsNone() || !FFolderView)
    return DateTimeOrEmpty(Message.FReceived);
  TMailFolder* Folder = FFolderView->GetAccounts().FindFolder(Message.GetidFolder());
  return Folder && Folder->GetHighFolderType() == mftInbox ? DateTimeOrEmpty(Message.FCreated) : QString();
}

// Each folder's text is built once and then kept by folder id, since a sort by folder asks for it
// at every comparison. An id that finds no folder is not kept, so it is looked up again the next
// time.
QString TMessageView::FolderText(TMessage& Message)
{
  if (!FFolderView)
    return {};
  if (const auto Known = FFolderPaths.find(Message.GetidFolder()); Known != FFolderPaths.end())
    return Known->second;
  TMailFolder* Folder = FFolderView->GetAccounts().FindFolder(Message.GetidFolder());
  if (!Folder)
    return {};
  QString Path = Folder->GetPath() + Folder->GetName();
  return FFolderPaths.emplace(Message.GetidFolder(), Path.remove(QLatin1String("[gmail]"), Qt::CaseInsensitive))
    .first->second;
}

// Without FFolderView every account gives -1, so a sort by account finds them all equal. An
// account that is not found gives -2, which sets it apart from that case and sorts it before
// indexes from 0 up.
int32_t TMessageView::GetAccountIndex(int32_t idAccount) const
{
  if (!FFolderView)
    return -1;
  const TMailAccount* Account = FFolderView->GetAccounts().FindAccount(idAccount);
  return Account ? Account->GetIndex() : -2;
}

// In conversation mode the date columns sort a conversation by its last child, so a new reply
// moves the whole conversation. With ReverseThreads, or for a message without children, the
// message itself counts.
TMessage* TMessageView::DisplayMessage(TMessage* Message)
{
  if (ViewMode != 0 && !FMessages->ReverseThreads)
    if (TMessage* Last = Message->GetLastChild())
      return Last;
  return Message;
}

int TMessageView::CompareField(TMessage* M1, TMessage* M2, int32_t idField)
{
  // Inside a conversation replies follow in date order, whatever the column.
  if (ViewMode != 0 && (M1->GetidParent() > 0 || M2->GetidParent() > 0))
    return Order(M1->FCreated, M2->FCreated);
  switch (idField)
  {
  case PriorityField: return Order(M1->GetPriority(), M2->GetPriority());
  case AttachmentField: return AnsiCompareText(M1->GetAttachmentNames(), M2->GetAttachmentNames());
  case ReadField:
  {
    // The operands are swapped to put unread messages first in ascending order: with M1 unread and
    // M2 read, this compares false with true and gives -1. The flag and follow-up columns below
    // swap theirs to the same effect, larger values first. Message status decides only between
    // messages equal in this.
    const int Unread = Order(M2->GetUnread(), M1->GetUnread());
    return Unread != 0 ? Unread : Order(int(M1->GetMessageStatus()), int(M2->GetMessageStatus()));
  }
  case FromField: return AnsiCompareText(M1->GetFrom(), M2->GetFrom());
  case ToField: return AnsiCompareText(M1->GetRecipient(), M2->GetRecipient());
  case ReceivedField: return Order(MessDate(*DisplayMessage(M1)), MessDate(*DisplayMessage(M2)));
  case SentField: return Order(DisplayMessage(M1)->FSent, DisplayMessage(M2)->FSent);
  case SizeField: return Order(M1->GetSize(), M2->GetSize());
  case DateField: return Order(DisplayMessage(M1)->FCreated, DisplayMessage(M2)->FCreated);
  case AccountField: return Order(GetAccountIndex(M1->GetidAccount()), GetAccountIndex(M2->GetidAccount()));
  case FlagField: return Order(M2->GetFlagged(), M1->GetFlagged());
  case TagsField: return AnsiCompareText(M1->GetTags(), M2->GetTags());
  case CategoryField: return Order(M1->GetidCategory(), M2->GetidCategory());
  case FolderField: return AnsiCompareText(FolderText(*M1), FolderText(*M2));
  case FollowUpField: return Order(M2->GetFollowUp(), M1->GetFollowUp());
  case BodyTextField: return AnsiCompareText(M1->GetBodyText(), M2->GetBodyText());
  // The subject column has no case of its own and is handled here, as is any unknown id.
  default: return AnsiCompareText(ReplySubject(M1->GetSubject(), true), ReplySubject(M2->GetSubject(), true));
  }
}

int TMessageView::CompareMessage(TMessage* M1, TMessage* M2)
{
  // Two replies in one conversation share ancestors, and ComparePaths passes these in as the same
  // pointer; the result 0 lets it move on to the next level.
  if (M1 == M2)
    return 0;
  // A sort compares often: the keys are read as numbers once, not at every comparison.
  for (const int32_t Key : SortKeys())
  {
    const int Result = CompareField(M1, M2, Key < 0 ? -Key : Key);
    if (Result != 0)
      return Key < 0 ? -Result : Result;
  }
  const int ByDate = -CompareField(M1, M2, DateField);
  if (ByDate != 0)
    return ByDate;
  // The id settles what is left, so that different messages with equal keys and dates still get a
  // definite order. Compared unsigned, negative ids come after positive ones: -1 counts as
  // 4294967295.
  return Order(uint32_t(M1->GetidItem()), uint32_t(M2->GetidItem()));
}

int TMessageView::CompareItem(TZELKItem* Item1, TZELKItem* Item2)
{
  TMessage* M1 = static_cast<TMessage*>(Item1);
  TMessage* M2 = static_cast<TMessage*>(Item2);
  if (ViewMode == 0)
    return CompareMessage(M1, M2);
  return ComparePaths(ThreadPath(M1), ThreadPath(M2));
}

// Shorter paths come first, so the rows run level by level: with roots A and B and a reply to A,
// the order is A, B, reply. Within a level the ancestors are compared before the messages, so
// replies follow the order of their parents.
int TMessageView::ComparePaths(const std::vector<TMessage*>& Path1, const std::vector<TMessage*>& Path2)
{
  if (Path1.size() != Path2.size())
    return Order(Path1.size(), Path2.size());
  // The ancestors from the root down, then the messages themselves.
  for (size_t I = 0; I < Path1.size(); ++I)
    if (const int Result = CompareMessage(Path1[I], Path2[I]); Result != 0)
      return Result;
  return 0;
}

// Gives the chain from the root down to the message, built on first request. FRowPaths keeps
// pointers to these vectors, so an entry of FPaths must not go while FRowPaths still refers to it.
const std::vector<TMessage*>& TMessageView::ThreadPath(TMessage* Message)
{
  auto Found = FPaths.find(Message);
  if (Found != FPaths.end())
    return Found->second;
  std::vector<TMessage*> Path;
  const int Level = Message->GetLevel();
  // The level limits the climb: a message at level 2 yields at most three entries, itself
  // included, even if its parents go on further.
  for (TMessage* Step = Message; Step && int(Path.size()) <= Level; Step = static_cast<TMessage*>(Step->GetParent()))
    Path.push_back(Step);
  std::reverse(Path.begin(), Path.end());
  return FPaths.emplace(Message, std::move(Path)).first->second;
}

// The numbers are read again only when FSortFields differs from the copy they were made from. Each
// entry must be a whole number, or StrToInt raises; the "~" grouping entry must therefore be gone
// before anything sorts.
const std::vector<int32_t>& TMessageView::SortKeys()
{
  if (!FKeysRead || FKeysOf != FSortFields)
  {
    FKeys.clear();
    for (const QString& Key : FSortFields)
      FKeys.push_back(StrToInt(Key));
    // Noted only after all keys have been read, so a key that raises does not get its text
    // recorded as done.
    FKeysOf = FSortFields;
    FKeysRead = true;
  }
  return FKeys;
}

int TMessageView::RowCount()
{
  // FPaths is keyed by message pointers and FRowPaths points into FPaths, so both are cleared
  // together. Folder texts go as well and are built afresh from the current folders.
  FPaths.clear();
  FRowPaths.clear();
  FFolderPaths.clear();
  return TView::RowCount();
}

int TMessageView::CompareRows(int Index1, int Index2)
{
  if (ViewMode == 0)
    return TView::CompareRows(Index1, Index2);
  // FRowPaths holds one path per row, in row order, which spares a lookup by message at every
  // comparison. A size that differs from the message count means it has not been built for these
  // rows yet.
  if (FRowPaths.size() != size_t(FMessages->Count()))
  {
    FRowPaths.clear();
    for (int I = 0; I < FMessages->Count(); ++I)
      FRowPaths.push_back(&ThreadPath(FMessages->Get(I)));
  }
  if (FRowPaths[size_t(Index1)] == FRowPaths[size_t(Index2)])
    return 0;
  return ComparePaths(*FRowPaths[size_t(Index1)], *FRowPaths[size_t(Index2)]);
}

void TMessageView::ExchangeRows(int Index1, int Index2)
{
  TView::ExchangeRows(Index1, Index2);
  // The paths have to move with their rows, or CompareRows would compare the wrong messages. If
  // they are not built yet there is nothing to swap.
  if (FRowPaths.size() == size_t(FMessages->Count()))
    std::swap(FRowPaths[size_t(Index1)], FRowPaths[size_t(Index2)]);
}

void TMessageView::Load(int64_t idParent)
{
  TView::Load(idParent);
  FGroupBy = 0;
  // Sort fields "-4" and "~7", for example, leave "-4" as the only sort key and 7 as the grouping
  // field. Text after the "~" that is no number gives 0, the same as having no such entry.
  if (!FSortFields.isEmpty() && FSortFields.last().startsWith(u'~'))
  {
    FGroupBy = FSortFields.last().mid(1).toInt();
    FSortFields.removeLast();
  }
  QString Categories;
  LoadParam(FDB, ShowCategoriesParam, Categories);
  FShowCategories = Categories.split(u',', Qt::SkipEmptyParts);
  // Sorted and without duplicates, as SetShowCategories also keeps it, so that two filters can be
  // compared as plain lists. The order is that of text: "10" comes before "9".
  FShowCategories.sort();
  FShowCategories.removeDuplicates();
  FModified = false;
}

void TMessageView::Store()
{
  if (FModified)
  {
    StoreParam(FDB, ShowCategoriesParam, FShowCategories.join(u','));
    // Added just for the base class's Store, so that the grouping is in FSortFields while it runs.
    // It is taken off again below, because SortKeys cannot read it as a number.
    FSortFields << QStringLiteral("~%1").arg(FGroupBy);
  }
  TView::Store();
  if (!FSortFields.isEmpty() && FSortFields.last().startsWith(u'~'))
    FSortFields.removeLast();
}

void TMessageView::SetGroupBy(int32_t Value)
{
  if (Value == FGroupBy)
    return;
  FGroupBy = Value;
  FModified = true;
}

void TMessageView::SetShowCategories(const QStringList& Ids)
{
  // The ids are brought into the stored form before comparing, so another order or a repeated id
  // is no change: "3", "1", "3" equals a kept "1", "3".
  QStringList Sorted = Ids;
  Sorted.sort();
  Sorted.removeDuplicates();
  if (Sorted == FShowCategories)
    return;
  FShowCategories = Sorted;
  FModified = true;
}

bool TMessageView::SortNeedsAddresses()
{
  const auto Addresses = [](int32_t idField) { return idField == FromField || idField == ToField; };
  // Descending keys are negative, so the sign is removed before the test.
  return Addresses(FGroupBy) || std::any_of(SortKeys().begin(), SortKeys().end(),
                                            [&](int32_t Key) { return Addresses(Key < 0 ? -Key : Key); });
}

// An empty filter keeps every message. Otherwise a message without a category, whose category id
// is 0, stays only if the filter contains "0".
void TMessageView::DeleteCategories()
{
  if (FShowCategories.isEmpty())
    return;
  // Running from the end keeps the indexes still to be visited valid after a deletion.
  for (int I = FMessages->Count() - 1; I >= 0; --I)
    if (!FShowCategories.contains(QString::number(FMessages->Get(I)->GetidCategory())))
      FMessages->Delete(I);
  FMessages->InvalidateThreads();
}
