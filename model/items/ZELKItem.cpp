#include "model/items/ZELKItem.h"

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <map>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemType.h"
#include "model/items/ItemURL.h"
#include "model/items/ItemUtils.h"
#include "model/items/LinkCaptions.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/TagStore.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItemList.h"

namespace
{
// A deeper chain of parents is a cycle.
constexpr int MaxLevel = 1000;
// Per item type: the name an item without subject is shown with.
constexpr int NoSubjectText = /*lang*/ 1026;

bool IsOrderedType(TItemType Type)
{
  switch (Type)
  {
  case itContGroup:
  case itNote:
  case itToDo:
  case itNoteTab:
  case itMailFolder:
  case itPassGroup:
  case itNoteTree:
  case itToDoList:
  case itCalendar: return true;
  default: return false;
  }
}

// The tags of a text as SetTags reads it: double quotes dropped; commas, semicolons and blanks
// separate; pieces trimmed, empty ones dropped.
QStringList ParseTags(const QString& Value)
{
  // Cut where it stands: only a text with quotes is copied (an import sets the tags of every
  // entry it stores).
  QString Unquoted;
  QStringView Text(Value);
  if (Value.contains(u'"'))
  {
    Unquoted = Value;
    Unquoted.remove(u'"');
    Text = Unquoted;
  }
  QStringList Tags;
  qsizetype Start = 0;
  for (qsizetype I = 0; I <= Text.size(); ++I)
  {
    if (I < Text.size() && Text[I] != u',' && Text[I] != u';' && Text[I] != u' ')
      continue;
    if (const QStringView Tag = Text.mid(Start, I - Start).trimmed(); !Tag.isEmpty())
      Tags << Tag.toString();
    Start = I + 1;
  }
  return Tags;
}

}

TZELKItem::TZELKItem(TZELKItemList* List, TItemType ItemType) : FidItem(CreateID(ItemType)), FList(List)
{
  // The vault the item goes to decides, not the one the program has open: a worker may write
  // to another vault.
  if (!Data::ExtractServerName(GetDB().DatabaseName()).isEmpty())
  {
    const int64_t DefRead = Access::DefReadAccess;
    FReadAccess = DefRead;
    FWriteAccess = Access::DefStatusReadOnly ? 0 : (DefRead == 0 ? -1 : DefRead);
  }
  FidEditor = GetDB().UserID();
  FCreated = Clock::Now();
  FLastChanged = FCreated;
  if (IsOrderedType(ItemType))
    SetIndex(List->Count());
}

TZELKItem::TZELKItem(TZELKItemList* List, TFromRow) : FList(List) {}

TZELKItem::~TZELKItem() = default;

TDB& TZELKItem::GetDB() const
{
  return FList->GetDB();
}

TItemType TZELKItem::GetListItemType() const
{
  return FList->GetItemType();
}

void TZELKItem::SetidItem(int64_t Value)
{
  const int64_t Old = FidItem;
  FidItem = Value;
  FIsStored = false;
  if (Value != Old)
    FList->ItemIDChanged(*this, Old);
  BindAttachments();
}

QString TZELKItem::GetItemLink() const
{
  return ::GetItemLink(GetDB(), GetListItemType(), FidItem, GetidParent());
}

// ---------------------------------------------------------------------------------------------
// Access

bool TZELKItem::GetNetworkReadOnly() const
{
  if (FHistory)
    return true;
  if (!Access::IsNetworked)
    return false;
  const int64_t Mask = Access::WriteAccessMask;
  if (Mask != 0 && ((Mask & FWriteAccess) != 0 || GetDB().UserID() == FidEditor))
    return false;
  return !Access::FullAccess;
}

bool TZELKItem::GetStatusReadOnly() const
{
  return FWriteAccess == 0;
}

bool TZELKItem::GetReadOnly() const
{
  if (GetStatusReadOnly() && !Access::IsNetworked)
    return true;
  return GetNetworkReadOnly();
}

uint8_t TZELKItem::GetStatus() const
{
  return ItemStatusOf(FReadAccess);
}

