/*
 * Keeps a table of separated text in memory, with one record at a time unpacked into fields.
 * Loading finds encoding and separator, splits the text into lines, makes fields from the header
 * and joins quoted values that span lines. FRecords holds the raw lines, header first, so record N
 * is FRecords[N + 1]. SetRecordNumber parses a line into the fields; setting a field calls back
 * into FieldChange, which rebuilds that line from all fields. Saving writes the raw lines, so a
 * record that was not edited keeps its text as loaded.
 */
#include "services/textdb/TextDB.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

namespace
{
const QChar Quote = QLatin1Char('"');

// The value from Pos up to the next separator (or the end); Pos moves one past that separator.
QString ExtractSubString(const QString& Text, qsizetype& Pos, QChar Separator)
{
  qsizetype End = Text.indexOf(Separator, Pos);
  if (End < 0)
    End = Text.size();
  const QString Value = Text.mid(Pos, End - Pos);
  Pos = End + 1;
  return Value;
}

bool NeedsQuotes(const QString& Value, QChar Separator)
{
  return Value.contains(Quote) || Value.contains(Separator) || Value.contains(QLatin1Char('\r')) ||
         Value.contains(QLatin1Char('\n'));
}
}

namespace TextDB
{
// Blanks around the number are accepted. Text that is no number, is empty or exceeds the range
// gives 0: "2147483648" reads as 0 here but in full through GetAsInt64.
int32_t TField::GetAsInteger() const
{
  bool Ok = false;
  const int32_t Value = FValue.trimmed().toInt(&Ok);
  return Ok ? Value : 0;
}

int64_t TField::GetAsInt64() const
{
  bool Ok = false;
  const int64_t Value = FValue.trimmed().toLongLong(&Ok);
  return Ok ? Value : 0;
}

void TField::SetAsString(const QString& Value)
{
  // An equal value raises no change, so the record line is not rebuilt and the table is not marked
  // as modified.
  if (Value == FValue)
    return;
  FValue = Value;
  if (FOnChange)
    FOnChange(this);
}
}

// Regional settings that write decimals with a comma list with a semicolon.
TTextDB::TTextDB() : FSeparator(QLocale().decimalPoint() == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(','))
{
  // The header's place is taken from the start, so that the first added record lands at index 1.
  FRecords << QString();
}

TTextDB::~TTextDB() = default;

TextDB::TField* TTextDB::GetField(int Index) const
{
  if (Index < 0 || Index >= GetFieldCount())
    throw ETextDBError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return FFields[size_t(Index)].get();
}

TextDB::TField* TTextDB::AddField(const QString& Name)
{
  FFields.push_back(std::make_unique<TextDB::TField>(Name));
  // The callback captures this, so the table must stay at its address while its fields live. The
  // fields are held by pointer, so a returned TField stays valid when more are added.
  FFields.back()->FOnChange = [this](TextDB::TField* Sender) { FieldChange(Sender); };
  FModified = true;
  return FFields.back().get();
}

int TTextDB::IndexOfField(const QString& FieldName) const
{
  // Searches from the end: of two fields with the same name the later one is found. Upper and
  // lower case differ.
  for (int I = GetFieldCount() - 1; I >= 0; --I)
    if (FFields[size_t(I)]->FName == FieldName)
      return I;
  return -1;
}

TextDB::TField* TTextDB::FindField(const QString& FieldName) const
{
  const int Index = IndexOfField(FieldName);
  return Index < 0 ? nullptr : FFields[size_t(Index)].get();
}

TextDB::TField* TTextDB::FieldByName(const QString& FieldName) const
{
  if (TextDB::TField* Field = FindField(FieldName))
    return Field;
  throw ETextDBError(QStringLiteral("Field '%1' not found").arg(FieldName));
}

// Returns the index of the closing quote, or the line's length if there is none. A doubled quote
// is skipped as content: in "a""b",c with the opening quote at 0, the pair at 2 and 3 is passed
// over and 5 is returned. With NextLine given, an unclosed value pulls in following records and
// Line grows, so positions stay valid but an earlier length does not.
qsizetype TTextDB::QuotedEnd(QString& Line, qsizetype Start, qsizetype* NextLine)
{
  qsizetype Pos = Start + 1;
  for (;;)
  {
    const qsizetype Found = Line.indexOf(Quote, Pos);
    if (Found < 0)
    {
      if (NextLine && *NextLine < FRecords.size())
      {
        Line += QStringLiteral("\r\n") + FRecords[*NextLine];
        ++*NextLine;
        continue;
      }
      return Line.size();
    }
    if (Found == Line.size() - 1)
      return Found;
    if (Line.at(Found + 1) == Quote)
    {
      Pos = Found + 2;
      continue;
    }
    return Found;
  }
}

