/*
 * Reads delimited text into records, recognises the captions of password exports and turns the
 * result into a TPassImport. TryToDetectDelimiter can supply the delimiter for TCSVTable::Load,
 * which replaces the table's contents and so must come before captions are matched or set.
 * MatchCaptions rewrites captions to field names or language texts, and PassImportOfCSV routes
 * each column by comparing with those same texts. FForeignGroupPaths carries what MatchCaptions
 * learned about the group column to the import; Load resets it.
 */
#include "model/exchange/CSVTable.h"

#include "foundation/settings/LangStr.h"
#include "model/types/PassEntryField.h"

namespace
{
constexpr int GroupsText = /*lang*/ 220;
constexpr int ListGroupsText = /*lang*/ 233;
constexpr int TagsText = /*lang*/ 225;
constexpr int NotesText = /*lang*/ 226;

// What a caption of another program's export stands for.
enum class TCaptionMeaning
{
  Field,
  Notes,
  Tags,
  Group,
  Ignored
};
struct TKnownCaption
{
  const char* Caption;  // lower case, without blanks, "_" or "-"
  TCaptionMeaning Meaning;
  // Read only for the meaning Field; the other rows hold 0.
  int32_t idField;
};
// The English names and those of the usual password programs' CSV exports (KeePass, KeePassXC,
// Bitwarden, browsers, LastPass, 1Password, Dashlane).
constexpr TKnownCaption KnownCaptions[] = {
  {"title", TCaptionMeaning::Field, PassField::Title},
  {"name", TCaptionMeaning::Field, PassField::Title},
  {"account", TCaptionMeaning::Field, PassField::Title},
  {"username", TCaptionMeaning::Field, PassField::UserName},
  {"user", TCaptionMeaning::Field, PassField::UserName},
  {"login", TCaptionMeaning::Field, PassField::UserName},
  {"loginname", TCaptionMeaning::Field, PassField::UserName},
  {"loginusername", TCaptionMeaning::Field, PassField::UserName},
  {"email", TCaptionMeaning::Field, PassField::UserName},
  {"password", TCaptionMeaning::Field, PassField::Password},
  {"pass", TCaptionMeaning::Field, PassField::Password},
  {"loginpassword", TCaptionMeaning::Field, PassField::Password},
  {"url", TCaptionMeaning::Field, PassField::URL},
  {"website", TCaptionMeaning::Field, PassField::URL},
  {"web", TCaptionMeaning::Field, PassField::URL},
  {"address", TCaptionMeaning::Field, PassField::URL},
  {"loginuri", TCaptionMeaning::Field, PassField::URL},
  {"uri", TCaptionMeaning::Field, PassField::URL},
  {"notes", TCaptionMeaning::Notes, 0},
  {"note", TCaptionMeaning::Notes, 0},
  {"comment", TCaptionMeaning::Notes, 0},
  {"comments", TCaptionMeaning::Notes, 0},
  {"extra", TCaptionMeaning::Notes, 0},
  {"tags", TCaptionMeaning::Tags, 0},
  {"tag", TCaptionMeaning::Tags, 0},
  {"group", TCaptionMeaning::Group, 0},
  {"grouping", TCaptionMeaning::Group, 0},
  {"folder", TCaptionMeaning::Group, 0},
  {"category", TCaptionMeaning::Group, 0},
  {"icon", TCaptionMeaning::Ignored, 0},
  {"created", TCaptionMeaning::Ignored, 0},
  {"creationtime", TCaptionMeaning::Ignored, 0},
  {"timecreated", TCaptionMeaning::Ignored, 0},
  {"lastmodified", TCaptionMeaning::Ignored, 0},
  {"modified", TCaptionMeaning::Ignored, 0},
  {"lastmodificationtime", TCaptionMeaning::Ignored, 0},
  {"timepasswordchanged", TCaptionMeaning::Ignored, 0},
  {"timelastused", TCaptionMeaning::Ignored, 0},
  {"lastaccessed", TCaptionMeaning::Ignored, 0},
  {"expires", TCaptionMeaning::Ignored, 0},
  {"guid", TCaptionMeaning::Ignored, 0},
  {"uuid", TCaptionMeaning::Ignored, 0},
  {"favorite", TCaptionMeaning::Ignored, 0},
  {"fav", TCaptionMeaning::Ignored, 0},
  {"reprompt", TCaptionMeaning::Ignored, 0},
  {"type", TCaptionMeaning::Ignored, 0},
  {"httprealm", TCaptionMeaning::Ignored, 0},
  {"formactionorigin", TCaptionMeaning::Ignored, 0},
};

// Reduces spelling variants to one key for the table: "Login_Username" and "login username" both
// give "loginusername".
QString CaptionKey(const QString& Caption)
{
  QString Key;
  for (QChar C : Caption.trimmed().toLower())
    if (!C.isSpace() && C != u'_' && C != u'-')
      Key += C;
  return Key;
}

// The group names of a path ("Work/Mail", blanks around the names dropped, empty names left out).
QStringList GroupPath(const QString& Value)
{
  QStringList Names;
  // " Work / /Mail" gives Work and Mail; a value of slashes alone gives an empty list.
  for (const QString& Name : Value.split(u'/'))
    if (!Name.trimmed().isEmpty())
      Names << Name.trimmed();
  return Names;
}
}

