#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Conversion between text and the byte encodings of mail and dictionaries, named by MIME
// character-set names from one fixed table (the order is part of the interface: settings
// and combo boxes keep indexes into it). Conversion is ICU's, through QStringDecoder and
// QStringEncoder, with the code page each row names. Nothing here throws: sets not in
// the table and failed conversions fall back to the "ANSI" character set. Reentrant.

struct TCharSet
{
  const char* DisplayName; // "Cyrillic (Windows-1251)"
  const char* MimeName;    // "Windows-1251"
  int CodePage;            // the Windows code page the row stands for
};

constexpr int CharSetCount = 27;
extern const TCharSet CharSetTable[CharSetCount];

// The "ANSI" character set, which stands where a platform would use its own code page
// (password key bytes, the fallbacks below): the setting [Options] AnsiCodePage, default
// UTF-8. The settings lie above text, so they bind the field that holds it as they start;
// SetAnsiCharSet changes that field (main thread only). Unbound, text keeps a value of its
// own. BindAnsiCharSet answers the field bound before.
QString* BindAnsiCharSet(QString* page);
QString AnsiCharSet();
void SetAnsiCharSet(const QString& Name);
QByteArray StringToAnsi(const QString& Text); // characters it lacks become "?"
QString AnsiToString(const QByteArray& Bytes);  // under UTF-8, bytes that are not UTF-8 read as windows-1252

QString ToCharSetName(const QString& Name); // letters and digits only, upper case
int FindCharSetIndex(const QString& Name);  // last matching row, -1 when none

// Bytes to text. For a row with a code page the bytes end at the first zero byte.
QString CharSetDecode(const QString& CharSet, const QByteArray& Bytes);
QString CharSetDecode(const QString& CharSet, const QString& RawBytes); // characters are byte values

// Text to bytes; a character the set lacks becomes DefaultChar and sets UsedDefault
// (not reported for ISO-2022-JP, GB18030, UTF-7 and UTF-8, as the platform could not).
QByteArray CharSetEncode(const QString& CharSet, const QString& Text, char DefaultChar, bool& UsedDefault);
QString CharSetEncode(const QString& CharSet, const QString& Text); // "?" default, bytes as characters

bool CanEncode(const QString& CharSet, const QString& Text);

void GetCharSets(QStringList& List); // "display name|MIME name", in table order

QByteArray StringToRawByteString(const QString& Text); // characters above 255 become "?"
QString RawByteStringToString(const QByteArray& Bytes);
