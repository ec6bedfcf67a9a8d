#include "platform/firebird/FbSQL.h"

#include <QIODevice>

#include "platform/firebird/FbBlob.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbTransaction.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <ibase.h>

namespace
{
bool IsNameChar(QChar c)
{
  return c.isLetterOrNumber() || c == '_' || c == '$';
}

// The first word of a statement after blanks and comments, upper case.
QString FirstWord(const QString& text)
{
  qsizetype i = 0;
  const qsizetype n = text.size();
  for (;;)
  {
    while (i < n && text[i].isSpace())
      ++i;
    if (i + 1 < n && text[i] == '/' && text[i + 1] == '*')
    {
      const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    }
    else if (i + 1 < n && text[i] == '-' && text[i + 1] == '-')
    {
      const qsizetype end = text.indexOf('\n', i + 2);
      i = end < 0 ? n : end + 1;
    }
    else
      break;
  }
  qsizetype start = i;
  while (i < n && IsNameChar(text[i]))
    ++i;
  return text.mid(start, i - start).toUpper();
}

TFbSQL::TSQLType TypeFromServer(unsigned type)
{
  switch (type)
  {
  case isc_info_sql_stmt_select: return TFbSQL::SQLSelect;
  case isc_info_sql_stmt_insert: return TFbSQL::SQLInsert;
  case isc_info_sql_stmt_update: return TFbSQL::SQLUpdate;
  case isc_info_sql_stmt_delete: return TFbSQL::SQLDelete;
  case isc_info_sql_stmt_ddl: return TFbSQL::SQLDDL;
  case isc_info_sql_stmt_get_segment: return TFbSQL::SQLGetSegment;
  case isc_info_sql_stmt_put_segment: return TFbSQL::SQLPutSegment;
  case isc_info_sql_stmt_exec_procedure: return TFbSQL::SQLExecProcedure;
  case isc_info_sql_stmt_start_trans: return TFbSQL::SQLStartTransaction;
  case isc_info_sql_stmt_commit: return TFbSQL::SQLCommit;
  case isc_info_sql_stmt_rollback: return TFbSQL::SQLRollback;
  case isc_info_sql_stmt_select_for_upd: return TFbSQL::SQLSelectForUpdate;
  case isc_info_sql_stmt_set_generator: return TFbSQL::SQLSetGenerator;
  case isc_info_sql_stmt_savepoint: return TFbSQL::SQLSavePoint;
  default: return TFbSQL::SQLUnknown;
  }
}
}

TFbSQL::TFbSQL(TFbDatabase* database, TFbTransaction* transaction)
{
  SetDatabase(database);
  SetTransaction(transaction);
}

TFbSQL::~TFbSQL()
{
  FreeHandle();
  SetTransaction(nullptr);
  SetDatabase(nullptr);
}

void TFbSQL::SetDatabase(TFbDatabase* database)
{
  if (database == FDatabase)
    return;
  FreeHandle();
  if (FDatabase)
    std::erase(FDatabase->FStatements, this);
  FDatabase = database;
  if (FDatabase)
    FDatabase->FStatements.push_back(this);
}

void TFbSQL::SetTransaction(TFbTransaction* transaction)
{
  if (transaction == FTransaction)
    return;
  Close();
  if (FTransaction)
    std::erase(FTransaction->FStatements, this);
  FTransaction = transaction;
  if (FTransaction)
    FTransaction->FStatements.push_back(this);
}

void TFbSQL::SetSQL(const QString& text)
{
  if (text == FSQL)
    return;
  FreeHandle();
  FSQL = text;
}

void TFbSQL::SetParamCheck(bool value)
{
  if (value == FParamCheck)
    return;
  FreeHandle();
  FParamCheck = value;
}

