#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

#include "platform/core/Exception.h"

// The encrypted files of the cloud store: a 16-byte check value, MD5 of the password's UTF-8
// bytes, followed by the content in AES-256-CBC with the key SHA-256 of the same bytes, a zero
// initialisation vector and PKCS#7 padding. Neither salt nor random IV: every copy of the program
// that ever wrote such a file must read it, so the form stays as it is (docs/CLOUD.md).
ZELK_DECLARE_EXCEPTION(ECloudCipher, Exception)

namespace CloudCipher
{
// The encrypted file of Source's bytes (from its position to its end), made as it is read, so
// that an upload needs no copy of it: read-only, its size known from the start, rewound only
// to its beginning. A thread of its own encrypts a few pieces ahead of the reader, so that the
// cipher works while the connection sends. Source belongs to that thread while the reader lives.
class TEncryptingReader : public QIODevice
{
public:
  TEncryptingReader(QIODevice& Source, const QString& Password);
  ~TEncryptingReader() override;

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 Position) override;

protected:
  qint64 readData(char* Data, qint64 MaxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  struct TPipe;
  void Start();
  void Stop();

  QIODevice& FSource;
  QString FPassword;
  qint64 FSourceStart;
  qint64 FPlainSize;
  std::unique_ptr<TPipe> FPipe;
  QByteArray FPiece;  // taken from the pipe, not yet read
  qsizetype FPiecePos = 0;
};

// The check value stored in front of a file made with Password.
QByteArray CheckValue(const QString& Password);

// Writes the check value and the encrypted bytes of Source, from its position to its end, to
// Dest, which is emptied first.
void EncryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password);

// Decrypts the bytes of Source after its check value into Dest at Dest's position; Password must
// be the one the check value was made of (PasswordMatches). A cipher part that is no whole number
// of blocks, or a damaged last block, raises ECloudCipher and writes nothing.
void DecryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password);

// Whether Header (the first 16 bytes of a file) is the check value of Password. A file shorter
// than the check value matches no password.
bool PasswordMatches(const QByteArray& Header, const QString& Password);
}
