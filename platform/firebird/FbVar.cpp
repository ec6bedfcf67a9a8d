/*
 * Holds one value of a statement's message and converts it between the database's types and the
 * program's. A column keeps no value: its getters decode the owner's output buffer at the offsets
 * SetMetadata stored, so they answer for the row that is in it at that moment. A parameter keeps
 * its value itself, in the field that FKind selects. The getters test for NULL first and answer
 * zero or empty for it; a type with no conversion to the wanted one raises an error. The setters
 * refuse columns.
 */
#include "platform/firebird/FbVar.h"

#include "platform/core/ProcessHardening.h"

#include "platform/firebird/FbBlob.h"
#include "platform/firebird/FbDatabase.h"
#include "platform/firebird/FbSQL.h"

#include <QDate>
#include <QIODevice>
#include <cmath>
#include <cstring>

namespace
{
// 1899-12-30 as a day of the client's date form (days since 1858-11-17): the day a TIME
// value is read on, as the program's date-times count from it.
constexpr int DayZero = 15018;

// Exponents of 0 or less give 1, and those above 18 stop at 10^18, the largest power of ten an
// int64_t holds.
int64_t PowerOf10(int exponent)
{
  int64_t value = 1;
  for (int i = 0; i < exponent && i < 18; ++i)
    value *= 10;
  return value;
}

// Copies the value out, since reading through a cast pointer would require an address aligned for
// T.
template <typename T>
T ReadAt(const unsigned char* data)
{
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

// Writes a stored integer as exact decimal text, without passing through a double. A scale of -2
// puts the point before the last two digits: 1234 gives 12.34. A positive scale multiplies: 12
// with scale 2 gives 1200.
QByteArray ScaledText(int64_t value, int scale)
{
  if (scale >= 0)
    return QByteArray::number(static_cast<qlonglong>(value * PowerOf10(scale)));
  const bool negative = value < 0;
  // The unsigned subtraction gives a magnitude even for the lowest int64_t, whose negation would
  // overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  QByteArray digits = QByteArray::number(static_cast<qulonglong>(magnitude));
  const int decimals = -scale;
  // Pads so that a digit stands before the point: 5 with scale -2 becomes 005, then 0.05.
  if (digits.size() <= decimals)
    digits = QByteArray(decimals - digits.size() + 1, '0') + digits;
  digits.insert(digits.size() - decimals, '.');
  return negative ? "-" + digits : digits;
}

// Being noreturn, it lets the getters' switches end in a default that yields no value.
[[noreturn]] void CannotConvert(const QString& name, const char* to)
{
  throw EFbError(QStringLiteral("The value of \"%1\" cannot be read as %2").arg(name, QLatin1String(to)));
}

// A SMALLINT, INTEGER or BIGINT as stored, before its scale.
int64_t StoredInteger(unsigned type, const unsigned char* data)
{
  switch (type)
  {
  case FbType::Short: return ReadAt<int16_t>(data);
  case FbType::Long: return ReadAt<int32_t>(data);
  default: return ReadAt<int64_t>(data);
  }
}

// Text holding a number, blanks around it allowed.
int64_t TextAsInt64(const QByteArray& text, const QString& name)
{
  bool ok = false;
  // Only whole numbers parse: the text "12.5" raises the error, while a double of 12.5 is rounded
  // to 13 by AsInt64.
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok)
    CannotConvert(name, "a number");
  return value;
}

double TextAsDouble(const QByteArray& text, const QString& name)
{
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok)
    CannotConvert(name, "a number");
  return value;
}
}

TFbVar::TFbVar(TFbSQL* owner, int index, bool isParam) : FOwner(owner), FIndex(index), FIsParam(isParam) {}

