#pragma once

#include <QString>
#include <cstdint>

#include "model/items/ObjectList.h"
#include "model/types/BaseField.h"

class QIODevice;
class TDB;
class TFbSQL;

// The field definitions of one item kind on one connection, in display order for the current
// user: the definitions in use fill positions 0 to EnabledCount() - 1 (the notes field, a
// definition that is no row, last among them), the others follow. Items hold their values by
// these positions, so they are reloaded when the set or order in use changes.
//
// A concrete list sets the load table and columns, the filter, the notes field and the
// statements, then calls Init, which builds the load statement and loads the list.
class TBaseFieldList : public TObjectList<TBaseField>
{
public:
  explicit TBaseFieldList(TDB& DB);
  ~TBaseFieldList() override;

  TDB& GetDB() const { return FDB; }
  TBaseField* Items(int Index) const { return Get(Index); }
  int EnabledCount() const { return FEnabledCount; }
  int32_t idNoteField() const { return FidNoteField; }

  // Also forgets the number in use.
  void Clear() override;
  // Appends a new definition of the concrete class (not in use).
  virtual TBaseField* AddNew() = 0;
  // Frees the definition at Index; one in use lowers the number in use.
  void Delete(int Index);

  // The ids in use as comma text, in position order.
  QString GetEnabledID() const;
  // The position of the definition with that id among those in use (EnabledOnly) or among all,
  // searched from the end; -1.
  int IndexOfField(int32_t idField, bool EnabledOnly = false) const;
  TBaseField* FindField(int32_t idField) const;
  // The first position whose shown name is exactly Name; -1.
  virtual int IndexOfFieldByName(const QString& Name) const;

  // Puts the definition with that id (or, without an id, of that name; else a new one) in use
  // at the end of those in use and returns its position; one already in use keeps its place.
  // -1 without the right to edit field definitions.
  int AddField(const QString& Name, int32_t idField);
  // Appends a new definition named Name, in use at the end of those in use, without looking
  // for one of that name (the caller knows there is none); its position, -1 without the right
  // to edit field definitions.
  int AddNewField(const QString& Name);
  // The same for a definition of another list: a user field (id of at least 10000, which
  // differs between vaults) is matched by name, a stock field by id; it takes a copy of Field.
  int AddField(const TBaseField& Field);
  // Moves the definition at Index to NewIndex.
  void Move(int Index, int NewIndex);
  // Takes the definition out of use; a user-added one is removed from the list, and with
  // DeleteInDB its row from the vault. Stock definitions stay, out of use.
  virtual void DeleteField(int32_t idField, bool DeleteInDB, bool InTransaction);

  // Empties the list and reads every definition (LoadAll) or those in use (LoadEnabled).
  void LoadAll();
  void LoadEnabled();
  // Reads the rows of the executed statement, in use first, and closes it; then appends the
  // notes field.
  virtual void LoadFromSQL(TFbSQL& Statement);
  // Stores every definition but the notes field in write transaction 1 (its own unless
  // InTransaction).
  void Store(bool InTransaction);

  // The number in use (4), the number of definitions (4), then each definition.
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);

  QString FLoadTable;
  QString FLoadFields;
  QString FSelectStr;  // filter without "where"
  QString FLoadSQL;
  QString FUpdateSQL;
  QString FInsertSQL;
  QString FUserDataTable;
  QString FDeleteTable;
  int FEnabledCount = 0;
  int32_t FidNoteField = 0;

protected:
  // The tail of every concrete constructor: the load statement when none is set, then LoadAll.
  void Init();
  // Puts the definition at Index in use at the end of those in use; its new position.
  int PutInUse(int Index);
  // Takes the definition at Index out of use, to the first position after those in use.
  void TakeOutOfUse(int Index);

private:
  TDB& FDB;
};
