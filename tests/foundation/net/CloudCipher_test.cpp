/*
 * Checks the encrypted cloud file format in both directions, using the openssl tool as an
 * independent second implementation. A file is the 16-byte MD5 of the password, then the content
 * in AES-256-CBC with the password's SHA-256 as key. Encrypt goes through CloudCipher::EncryptFile
 * and Decrypt through TWebDAV::DecryptStream, which compares the check value and asks the client's
 * handler when it differs. TEncryptingReader must yield the same bytes as EncryptFile while it is
 * being read.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QProcess>

#include "TestSupport.h"
#include "foundation/net/CloudCipher.h"
#include "foundation/net/WebDAV.h"

using namespace ZelkTest;

namespace
{
// The umlaut takes two bytes in UTF-8, so hashing the password in another encoding gives another
// key and check value.
const QString Password = QStringLiteral("pässwort");

// A function that returns a value cannot use ASSERT, so after a failure the test goes on with
// whatever the tool wrote.
QByteArray Openssl(const QStringList& Arguments, const QByteArray& Input)
{
  QProcess Process;
  Process.start("openssl", Arguments);
  Process.write(Input);
  // The tool reads its input to the end; without closing the channel it would wait until the time
  // is up.
  Process.closeWriteChannel();
  EXPECT_TRUE(Process.waitForFinished(10000));
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return Process.readAllStandardOutput();
}

QString KeyHex(const QString& Text)
{
  return QString::fromLatin1(QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// -K hands over the key itself, so the tool derives none from a password. The 32 hexadecimal
// digits of the IV are 16 bytes, one AES block.
QStringList CbcArguments(const QString& Text, bool Decrypt)
{
  return {"enc", Decrypt ? "-d" : "-e", "-aes-256-cbc", "-K", KeyHex(Text), "-iv", QString(32, '0')};
}

QByteArray Encrypt(const QByteArray& Plain, const QString& Text)
{
  QBuffer Source, Dest;
  Source.setData(Plain);
  Source.open(QIODevice::ReadOnly);
  Dest.open(QIODevice::ReadWrite);
  CloudCipher::EncryptFile(Source, Dest, Text);
  return Dest.data();
}

// Decrypts File with the client's password and handler; the answer and what was written.
std::pair<bool, QByteArray> Decrypt(TWebDAV& Client, const QByteArray& File)
{
  QBuffer Source, Dest;
  Source.setData(File);
  Source.open(QIODevice::ReadOnly);
  Dest.open(QIODevice::ReadWrite);
  // False means the handler cancelled. A wrong password without a handler and a damaged file throw
  // instead, and the exception passes through to the test.
  const bool Done = Client.DecryptStream(Source, Dest);
  return {Done, Dest.data()};
}
}

TEST(CloudCipherTest, FilesMatchTheOpensslToolBothWays)
{
  // The size is 16 for the check value plus the content padded to the next full block. Padding is
  // added even when the content fits: 16 bytes become 32, so the file has 48.
  const struct
  {
    int Plain;
    int File;
  } Cases[] = {{0, 32}, {15, 32}, {16, 48}, {17, 48}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Plain);
    const QByteArray Plain(Case.Plain, 'x');
    const QByteArray File = Encrypt(Plain, Password);
    ASSERT_EQ(File.size(), Case.File);
    const QByteArray Md5 = Openssl({"dgst", "-md5", "-binary"}, Password.toUtf8());
    EXPECT_EQ(File.left(16), Md5);
    // The tool fails on bad padding, so this checks the padding along with the content.
    EXPECT_EQ(Openssl(CbcArguments(Password, true), File.mid(16)), Plain);

    // A file the tool made, with the check value in front, reads here.
    const QByteArray Foreign = Md5 + Openssl(CbcArguments(Password, false) << "-nosalt", Plain);
    TWebDAV Client;
    Client.SetEncryptionPassword(Password);
    EXPECT_EQ(Decrypt(Client, Foreign), std::make_pair(true, Plain));
  }
}

TEST(CloudCipherTest, TheEmptyPasswordIsAKeyLikeAnyOther)
{
  const QByteArray File = Encrypt("secret", "");
  EXPECT_EQ(File.left(16), QCryptographicHash::hash({}, QCryptographicHash::Md5));
  EXPECT_EQ(Openssl(CbcArguments("", true), File.mid(16)), "secret");
  // No password is set on this client, so its initial one has to match the file.
  TWebDAV Client;
  EXPECT_EQ(Decrypt(Client, File), std::make_pair(true, QByteArray("secret")));
}

TEST(CloudCipherTest, AWrongPasswordAsksTheHandlerUntilItMatchesOrIsCancelled)
{
  const QByteArray File = Encrypt("content", Password);
  {
    TWebDAV Client;
    Client.SetEncryptionPassword("old");
    // The inner catch checks the message and throws again, so that EXPECT_THROW can check the
    // type.
    EXPECT_THROW(
      {
        try
        {
          Decrypt(Client, File);
        }
        catch (const EWebDAV& E)
        {
          EXPECT_EQ(E.Message(), "Wrong password");
          throw;
        }
      },
      EWebDAV);
  }
  // The handler is asked again while its answers are wrong.
  const struct
  {
    // Used up in order, one for each time the handler is asked; "unused" stands behind a cancel
    // and must not be reached.
    QStringList Answers;  // "" cancels
    bool Done;
    QByteArray Written;
    int Asked;
  } Cases[] = {
    {{"", "unused"}, false, {}, 1},
    {{"still wrong", Password}, true, "content", 2},
    {{"still wrong", ""}, false, {}, 2},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Answers.join('|').toStdString());
    TWebDAV Client;
    Client.SetEncryptionPassword("old");
    int Asked = 0;
    Client.OnWrongEncryptionPassword = [&](TWebDAV* Sender, bool& Cancel) {
      // Past the end of the list value() gives an empty string, so one question too many cancels
      // instead of reading out of range, and the count of Asked then fails.
      const QString Answer = Case.Answers.value(Asked++);
      Cancel = Answer.isEmpty();
      Sender->SetEncryptionPassword(Answer);
    };
    EXPECT_EQ(Decrypt(Client, File), std::make_pair(Case.Done, Case.Written));
    EXPECT_EQ(Asked, Case.Asked);
  }
}

TEST(CloudCipherTest, DamagedFilesAreRefusedAndWriteNothing)
{
  // 40 bytes are padded to 48, which makes a file of 64 with the check value; cut by 3 it is 61,
  // no multiple of 16.
  const QByteArray Good = Encrypt(QByteArray(40, 'a'), Password);
  QByteArray BadPadding = Good;
  // Changing one encrypted byte scrambles its whole block on decryption, and with it the padding.
  // Key and IV are fixed, so the result is the same on each run.
  BadPadding[BadPadding.size() - 1] = char(BadPadding.at(BadPadding.size() - 1) ^ 0x55);
  const struct
  {
    const char* Name;
    QByteArray File;
    QString Error;
  } Cases[] = {
    {"cut inside a block", Good.left(Good.size() - 3), "Wrong stream size - must be multiple of 16"},
    {"last block damaged", BadPadding, "Invalid content"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TWebDAV Client;
    Client.SetEncryptionPassword(Password);
    QBuffer Source, Dest;
    Source.setData(Case.File);
    Source.open(QIODevice::ReadOnly);
    Dest.open(QIODevice::ReadWrite);
    try
    {
      Client.DecryptStream(Source, Dest);
      ADD_FAILURE() << "no error";
    }
    catch (const Exception& E)
    {
      EXPECT_EQ(E.Message(), Case.Error);
    }
    // The blocks before the damaged one decrypt well, yet they must not reach the destination
    // either.
    EXPECT_TRUE(Dest.data().isEmpty());
  }
  // A file of the check value alone is empty content.
  TWebDAV Client;
  // Encrypting empty content gives 32 bytes, but the shorter form without a padding block has to
  // be accepted too.
  Client.SetEncryptionPassword(Password);
  EXPECT_EQ(Decrypt(Client, Good.left(16)), std::make_pair(true, QByteArray()));
}

TEST(CloudCipherTest, TheReaderMakesTheSameFileAsItIsReadAndAgainAfterARewind)
{
  for (const int Size : {0, 15, 16, 17, 70000, 200001})
  {
    SCOPED_TRACE(Size);
    QByteArray Plain(Size, Qt::Uninitialized);
    for (int I = 0; I < Size; ++I)
      Plain[I] = char(I * 31 + 7);
    const QByteArray Whole = Encrypt(Plain, Password);
    QBuffer Source;
    Source.setData("skipped" + Plain);
    Source.open(QIODevice::ReadOnly);
    // The reader starts at the source's current position, so the seven bytes of "skipped" must not
    // appear in its output or its size.
    Source.seek(7);
    CloudCipher::TEncryptingReader Reader(Source, Password);
    ASSERT_TRUE(Reader.open(QIODevice::ReadOnly));
    // The full size has to be known before the first read.
    EXPECT_EQ(Reader.size(), Whole.size());
    // Read in odd pieces, as a transfer does.
    QByteArray Read;
    char Piece[1000];
    qint64 Got;
    // 997 is 62 blocks and 5 bytes, so reads end inside a block and the reader must keep the rest
    // for the next one.
    while ((Got = Reader.read(Piece, 997)) > 0)
      Read.append(Piece, Got);
    EXPECT_EQ(Read, Whole);
    // The rewind has to return the source to position 7, not to its beginning, and start the
    // encryption afresh.
    ASSERT_TRUE(Reader.seek(0));
    EXPECT_EQ(Reader.readAll(), Whole);
    EXPECT_FALSE(Reader.seek(5)) << "only a rewind to the start";
  }
}
