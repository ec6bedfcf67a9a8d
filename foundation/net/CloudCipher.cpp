/*
 * Encrypts and decrypts streams with a password, in one go or piece by piece while a device is
 * being read. A caller who decrypts reads the 16-byte check value, tests it with PasswordMatches
 * and hands over the source standing just behind it. TEncryptingReader yields the same bytes as
 * EncryptFile, but its thread fills a short queue that readData empties. The queue and its flags
 * are shared under one lock, while the piece being read belongs to the reader alone. Rewinding
 * ends the thread and starts a new one.
 */
#include "foundation/net/CloudCipher.h"

#include <QBuffer>
#include <QFileDevice>
#include <QScopeGuard>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace
{
constexpr qint64 CheckSize = 16;
constexpr qint64 BlockSize = 16;
constexpr qint64 ChunkSize = 1 << 20;
// An upload encrypts in smaller pieces, so that the server works while the next one is made.
constexpr qint64 ReaderChunkSize = 1 << 16;

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result has the length of the hash: 16 bytes for MD5, which is CheckSize, and 32 for SHA-256,
// which is the key length of AES-256.
QByteArray Digest(const QByteArray& Bytes, const EVP_MD* Type)
{
  unsigned char Value[EVP_MAX_MD_SIZE];
  unsigned int Size = 0;
  if (!EVP_Digest(Bytes.constData(), size_t(Bytes.size()), Value, &Size, Type, nullptr))
    throw ECloudCipher(QStringLiteral("The hash could not be computed"));
  return QByteArray(reinterpret_cast<const char*>(Value), int(Size));
}

// The key lives only while one file is made or read, and is wiped when it goes.
struct TKey
{
  explicit TKey(const QString& Password) : Bytes(Digest(Password.toUtf8(), EVP_sha256())) {}
  ~TKey() { OPENSSL_cleanse(Bytes.data(), size_t(Bytes.size())); }
  QByteArray Bytes;
};

// Key may be wiped on return because the initialised context keeps its own expanded form of it.
// Padding stays on, as OpenSSL sets it by default.
TCipherCtx NewCipher(const QString& Password, bool Encrypt)
{
  TCipherCtx Ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const TKey Key(Password);
  const unsigned char IV[BlockSize] = {};
  if (!Ctx || EVP_CipherInit_ex(Ctx.get(), EVP_aes_256_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(Key.Bytes.constData()), IV, Encrypt ? 1 : 0) != 1)
    throw ECloudCipher(QStringLiteral("AES engine initialization failure"));
  return Ctx;
}

// A size of 0 is normal, since the cipher holds back an incomplete block. A write of fewer bytes
// than asked counts as a failure.
void Write(QIODevice& Dest, const char* Data, qint64 Size)
{
  if (Size > 0 && Dest.write(Data, Size) != Size)
    throw ECloudCipher(QStringLiteral("The file could not be written: ") + Dest.errorString());
}

// Buffers and files are emptied; a device of another kind is only rewound.
void Truncate(QIODevice& Dest)
{
  if (auto* Buffer = qobject_cast<QBuffer*>(&Dest))
    Buffer->buffer().clear();
  else if (auto* File = qobject_cast<QFileDevice*>(&Dest))
    File->resize(0);
  Dest.seek(0);
}

// Runs the cipher over Source from its position to its end into Dest.
void Run(EVP_CIPHER_CTX* Ctx, QIODevice& Source, QIODevice& Dest)
{
  QByteArray In(ChunkSize, Qt::Uninitialized);
  // One update can return up to a block more than it was given, because bytes held back from the
  // call before come out with it.
  QByteArray Out(ChunkSize + BlockSize, Qt::Uninitialized);
  auto* OutBytes = reinterpret_cast<unsigned char*>(Out.data());
  for (;;)
  {
    const qint64 Got = Source.read(In.data(), ChunkSize);
    if (Got < 0)
      throw ECloudCipher(QStringLiteral("The file could not be read: ") + Source.errorString());
    if (Got == 0)
      break;
    int Made = 0;
    if (EVP_CipherUpdate(Ctx, OutBytes, &Made, reinterpret_cast<const unsigned char*>(In.constData()), int(Got)) != 1)
      throw ECloudCipher(QStringLiteral("Invalid content"));
    Write(Dest, Out.constData(), Made);
  }
  int Made = 0;
  // Encrypting, this writes the last, padded block; decrypting, it checks the padding and fails
  // when that is wrong.
  if (EVP_CipherFinal_ex(Ctx, OutBytes, &Made) != 1)
    throw ECloudCipher(QStringLiteral("Invalid content"));
  Write(Dest, Out.constData(), Made);
}
}

