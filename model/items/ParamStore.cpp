/*
 * Reads and writes named text values in Param2View, each found by its name and idParent. Storing
 * splits the UTF-8 bytes over two columns and loading joins them again. A select or delete must
 * pass the name through WhereName to match an encrypted row, while the update and insert take it
 * as plain text.
 */
#include "model/items/ParamStore.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "model/items/WriteTransaction.h"
#include "platform/firebird/FbClient.h"

using ParamStore::ParamTextBytes;

namespace
{
// Selects and deletes get no automatic encryption, so a name they compare with the stored
// (encrypted) column is encrypted here; the cipher gives equal texts equal bytes.
QByteArray WhereName(TDB& DB, const QString& Name)
{
  QByteArray Bytes = Fb::ToAnsi(Name);
  if (!DB.Password().isEmpty())
  {
    // The name is encoded in place and keeps its length, so the bytes must belong to this array
    // alone.
    Bytes.detach();
    DB.EncodeBuffer(Bytes.data(), static_cast<int>(Bytes.size()));
  }
  return Bytes;
}
}

void LoadParam(TDB& DB, const QString& Name, QString& Text, int64_t idParent)
{
  TSQL& SQL = DB.PrepareReadSQL(QStringLiteral("select Text,Text2 from Param2View where Name=:P0 and idParent=:P1"));
  SQL.Params(0).SetAsBytes(WhereName(DB, Name));
  SQL.Params(1).SetAsInt64(idParent);
  TStatementCloser Closer(SQL);
  SQL.ExecQuery();
  if (SQL.Eof())
  {
    // Text may still hold the caller's earlier value, so a missing row has to empty it.
    Text.clear();
    return;
  }
  QByteArray Bytes = SQL.Fields(0).IsNull() ? QByteArray() : SQL.Fields(0).AsBytes();
  if (!SQL.Fields(1).IsNull())
    Bytes += SQL.Fields(1).AsBytes();
  Text = QString::fromUtf8(Bytes);
}

QString LoadParam(TDB& DB, const QString& Name, int64_t idParent)
{
  QString Text;
  LoadParam(DB, Name, Text, idParent);
  return Text;
}

void StoreParam(TDB& DB, const QString& Name, const QString& Text, int64_t idParent)
{
  TWriteTransaction Transaction(DB, false);
  if (Text.isEmpty())
  {
    TSQL& SQL = DB.PrepareWriteSQL(1, QStringLiteral("delete from Param2View where Name=:P0 and idParent=:P1"));
    SQL.Params(0).SetAsBytes(WhereName(DB, Name));
    SQL.Params(1).SetAsInt64(idParent);
    SQL.ExecQuery();
  }
  else
  {
    const QByteArray Bytes = Text.toUtf8();
    // One binding function serves both statements, so they must number their parameters alike: the
    // two text columns, then the name, then idParent.
    UpdateElseInsert(DB, QStringLiteral("update Param2View set Text=:P0,Text2=:P1 where Name=:P2 and idParent=:P3"),
                     QStringLiteral("insert into Param2View (Text,Text2,Name,idParent) values(:P0,:P1,:P2,:P3)"),
                     [&](TSQL& SQL) {
                       SQL.Params(0).SetAsBytes(Bytes.left(ParamTextBytes));
                       // A value of 150 bytes puts 100 in Text and 50 in Text2. One of exactly 100
                       // leaves Text2 null, which also removes the tail of a longer earlier value.
                       if (Bytes.size() > ParamTextBytes)
                         SQL.Params(1).SetAsBytes(Bytes.mid(ParamTextBytes));
                       else
                         SQL.Params(1).Clear();
                       SQL.Params(2).SetAsString(Name);
                       SQL.Params(3).SetAsInt64(idParent);
                       SQL.ExecQuery();
                     });
  }
  Transaction.Commit();
}
