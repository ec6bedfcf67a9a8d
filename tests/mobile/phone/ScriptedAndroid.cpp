/*
 * Builds the XML texts an Android phone would send: device information, password pages, attachment
 * pages and statuses. The functions keep no state and send nothing, so a test picks the content
 * and passes the result on itself. Values go in without escaping, so callers supply text that is
 * already valid in XML.
 */
#include "ScriptedAndroid.h"

namespace ZelkTest
{
QString AndroidPhone::DeviceInfo(const QString& uuid, int clientID, const QDateTime& nowUTC)
{
  // The NOW fields carry no zone, so the moment is converted to UTC before it is split.
  const QDateTime utc = nowUTC.toUTC();
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><command><type>4</type><id>3</id>"
                        "<UUID>%1</UUID><ClientID>%2</ClientID><MANUFACTURER>Acme</MANUFACTURER><VERSION>33</VERSION>"
                        "<MODEL>A1</MODEL><syncVersion>10</syncVersion><NOW><day>%3</day><month>%4</month>"
                        "<year>%5</year><hour>%6</hour><minute>%7</minute><second>%8</second>"
                        "<millisecond>%9</millisecond></NOW></command>")
    .arg(uuid)
    .arg(clientID)
    .arg(utc.date().day())
    .arg(utc.date().month())
    .arg(utc.date().year())
    .arg(utc.time().hour())
    .arg(utc.time().minute())
    .arg(utc.time().second())
    .arg(utc.time().msec());
}

QString AndroidPhone::PasswordsPage(int id, const QString& checkText, const QStringList& groups,
                                    const std::vector<TEntry>& entries, int count)
{
  QString text = QStringLiteral("<command><type>11</type><id>%1</id>").arg(id);
  // A negative count leaves the element out, while 0 is written as a real count.
  if (count >= 0)
    text += QStringLiteral("<count>%1</count>").arg(count);
  // Null leaves the element out, but an empty text that is not null still writes an empty one.
  if (!checkText.isNull())
    text += QStringLiteral("<checkText>%1</checkText>").arg(checkText);
  text += QStringLiteral("<groups>");
  for (const QString& group : groups)
    text += QStringLiteral("<group><id>%1</id><name>%2</name><passwordIDs/></group>")
              .arg(group.section(u':', 0, 0), group.section(u':', 1));
  text += QStringLiteral("</groups><passwords>");
  for (const TEntry& entry : entries)
  {
    text += QStringLiteral("<password><id>%1</id><title>%2</title>").arg(entry.ID).arg(entry.Title);
    if (!entry.Username.isEmpty())
      text += QStringLiteral("<username>%1</username>").arg(entry.Username);
    if (!entry.Password.isEmpty())
      text += QStringLiteral("<password>%1</password>").arg(entry.Password);
    text += QStringLiteral("</password>");
  }
  return text + QStringLiteral("</passwords></command>");
}

QString AndroidPhone::AttachmentsPage(const TAttachments& attachments, bool infoOnly, const QStringList& ids,
                                     const QStringList& missing)
{
  QString text = QStringLiteral("<command><type>25</type><id>0</id><attachments>");
  for (auto it = attachments.begin(); it != attachments.end(); ++it)
  {
    // With infoOnly the attachments are all listed, without data. Otherwise an attachment must be
    // asked for in ids and not be named in missing, which lets a test play a phone that no longer
    // has a requested file.
    if (!infoOnly && (!ids.contains(it.key()) || missing.contains(it.key())))
      continue;
    text += QStringLiteral("<attachment><id>") + it.key() + QStringLiteral("</id><filename>") + it.value().first +
            QStringLiteral("</filename>");
    if (!infoOnly)
      text += QStringLiteral("<data>") + QString::fromLatin1(it.value().second.toBase64()) + QStringLiteral("</data>");
    text += QStringLiteral("</attachment>");
  }
  return text + QStringLiteral("</attachments></command>");
}

// Gives the same code to each operation number, so mixed results need separate calls.
QString AndroidPhone::Statuses(const QStringList& opNums, const QString& code, int type)
{
  QString text = QStringLiteral("<command><type>%1</type><id>0</id><statuses>").arg(type);
  for (const QString& opNum : opNums)
    text += QStringLiteral("<status><opNum>%1</opNum><code>%2</code></status>").arg(opNum, code);
  return text + QStringLiteral("</statuses></command>");
}
}
