#pragma once

#include <QFile>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

#include "FirebirdTools.h"

namespace ZelkTest
{
// Overwrites Size bytes at Offset of the first page of the vault that Is says is the one: Is gets
// the page's first 24 bytes and the table's relation id. Fails the test when no page is.
inline void DamagePage(const QString& Vault, const QString& Table,
                       const std::function<bool(const QByteArray& Head, int Relation)>& Is, qint64 Offset,
                       qint64 Size, const QString& What)
{
  const int Relation =
    IsqlValue(Vault, "select rdb$relation_id from rdb$relations where rdb$relation_name='" + Table + "';").toInt();
  QFile File(Vault);
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  const qint64 PageSize = 4096;
  for (qint64 Page = 1; Page * PageSize < File.size(); ++Page)
  {
    File.seek(Page * PageSize);
    if (Is(File.read(24), Relation))
    {
      File.seek(Page * PageSize + Offset);
      File.write(QByteArray(Size, '\xAB'));
      return;
    }
  }
  FAIL() << "no " << What.toStdString() << " of " << Table.toStdString();
}

// The 16-bit number at Offset of a page's head.
inline int HeadNumber(const QByteArray& Head, int Offset)
{
  return static_cast<uchar>(Head[Offset]) | (static_cast<uchar>(Head[Offset + 1]) << 8);
}

// Overwrites the first data page of a table that holds rows with garbage.
inline void DamageTable(const QString& Vault, const QString& Table)
{
  // A data page: type 5, then its sequence, relation and record count.
  DamagePage(
    Vault, Table,
    [](const QByteArray& Head, int Relation) {
      return Head[0] == 5 && HeadNumber(Head, 20) == Relation && HeadNumber(Head, 22) > 0;
    },
    24, 2000, "data page");
}

// Fills the index root page of a table (the list of its indexes) with 0xAB after the page's
// header. For a table without rows, such as GROUPS in a new vault, the engine's validation
// crashes on it (gfix too), while an open that does not use the table works.
inline void DamageIndexRoot(const QString& Vault, const QString& Table)
{
  // An index root page: type 6, its relation after the 16-byte page header.
  DamagePage(
    Vault, Table, [](const QByteArray& Head, int Relation) { return Head[0] == 6 && HeadNumber(Head, 16) == Relation; },
    16, 4096 - 16, "index root page");
}
}