void TFbVar::SetMetadata(Firebird::IMessageMetadata* meta, unsigned index)
{
  auto* status = Fb::Status();
  FColumn.Name = FIsParam ? QString() : QString::fromUtf8(meta->getAlias(status, index));
  // The lowest bit marks a nullable field; with it cleared, 496 and 497 are both FbType::Long.
  FColumn.Type = meta->getType(status, index) & ~1u;
  FColumn.SubType = meta->getSubType(status, index);
  FColumn.Length = meta->getLength(status, index);
  FColumn.Scale = meta->getScale(status, index);
  FColumn.CharSet = meta->getCharSet(status, index);
  FColumn.Offset = meta->getOffset(status, index);
  FColumn.NullOffset = meta->getNullOffset(status, index);
  Fb::Check(status);
}

// The address lies in the owner's buffer: use it at once, since the bytes change with the row and
// the address dies if the buffer is reallocated.
const unsigned char* TFbVar::Data() const
{
  return FOwner->FOutBuffer.data() + FColumn.Offset;
}

void TFbVar::CheckParam() const
{
  if (!FIsParam)
    throw EFbError(QStringLiteral("Column \"%1\" cannot be assigned").arg(FColumn.Name));
}

bool TFbVar::IsNull() const
{
  if (FIsParam)
    return FKind == TKind::Null;
  // Past the last row a column counts as NULL, so the getters do not hand out what is left in the
  // buffer.
  if (FOwner->FEof)
    return true;
  return ReadAt<short>(FOwner->FOutBuffer.data() + FColumn.NullOffset) == -1;
}

int64_t TFbVar::AsInt64() const
{
  if (IsNull())
    return 0;
  if (FIsParam)
  {
    switch (FKind)
    {
    case TKind::Int64: return FInt;
    case TKind::Double: return std::llround(FDouble);
    case TKind::Text: return TextAsInt64(FBytes, FColumn.Name);
    default: CannotConvert(FColumn.Name, "a number");
    }
  }
  // Only the integer types go on to the scaling below; the other cases return or raise within the
  // switch.
  int64_t raw = 0;
  switch (FColumn.Type)
  {
  case FbType::Short:
  case FbType::Long:
  case FbType::Int64: raw = StoredInteger(FColumn.Type, Data()); break;
  case FbType::Boolean: return *Data() ? 1 : 0;
  case FbType::Float: return std::llround(ReadAt<float>(Data()));
  case FbType::Double: return std::llround(ReadAt<double>(Data()));
  case FbType::Text:
  case FbType::Varying: return TextAsInt64(AsBytes(), FColumn.Name);
  default: CannotConvert(FColumn.Name, "a number");
  }
  if (FColumn.Scale > 0)
    return raw * PowerOf10(FColumn.Scale);
  if (FColumn.Scale < 0)
  {
    // Division drops the fraction, so the remainder decides the rounding, with halves going away
    // from zero as in llround. With scale -2, 250 gives 2 and remainder 50 and becomes 3; 249
    // becomes 2; -250 becomes -3.
    const int64_t divisor = PowerOf10(-FColumn.Scale);
    const int64_t quotient = raw / divisor;
    const int64_t remainder = raw % divisor;
    if (2 * std::abs(remainder) >= divisor)
      return quotient + (raw < 0 ? -1 : 1);
    return quotient;
  }
  return raw;
}

double TFbVar::AsDouble() const
{
  if (IsNull())
    return 0;
  if (FIsParam)
  {
    switch (FKind)
    {
    case TKind::Double: return FDouble;
    case TKind::Int64: return static_cast<double>(FInt);
    case TKind::Text: return TextAsDouble(FBytes, FColumn.Name);
    default: CannotConvert(FColumn.Name, "a number");
    }
  }
  switch (FColumn.Type)
  {
  case FbType::Float: return ReadAt<float>(Data());
  case FbType::Double: return ReadAt<double>(Data());
  case FbType::Short:
  case FbType::Long:
  case FbType::Int64: return static_cast<double>(StoredInteger(FColumn.Type, Data())) * std::pow(10.0, FColumn.Scale);
  case FbType::Boolean: return *Data() ? 1 : 0;
  case FbType::Text:
  case FbType::Varying: return TextAsDouble(AsBytes(), FColumn.Name);
  default: CannotConvert(FColumn.Name, "a number");
  }
}

