/*
 * Turns a file on disk into text in two stages: its bytes are read under a size limit, then
 * decoded by their byte-order mark or, without one, by the caller's rule. The size is checked on
 * opening and again on the bytes read.
 */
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
    // Stateless makes a character cut off at the end an error: 63 61 66 E9 ends in a lone lead
    // byte and so falls through to the ANSI reading.
    QStringDecoder Utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString runs the lazy conversion, which hasError() depends on.
    const QString Text = Utf8.decode(Bytes);
    if (!Utf8.hasError())
      return Text;
  }
  return AnsiToString(Bytes);
}

std::unique_ptr<QFile> OpenImportFile(const QString& FileName)
{
  auto File = std::make_unique<QFile>(FileName);
  if (!File->open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File->errorString()));
  if (File->size() > MaxImportFileBytes)
    throw EImportFileTooLarge(FormatText(GetLangStr(TooLargeText), {FileName}));
  return File;
}

QByteArray ReadImportBytes(const QString& FileName)
{
  const std::unique_ptr<QFile> File = OpenImportFile(FileName);
  // A device whose size is not known ahead is read up to the limit and one byte more.
  const QByteArray Bytes = ReadAtMost(*File, MaxImportFileBytes);
  // The extra byte tells a file of exactly 268435456 bytes, which passes, from a longer one.
  if (Bytes.size() > MaxImportFileBytes)
    throw EImportFileTooLarge(FormatText(GetLangStr(TooLargeText), {FileName}));
  return Bytes;
}

bool IsImportText(const QString& Text)
{
  // UTF-16 without a mark is refused too: 41 00 read as UTF-8 is "A" and a NUL.
  return !Text.contains(QChar(0));
}

QString ReadImportFile(const QString& FileName, TNoMarkEncoding NoMark)
{
  return DecodeImportText(ReadImportBytes(FileName), NoMark);
}
