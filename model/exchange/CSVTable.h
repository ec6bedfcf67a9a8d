#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/exchange/PassImport.h"

// The records of a delimited text file as the import dialog shows them: one string list per
// record whose element j is the value of column j (missing elements read as empty), and a
// caption per column naming the entry field it goes to (empty: the column is not imported).
class TCSVTable
{
public:
  // The candidates of the delimiter detection, earlier ones winning ties.
  static const QString DelimiterCandidates;

  // Parses the lines with the delimiter; blank lines between records are skipped. A value in
  // double quotes runs over line ends (blank lines too), which it keeps as CR LF, and holds ""
  // for a quote; with
  // FirstLineCaptions the first record gives the captions and is no record. Columns without a
  // value in any record are dropped.
  void Load(const QStringList& Lines, QChar Delimiter, bool FirstLineCaptions);

  int ColumnCount() const { return FColumnCount; }
  int RecordCount() const { return static_cast<int>(FRecords.size()); }
  QString Value(int Record, int Column) const { return FRecords[Record].value(Column); }
  const QStringList& Captions() const { return FCaptions; }
  QString Caption(int Column) const { return FCaptions.value(Column); }
  void SetCaption(int Column, const QString& Caption);
  // At least one column has a caption.
  bool HasCaption() const;
  // The number of columns without a caption.
  int UncaptionedCount() const;
  // Turns the first line's captions into the names of the vault's fields (FieldName gives the
  // name of a field by id): a caption that names a field stays; the usual English name or
  // another program's name of the title, user name, password, URL, notes or tags becomes that
  // field's name (notes and tags: their language texts); a group path column becomes the
  // groups caption (language text 220); columns that other programs keep for themselves (icon,
  // dates, ids, favourites) get no caption; anything else stays as it is and becomes a field
  // of its own. A group column named as another program names it makes ForeignGroupPaths true.
  void MatchCaptions(const QStringList& FieldNames, const std::function<QString(int32_t)>& FieldName);

  // The group column holds another program's paths (one per record, under that program's top
  // group) rather than the program's own (each of the entry's groups from the top, ", " between).
  bool ForeignGroupPaths() const { return FForeignGroupPaths; }

private:
  void SetValue(QStringList& Record, int Column, const QString& Value);
  void DropEmptyColumns();

  std::vector<QStringList> FRecords;
  QStringList FCaptions;
  int FColumnCount = 0;
  bool FForeignGroupPaths = false;
};

// The occurrences of Ch in the line outside double quotes (a quote flips the state).
int CountOfChar(const QString& Line, QChar Ch);
// The candidate that occurs equally often, outside quotes, in every record (blank lines
// between records included; a quoted value's lines are one record), most often in the first;
// Default when none does or there are no lines.
QChar TryToDetectDelimiter(const QStringList& Lines, QChar Default);

// One new entry per record, in record order; each column with a caption gives its value to the
// notes (caption: language text 226), the tags (225), the entry's groups (220: paths of group
// names separated by "/", the groups made as needed; see ForeignGroupPaths) or the field shown
// under exactly that caption (created when there is none). Empty values set nothing. When
// another program's records all have a group path and all of them begin with the same group,
// that group is the other program's top group and is left out, as the KeePass readers leave it
// out.
TPassImport PassImportOfCSV(const TCSVTable& Table);
