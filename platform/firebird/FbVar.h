#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include <firebird/Interface.h>

#include "platform/firebird/FbBlob.h"

class QIODevice;
class TFbSQL;

// A value of a message as the value hooks see it: the type without its nullable bit, the
// declared length, the data and the null indicator. Text (452) is SQLLen bytes at SQLData;
// varying text (448) is a 2-byte little-endian count at SQLData and the bytes after it.
struct TFbSQLVar
{
  unsigned SQLType = 0;
  unsigned SQLLen = 0;
  unsigned char* SQLData = nullptr;
  const short* SQLInd = nullptr;
  bool IsNull() const { return SQLInd && *SQLInd == -1; }
};

// How a value of a message is laid out and typed, as the statement's preparation describes it:
// also what a statement needs to read rows of a select that another statement prepared.
struct TFbColumn
{
  QString Name;
  unsigned Type = 0;
  int SubType = 0;
  int Scale = 0;
  unsigned Length = 0;
  unsigned CharSet = 0;
  unsigned Offset = 0;
  unsigned NullOffset = 0;
};

// The client's type codes of message values (without the nullable bit).
namespace FbType
{
constexpr unsigned Varying = 448;
constexpr unsigned Text = 452;
constexpr unsigned Double = 480;
constexpr unsigned Float = 482;
constexpr unsigned Timestamp = 510;
constexpr unsigned Blob = 520;
constexpr unsigned Short = 500;
constexpr unsigned Long = 496;
constexpr unsigned Time = 560;
constexpr unsigned Date = 570;
constexpr unsigned Int64 = 580;
constexpr unsigned Boolean = 32764;
constexpr unsigned Null = 32766;
}

// One parameter or one result column of a statement.
//
// A parameter keeps the value it was given until the next execution builds the message from
// it: text goes out as fixed-length text of its exact byte length, numbers as 64-bit integers
// or doubles, date-times as time stamps, content of blob parameters is written to a new blob
// when the statement runs. An unassigned parameter is NULL, and so is a blob parameter given
// empty content, as text or from a stream.
//
// A column reads the current row of its statement. Blob columns are read whole.
class TFbVar
{
public:
  TFbVar(TFbSQL* owner, int index, bool isParam);
  // Wipes the parameter's value, which may be a secret before its encryption.
  ~TFbVar();

  const QString& Name() const { return FColumn.Name; }
  int Index() const { return FIndex; }
  unsigned SQLType() const { return FColumn.Type; }
  unsigned SQLLen() const { return FColumn.Length; }

  bool IsNull() const;
  int32_t AsInteger() const { return static_cast<int32_t>(AsInt64()); }
  int64_t AsInt64() const;
  double AsDouble() const;
  // The value's bytes: text as stored, a blob's whole content, numbers as decimal text.
  QByteArray AsBytes() const;
  // Text decoded in the program's plain code page, or from UTF-8.
  QString AsString() const;
  QString AsUTF8String() const;
  // A TIMESTAMP as stored; a DATE at midnight; a TIME on the day 1899-12-30.
  ISC_TIMESTAMP AsTimestamp() const;
  // Appends a blob's content (or a text value's bytes) to the stream; NULL writes nothing.
  void SaveToStream(QIODevice& stream) const;
  // A blob's content in pieces (decoded as a whole content would be), so that a large value is
  // never whole in memory; a text value's bytes at once; NULL gives nothing.
  void ReadPieces(const TFbBlob::TPieceSink& sink) const;

  void Clear();
  void SetAsInteger(int32_t value) { SetAsInt64(value); }
  void SetAsInt64(int64_t value);
  void SetAsDouble(double value);
  void SetAsBytes(const QByteArray& value);
  void SetAsString(const QString& value);
  void SetAsUTF8String(const QString& value);
  void SetAsTimestamp(const ISC_TIMESTAMP& value);
  // Content for a blob parameter, read from the stream's start; an absent or empty stream
  // makes the parameter NULL.
  void LoadFromStream(QIODevice* stream);
  // Content for a blob parameter that the statement streams from the device's start to its end
  // in pieces when it runs, coded as LoadFromStream's would be; the device stays readable until
  // then. An empty device makes the parameter NULL, and so does a statement that ran: the device
  // is let go once its content is in the database.
  void LoadFromDevice(std::shared_ptr<QIODevice> device);

private:
  friend class TFbSQL;

  enum class TKind
  {
    Null,
    Int64,
    Double,
    Text,
    BlobContent,
    Timestamp
  };

  void SetMetadata(Firebird::IMessageMetadata* meta, unsigned index);
  void SetRaw(unsigned type, int scale, const unsigned char* data);
  const unsigned char* Data() const;
  void CheckParam() const;

  TFbSQL* FOwner;
  int FIndex;
  bool FIsParam;
  TFbColumn FColumn;

  // Parameter value.
  TKind FKind = TKind::Null;
  int64_t FInt = 0;
  double FDouble = 0;
  ISC_TIMESTAMP FTimestamp{};
  QByteArray FBytes;
  std::shared_ptr<QIODevice> FDevice;  // content streamed when the statement runs
};
