#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"
#include "platform/core/Exception.h"

class QIODevice;
class TDB;
class TLinkList;

// A link that does not fit the Links table: refused before anything is written.
ZELK_DECLARE_EXCEPTION(ELinkError, Exception)

// What a link list needs of the item that owns it. A change of an item's links is a change of
// the item: it stamps the item's last-changed time and flags it modified.
class ILinkOwner
{
public:
  virtual ~ILinkOwner() = default;
  virtual int64_t GetidItem() const = 0;
  // The connection the item was loaded from and is stored through.
  virtual TDB& GetDB() const = 0;
  virtual TDateTime GetLastChanged() const = 0;
  virtual bool GetModified() const = 0;
  // Sets the last-changed time and flags the item modified.
  virtual void SetLastChanged(TDateTime Value) = 0;
  // Takes over another item's change state as it is, stamping nothing.
  virtual void SetChangeState(TDateTime LastChanged, bool Modified) = 0;
};

// One link of an item: an item URL, a file path or a web address.
class TLink
{
public:
  // A new link with a new random id (non-negative, 63 bits).
  explicit TLink(TLinkList* List);

  const QString& GetLink() const { return FLink; }
  // A different text flags the list changed.
  void SetLink(const QString& Value);

  // Stream form: the id (8 bytes), then the text as a stream string. Reading flags nothing.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  TLinkList* FList;
  int64_t FidLink;

private:
  friend class TLinkList;
  QString FLink;
};

// The links of one item, of one kind: the text links (the targets of the hyperlinks in the
// item's own formatted texts, which refer to them by id) or the non-text links (those the user
// attaches to the item as a whole). Both kinds live in the table Links, so every item that
// points at a given item can be found.
//
// Any change (adding, deleting, clearing a list that held links, a new text) flags the list
// changed: FModified is set and the owning item stamped changed now.
class TLinkList : public TObjectList<TLink>
{
public:
  // Item may be null: a detached list, which can be streamed but not loaded or stored.
  TLinkList(ILinkOwner* Item, bool NonText);

  TLink* AddNew();
  void Delete(int Index);
  void Remove(TLink* Link);
  // A list that held links is flagged changed; an empty one is left as it is.
  void Clear() override;
  // The index of the last link with that id / whose text contains Text (case-sensitive); -1.
  int IndexOfLink(int64_t idLink) const;
  int IndexOfLink(const QString& Text) const;
  // Copies the links' texts (with FullCopy their ids too, and then the source list's and its
  // item's change state).
  void Assign(const TLinkList& Source, bool FullCopy);

  // Stream form: a 32-bit count, then the links. Reading replaces the links (flagging the list
  // changed) and, on a malformed stream, raises EReadError and keeps them.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  // Reads the item's links of this kind; the list is unchanged afterwards and FLoaded set.
  void Load();
  // Writes the whole list when it changed, inside the caller's write transaction 1: the item's
  // rows of this kind are replaced (only inserted for a NewItem). Links into the open vault
  // are stored short. Raises ELinkError, writing nothing, when a link is longer than the table
  // holds. FModified stays set; only Load clears it.
  void Store(bool NewItem);

  // Sets FModified and stamps the owning item.
  void Changed();

  ILinkOwner* FItem;
  bool FNonText;
  bool FModified = false;
  // Load read the links: an empty list is the item's, not one never read.
  bool FLoaded = false;

private:
  TLink* Append(std::unique_ptr<TLink> Link);
};

// Calls Visit for every stored link (only the text links with TextOnly) that may begin with
// Prefix, a stored short link such as "/passwords/123". The prefix is compared with STARTING
// WITH, never as a LIKE pattern, whose "%" and "_" ciphertext bytes would match anything. On an
// encrypted vault only its whole cipher blocks can be compared, so Visit also sees links that
// merely begin like it: it gets the link as stored (decrypted) and checks it itself.
void ForEachLinkStartingWith(TDB& DB, const QString& Prefix, bool TextOnly,
                             const std::function<void(int64_t idItem, bool NonText, const QString& Link)>& Visit);

namespace Links
{
inline constexpr int LinkColumnBytes = 200;
}
