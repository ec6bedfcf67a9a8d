#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/core/TreeItem.h"
#include "foundation/core/DateTime.h"
#include "model/items/Link.h"

class QIODevice;
class TAttachmentList;
class TDB;
class TFbSQL;
class TZELKItemList;
struct TLinkCaptionRename;

// How another item relates to an item (GetReferencesItemsID).
enum TItemReferenceKind : uint8_t
{
  rkTextLinkHere,    // a hyperlink in that item's texts points here
  rkLinkedFromHere,  // this item points at that one (a text or an explicit link)
  rkNonTextLinkHere  // that item carries an explicit link to this one
};

struct TItemReference
{
  int64_t idItem = 0;
  TItemReferenceKind Kind = rkTextLinkHere;
  bool operator==(const TItemReference&) const = default;
};

// The base of every stored item. An item belongs to exactly one item list, which owns it,
// gives it its connection and SQL names, and carries the change events it raises. The
// concrete classes add their fields, their row reader and writer and their part of the stream
// form.
//
// Access masks: an item is readable by the users whose read-access mask shares a bit with its
// read mask (-1: everybody, 0: private to its editor) and writable by those whose write-access
// mask shares a bit with its write mask (0: read-only for others). The access state of the
// open vault (Access::…) decides the rules below.
//
// Every change through a setter first raises the before-change event (where undo takes its
// snapshot), then changes the field, stamps the last-changed time and flags the item modified.
// Setters that the read-only rules refuse return without effect and without an error.
//
// The list and tree controls of the windows see an item as an ITreeItem.
class TZELKItem : public ILinkOwner, public ITreeItem
{
public:
  // A new item of the type with a fresh id, modified and not stored, created and changed now.
  // On a vault the list reaches through a server its masks are the defaults for new items
  // (Access::DefReadAccess, DefStatusReadOnly); on a local vault both are all bits. Ordered
  // types get the list's count as their index (SetIndex: a per-user value to store). Not
  // added to the list: the list's AddNew does that.
  TZELKItem(TZELKItemList* List, TItemType ItemType);
  // An item about to be filled from a row of its list's select (LoadFromSQL), which gives its
  // id, times and masks: none are made here, as reading a long list would otherwise draw an id
  // and ask the clock once per row for values thrown away.
  struct TFromRow
  {
  };
  TZELKItem(TZELKItemList* List, TFromRow);
  ~TZELKItem() override;
  TZELKItem(const TZELKItem&) = delete;
  TZELKItem& operator=(const TZELKItem&) = delete;

  // Identity.
  int64_t GetidItem() const override { return FidItem; }
  // Moves the item's entry in its list's id index and its attachments along; the item counts
  // as not stored until found again. No event.
  virtual void SetidItem(int64_t Value);
  TZELKItemList* GetList() const { return FList; }
  TDB& GetDB() const override;
  TItemType GetListItemType() const;
  QString GetItemLink() const override;

  // Access.
  // True for a history copy; on a vault opened from a server, unless the current user's
  // write-access mask shares a bit with the item's write mask, the user changed it last (with
  // a non-zero mask), or the user has full access.
  virtual bool GetNetworkReadOnly() const;
  // The write mask is 0.
  virtual bool GetStatusReadOnly() const;
  // On a local vault a read-only item is read-only for everybody; on a server vault the
  // network rule decides.
  bool GetReadOnly() const override;
  // The sharing state of the read mask (ItemStatusOf).
  uint8_t GetStatus() const;
  // 0 public (read mask all bits), 1 private (read mask 0); the write mask stays. Other values,
  // the current state and network-read-only items are ignored.
  virtual void SetStatus(uint8_t Value);
  // Shares the item with the users of ReadAccess: the read mask, and the write mask unless the
  // item is read-only.
  void SetAccess(int64_t ReadAccess);
  // True: the write mask becomes 0. False: the read mask, or the user's write-access mask for a
  // private item.
  virtual void SetStatusReadOnly(bool Value);
  bool CanExport() const { return true; }

