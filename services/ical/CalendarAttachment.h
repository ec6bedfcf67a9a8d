#pragma once

#include <QBuffer>
#include <QIODevice>
#include <QString>

namespace iCalObj
{
// An ATTACH line, kept whole: a URL, or inline data in base64.
class TCalendarAttachment
{
public:
  explicit TCalendarAttachment(QString Str = {}) : FStr(std::move(Str)) {}

  QString GetURL() const;       // empty for inline data
  QString GetFileName() const;  // FILENAME, else the URL's last path segment
  QString GetFmtType() const;   // FMTTYPE, else "text/plain"
  // The stream's whole content inline, named FileName.
  void LoadFromStream(QIODevice& Stream, const QString& FileName);
  // The data (decoded when base64) into the stream, which is emptied first and rewound after.
  void SaveToStream(QBuffer& Stream) const;

  QString FStr;
};
}
