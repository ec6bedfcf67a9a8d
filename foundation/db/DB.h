#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/db/ChangedItems.h"
#include "foundation/db/SQLTrace.h"
#include "foundation/core/DateTime.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"

class TBulkWrite;
class TCipher;

// Every pooled statement is a plain client statement.
using TSQL = TFbSQL;
// A statement pool: position 0 holds the statement used most recently.
using TSQLList = std::vector<std::unique_ptr<TSQL>>;

// The database object of one thread: one connection, a pool of ten prepared read statements
// sharing one read-only transaction, two write transactions each with a pool of its own, typed
// readers of the first column of the first row, the script and batch runners, and the value
// encryption of the connection.
//
// Statement texts name parameters ":P0", ":P1", …; the readers and writers that take one 64-bit
// Param bind it to parameter 0. A text holding "/*$NoCr*/" bypasses the value encryption.
//
// When a master password is set every text value and every blob is encrypted on its way to the
// server and decrypted on its way back, one value at a time and in place, with a cipher keyed
// anew before each value, so equal plain values give equal stored bytes. Text parameters are
// encrypted only in INSERT and UPDATE statements: a SELECT or DELETE that compares an encrypted
// column encrypts its parameter itself with EncodeBuffer.
//
// A TDB and all it owns belong to one thread; a worker gets its own from CreateDB.
class TDB
{
public:
  TDB();
  virtual ~TDB();
  TDB(const TDB&) = delete;
  TDB& operator=(const TDB&) = delete;

  // Connection.
  // Switches encryption off, forgets the database id and user id and opens FileName.
  void Open(const QString& FileName);
  virtual void OpenDataBase();
  // Rolls back the write transactions, commits the read transaction and closes the
  // connection (an error of that last step is ignored). The object stays usable.
  void CloseDataBase();
  // CloseDataBase when connected, then forgets the database name and the password.
  void Close();
  bool Connected() const { return FDB.Connected(); }
  QString DatabaseName() const { return FDB.DatabaseName; }
  // The connection's parameter lines ("User_Name=…", "Password=…", …).
  QStringList& DBParams() { return FDB.Params; }
  const QStringList& DBParams() const { return FDB.Params; }
  TFbDatabase& DB() { return FDB; }
  int32_t idDB();
  int32_t UserID();
  // The large write the connection is inside (an effective TBulkWrite scope), or null.
  TBulkWrite* BulkWrite() const { return FBulkWrite; }
  // The read side's key bytes (see SetPassword) and cipher choice.
  const QByteArray& Password() const { return FReadPassword; }
  int CryptoAlg() const { return FReadCryptoAlg; }
  std::function<void(TDB& Sender)> OnCommitTransaction;

  // Statement pools and transactions, created on first use.
  TSQLList& GetReadSQLs();
  TFbTransaction& GetWriteTR(int idTR);
  TSQLList& GetWriteSQLs(int idTR);
  void FreeReadSQLs();
  void FreeWriteSQLs();

  // Reading. The statement returned belongs to the pool: execute (PrepareReadSQL), read and
  // close it before the next read.
  TSQL& PrepareReadSQL(const QString& SQLText);
  TSQL& ExecReadSQL(const QString& SQLText);
  // The first column of the first row. Without a row: 0 or empty, and -1 for the integer
  // forms that take a Param.
  int32_t ReadFieldAsInteger(const QString& SQLText);
  int32_t ReadFieldAsInteger(const QString& SQLText, int64_t Param);
  int64_t ReadFieldAsInt64(const QString& SQLText);
  int64_t ReadFieldAsInt64(const QString& SQLText, int64_t Param);
  QString ReadFieldAsString(const QString& SQLText);
  QString ReadFieldAsString(const QString& SQLText, int64_t Param);
  QString ReadFieldAsUTF8String(const QString& SQLText);
  QString ReadFieldAsUTF8String(const QString& SQLText, int64_t Param);
  TDateTime ReadFieldAsDateTime(const QString& SQLText);
  TDateTime ReadFieldAsDateTime(const QString& SQLText, int64_t Param);

  // Writing. idTR is 1 or 2.
  void StartTransaction(int idTR);
  void CommitTransaction(int idTR);
  void RollbackTransaction(int idTR);
  bool InTransaction(int idTR) const;
  TSQL& PrepareWriteSQL(int idTR, const QString& SQLText);
  // Unless InTransaction, runs in a transaction of its own: started here, committed here, and
  // rolled back here when the statement fails.
  TSQL& ExecWriteSQL(int idTR, const QString& SQLText, bool InTransaction);
  TSQL& ExecWriteSQL(int idTR, const QString& SQLText, int64_t Param, bool InTransaction);
  // Runs a script of statements separated by ";" (or the terminator of "SET TERM x ;"); a
  // "COMMIT" statement ends the transaction and the next one starts another. A script holding
  // ":" runs with parameter parsing off; one holding "DROP VIEW" first frees the statement
  // pools. With NoShowError failing statements (and a failing final commit) are skipped.
  void ExecSQLStrings(int idTR, const QString& SQLText, bool InTransaction, bool NoShowError = false);
  // Runs SQLText once for each value of the comma-separated list SQLParams, every parameter
  // set to that value (as text for CHAR and VARCHAR parameters, else as a 64-bit integer).
  void ExecSQLBatch(int idTR, const QString& SQLText, const QString& SQLParams, bool InTransaction);