void TCSVTable::MatchCaptions(const QStringList& FieldNames, const std::function<QString(int32_t)>& FieldName)
{
  for (QString& Caption : FCaptions)
  {
    // An exact match with a vault field's name goes before the table below, so a vault field named
    // "comment" keeps its column instead of losing it to the notes.
    if (Caption.isEmpty() || FieldNames.contains(Caption))
      continue;
    // The caption the program's own export gives its groups column.
    if (Caption == GetLangStr(ListGroupsText))
    {
      Caption = GetLangStr(GroupsText);
      continue;
    }
    const QString Key = CaptionKey(Caption);
    for (const TKnownCaption& Known : KnownCaptions)
      if (Key == QLatin1String(Known.Caption))
      {
        switch (Known.Meaning)
        {
        case TCaptionMeaning::Field: Caption = FieldName(Known.idField); break;
        case TCaptionMeaning::Notes: Caption = GetLangStr(NotesText); break;
        case TCaptionMeaning::Tags: Caption = GetLangStr(TagsText); break;
        case TCaptionMeaning::Group:
          Caption = GetLangStr(GroupsText);
          FForeignGroupPaths = true;
          break;
        case TCaptionMeaning::Ignored: Caption.clear(); break;
        }
        // The breaks inside the switch leave only the switch; this one ends the search at the
        // first matching row.
        break;
      }
  }
}

const QString TCSVTable::DelimiterCandidates = QStringLiteral(",;\t.:&+-|/\\* ");

int CountOfChar(const QString& Line, QChar Ch)
{
  int Count = 0;
  bool Quoted = false;
  // A doubled quote flips the state twice and so changes nothing: in a,"b"",c",d only the two
  // outer commas count.
  for (QChar C : Line)
    if (C == u'"')
      Quoted = !Quoted;
    else if (C == Ch && !Quoted)
      ++Count;
  return Count;
}