  // Hierarchy.
  int64_t GetidParent() const override { return FidParent; }
  // Refused for network-read-only items and when the new parent descends from this item.
  // Under a parent that is not public the item takes the parent's read mask and becomes
  // writable for those readers.
  void SetidParent(int64_t Value) override;
  // The item of the parent id in the same list; null for the ids -999..0, the item's own id or
  // a parent not in the list.
  TZELKItem* GetParent() const;
  // ID is the parent or a further ancestor.
  bool HasParent(int64_t ID) const override;
  bool HasReadOnlyChild() const override;
  // The number of ancestors. A chain of 1000 is a cycle: the parent becomes 0 and so the level.
  virtual int GetLevel();
  // "\" for a root item; else the parent's path, the parent's subject and "\" (\A\B\). Empty
  // when a parent is not in the list.
  virtual QString GetPath();
  // For the hierarchical lists, the latest time of this item and all its descendants.
  TDateTime CreatedForTree() const;
  TDateTime LastChangedForTree() const;

  // Texts.
  virtual QString GetShortText() const { return FSubject; }
  // The item as a plain-text block (printing, copying as text, search).
  virtual QString GetFullText() = 0;
  // Empties, in memory only, the values that must never leave the item as text (passwords and
  // other masked fields), before its text is handed to a preview or pasted.
  virtual void BlankSecrets() {}
  // The subject as formatted text, its link ids turned back into item URLs on first use.
  QString GetSubjectHTML();
  QString GetAttachmentNames();
  void UpdateAttachmentNames();
  // The attachments, the list created on first use and bound to the item (an event
  // occurrence: to its series).
  TAttachmentList& GetAttachments();
  bool HasAttachmentList() const { return static_cast<bool>(FAttachments); }

  // Tags. The stored form is the tags column text (ReadTagsText/TagsText).
  // The tags joined by ", " (sorted when the settings ask for it).
  QString GetTags() const;
  QStringList GetTagList() const;
  // The tags as tag text: coloured tags on their colour, blanks between tags.
  QString GetTagsHTML() const;
  // Tags are separated by commas, semicolons or blanks; double quotes are dropped, so a tag
  // holds none of these. Empty pieces are dropped and the tags join the known tags. Raises the
  // tags-change event after the change, and nothing when the result reads as GetTags does.
  void SetTags(const QString& Value);
  void AddTag(const QString& TagName);
  // Whether the tags with this one added still fit the item's Tags column, so that a store of
  // the item cannot fail for them.
  bool TagFits(const QString& TagName) const;
  // An empty NewTag removes the tag. Tags compare without regard to case.
  void RenameTag(const QString& OldTag, const QString& NewTag);
  void RemoveTag(const QString& TagName) { RenameTag(TagName, QString()); }
  bool HasTag(const QString& TagName) const;

  // Links.
  TLinkList& GetLinks();
  TLinkList& GetNonTextLinks();
  bool HasLinks() const { return static_cast<bool>(FLinks); }
  bool HasNonTextLinks() const { return static_cast<bool>(FNonTextLinks); }
  // The id of the text link to exactly that URL, a new link when there is none.
  int64_t AddLink(const QString& Link);
  // The URL of the text link with that id ('' for 0 and unknown ids); a short link is completed
  // with the open vault's name.
  QString GetLink(int64_t idLink);
  // Formatted text as stored: every link to an item URL refers to a text link by its id.
  QString StoreURLToLinks(const QString& Value);
  // Formatted text as shown: the link ids turned back into URLs.
  QString LoadLinksToURL(const QString& Value);
  void StoreLinks(bool New);
  // After a rename: the captions of the links to this item in other items' texts that show
  // the old subject get the new one.
  void CheckLinks();
  // The items related to this one. BackTextOnly: only those whose texts link here (this item
  // left out); otherwise also those with an explicit link here and those this item links to.
  virtual std::vector<TItemReference> GetReferencesItemsID(bool BackTextOnly);

  // Change events.
  virtual void DoBeforeChange();
  // Raised when the item is stored, before anything is written.
  virtual void DoStore();
  virtual void DoCancel();
  virtual void DoDelete();
  virtual void DoTagsChange();

  // Other.
  TDateTime GetLastChanged() const override { return FLastChanged; }
  bool GetModified() const override { return FModified; }
  // Moves on with each store that writes the item and each full copy of another item's state:
  // whoever keeps what it showed of this object compares it, since two versions stored within
  // one millisecond share their last-changed time.
  uint64_t GetRevision() const { return FRevision; }
  void SetLastChanged(TDateTime Value) override;
  void SetChangeState(TDateTime LastChanged, bool Modified) override;
  // The manual sort position; a per-user value, no event.
  void SetIndex(int32_t Value) override;
  // Known stored, or found in the vault (the answer is kept).
  bool GetIsStored();
  // Copies what all items share (the concrete classes copy their fields first): masks,
  // attachments, tags and the explicit links (read from the vault when the source has not
  // read them). FullCopy takes the identity and the change state too.
  virtual void Assign(const TZELKItem& Item, bool FullCopy);

