#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/db/DB.h"
#include "foundation/core/DateTime.h"

// Rows written straight into a test vault through the edit views, as the item classes write
// them, so that a test states exactly what is stored. Each runs in a write transaction of its
// own and returns the new row's id.
namespace ZelkTest
{
// Runs one write statement in a write transaction of its own; Bind sets its parameters.
template <typename TBind>
void WriteRow(TDB& DB, const QString& SQLText, TBind&& Bind)
{
  DB.StartTransaction(1);
  TSQL& SQL = DB.PrepareWriteSQL(1, SQLText);
  Bind(SQL);
  SQL.ExecQuery();
  DB.CommitTransaction(1);
}

// The last-changed time of the rows made here, long before any test runs, so a test sees
// whether an operation wrote a row.
inline const TDateTime OldTime = TDateTime::FromQDate(QDate(2001, 2, 3));

struct TEntryRow
{
  QString Subject;
  QString Tags{};
  int Status = 0;                      // 1: in the trash
  int64_t ReadAccess = -1;             // 0: private
  std::vector<std::pair<int, QString>> Fields{};  // field id, value; packed as the entries store them
};
int64_t AddEntryRow(TDB& DB, const TEntryRow& Row);

// The packed form of field values: per field its id in 8 and its UTF-8 length in 4 upper-case
// hexadecimal digits, then the UTF-8 bytes.
QByteArray PackFields(const std::vector<std::pair<int, QString>>& Fields);

int32_t AddNoteTree(TDB& DB);
int64_t AddNote(TDB& DB, int32_t idNoteTree, const QString& Title, const QString& Tags = QString(), int Status = 0,
                int64_t idParent = 0);
int64_t AddNoteTab(TDB& DB, int64_t idNote, const QString& Name, const QByteArray& Text = QByteArray(),
                   const QByteArray& Text2 = QByteArray());

// A user row as another administrator tool would add it: the user's bit as its read and write
// masks, no full access.
void AddUserRow(TDB& DB, const QString& Name, int64_t Mask, int Active = 1, const QString& FullName = QString());

// The Tags column and last-changed time of an item as the vault holds them now.
QString StoredTags(TDB& DB, int64_t idItem);
TDateTime StoredLastChanged(TDB& DB, int64_t idItem);
}
