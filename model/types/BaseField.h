#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"
#include "model/items/NotifyStringList.h"

class QIODevice;
class TBaseFieldList;
class TFbSQL;

// The kind of a user-definable field. Password field definitions use the same byte as their
// masked flag instead.
enum TFieldType : uint8_t
{
  ftText,
  ftDate,
  ftComboBox,
  ftYesNo,
  ftCheckBox,
  ftPhone,
  ftInternet,
  ftAddress,
  ftCheckList
};

// The definition of one user-definable field of an item kind: its id, name, kind, the current
// user's display position, whether it is in use, and the choice values of the choice kinds.
// Items keep their values by the definition's position in its list and store them by its id.
//
// Changes that need the right to edit field definitions (Access::NoEditContField unset) do
// nothing without it.
class TBaseField
{
public:
  // A new user-added definition: a random id of at least 10000, not in use (enabled -1),
  // changed now. Not added to the list: the list's AddNew does that.
  explicit TBaseField(TBaseFieldList* List);
  virtual ~TBaseField();
  TBaseField(const TBaseField&) = delete;
  TBaseField& operator=(const TBaseField&) = delete;

  TBaseFieldList* GetList() const { return FList; }
  int32_t GetidField() const { return FidField; }
  bool GetEnabled() const { return FEnabled > 0; }
  int32_t GetIndex() const { return FIndex; }
  const TNotifyStringList& GetValues() const { return FValues; }
  TNotifyStringList& GetValues() { return FValues; }

  virtual TFieldType GetType() const { return FType; }
  // The name shown; the stored one unless a concrete kind shows a language text for it.
  virtual QString GetName() const { return FName; }
  // Stores Value as the name when it differs from the name shown, so setting a stock field to
  // its language text stores nothing.
  virtual void SetName(const QString& Value);
  void SetType(TFieldType Value);
  // The current user's position: a per-user value, no stamp.
  void SetIndex(int32_t Value);

  // Reads one row of the list's load statement; clears both change flags.
  virtual void LoadFromSQL(TFbSQL& Row) = 0;
  // Binds the list's update or insert statement, runs it and clears the modified flag.
  virtual void StoreToSQL(TFbSQL& Statement) = 0;
  // Binds the position and the id to the per-user statement, runs it and clears its flag.
  void StoreUserDataToSQL(TFbSQL& Statement);
  // Writes the definition row when it is modified and the user's position when that is, in
  // write transaction 1 (its own unless InTransaction). An update that meets no row inserts.
  void Store(bool InTransaction);

  // Little-endian: id (4), enabled (1), stored name, kind (1), the values each followed by
  // CR LF, modified (1), per-user flag (1), last changed (8, the double). A stream that ends
  // early raises EReadError and leaves the definition as it was.
  virtual void LoadFromStream(QIODevice& Stream);
  virtual void StoreToStream(QIODevice& Stream);
  // Name, position, kind and values of another definition, through the setters.
  virtual void Assign(const TBaseField& Field);

  // True unless the current user may not edit field definitions.
  static bool EditingAllowed();
  // Last changed := now, modified.
  void Stamp();

  TBaseFieldList* FList;
  bool FModified = false;
  bool FUserDataModified = false;
  int32_t FidField = 0;
  TDateTime FLastChanged;
  int8_t FEnabled = -1;  // > 0 in use; 0 taken out of use by the user; -1 new, not yet in use
  QString FName;
  int32_t FIndex = 0;
  TFieldType FType = ftText;
  TNotifyStringList FValues;
};
