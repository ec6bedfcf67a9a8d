#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZelkTest
{
struct TZipEntry
{
  QString Name;  // stored as given: "../x.dic" and "/abs.dic" too, as a hostile archive would
  QByteArray Bytes;
};

// A zip archive (deflate) of the entries, made with libzip. Throws std::runtime_error when
// libzip refuses.
QByteArray MakeZip(const QList<TZipEntry>& entries);
}
