#include "foundation/db/TemplateCompaction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/db/BulkWrite.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"
#include "platform/firebird/FbVar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TemplateCompaction
{
bool CopyVaultTemplate(const QString& Template, const QString& Name)
{
  QFile In(Template);
  if (!In.open(QIODevice::ReadOnly))
    return false;
  // Its owner's alone from the moment it exists: a process killed while it is copied leaves no
  // copy of the vault that others may read.
  const int Handle =
    ::open(QFile::encodeName(Name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (Handle < 0)
    return false;
  QFile Out;
  bool Done = Out.open(Handle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  if (!Done)
    ::close(Handle);
  while (Done && !In.atEnd())
  {
    const QByteArray Chunk = In.read(1 << 20);
    Done = !Chunk.isEmpty() && Out.write(Chunk) == Chunk.size();
  }
  Done = Done && Out.flush() && ::fsync(Out.handle()) == 0;
  Out.close();
  if (!Done)
    QFile::remove(Name);
  return Done;
}

namespace
{
bool IsTextType(unsigned Type)
{
  return Type == FbType::Text || Type == FbType::Varying;
}
}

void CopyValue(const TFbVar& From, TFbVar& To)
{
  if (From.IsNull())
    To.Clear();
  else if (IsTextType(From.SQLType()) || From.SQLType() == FbType::Blob)
    To.SetAsBytes(From.AsBytes());
  else if (From.SQLType() == FbType::Timestamp || From.SQLType() == FbType::Date || From.SQLType() == FbType::Time)
    To.SetAsTimestamp(From.AsTimestamp());
  else if (From.SQLType() == FbType::Double || From.SQLType() == FbType::Float)
    To.SetAsDouble(From.AsDouble());
  else
    To.SetAsInt64(From.AsInt64());
}

namespace
{
// Thrown to give up the copy for the restore: not a failure of the compaction.
struct TNotCopyable
{
  QString Why;
};

// The interface stays painted while the copy runs on the main thread, as it does while a backup
// and its restore report their lines: messages are handled at the first pulse and then every
// 50 ms.
class TPainted
{
public:
  void Pulse()
  {
    if (FSince.isValid() && FSince.elapsed() < 50)
      return;
    FSince.start();
    const QCoreApplication* App = QCoreApplication::instance();
    if (App && QThread::currentThread() == App->thread())
      QCoreApplication::processEvents();
  }

private:
  QElapsedTimer FSince;
};

// Names read from the schema are pasted into statements: only plain identifiers pass.
const QString& PlainName(const QString& Name, const char* What)
{
  static const QRegularExpression Plain("^[A-Z][A-Z0-9_$]*$");
  if (!Plain.match(Name).hasMatch())
    throw TNotCopyable{QString::fromLatin1(What) + " " + Name + " cannot be used in a statement"};
  return Name;
}

// The schema as the engine's own tables describe it, each row's values in order, one query
// per kind of object: tables and views with their columns, the columns' types, indexes,
// constraints, triggers (their compiled form and whether they are on), procedures, functions,
// packages, sequences, exceptions, privileges, roles, collations, and the database's character
// set, dialect and page size. Ids the engine numbers as it pleases and statistics stay out.
const char* const SchemaQueries[] = {
  "select rdb$character_set_name from rdb$database",
  "select mon$sql_dialect,mon$page_size,mon$ods_major from mon$database",
  "select trim(rdb$relation_name),rdb$relation_type,rdb$view_blr,rdb$external_file,rdb$flags,trim(rdb$owner_name) "
  "from rdb$relations where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$relation_name),trim(rdb$field_name),trim(rdb$field_source),rdb$field_position,rdb$null_flag,"
  "rdb$default_value,rdb$collation_id,trim(rdb$base_field),rdb$view_context,rdb$identity_type "
  "from rdb$relation_fields where coalesce(rdb$system_flag,0)=0 order by 1,2",
  "select trim(rdb$field_name),rdb$field_type,rdb$field_sub_type,rdb$field_length,rdb$field_scale,"
  "rdb$field_precision,rdb$character_set_id,rdb$collation_id,rdb$null_flag,rdb$computed_blr,rdb$validation_blr,"
  "rdb$default_value,rdb$segment_length,rdb$dimensions,rdb$character_length "
  "from rdb$fields where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$index_name),trim(rdb$relation_name),rdb$unique_flag,rdb$index_type,rdb$index_inactive,"
  "rdb$expression_blr,trim(rdb$foreign_key),rdb$segment_count from rdb$indices "
  "where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(s.rdb$index_name),trim(s.rdb$field_name),s.rdb$field_position from rdb$index_segments s "
  "join rdb$indices i on i.rdb$index_name=s.rdb$index_name where coalesce(i.rdb$system_flag,0)=0 order by 1,3",
  "select trim(c.rdb$constraint_name),c.rdb$constraint_type,trim(c.rdb$relation_name),c.rdb$deferrable,"
  "c.rdb$initially_deferred,trim(c.rdb$index_name) from rdb$relation_constraints c "
  "join rdb$relations r on r.rdb$relation_name=c.rdb$relation_name where coalesce(r.rdb$system_flag,0)=0 "
  "order by 1",
  "select trim(c.rdb$constraint_name),trim(c.rdb$trigger_name) from rdb$check_constraints c "
  "join rdb$relation_constraints rc on rc.rdb$constraint_name=c.rdb$constraint_name "
  "join rdb$relations r on r.rdb$relation_name=rc.rdb$relation_name where coalesce(r.rdb$system_flag,0)=0 "
  "order by 1,2",
  "select trim(rdb$constraint_name),trim(rdb$const_name_uq),rdb$match_option,rdb$update_rule,rdb$delete_rule "
  "from rdb$ref_constraints order by 1",
  "select trim(rdb$trigger_name),trim(rdb$relation_name),rdb$trigger_type,rdb$trigger_sequence,"
  "rdb$trigger_inactive,rdb$trigger_blr,rdb$flags from rdb$triggers where coalesce(rdb$system_flag,0)=0 "
  "order by 1",
  "select trim(rdb$procedure_name),trim(rdb$package_name),rdb$procedure_type,rdb$procedure_blr,"
  "rdb$procedure_inputs,rdb$procedure_outputs,trim(rdb$owner_name) from rdb$procedures "
  "where coalesce(rdb$system_flag,0)=0 order by 1,2",
  "select trim(rdb$procedure_name),trim(rdb$package_name),trim(rdb$parameter_name),rdb$parameter_number,"
  "rdb$parameter_type,trim(rdb$field_source),rdb$null_flag,rdb$default_value,rdb$collation_id,"
  "rdb$parameter_mechanism,trim(rdb$field_name),trim(rdb$relation_name) from rdb$procedure_parameters "
  "where coalesce(rdb$system_flag,0)=0 order by 1,2,3",
  "select trim(rdb$function_name),trim(rdb$package_name),rdb$function_blr,trim(rdb$module_name),"
  "trim(rdb$entrypoint),rdb$return_argument from rdb$functions where coalesce(rdb$system_flag,0)=0 order by 1,2",
  "select trim(rdb$function_name),trim(rdb$package_name),rdb$argument_position,trim(rdb$argument_name),"
  "rdb$field_type,rdb$field_length,rdb$field_scale,rdb$field_sub_type,rdb$character_set_id,"
  "trim(rdb$field_source),rdb$mechanism,rdb$null_flag,rdb$default_value from rdb$function_arguments "
  "where coalesce(rdb$system_flag,0)=0 order by 1,2,3",
  "select trim(rdb$package_name),rdb$package_header_source,rdb$package_body_source from rdb$packages "
  "where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$generator_name),rdb$initial_value,rdb$generator_increment from rdb$generators "
  "where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$exception_name),rdb$message from rdb$exceptions where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$user),trim(rdb$grantor),rdb$privilege,rdb$grant_option,trim(rdb$relation_name),"
  "trim(rdb$field_name),rdb$user_type,rdb$object_type from rdb$user_privileges "
  "where rdb$relation_name not starting with 'RDB$' and rdb$relation_name not starting with 'MON$' "
  "and rdb$relation_name not starting with 'SEC$' order by 1,2,3,4,5,6,7,8",
  "select trim(rdb$role_name),trim(rdb$owner_name) from rdb$roles where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$collation_name),rdb$character_set_id,rdb$specific_attributes,trim(rdb$base_collation_name) "
  "from rdb$collations where coalesce(rdb$system_flag,0)=0 order by 1",
  "select trim(rdb$view_name),trim(rdb$relation_name),rdb$view_context,trim(rdb$context_name),rdb$context_type "
  "from rdb$view_relations order by 1,3",
  "select trim(rdb$function_name),rdb$input_sub_type,rdb$output_sub_type from rdb$filters order by 1",
};

// One connection and the transaction it works in.
struct TConnection
{
  TFbDatabase DB;
  TFbTransaction TR{&DB};

  TConnection(const QString& File, const QStringList& Params, const QStringList& Transaction)
  {
    DB.DatabaseName = File;
    DB.Params = Params;
    DB.Open();
    TR.Params = Transaction;
    TR.StartTransaction();
  }

  // A statement of this connection's transaction, run.
  std::unique_ptr<TFbSQL> Run(const QString& Text)
  {
    auto SQL = std::make_unique<TFbSQL>(&DB, &TR);
    SQL->SetParamCheck(false);
    SQL->SetSQL(Text);
    SQL->ExecQuery();
    return SQL;
  }

  // The schema's description (see SchemaQueries): every value of every row, each with its
  // length, NULL apart from any value.
  QByteArray Schema()
  {
    QByteArray Text;
    for (const char* Query : SchemaQueries)
    {
      const auto SQL = Run(QString::fromLatin1(Query));
      for (; !SQL->Eof(); SQL->Next())
      {
        for (int I = 0; I < SQL->FieldCount(); ++I)
        {
          const TFbVar& Value = SQL->Fields(I);
          const QByteArray Bytes = Value.IsNull() ? QByteArray() : Value.AsBytes();
          Text += (Value.IsNull() ? "N" : "V") + QByteArray::number(Bytes.size()) + ':' + Bytes;
        }
        Text += '\n';
      }
      Text += "--\n";
    }
    return Text;
  }
};

struct TTable
{
  QString Name;
  QStringList Columns;
  std::vector<unsigned> Types;  // as the schema stores them (rdb$field_type)
};

// The tables of the file, their stored columns in order; raises TNotCopyable for a column whose
// type the copy does not carry exactly.
std::vector<TTable> Tables(TConnection& Vault)
{
  std::vector<TTable> Result;
  const auto SQL = Vault.Run(
    "select trim(r.rdb$relation_name),trim(rf.rdb$field_name),f.rdb$field_type,coalesce(f.rdb$field_scale,0),"
    "f.rdb$dimensions,coalesce(r.rdb$relation_type,0) from rdb$relations r "
    "join rdb$relation_fields rf on rf.rdb$relation_name=r.rdb$relation_name "
    "join rdb$fields f on f.rdb$field_name=rf.rdb$field_source "
    "where coalesce(r.rdb$system_flag,0)=0 and r.rdb$view_blr is null and f.rdb$computed_blr is null "
    "and coalesce(r.rdb$relation_type,0) not in (4,5) order by 1,rf.rdb$field_position");
  for (; !SQL->Eof(); SQL->Next())
  {
    const QString Table = PlainName(SQL->Fields(0).AsString(), "the table");
    const QString Column = PlainName(SQL->Fields(1).AsString(), "the column");
    const unsigned Type = static_cast<unsigned>(SQL->Fields(2).AsInteger());
    // Temporary tables hold no rows of the file and stay out above; a table kept outside the
    // file is not the copy's to write.
    if (SQL->Fields(5).AsInteger() != 0)
      throw TNotCopyable{"the table " + Table + " is not an ordinary table"};
    // Whole numbers, dates, time stamps, texts and blobs: what the vault's schema uses.
    static const unsigned Carried[] = {7, 8, 16, 12, 13, 35, 14, 37, 261};
    if (std::find(std::begin(Carried), std::end(Carried), Type) == std::end(Carried) ||
        SQL->Fields(3).AsInteger() != 0 || !SQL->Fields(4).IsNull())
      throw TNotCopyable{"the column " + Table + "." + Column + " has a type the copy does not carry"};
    if (Result.empty() || Result.back().Name != Table)
      Result.push_back(TTable{Table, {}, {}});
    Result.back().Columns << Column;
    Result.back().Types.push_back(Type);
  }
  return Result;
}

// The names of the tables that hold at least one row, in one query.
QStringList TablesWithRows(TConnection& Connection, const std::vector<TTable>& All)
{
  QStringList Names;
  for (const TTable& Table : All)
    Names << Table.Name;
  const QString Query = TablesWithRowsQuery(Names);
  Names.clear();
  if (Query.isEmpty())
    return Names;
  const auto SQL = Connection.Run(Query);
  for (; !SQL->Eof(); SQL->Next())
    Names << SQL->Fields(0).AsString().trimmed();
  return Names;
}

// Whether a trigger of this type fires on an insert or a delete: the type plus one holds the
// moment in its lowest bit and up to three actions (1 insert, 2 update, 3 delete) in the pairs
// of bits above it. Database triggers (8192 and above) fire on no row.
bool FiresOnInsertOrDelete(int Type)
{
  if (Type <= 0 || Type >= 8192)
    return false;
  for (int Slot = 0; Slot < 3; ++Slot)
  {
    const int Action = ((Type + 1) >> (2 * Slot + 1)) & 3;
    if (Action == 1 || Action == 3)
      return true;
  }
  return false;
}

// The active triggers of the copy that the deletes of the template's rows and the inserts of
// the vault's rows would fire.
QStringList TriggersToSwitch(TConnection& Copy, const QStringList& Tables)
{
  QStringList Names;
  if (Tables.isEmpty())
    return Names;
  const auto SQL = Copy.Run("select trim(rdb$trigger_name),trim(rdb$relation_name),rdb$trigger_type from rdb$triggers "
                            "where coalesce(rdb$system_flag,0)=0 and coalesce(rdb$trigger_inactive,0)=0 "
                            "and rdb$relation_name is not null order by 1");
  for (; !SQL->Eof(); SQL->Next())
    if (Tables.contains(SQL->Fields(1).AsString()) && FiresOnInsertOrDelete(SQL->Fields(2).AsInteger()))
      Names << PlainName(SQL->Fields(0).AsString(), "the trigger");
  return Names;
}

// Switches the triggers off or on again, committed.
void SwitchTriggers(TConnection& Copy, const QStringList& Names, bool Active)
{
  for (const QString& Name : Names)
    Copy.Run("alter trigger " + Name + (Active ? " active" : " inactive"));
  Copy.TR.Commit();
  Copy.TR.StartTransaction();
}

// Thrown when the recoding's owner stops the copy.
struct TStopped
{
};

// Puts the recoding's value hooks on both connections for as long as it lives.
class THooks
{
public:
  THooks(TConnection& Vault, TConnection& Copy, const TRecoding* Recoding) : FVault(Vault.DB), FCopy(Copy.DB)
  {
    if (!Recoding)
      return;
    FVault.AfterSQLRead = Recoding->AfterSQLRead;
    FVault.AfterBufferRead = Recoding->AfterBufferRead;
    FCopy.BeforeSQLWrite = Recoding->BeforeSQLWrite;
    FCopy.BeforeBufferWrite = Recoding->BeforeBufferWrite;
  }
  ~THooks()
  {
    FVault.AfterSQLRead = nullptr;
    FVault.AfterBufferRead = nullptr;
    FCopy.BeforeSQLWrite = nullptr;
    FCopy.BeforeBufferWrite = nullptr;
  }
  THooks(const THooks&) = delete;
  THooks& operator=(const THooks&) = delete;

private:
  TFbDatabase& FVault;
  TFbDatabase& FCopy;
};

// Copies the rows of the table from the vault into the copy, recoded unless the table is plain.
void CopyRows(TConnection& Vault, TConnection& Copy, const TTable& Table, TPainted& Painted, const TRecoding* Recoding)
{
  const THooks Hooks(Vault, Copy, Recoding && !Recoding->PlainTables.contains(Table.Name) ? Recoding : nullptr);
  QStringList Places;
  for (int I = 0; I < Table.Columns.size(); ++I)
    Places << "?";
  TFbSQL Insert(&Copy.DB, &Copy.TR);
  Insert.SetParamCheck(false);
  Insert.SetSQL("insert into " + Table.Name + " (" + Table.Columns.join(',') + ") values(" + Places.join(',') + ")");
  Insert.Prepare();
  const auto Read = Vault.Run("select " + Table.Columns.join(',') + " from " + Table.Name);
  for (; !Read->Eof(); Read->Next())
  {
    for (int I = 0; I < Read->FieldCount(); ++I)
    {
      const TFbVar& Value = Read->Fields(I);
      // A blob parameter without content is NULL: an empty blob would not come through as it is.
      if (Value.SQLType() == FbType::Blob && !Value.IsNull() && Value.AsBytes().isEmpty())
        throw TNotCopyable{"an empty value in " + Table.Name + "." + Table.Columns[I]};
      CopyValue(Value, Insert.Params(I));
    }
    Insert.ExecQuery();
    Painted.Pulse();
  }
}

// Gives every sequence of the copy the vault's value.
void CopySequences(TConnection& Vault, TConnection& Copy)
{
  QStringList Names;
  {
    const auto SQL =
      Vault.Run("select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag,0)=0 order by 1");
    for (; !SQL->Eof(); SQL->Next())
      Names << PlainName(SQL->Fields(0).AsString(), "the sequence");
  }
  for (const QString& Name : Names)
  {
    const int64_t Wanted = Vault.Run("select gen_id(" + Name + ",0) from rdb$database")->Fields(0).AsInt64();
    const int64_t Current = Copy.Run("select gen_id(" + Name + ",0) from rdb$database")->Fields(0).AsInt64();
    if (Wanted != Current)
      Copy.Run("select gen_id(" + Name + "," + QString::number(Wanted - Current) + ") from rdb$database");
  }
}
}

QString TablesWithRowsQuery(const QStringList& Tables)
{
  QStringList Parts;
  for (const QString& Table : Tables)
    Parts << "select '" + Table + "' from rdb$database where exists(select 1 from " + Table + ")";
  return Parts.join(" union all ");
}

bool Rebuild(const QString& Vault, const QString& Template, const QString& Target, const QStringList& Login,
             QString& Why, TRecoding* Recoding)
{
  if (Template.isEmpty() || !QFileInfo(Template).isFile())
  {
    Why = "there is no template of new vaults";
    return false;
  }
  if (!CopyVaultTemplate(Template, Target))
  {
    Why = "the template could not be copied";
    return false;
  }
  // Neither connection runs the database's own triggers of connecting (they record the
  // connection in a table of the file).
  const QStringList Params = Login + QStringList{"no_db_triggers=1"};
  TPainted Painted;
  try
  {
    {
      // The old file is read in one picture of it, its old row versions left where they are:
      // cleaning them up would cost the engine half a second at 10,000 entries for a file that
      // goes. The copy is written without waiting for the disk after each page and made durable
      // once at the end.
      TConnection Old(Vault, Params + QStringList{"no_garbage_collect=1"}, {"read", "concurrency", "wait"});
      TConnection Copy(Target, Params + QStringList{"force_write=0", QStringLiteral("%1=%2")
                                                                          .arg(QLatin1String(TFbDatabase::CachePagesParam))
                                                                          .arg(BulkCachePages)},
                       {"write", "concurrency", "wait"});
      // The two descriptions are read side by side, each connection in one thread.
      QByteArray Schema;
      std::exception_ptr Failure;
      {
        std::jthread Reader([&] {
          try
          {
            Schema = Old.Schema();
          }
          catch (...)
          {
            Failure = std::current_exception();
          }
        });
        const QByteArray Template = Copy.Schema();
        Reader.join();
        if (Failure)
          std::rethrow_exception(Failure);
        if (Template != Schema)
          throw TNotCopyable{"its schema differs from the template's"};
      }
      Painted.Pulse();
      const std::vector<TTable> All = Tables(Old);
      const QStringList OldRows = TablesWithRows(Old, All);
      const QStringList TemplateRows = TablesWithRows(Copy, All);
      const QStringList Switched = TriggersToSwitch(Copy, OldRows + TemplateRows);
      Painted.Pulse();
      SwitchTriggers(Copy, Switched, false);
      for (const QString& Table : TemplateRows)
        Copy.Run("delete from " + Table);
      int Done = 0;
      for (const TTable& Table : All)
      {
        if (OldRows.contains(Table.Name))
          CopyRows(Old, Copy, Table, Painted, Recoding);
        ++Done;
        if (Recoding && Recoding->TableDone && !Recoding->TableDone(Done))
          throw TStopped();
      }
      CopySequences(Old, Copy);
      if (Recoding && Recoding->Finish)
        Recoding->Finish(Copy.DB, Copy.TR);
      Copy.TR.Commit();
      Copy.TR.StartTransaction();
      SwitchTriggers(Copy, Switched, true);
      Copy.TR.Commit();
      Old.TR.Commit();
      Copy.DB.Close();
      Old.DB.Close();
    }
    // Its pages on the disk, then the file's own setting back to waiting for the disk after
    // each page, as every vault has it.
    TFbDatabase Durable;
    Durable.DatabaseName = Target;
    Durable.FlushFile();
    Durable.Params = Params + QStringList{"force_write=1"};
    Durable.Open();
    Durable.Close();
    return true;
  }
  catch (const TNotCopyable& Reason)
  {
    Why = Reason.Why;
  }
  catch (const TStopped&)
  {
    Recoding->Cancelled = true;
    Why = "stopped";
  }
  catch (const Exception& Error)
  {
    Why = Error.Message();
  }
  QFile::remove(Target);
  return false;
}
}
