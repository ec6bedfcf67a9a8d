#include "model/exchange/CSVTable.h"

#include "foundation/settings/LangStr.h"
#include "model/types/PassEntryField.h"

namespace
{
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 226;
}

const QString TCSVTable::DelimiterCandidates = QStringLiteral(",;\t.:&+-|/\\* ");

int CountOfChar(const QString& Line, QChar Ch)
{
  int Count = 0;
  bool Quoted = false;
  for (QChar C : Line)
    if (C == u'"')
      Quoted = !Quoted;
    else if (C == Ch && !Quoted)
      ++Count;
  return Count;
}

QChar TryToDetectDelimiter(const QStringList& Lines, QChar Default)
{
  if (Lines.isEmpty())
    return Default;
  QChar Winner = Default;
  int Best = 0;
  for (QChar Candidate : TCSVTable::DelimiterCandidates)
  {
    int Count = CountOfChar(Lines.first(), Candidate);
    for (qsizetype I = 1; I < Lines.size() && Count > 0; ++I)
      if (CountOfChar(Lines[I], Candidate) != Count)
        Count = 0;
    if (Count > Best)
    {
      Best = Count;
      Winner = Candidate;
    }
  }
  return Winner;
}

void TCSVTable::SetValue(QStringList& Record, int Column, const QString& Value)
{
  if (Value.isEmpty())
    return;
  while (Record.size() <= Column)
    Record << QString();
  Record[Column] = Value;
}

void TCSVTable::Load(const QStringList& Lines, QChar Delimiter, bool FirstLineCaptions)
{
  FRecords.clear();
  FCaptions.clear();
  FColumnCount = 0;
  QStringList Rest;
  for (const QString& Line : Lines)
    if (!Line.isEmpty())
      Rest << Line;

  qsizetype Next = 0;
  while (Next < Rest.size())
  {
    QString Text = Rest[Next++];
    qsizetype Pos = 0;
    int Column = 0;
    QStringList Record;
    while (Pos < Text.size())
    {
      FColumnCount = std::max(FColumnCount, Column + 1);
      QString Value;
      if (Text[Pos] != u'"')
      {
        const qsizetype End = Text.indexOf(Delimiter, Pos);
        Value = Text.mid(Pos, End < 0 ? -1 : End - Pos);
        Pos = End < 0 ? Text.size() : End + 1;
      }
      else
      {
        // The value may go on over the following lines, which then belong to this record.
        Text = Text.mid(Pos);
        qsizetype I = 1;
        bool Closed = false;
        while (true)
        {
          if (I >= Text.size())
          {
            if (Next < Rest.size())
            {
              Text += QStringLiteral("\r\n") + Rest[Next++];
              continue;
            }
            Pos = Text.size();
            break;
          }
          const QChar C = Text[I];
          if (C != u'"')
          {
            Value += C;
            ++I;
            continue;
          }
          if (I + 1 >= Text.size())
          {
            Closed = true;
            Pos = Text.size();
            break;
          }
          if (Text[I + 1] == u'"')
          {
            Value += u'"';
            I += 2;
            continue;
          }
          Closed = true;
          if (Text[I + 1] == Delimiter)
            Pos = I + 2;
          else
          {
            // Whatever follows the closing quote up to the next delimiter is dropped.
            const qsizetype End = Text.indexOf(Delimiter, I + 1);
            Pos = End < 0 ? Text.size() : End + 1;
          }
          break;
        }
        if (!Closed)
          Value.prepend(u'"');
      }
      SetValue(Record, Column, Value);
      ++Column;
    }
    FRecords.push_back(std::move(Record));
  }

  FCaptions = QStringList(FColumnCount, QString());
  if (FirstLineCaptions && !FRecords.empty())
  {
    for (int Column = 0; Column < FColumnCount; ++Column)
      FCaptions[Column] = FRecords.front().value(Column);
    FRecords.erase(FRecords.begin());
  }
  DropEmptyColumns();
}

void TCSVTable::DropEmptyColumns()
{
  std::vector<bool> Used(FColumnCount, false);
  for (const QStringList& Record : FRecords)
    for (qsizetype Column = 0; Column < Record.size(); ++Column)
      if (!Record[Column].isEmpty())
        Used[Column] = true;
  std::vector<int> Kept;
  for (int Column = 0; Column < FColumnCount; ++Column)
    if (Used[Column])
      Kept.push_back(Column);
  if (static_cast<int>(Kept.size()) == FColumnCount)
    return;
  for (QStringList& Record : FRecords)
  {
    QStringList Values;
    for (size_t New = 0; New < Kept.size(); ++New)
      if (Kept[New] < Record.size())
        SetValue(Values, static_cast<int>(New), Record[Kept[New]]);
    Record = std::move(Values);
  }
  QStringList Captions;
  for (int Column : Kept)
    Captions << FCaptions[Column];
  FCaptions = std::move(Captions);
  FColumnCount = static_cast<int>(Kept.size());
}

void TCSVTable::SetCaption(int Column, const QString& Caption)
{
  if (Column >= 0 && Column < FColumnCount)
    FCaptions[Column] = Caption;
}

bool TCSVTable::HasCaption() const
{
  return UncaptionedCount() < FColumnCount;
}

int TCSVTable::UncaptionedCount() const
{
  int Count = 0;
  for (const QString& Caption : FCaptions)
    if (Caption.isEmpty())
      ++Count;
  return Count;
}

TPassImport PassImportOfCSV(const TCSVTable& Table)
{
  const QString Notes = GetLangStr(NotesText);
  const QString Tags = GetLangStr(TagsText);
  TPassImport Import;
  for (int Record = 0; Record < Table.RecordCount(); ++Record)
  {
    TPassImport::TEntry& Entry = Import.AddEntry();
    for (int Column = 0; Column < Table.ColumnCount(); ++Column)
    {
      const QString Caption = Table.Caption(Column);
      const QString Value = Table.Value(Record, Column);
      if (Caption.isEmpty() || Value.isEmpty())
        continue;
      if (Caption == Notes)
        Entry.Values.emplace_back(PassField::Notes, Value);
      else if (Caption == Tags)
        Entry.Tags = Value;
      else
        Entry.NamedValues.emplace_back(Caption, Value);
    }
  }
  return Import;
}
