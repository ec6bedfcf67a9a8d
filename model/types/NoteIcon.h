#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "foundation/core/Picture.h"
#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class TImageList;
class TNoteIconList;

// The icons that notes, password entries and password groups choose from: the stock icons
// (ids 0 to 72, whose images come with the program at the image-list position of their id,
// rows without a picture) and the pictures users add (ids from 100). Items store only the id.
constexpr int StockNoteIconCount = 73;

// The icon new notes get, for this run: -1 or more is that icon's id (-1: no icon); below -1 the
// icon chosen last is taken, kept here as -id - 3 (id -1 as -2, id 0 as -3).
inline int32_t DefaultNoteIcon = 0;

class TNoteIcon
{
public:
  // A new custom icon with a fresh id, to be stored.
  explicit TNoteIcon(TNoteIconList* List);

  // The custom picture, made on first use; a change of it marks the icon changed.
  TPicture& GetIcon();
  bool HasIcon() const { return static_cast<bool>(FIcon); }
  void SetIndex(int32_t Value);
  // Choosing an icon does not count as a change of it.
  void SetLastUsed(TDateTime Value);

  // One row of "idNoteIcon,LastChanged,Icon,IconIndex,LastUsed". A stored picture that cannot
  // be read leaves the icon without one; its bytes are kept and written back unchanged until
  // a new picture replaces them.
  void LoadFromSQL(TSQL& Row);
  // Binds the insert or update (LastChanged, Icon, IconIndex, LastUsed, idNoteIcon) and runs it.
  void StoreToSQL(TSQL& Statement);
  // Writes a modified icon (update, else insert) in write transaction 1, its own unless
  // InTransaction. Nothing without the right to edit note icons.
  void Store(bool InTransaction);

  TNoteIconList* FList;
  int32_t FidNoteIcon = 0;
  TDateTime FLastChanged;
  bool FModified = true;
  std::unique_ptr<TPicture> FIcon;
  int32_t FImageListIndex = -1;
  TDateTime FLastUsed;
  int32_t FIndex = 0;

private:
  // The stored picture this program could not decode, as it was read.
  QByteArray FUndecodedIcon;

  void OnIconChange();
};

class TNoteIconList : public TObjectList<TNoteIcon>
{
public:
  explicit TNoteIconList(TDB& DB);

  TDB& DB() const { return FDB; }
  TNoteIcon* AddNew();
  int IndexOfIcon(int32_t id) const;
  TNoteIcon* FindIcon(int32_t id) const;
  TNoteIcon* FindByImageListIndex(int32_t Position) const;
  // The image-list position of the icon; -1 for an unknown id.
  int32_t GetImageListIndex(int32_t id) const;

  // Every icon of the vault, oldest change first.
  void LoadAll();
  void Store(bool InTransaction);
  void DeleteIcon(int32_t id, bool InTransaction);

  // Lays the custom pictures into the image list after its stock images (earlier custom
  // images are dropped first) and gives every icon its position there.
  void StoreToImageList(TImageList& ImageList);

private:
  TDB& FDB;
};
