#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstring>

// Devices that hand out their bytes less obligingly than a buffer, as pipes, sockets and
// damaged files do, for the readers that must cope with them.
namespace ZelkTest
{
// A read-only device that cannot tell how much is left: sequential, with no size, and it hands
// out at most Chunk bytes per read.
class TTrickleDevice : public QIODevice
{
public:
  explicit TTrickleDevice(QByteArray Bytes, qint64 Chunk = 3) : FBytes(std::move(Bytes)), FChunk(Chunk)
  {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return true; }
  qint64 Delivered() const { return FDelivered; }  // bytes read so far

protected:
  qint64 readData(char* Data, qint64 MaxSize) override
  {
    const qint64 N = std::min({MaxSize, FChunk, FBytes.size() - FDelivered});
    std::memcpy(Data, FBytes.constData() + FDelivered, N);
    FDelivered += N;
    return N;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FBytes;
  qint64 FChunk;
  qint64 FDelivered = 0;
};

// A read-only buffer holding Bytes, for a reader that takes a device.
class TReadBuffer : public QBuffer
{
public:
  explicit TReadBuffer(const QByteArray& Bytes)
  {
    setData(Bytes);
    open(QIODevice::ReadOnly);
  }
};

// The bytes Write(QIODevice&) writes to a fresh buffer, as a writer of a stream form makes them.
template <typename TWrite>
QByteArray WrittenBytes(TWrite&& Write)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Write(Buffer);
  return Buffer.data();
}

// A read-only buffer that announces Size bytes but holds only Bytes, like a file cut short
// while it is read.
class TShortDevice : public QBuffer
{
public:
  TShortDevice(const QByteArray& Bytes, qint64 Size) : FSize(Size)
  {
    setData(Bytes);
    open(QIODevice::ReadOnly);
  }
  qint64 size() const override { return FSize; }

private:
  qint64 FSize;
};
}
