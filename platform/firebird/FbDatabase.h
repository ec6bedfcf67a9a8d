#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/firebird/FbClient.h"

class TFbEvents;
class TFbSQL;
class TFbTransaction;

// One connection (attachment) to a Firebird database.
//
// A name that begins with "/" (or has no server part) is a local file and is always opened by
// the embedded engine; "host:path", "host/port:path" and "inet://…" go to a server. The
// parameter list holds "name=value" lines ("user_name=SYSDBA", "password=…", …); no character
// set is named unless a line asks for one, so text travels as bytes.
//
// The four hooks let the layer above transform values in place on their way to and from the
// server: BeforeSQLWrite runs before an INSERT or UPDATE is sent (on the message that goes out),
// AfterSQLRead after each fetched row (on the row buffer), BeforeBufferWrite on the whole content
// of a blob about to be written, AfterBufferRead on the whole content of a blob just read.
class TFbDatabase
{
public:
  using TStatementHook = std::function<void(TFbSQL&)>;
  using TBufferHook = std::function<void(unsigned char* buffer, int size)>;

  TFbDatabase();
  ~TFbDatabase();
  TFbDatabase(const TFbDatabase&) = delete;
  TFbDatabase& operator=(const TFbDatabase&) = delete;

  QString DatabaseName;
  QStringList Params;
  // A parameter line "cache_pages=N" gives a local database the engine opens anew a page cache
  // of N pages for as long as it stays open (its default otherwise); a server ignores it.
  static constexpr const char* CachePagesParam = "cache_pages";

  TStatementHook BeforeSQLWrite;
  TStatementHook AfterSQLRead;
  TBufferHook BeforeBufferWrite;
  TBufferHook AfterBufferRead;
  // The same for a blob that passes in pieces (a large value streamed from or to a file): each
  // call gives the coder of one new value, which codes its pieces in order as the hook above
  // codes the whole content. Unset: the pieces pass as they are.
  std::function<TBufferHook()> PieceWriteCoder;
  std::function<TBufferHook()> PieceReadCoder;

  bool Connected() const { return static_cast<bool>(FAttachment); }
  void Open();
  // Cancels the event alerts, ends every statement and rolls back every active transaction of
  // this connection, then detaches. Errors of the detach itself reach the caller.
  void Close();
  // Creates the database file named by DatabaseName (page size from a "page_size" line, dialect
  // 3, no default character set) and stays connected to it.
  void CreateDatabase();

  // Whether the engine waits for the disk after each page it writes to this database (its
  // forced writes, a setting of the file that a "force_write" parameter line changes when the
  // engine opens the file); true for a server database this connection cannot tell.
  bool ForcedWrites();
  // Waits until the disk holds every page of the local database that was handed to the system
  // (one flush of the file: pages the engine wrote without forced writes become durable).
  // Nothing for a server database.
  void FlushFile();

  // Asks the engine to end the statement this connection is running (preparing, executing or
  // fetching): that call then fails with the engine's cancel error. Meant for another thread
  // than the one using the connection, while the connection stays open; nothing when it is not
  // connected or runs nothing.
  void CancelOperation();

  Firebird::IAttachment* Handle() const { return FAttachment.get(); }

  // True for a name the embedded engine opens: it begins with "/" or has no server part.
  static bool IsLocalName(const QString& name);

  // How many statements this connection has prepared on the server (for tests of reuse).
  uint64_t PrepareCount() const { return FPrepareCount; }

private:
  friend class TFbEvents;
  friend class TFbSQL;
  friend class TFbTransaction;

  QByteArray BuildDPB(bool creating) const;
  void Attach(bool creating);
  void ReleaseObjects();
  // A statement is prepared in its own transaction when that is active, else in this one: a
  // read-only transaction kept for the connection's life (it holds back no garbage).
  Firebird::ITransaction* PrepareTransaction();

  Fb::TRef<Firebird::IAttachment> FAttachment;
  Fb::TRef<Firebird::ITransaction> FPrepareTR;
  std::vector<TFbSQL*> FStatements;
  std::vector<TFbTransaction*> FTransactions;
  std::vector<TFbEvents*> FEvents;
  uint64_t FPrepareCount = 0;
};
