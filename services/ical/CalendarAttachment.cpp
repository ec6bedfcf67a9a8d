/*
 * Reads and builds a single ATTACH line, which stays whole in FStr and is parsed afresh by each
 * getter, so no second copy of its parts has to be kept in step.
 */
#include "services/ical/CalendarAttachment.h"

#include <QBuffer>
#include <QUrl>

#include "foundation/text/Base64.h"
#include "foundation/text/Charsets.h"
#include "services/ical/iCalCodecs.h"

namespace iCalObj
{
QString TCalendarAttachment::GetURL() const
{
  if (GetParams(FStr).toUpper().contains(QStringLiteral("VALUE=BINARY")))
    return {};
  return GetValue(FStr);
}

QString TCalendarAttachment::GetFileName() const
{
  const QString Params = GetParams(FStr);
  if (Params.toUpper().contains(QStringLiteral("FILENAME=")))
    return GetParamValue(Params, QStringLiteral("FILENAME"));
  const QString URL = GetURL();
  if (URL.isEmpty())
    return {};
  return QUrl(URL).fileName();
}

QString TCalendarAttachment::GetFmtType() const
{
  const QString Params = GetParams(FStr);
  if (!Params.toUpper().contains(QStringLiteral("FMTTYPE=")))
    return QStringLiteral("text/plain");
  return GetParamValue(Params, QStringLiteral("FMTTYPE"));
}

void TCalendarAttachment::LoadFromStream(QIODevice& Stream, const QString& FileName)
{
  QString Data = EncodeBase64(Stream);
  // The data has to form one logical line, so the encoder's line breaks go.
  Data.remove(QLatin1Char('\r'));
  Data.remove(QLatin1Char('\n'));
  FStr = QStringLiteral("ATTACH;VALUE=BINARY;ENCODING=BASE64;FMTTYPE=application/octet-stream;FILENAME=") + FileName +
         QLatin1Char(':') + Data;
}

void TCalendarAttachment::SaveToStream(QBuffer& Stream) const
{
  if (GetParams(FStr).toUpper().contains(QStringLiteral("ENCODING=BASE64")))
  {
    DecodeBase64(GetValue(FStr), Stream);
    return;
  }
  const bool WasOpen = Stream.isOpen();
  // QBuffer ignores setData while it is open. Reopening puts the position back at 0, and a buffer
  // that came closed stays closed.
  Stream.close();
  Stream.setData(StringToAnsi(GetValue(FStr)));
  if (WasOpen)
    Stream.open(QIODevice::ReadWrite);
}
}
