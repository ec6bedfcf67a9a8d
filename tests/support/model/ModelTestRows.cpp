/*
 * Inserts single entries, note trees, notes, note tabs and users with SQL text and reads single
 * columns back. The item inserts take an id from CreateID before the write and return it, so a
 * caller can chain them: AddNote needs the id of a tree, AddNoteTab that of a note. Binding
 * happens in a lambda that WriteRow calls between preparing and executing. The two readers share
 * one statement, which they must close themselves.
 */
#include "ModelTestRows.h"

#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "model/items/ItemType.h"
#include "model/items/PackedFields.h"

namespace ZelkTest
{
QByteArray PackFields(const std::vector<std::pair<int, QString>>& Fields)
{
  // Values become UTF-8 before packing because the stored length counts bytes, not characters:
  // field 1 with "ä" has length 2.
  std::vector<TPackedField> Packed;
  for (const auto& [ID, Value] : Fields)
    Packed.push_back({ID, Value.toUtf8()});
  // The leading :: picks the global PackFields, which takes the converted list, not this function
  // of the same name.
  return ::PackFields(Packed);
}

int64_t AddEntryRow(TDB& DB, const TEntryRow& Row)
{
  const int64_t ID = CreateID(itPassEntry);
  const QByteArray Packed = PackFields(Row.Fields);
  WriteRow(DB,
         "insert into PassEntryEditView (idPassEntry,ReadAccess,WriteAccess,Subject,Tags,Status,LastChanged,"
         "FieldsData,FieldsData2) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8)",
         [&](TSQL& SQL) {
           SQL.Params(0).SetAsInt64(ID);
           SQL.Params(1).SetAsInt64(Row.ReadAccess);
           SQL.Params(2).SetAsInt64(-1);
           SQL.Params(3).SetAsUTF8String(Row.Subject);
           SQL.Params(4).SetAsUTF8String(Row.Tags);
           SQL.Params(5).SetAsInteger(Row.Status);
           SetAsDateTime(SQL.Params(6), OldTime);
           // The packed data is cut at 2000 bytes: 2500 bytes give 2000 in FieldsData and 500 in
           // FieldsData2, while exactly 2000 leave P8 unset. The cut may fall inside a field or a
           // UTF-8 character, so the parts have to be joined before they are read.
           SQL.Params(7).SetAsBytes(Packed.left(2000));
           if (Packed.size() > 2000)
             SQL.Params(8).SetAsBytes(Packed.mid(2000));
         });
  return ID;
}

int32_t AddNoteTree(TDB& DB)
{
  // Narrowed to 32 bits, the width in which the tree's id is bound here and passed to AddNote.
  const auto ID = static_cast<int32_t>(CreateID(itNoteTree));
  WriteRow(DB, "insert into NoteTreeEditView (idNoteTree,idAccount,ReadAccess,WriteAccess,Name) values(:P0,0,-1,-1,'t')",
         [&](TSQL& SQL) { SQL.Params(0).SetAsInteger(ID); });
  return ID;
}

int64_t AddNote(TDB& DB, int32_t idNoteTree, const QString& Title, const QString& Tags, int Status, int64_t idParent)
{
  const int64_t ID = CreateID(itNote);
  WriteRow(DB,
         "insert into NoteEditView (idNote,idNoteTree,idParent,ReadAccess,WriteAccess,Title,Tags,Status,LastChanged) "
         "values(:P0,:P1,:P2,-1,-1,:P3,:P4,:P5,:P6)",
         [&](TSQL& SQL) {
           SQL.Params(0).SetAsInt64(ID);
           SQL.Params(1).SetAsInteger(idNoteTree);
           // Bound as given, so a note without a parent stores 0 and not null.
           SQL.Params(2).SetAsInt64(idParent);
           SQL.Params(3).SetAsUTF8String(Title);
           SQL.Params(4).SetAsUTF8String(Tags);
           SQL.Params(5).SetAsInteger(Status);
           SetAsDateTime(SQL.Params(6), OldTime);
         });
  return ID;
}

int64_t AddNoteTab(TDB& DB, int64_t idNote, const QString& Name, const QByteArray& Text, const QByteArray& Text2)
{
  const int64_t ID = CreateID(itNoteTab);
  WriteRow(DB,
         "insert into NoteTabEditView (idNoteTab,idNote,ReadAccess,WriteAccess,Name,Text,Text2) "
         "values(:P0,:P1,-1,-1,:P2,:P3,:P4)",
         [&](TSQL& SQL) {
           SQL.Params(0).SetAsInt64(ID);
           SQL.Params(1).SetAsInt64(idNote);
           SQL.Params(2).SetAsUTF8String(Name);
           SQL.Params(3).SetAsBytes(Text);
           // An empty Text is still bound, but an empty Text2 leaves its parameter unset.
           if (!Text2.isEmpty())
             SQL.Params(4).SetAsBytes(Text2);
         });
  return ID;
}

void AddUserRow(TDB& DB, const QString& Name, int64_t Mask, int Active, const QString& FullName)
{
  WriteRow(DB,
           "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive,FullName) "
           "values(:P0,:P1,:P1,:P1,0,:P2,:P3) /*$NoCr*/",
           [&](TSQL& SQL) {
             SQL.Params(0).SetAsString(Name);
             // The statement names :P1 three times, so this one value fills UserMask and both
             // access masks, and the next parameter is already number 2.
             SQL.Params(1).SetAsInt64(Mask);
             SQL.Params(2).SetAsInteger(Active);
             SQL.Params(3).SetAsUTF8String(FullName);
           });
}

namespace
{
TSQL& ReadItemColumn(TDB& DB, const char* Column, int64_t idItem)
{
  // EditViewSQL has to fill %1 and %2 first, since arg replaces the lowest marker left, which is
  // then %3. Column goes into the text itself, so it must be a column name and not a value.
  TSQL& SQL = DB.PrepareReadSQL(EditViewSQL(GetItemType(idItem), "select %3 from %1 where %2=:P0").arg(Column));
  SQL.Params(0).SetAsInt64(idItem);
  SQL.ExecQuery();
  return SQL;
}
}

QString StoredTags(TDB& DB, int64_t idItem)
{
  TSQL& SQL = ReadItemColumn(DB, "Tags", idItem);
  // The marker text keeps a missing row apart from a row whose tags are empty.
  const QString Tags = SQL.Eof() ? QString("(no row)") : SQL.Fields(0).AsUTF8String();
  SQL.Close();
  return Tags;
}

TDateTime StoredLastChanged(TDB& DB, int64_t idItem)
{
  TSQL& SQL = ReadItemColumn(DB, "LastChanged", idItem);
  // A missing row gives a default TDateTime, which differs from the OldTime of the rows made here.
  const TDateTime Time = SQL.Eof() ? TDateTime() : AsDateTime(SQL.Fields(0));
  SQL.Close();
  return Time;
}
}
