#pragma once

#include <QString>

// Quoted-printable (RFC 2045) over a text's UTF-8 bytes. CR LF is a line break; every
// other control byte, "=", bytes from 127 up, and a space or tab before a line break or
// at the end are written as "=" and two upper-case hexadecimal digits; lines are kept to
// 76 characters with soft breaks ("=" CR LF).
QString QPEncode(const QString& Text);
// The reverse: soft breaks are removed (also "=" LF and "=" with trailing blanks), "=HH"
// in either case becomes the byte, an "=" not followed by two digits stays, blanks at the
// end of a line are dropped. The bytes are read as UTF-8.
QString QPDecode(const QString& Text);