// Makes one entry per logical record, so that record numbers count records and not text lines. A
// line with quotes is rebuilt with a separator after each value; a line without quotes is taken
// over as it is.
void TTextDB::Normalise()
{
  QStringList Out;
  Out << FRecords.first();
  qsizetype Next = 1;
  while (Next < FRecords.size())
  {
    QString Line = FRecords[Next++];
    if (!Line.contains(Quote))
    {
      Out << Line;
      continue;
    }
    QString Result;
    qsizetype Pos = 0;
    while (Pos < Line.size())
    {
      if (Line.at(Pos) != Quote)
      {
        Result += ExtractSubString(Line, Pos, FSeparator) + FSeparator;
        continue;
      }
      // Next advances past the lines joined here, so they do not appear again as records of their
      // own.
      const qsizetype Close = QuotedEnd(Line, Pos, &Next);
      qsizetype End = Close;
      if (Close < Line.size() && Close + 1 < Line.size() && Line.at(Close + 1) != FSeparator)
      {
        // Text after the closing quote belongs to this value, up to the next separator.
        End = Line.indexOf(FSeparator, Close + 1);
        if (End < 0)
          End = Line.size();
        Result += Line.mid(Pos, End - Pos) + FSeparator;
        Pos = End + 1;
        continue;
      }
      Result += Line.mid(Pos, std::min(Close + 1, Line.size()) - Pos) + FSeparator;
      // Steps over the closing quote and the separator behind it. For a value that was not closed
      // this lies beyond the end and finishes the loop.
      Pos = Close + 2;
    }
    Out << Result;
  }
  FRecords = Out;
}

void TTextDB::LoadFromBytes(const QByteArray& Bytes)
{
  FFields.clear();
  QString Text;
  if (Bytes.startsWith("\xEF\xBB\xBF"))
  {
    FEncoding = encUTF8;
    Text = QString::fromUtf8(Bytes.mid(3));
  }
  else if (Bytes.startsWith("\xFF\xFE"))
  {
    FEncoding = encUTF16LE;
    Text = QStringDecoder(QStringDecoder::Utf16LE)(Bytes.mid(2));
  }
  else if (Bytes.startsWith("\xFE\xFF"))
  {
    FEncoding = encUTF16BE;
    Text = QStringDecoder(QStringDecoder::Utf16BE)(Bytes.mid(2));
  }
  else
  {
    FEncoding = encNone;
    Text = QString::fromUtf8(Bytes);
  }
  FRecords.clear();
  qsizetype Start = 0;
  // CR LF, a lone CR and a lone LF each end a line. A break at the very end adds no empty record,
  // while a blank line in between counts as one.
  while (Start < Text.size())
  {
    qsizetype End = Start;
    while (End < Text.size() && Text.at(End) != QLatin1Char('\r') && Text.at(End) != QLatin1Char('\n'))
      ++End;
    FRecords << Text.mid(Start, End - Start);
    if (End < Text.size() && Text.at(End) == QLatin1Char('\r') && End + 1 < Text.size() &&
        Text.at(End + 1) == QLatin1Char('\n'))
      ++End;
    Start = End + 1;
  }
  if (FRecords.isEmpty() || FRecords.first().isEmpty())
    return;
  const QString& Header = FRecords.first();
  // The separator changes only if the header lacks the current one. With ";" set, the header
  // "Name,Phone" switches to ","; a header of one column without a candidate keeps the setting.
  if (!Header.contains(FSeparator))
    for (const QChar Candidate : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t')})
      if (Header.contains(Candidate))
      {
        FSeparator = Candidate;
        break;
      }
  qsizetype Pos = 0;
  while (Pos < Header.size())
    AddField(ExtractSubString(Header, Pos, FSeparator));
  // Must follow the choice of separator, which it uses for splitting. It replaces FRecords, so
  // Header may not be used after it.
  if (FRecords.size() >= 2 && Text.contains(Quote))
    Normalise();
}

void TTextDB::LoadFromStream(QIODevice& Stream)
{
  LoadFromBytes(Stream.readAll());
}

void TTextDB::LoadFromFile(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw ETextDBError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  LoadFromStream(File);
}

void TTextDB::SaveToStream(QIODevice& Stream) const
{
  QString Text;
  // Line breaks inside quoted values are already part of the stored line and go out unchanged.
  for (const QString& Line : FRecords)
    Text += Line + QStringLiteral("\r\n");
  QByteArray Bytes;
  switch (FEncoding)
  {
    case encUTF16LE:
      Bytes = QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE)(Text);
      break;
    case encUTF16BE:
      Bytes = QByteArray("\xFE\xFF", 2) + QStringEncoder(QStringEncoder::Utf16BE)(Text);
      break;
    case encUTF8:
      Bytes = "\xEF\xBB\xBF" + Text.toUtf8();
      break;
    case encNone:
      Bytes = Text.toUtf8();
      break;
  }
  if (Stream.write(Bytes) != Bytes.size())
    throw ETextDBError(Stream.errorString());
}

