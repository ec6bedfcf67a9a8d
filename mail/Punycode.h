#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

// The encoder of internationalised domain labels (RFC 3492) and its use on the recipient
// addresses handed to an SMTP server.

enum TPunycodeStatus : uint8_t
{
  pcSuccess = 0,
  // A lone UTF-16 surrogate: no code point to encode.
  pcBadInput = 1,
  // The output does not fit the capacity given.
  pcBigOutput = 2,
  // A delta beyond 32 bits.
  pcOverflow = 3,
};

// Encodes Input (UTF-16; a surrogate pair is one code point) as RFC 3492's section 6.3 does,
// without case folding or normalisation. Output null: only measures, OutputLength receives the
// encoded length. Otherwise OutputLength is the capacity on entry and the length on return.
// CaseFlags, when given, holds one flag per input unit: a set flag upper-cases a basic
// character or the last digit of its code point, a clear one lower-cases it.
TPunycodeStatus PunycodeEncode(size_t InputLength, const char16_t* Input, size_t& OutputLength,
                               const uint8_t* CaseFlags, char* Output);

// The address (or bare domain) with each domain label that holds a non-ASCII character
// written as "xn--" and its Punycode; dots stay in place and an empty label stays empty. The
// local part before the last "@" is a mailbox name, not a domain: it is kept as it is (UTF-8),
// and a server has to accept it through SMTPUTF8 (AddressNeedsUTF8).
QByteArray PunycodeEncodeDomain(const QString& S);

// Whether the address, as PunycodeEncodeDomain gives it, still holds a non-ASCII byte.
bool AddressNeedsUTF8(const QByteArray& Address);
