#pragma once

#include <QByteArray>
#include <QList>

// The content transfer encodings of MIME bodies over raw byte lines (lines without their
// breaks). Decoding is lenient, as mail in the wild needs: base64 skips what is not of its
// alphabet and stops at the padding, quoted-printable keeps an "=" that starts no escape.
namespace TransferEncoding
{
// Lines [Begin, End) of Lines.
QByteArray DecodeBase64(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End);
// Soft breaks ("=" at the end of a line, blanks after it allowed) join lines; other lines are
// separated by CR LF; blanks at the end of a line are dropped.
QByteArray DecodeQuotedPrintable(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End);
QByteArray DecodeQuotedPrintable(const QByteArray& Text);
// The lines joined by CR LF.
QByteArray JoinLines(const QList<QByteArray>& Lines, qsizetype Begin, qsizetype End);

// Lines of 76 characters, each followed by CR LF.
QByteArray EncodeBase64(const QByteArray& Bytes);
// Text with CR LF, LF or CR line breaks to quoted-printable lines of at most 76 characters
// (soft breaks "=" CR LF), each followed by CR LF. A line that begins with "." or "From "
// has that character escaped, so no transport can mistake it.
QByteArray EncodeQuotedPrintable(const QByteArray& Text);
// The longest line of Text, in octets, with CR LF, LF or CR breaks.
qsizetype LongestLine(const QByteArray& Text);
// Every line break made CR LF; the text ends with CR LF.
QByteArray NormalizeLineBreaks(const QByteArray& Text);
bool IsAscii(const QByteArray& Text);
}
