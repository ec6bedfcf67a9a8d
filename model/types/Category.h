#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/db/DB.h"
#include "foundation/text/Colors.h"
#include "foundation/core/DateTime.h"
#include "model/items/ObjectList.h"

class QIODevice;
class TCategoryList;

// The kinds of row in the category table: ordinary labels of events and to-dos, and the system
// categories that mark the items of a calendar subscription or of a shared Google calendar.
// The stored name of a system category begins with the prefix of its kind; in memory the
// prefix is gone and the kind says it.
enum TCategoryType : uint8_t
{
  ctCategory,
  ctSubscriptionCat,
  ctGoogleShared,
};

// The kind a stored name stands for, by its prefix (case-sensitive).
TCategoryType GetCategoryType(const QString& Name);

// A named, coloured label of events and to-dos. Stock categories (ids below 100) come with the
// vault and show a language text until the user names them; user categories have random ids
// from 100. Every change through a setter stamps the category, flags it for the next store and
// raises OnChanged.
class TCategory
{
public:
  explicit TCategory(TCategoryList* List);

  // The stored name; for an unnamed stock category its language text.
  QString GetName() const;
  // System categories belong to their calendar and are not edited.
  bool GetReadOnly() const { return FType != ctCategory; }

  // Id 0 means no category: the colour and kind go back to none and ordinary.
  void SetidCategory(int32_t Value);
  // A stock category set to its own language text stays unnamed.
  void SetName(const QString& Value);
  void SetColor(TColor Value);
  void SetIndex(int32_t Value);
  void SetType(TCategoryType Value);
  void Changed();

  // Copies the category's id, name, colour, position and kind. FullCopy also takes the change
  // state, without raising OnChanged on the way.
  void Assign(const TCategory* Category, bool FullCopy);

  // One row of "idCategory,LastChanged,Name,Color,CategoryIndex".
  void LoadFromSQL(TSQL& Row);
  // Binds the update or insert of Store (LastChanged, Name, Color, CategoryIndex, idCategory)
  // and runs it.
  void StoreToSQL(TSQL& Statement);
  // Writes a modified category (update, else insert) in write transaction 1, its own unless
  // InTransaction. Nothing without the right to edit categories.
  void Store(bool InTransaction);

  // The form events, to-dos and messages embed for their category: id; for a category other
  // than 0 also name, colour and kind. Reading flags the category modified.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream) const;

  TCategoryList* FList;
  bool FModified = false;
  int32_t FidCategory = 0;
  TDateTime FLastChanged;
  QString FName;
  TColor FColor = clNone;
  int32_t FIndex = -1;
  TCategoryType FType = ctCategory;
  std::function<void(TCategory& Sender)> FOnChanged;
};

// The categories of a vault, or those of the kinds a view asked for, in display order.
class TCategoryList : public TObjectList<TCategory>
{
public:
  explicit TCategoryList(TDB& DB);

  TDB& DB() const { return FDB; }
  TCategory* Items(int Index) const { return Get(Index); }

  // A new user category at the end of the display order.
  TCategory* AddNew();
  // Both search from the last category; -1 when absent. The name is the display name, exact.
  int IndexOfCategory(int32_t idCategory) const;
  int IndexOfCategory(const QString& Name) const;
  TCategory* FindCategory(int32_t idCategory) const;
  // The id of the category shown as Name; 0 for an empty name and for the text of no category.
  // An unknown name becomes a new category when AllowAdd is set and the user may edit
  // categories; otherwise 0.
  int32_t FindCategory(const QString& Name, bool AllowAdd);
  // Takes over a category of another list (id, name, colour) unless its id is 0 or listed.
  void AddCategory(const TCategory* Category);
  // Deletes the row and the listed category.
  void DeleteCategory(int32_t idCategory, bool InTransaction);

  // The categories of the kinds in Types (a set of bits 1 << kind), in display order.
  void Load(uint8_t Types);
  // The categories a pick list offers: the ordinary ones, and when the selected category (an id
  // above 0) is not among them, its kind as well, so that a subscription's or a shared
  // calendar's category still shows and stays selected.
  void LoadForPick(int32_t SelectedId);
  void LoadFromSQL(TSQL& Statement, uint8_t Types);
  void Store(bool InTransaction);

private:
  TDB& FDB;
};

// The Types set of every kind of category, and of one kind.
constexpr uint8_t CategoryTypeBit(TCategoryType Type)
{
  return uint8_t(1u << Type);
}
constexpr uint8_t AllCategoryTypes = 0x07;