QChar TryToDetectDelimiter(const QStringList& FileLines, QChar Default)
{
  // A quoted value's line breaks are no record's end: a note of several lines would otherwise
  // fail every candidate.
  QStringList Lines;
  bool Quoted = false;
  for (const QString& Line : FileLines)
  {
    if (Quoted)
      Lines.last() += u'\n' + Line;
    else
      Lines << Line;
    // An odd number of quotes opens or closes a value that spans lines; an even number leaves the
    // state as it was.
    if (Line.count(u'"') % 2 == 1)
      Quoted = !Quoted;
  }
  if (Lines.isEmpty())
    return Default;
  QChar Winner = Default;
  int Best = 0;
  for (QChar Candidate : TCSVTable::DelimiterCandidates)
  {
    // The first record sets the count that the others must match. For a;b;c and 1,5;2;3 the
    // semicolon counts 2 in both, while the comma counts 0 in the first and drops out. An empty
    // line between records counts 0 and so rules out every candidate.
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

// Stores only non-empty values, padding the record up to the column: "x" for column 2 of an empty
// record gives {"", "", "x"}. Trailing empty values therefore leave a record shorter than
// FColumnCount, and code that indexes a record must allow for it.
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
  FForeignGroupPaths = false;
  FRecords.clear();
  FCaptions.clear();
  FColumnCount = 0;
  // Blank lines stay until the parse: between records they are skipped, inside a quoted value
  // they are part of it.
  const QStringList& Rest = Lines;
  qsizetype Next = 0;
  while (Next < Rest.size())
  {
    QString Text = Rest[Next++];
    if (Text.isEmpty())
      continue;
    qsizetype Pos = 0;
    int Column = 0;
    QStringList Record;
    while (Pos < Text.size())
    {
      // Counted here because SetValue skips empty values, so record lengths do not show the
      // table's width. A delimiter at the end of a line opens no further column, as the loop then
      // ends.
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
            // Taking a line here advances Next, so the outer loop does not read it again as a
            // record. A quote that is never closed draws in all remaining lines.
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
        // The lines ran out before a closing quote. The opening quote was skipped above and is put
        // back here, so it is not lost from the value.
        if (!Closed)
          Value.prepend(u'"');
      }
      SetValue(Record, Column, Value);
      ++Column;
    }
    FRecords.push_back(std::move(Record));
  }

  // One slot per column keeps FCaptions as long as FColumnCount, which HasCaption relies on when
  // it compares the two counts.
  FCaptions = QStringList(FColumnCount, QString());
  if (FirstLineCaptions && !FRecords.empty())
  {
    for (int Column = 0; Column < FColumnCount; ++Column)
      FCaptions[Column] = FRecords.front().value(Column);
    FRecords.erase(FRecords.begin());
  }
  // Runs after the caption record is taken out, so a column holding nothing but a caption is
  // dropped; a caption line alone leaves a table without columns.
  DropEmptyColumns();
}

void TCSVTable::DropEmptyColumns()
{
  std::vector<bool> Used(FColumnCount, false);
  for (const QStringList& Record : FRecords)
    for (qsizetype Column = 0; Column < Record.size(); ++Column)
      if (!Record[Column].isEmpty())
        Used[Column] = true;
  // Kept[New] is the old index of the new column New: if only column 1 of 0 to 3 is empty, Kept is
  // {0, 2, 3} and a value in column 3 moves to 2.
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
  const QString Groups = GetLangStr(GroupsText);
  // A top group that every path of another program's file begins with is that program's own.
  const int GroupColumn = static_cast<int>(Table.Captions().indexOf(Groups));
  // One record without a path, or with another top group, switches this off for the whole table.
  // "Root/Mail" and "Root/Bank" share Root, so their entries go to Mail and Bank; a third record
  // "Home" would leave all paths whole.
  bool CommonTop = Table.ForeignGroupPaths() && GroupColumn >= 0 && Table.RecordCount() > 0;
  QString Top;
  for (int Record = 0; CommonTop && Record < Table.RecordCount(); ++Record)
  {
    const QStringList Path = GroupPath(Table.Value(Record, GroupColumn));
    if (Path.isEmpty() || (Record > 0 && Path.first() != Top))
      CommonTop = false;
    else
      Top = Path.first();
  }
  TPassImport Import;
  for (int Record = 0; Record < Table.RecordCount(); ++Record)
  {
    // A record adds an entry even when none of its columns yields a value.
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
      else if (Caption == Groups)
      {
        // The program's own file names each group of an entry by its path, ", " between them.
        const QStringList Paths =
          Table.ForeignGroupPaths() ? QStringList{Value} : Value.split(QStringLiteral(", "), Qt::SkipEmptyParts);
        for (const QString& Text : Paths)
        {
          QStringList Path = GroupPath(Text);
          if (CommonTop)
            Path.removeFirst();
          // -1 stands for the top level: for Work/Mail, AddGroup gets "Work" with -1, and its
          // result is the parent passed with "Mail". The last result is the entry's group.
          int Group = -1;
          for (const QString& Name : Path)
            Group = Import.AddGroup(Name, Group);
          // No name was left, as when the path was just the common top group, so this path gives
          // the entry no group.
          if (Group < 0)
            continue;
          // The first path's group becomes Entry.Group and later ones go to OtherGroups; a group
          // already held in either is not added again.
          if (Entry.Group < 0)
            Entry.Group = Group;
          else if (Group != Entry.Group &&
                   std::find(Entry.OtherGroups.begin(), Entry.OtherGroups.end(), Group) == Entry.OtherGroups.end())
            Entry.OtherGroups.push_back(Group);
        }
      }
      else
        Entry.NamedValues.emplace_back(Caption, Value);
    }
  }
  return Import;
}
