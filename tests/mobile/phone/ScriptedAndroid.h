#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace ZelkTest
{
// Messages of the Android phone application, as its transcripts show them.
namespace AndroidPhone
{
QString DeviceInfo(const QString& uuid, int clientID, const QDateTime& nowUTC);
// A password entry element; secret fields are given enciphered (hex) or left empty.
struct TEntry
{
  qint64 ID;
  QString Title;
  QString Username;  // hex
  QString Password;  // hex
};
// A data page of type 11: the check text (hex, or empty for none), groups as "id:name", entries.
QString PasswordsPage(int id, const QString& checkText, const QStringList& groups, const std::vector<TEntry>& entries,
                      int count = -1);
// The phone's attachments by id (file name and bytes), type 25: the information list, or the
// data of the ids asked for, but for the Missing ones.
using TAttachments = QMap<QString, std::pair<QString, QByteArray>>;
QString AttachmentsPage(const TAttachments& attachments, bool infoOnly, const QStringList& ids,
                        const QStringList& missing = {});
// A statuses reply (type 13 unless given): the code for each opNum given (none: an empty "statuses").
QString Statuses(const QStringList& opNums, const QString& code = "0", int type = 13);
}
}
