#pragma once

#include <QByteArray>
#include <QString>

// Percent-encoding of query values (RFC 3986): ASCII letters, digits, "-", ".", "_" and
// "~" stay, every other byte becomes "%" and two upper-case hexadecimal digits.
QString URLEncode(const QByteArray& Bytes);
QString urlEncodeRFC3986(const QByteArray& Bytes); // the same