  // The stream form of undo, the clipboard and sync (little-endian): id, parent id, read
  // mask, write mask (8 bytes each), subject, formatted subject (with URLs), index (4 bytes),
  // the attachments (their bytes only when loaded), tags, and the explicit links. A stream
  // that ends early or whose counts do not fit raises EReadError and leaves the item as it was.
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);
  // The form of an item dragged or copied as a link: its URL, then its display text (the pair
  // every reader of CF_ITEMLINK takes).
  void StoreLinkToStream(QIODevice& Stream) override;

  // Fills the item from one row of its list's select; clears the change flags.
  virtual void LoadFromSQL(TFbSQL& Row) = 0;
  // Writes the item when it is modified (see StoreItem).
  virtual void Store(bool InTransaction) = 0;

  int64_t FidItem = 0;
  int32_t FidEditor = 0;
  int64_t FReadAccess = -1;
  int64_t FWriteAccess = -1;
  intptr_t FTag = 0;
  bool FAttNamesLoaded = false;
  bool FHistory = false;
  TZELKItemList* FList;
  bool FModified = true;
  bool FUserDataModified = false;
  uint64_t FRevision = 0;
  int64_t FidParent = 0;
  TDateTime FCreated;
  TDateTime FLastChanged;
  QString FSubject;
  QString FSubjectOrig;
  QString FSubjectHTML;
  bool FSubjectHTMLLinksLoaded = false;
  int32_t FIndex = 0;
  QString FAttachmentNames;
  QString FTags;
  bool FIsStored = false;

protected:
  // The store every concrete class runs: nothing unless the item or its per-user state is
  // modified; DoStore; then, in write transaction 1 (its own unless InTransaction): when the
  // item is modified, WriteRow(New) writes the row (New: not yet stored) and the link lists
  // are stored; when its per-user state is, WriteUserData writes that row; then the
  // attachments. Afterwards the flags are cleared, the subject is the one renames are
  // detected against, and CheckLinks runs when the store had its own transaction.
  void StoreItem(bool InTransaction, const std::function<void(bool New)>& WriteRow,
                 const std::function<void()>& WriteUserData = {});
  // The steps of a store with parts of its own (reminders, participants, rules): WriteParts
  // runs after the rows and before the attachments, also when only PartsModified says there is
  // something to write; ForceInsert writes the row as new although the item was stored (its
  // row went in the open transaction). A failure anywhere leaves the flags as they were.
  struct TStoreSteps
  {
    std::function<void(bool New)> WriteRow;
    std::function<void()> WriteUserData;
    std::function<void()> WriteParts;
    bool PartsModified = false;
    bool ForceInsert = false;
  };
  void StoreItem(bool InTransaction, const TStoreSteps& Steps);

  // The rows every item's stream form begins with, read but not yet taken over. A concrete
  // class reads its own rows after them and takes everything over only once all of it has
  // been read, so that a bad stream changes nothing.
  struct TStreamRows
  {
    TStreamRows();
    TStreamRows(TStreamRows&&) noexcept;
    ~TStreamRows();
    int64_t idItem = 0;
    int64_t idParent = 0;
    int64_t ReadAccess = 0;
    int64_t WriteAccess = 0;
    QString Subject;
    QString SubjectHTML;
    int32_t Index = 0;
    std::unique_ptr<TAttachmentList> Attachments;
    QString Tags;
    std::unique_ptr<TLinkList> NonTextLinks;
  };
  TStreamRows ReadStreamRows(QIODevice& Stream);
  void TakeStreamRows(TStreamRows& Rows);
  // The caption rename CheckLinks applies for this item (a note tab names its note too).
  virtual TLinkCaptionRename LinkCaptionRename() const;
  // The before-change event, the field, the time of the change and the modified flag.
  void Changed();

private:
  // The attachment list follows the item's id (an event occurrence: its series).
  void BindAttachments();

  std::unique_ptr<TLinkList> FLinks;
  std::unique_ptr<TLinkList> FNonTextLinks;
  std::unique_ptr<TAttachmentList> FAttachments;
};
