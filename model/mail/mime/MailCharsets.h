#pragma once

#include <QByteArray>
#include <QString>

// Character sets named in mail headers. The rows of the program's charset table convert as
// everywhere else (foundation/text/Charsets.h); any other name ICU knows ("Shift_JIS",
// "us-ascii", "cp866") converts through ICU; unknown names and unlabelled 8-bit text read
// in the configured code page ("ANSI").
QString MailCharsetDecode(const QString& CharSet, const QByteArray& Bytes);
// Characters the set lacks become "?" and set Lossy.
QByteArray MailCharsetEncode(const QString& CharSet, const QString& Text, bool* Lossy = nullptr);
// Text encoded in the set and decoded again gives the text back.
bool MailCharsetCanEncode(const QString& CharSet, const QString& Text);
