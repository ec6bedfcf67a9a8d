#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "model/items/ObjectList.h"
#include "platform/core/Exception.h"

class QIODevice;
class TDB;
class TAnchorList;

// An anchor name that does not fit the Anchors table: refused before anything is written.
ZELK_DECLARE_EXCEPTION(EAnchorError, Exception)

// A named position in the rich text of a note tab that links can point at. Its URL is its
// tab's URL + "/" + its id. Reads go through AnchorFullView (anchors of the tabs the user may
// read), writes through AnchorEditView.
class TAnchor
{
public:
  // A new anchor: a new 32-bit anchor id, in the list's tab.
  explicit TAnchor(TAnchorList* List);

  // With FullCopy the id too; the name (flagging the list) and the position always.
  void Assign(const TAnchor& Source, bool FullCopy);
  // A new id is not known to be stored.
  void SetidAnchor(int32_t Value);
  // A new name flags the list modified.
  void SetName(const QString& Value);

  QString GetLink() const;
  // The path of the anchor's tab among the live notes: the note's path, its title, "\", the
  // tab's name, "\"; empty when the tab is not among them.
  QString GetPath() const;
  // The note tree of the anchor's note; 0 when the tab or its note is not among the live notes.
  int64_t GetidTree() const;
  // The id has a row (asked once, then remembered).
  bool GetIsStored();

  // Stream form: id (4 bytes), name as a stream string, position (4 bytes).
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  // After the anchor got a new name and was stored: the captions of the hyperlinks to it that
  // still show OldName now show the new name, in every item that links to it. Nothing when
  // OldName is empty or the name did not change. Each item is stored on its own, so items
  // rewritten before an error stay rewritten.
  void CheckLinks(const QString& OldName);

  TAnchorList* FList;
  int32_t FidAnchor;
  int64_t FidParent;  // the note tab
  QString FName;
  int32_t FItemNo = 0;  // position in the tab's rich-text document
  bool FIsStored = false;
};

// The anchors of one note tab (or, after LoadAll, of every live tab).
class TAnchorList : public TObjectList<TAnchor>
{
public:
  TAnchorList(TDB& DB, int64_t idParent);
  ~TAnchorList() override;

  TAnchor* AddNew();
  // A list that held anchors is flagged modified.
  void Clear() override;
  // Copies of the source's anchors as full copies (with FullCopy the source's modified flag).
  void Assign(const TAnchorList& Source, bool FullCopy);
  // The last anchor with that id / exactly that name; -1.
  int IndexOfAnchor(int32_t idAnchor) const;
  int IndexOfAnchor(const QString& Name) const;

  // Deletes the anchor's row at once (write transaction 1, its own unless InTransaction), then
  // the anchor. DeleteAnchor does nothing for an id the list does not hold.
  void Delete(int Index, bool InTransaction);
  void DeleteAnchor(int32_t idAnchor, bool InTransaction);

  // The tab's anchors / the anchors of every live tab; the list is unmodified afterwards.
  void Load();
  void LoadAll();
  // When modified: replaces the tab's rows (only inserts for a NewTab), inside the caller's
  // write transaction 1. Raises EAnchorError, writing nothing, for a name the table cannot
  // hold. FModified stays set.
  void Store(bool NewTab);

  // Stream form: a 32-bit count, then the anchors. Pasted anchors keep their ids unless a row
  // has them, in which case they get new ones. A malformed stream raises EReadError and keeps
  // the list as it was.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  TDB& FDB;
  int64_t FidParent;
  bool FModified = false;

private:
  friend class TAnchor;
  struct TNoteIndex;
  // The live notes with their tabs, read once per list: anchors' paths and trees.
  const TNoteIndex& GetNotes() const;
  void LoadRows(const QString& SQLText, bool ByParent);
  TAnchor* Append(std::unique_ptr<TAnchor> Anchor);

  mutable std::unique_ptr<TNoteIndex> FNotes;
};

namespace Anchors
{
inline constexpr int NameColumnBytes = 200;
}
