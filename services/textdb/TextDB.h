#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"

ZELK_DECLARE_EXCEPTION(ETextDBError, Exception)

class TTextDB;

namespace TextDB
{
// One column of a TTextDB: its name as the header has it and its value in the current record.
class TField
{
public:
  explicit TField(const QString& Name) : FName(Name) {}

  QString Name() const { return FName; }
  QString AsString() const { return FValue; }
  // 0 for a text that is no integer.
  int32_t GetAsInteger() const;
  int64_t GetAsInt64() const;
  // A different text is stored and rewrites the current record's line; an equal one does
  // nothing.
  void SetAsString(const QString& Value);
  void SetAsInteger(int32_t Value) { SetAsString(QString::number(Value)); }
  void SetAsInt64(int64_t Value) { SetAsString(QString::number(Value)); }

private:
  friend class ::TTextDB;
  QString FName;
  QString FValue;
  std::function<void(TField*)> FOnChange;
};
}

// A small table over delimited text: a header line of field names, then a record per line,
// values between separators and quoted with double quotes where needed. One record is current;
// its values sit in the fields. The cloud index files and the other downloaded tables are read
// with it by column name. Not shared between threads.
class TTextDB
{
public:
  TTextDB();
  ~TTextDB();
  TTextDB(const TTextDB&) = delete;
  TTextDB& operator=(const TTextDB&) = delete;

  int GetFieldCount() const { return static_cast<int>(FFields.size()); }
  TextDB::TField* GetField(int Index) const;
  TextDB::TField* AddField(const QString& Name);
  // The last field of that name (exact), or -1 / nullptr.
  int IndexOfField(const QString& FieldName) const;
  TextDB::TField* FindField(const QString& FieldName) const;
  // Raises ETextDBError "Field '<name>' not found".
  TextDB::TField* FieldByName(const QString& FieldName) const;

  // The lines less the header: -1 for a table of no lines at all.
  int GetRecordCount() const { return static_cast<int>(FRecords.size()) - 1; }
  int RecordNumber() const { return FRecordNumber; }
  // Makes a record current and reads its values; raises "Invalid record number".
  void SetRecordNumber(int Value);
  // The first record whose field FieldIndex is Value (a text search that ignores quoting), or -1.
  int FindRecord(int FieldIndex, const QString& Value) const;
  void AddRecord();
  void DeleteRecord();

  QChar Separator() const { return FSeparator; }
  void SetSeparator(QChar Value) { FSeparator = Value; }
  bool Modified() const { return FModified; }

  // Bytes from the device's position to its end: UTF-8 or UTF-16 by their signature, else UTF-8
  // (the system code page). A header without the separator takes the first of ',', ';' and TAB
  // it holds.
  void LoadFromStream(QIODevice& Stream);
  void LoadFromBytes(const QByteArray& Bytes);
  void LoadFromFile(const QString& FileName);
  // Every line with CR LF, in the encoding (and with the signature) found at load.
  void SaveToStream(QIODevice& Stream) const;
  void SaveToFile(const QString& FileName) const;

private:
  void FieldChange(TextDB::TField* Sender);
  void Normalise();
  // The end of a quoted value that opens at Start (on the quote) in Line: the position of its
  // closing quote, or of the line's end; Joined takes further lines when the quote stays open.
  qsizetype QuotedEnd(QString& Line, qsizetype Start, qsizetype* NextLine);

  QStringList FRecords;
  std::vector<std::unique_ptr<TextDB::TField>> FFields;
  int FRecordNumber = -1;
  QChar FSeparator;
  bool FModified = false;
  enum TEncoding
  {
    encNone,
    encUTF8,
    encUTF16LE,
    encUTF16BE
  } FEncoding = encNone;
};
