/*
 * Runs one transaction over the client's interface, from a list of text options to commit or
 * rollback. StartTransaction turns Params into a parameter block and keeps the handle the database
 * answers; holding that handle is what counts as being active. Commit and Rollback first close the
 * result sets of the statements in FStatements. The transaction also stands in its database's
 * FTransactions list, which SetDatabase keeps in step with FDatabase.
 */
#include "platform/firebird/FbTransaction.h"

#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"

#include <algorithm>
#include <ibase.h>

namespace
{
struct TTPBCode
{
  const char* Name;
  unsigned char Code;
};

const TTPBCode TPBCodes[] = {
  {"read", isc_tpb_read},
  {"write", isc_tpb_write},
  {"read_committed", isc_tpb_read_committed},
  {"rec_version", isc_tpb_rec_version},
  {"no_rec_version", isc_tpb_no_rec_version},
  {"concurrency", isc_tpb_concurrency},
  {"consistency", isc_tpb_consistency},
  {"wait", isc_tpb_wait},
  {"nowait", isc_tpb_nowait},
};
}

TFbTransaction::TFbTransaction(TFbDatabase* database)
{
  SetDatabase(database);
}

TFbTransaction::~TFbTransaction()
{
  if (InTransaction())
  {
    // An exception must not leave a destructor, so a failed rollback is swallowed and the clean-up
    // below still runs.
    try
    {
      Rollback();
    }
    catch (...)
    {
    }
  }
  // Statements may outlive the transaction; clearing their back pointers keeps them from reaching
  // a destroyed object.
  for (TFbSQL* sql : FStatements)
    sql->FTransaction = nullptr;
  SetDatabase(nullptr);
}

void TFbTransaction::SetDatabase(TFbDatabase* database)
{
  if (database == FDatabase)
    return;
  if (InTransaction())
    throw EFbError(QStringLiteral("Cannot move an active transaction to another connection"));
  if (FDatabase)
    std::erase(FDatabase->FTransactions, this);
  FDatabase = database;
  if (FDatabase)
    FDatabase->FTransactions.push_back(this);
}

QByteArray TFbTransaction::BuildTPB() const
{
  QByteArray tpb;
  tpb.append(char(isc_tpb_version3));
  for (const QString& line : Params)
  {
    const QString option = line.trimmed().toLower();
    if (option.isEmpty())
      continue;
    if (option.startsWith(QLatin1String("lock_timeout")))
    {
      bool ok = false;
      const int seconds = option.section('=', 1).trimmed().toInt(&ok);
      if (!ok || seconds < 0)
        throw EFbError(QStringLiteral("Transaction option \"%1\" needs a number of seconds").arg(line));
      tpb.append(char(isc_tpb_lock_timeout));
      tpb.append(char(4));
      // The value goes out low byte first, after its length of 4: 300 seconds become 2C 01 00 00.
      for (int i = 0; i < 4; ++i)
        tpb.append(char((seconds >> (8 * i)) & 0xFF));
      continue;
    }
    // The whole trimmed, lower-cased line must equal a name: "READ_COMMITTED" passes, "read
    // committed" is refused.
    const auto* code = std::find_if(std::begin(TPBCodes), std::end(TPBCodes),
                                    [&](const TTPBCode& c) { return option == QLatin1String(c.Name); });
    if (code == std::end(TPBCodes))
      throw EFbError(QStringLiteral("Unknown transaction option \"%1\"").arg(line));
    tpb.append(char(code->Code));
  }
  return tpb;
}

void TFbTransaction::StartTransaction()
{
  if (InTransaction())
    throw EFbError(QStringLiteral("The transaction is already active"));
  if (!FDatabase || !FDatabase->Connected())
    throw EFbError(QStringLiteral("The database connection is not open"));
  const QByteArray tpb = BuildTPB();
  auto* status = Fb::Status();
  Firebird::ITransaction* tr = FDatabase->Handle()->startTransaction(
    status, tpb.size(), reinterpret_cast<const unsigned char*>(tpb.constData()));
  Fb::Check(status);
  FTransaction.Reset(tr);
}

void TFbTransaction::CloseStatements()
{
  for (TFbSQL* sql : FStatements)
    sql->Close();
}

void TFbTransaction::Commit()
{
  if (!InTransaction())
    throw EFbError(QStringLiteral("The transaction is not active"));
  CloseStatements();
  auto* status = Fb::Status();
  FTransaction->commit(status);
  Fb::Check(status);
  // Reached only when the commit succeeded. That released the interface itself, so the handle is
  // dropped without a second release. After a failed commit it stays, and the caller can still
  // roll back.
  FTransaction.Detach();
}

void TFbTransaction::Rollback()
{
  if (!InTransaction())
    throw EFbError(QStringLiteral("The transaction is not active"));
  CloseStatements();
  // A transaction whose rollback failed (connection lost) is gone all the same.
  Fb::FinishOrThrow(FTransaction, [](Firebird::ITransaction* tr, auto* status) { tr->rollback(status); });
}

void TFbTransaction::ReleaseOnClose()
{
  if (!InTransaction())
    return;
  CloseStatements();
  Fb::Finish(FTransaction, [](Firebird::ITransaction* tr, auto* status) { tr->rollback(status); });
}
