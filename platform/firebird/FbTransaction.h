#pragma once

#include <QStringList>
#include <vector>

#include "platform/firebird/FbClient.h"

class TFbDatabase;
class TFbSQL;

// One transaction of a connection. Params are the transaction's options, one per line:
// "read", "write", "read_committed", "rec_version", "no_rec_version", "concurrency",
// "consistency", "wait", "nowait", "lock_timeout=N".
//
// Ending the transaction closes the result sets of its statements (they cannot outlive it);
// the statements stay prepared.
class TFbTransaction
{
public:
  explicit TFbTransaction(TFbDatabase* database = nullptr);
  ~TFbTransaction();
  TFbTransaction(const TFbTransaction&) = delete;
  TFbTransaction& operator=(const TFbTransaction&) = delete;

  QStringList Params;

  TFbDatabase* Database() const { return FDatabase; }
  void SetDatabase(TFbDatabase* database);

  bool InTransaction() const { return static_cast<bool>(FTransaction); }
  void StartTransaction();
  void Commit();
  void Rollback();

  Firebird::ITransaction* Handle() const { return FTransaction.get(); }

private:
  friend class TFbDatabase;
  friend class TFbSQL;

  QByteArray BuildTPB() const;
  void CloseStatements();
  // The connection is closing: roll back quietly and forget the handle.
  void ReleaseOnClose();

  TFbDatabase* FDatabase = nullptr;
  Fb::TRef<Firebird::ITransaction> FTransaction;
  std::vector<TFbSQL*> FStatements;
};