QString TFbSQL::ParseParams(const QString& text, QStringList& names, std::vector<int>& places)
{
  names.clear();
  places.clear();
  QString result;
  result.reserve(text.size());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n)
  {
    const QChar c = text[i];
    if (c == '\'' || c == '"')
    {
      // A literal or quoted identifier; a doubled quote stands for itself.
      qsizetype j = i + 1;
      while (j < n)
      {
        if (text[j] == c)
        {
          if (j + 1 < n && text[j + 1] == c)
          {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      const qsizetype end = std::min(j + 1, n);
      result += QStringView(text).mid(i, end - i);
      i = end;
    }
    else if (c == '/' && i + 1 < n && text[i + 1] == '*')
    {
      const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype end = close < 0 ? n : close + 2;
      result += QStringView(text).mid(i, end - i);
      i = end;
    }
    else if (c == '-' && i + 1 < n && text[i + 1] == '-')
    {
      const qsizetype close = text.indexOf('\n', i + 2);
      const qsizetype end = close < 0 ? n : close + 1;
      result += QStringView(text).mid(i, end - i);
      i = end;
    }
    else if (c == ':' && i + 1 < n && IsNameChar(text[i + 1]))
    {
      qsizetype j = i + 1;
      while (j < n && IsNameChar(text[j]))
        ++j;
      const QString name = text.mid(i + 1, j - i - 1);
      qsizetype index = -1;
      for (qsizetype k = 0; k < names.size(); ++k)
        if (names[k].compare(name, Qt::CaseInsensitive) == 0)
        {
          index = k;
          break;
        }
      if (index < 0)
      {
        names.append(name);
        index = names.size() - 1;
      }
      places.push_back(static_cast<int>(index));
      result += '?';
      i = j;
    }
    else
    {
      result += c;
      ++i;
    }
  }
  return result;
}

void TFbSQL::CheckDatabase() const
{
  if (!FDatabase || !FDatabase->Connected())
    throw EFbError(QStringLiteral("The database connection is not open"));
}

void TFbSQL::CheckTransaction() const
{
  if (!FTransaction || !FTransaction->InTransaction())
    throw EFbError(QStringLiteral("The transaction is not active"));
}

void TFbSQL::Prepare()
{
  if (Prepared())
    return;
  CheckDatabase();
  if (FSQL.trimmed().isEmpty())
    throw EFbError(QStringLiteral("Empty statement text"));

  QStringList names;
  std::vector<int> places;
  const QString text = FParamCheck ? ParseParams(FSQL, names, places) : FSQL;
  const QByteArray bytes = text.toUtf8();

  auto* status = Fb::Status();
  Firebird::ITransaction* tr =
    FTransaction && FTransaction->InTransaction() ? FTransaction->Handle() : FDatabase->PrepareTransaction();
  Fb::TRef<Firebird::IStatement> statement(FDatabase->Handle()->prepare(
    status, tr, bytes.size(), bytes.constData(), SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
  Fb::Check(status);
  ++FDatabase->FPrepareCount;

  const unsigned type = statement->getType(status);
  Fb::Check(status);
  const unsigned flags = statement->getFlags(status);
  Fb::Check(status);
  Fb::TRef<Firebird::IMessageMetadata> inMeta(statement->getInputMetadata(status));
  Fb::Check(status);
  Fb::TRef<Firebird::IMessageMetadata> outMeta(statement->getOutputMetadata(status));
  Fb::Check(status);
  const unsigned inCount = inMeta->getCount(status);
  Fb::Check(status);
  const unsigned outCount = outMeta->getCount(status);
  Fb::Check(status);

  // Places written as "?" (or a text sent unparsed) are parameters of their own.
  if (places.size() != inCount)
  {
    names.clear();
    places.clear();
    for (unsigned i = 0; i < inCount; ++i)
    {
      names.append(QString());
      places.push_back(static_cast<int>(i));
    }
  }

  std::vector<std::unique_ptr<TFbVar>> params;
  for (qsizetype i = 0; i < names.size(); ++i)
    params.push_back(std::make_unique<TFbVar>(this, static_cast<int>(i), true));
  // A parameter takes the description of the first place it stands in.
  std::vector<bool> described(params.size(), false);
  for (unsigned place = 0; place < inCount; ++place)
  {
    const int index = places[place];
    if (!described[index])
    {
      params[index]->SetMetadata(inMeta.get(), place);
      described[index] = true;
    }
  }
  for (qsizetype i = 0; i < names.size(); ++i)
    if (!names[i].isEmpty())
      params[i]->FColumn.Name = names[i];

  decltype(FOutBuffer) outBuffer;
  std::vector<std::unique_ptr<TFbVar>> fields;
  std::vector<TFbSQLVar> outputVars;
  if (outCount > 0)
  {
    const unsigned length = outMeta->getMessageLength(status);
    Fb::Check(status);
    outBuffer.assign(length, 0);
    for (unsigned i = 0; i < outCount; ++i)
    {
      auto field = std::make_unique<TFbVar>(this, static_cast<int>(i), false);
      field->SetMetadata(outMeta.get(), i);
      fields.push_back(std::move(field));
    }
    for (const auto& field : fields)
    {
      TFbSQLVar var;
      var.SQLType = field->FColumn.Type;
      var.SQLLen = field->FColumn.Length;
      var.SQLData = outBuffer.data() + field->FColumn.Offset;
      var.SQLInd = reinterpret_cast<const short*>(outBuffer.data() + field->FColumn.NullOffset);
      outputVars.push_back(var);
    }
  }

  FStatement = std::move(statement);
  FInMeta = std::move(inMeta);
  FOutMeta = outCount > 0 ? std::move(outMeta) : Fb::TRef<Firebird::IMessageMetadata>();
  FInMessage.Reset();
  FInSignature.clear();
  FParams = std::move(params);
  FPlaces = std::move(places);
  FFields = std::move(fields);
  FOutBuffer = std::move(outBuffer);
  FOutputVars = std::move(outputVars);
  FInputVars.clear();
  FSQLType = TypeFromServer(type);
  FHasCursor = (flags & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
  FEof = true;
}

void TFbSQL::FreeHandle()
{
  Close();
  FInMessage.Reset();
  FInMeta.Reset();
  FOutMeta.Reset();
  FInSignature.clear();
  FParams.clear();
  FPlaces.clear();
  FFields.clear();
  FInputVars.clear();
  FOutputVars.clear();
  // Given back, and so wiped.
  FOutBuffer = {};
  FInBuffer = {};
  FSQLType = SQLUnknown;
  FHasCursor = false;
  Fb::Finish(FStatement, [](Firebird::IStatement* statement, auto* status) { statement->free(status); });
}

namespace
{
// How a parameter goes out: its message type, length, character set, sub-type and scale.
struct TOutForm
{
  unsigned Type, Length, CharSet;
  int SubType, Scale;
};
}

void TFbSQL::BuildInputMessage()
{
  FInputVars.clear();
  if (FPlaces.empty())
    return;
  auto* status = Fb::Status();

  std::vector<TOutForm> forms;
  forms.reserve(FPlaces.size());
  std::vector<unsigned> signature;
  signature.reserve(FPlaces.size() * 5);
  for (const int index : FPlaces)
  {
    const TFbVar& p = *FParams[index];
    TOutForm form{p.FColumn.Type, p.FColumn.Length, p.FColumn.CharSet, p.FColumn.SubType, p.FColumn.Scale};
    const bool textType = p.FColumn.Type == FbType::Text || p.FColumn.Type == FbType::Varying;
    switch (p.FKind)
    {
    case TFbVar::TKind::Null:
      break;
    case TFbVar::TKind::Int64:
      form = {FbType::Int64, 8, 0, 0, 0};
      break;
    case TFbVar::TKind::Double:
      form = {FbType::Double, 8, 0, 0, 0};
      break;
    case TFbVar::TKind::Timestamp:
      form = {FbType::Timestamp, 8, 0, 0, 0};
      break;
    case TFbVar::TKind::Text:
    case TFbVar::TKind::BlobContent:
      if (p.FColumn.Type == FbType::Blob)
        form = {FbType::Blob, 8, p.FColumn.CharSet, p.FColumn.SubType, 0};
      else if (textType && p.FBytes.size() <= static_cast<qsizetype>(p.FColumn.Length))
        // Varying text of the declared length: the message keeps its form from one value to
        // the next, so it is built once for a statement run many times, not at every length.
        form = {FbType::Varying, p.FColumn.Length, p.FColumn.CharSet, 0, 0};
      else
        form = {FbType::Text, static_cast<unsigned>(p.FBytes.size()), textType ? p.FColumn.CharSet : 0u, 0, 0};
      break;
    }
    signature.insert(signature.end(),
                     {form.Type, form.Length, form.CharSet, static_cast<unsigned>(form.SubType), static_cast<unsigned>(form.Scale)});
    forms.push_back(form);
  }

  if (!FInMessage || signature != FInSignature)
  {
    Firebird::IMetadataBuilder* builder = FInMeta->getBuilder(status);
    Fb::Check(status);
    Fb::TRef<Firebird::IMetadataBuilder> builderRef(builder);
    for (unsigned i = 0; i < forms.size(); ++i)
    {
      const TOutForm& f = forms[i];
      builder->setType(status, i, f.Type | 1);
      Fb::Check(status);
      if (f.Type == FbType::Text || f.Type == FbType::Varying)
        builder->setCharSet(status, i, f.CharSet);
      else
        builder->setSubType(status, i, f.SubType);
      Fb::Check(status);
      builder->setLength(status, i, f.Length);
      Fb::Check(status);
      builder->setScale(status, i, f.Scale);
      Fb::Check(status);
    }
    FInMessage.Reset(builder->getMetadata(status));
    Fb::Check(status);
    FInLength = FInMessage->getMessageLength(status);
    Fb::Check(status);
    FInOffsets.resize(forms.size());
    for (unsigned i = 0; i < forms.size(); ++i)
    {
      FInOffsets[i] = {FInMessage->getOffset(status, i), FInMessage->getNullOffset(status, i)};
      Fb::Check(status);
    }
    // Last: a message whose offsets could not be read is built again at the next execution.
    FInSignature = std::move(signature);
  }

  FInBuffer.assign(FInLength, 0);
  FInputVars.resize(FPlaces.size());
  for (unsigned i = 0; i < FPlaces.size(); ++i)
  {
    const TFbVar& p = *FParams[FPlaces[i]];
    const auto [offset, nullOffset] = FInOffsets[i];
    unsigned char* data = FInBuffer.data() + offset;
    auto* ind = reinterpret_cast<short*>(FInBuffer.data() + nullOffset);
    // A blob holds no empty value: empty content stores NULL, however it was bound.
    const bool null =
      p.FKind == TFbVar::TKind::Null || (forms[i].Type == FbType::Blob && p.FBytes.isEmpty() && !p.FDevice);
    *ind = null ? -1 : 0;
    TFbSQLVar var{forms[i].Type, forms[i].Length, data, ind};
    switch (p.FKind)
    {
    case TFbVar::TKind::Null:
      break;
    case TFbVar::TKind::Int64:
      std::memcpy(data, &p.FInt, 8);
      break;
    case TFbVar::TKind::Double:
      std::memcpy(data, &p.FDouble, 8);
      break;
    case TFbVar::TKind::Timestamp:
      std::memcpy(data, &p.FTimestamp, 8);
      break;
    case TFbVar::TKind::Text:
    case TFbVar::TKind::BlobContent:
      if (forms[i].Type == FbType::Varying)
      {
        const auto count = static_cast<uint16_t>(p.FBytes.size());
        std::memcpy(data, &count, sizeof(count));
        data += sizeof(count);
        // The hooks see the value itself: exact-length text, wherever the message holds it.
        var = TFbSQLVar{FbType::Text, count, data, ind};
      }
      if (!p.FBytes.isEmpty() && forms[i].Type != FbType::Blob)
        std::memcpy(data, p.FBytes.constData(), p.FBytes.size());
      break;
    }
    FInputVars[i] = var;
  }
}

void TFbSQL::WriteBlobParams()
{
  for (unsigned i = 0; i < FPlaces.size(); ++i)
  {
    const TFbVar& p = *FParams[FPlaces[i]];
    if (FInputVars[i].SQLType != FbType::Blob || FInputVars[i].IsNull())
      continue;
    // A whole-content hook without its piece coder codes only whole contents.
    if (p.FKind == TFbVar::TKind::BlobContent && p.FDevice && !(FDatabase->BeforeBufferWrite && !FDatabase->PieceWriteCoder))
    {
      const ISC_QUAD id = TFbBlob::Write(*FDatabase, *FTransaction, *p.FDevice,
                                         FDatabase->PieceWriteCoder ? FDatabase->PieceWriteCoder() : TFbBlob::TPieceCoder());
      std::memcpy(FInputVars[i].SQLData, &id, sizeof(id));
      continue;
    }
    QByteArray content = p.FBytes;
    if (p.FDevice && p.FDevice->seek(0))
      content = p.FDevice->readAll();
    if (!content.isEmpty() && FDatabase->BeforeBufferWrite)
    {
      content.detach();
      FDatabase->BeforeBufferWrite(reinterpret_cast<unsigned char*>(content.data()), static_cast<int>(content.size()));
    }
    const ISC_QUAD id = TFbBlob::Write(*FDatabase, *FTransaction, content);
    std::memcpy(FInputVars[i].SQLData, &id, sizeof(id));
  }
}

bool TFbSQL::IsWriteStatement() const
{
  if (FSQLType == SQLInsert || FSQLType == SQLUpdate)
    return true;
  // INSERT, UPDATE and MERGE with RETURNING are reported as procedure calls; their values
  // still go into rows.
  if (FSQLType == SQLExecProcedure)
  {
    const QString word = FirstWord(FSQL);
    return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("MERGE");
  }
  return false;
}

void TFbSQL::RowFetched()
{
  if (FDatabase->AfterSQLRead)
    FDatabase->AfterSQLRead(*this);
}

void TFbSQL::ExecQuery()
{
  CheckDatabase();
  CheckTransaction();
  if (FOpen)
    Close();
  Prepare();
  BuildInputMessage();
  if (IsWriteStatement() && FDatabase->BeforeSQLWrite)
    FDatabase->BeforeSQLWrite(*this);
  WriteBlobParams();

  auto* status = Fb::Status();
  Firebird::IMessageMetadata* inMeta = FPlaces.empty() ? nullptr : FInMessage.get();
  void* inBuffer = FPlaces.empty() ? nullptr : FInBuffer.data();
  if (FHasCursor)
  {
    Firebird::IResultSet* rs =
      FStatement->openCursor(status, FTransaction->Handle(), inMeta, inBuffer, FOutMeta.get(), 0);
    Fb::Check(status);
    FResultSet.Reset(rs);
    FOpen = true;
    FEof = false;
    Next();
  }
  else
  {
    FStatement->execute(status, FTransaction->Handle(), inMeta, inBuffer, FOutMeta.get(),
                        FOutMeta ? FOutBuffer.data() : nullptr);
    Fb::Check(status);
    FEof = !FOutMeta;
    if (FOutMeta)
      RowFetched();
  }
  // A value streamed from a device went once: the device (an open file, maybe a large one that
  // is already deleted) is let go rather than held by the prepared statement.
  for (const auto& param : FParams)
    if (param->FDevice)
      param->Clear();
}

bool TFbSQL::Next()
{
  if (!FOpen || FEof)
    return false;
  if (FRows)
    return NextRead();
  auto* status = Fb::Status();
  const int result = FResultSet->fetchNext(status, FOutBuffer.data());
  Fb::Check(status);
  if (result != Firebird::IStatus::RESULT_OK)
  {
    FEof = true;
    return false;
  }
  RowFetched();
  return true;
}

void TFbSQL::Close()
{
  FOpen = false;
  FEof = true;
  FRows.reset();
  FBatch = {};
  FBatchLeft = 0;
  Fb::Finish(FResultSet, [](Firebird::IResultSet* rs, auto* status) { rs->close(status); });
}

int64_t TFbSQL::RowsAffected() const
{
  if (!FStatement)
    return 0;
  auto* status = Fb::Status();
  const ISC_UINT64 count = FStatement->getAffectedRecords(status);
  Fb::Check(status);
  return static_cast<int64_t>(count);
}

TFbVar& TFbSQL::Params(int index)
{
  if (!Prepared())
    throw EFbError(QStringLiteral("The statement is not prepared"));
  if (index < 0 || index >= ParamCount())
    throw EFbError(QStringLiteral("Parameter index %1 out of range").arg(index));
  return *FParams[index];
}

TFbVar& TFbSQL::ParamByName(const QString& name)
{
  if (!Prepared())
    throw EFbError(QStringLiteral("The statement is not prepared"));
  for (auto& p : FParams)
    if (p->FColumn.Name.compare(name, Qt::CaseInsensitive) == 0)
      return *p;
  throw EFbError(QStringLiteral("Parameter \"%1\" not found").arg(name));
}

TFbVar& TFbSQL::Fields(int index)
{
  if (index < 0 || index >= FieldCount())
    throw EFbError(QStringLiteral("Field index %1 out of range").arg(index));
  return *FFields[index];
}

int TFbSQL::FieldIndex(const QString& name) const
{
  for (const auto& f : FFields)
    if (f->FColumn.Name.compare(name, Qt::CaseInsensitive) == 0)
      return f->FIndex;
  return -1;
}

TFbVar& TFbSQL::FieldByName(const QString& name)
{
  const int index = FieldIndex(name);
  if (index < 0)
    throw EFbError(QStringLiteral("Field \"%1\" not found").arg(name));
  return *FFields[index];
}

namespace
{
// Rows the first batch collects before the reader gets it: the first rows come soon. Each later
// batch holds twice as many, up to the last bound: a reader woken for every few rows waited for
// the processor at each wake-up on a busy machine, and larger batches were fresh pages for it.
constexpr size_t FirstRowsPerBatch = 128;
constexpr size_t MostRowsPerBatch = 1024;

template <typename T>
void SpoolValue(TFbRows::TBytes& Bytes, T Value)
{
  const auto* Data = reinterpret_cast<const unsigned char*>(&Value);
  Bytes.insert(Bytes.end(), Data, Data + sizeof(T));
}

template <typename T>
T SpooledValue(const unsigned char* Data)
{
  T Value;
  std::memcpy(&Value, Data, sizeof(T));
  return Value;
}
}

void TFbSQL::SpoolRows(TFbRows& Rows, const std::atomic<bool>& Stop)
{
  std::vector<TFbColumn> Columns;
  Columns.reserve(FFields.size());
  for (const auto& Field : FFields)
    Columns.push_back(Field->FColumn);
  Rows.Describe(std::move(Columns), static_cast<unsigned>(FOutBuffer.size()));
  TFbRows::TBatch Batch;
  size_t RowsPerBatch = FirstRowsPerBatch;
  // Room is made for a batch by the rows' size so far: the room is wiped whole when the reader
  // gives the batch back, and room never written would be fresh pages for the reader's thread.
  size_t BytesPerRow = 512;
  for (; FOpen && !FEof; Next())
  {
    if (Stop.load(std::memory_order_relaxed))
    {
      Rows.Fail(QStringLiteral("The reading of the rows was stopped"));
      return;
    }
    if (Batch.Bytes.empty())
      Batch.Bytes.reserve(RowsPerBatch * BytesPerRow);
    for (const auto& Field : FFields)
    {
      if (Field->IsNull())
      {
        Batch.Bytes.push_back(1);
        continue;
      }
      Batch.Bytes.push_back(0);
      const unsigned char* Data = FOutBuffer.data() + Field->FColumn.Offset;
      switch (Field->FColumn.Type)
      {
      case FbType::Varying:
      {
        const uint16_t Count =
          static_cast<uint16_t>(std::min<unsigned>(SpooledValue<uint16_t>(Data), Field->FColumn.Length));
        SpoolValue(Batch.Bytes, Count);
        Batch.Bytes.insert(Batch.Bytes.end(), Data + 2, Data + 2 + Count);
        break;
      }
      case FbType::Blob:
      {
        QByteArray Content = Field->AsBytes();
        SpoolValue(Batch.Bytes, static_cast<uint32_t>(Content.size()));
        Batch.Bytes.insert(Batch.Bytes.end(), Content.constBegin(), Content.constEnd());
        ProcessHardening::WipeBytes(Content);
        break;
      }
      default: Batch.Bytes.insert(Batch.Bytes.end(), Data, Data + Field->FColumn.Length);
      }
    }
    if (++Batch.Rows == RowsPerBatch)
    {
      BytesPerRow = Batch.Bytes.size() / Batch.Rows + 16;
      Rows.Put(std::exchange(Batch, {}));
      RowsPerBatch = std::min(RowsPerBatch * 2, MostRowsPerBatch);
    }
  }
  if (Batch.Rows > 0)
    Rows.Put(std::move(Batch));
  Rows.End();
}

bool TFbSQL::ReadRows(std::shared_ptr<TFbRows> Rows)
{
  if (!Rows || !Rows->WaitDescribed())
    return false;
  FreeHandle();
  const std::vector<TFbColumn>& Columns = Rows->Columns();
  FOutBuffer.assign(Rows->MessageLength(), 0);
  for (size_t I = 0; I < Columns.size(); ++I)
  {
    const TFbColumn& Column = Columns[I];
    auto Field = std::make_unique<TFbVar>(this, static_cast<int>(I), false);
    Field->FColumn = Column;
    FFields.push_back(std::move(Field));
  }
  FRowBlobs.assign(Columns.size(), {0, 0});
  FSQLType = SQLSelect;
  FRows = std::move(Rows);
  FOpen = true;
  FEof = false;
  NextRead();
  return true;
}

bool TFbSQL::NextRead()
{
  while (FBatchLeft == 0)
  {
    FBatch = {};
    FBatchAt = 0;
    bool More = false;
    try
    {
      More = FRows->Take(FBatch);
    }
    catch (...)
    {
      Close();
      throw;
    }
    if (!More)
    {
      FEof = true;
      return false;
    }
    FBatchLeft = FBatch.Rows;
  }
  const unsigned char* Start = FBatch.Bytes.data();
  const unsigned char* At = Start + FBatchAt;
  for (size_t I = 0; I < FFields.size(); ++I)
  {
    const TFbVar& Field = *FFields[I];
    const bool Null = *At++ != 0;
    const short Indicator = Null ? -1 : 0;
    std::memcpy(FOutBuffer.data() + Field.FColumn.NullOffset, &Indicator, sizeof Indicator);
    if (Null)
      continue;
    switch (Field.FColumn.Type)
    {
    case FbType::Varying:
    {
      const unsigned Count = SpooledValue<uint16_t>(At);
      std::memcpy(FOutBuffer.data() + Field.FColumn.Offset, At, 2 + Count);
      At += 2 + Count;
      break;
    }
    case FbType::Blob:
    {
      const uint32_t Length = SpooledValue<uint32_t>(At);
      At += sizeof Length;
      FRowBlobs[I] = {static_cast<size_t>(At - Start), Length};
      At += Length;
      break;
    }
    default:
      std::memcpy(FOutBuffer.data() + Field.FColumn.Offset, At, Field.FColumn.Length);
      At += Field.FColumn.Length;
    }
  }
  FBatchAt = static_cast<size_t>(At - Start);
  --FBatchLeft;
  return true;
}

QByteArray TFbSQL::ReadBlob(int index) const
{
  const auto [At, Length] = FRowBlobs[static_cast<size_t>(index)];
  return QByteArray(reinterpret_cast<const char*>(FBatch.Bytes.data() + At), static_cast<qsizetype>(Length));
}
