#include "model/exchange/ImportFile.h"

#include <QFile>
#include <QStringDecoder>

#include "foundation/core/FileUtils.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Charsets.h"

namespace
{
// "The file %s is too large to import."
constexpr int TooLargeText = /*lang*/ 1609;
}

QString DecodeImportText(const QByteArray& Bytes, TNoMarkEncoding NoMark)
{
  struct TMark
  {
    QByteArray Bytes;
    QStringConverter::Encoding Encoding;
  };
  const TMark Marks[] = {{QByteArrayLiteral("\xEF\xBB\xBF"), QStringConverter::Utf8},
                         {QByteArrayLiteral("\xFF\xFE"), QStringConverter::Utf16LE},
                         {QByteArrayLiteral("\xFE\xFF"), QStringConverter::Utf16BE}};
  for (const TMark& Mark : Marks)
    if (Bytes.startsWith(Mark.Bytes))
    {
      QStringDecoder Decoder(Mark.Encoding, QStringConverter::Flag::Stateless);
      return Decoder.decode(QByteArrayView(Bytes).sliced(Mark.Bytes.size()));
    }
  if (NoMark == TNoMarkEncoding::Utf8ThenAnsi)
  {
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString Text = Utf8.decode(Bytes);
    if (!Utf8.hasError())
      return Text;
  }
  return AnsiToString(Bytes);
}

QByteArray ReadImportBytes(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  const QByteArray Bytes = ReadAtMost(File, MaxImportFileBytes);
  if (Bytes.size() > MaxImportFileBytes)
    throw EImportFileTooLarge(FormatText(GetLangStr(TooLargeText), {FileName}));
  return Bytes;
}

bool IsImportText(const QString& Text)
{
  return !Text.contains(QChar(0));
}

QString ReadImportFile(const QString& FileName, TNoMarkEncoding NoMark)
{
  return DecodeImportText(ReadImportBytes(FileName), NoMark);
}