void TTextDB::SaveToFile(const QString& FileName) const
{
  QFile File(FileName);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw ETextDBError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
  SaveToStream(File);
}

void TTextDB::SetRecordNumber(int Value)
{
  // Choosing the current record again does not parse its line anew.
  if (Value == FRecordNumber)
    return;
  if (Value < 0 || Value >= GetRecordCount())
    throw ETextDBError(QStringLiteral("Invalid record number"));
  const QString& Line = FRecords[Value + 1];
  qsizetype Pos = 0;
  int Index = 0;
  while (Pos < Line.size())
  {
    QString Text;
    if (Line.at(Pos) != Quote)
      Text = ExtractSubString(Line, Pos, FSeparator);
    else
    {
      // QuotedEnd takes a line it may extend, hence the copy. With a null NextLine it joins
      // nothing, as loading has already done that.
      QString Scan = Line;
      const qsizetype Close = QuotedEnd(Scan, Pos, nullptr);
      if (Close >= Line.size())
        Text = Line.mid(Pos);  // never closed: the raw text
      else
        Text = Line.mid(Pos + 1, Close - Pos - 1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
      // Anything between the closing quote and the next separator is left out of the value.
      qsizetype End = Line.indexOf(FSeparator, std::min(Close + 1, Line.size()));
      Pos = End < 0 ? Line.size() : End + 1;
    }
    // A line with more values than fields: an index error, as the fields already read keep theirs.
    GetField(Index++)->FValue = Text;
  }
  // A line with fewer values than fields leaves the rest empty, not filled from the record before.
  // Values are written to FValue directly, because SetAsString would call FieldChange and
  // overwrite a line.
  for (; Index < GetFieldCount(); ++Index)
    FFields[size_t(Index)]->FValue.clear();
  // Set last, so a failed parse keeps the old record number.
  FRecordNumber = Value;
}

int TTextDB::FindRecord(int FieldIndex, const QString& Value) const
{
  // A cheap test before the columns are counted. Looking for 7 in field 1 uses ",7,": the line
  // "7,9,7," passes it but fails below, where field 1 starts with "9,", while "3,7," is a match.
  // The current record is not changed.
  const QString Key = (FieldIndex > 0 ? QString(FSeparator) : QString()) + Value + FSeparator;
  for (int Record = 0; Record < GetRecordCount(); ++Record)
  {
    const QString& Line = FRecords[Record + 1];
    if (!Line.contains(Key))
      continue;
    qsizetype Start = 0;
    bool Enough = true;
    for (int I = 0; I < FieldIndex && Enough; ++I)
    {
      const qsizetype Next = Line.indexOf(FSeparator, Start);
      Enough = Next >= 0;
      Start = Next + 1;
    }
    if (Enough && Line.mid(Start).startsWith(Value + FSeparator))
      return Record;
  }
  return -1;
}

void TTextDB::AddRecord()
{
  // The new line stays empty until a field is set, when FieldChange fills it.
  FRecords << QString();
  FRecordNumber = GetRecordCount() - 1;
  for (const auto& Field : FFields)
    Field->FValue.clear();
  FModified = true;
}

void TTextDB::DeleteRecord()
{
  if (FRecordNumber >= 0)
    FRecords.removeAt(FRecordNumber + 1);
  // No record is current afterwards, so FieldChange ignores later edits and does not write them
  // over the record that moved up.
  FRecordNumber = -1;
  FModified = true;
}

void TTextDB::FieldChange(TextDB::TField*)
{
  // Without a current record the new value stays in the field alone.
  if (FRecordNumber < 0)
    return;
  QString Line;
  for (const auto& Field : FFields)
  {
    QString Value = Field->FValue;
    // Quotes are doubled and the value enclosed, so that SetRecordNumber reads it back unchanged:
    // the values a,b and x become "a,b",x, with a separator after the last one too.
    if (NeedsQuotes(Value, FSeparator))
      Value = Quote + Value.replace(Quote, QStringLiteral("\"\"")) + Quote;
    Line += Value + FSeparator;
  }
  FRecords[FRecordNumber + 1] = Line;
  FModified = true;
}
