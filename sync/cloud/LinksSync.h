#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/ItemType.h"

class ICloudStore;
class TDB;
class TLinkList;
class TSyncInfoList;

// One row of a links file ("PassLinks.csv"): a link held by an item, its target written with
// remote ids ("/passwords/<remote id>") or as a full item URL where no remote form was made.
struct TWDLink
{
  int64_t ID = 0;  // the row's own id, which texts in the cloud carry in place of the URL
  QString idItem;  // the remote id of the item that holds the link, as text
  QString Link;
  bool NonText = false;  // one of the item's related items, not a link inside its text
  bool IsNew = false;    // added during this run; never stored
};

// The links of one kind as its links file holds them, and the two conversions of the items'
// formatted texts: local item URLs to row ids on the way to the cloud, row ids back to URLs on
// the way down. Web addresses and other targets pass unchanged.
class TWDLinkList
{
public:
  static constexpr const char* Header = "ID;idItem;Link;NonText;";

  explicit TWDLinkList(const QString& DatabaseName) : FDatabaseName(DatabaseName) {}
  const QString& DatabaseName() const { return FDatabaseName; }

  // By column name; an older file without NonText holds text links alone.
  void Read(const QByteArray& File);
  QByteArray Write() const;
  // A row was added or removed since the file was read.
  bool Changed() const { return FChanged; }

  int Count() const { return static_cast<int>(FLinks.size()); }
  const TWDLink& Get(int Index) const { return FLinks[size_t(Index)]; }
  TWDLink& Get(int Index) { return FLinks[size_t(Index)]; }
  // The first row of the item with that id, or with that target; -1.
  int IndexOfLink(const QString& idItem, int64_t ID) const;
  int IndexOfLink(const QString& idItem, const QString& Link) const;
  // The row's target as a local URL ("zelk://" and the database name before a remote form);
  // empty for id 0 or no such row.
  QString GetLink(const QString& idItem, int64_t ID) const;
  // The id of the item's row with that target, made when there is none.
  int64_t AddLink(const QString& idItem, const QString& Link, bool NonText);
  void DeleteLinks(const QString& idItem);
  // The item's rows, and the item's rows replaced by such a list: a change that did not reach
  // the cloud takes its rows back.
  std::vector<TWDLink> LinksOf(const QString& idItem) const;
  void RestoreLinks(const QString& idItem, const std::vector<TWDLink>& Rows);

  // The rows of the items whose rows this list's run changed, put into Fresh (the file as
  // another run's store left it) as this run made them; the other items' rows stay Fresh's.
  void MergeInto(TWDLinkList& Fresh) const;

  // The tag text with the item's row ids turned back into local URLs.
  QString LoadLinksToURL(const QString& idItem, const QString& TagText) const;
  // The tag text with local item URLs replaced by row ids, rows added as needed.
  QString StoreURLToLinks(const QString& idItem, const QString& TagText);

  // Through the cloud store: a missing file is an empty list. Storing writes only when a row
  // was added or removed, or when Rewrite asks for it (the files are being re-encrypted).
  void LoadFromFile(ICloudStore& Store, const QString& FileName, bool Encrypt);
  void StoreToFile(ICloudStore& Store, const QString& FileName, bool Encrypt, bool Rewrite);

private:
  QString FDatabaseName;
  std::vector<TWDLink> FLinks;
  bool FChanged = false;
  // The items whose rows the run added, replaced or removed.
  QSet<QString> FTouched;
};

// The pairs links are mapped through: the sync records of the kinds links name (itTask,
// itToDo, itNote, itNoteTab, itContact, itContGroup, itPassEntry, itPassGroup).
class ILinkPairs
{
public:
  virtual ~ILinkPairs() = default;
  // False when the records cannot be had (the run stopped): the mapping ends there.
  virtual bool SyncInfo(TItemType Type, const TSyncInfoList*& Records) = 0;
};

namespace CloudLinks
{
// A kind's links in its worker's run: its links file as read before the merge, and the ids of
// the items that came down (local ids in decimal), whose links the mapping after the merge turns
// into this vault's ids. No file: links do not travel.
struct TRunLinks
{
  TWDLinkList* Links = nullptr;
  QStringList* SyncIDs = nullptr;
};

// The item's related items (its non-text links) from the rows of idItem, in row order, their
// targets as the file holds them; the list is left as it is when it already holds them.
void CopyNonTextLink(const TWDLinkList& Links, const QString& idItem, TLinkList& Item);
// The item's related items, as the vault holds them, into rows of idItem.
void CopyNonTextLink(const TLinkList& Item, const QString& idItem, TWDLinkList& Links);

// The targets of the rows added during the run into remote form ("/" + module word + "/" +
// remote id, and the remote tab id for a note tab), local ids mapped to remote ones. A target
// of another vault or without a pair stays. False when a kind's pairs could not be had.
bool LinksToRemote(TWDLinkList& Links, const QString& DatabaseName, ILinkPairs& Pairs);
// The targets of one item's links into local form, remote ids mapped to local ones (a text id
// of a CalDAV or CardDAV kind through its hash). False when a kind's pairs could not be had.
bool SyncItemLinks(TLinkList& List, const QString& DatabaseName, ILinkPairs& Pairs);
// SyncItemLinks over the text and the related-item links of every item of SyncIDs (decimal
// local ids), stored in one write transaction.
void SyncItemsLinks(TDB& DB, const QStringList& SyncIDs, ILinkPairs& Pairs);

// Calls Target for the target of every link of a tag text ("<a href=…>") and puts its answer in
// the target's place; the rest of the text stays as it is, to the byte.
QString ReplaceLinkTargets(const QString& TagText, const std::function<QString(const QString& Target)>& Target);
}