namespace CloudCipher
{
QByteArray CheckValue(const QString& Password)
{
  return Digest(Password.toUtf8(), EVP_md5());
}

bool PasswordMatches(const QByteArray& Header, const QString& Password)
{
  // Callers must cut the header to 16 bytes: a longer one gives false even when it begins with the
  // right value.
  return Header.size() == CheckSize && Header == CheckValue(Password);
}

void EncryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password)
{
  // The cipher is made before Dest is emptied, so a failed initialisation leaves the old content
  // in place.
  const TCipherCtx Ctx = NewCipher(Password, true);
  Truncate(Dest);
  const QByteArray Check = CheckValue(Password);
  Write(Dest, Check.constData(), Check.size());
  Run(Ctx.get(), Source, Dest);
}

void DecryptFile(QIODevice& Source, QIODevice& Dest, const QString& Password)
{
  // Counts from the current position, so Source must already stand behind the check value. A file
  // of 48 bytes leaves 32, which is accepted; one of 40 leaves 24, which is refused.
  const qint64 Size = Source.size() - Source.pos();
  if (Size % BlockSize != 0)
    throw ECloudCipher(QStringLiteral("Wrong stream size - must be multiple of 16"));
  // A check value with nothing behind it is taken as empty content. The cipher would reject it, as
  // even empty content encrypts to one block of padding.
  if (Size == 0)
    return;
  const TCipherCtx Ctx = NewCipher(Password, false);
  // The plain bytes are held until the padding proved right, so that a damaged file leaves
  // Dest as it was.
  QBuffer Plain;
  // Holds the whole decrypted content in memory until it is written.
  Plain.open(QIODevice::WriteOnly);
  Run(Ctx.get(), Source, Plain);
  Write(Dest, Plain.data().constData(), Plain.data().size());
}
}