QByteArray TFbVar::AsBytes() const
{
  if (IsNull())
    return {};
  if (FIsParam)
  {
    switch (FKind)
    {
    case TKind::Text:
    case TKind::BlobContent: return FBytes;
    case TKind::Int64: return QByteArray::number(static_cast<qlonglong>(FInt));
    // Fifteen significant digits write 0.1 as 0.1, without binary rounding noise; the text may
    // therefore not read back to the very same double.
    case TKind::Double: return QByteArray::number(FDouble, 'g', 15);
    default: CannotConvert(FColumn.Name, "text");
    }
  }
  switch (FColumn.Type)
  {
  case FbType::Text: return QByteArray(reinterpret_cast<const char*>(Data()), static_cast<qsizetype>(FColumn.Length));
  case FbType::Varying:
  {
    // The count is capped at the declared length, so that a larger one cannot lead the read past
    // the field. The text starts after the 2 count bytes.
    const unsigned count = std::min<unsigned>(ReadAt<uint16_t>(Data()), FColumn.Length);
    return QByteArray(reinterpret_cast<const char*>(Data() + 2), static_cast<qsizetype>(count));
  }
  case FbType::Blob:
  {
    // Rows read from another statement carry their blobs' contents, decoded.
    if (FOwner->FRows)
      return FOwner->ReadBlob(FIndex);
    if (!FOwner->FTransaction)
      throw EFbError(QStringLiteral("The transaction is not active"));
    // The row holds only the blob's id; the content is fetched through the statement's
    // transaction.
    QByteArray content = TFbBlob::Read(*FOwner->FDatabase, *FOwner->FTransaction, ReadAt<ISC_QUAD>(Data()));
    if (!content.isEmpty() && FOwner->FDatabase->AfterBufferRead)
      FOwner->FDatabase->AfterBufferRead(reinterpret_cast<unsigned char*>(content.data()), static_cast<int>(content.size()));
    return content;
  }
  case FbType::Short:
  case FbType::Long:
  case FbType::Int64: return ScaledText(StoredInteger(FColumn.Type, Data()), FColumn.Scale);
  case FbType::Float:
  case FbType::Double: return QByteArray::number(AsDouble(), 'g', 15);
  case FbType::Boolean: return *Data() ? "1" : "0";
  default: CannotConvert(FColumn.Name, "text");
  }
}

QString TFbVar::AsString() const
{
  return Fb::FromAnsi(AsBytes());
}

QString TFbVar::AsUTF8String() const
{
  return QString::fromUtf8(AsBytes());
}

// NULL answers day 0, 1858-11-17 at midnight, which looks like a real date: ask IsNull first where
// the difference matters. Text and numbers are not parsed as dates but raise an error.
ISC_TIMESTAMP TFbVar::AsTimestamp() const
{
  if (IsNull())
    return {};
  if (FIsParam)
  {
    if (FKind == TKind::Timestamp)
      return FTimestamp;
    CannotConvert(FColumn.Name, "a date");
  }
  switch (FColumn.Type)
  {
  case FbType::Timestamp: return ReadAt<ISC_TIMESTAMP>(Data());
  case FbType::Date: return ISC_TIMESTAMP{ReadAt<ISC_DATE>(Data()), 0};
  case FbType::Time: return ISC_TIMESTAMP{DayZero, ReadAt<ISC_TIME>(Data())};
  default: CannotConvert(FColumn.Name, "a date");
  }
}

void TFbVar::SaveToStream(QIODevice& stream) const
{
  if (IsNull())
    return;
  const QByteArray content = AsBytes();
  // A short write counts as a failure just as an error does.
  if (stream.write(content) != content.size())
    throw EFbError(QStringLiteral("Cannot write the value of \"%1\" to its target").arg(FColumn.Name));
}

TFbVar::~TFbVar()
{
  ProcessHardening::WipeBytes(FBytes);
}

void TFbVar::Clear()
{
  CheckParam();
  FKind = TKind::Null;
  ProcessHardening::WipeBytes(FBytes);
  FDevice.reset();
}

