/*
 * Tracks and saves changes to a single field definition. The shared part (name, kind, choice
 * values) is stamped with the time and marked by FModified, while the user's position has a flag
 * of its own and no stamp. Store turns these flags into an update or insert, with statements and
 * table names taken from the owning list and the binding of the shared part left to the concrete
 * class. The stream methods carry a definition together with its flags, so changes not yet stored
 * stay marked after loading.
 */
#include "model/types/BaseField.h"

#include <QIODevice>

#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"
#include "model/types/BaseFieldList.h"

namespace
{
// User-added definitions get random ids from here on; stock ids stay below.
constexpr int32_t FirstUserFieldID = 10000;
}

TBaseField::TBaseField(TBaseFieldList* List)
  : FList(List), FidField(CreateID(FirstUserFieldID)), FLastChanged(Clock::Now())
{
  // Choice values are edited straight through GetValues, so this hook is what marks the definition
  // as changed. It captures this, which is one reason the object must not be copied.
  FValues.OnChange = [this] { Stamp(); };
}

TBaseField::~TBaseField() = default;

bool TBaseField::EditingAllowed()
{
  return !Access::NoEditContField;
}

void TBaseField::Stamp()
{
  FLastChanged = Clock::Now();
  FModified = true;
}

void TBaseField::SetName(const QString& Value)
{
  if (!EditingAllowed() || GetName() == Value)
    return;
  FName = Value;
  Stamp();
}

void TBaseField::SetType(TFieldType Value)
{
  if (!EditingAllowed() || GetType() == Value)
    return;
  FType = Value;
  Stamp();
}

void TBaseField::SetIndex(int32_t Value)
{
  // No right to edit definitions is asked for, because the position belongs to the user alone.
  if (Value == FIndex)
    return;
  FIndex = Value;
  FUserDataModified = true;
}

void TBaseField::Assign(const TBaseField& Field)
{
  // Going through the setters means that without the right to edit, name and kind stay while the
  // position is still taken over. The id and the in-use state are not copied.
  SetName(Field.GetName());
  SetIndex(Field.FIndex);
  SetType(Field.GetType());
  // Equal values are not set again, so they cannot fire OnChange and stamp an unchanged
  // definition.
  if (FValues.Lines() != Field.FValues.Lines())
    FValues.SetText(Field.FValues.Text());
}

void TBaseField::StoreUserDataToSQL(TFbSQL& Statement)
{
  // The update and the insert in Store both take position first, then id, so this binding fits
  // either.
  Statement.Params(0).SetAsInteger(FIndex);
  Statement.Params(1).SetAsInteger(FidField);
  Statement.ExecQuery();
  FUserDataModified = false;
}

void TBaseField::Store(bool InTransaction)
{
  if (!FModified && !FUserDataModified)
    return;
  TDB& DB = FList->GetDB();
  TWriteTransaction Transaction(DB, InTransaction);
  if (FModified)
  {
    TFbSQL& Update = DB.PrepareWriteSQL(1, FList->FUpdateSQL);
    StoreToSQL(Update);
    // Zero affected rows means the definition has no row yet, as with a newly added one.
    // StoreToSQL has cleared FModified by now, so this must depend on the row count and not on the
    // flag.
    if (Update.RowsAffected() == 0)
      StoreToSQL(DB.PrepareWriteSQL(1, FList->FInsertSQL));
  }
  if (FUserDataModified)
  {
    // A table name cannot be a bound parameter, so it is put into the text; the values are still
    // bound.
    TFbSQL& Update = DB.PrepareWriteSQL(
      1, QStringLiteral("update %1 set FieldIndex=:P0 where idField=:P1").arg(FList->FUserDataTable));
    StoreUserDataToSQL(Update);
    if (Update.RowsAffected() == 0)
      StoreUserDataToSQL(DB.PrepareWriteSQL(
        1, QStringLiteral("insert into %1 (FieldIndex,idField) values(:P0,:P1)").arg(FList->FUserDataTable)));
  }
  Transaction.Commit();
}

void TBaseField::StoreToStream(QIODevice& Stream)
{
  StoreValueToStream<int32_t>(Stream, FidField);
  // The raw number is written, not GetEnabled, so that -1 (new) and 0 (taken out of use) stay
  // distinct.
  StoreValueToStream<int8_t>(Stream, FEnabled);
  StoreStrToStream(Stream, FName);
  StoreValueToStream<uint8_t>(Stream, FType);
  StoreStrToStream(Stream, FValues.Text());
  StoreValueToStream<uint8_t>(Stream, FModified ? 1 : 0);
  StoreValueToStream<uint8_t>(Stream, FUserDataModified ? 1 : 0);
  StoreDateTimeToStream(Stream, FLastChanged.Value());
}

void TBaseField::LoadFromStream(QIODevice& Stream)
{
  // Everything is read into locals before a member changes, so a stream that ends early leaves the
  // definition whole. The order must match StoreToStream exactly.
  const int32_t ID = LoadValueFromStream<int32_t>(Stream);
  const int8_t Enabled = LoadValueFromStream<int8_t>(Stream);
  QString Name = LoadStrFromStream(Stream);
  const uint8_t Type = LoadValueFromStream<uint8_t>(Stream);
  const QString Values = LoadStrFromStream(Stream);
  const bool Modified = LoadValueFromStream<uint8_t>(Stream) != 0;
  const bool UserDataModified = LoadValueFromStream<uint8_t>(Stream) != 0;
  const double LastChanged = LoadDateTimeFromStream(Stream);
  FidField = ID;
  FEnabled = Enabled;
  FName = std::move(Name);
  FType = static_cast<TFieldType>(Type);
  FValues.LoadText(Values);
  // The flags and the time follow the values, so a Stamp set off by loading those could not
  // outlast what the stream says.
  FModified = Modified;
  FUserDataModified = UserDataModified;
  FLastChanged = TDateTime(LastChanged);
}