namespace CloudCipher
{
// The pieces the encrypting thread has made and the reader not yet taken, at most MaxAhead.
struct TEncryptingReader::TPipe
{
  // With pieces of about 64 KiB, some 256 KiB wait here at most, however large the source is.
  static constexpr size_t MaxAhead = 4;
  std::mutex Lock;
  // Serves both directions: the thread waits on it for room, the reader for a piece.
  std::condition_variable Changed;
  std::deque<QByteArray> Pieces;
  bool Finished = false;  // the last piece is in
  bool Stop = false;
  // Empty at a normal end; readData tells the two endings apart by it.
  QString Error;
  std::thread Thread;
};

TEncryptingReader::TEncryptingReader(QIODevice& Source, const QString& Password)
  : FSource(Source), FPassword(Password), FSourceStart(Source.pos()), FPlainSize(Source.size() - Source.pos())
{
  // Encrypting begins at once, but the device itself is not opened here: the caller must open it
  // before reading.
  Start();
}

TEncryptingReader::~TEncryptingReader()
{
  // The thread uses members of this object, so it must have ended before they go. Destroying a
  // std::thread that was not joined would also end the program.
  Stop();
}

qint64 TEncryptingReader::size() const
{
  // Padding adds 1 to 16 bytes. 100 plain bytes give 16 + 7 * 16 = 128, while 160 give 16 + 11 *
  // 16 = 192, because a whole number of blocks gets a full block more.
  return CheckSize + (FPlainSize / BlockSize + 1) * BlockSize;
}

void TEncryptingReader::Start()
{
  FSource.seek(FSourceStart);
  // The check value serves as the first piece, so it is read before anything from the pipe.
  FPiece = CheckValue(FPassword);
  FPiecePos = 0;
  FPipe = std::make_unique<TPipe>();
  // The cipher is made in the capture, on the calling thread, where its exception can still be
  // caught; one leaving the thread function would end the program. The bare pipe pointer holds
  // because Stop joins the thread before it frees the pipe.
  FPipe->Thread = std::thread([this, Pipe = FPipe.get(), Ctx = NewCipher(FPassword, true)] {
    QByteArray In(ReaderChunkSize, Qt::Uninitialized);
    for (;;)
    {
      const qint64 Got = FSource.read(In.data(), ReaderChunkSize);
      QByteArray Out(std::max<qint64>(Got, 0) + BlockSize, Qt::Uninitialized);
      auto* OutBytes = reinterpret_cast<unsigned char*>(Out.data());
      int Made = 0;
      const bool Last = Got <= 0;
      // Reading and encrypting happen before the lock is taken, so the reader can go on emptying
      // the queue meanwhile.
      const bool Ok = Got < 0 ? false
                      : Last  ? EVP_EncryptFinal_ex(Ctx.get(), OutBytes, &Made) == 1
                              : EVP_EncryptUpdate(Ctx.get(), OutBytes, &Made,
                                                  reinterpret_cast<const unsigned char*>(In.constData()), int(Got)) == 1;
      Out.resize(Made);
      std::unique_lock Guard(Pipe->Lock);
      Pipe->Changed.wait(Guard, [Pipe] { return Pipe->Stop || Pipe->Pieces.size() < TPipe::MaxAhead; });
      if (Pipe->Stop)
        return;
      if (!Ok)
        Pipe->Error = Got < 0 ? FSource.errorString() : QStringLiteral("Invalid content");
      else
        Pipe->Pieces.push_back(std::move(Out));
      // Set under the same lock as the last piece or the error, so the reader cannot see the end
      // without them.
      Pipe->Finished = Last || !Ok;
      Pipe->Changed.notify_all();
      if (Pipe->Finished)
        return;
    }
  });
}

void TEncryptingReader::Stop()
{
  if (!FPipe)
    return;
  {
    // Setting the flag under the lock keeps the thread from missing it between testing its
    // condition and falling asleep.
    std::lock_guard Guard(FPipe->Lock);
    FPipe->Stop = true;
  }
  FPipe->Changed.notify_all();
  FPipe->Thread.join();
  FPipe.reset();
}

bool TEncryptingReader::seek(qint64 Position)
{
  if (Position != 0)
    return false;
  // The old thread must be gone before Start moves Source, which both would otherwise use at once.
  Stop();
  Start();
  return QIODevice::seek(0);
}

qint64 TEncryptingReader::readData(char* Data, qint64 MaxSize)
{
  qint64 Done = 0;
  while (Done < MaxSize)
  {
    if (FPiecePos == FPiece.size())
    {
      std::unique_lock Guard(FPipe->Lock);
      FPipe->Changed.wait(Guard, [this] { return !FPipe->Pieces.empty() || FPipe->Finished; });
      // Waiting pieces come first, so an error shows only after the bytes made before it were
      // delivered.
      if (FPipe->Pieces.empty())
      {
        if (FPipe->Error.isEmpty())
          break;
        setErrorString(FPipe->Error);
        // Bytes already copied are returned first; the next call comes back here with none and
        // reports the error.
        return Done > 0 ? Done : -1;
      }
      FPiece = std::move(FPipe->Pieces.front());
      FPipe->Pieces.pop_front();
      FPiecePos = 0;
      FPipe->Changed.notify_all();
      // The new piece may be empty and is tested again: a source of 10 bytes yields nothing until
      // the padding completes its block.
      continue;
    }
    const qint64 Take = std::min<qint64>(MaxSize - Done, FPiece.size() - FPiecePos);
    memcpy(Data + Done, FPiece.constData() + FPiecePos, size_t(Take));
    FPiecePos += Take;
    Done += Take;
  }
  return Done;
}
}