  // Value encryption. Password is what the cipher is keyed with: the master password's 8-bit
  // bytes in a legacy vault, the key derived from it in a hardened one (TDatabase).
  void SetPassword(const QByteArray& Password, int CryptoAlg);
  void SetReadCrypto(std::unique_ptr<TCipher> Cipher);
  void SetWriteCrypto(std::unique_ptr<TCipher> Cipher);
  void EncodeBuffer(void* Buffer, int DataSize);
  void DecodeBuffer(void* Buffer, int DataSize);
  // What every stored text beginning with Prefix begins with, for a "starting with" search of
  // an encrypted column: the prefix cut to whole cipher blocks and encrypted, or its UTF-8
  // bytes as they stand without a master password. A cut prefix finds more rows than it
  // names; the caller compares what it reads.
  QByteArray EncodedPrefix(const QString& Prefix);
  // The coder of one value that passes in pieces (Write: encrypting), as the connection's piece
  // hooks give it.
  TFbDatabase::TBufferHook PieceCoder(bool Write);

  // The hooks the connection calls.
  void DBAfterSQLRead(TSQL& Sender);
  void DBBeforeSQLWrite(TSQL& Sender);
  void DBAfterBufferRead(unsigned char* Buffer, int BufSize);
  void DBBeforeBufferWrite(unsigned char* Buffer, int BufSize);

  // Result columns and parameter places (0..31, the n-th ":name" of the text counting
  // repeats) that the hooks leave alone; used while the master password changes.
  uint32_t FReadNoCryptParams = 0;
  uint32_t FWriteNoCryptParams = 0;

  // The statements one window's reading runs in turn stay prepared: the entry card alone reads
  // attachments, links, groups and tags, and a view of complex joins takes milliseconds to
  // prepare again.
  static constexpr int ReadPoolSize = 32;
  // Transaction 1 keeps every statement one item's store runs prepared: a contact with a
  // birthday stores its row, links, yearly event, occurrences and repeat rule, and a pool
  // smaller than that prepared each of them again for every item of a list.
  static constexpr int WritePoolSize[3] = {0, 32, 3};
  static constexpr int IOErrorRetryDelay = 3000;  // ms
  // How long a write transaction started on the program's main thread waits for a row another
  // connection holds (another process on a server vault, or a worker of this one: a note page's
  // write, a sync run) before it fails with a row-in-use error (IsRowInUse), in seconds. The
  // window stays frozen while it waits, so the wait is short, yet longer than the writes of the
  // program's own workers hold a row (a large note page's write commits within about half a
  // second on a busy disk), so that a store meeting one of those simply waits for it. The engine
  // counts the time-out by a clock of whole seconds: the wait ends up to a second either side of
  // N (2.7 to 4.0 s measured for 3). A transaction whose options say how it waits (nowait, a lock
  // time-out of its own) keeps them, and one started on a worker waits as long as the row is held.
  static inline int WindowLockTimeout = 3;

protected:
  // Seams for the one retry of reads that fail with an I/O error.
  virtual void DoPrepare(TSQL& SQL);
  virtual void DoExecute(TSQL& SQL);
  virtual void Wait(int Milliseconds);

  int32_t FidDB = 0;
  TFbDatabase FDB;
  TSQLList FReadSQLs;
  std::unique_ptr<TFbTransaction> FReadTR;
  TSQLList FWriteSQLs[3];
  std::unique_ptr<TFbTransaction> FWriteTR[3];
  QByteArray FReadPassword, FWritePassword;
  int FReadCryptoAlg = 0, FWriteCryptoAlg = 0;
  std::unique_ptr<TCipher> FReadCrypto, FWriteCrypto;
  int32_t FUserID = 0;

private:
  static void CheckTR(int idTR);
  template <typename F>
  void RetryOnIOError(F&& step);
  TSQL& PrepareReadParam(const QString& SQLText, int64_t Param);
  // Runs Write in the caller's transaction, or (InTransaction false) in one of its own:
  // started here, committed here, rolled back here when Write or the commit fails.
  template <typename F>
  TSQL& InOwnTransaction(int idTR, bool InTransaction, F&& Write);
  void RollbackOpened(int idTR);
  // Starts a write transaction, bounded by WindowLockTimeout on the main thread.
  void StartWriteTR(TFbTransaction& Transaction);
  // Ends the read transaction when it runs; a failed commit is ignored.
  void CommitReadTR();

  // The password each cipher was last keyed with (null: not yet).
  QByteArray FReadKeyedWith, FWriteKeyedWith;
  // The items written in write transaction 1 while it runs, for TChangedItems.
  friend class TChangedItems;
  std::vector<TWrittenItem> FUncommittedChanges;
  friend class TBulkWrite;
  TBulkWrite* FBulkWrite = nullptr;
};

// Date-times of columns and parameters: a TIMESTAMP (or DATE, or TIME on day 0) read to the
// millisecond; NULL reads as no date.
TDateTime AsDateTime(const TFbVar& Var);
void SetAsDateTime(TFbVar& Var, TDateTime Value);

// Module-level helpers of the database unit.
namespace Data
{
// A new connection to DB's database for a worker thread: DB's parameter lines, database name,
// read password and read cipher choice. The caller owns it.
std::unique_ptr<TDB> CreateDB(TDB& DB);
// What a statement reads the connected user's own row from ("select … from " + OwnUserRow):
// the view that shows each account only its own row, or, in a vault made before the view, the
// users' table.
QString OwnUserRow(TDB& DB);
// The name the client opens for a vault file name; on Linux the name itself.
QString GetIBFileName(const QString& FileName);
// "server:/path" → "server" and "/path"; a local name has no server part. A name beginning
// with "/" is local even when it contains ":".
QString ExtractServerName(const QString& Name);
QString ExtractDBFileName(const QString& Name);
// An unused name "tmp<random><Ext>" in the private temporary folder (no file has it).
QString GetTempFileName(const QString& Ext);
}
using Data::CreateDB;
using Data::ExtractDBFileName;
using Data::ExtractServerName;
using Data::GetIBFileName;
