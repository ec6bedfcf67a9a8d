#include "foundation/db/DB.h"
#include "foundation/db/RowInUse.h"

#include "foundation/core/FileUtils.h"
#include "foundation/crypto/CryptoAlgorithm.h"
#include "foundation/db/ChangedItems.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "platform/core/ProcessHardening.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <cerrno>
#include <algorithm>
#include <thread>

namespace
{
const QStringList ReadTRParams{"read", "read_committed", "rec_version"};
const QStringList WriteTRParams{"read_committed", "no_rec_version", "wait"};

const QString NoCryptMark = QStringLiteral("/*$NoCr*/");

// A text that the code page of plain texts cannot hold: the characters it lacks, the page.
constexpr int CodePageRefusedText = /*lang*/ 3328;

// A write the disk had no room for is told in the program's own words wherever it is shown,
// the engine's "I/O error during write" following as the detail.
constexpr int DiskFullText = /*lang*/ 3386;
// A write refused because another connection holds the row is no fault: the user is told that
// the item is in use and to try again, the engine's words following as the detail.
constexpr int ItemInUseText = /*lang*/ 3387;
const bool ErrorsExplained = [] {
  EFbError::Explain = [](const EFbError& Error) {
    if (Error.SystemError() == ENOSPC || Error.SystemError() == EDQUOT)
      return GetLangStr(DiskFullText);
    return IsRowInUse(Error) ? GetLangStr(ItemInUseText) : QString();
  };
  return true;
}();

bool IsIOError(const EFbError& e)
{
  return e.Message().startsWith(QLatin1String("I/O error"));
}

// Moves the statement at position index to position 0.
void MoveToFront(TSQLList& pool, size_t index)
{
  std::rotate(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(index),
              pool.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

bool IsText(const TFbVar& var)
{
  return var.SQLType() == FbType::Text || var.SQLType() == FbType::Varying;
}

// The windows' thread: without an application there is no window to keep answering.
bool OnMainThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// The options wait for a row another connection holds until it is let go: they neither say
// nowait nor give a lock time-out (the engine waits when they name neither wait nor nowait).
bool WaitsWithoutEnd(const QStringList& options)
{
  return std::none_of(options.begin(), options.end(), [](const QString& line) {
    const QString option = line.trimmed().toLower();
    return option == QLatin1String("nowait") || option.startsWith(QLatin1String("lock_timeout"));
  });
}
}

TDB::TDB() = default;

TDB::~TDB()
{
  try
  {
    Close();
  }
  catch (...)
  {
  }
  // Statements go before their transactions, transactions before the connection.
  FReadSQLs.clear();
  for (auto& pool : FWriteSQLs)
    pool.clear();
  FReadTR.reset();
  for (auto& tr : FWriteTR)
    tr.reset();
}

// ---------------------------------------------------------------------------------------------
// Connection

void TDB::Open(const QString& FileName)
{
  SetPassword(QByteArray(), 0);
  FidDB = 0;
  FUserID = 0;
  FDB.DatabaseName = Data::GetIBFileName(FileName);
  Fb::SetAnsiCodePage(Params::Options.AnsiCodePage.toLatin1());
  Fb::SetCodePageRefusal([](const QByteArray& Page, const QString& Lacking) {
    return FormatText(GetLangStr(CodePageRefusedText), {Lacking, QString::fromLatin1(Page)});
  });
  OpenDataBase();
}

void TDB::OpenDataBase()
{
  Data::LogAdd(QStringLiteral("Open"));
  FDB.Open();
}

void TDB::CloseDataBase()
{
  Data::LogAdd(QStringLiteral("Close"));
  // Nothing may keep the connection open: a transaction that cannot end goes with it.
  for (int idTR = 1; idTR <= 2; ++idTR)
    RollbackOpened(idTR);
  CommitReadTR();
  try
  {
    FDB.Close();
  }
  catch (const EFbError&)
  {
  }
}

void TDB::Close()
{
  // A file removed while open still holds its connection on Linux, so the connection is
  // closed whatever became of the file.
  if (Connected())
    CloseDataBase();
  // The statements go with their messages and parameters, which hold values decrypted or not
  // yet encrypted: freed, they are wiped.
  FreeReadSQLs();
  FreeWriteSQLs();
  FDB.DatabaseName.clear();
  SetPassword(QByteArray(), 0);
}

int32_t TDB::idDB()
{
  if (FidDB == 0)
    FidDB = ReadFieldAsInteger(QStringLiteral("select ID from DBParams"));
  return FidDB;
}

int32_t TDB::UserID()
{
  if (FUserID == 0)
    FUserID = ReadFieldAsInteger("select idUser from " + Data::OwnUserRow(*this));
  return FUserID;
}

// ---------------------------------------------------------------------------------------------
// Pools

TSQLList& TDB::GetReadSQLs()
{
  if (!FReadTR)
  {
    FReadTR = std::make_unique<TFbTransaction>(&FDB);
    FReadTR->Params = ReadTRParams;
    for (int i = 0; i < ReadPoolSize; ++i)
      FReadSQLs.push_back(std::make_unique<TSQL>(&FDB, FReadTR.get()));
  }
  if (!FReadTR->InTransaction())
    FReadTR->StartTransaction();
  return FReadSQLs;
}

void TDB::CheckTR(int idTR)
{
  if (idTR != 1 && idTR != 2)
    throw EFbError(QStringLiteral("There is no write transaction %1").arg(idTR));
}

TFbTransaction& TDB::GetWriteTR(int idTR)
{
  CheckTR(idTR);
  if (!FWriteTR[idTR])
  {
    FWriteTR[idTR] = std::make_unique<TFbTransaction>(&FDB);
    FWriteTR[idTR]->Params = WriteTRParams;
  }
  return *FWriteTR[idTR];
}

TSQLList& TDB::GetWriteSQLs(int idTR)
{
  TFbTransaction& tr = GetWriteTR(idTR);
  TSQLList& pool = FWriteSQLs[idTR];
  if (pool.empty())
    for (int i = 0; i < WritePoolSize[idTR]; ++i)
      pool.push_back(std::make_unique<TSQL>(&FDB, &tr));
  return pool;
}

void TDB::FreeReadSQLs()
{
  FReadSQLs.clear();
  CommitReadTR();
  FReadTR.reset();
}

void TDB::CommitReadTR()
{
  try
  {
    if (FReadTR && FReadTR->InTransaction())
      FReadTR->Commit();
  }
  catch (const EFbError&)
  {
    // A read-only transaction holds nothing to keep; it is rolled back when it or the
    // connection goes.
  }
}

void TDB::FreeWriteSQLs()
{
  for (int idTR = 1; idTR <= 2; ++idTR)
  {
    FWriteSQLs[idTR].clear();
    if (FWriteTR[idTR] && FWriteTR[idTR]->InTransaction())
      FWriteTR[idTR]->Rollback();
    FWriteTR[idTR].reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

void TDB::DoPrepare(TSQL& SQL)
{
  SQL.Prepare();
}

void TDB::DoExecute(TSQL& SQL)
{
  SQL.ExecQuery();
}

void TDB::Wait(int Milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

template <typename F>
void TDB::RetryOnIOError(F&& step)
{
  try
  {
    step();
  }
  catch (const EFbError& e)
  {
    Data::LogAdd(QStringLiteral("Error ") + e.Message());
    if (!IsIOError(e))
      throw;
    Wait(IOErrorRetryDelay);
    step();
  }
}

TSQL& TDB::PrepareReadSQL(const QString& SQLText)
{
  Data::LogAdd(QStringLiteral("Prep ") + SQLText);
  TSQLList& pool = GetReadSQLs();
  const int last = static_cast<int>(pool.size()) - 1;

  int found = -1;
  for (int i = last; i >= 0; --i)
    if (!pool[i]->Open() && pool[i]->SQL().trimmed() == SQLText)
    {
      found = i;
      break;
    }
  if (found < 0)
  {
    for (int i = last; i >= 0; --i)
      if (!pool[i]->Open())
      {
        found = i;
        break;
      }
    if (found < 0)
    {
      found = last;
      Data::LogAdd(QStringLiteral("Open ") + pool[found]->SQL());
      pool[found]->Close();
    }
    pool[found]->SetSQL(SQLText);
  }
  MoveToFront(pool, static_cast<size_t>(found));
  TSQL& sql = *pool.front();
  RetryOnIOError([&] { DoPrepare(sql); });
  return sql;
}

TSQL& TDB::ExecReadSQL(const QString& SQLText)
{
  TSQL& sql = PrepareReadSQL(SQLText);
  RetryOnIOError([&] { DoExecute(sql); });
  return sql;
}

TSQL& TDB::PrepareReadParam(const QString& SQLText, int64_t Param)
{
  TSQL& sql = PrepareReadSQL(SQLText);
  sql.Params(0).SetAsInt64(Param);
  DoExecute(sql);
  return sql;
}

namespace
{
// Reads the first column of the first row and closes the statement, also after an error.
template <typename T, typename F>
T ReadFirst(TSQL& sql, T noRow, F read)
{
  TStatementCloser closer(sql);
  if (sql.Eof())
    return noRow;
  return read(sql.Fields(0));
}
}

int32_t TDB::ReadFieldAsInteger(const QString& SQLText)
{
  return ReadFirst<int32_t>(ExecReadSQL(SQLText), 0, [](TFbVar& f) { return f.AsInteger(); });
}

int32_t TDB::ReadFieldAsInteger(const QString& SQLText, int64_t Param)
{
  return ReadFirst<int32_t>(PrepareReadParam(SQLText, Param), -1, [](TFbVar& f) { return f.AsInteger(); });
}

int64_t TDB::ReadFieldAsInt64(const QString& SQLText)
{
  return ReadFirst<int64_t>(ExecReadSQL(SQLText), 0, [](TFbVar& f) { return f.AsInt64(); });
}

int64_t TDB::ReadFieldAsInt64(const QString& SQLText, int64_t Param)
{
  return ReadFirst<int64_t>(PrepareReadParam(SQLText, Param), -1, [](TFbVar& f) { return f.AsInt64(); });
}

QString TDB::ReadFieldAsString(const QString& SQLText)
{
  return ReadFirst<QString>(ExecReadSQL(SQLText), QString(), [](TFbVar& f) { return f.AsString(); });
}

QString TDB::ReadFieldAsString(const QString& SQLText, int64_t Param)
{
  return ReadFirst<QString>(PrepareReadParam(SQLText, Param), QString(), [](TFbVar& f) { return f.AsString(); });
}

QString TDB::ReadFieldAsUTF8String(const QString& SQLText)
{
  return ReadFirst<QString>(ExecReadSQL(SQLText), QString(), [](TFbVar& f) { return f.AsUTF8String(); });
}

QString TDB::ReadFieldAsUTF8String(const QString& SQLText, int64_t Param)
{
  return ReadFirst<QString>(PrepareReadParam(SQLText, Param), QString(),
                            [](TFbVar& f) { return f.AsUTF8String(); });
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText)
{
  return ReadFirst<TDateTime>(ExecReadSQL(SQLText), TDateTime(), [](TFbVar& f) { return AsDateTime(f); });
}

TDateTime TDB::ReadFieldAsDateTime(const QString& SQLText, int64_t Param)
{
  return ReadFirst<TDateTime>(PrepareReadParam(SQLText, Param), TDateTime(),
                              [](TFbVar& f) { return AsDateTime(f); });
}

TDateTime AsDateTime(const TFbVar& Var)
{
  if (Var.IsNull())
    return TDateTime();
  const ISC_TIMESTAMP ts = Var.AsTimestamp();
  return TDateTime::FromTimestamp(TTimestamp{static_cast<int32_t>(ts.timestamp_date), ts.timestamp_time});
}

void SetAsDateTime(TFbVar& Var, TDateTime Value)
{
  const TTimestamp ts = Value.ToTimestamp();
  Var.SetAsTimestamp(ISC_TIMESTAMP{ts.Date, ts.Time});
}

// ---------------------------------------------------------------------------------------------
// Writing

void TDB::StartTransaction(int idTR)
{
  Data::LogAdd(QStringLiteral("StartTr"));
  TFbTransaction& tr = GetWriteTR(idTR);
  if (tr.InTransaction())
    tr.Rollback();
  if (idTR == 1)
    TChangedItems::Dropped(*this);
  StartWriteTR(tr);
}

void TDB::StartWriteTR(TFbTransaction& Transaction)
{
  if (!OnMainThread() || WindowLockTimeout <= 0 || !WaitsWithoutEnd(Transaction.Params))
  {
    Transaction.StartTransaction();
    return;
  }
  // The bound is given to this start alone: the same connection may write on a worker later
  // (a served change of the whole vault), which waits as its options say.
  const QStringList options = Transaction.Params;
  const auto restore = qScopeGuard([&] { Transaction.Params = options; });
  Transaction.Params << QStringLiteral("lock_timeout=%1").arg(WindowLockTimeout);
  Transaction.StartTransaction();
}

void TDB::CommitTransaction(int idTR)
{
  Data::LogAdd(QStringLiteral("CommitTr"));
  CheckTR(idTR);
  if (FWriteTR[idTR] && FWriteTR[idTR]->InTransaction())
    FWriteTR[idTR]->Commit();
  if (idTR == 1)
    TChangedItems::Committed(*this);
  if (OnCommitTransaction)
    OnCommitTransaction(*this);
}

void TDB::RollbackTransaction(int idTR)
{
  CheckTR(idTR);
  if (FWriteTR[idTR] && FWriteTR[idTR]->InTransaction())
    FWriteTR[idTR]->Rollback();
  if (idTR == 1)
    TChangedItems::Dropped(*this);
}

bool TDB::InTransaction(int idTR) const
{
  CheckTR(idTR);
  return FWriteTR[idTR] && FWriteTR[idTR]->InTransaction();
}

void TDB::RollbackOpened(int idTR)
{
  try
  {
    RollbackTransaction(idTR);
  }
  catch (const EFbError&)
  {
  }
}

TSQL& TDB::PrepareWriteSQL(int idTR, const QString& SQLText)
{
  Data::LogAdd(QStringLiteral("Prep ") + SQLText);
  TSQLList& pool = GetWriteSQLs(idTR);
  // Most recent first: a store asks for the statements it ran just before, hundreds of
  // thousands of times in a large one.
  int found = -1;
  for (int i = 0; i < static_cast<int>(pool.size()); ++i)
  {
    const QString& text = pool[i]->SQL();
    if (text == SQLText || (text.size() > SQLText.size() && text.trimmed() == SQLText))
    {
      found = i;
      break;
    }
  }
  if (found < 0)
  {
    found = static_cast<int>(pool.size()) - 1;
    pool[found]->SetSQL(SQLText);
  }
  MoveToFront(pool, static_cast<size_t>(found));
  TSQL& sql = *pool.front();
  sql.Prepare();
  return sql;
}

template <typename F>
TSQL& TDB::InOwnTransaction(int idTR, bool InTransaction, F&& Write)
{
  if (!InTransaction)
    StartTransaction(idTR);
  try
  {
    TSQL& sql = Write();
    if (!InTransaction)
      CommitTransaction(idTR);
    return sql;
  }
  catch (...)
  {
    if (!InTransaction)
      RollbackOpened(idTR);
    throw;
  }
}

TSQL& TDB::ExecWriteSQL(int idTR, const QString& SQLText, bool InTransaction)
{
  Data::LogAdd(QStringLiteral("Exec ") + SQLText);
  return InOwnTransaction(idTR, InTransaction, [&]() -> TSQL& {
    TSQL& sql = PrepareWriteSQL(idTR, SQLText);
    sql.ExecQuery();
    return sql;
  });
}

TSQL& TDB::ExecWriteSQL(int idTR, const QString& SQLText, int64_t Param, bool InTransaction)
{
  return InOwnTransaction(idTR, InTransaction, [&]() -> TSQL& {
    TSQL& sql = PrepareWriteSQL(idTR, SQLText);
    sql.Params(0).SetAsInt64(Param);
    sql.ExecQuery();
    return sql;
  });
}

void TDB::ExecSQLStrings(int idTR, const QString& SQLText, bool InTransaction, bool NoShowError)
{
  CheckTR(idTR);
  if (SQLText.contains(QLatin1String("DROP VIEW"), Qt::CaseInsensitive))
  {
    // Prepared statements hold the views they use; DDL on a view waits for none of them.
    FreeReadSQLs();
    FreeWriteSQLs();
  }
  if (!InTransaction)
    StartTransaction(idTR);

  TSQL& sql = *GetWriteSQLs(idTR).back();
  TFbTransaction& tr = GetWriteTR(idTR);
  const bool noParams = SQLText.contains(':');
  struct TParamCheckRestore
  {
    TSQL& S;
    ~TParamCheckRestore() { S.SetParamCheck(true); }
  } restore{sql};
  if (noParams)
    sql.SetParamCheck(false);

  try
  {
    QChar terminator = ';';
    qsizetype pos = 0;
    while (pos < SQLText.size())
    {
      qsizetype end = SQLText.indexOf(terminator, pos);
      if (end < 0)
        end = SQLText.size();
      const QString command = SQLText.mid(pos, end - pos).trimmed();
      pos = end + 1;
      if (command.isEmpty())
        break;
      const QString upper = command.toUpper();
      if (upper.startsWith(QLatin1String("SET TERM ")))
      {
        if (command.size() > 9)
          terminator = command[9];
        continue;
      }
      try
      {
        if (!tr.InTransaction())
          StartWriteTR(tr);
        // The script's own COMMIT ends this transaction; the next statement starts another.
        if (upper == QLatin1String("COMMIT") || upper == QLatin1String("COMMIT WORK"))
          tr.Commit();
        else
        {
          sql.SetSQL(command);
          sql.ExecQuery();
        }
      }
      catch (const EFbError&)
      {
        if (!NoShowError)
          throw;
      }
    }
    if (!InTransaction)
    {
      try
      {
        CommitTransaction(idTR);
      }
      catch (const EFbError&)
      {
        if (!NoShowError)
          throw;
        RollbackOpened(idTR);
      }
    }
  }
  catch (...)
  {
    if (!InTransaction)
      RollbackOpened(idTR);
    throw;
  }
}

void TDB::ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTransaction)
{
  InOwnTransaction(idTR, InTransaction, [&]() -> TSQL& {
    TSQL& sql = PrepareWriteSQL(idTR, SQLText);
    for (const QString& value : CommaTextToStrings(SQLParams))
    {
      for (int i = 0; i < sql.ParamCount(); ++i)
      {
        TFbVar& param = sql.Params(i);
        if (IsText(param))
          param.SetAsString(value);
        else
        {
          bool ok = false;
          const qlonglong number = value.trimmed().toLongLong(&ok);
          if (!ok)
            throw EFbError(QStringLiteral("\"%1\" is not a valid integer value").arg(value));
          param.SetAsInt64(number);
        }
      }
      sql.ExecQuery();
    }
    return sql;
  });
}

// ---------------------------------------------------------------------------------------------
// Value encryption

void TDB::SetPassword(const QByteArray& Password, int CryptoAlg)
{
  if (!Password.isEmpty())
  {
    SetReadCrypto(InitCryptoAlg(CryptoAlg, Password));
    SetWriteCrypto(InitCryptoAlg(CryptoAlg, Password));
  }
  else
  {
    SetReadCrypto(nullptr);
    SetWriteCrypto(nullptr);
  }
  FReadPassword = FWritePassword = Password;
  FReadCryptoAlg = FWriteCryptoAlg = CryptoAlg;
  ProcessHardening::ExcludeFromCoreDump(FReadPassword.constData(), size_t(FReadPassword.size()));
}

void TDB::SetReadCrypto(std::unique_ptr<TCipher> Cipher)
{
  FReadCrypto = std::move(Cipher);
  FReadKeyedWith = QByteArray();
  if (FReadCrypto)
  {
    FDB.AfterSQLRead = [this](TFbSQL& sql) { DBAfterSQLRead(sql); };
    FDB.AfterBufferRead = [this](unsigned char* buffer, int size) { DBAfterBufferRead(buffer, size); };
    FDB.PieceReadCoder = [this] { return PieceCoder(false); };
  }
  else
  {
    FDB.AfterSQLRead = nullptr;
    FDB.AfterBufferRead = nullptr;
    FDB.PieceReadCoder = nullptr;
  }
}

void TDB::SetWriteCrypto(std::unique_ptr<TCipher> Cipher)
{
  FWriteCrypto = std::move(Cipher);
  FWriteKeyedWith = QByteArray();
  if (FWriteCrypto)
  {
    FDB.BeforeSQLWrite = [this](TFbSQL& sql) { DBBeforeSQLWrite(sql); };
    FDB.BeforeBufferWrite = [this](unsigned char* buffer, int size) { DBBeforeBufferWrite(buffer, size); };
    FDB.PieceWriteCoder = [this] { return PieceCoder(true); };
  }
  else
  {
    FDB.BeforeSQLWrite = nullptr;
    FDB.BeforeBufferWrite = nullptr;
    FDB.PieceWriteCoder = nullptr;
  }
}

namespace
{
// Every value starts from the state the password's key set-up gives (the key schedule and a
// vector of 0xFF bytes). Coding changes only the chaining state, so once the cipher holds the
// schedule of this password, returning the chain to the vector is that same state without
// keying again.
void StartValue(TCipher& cipher, const QByteArray& password, QByteArray& keyedWith)
{
  if (keyedWith.isNull() || keyedWith != password)
  {
    cipher.InitKey(password, cipher.Vector());
    keyedWith = password;
  }
  else
    cipher.Done();
}
}

void TDB::EncodeBuffer(void* Buffer, int DataSize)
{
  if (DataSize <= 0 || !FWriteCrypto)
    return;
  StartValue(*FWriteCrypto, FWritePassword, FWriteKeyedWith);
  FWriteCrypto->EncodeBuffer(Buffer, Buffer, static_cast<size_t>(DataSize));
}

QByteArray TDB::EncodedPrefix(const QString& Prefix)
{
  // Values are encrypted one at a time from a fresh key, so a prefix of whole blocks encrypts
  // to the start of every value that begins with it.
  QByteArray Start = Prefix.toUtf8();
  if (!Password().isEmpty())
  {
    const int Block = (CryptoAlg() & 0x7F) == craDES_Triple ? 24 : 16;
    Start.truncate(Start.size() / Block * Block);
    EncodeBuffer(Start.data(), static_cast<int>(Start.size()));
  }
  return Start;
}

void TDB::DecodeBuffer(void* Buffer, int DataSize)
{
  if (DataSize <= 0 || !FReadCrypto)
    return;
  StartValue(*FReadCrypto, FReadPassword, FReadKeyedWith);
  FReadCrypto->DecodeBuffer(Buffer, Buffer, static_cast<size_t>(DataSize));
}

TFbDatabase::TBufferHook TDB::PieceCoder(bool Write)
{
  // The value starts with its first piece and goes on with the chain the pieces before left:
  // whole blocks in every piece but the last code as the whole content would. Nothing else is
  // coded by this connection while the value's pieces pass (one statement, one thread).
  return [this, Write, Started = false](unsigned char* Buffer, int Size) mutable {
    TCipher* Cipher = Write ? FWriteCrypto.get() : FReadCrypto.get();
    if (Size <= 0 || !Cipher)
      return;
    if (!Started)
    {
      if (Write)
        StartValue(*Cipher, FWritePassword, FWriteKeyedWith);
      else
        StartValue(*Cipher, FReadPassword, FReadKeyedWith);
      Started = true;
    }
    if (Write)
      Cipher->EncodeBuffer(Buffer, Buffer, static_cast<size_t>(Size));
    else
      Cipher->DecodeBuffer(Buffer, Buffer, static_cast<size_t>(Size));
  };
}

namespace
{
bool Masked(uint32_t mask, size_t position)
{
  return position <= 31 && (mask & (uint32_t(1) << position));
}

// Whether a statement's text marks its values as stored without encryption. A read asks for
// each row it fetches, so the answer is kept for the last text seen on this thread (each thread
// has its own connection): the kept copy holds that text's data, so a text sharing it is that
// very text, and any other is searched again.
bool MarkedNoCrypt(const QString& sql)
{
  thread_local QString lastText;
  thread_local bool lastMarked = false;
  if (!sql.isSharedWith(lastText))
  {
    lastMarked = sql.contains(NoCryptMark);
    lastText = sql;
  }
  return lastMarked;
}
}

void TDB::DBAfterSQLRead(TSQL& Sender)
{
  if (!FReadCrypto || MarkedNoCrypt(Sender.SQL()))
    return;
  std::vector<TFbSQLVar>& vars = Sender.OutputVars();
  for (size_t i = 0; i < vars.size(); ++i)
  {
    const TFbSQLVar& var = vars[i];
    if (Masked(FReadNoCryptParams, i) || var.IsNull())
      continue;
    if (var.SQLType == FbType::Text)
      DecodeBuffer(var.SQLData, static_cast<int>(var.SQLLen));
    else if (var.SQLType == FbType::Varying)
    {
      const unsigned count = std::min<unsigned>(var.SQLData[0] | (var.SQLData[1] << 8), var.SQLLen);
      DecodeBuffer(var.SQLData + 2, static_cast<int>(count));
    }
  }
}

void TDB::DBBeforeSQLWrite(TSQL& Sender)
{
  if (!FWriteCrypto || Sender.InputVars().empty() || MarkedNoCrypt(Sender.SQL()))
    return;
  std::vector<TFbSQLVar>& vars = Sender.InputVars();
  for (size_t i = 0; i < vars.size(); ++i)
  {
    const TFbSQLVar& var = vars[i];
    if (Masked(FWriteNoCryptParams, i) || var.IsNull())
      continue;
    if (var.SQLType == FbType::Text)
      EncodeBuffer(var.SQLData, static_cast<int>(var.SQLLen));
  }
}

void TDB::DBAfterBufferRead(unsigned char* Buffer, int BufSize)
{
  if (FReadCrypto)
    DecodeBuffer(Buffer, BufSize);
}

void TDB::DBBeforeBufferWrite(unsigned char* Buffer, int BufSize)
{
  if (FWriteCrypto)
    EncodeBuffer(Buffer, BufSize);
}

// ---------------------------------------------------------------------------------------------
// Module-level helpers

namespace Data
{
QString OwnUserRow(TDB& DB)
{
  return DB.ReadFieldAsInteger(
           QStringLiteral("select count(*) from rdb$relations where rdb$relation_name='CURRENTUSERVIEW'")) > 0
           ? QStringLiteral("CurrentUserView")
           : QStringLiteral("Users where Name=USER");
}

std::unique_ptr<TDB> CreateDB(TDB& DB)
{
  auto db = std::make_unique<TDB>();
  db->DBParams() = DB.DBParams();
  db->Open(DB.DatabaseName());
  db->SetPassword(DB.Password(), DB.CryptoAlg());
  return db;
}

QString GetIBFileName(const QString& FileName)
{
  return FileName;
}

namespace
{
// Splits a database name into its server part and its file part; the server part is empty
// for a local name.
std::pair<QString, QString> SplitName(const QString& Name)
{
  if (Name.startsWith('/'))
    return {QString(), Name};
  static const QLatin1String url("inet://");
  if (Name.startsWith(url, Qt::CaseInsensitive))
  {
    const qsizetype slash = Name.indexOf('/', url.size());
    if (slash < 0)
      return {Name.mid(url.size()), QString()};
    return {Name.mid(url.size(), slash - url.size()), Name.mid(slash + 1)};
  }
  const qsizetype p = Name.indexOf(':');
  if (p >= 1)
    return {Name.left(p), Name.mid(p + 1)};
  return {QString(), Name};
}
}

QString ExtractServerName(const QString& Name)
{
  return SplitName(Name).first;
}

QString ExtractDBFileName(const QString& Name)
{
  return SplitName(Name).second;
}

QString GetTempFileName(const QString& Ext)
{
  // The engine creates a database only under a name no file has: the private folder's new
  // empty file gives the name, and no other user can take it back once it is removed.
  const QString Name = ::GetTempFileName(Ext);
  QFile::remove(Name);
  return Name;
}
}

QString RowInUseMessage()
{
  return GetLangStr(ItemInUseText);
}

bool IsRowInUse(const EFbError& Error)
{
  for (const intptr_t Code : {isc_lock_conflict, isc_lock_timeout, isc_deadlock, isc_update_conflict})
    if (Error.HasCode(Code))
      return true;
  return false;
}
