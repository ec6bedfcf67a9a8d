// The delimited-text import on any bytes: decoding, the delimiter detection, the record parser
// and the mapping to entries. Whatever the parser read must come back the same when written
// with the export's quoting and read again.
#include "FuzzSupport.h"

#include "foundation/text/StringUtils.h"
#include "model/exchange/CSVExport.h"
#include "model/exchange/CSVTable.h"
#include "model/exchange/ImportFile.h"

namespace
{
QString Describe(const TCSVTable& Table)
{
  QString Out = Table.Captions().join(u'|') + u'\n';
  for (int R = 0; R < Table.RecordCount(); ++R)
  {
    for (int C = 0; C < Table.ColumnCount(); ++C)
      Out += Table.Value(R, C) + u'|';
    Out += u'\n';
  }
  return Out;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString Text = DecodeImportText(ZelkFuzz::Bytes(data, size), TNoMarkEncoding::Utf8ThenAnsi);
  const QStringList Lines = TextToLines(Text);
  const QChar Delimiter = TryToDetectDelimiter(Lines, u',');
  ZelkFuzz::Check(Delimiter == u',' || TCSVTable::DelimiterCandidates.contains(Delimiter), "a candidate wins");
  TCSVTable Table;
  Table.Load(Lines, Delimiter, size > 0 && (data[0] & 1));
  ZelkFuzz::Check(Table.Captions().size() == Table.ColumnCount(), "one caption per column");
  for (int C = 0; C < Table.ColumnCount(); ++C)
  {
    bool Used = false;
    for (int R = 0; R < Table.RecordCount() && !Used; ++R)
      Used = !Table.Value(R, C).isEmpty();
    ZelkFuzz::Check(Used, "every column has a value");
  }
  for (int C = 0; C < Table.ColumnCount(); ++C)
    Table.SetCaption(C, QStringLiteral("F%1").arg(C));
  ZelkFuzz::Check(PassImportOfCSV(Table).Entries().size() == static_cast<size_t>(Table.RecordCount()),
                  "an entry per record");

  // Records without any value write as lines of delimiters only; a table without columns
  // writes blank lines, which the reader drops.
  if (Table.ColumnCount() == 0)
    return 0;
  QString Written;
  for (int R = 0; R < Table.RecordCount(); ++R)
  {
    for (int C = 0; C < Table.ColumnCount(); ++C)
      Written += CSVField(Table.Value(R, C), Delimiter) + Delimiter;
    Written += QStringLiteral("\r\n");
  }
  TCSVTable Reread;
  Reread.Load(TextToLines(Written), Delimiter, false);
  for (int C = 0; C < Reread.ColumnCount(); ++C)
    Reread.SetCaption(C, QStringLiteral("F%1").arg(C));
  ZelkFuzz::CheckEqual(Describe(Table), Describe(Reread), "written records read back the same");
  return 0;
}