void TFbVar::SetAsInt64(int64_t value)
{
  CheckParam();
  // FKind picks the field the getters read, so it changes together with the value.
  FKind = TKind::Int64;
  FInt = value;
}

void TFbVar::SetAsDouble(double value)
{
  CheckParam();
  FKind = TKind::Double;
  FDouble = value;
}

void TFbVar::SetAsBytes(const QByteArray& value)
{
  CheckParam();
  // Checked before anything changes: a refused value leaves the earlier one in place.
  if (value.size() > TFbBlob::MaxSize)
    throw EFbError(QStringLiteral("The value of \"%1\" is too large").arg(FColumn.Name));
  FKind = TKind::Text;
  // The value before it is encrypted: the parameter's own copy is wiped when replaced.
  ProcessHardening::WipeBytes(FBytes);
  FBytes = value;
  // A device left from an earlier LoadFromDevice would otherwise stand beside the new bytes as a
  // second content.
  FDevice.reset();
}

void TFbVar::SetAsString(const QString& value)
{
  SetAsBytes(Fb::ToAnsi(value));
}

void TFbVar::SetAsUTF8String(const QString& value)
{
  SetAsBytes(value.toUtf8());
}

void TFbVar::SetAsTimestamp(const ISC_TIMESTAMP& value)
{
  CheckParam();
  FKind = TKind::Timestamp;
  FTimestamp = value;
}

void TFbVar::LoadFromStream(QIODevice* stream)
{
  CheckParam();
  if (!stream || stream->size() == 0)
  {
    Clear();
    return;
  }
  if (stream->size() > TFbBlob::MaxSize)
    throw EFbError(QStringLiteral("The value of \"%1\" is too large").arg(FColumn.Name));
  // Content counts from the start, wherever the caller left the position. A sequential stream
  // cannot seek and is read from where it stands.
  if (!stream->isSequential() && !stream->seek(0))
    throw EFbError(QStringLiteral("Cannot read the value of \"%1\" from its source").arg(FColumn.Name));
  QByteArray content = stream->readAll();
  if (content.isEmpty())
  {
    Clear();
    return;
  }
  FKind = TKind::BlobContent;
  ProcessHardening::WipeBytes(FBytes);
  FBytes = std::move(content);
  FDevice.reset();
}

void TFbVar::LoadFromDevice(std::shared_ptr<QIODevice> device)
{
  CheckParam();
  if (FColumn.Type != FbType::Blob)
    throw EFbError(QStringLiteral("The value of \"%1\" is no blob to stream").arg(FColumn.Name));
  if (!device || device->size() == 0)
  {
    Clear();
    return;
  }
  if (device->size() > TFbBlob::MaxSize)
    throw EFbError(QStringLiteral("The value of \"%1\" is too large").arg(FColumn.Name));
  // Clear also sets the kind to Null, so the new kind must follow it. Nothing is read here: FBytes
  // stays empty, and the shared pointer keeps the device alive.
  Clear();
  FKind = TKind::BlobContent;
  FDevice = std::move(device);
}

void TFbVar::ReadPieces(const TFbBlob::TPieceSink& sink) const
{
  if (IsNull())
    return;
  // A whole-content hook without its piece coder codes only whole contents; rows read from
  // another statement hold their blobs whole.
  if (FIsParam || FColumn.Type != FbType::Blob || FOwner->FRows ||
      (FOwner->FDatabase->AfterBufferRead && !FOwner->FDatabase->PieceReadCoder))
  {
    const QByteArray content = AsBytes();
    // One call passes everything; empty content makes the call too, with size 0.
    sink(content.constData(), content.size());
    return;
  }
  if (!FOwner->FTransaction)
    throw EFbError(QStringLiteral("The transaction is not active"));
  const TFbDatabase& database = *FOwner->FDatabase;
  // The hook is asked for a coder at each read; where none is set, an empty coder is passed.
  TFbBlob::Read(*FOwner->FDatabase, *FOwner->FTransaction, ReadAt<ISC_QUAD>(Data()), sink,
                database.PieceReadCoder ? database.PieceReadCoder() : TFbBlob::TPieceCoder());
}
