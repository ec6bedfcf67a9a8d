#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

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
  // The item's links inside its texts (its related items stay).
  void DeleteTextLinks(const QString& idItem);

  // The tag text with the item's row ids turned back into local URLs.
  QString LoadLinksToURL(const QString& idItem, const QString& TagText) const;
  // The tag text with local item URLs replaced by row ids, rows added as needed.
  QString StoreURLToLinks(const QString& idItem, const QString& TagText);

private:
  QString FDatabaseName;
  std::vector<TWDLink> FLinks;
  bool FChanged = false;
};

namespace CloudLinks
{
// Calls Target for the target of every link of a tag text ("<a href=…>") and puts its answer in
// the target's place; the rest of the text stays as it is, to the byte.
QString ReplaceLinkTargets(const QString& TagText, const std::function<QString(const QString& Target)>& Target);
}
