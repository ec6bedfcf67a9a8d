/*
 * Enciphers and deciphers the phone's password fields by XOR with a fixed pad and the master
 * password, and converts between bytes and hexadecimal text. Encrypt turns the text into UTF-8,
 * runs it through Apply and writes hexadecimal digits; Decrypt takes the same steps backwards. One
 * Apply serves both directions because a second XOR with the same key stream restores the data.
 */
#include "PhoneCipher.h"

#include <algorithm>
#include <cstdint>

namespace
{
const char Pad[] = "Gq7^Lm2&Xv9%Tb4$Kw6*Rn1^Ys8&Hd3%Pz5$Jf0*Ue7^Na2&Mc9%Wt4$Bo6*Qx1^Dh8&Ig3%Vl5$Zr0*"
                   "Ak7^Sp2&Fy9%Cu4$Ej6*Ob1^Tn8&Lw3%Rx5$Gm0*Hv7^Kq2&";
constexpr int PadSize = 128;
// The string literal brings its own terminating zero, which is the one byte beyond the pad and is
// never used as key.
static_assert(sizeof(Pad) == PadSize + 1);

QByteArray PasswordBytes(const QString& password)
{
  QByteArray bytes = password.toUtf8();
  if (bytes.size() > PhoneCipher::MaxPasswordBytes)
    throw EPhonePasswordTooLong(QStringLiteral("The phone's master password may be at most %1 bytes long in UTF-8")
                                  .arg(PhoneCipher::MaxPasswordBytes));
  return bytes;
}

// XORs data with the key stream of the password, in place.
void Apply(QByteArray& data, const QByteArray& password)
{
  uint8_t sum = 0;
  for (char c : password)
    sum ^= static_cast<uint8_t>(c);
  // The XOR of all password bytes picks the starting place: "ab" gives 0x61 ^ 0x62 = 3, so the
  // first byte uses Pad[3].
  int k = sum & 127;  // 0-based position in the pad
  int i = 0;          // 0-based position in the password
  for (char& c : data)
  {
    c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(Pad[k]) ^ static_cast<uint8_t>(password[i]));
    k = (k + 1) % PadSize;
    // The password must not be empty here, or this would divide by zero; Encrypt and Decrypt
    // return early for an empty one.
    i = (i + 1) % password.size();
  }
}

int HexDigit(QChar c)
{
  if (c >= u'0' && c <= u'9')
    return c.unicode() - u'0';
  if (c >= u'A' && c <= u'F')
    return c.unicode() - u'A' + 10;
  return -1;
}
}

QString PhoneCipher::CheckText()
{
  return QStringLiteral("quick_lantern_verify_phrases");
}

bool PhoneCipher::IsUsablePassword(const QString& password)
{
  const qsizetype size = password.toUtf8().size();
  return size > 0 && size <= MaxPasswordBytes;
}

QString PhoneCipher::Encrypt(const QString& password, const QString& decrypted)
{
  const QByteArray key = PasswordBytes(password);
  if (key.isEmpty() || decrypted.isEmpty())
    return QString();
  QByteArray data = decrypted.toUtf8();
  Apply(data, key);
  return QString::fromLatin1(data.toHex().toUpper());
}

QString PhoneCipher::Decrypt(const QString& password, const QString& encrypted)
{
  const QByteArray key = PasswordBytes(password);
  if (key.isEmpty())
    return QString();
  QByteArray data = HexToBytes(encrypted);
  Apply(data, key);
  return QString::fromUtf8(data);
}

int64_t HexToInt(const QString& text)
{
  QString digits = text.toUpper();
  if (digits.endsWith(u'H'))
    digits.chop(1);
  uint64_t value = 0;
  for (QChar c : digits)
  {
    const int digit = HexDigit(c);
    if (digit < 0)
      return 0;
    // Beyond 16 digits the unsigned value wraps and keeps the low 64 bits.
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return static_cast<int64_t>(value);
}

QByteArray HexToBytes(const QString& text)
{
  // Every password field of every item a phone sends comes through here: a pair of ASCII
  // characters is read in place; another pair goes through HexToInt, whose upper case of a
  // character may be longer than the character.
  QByteArray bytes((text.size() + 1) / 2, '\0');
  for (qsizetype j = 0; j < text.size(); j += 2)
  {
    const bool single = j + 1 == text.size();
    const QChar first = text[j];
    const QChar second = single ? QChar(u'0') : text[j + 1];
    if (first.unicode() >= 128 || second.unicode() >= 128)
    {
      bytes[j / 2] = static_cast<char>(HexToInt(text.mid(j, 2)));
      continue;
    }
    const QChar high = first.toUpper();
    const QChar low = second.toUpper();
    int value = 0;
    // A lone last character or one followed by "H" is a single digit: "A1F" gives the bytes 0xA1
    // and 0x0F, and "5H" gives 5. A pair with an invalid digit gives 0, so the bytes after it keep
    // their places.
    if (single || low == u'H')
      value = std::max(0, HexDigit(high));
    else if (HexDigit(high) >= 0 && HexDigit(low) >= 0)
      value = HexDigit(high) * 16 + HexDigit(low);
    bytes[j / 2] = static_cast<char>(value);
  }
  return bytes;
}
