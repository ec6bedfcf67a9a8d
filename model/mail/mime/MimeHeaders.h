#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The parameters of structured header values such as Content-Type and Content-Disposition
// (field values themselves: foundation/text/MailHeaders.h).
namespace MimeHeaders
{
struct TParameter
{
  QByteArray Name;  // lower case, without RFC 2231 section and "*" marks
  QString Value;    // unquoted and decoded
};

// "type/subtype; a=b; c="d"" split into its value (lower case, trimmed) and parameters.
// Parameters split as RFC 2231 allows (name*0, name*1*, charset'language'%XX) are joined and
// decoded; a quoted value holding encoded words (RFC 2047) is decoded too; other 8-bit bytes
// read in CharSet. Quoted semicolons stay inside values.
struct TStructuredValue
{
  QByteArray Value;
  QList<TParameter> Parameters;
  QString Parameter(const QByteArray& Name) const;  // empty when absent
  bool HasParameter(const QByteArray& Name) const;
};
TStructuredValue ParseStructured(const QByteArray& Raw, const QString& CharSet = {});

// "name=value" for a header: a token as it stands, a quoted string when it needs quotes, and
// RFC 2231 sections ("name*0*=utf-8''…") for text beyond ASCII or longer than a line holds.
// Each piece is preceded by "; " and, for sections, a folded line break.
QByteArray FormatParameter(const QByteArray& Name, const QString& Value);
}
