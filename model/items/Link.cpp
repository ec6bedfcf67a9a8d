/*
 * Keeps one item's links in memory and moves them between a stream, the Links table and other
 * lists. Edits end in Changed, which marks the list modified and stamps the owner's change time;
 * Store writes nothing without that mark. Load and Store take the database and item id from the
 * owner, so they need one, while editing and streaming also work without. FNonText divides an
 * item's rows into two kinds, and a list reads and replaces only its own kind.
 */
#include "model/items/Link.h"

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemURL.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"

namespace
{
constexpr int LinkTooLongText = /*lang*/ 3422;
// An id and an empty text.
constexpr qint64 MinLinkStreamSize = sizeof(int64_t) + sizeof(int32_t);
}

// A new link has its random id before any row exists; loading overwrites it with the stored one.
TLink::TLink(TLinkList* List) : FList(List), FidLink(GetRandInt64()) {}

void TLink::SetLink(const QString& Value)
{
  // Setting the same text again must not mark the list, or Store would rewrite its rows for
  // nothing.
  if (Value == FLink)
    return;
  FLink = Value;
  if (FList)
    FList->Changed();
}

// Reads the id, then the text, in the order StoreToStream writes them. It bypasses SetLink, so the
// list is not told.
void TLink::LoadFromStream(QIODevice& Stream)
{
  FidLink = LoadValueFromStream<int64_t>(Stream);
  LoadStrFromStream(Stream, FLink);
}

void TLink::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int64_t>(Stream, FidLink);
  StoreStrToStream(Stream, FLink);
}

TLinkList::TLinkList(ILinkOwner* Item, bool NonText) : FItem(Item), FNonText(NonText) {}

// Ties the link to this list so that a later SetLink reports here. It does not call Changed
// itself: Load relies on that, and other callers do it themselves.
TLink* TLinkList::Append(std::unique_ptr<TLink> Link)
{
  Link->FList = this;
  return TObjectList::Append(std::move(Link));
}

TLink* TLinkList::AddNew()
{
  TLink* Link = Append(std::make_unique<TLink>(this));
  Changed();
  return Link;
}

void TLinkList::Delete(int Index)
{
  Erase(Index);
  Changed();
}

void TLinkList::Remove(TLink* Link)
{
  if (TObjectList::Remove(Link) >= 0)
    Changed();
}

void TLinkList::Clear()
{
  if (FItems.empty())
    return;
  FItems.clear();
  Changed();
}

int TLinkList::IndexOfLink(int64_t idLink) const
{
  return LastIndexOf([&](const TLink& Link) { return Link.FidLink == idLink; });
}

// Matches any part of the text, case-sensitively: "/notes/1" also finds "/notes/12".
int TLinkList::IndexOfLink(const QString& Text) const
{
  return LastIndexOf([&](const TLink& Link) { return Link.FLink.contains(Text); });
}

// Without FullCopy the copies keep the fresh random ids AddNew gave them, so both lists can be
// stored side by side.
void TLinkList::Assign(const TLinkList& Source, bool FullCopy)
{
  if (&Source == this)
    return;
  Clear();
  for (const auto& Link : Source.FItems)
  {
    TLink* Copy = AddNew();
    Copy->SetLink(Link->FLink);
    if (FullCopy)
      Copy->FidLink = Link->FidLink;
  }
  // Must come last: Clear, AddNew and SetLink above have marked this list and stamped its item,
  // and a full copy replaces that with the source's state.
  if (FullCopy)
  {
    FModified = Source.FModified;
    if (FItem && Source.FItem)
      FItem->SetChangeState(Source.FItem->GetLastChanged(), Source.FItem->GetModified());
  }
}

