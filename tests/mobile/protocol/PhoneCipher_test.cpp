/*
 * Checks the phone cipher against itself and against a Python script that is given the same
 * passwords and texts. Each row must survive encryption and decryption, and all encrypted rows
 * must equal the script's output in the same order. The other tests pin the edges: empty input,
 * the password length in bytes, and how malformed hexadecimal is read.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "TestSupport.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
struct TCipherCase
{
  QString Password;
  QString Plain;
};

// Rows of the cipher: ASCII, multi-byte characters, a password of the longest length, a text
// longer than the pad (the pad position wraps) and one longer than the password.
std::vector<TCipherCase> CipherCases()
{
  return {{"phone-pass", "quick_lantern_verify_phrases"},
          {"k", "plain ASCII text"},
          {"Äß€", "Äß€ and 日本"},
          {QString(255, u'x'), "a text under a 255-byte password"},
          {QString(85, u'€'), "the same length in three-byte characters"},
          {"pw", QString(300, u'z')},
          {"long password, short text", "ab"}};
}

TEST(PhoneCipher, EveryRowRoundTripsAndMatchesTheReferenceWrittenFromTheProtocol)
{
  QByteArray input;
  QStringList ours;
  for (const TCipherCase& row : CipherCases())
  {
    const QString encrypted = PhoneCipher::Encrypt(row.Password, row.Plain);
    // Two digits stand for each UTF-8 byte, not for each character: "Äß€ and 日本" is 7 + 5 + 6 = 18
    // bytes and gives 36 digits.
    EXPECT_EQ(encrypted.size(), row.Plain.toUtf8().size() * 2);
    EXPECT_EQ(PhoneCipher::Decrypt(row.Password, encrypted), row.Plain) << row.Plain.toStdString();
    EXPECT_EQ(PhoneCipher::Decrypt(row.Password, encrypted.toLower()), row.Plain) << "lower-case hex";
    // Only the first character is replaced. No password in the rows starts with "?", so the
    // changed one always differs.
    EXPECT_NE(PhoneCipher::Decrypt("?" + row.Password.mid(1), encrypted), row.Plain);
    // Both fields travel as hex, so no password or text can contain the colon or the newline that
    // separate them.
    input += row.Password.toUtf8().toHex() + ':' + row.Plain.toUtf8().toHex() + '\n';
    ours << encrypted;
  }
  QProcess reference;
  reference.start("python3", {ZelkTest::SourcePath("tests/mobile/phone/phone_cipher.py")});
  ASSERT_TRUE(reference.waitForStarted());
  reference.write(input);
  // Ends the script's input, so that a script reading to the end can finish.
  reference.closeWriteChannel();
  ASSERT_TRUE(reference.waitForFinished(20000));
  ASSERT_EQ(reference.exitCode(), 0) << reference.readAllStandardError().toStdString();
  // The comparison is exact, including the case of the hex digits. Skipping empty parts drops the
  // one after the last newline.
  EXPECT_EQ(QString::fromLatin1(reference.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), ours);
}

TEST(PhoneCipher, EmptyTextsAndEmptyPasswordsGiveEmptyTexts)
{
  // An empty password or text yields an empty result in both directions instead of an exception.
  EXPECT_EQ(PhoneCipher::Encrypt("pw", ""), "");
  EXPECT_EQ(PhoneCipher::Encrypt("", "text"), "");
  EXPECT_EQ(PhoneCipher::Decrypt("", "4142"), "");
  EXPECT_EQ(PhoneCipher::Decrypt("pw", ""), "");
}

TEST(PhoneCipher, APasswordOver255BytesIsRefusedBothWays)
{
  const QString tooLong = QString(85, u'€') + "x";  // 256 bytes
  // The limit counts UTF-8 bytes: these 86 characters are 85 * 3 + 1 = 256 bytes and are refused,
  // while the 85 euro signs alone are 255 and pass.
  EXPECT_THROW(PhoneCipher::Encrypt(tooLong, "text"), EPhonePasswordTooLong);
  EXPECT_THROW(PhoneCipher::Decrypt(tooLong, "4142"), EPhonePasswordTooLong);
  EXPECT_FALSE(PhoneCipher::IsUsablePassword(tooLong));
  EXPECT_FALSE(PhoneCipher::IsUsablePassword(""));
  EXPECT_TRUE(PhoneCipher::IsUsablePassword(QString(85, u'€')));
}

TEST(PhoneCipher, HexadecimalTextIsReadAsThePhoneWritesIt)
{
  // A trailing "H" is ignored, so "A1H" is 10 * 16 + 1 = 161. One bad character makes the whole
  // number 0, as in "g1" and "1 2".
  const std::vector<std::pair<QString, int64_t>> numbers = {{"A1H", 161}, {"a1", 161}, {"g1", 0}, {"", 0},
                                                            {"FF", 255},  {"0", 0},    {"1 2", 0}};
  for (const auto& [text, value] : numbers)
    EXPECT_EQ(HexToInt(text), value) << text.toStdString();
  // Expected values with a zero byte are built with an explicit length, since a plain literal
  // would end at the zero. In the row with the ligature, the pair reads as "FF1", and the low byte
  // of 0xFF1 is F1.
  const std::vector<std::pair<QString, QByteArray>> texts = {
    {"414243", "ABC"},
    {"41x2", QByteArray("A\0", 2)},  // a bad pair reads 0
    {"414", "A\x04"},                // a last single character is a byte alone
    {"6a6B", "jk"},
    {"4H4h", "\x04\x04"},           // the trailing "H" of a pair
    {"41HH", QByteArray("A\0", 2)},
    {"41h", QByteArray("A\0", 2)},
    {QString("1") + QChar(0) + "41", QByteArray("\0A", 2)},
    // Upper case that is longer than the character: "\uFB00" is "FF".
    {QString(QChar(0xFB00)) + "1", "\xF1"},
    {QString(QChar(0xE9)) + "1", QByteArray("\0", 1)},
  };
  for (const auto& [text, bytes] : texts)
    EXPECT_EQ(HexToBytes(text), bytes) << text.toStdString();
}
}
