#pragma once

#include "platform/core/ProcessHardening.h"
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include <atomic>

#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbRows.h"
#include "platform/firebird/FbVar.h"

class TFbDatabase;
class TFbTransaction;

// One SQL statement of a connection, run in a transaction.
//
// Parameters are written by name as ":name" (":P0", ":P1", …); a name may appear more than
// once and then binds every place it stands. Names inside string literals, quoted identifiers
// and comments are not parameters. With ParamCheck off the text goes to the server as written
// (scripts whose bodies use ":variable").
//
// ExecQuery prepares when needed, builds the parameter message, and runs the statement; a
// statement with a result set is left open on its first row (Eof when there is none); Next
// fetches the following rows. Ending the transaction closes the result set.
class TFbSQL
{
public:
  enum TSQLType
  {
    SQLUnknown,
    SQLSelect,
    SQLInsert,
    SQLUpdate,
    SQLDelete,
    SQLDDL,
    SQLGetSegment,
    SQLPutSegment,
    SQLExecProcedure,
    SQLStartTransaction,
    SQLCommit,
    SQLRollback,
    SQLSelectForUpdate,
    SQLSetGenerator,
    SQLSavePoint
  };

  explicit TFbSQL(TFbDatabase* database = nullptr, TFbTransaction* transaction = nullptr);
  ~TFbSQL();
  TFbSQL(const TFbSQL&) = delete;
  TFbSQL& operator=(const TFbSQL&) = delete;

  TFbDatabase* Database() const { return FDatabase; }
  void SetDatabase(TFbDatabase* database);
  TFbTransaction* Transaction() const { return FTransaction; }
  void SetTransaction(TFbTransaction* transaction);

  const QString& SQL() const { return FSQL; }
  // A new text frees the prepared statement; the same text keeps it.
  void SetSQL(const QString& text);
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value);

  void Prepare();
  bool Prepared() const { return static_cast<bool>(FStatement); }
  void FreeHandle();

  void ExecQuery();
  bool Next();
  void Close();
  bool Open() const { return FOpen; }
  bool Eof() const { return FEof; }
  TSQLType SQLType() const { return FSQLType; }
  // Rows changed by the last execution of an INSERT, UPDATE or DELETE.
  int64_t RowsAffected() const;

  // Hands the rows of the executed select, from the current one to its end, to Rows, where a
  // statement of another thread reads them as they come; Rows ends with the last. Set, Stop
  // cuts them short (Rows fails) before the next row; an error of the engine goes up as it
  // would from Next, and the caller fails Rows.
  void SpoolRows(TFbRows& Rows, const std::atomic<bool>& Stop);
  // Reads the rows another statement hands to Rows, as they come, as if it had run their select
  // itself: on the first once this returns (Eof when there is none), without a connection or a
  // preparation of its own. False, and the statement left as it was, when Rows failed before
  // its columns were given. Next raises EFbRowsLost when they fail later.
  bool ReadRows(std::shared_ptr<TFbRows> Rows);
  bool ReadsRows() const { return static_cast<bool>(FRows); }

  int ParamCount() const { return static_cast<int>(FParams.size()); }
  TFbVar& Params(int index);
  TFbVar& ParamByName(const QString& name);
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TFbVar& Fields(int index);
  TFbVar& FieldByName(const QString& name);
  int FieldIndex(const QString& name) const;

  // The message values as the value hooks see them: the parameters of the execution under
  // way (one per place in the text), and the columns of the current row.
  std::vector<TFbSQLVar>& InputVars() { return FInputVars; }
  std::vector<TFbSQLVar>& OutputVars() { return FOutputVars; }

  // Splits the named parameters out of a statement text. Returns the text with "?" in their
  // places, the distinct names in order of first appearance and, for each place, the index of
  // its name.
  static QString ParseParams(const QString& text, QStringList& names, std::vector<int>& places);

private:
  friend class TFbVar;
  friend class TFbDatabase;
  friend class TFbTransaction;

  void CheckDatabase() const;
  void CheckTransaction() const;
  void BuildInputMessage();
  void WriteBlobParams();
  bool IsWriteStatement() const;
  void RowFetched();
  bool NextRead();
  QByteArray ReadBlob(int index) const;

  TFbDatabase* FDatabase = nullptr;
  TFbTransaction* FTransaction = nullptr;
  QString FSQL;
  bool FParamCheck = true;

  Fb::TRef<Firebird::IStatement> FStatement;
  Fb::TRef<Firebird::IResultSet> FResultSet;
  Fb::TRef<Firebird::IMessageMetadata> FInMeta;     // as the server describes the parameters
  Fb::TRef<Firebird::IMessageMetadata> FInMessage;  // as the values are sent
  Fb::TRef<Firebird::IMessageMetadata> FOutMeta;
  std::vector<unsigned> FInSignature;
  // FInMessage's length and each value's offset and null offset, asked once per message built:
  // asking the client at each execution cost more than building the message.
  unsigned FInLength = 0;
  std::vector<std::pair<unsigned, unsigned>> FInOffsets;
  // The messages hold the values decrypted (a row read) or not yet encrypted (parameters): they
  // are wiped when given back.
  std::vector<unsigned char, ProcessHardening::TWipingAllocator<unsigned char>> FInBuffer;
  std::vector<unsigned char, ProcessHardening::TWipingAllocator<unsigned char>> FOutBuffer;
  std::vector<std::unique_ptr<TFbVar>> FParams;
  std::vector<int> FPlaces;
  std::vector<std::unique_ptr<TFbVar>> FFields;
  std::vector<TFbSQLVar> FInputVars;
  std::vector<TFbSQLVar> FOutputVars;
  TSQLType FSQLType = SQLUnknown;
  bool FHasCursor = false;
  // The rows read from another statement's select (ReadRows): the batch at hand, where its next
  // row starts and how many rows it has left, and where the current row's blob contents stand
  // in it, by column.
  std::shared_ptr<TFbRows> FRows;
  TFbRows::TBatch FBatch;
  size_t FBatchAt = 0;
  size_t FBatchLeft = 0;
  std::vector<std::pair<size_t, unsigned>> FRowBlobs;
  bool FOpen = false;
  bool FEof = true;
};
