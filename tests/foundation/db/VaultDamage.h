#pragma once

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "FirebirdTools.h"

namespace ZelkTest
{
// Overwrites the first data page of a table that holds rows with garbage.
inline void DamageTable(const QString& Vault, const QString& Table)
{
  const int Relation =
    IsqlValue(Vault, "select rdb$relation_id from rdb$relations where rdb$relation_name='" + Table + "';").toInt();
  QFile File(Vault);
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  const qint64 PageSize = 4096;
  for (qint64 Page = 1; Page * PageSize < File.size(); ++Page)
  {
    File.seek(Page * PageSize);
    const QByteArray Head = File.read(24);
    // A data page: type 5, then its sequence, relation and record count.
    const int PageRelation = static_cast<uchar>(Head[20]) | (static_cast<uchar>(Head[21]) << 8);
    const int Count = static_cast<uchar>(Head[22]) | (static_cast<uchar>(Head[23]) << 8);
    if (Head[0] == 5 && PageRelation == Relation && Count > 0)
    {
      File.seek(Page * PageSize + 24);
      File.write(QByteArray(2000, '\xAB'));
      return;
    }
  }
  FAIL() << "no data page of " << Table.toStdString();
}

// Fills the index root page of a table (the list of its indexes) with 0xAB after the page's
// header. For a table without rows, such as GROUPS in a new vault, the engine's validation
// crashes on it (gfix too), while an open that does not use the table works.
inline void DamageIndexRoot(const QString& Vault, const QString& Table)
{
  const int Relation =
    IsqlValue(Vault, "select rdb$relation_id from rdb$relations where rdb$relation_name='" + Table + "';").toInt();
  QFile File(Vault);
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  const qint64 PageSize = 4096;
  for (qint64 Page = 1; Page * PageSize < File.size(); ++Page)
  {
    File.seek(Page * PageSize);
    const QByteArray Head = File.read(18);
    // An index root page: type 6, its relation after the 16-byte page header.
    const int PageRelation = static_cast<uchar>(Head[16]) | (static_cast<uchar>(Head[17]) << 8);
    if (Head[0] == 6 && PageRelation == Relation)
    {
      File.seek(Page * PageSize + 16);
      File.write(QByteArray(PageSize - 16, '\xAB'));
      return;
    }
  }
  FAIL() << "no index root page of " << Table.toStdString();
}
}
