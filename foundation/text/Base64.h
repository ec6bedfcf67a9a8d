#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>

// Base64 as mail bodies and web requests carry it: "=" padding, lines of 76 characters
// each followed by CR LF, the last line without CR LF unless it is exactly 76 long.
QString Base64Encode(const QByteArray& Bytes);
// The whole content of the stream, read from its start; the stream is left at position 0.
QString EncodeBase64(QIODevice& Stream);
// Replaces the buffer's content with the decoded bytes and leaves it at position 0.
// Characters outside the Base64 alphabet and "=" (line breaks included) are skipped.
void DecodeBase64(const QString& Text, QBuffer& Stream);