void TLinkList::LoadFromStream(QIODevice& Stream)
{
  const int32_t LinkCount = LoadCountFromStream(Stream, MinLinkStreamSize);
  // Everything is read into a separate vector first, so a stream that raises halfway leaves the
  // current links untouched.
  std::vector<std::unique_ptr<TLink>> Read;
  for (int32_t i = 0; i < LinkCount; ++i)
  {
    auto Link = std::make_unique<TLink>(nullptr);
    Link->LoadFromStream(Stream);
    Read.push_back(std::move(Link));
  }
  Clear();
  for (auto& Link : Read)
  {
    Append(std::move(Link));
    Changed();
  }
}

void TLinkList::StoreToStream(QIODevice& Stream) const
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (const auto& Link : FItems)
    Link->StoreToStream(Stream);
}

void TLinkList::Load()
{
  // Clears the vector directly and fills the fields without SetLink, because reading stored rows
  // is no edit and must not change the item's change time.
  FItems.clear();
  TDB& DB = FItem->GetDB();
  // "NonText+0": the engine would otherwise walk the index of that two-valued column beside the
  // item's, a scan of every link of the vault for each item stored.
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select idLink,Link from Links where idItem=:P0 and NonText+0=:P1"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FItem->GetidItem());
  SQL.Params(1).SetAsInteger(FNonText ? 1 : 0);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
  {
    TLink* Link = Append(std::make_unique<TLink>(this));
    Link->FidLink = SQL.Fields(0).AsInt64();
    Link->FLink = SQL.Fields(1).AsUTF8String();
  }
  FModified = false;
  FLoaded = true;
}

void TLinkList::Store(bool NewItem)
{
  if (!FModified)
    return;
  TDB& DB = FItem->GetDB();
  // All texts are converted and measured before the delete, so one that is too long raises while
  // the old rows still stand. The limit counts UTF-8 bytes of the short form, not characters: "é"
  // takes two.
  std::vector<QByteArray> Stored;
  for (const auto& Link : FItems)
  {
    Stored.push_back(LinkToShortLink(DB, Link->FLink).toUtf8());
    if (Stored.back().size() > Links::LinkColumnBytes)
      throw ELinkError(GetLangStr(LinkTooLongText));
  }
  const QString Kind = FNonText ? QStringLiteral("1") : QStringLiteral("0");
  // "NonText+0" as in Load.
  if (!NewItem)
    DB.ExecWriteSQL(1, QStringLiteral("delete from Links where idItem=:P0 and NonText+0=") + Kind, FItem->GetidItem(),
                    true);
  // Tested after the delete, so that emptying a list also removes its stored rows.
  if (FItems.empty())
    return;
  TSQL& SQL =
    DB.PrepareWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
  // Stored was filled in the order of FItems, so index i names the same link in both.
  for (size_t i = 0; i < FItems.size(); ++i)
  {
    SQL.Params(0).SetAsInt64(FItems[i]->FidLink);
    SQL.Params(1).SetAsInt64(FItem->GetidItem());
    SQL.Params(2).SetAsInteger(FNonText ? 1 : 0);
    SQL.Params(3).SetAsBytes(Stored[i]);
    SQL.ExecQuery();
  }
}

void TLinkList::Changed()
{
  FModified = true;
  if (FItem)
    FItem->SetLastChanged(Clock::Now());
}

// Compares with the stored form, so links into the open vault are found by a short prefix, and
// "/notes/12" also matches "/notes/123". Visit gets the stored text and runs while the read is
// still open.
void ForEachLinkStartingWith(TDB& DB, const QString& Prefix, bool TextOnly,
                             const std::function<void(int64_t idItem, bool NonText, const QString& Link)>& Visit)
{
  const QByteArray Start = DB.EncodedPrefix(Prefix);
  TSQL& SQL = DB.PrepareReadSQL(TextOnly
                                  ? QStringLiteral("select idItem,NonText,Link from Links where Link starting with :P0 "
                                                   "and NonText=0")
                                  : QStringLiteral("select idItem,NonText,Link from Links where Link starting with :P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsBytes(Start);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    Visit(SQL.Fields(0).AsInt64(), SQL.Fields(1).AsInteger() != 0, SQL.Fields(2).AsUTF8String());
}