void TZELKItem::Changed()
{
  FLastChanged = Clock::Now();
  FModified = true;
}

void TZELKItem::SetStatus(uint8_t Value)
{
  if (GetNetworkReadOnly() || Value == GetStatus() || Value > isPrivate)
    return;
  DoBeforeChange();
  FReadAccess = Value == isPublic ? -1 : 0;
  Changed();
}

void TZELKItem::SetAccess(int64_t ReadAccess)
{
  if (GetNetworkReadOnly())
    return;
  if (ReadAccess == FReadAccess && (GetStatusReadOnly() || ReadAccess == FWriteAccess))
    return;
  DoBeforeChange();
  if (!GetStatusReadOnly())
    FWriteAccess = ReadAccess;
  FReadAccess = ReadAccess;
  Changed();
}

void TZELKItem::SetStatusReadOnly(bool Value)
{
  if (Value == GetStatusReadOnly())
    return;
  DoBeforeChange();
  if (Value)
    FWriteAccess = 0;
  else
    FWriteAccess = FReadAccess == 0 ? Access::WriteAccessMask.load() : FReadAccess;
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

void TZELKItem::SetidParent(int64_t Value)
{
  if (GetNetworkReadOnly() || Value == FidParent)
    return;
  TZELKItem* NewParent = nullptr;
  if (Value != 0 && Value != -1)
  {
    NewParent = FList->FindItem(Value);
    if (NewParent && NewParent != this && NewParent->HasParent(FidItem))
      return;
  }
  DoBeforeChange();
  FidParent = Value;
  if (NewParent && NewParent != this && NewParent->GetStatus() != isPublic)
  {
    SetAccess(NewParent->FReadAccess);
    SetStatusReadOnly(false);
  }
  Changed();
}

TZELKItem* TZELKItem::GetParent() const
{
  const int64_t ID = GetidParent();
  if ((ID >= -999 && ID <= 0) || ID == FidItem)
    return nullptr;
  return FList->FindItem(ID);
}

bool TZELKItem::HasParent(int64_t ID) const
{
  const TZELKItem* Item = this;
  for (int Steps = 0; Item && Steps < MaxLevel; ++Steps)
  {
    if (Item->GetidParent() == ID)
      return true;
    Item = Item->GetParent();
  }
  return false;
}

bool TZELKItem::HasReadOnlyChild() const
{
  for (int I = FList->Count() - 1; I >= 0; --I)
  {
    const TZELKItem* Item = FList->Get(I);
    if (Item != this && Item->GetReadOnly() && Item->HasParent(FidItem))
      return true;
  }
  return false;
}

int TZELKItem::GetLevel()
{
  int Level = 0;
  for (const TZELKItem* Item = GetParent(); Item; Item = Item->GetParent())
    if (++Level >= MaxLevel)
    {
      SetidParent(0);
      return 0;
    }
  return Level;
}

QString TZELKItem::GetPath()
{
  QStringList Names;
  for (const TZELKItem* Item = this; Item->GetidParent() != 0;)
  {
    const TZELKItem* Parent = Item->GetParent();
    if (!Parent || Names.size() >= MaxLevel)
      return QString();
    Names.prepend(Parent->FSubject);
    Item = Parent;
  }
  return Names.isEmpty() ? QStringLiteral("\\") : u'\\' + Names.join(u'\\') + u'\\';
}

namespace
{
bool IsTreeType(TItemType Type)
{
  return Type == itContGroup || Type == itNote || Type == itToDo || Type == itMailFolder || Type == itPassGroup;
}
}

TDateTime TZELKItem::CreatedForTree() const
{
  TDateTime Latest = FCreated;
  if (IsTreeType(GetListItemType()))
    for (int I = 0; I < FList->Count(); ++I)
      if (FList->Get(I)->HasParent(FidItem))
        Latest = std::max(Latest, FList->Get(I)->FCreated);
  return Latest;
}

TDateTime TZELKItem::LastChangedForTree() const
{
  TDateTime Latest = FLastChanged;
  if (IsTreeType(GetListItemType()))
    for (int I = 0; I < FList->Count(); ++I)
      if (FList->Get(I)->HasParent(FidItem))
        Latest = std::max(Latest, FList->Get(I)->FLastChanged);
  return Latest;
}

// ---------------------------------------------------------------------------------------------
// Texts and attachments

QString TZELKItem::GetSubjectHTML()
{
  if (!FSubjectHTMLLinksLoaded)
  {
    FSubjectHTML = LoadLinksToURL(FSubjectHTML);
    FSubjectHTMLLinksLoaded = true;
  }
  return FSubjectHTML;
}

namespace
{
// An event occurrence shows and keeps the attachments of its series.
bool IsOccurrence(const TZELKItem& Item)
{
  return Item.GetListItemType() == itTask && Item.GetidParent() != 0;
}
}

void TZELKItem::UpdateAttachmentNames()
{
  const int64_t Owner = IsOccurrence(*this) && GetItemType(FidItem) != itToDo ? GetidParent() : FidItem;
  FAttachmentNames = ReadAttachmentNames(GetDB(), Owner, GetListItemType() == itMessage);
  FAttNamesLoaded = true;
}

QString TZELKItem::GetAttachmentNames()
{
  if (!FAttNamesLoaded)
    UpdateAttachmentNames();
  return FAttachmentNames;
}

TAttachmentList& TZELKItem::GetAttachments()
{
  if (!FAttachments)
    FAttachments = std::make_unique<TAttachmentList>(GetDB(), FidItem);
  BindAttachments();
  return *FAttachments;
}

void TZELKItem::BindAttachments()
{
  if (FAttachments)
    FAttachments->FidParent = IsOccurrence(*this) ? GetidParent() : FidItem;
}

// ---------------------------------------------------------------------------------------------
// Tags

QStringList TZELKItem::GetTagList() const
{
  return ReadTagsText(FTags);
}

QString TZELKItem::GetTags() const
{
  return TagsForDisplay(FTags);
}

QString TZELKItem::GetTagsHTML() const
{
  QStringList Tags = ReadTagsText(GetTags());
  for (QString& Tag : Tags)
  {
    const TColor Color = Params::Tags.TagColors.Count() == 0 ? clNone : GetTagColor(Tag);
    Tag = Color == clNone ? EscapeTagText(Tag)
                          : QStringLiteral("<fb color=\"#%1\"> %2 </fb>")
                              .arg(ColorToQColor(Color).rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                              .arg(EscapeTagText(Tag));
  }
  // Without any tag colours the shown ", " between tags becomes two blanks.
  return Tags.join(Params::Tags.TagColors.Count() == 0 ? QStringLiteral("  ") : QStringLiteral(" "));
}

void TZELKItem::SetTags(const QString& Value)
{
  const QStringList Tags = ParseTags(Value);
  for (const QString& Tag : Tags)
    AddTagName(Tag);
  const QString Text = Tags.join(u',');
  // Compared with the tags as shown, so that the shown text set again changes nothing, also
  // when the settings sort the tags.
  if (Text == GetTagList().join(u',') || Text == ReadTagsText(GetTags()).join(u','))
    return;
  DoBeforeChange();
  FTags = Text;
  Changed();
  DoTagsChange();
}

bool TZELKItem::HasTag(const QString& TagName) const
{
  return GetTagList().contains(TagName, Qt::CaseInsensitive);
}

bool TZELKItem::TagFits(const QString& TagName) const
{
  return ParseTags(FTags + u',' + TagName).join(u',').toUtf8().size() <= TagStore::TagsColumnBytes;
}

void TZELKItem::AddTag(const QString& TagName)
{
  if (TagName.trimmed().isEmpty() || HasTag(TagName))
    return;
  SetTags(FTags + u',' + TagName);
}

void TZELKItem::RenameTag(const QString& OldTag, const QString& NewTag)
{
  QStringList Tags = GetTagList();
  qsizetype Index = 0;
  while (Index < Tags.size() && Tags[Index].compare(OldTag, Qt::CaseInsensitive) != 0)
    ++Index;
  if (Index == Tags.size())
    return;
  if (NewTag.isEmpty())
    Tags.removeAt(Index);
  else
    Tags[Index] = NewTag;
  SetTags(Tags.join(u','));
}

// ---------------------------------------------------------------------------------------------
// Links

TLinkList& TZELKItem::GetLinks()
{
  if (!FLinks)
    FLinks = std::make_unique<TLinkList>(this, false);
  return *FLinks;
}

TLinkList& TZELKItem::GetNonTextLinks()
{
  if (!FNonTextLinks)
    FNonTextLinks = std::make_unique<TLinkList>(this, true);
  return *FNonTextLinks;
}

int64_t TZELKItem::AddLink(const QString& Link)
{
  TLinkList& Links = GetLinks();
  // The exact URL: a link to item 12 is not the link to item 123 that contains its text.
  for (int I = Links.Count() - 1; I >= 0; --I)
    if (Links[I]->GetLink() == Link)
      return Links[I]->FidLink;
  TLink* New = Links.AddNew();
  New->SetLink(Link);
  return New->FidLink;
}

QString TZELKItem::GetLink(int64_t idLink)
{
  if (idLink == 0)
    return QString();
  TLinkList& Links = GetLinks();
  int Index = Links.IndexOfLink(idLink);
  // Reading the stored links would drop links added since; they are all in the list then.
  if (Index < 0 && !Links.FModified)
  {
    Links.Load();
    Index = Links.IndexOfLink(idLink);
  }
  if (Index >= 0)
    return ShortLinkToLink(GetDB(), Links[Index]->GetLink());
  // A store empties the list and turns the texts in turn: a text not yet turned (the title
  // after the text was edited) still names its stored row, which is read alone, so that the
  // text names its target again and the store, which writes the list's rows only, keeps it.
  if (!GetIsStored())
    return QString();
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select Link from Links where idLink=:P0 and idItem=:P1"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(idLink);
  SQL.Params(1).SetAsInt64(FidItem);
  SQL.ExecQuery();
  return SQL.Eof() ? QString() : ShortLinkToLink(GetDB(), SQL.Fields(0).AsUTF8String());
}

namespace
{
// Rewrites the link target of every character of a parsed tag text through Map (an empty
// result keeps the target); true when any changed.
template <typename F>
bool MapTagTextLinks(TTagsList& Text, F&& Map)
{
  bool Changed = false;
  QHash<QString, QString> Done;
  for (TTags& Line : Text.FLines)
    for (TTag& Tag : Line.FItems)
    {
      if (Tag.URL.isEmpty())
        continue;
      auto Found = Done.find(Tag.URL);
      if (Found == Done.end())
        Found = Done.insert(Tag.URL, Map(Tag.URL));
      if (!Found->isEmpty() && *Found != Tag.URL)
      {
        Tag.URL = *Found;
        Changed = true;
      }
    }
  return Changed;
}
}

namespace
{
// A text whose links are stored is parsed once for as long as the same text comes again (each
// occurrence of a series carries its master's title): the text as it is stored, with a stand-in
// for each link's number, and the links in the order they are met. The stand-ins are digits as
// the numbers are, so the tag text is written around them the same way.
struct TLinkTemplate
{
  QString Value;
  bool Valid = false;
  QString Text;
  QStringList URLs;
};

const QLatin1String StandInPrefix("4711093826");
constexpr qsizetype StandInLength = 14;
constexpr qsizetype MaxStandIns = 9999;

QString LinkStandIn(qsizetype Index)
{
  return StandInPrefix + QStringLiteral("%1").arg(Index, 4, 10, QLatin1Char('0'));
}

TLinkTemplate MakeLinkTemplate(const QString& Value)
{
  TLinkTemplate Template;
  Template.Value = Value;
  if (Value.contains(StandInPrefix))
    return Template;
  TTagsList Text;
  Text.SetTagText(Value);
  const bool Changed = MapTagTextLinks(Text, [&Template](const QString& URL) {
    if (!IsZELKURL(URL) || Template.URLs.size() >= MaxStandIns)
      return QString();
    Template.URLs << URL;
    return LinkStandIn(Template.URLs.size() - 1);
  });
  if (Template.URLs.size() >= MaxStandIns)
    return Template;
  Template.Text = Changed ? Text.GetTagText() : Value;
  // Every stand-in in the text must read back as one of the links.
  for (qsizetype At = Template.Text.indexOf(StandInPrefix); At >= 0;
       At = Template.Text.indexOf(StandInPrefix, At + StandInLength))
  {
    bool Number = false;
    const int Index = QStringView(Template.Text).mid(At + StandInPrefix.size(), 4).toInt(&Number);
    if (!Number || Index < 0 || Index >= Template.URLs.size())
      return Template;
  }
  Template.Valid = true;
  return Template;
}

// The template's text with each stand-in replaced by its link's number, in one pass.
QString FillLinkTemplate(const TLinkTemplate& Template, const QStringList& Numbers)
{
  const QStringView Text(Template.Text);
  QString Result;
  Result.reserve(Text.size() + Numbers.size() * 12);
  qsizetype From = 0;
  for (qsizetype At = Text.indexOf(StandInPrefix); At >= 0; At = Text.indexOf(StandInPrefix, From))
  {
    Result += Text.mid(From, At - From);
    Result += Numbers[Text.mid(At + StandInPrefix.size(), 4).toInt()];
    From = At + StandInLength;
  }
  Result += Text.mid(From);
  return Result;
}
}

QString TZELKItem::StoreURLToLinks(const QString& Value)
{
  if (!ContainsASCIIWord(Value, QLatin1StringView("zelk://")))
    return Value;
  thread_local TLinkTemplate Last;
  if (Last.Value != Value || Last.Value.isNull())
    Last = MakeLinkTemplate(Value);
  if (!Last.Valid)
  {
    TTagsList Text;
    Text.SetTagText(Value);
    const bool Changed = MapTagTextLinks(
      Text, [this](const QString& URL) { return IsZELKURL(URL) ? QString::number(AddLink(URL)) : QString(); });
    return Changed ? Text.GetTagText() : Value;
  }
  QStringList Numbers;
  for (const QString& URL : Last.URLs)
    Numbers << QString::number(AddLink(URL));
  return FillLinkTemplate(Last, Numbers);
}

namespace
{
// Whether a link of the text may name its target by a number: a target that begins with a
// letter ("https:", "mailto:") is an address already. Looked for before the text is parsed,
// which for every value of a large import was a twentieth of its time.
bool MayHoldLinkIDs(const QString& Value)
{
  const QLatin1StringView Href("href");
  for (qsizetype At = Value.indexOf(Href, 0, Qt::CaseInsensitive); At >= 0;
       At = Value.indexOf(Href, At + 1, Qt::CaseInsensitive))
  {
    qsizetype Target = At + Href.size();
    while (Target < Value.size() &&
           (Value[Target].isSpace() || Value[Target] == u'=' || Value[Target] == u'"' || Value[Target] == u'\''))
      ++Target;
    const char16_t First = Target < Value.size() ? Value[Target].unicode() : u'0';
    if (!((First >= u'a' && First <= u'z') || (First >= u'A' && First <= u'Z')))
      return true;
  }
  return false;
}
}

QString TZELKItem::LoadLinksToURL(const QString& Value)
{
  if (!ContainsASCIIWord(Value, QLatin1StringView("<a href=")) || !MayHoldLinkIDs(Value))
    return Value;
  TTagsList Text;
  Text.SetTagText(Value);
  const bool Changed = MapTagTextLinks(Text, [this](const QString& URL) {
    bool IsNumber = false;
    const int64_t ID = URL.toLongLong(&IsNumber);
    return IsNumber ? GetLink(ID) : QString();
  });
  return Changed ? Text.GetTagText() : Value;
}

void TZELKItem::StoreLinks(bool New)
{
  if (FLinks)
    FLinks->Store(New);
  if (FNonTextLinks)
    FNonTextLinks->Store(New);
}

TLinkCaptionRename TZELKItem::LinkCaptionRename() const
{
  return TLinkCaptionRename(GetItemLink(), FSubjectOrig, FSubject, TLinkCaptionRename::Item);
}

void TZELKItem::CheckLinks()
{
  if (FSubjectOrig.isEmpty() || FSubjectOrig == FSubject)
    return;
  std::map<int, QStringList> ByType;
  for (const TItemReference& Reference : GetReferencesItemsID(true))
  {
    QStringList& IDs = ByType[GetItemType(Reference.idItem)];
    const QString ID = QString::number(Reference.idItem);
    if (!IDs.contains(ID))
      IDs << ID;
  }
  const TLinkCaptionRename Rename = LinkCaptionRename();
  for (const auto& [Type, IDs] : ByType)
  {
    const TLinkCaptionRewriter& Rewriter = GetLinkCaptionRewriter(static_cast<TItemType>(Type));
    if (Rewriter)
      Rewriter(GetDB(), IDs, Rename);
  }
}

std::vector<TItemReference> TZELKItem::GetReferencesItemsID(bool BackTextOnly)
{
  std::vector<TItemReference> References;
  TDB& DB = GetDB();
  const QString Word = QString::fromLatin1(GetItemTypeInfo(GetListItemType()).URLWord);
  const QString Prefix = u'/' + Word + u'/' + QString::number(FidItem);
  ForEachLinkStartingWith(DB, Prefix, BackTextOnly, [&](int64_t idItem, bool NonText, const QString& Link) {
    // A prefix cut to whole cipher blocks, or the digits of a longer id, find more than the
    // links to this item and its parts.
    if (URLExtactItemID(Link) != FidItem || URLExtactItemType(Link) == itUnknownURLType)
      return;
    if (BackTextOnly && idItem == FidItem)
      return;
    References.push_back({idItem, NonText ? rkNonTextLinkHere : rkTextLinkHere});
  });
  if (BackTextOnly)
    return References;
  {
    // "NonText+0" keeps the engine to the item's index (see TLinkList::Load).
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 and NonText+0=0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(FidItem);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      References.push_back({URLExtactItemID(SQL.Fields(0).AsUTF8String()), rkLinkedFromHere});
  }
  if (FNonTextLinks)
    for (int I = 0; I < FNonTextLinks->Count(); ++I)
      References.push_back({URLExtactItemID((*FNonTextLinks)[I]->GetLink()), rkLinkedFromHere});
  if (GetItemType(FidItem) == itContact)
  {
    TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(FidItem);
    SQL.ExecQuery();
    for (; !SQL.Eof(); SQL.Next())
      References.push_back({SQL.Fields(0).AsInt64(), rkTextLinkHere});
  }
  return References;
}

// ---------------------------------------------------------------------------------------------
// Events

void TZELKItem::DoBeforeChange()
{
  if (FList->OnBeforeChange)
    FList->OnBeforeChange(*this);
}

void TZELKItem::DoStore()
{
  if (FList->OnStore)
    FList->OnStore(*this);
  if (FModified)
    FIsStored = true;
}

void TZELKItem::DoCancel()
{
  if (FList->OnCancel)
    FList->OnCancel(*this);
}

void TZELKItem::DoDelete()
{
  if (FList->OnDelete)
    FList->OnDelete(*this);
}

void TZELKItem::DoTagsChange()
{
  if (FList->OnTagsChange)
    FList->OnTagsChange(*this);
}

// ---------------------------------------------------------------------------------------------
// Other

void TZELKItem::SetLastChanged(TDateTime Value)
{
  // Callers stamp a change they made. Made within the millisecond of the stamp before, it leaves
  // the stamp as it was and is a change all the same: to be undone and stored.
  DoBeforeChange();
  FLastChanged = Value;
  FModified = true;
}

void TZELKItem::SetChangeState(TDateTime LastChanged, bool Modified)
{
  FLastChanged = LastChanged;
  FModified = Modified;
}

void TZELKItem::SetIndex(int32_t Value)
{
  if (Value == FIndex)
    return;
  FIndex = Value;
  FUserDataModified = true;
}

bool TZELKItem::GetIsStored()
{
  if (FIsStored)
    return true;
  if (FList->KnownUnstored(FidItem))
    return false;
  const TItemType Type = FidItem > 0 ? GetItemType(FidItem) : GetListItemType();
  FIsStored = GetDB().ReadFieldAsInt64(EditViewSQL(Type, "select %2 from %1 where %2=:P0"), FidItem) != -1;
  return FIsStored;
}

void TZELKItem::Assign(const TZELKItem& Item, bool FullCopy)
{
  if (&Item == this || (GetNetworkReadOnly() && !FullCopy))
    return;
  FReadAccess = Item.FReadAccess;
  FWriteAccess = Item.FWriteAccess;
  if (!Item.FAttachments)
  {
    if (FAttachments)
      FAttachments->Clear();
  }
  else if (!IsOccurrence(*this))
    GetAttachments().Assign(*Item.FAttachments, FullCopy, false);
  SetTags(Item.FTags);
  if (!Item.FNonTextLinks && FullCopy)
    FNonTextLinks.reset();
  else
  {
    // A copy of a stored item carries its explicit links whether or not they were read yet.
    TZELKItem& Source = const_cast<TZELKItem&>(Item);
    TLinkList& SourceLinks = Source.GetNonTextLinks();
    if (SourceLinks.Count() == 0 && !SourceLinks.FModified && !SourceLinks.FLoaded && Source.GetIsStored())
      SourceLinks.Load();
    GetNonTextLinks().Assign(SourceLinks, FullCopy);
  }
  if (!FullCopy)
    return;
  SetidItem(Item.FidItem);
  FidParent = Item.FidParent;
  FTag = Item.FTag;
  FIndex = Item.FIndex;
  FAttNamesLoaded = Item.FAttNamesLoaded;
  FAttachmentNames = Item.FAttachmentNames;
  FCreated = Item.FCreated;
  FLastChanged = Item.FLastChanged;
  FidEditor = Item.FidEditor;
  FModified = Item.FModified;
  FUserDataModified = Item.FUserDataModified;
  FHistory = Item.FHistory;
  FSubjectOrig = FSubject;
  ++FRevision;
}

// ---------------------------------------------------------------------------------------------
// Stream form

void TZELKItem::StoreToStream(QIODevice& Stream)
{
  StoreValueToStream<int64_t>(Stream, FidItem);
  StoreValueToStream<int64_t>(Stream, FidParent);
  StoreValueToStream<int64_t>(Stream, FReadAccess);
  StoreValueToStream<int64_t>(Stream, FWriteAccess);
  StoreStrToStream(Stream, FSubject);
  StoreStrToStream(Stream, GetSubjectHTML());
  StoreValueToStream<int32_t>(Stream, FIndex);
  if (FAttachments)
    FAttachments->StoreToStream(Stream, false);
  else
    StoreValueToStream<int32_t>(Stream, 0);
  StoreStrToStream(Stream, FTags);
  if (FNonTextLinks)
    FNonTextLinks->StoreToStream(Stream);
  else
    StoreValueToStream<int32_t>(Stream, 0);
}

TZELKItem::TStreamRows::TStreamRows() = default;
TZELKItem::TStreamRows::TStreamRows(TStreamRows&&) noexcept = default;
TZELKItem::TStreamRows::~TStreamRows() = default;

TZELKItem::TStreamRows TZELKItem::ReadStreamRows(QIODevice& Stream)
{
  TStreamRows Rows;
  Rows.idItem = LoadValueFromStream<int64_t>(Stream);
  Rows.idParent = LoadValueFromStream<int64_t>(Stream);
  Rows.ReadAccess = LoadValueFromStream<int64_t>(Stream);
  Rows.WriteAccess = LoadValueFromStream<int64_t>(Stream);
  Rows.Subject = LoadStrFromStream(Stream);
  Rows.SubjectHTML = LoadStrFromStream(Stream);
  Rows.Index = LoadValueFromStream<int32_t>(Stream);
  Rows.Attachments = std::make_unique<TAttachmentList>(GetDB(), FidItem);
  Rows.Attachments->LoadFromStream(Stream);
  Rows.Tags = LoadStrFromStream(Stream);
  Rows.NonTextLinks = std::make_unique<TLinkList>(nullptr, true);
  Rows.NonTextLinks->LoadFromStream(Stream);
  return Rows;
}

void TZELKItem::TakeStreamRows(TStreamRows& Rows)
{
  SetidItem(Rows.idItem);
  FidParent = Rows.idParent;
  FReadAccess = Rows.ReadAccess;
  FWriteAccess = Rows.WriteAccess;
  FSubject = std::move(Rows.Subject);
  FSubjectHTML = std::move(Rows.SubjectHTML);
  FSubjectHTMLLinksLoaded = true;
  FIndex = Rows.Index;
  GetAttachments().TakeOver(*Rows.Attachments);
  FTags = std::move(Rows.Tags);
  TLinkList& Links = GetNonTextLinks();
  Links.Clear();
  for (int I = 0; I < Rows.NonTextLinks->Count(); ++I)
  {
    TLink* Link = Links.AddNew();
    Link->FidLink = (*Rows.NonTextLinks)[I]->FidLink;
    Link->SetLink((*Rows.NonTextLinks)[I]->GetLink());
  }
}

void TZELKItem::LoadFromStream(QIODevice& Stream)
{
  TStreamRows Rows = ReadStreamRows(Stream);
  TakeStreamRows(Rows);
}

void TZELKItem::StoreLinkToStream(QIODevice& Stream)
{
  StoreStrToStream(Stream, GetItemLink());
  StoreStrToStream(Stream, FSubject.isEmpty() ? GetLangSubStr(NoSubjectText, GetListItemType()) : FSubject);
}

// ---------------------------------------------------------------------------------------------
// Storing

void TZELKItem::StoreItem(bool InTransaction, const std::function<void(bool New)>& WriteRow,
                          const std::function<void()>& WriteUserData)
{
  TStoreSteps Steps;
  Steps.WriteRow = WriteRow;
  Steps.WriteUserData = WriteUserData;
  StoreItem(InTransaction, Steps);
}

void TZELKItem::StoreItem(bool InTransaction, const TStoreSteps& Steps)
{
  if (!FModified && !FUserDataModified && !Steps.PartsModified)
    return;
  const bool Modified = FModified;
  const bool UserDataModified = FUserDataModified;
  const bool WasStored = FIsStored;
  const bool New = Modified && (Steps.ForceInsert || !GetIsStored());
  DoStore();
  try
  {
    TWriteTransaction Transaction(GetDB(), InTransaction);
    if (Modified)
    {
      Steps.WriteRow(New);
      StoreLinks(New);
    }
    if (UserDataModified && Steps.WriteUserData)
      Steps.WriteUserData();
    if (Steps.WriteParts)
      Steps.WriteParts();
    if (FAttachments)
      GetAttachments().Store(true, false);
    Transaction.Commit();
    if (Modified)
      TChangedItems::Note(GetDB(), GetListItemType(), FidItem, New ? icAdded : icChanged);
  }
  catch (...)
  {
    // Nothing was written: the next store does it all again, a new item as a new row.
    FIsStored = WasStored;
    FModified = FModified || Modified;
    FUserDataModified = FUserDataModified || UserDataModified;
    throw;
  }
  FModified = false;
  FUserDataModified = false;
  ++FRevision;
  if (Modified)
    FIsStored = true;
  if (!InTransaction)
    CheckLinks();
  FSubjectOrig = FSubject;
}
