#include "foundation/crypto/ProtectedValues.h"

#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Every test names its own machine secret and puts the default back afterwards.
class ProtectedValues : public ::testing::Test
{
protected:
  void SetUp() override { UseMachine("4f1c2e0b9a8d47e6b3c5d2e1f0a9b8c7"); }
  void TearDown() override { SetCryptKeySource(DefaultCryptKeySource()); }

  void UseMachine(const QByteArray& id)
  {
    const QString file = Dir.File(QStringLiteral("machine-id-") + QString::fromLatin1(id.left(8)));
    ZelkTest::WriteFile(file, id + "\n");
    SetCryptKeySource({file, QString()});
  }

  ZelkTest::TempDir Dir;
};
}

TEST_F(ProtectedValues, RoundTripsInUpperCaseHexadecimal)
{
  const QByteArray bytes("server user|pa\xA7ss", 17);
  const QByteArray hex = CryptString(bytes);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(QString::fromLatin1(hex)).hasMatch());
  // nonce (12) + value + tag (16), two digits a byte
  EXPECT_EQ(hex.size(), 2 * (12 + bytes.size() + 16));
  EXPECT_EQ(DecryptString(hex), bytes);
  EXPECT_EQ(DecryptString(hex.toLower()), bytes);
  EXPECT_EQ(DecryptString(hex + "F"), bytes); // a last odd digit is ignored

  const QString text = QString::fromUtf8("nutzer@example.org|Grüße 東京");
  EXPECT_EQ(DecryptString(CryptString(text)), text);
  // Encryption uses a fresh nonce each time; both forms decrypt.
  EXPECT_NE(CryptString(bytes), hex);
}

TEST_F(ProtectedValues, EmptyValues)
{
  EXPECT_TRUE(CryptString(QByteArray()).isEmpty());
  EXPECT_TRUE(CryptString(QString()).isEmpty());
  EXPECT_TRUE(DecryptString(QByteArray()).isEmpty());
  EXPECT_TRUE(DecryptString(QString()).isEmpty());
}

// A stored value that was altered, cut, made of non-digits or written on another machine
// reads as empty.
TEST_F(ProtectedValues, ValuesThatFailTheCheckReadAsEmpty)
{
  const QByteArray hex = CryptString(QByteArray("admin|secret"));
  QByteArray flippedNonce = hex, flippedBody = hex, flippedTag = hex;
  flippedNonce[0] = flippedNonce[0] == '0' ? '1' : '0';
  flippedBody[30] = flippedBody[30] == '0' ? '1' : '0';
  flippedTag[hex.size() - 1] = flippedTag[hex.size() - 1] == '0' ? '1' : '0';
  for (const QByteArray& bad : {flippedNonce, flippedBody, flippedTag, hex.left(hex.size() - 2), hex.left(40),
                                QByteArray(hex.size(), 'x'), QByteArray("00")})
    EXPECT_TRUE(DecryptString(bad).isEmpty()) << bad.constData();

  UseMachine("0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a");
  EXPECT_TRUE(DecryptString(hex).isEmpty());
  QByteArray login = "kept", password = "kept";
  DecryptLoginPass(hex, login, password);
  EXPECT_TRUE(login.isEmpty());
  EXPECT_EQ(password, "kept");
}

TEST_F(ProtectedValues, LoginAndPassword)
{
  struct TCase
  {
    QString Stored, Login, Password;
  };
  const TCase cases[] = {
    {QStringLiteral("user|pass"), QStringLiteral("user"), QStringLiteral("pass")},
    {QStringLiteral("user|pa|ss"), QStringLiteral("user"), QStringLiteral("pa|ss")},
    {QStringLiteral("|pass"), QString(), QStringLiteral("pass")},
    {QStringLiteral("user|"), QStringLiteral("user"), QString()},
    {QStringLiteral("user only"), QStringLiteral("user only"), QStringLiteral("untouched")},
  };
  for (const auto& c : cases)
  {
    QString login = QStringLiteral("untouched"), password = QStringLiteral("untouched");
    DecryptLoginPass(CryptString(c.Stored), login, password);
    EXPECT_EQ(login, c.Login) << qPrintable(c.Stored);
    EXPECT_EQ(password, c.Password) << qPrintable(c.Stored);

    QByteArray login8 = "untouched", password8 = "untouched";
    DecryptLoginPass(CryptString(c.Stored.toLatin1()), login8, password8);
    EXPECT_EQ(login8, c.Login.toLatin1()) << qPrintable(c.Stored);
    EXPECT_EQ(password8, c.Password.toLatin1()) << qPrintable(c.Stored);
  }
}

TEST_F(ProtectedValues, MachineNumberFollowsTheMachine)
{
  const uint32_t first = GetCryptKey();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(GetCryptKey(), first);
  UseMachine("0d9e8f7a6b5c4d3e2f1a0b9c8d7e6f5a");
  EXPECT_NE(GetCryptKey(), first);
}

// Without a machine id the per-user key file is made once, private to the user, and used
// from then on; a key file that is not ours gives no key rather than being replaced.
TEST_F(ProtectedValues, KeyFileWhenTheMachineIdIsMissing)
{
  const QString keyFile = Dir.File(QStringLiteral("config/ZELK Vault/machine.key"));
  SetCryptKeySource({Dir.File(QStringLiteral("no-such-machine-id")), keyFile});
  const QByteArray hex = CryptString(QByteArray("login|pass"));
  ASSERT_FALSE(hex.isEmpty());
  struct stat info{};
  ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);

  // A later run (the cached key forgotten) reads the same file.
  SetCryptKeySource({QString(), keyFile});
  EXPECT_EQ(DecryptString(hex), "login|pass");

  // An empty machine id counts as missing.
  const QString emptyId = Dir.File(QStringLiteral("empty-machine-id"));
  ZelkTest::WriteFile(emptyId, "\n");
  SetCryptKeySource({emptyId, keyFile});
  EXPECT_EQ(DecryptString(hex), "login|pass");

  const QString foreign = Dir.File(QStringLiteral("foreign.key"));
  ZelkTest::WriteFile(foreign, "not a key");
  SetCryptKeySource({QString(), foreign});
  EXPECT_TRUE(CryptString(QByteArray("x")).isEmpty());
  EXPECT_EQ(GetCryptKey(), 0u);
  EXPECT_EQ(ZelkTest::ReadFile(foreign), "not a key");
}
