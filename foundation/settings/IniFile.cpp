/*
 * Parses an INI file into sections of lines, each line holding its raw bytes beside the key and
 * value parsed from them. Reads look up folded names in hash indexes and return the parsed value,
 * while ToBytes writes only the raw bytes, so an edit must change both together. The indexes hold
 * positions in the vectors, so inserting or removing lines has to be followed by Reindex. Edits
 * stay in memory until UpdateFile is called.
 */
#include "foundation/settings/IniFile.h"

#include "foundation/core/FileUtils.h"

#include <QFile>
#include <QFileInfo>

namespace
{
const QByteArray Utf8Signature("\xEF\xBB\xBF");

// A value must stay on its line: a line break inside it would start a new key on the
// next read (a search text could otherwise plant settings).
QString OneLine(QString value)
{
  // Each character is replaced singly, so "\r\n" becomes two blanks and the length stays the same.
  for (QChar& c : value)
    if (c == u'\r' || c == u'\n' || c == QChar(0))
      c = u' ';
  return value;
}

// The size check keeps a lone quote from counting as both the opening and the closing one.
bool IsQuoted(const QString& value)
{
  return value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
}

// Names and values are trimmed when read, so a value that begins or ends with white space
// is written in double quotes, and so is one that is itself enclosed in them.
QString Quoted(const QString& value)
{
  // Inner quotes need no escaping, because Unquoted removes just the outermost pair: "a" with its
  // quotes is stored as ""a"" and reads back as "a" with its quotes.
  const bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || IsQuoted(value));
  return quote ? u'"' + value + u'"' : value;
}

QString Unquoted(const QString& value)
{
  return IsQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// Takes the line ending off a line that had one: "\n" or "\r\n" (any other CR stays).
QByteArray SplitEnding(QByteArray& raw, bool atEnd)
{
  // The empty ending marks the last line as unterminated; ToBytes then gives it FLineBreak.
  if (atEnd)
    return {};
  if (!raw.endsWith('\r'))
    return "\n";
  raw.chop(1);
  return "\r\n";
}

// Hexadecimal is parsed as unsigned 64-bit and then cast, so $FFFFFFFFFFFFFFFF gives -1. Empty
// text fails, which is how a missing key, read as an empty string, leads the callers to their
// default. The result counts only when true is returned.
bool ParseInt64(const QString& text, int64_t& result)
{
  const QString s = text.trimmed();
  bool ok = false;
  if (s.startsWith(u'$'))
    result = static_cast<int64_t>(s.mid(1).toULongLong(&ok, 16));
  else if (s.startsWith(u"0x", Qt::CaseInsensitive))
    result = static_cast<int64_t>(s.mid(2).toULongLong(&ok, 16));
  else
    result = s.toLongLong(&ok, 10);
  return ok;
}
}

// Rebuilds the whole index, since one inserted or erased line shifts the positions of those after
// it.
void TIniFile::TSection::Reindex()
{
  KeyIndex.clear();
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i)
    if (Lines[i].IsEntry && !KeyIndex.contains(Fold(Lines[i].Key)))
      KeyIndex.insert(Fold(Lines[i].Key), i);  // the first of equal names wins
}

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName)
{
  QFile file(fileName);
  // A missing file leaves the initial state: just the nameless section 0, ready for writing.
  if (!file.exists())
    return;
  if (file.size() > MaxFileSize)
    throw EIniFileError(QString("The file %1 is too large to be a settings file.").arg(fileName));
  if (!file.open(QIODevice::ReadOnly))
    throw EIniFileError(QString("Cannot read %1: %2").arg(fileName, file.errorString()));
  const QByteArray bytes = ReadAtMost(file, MaxFileSize);
  if (bytes.size() > MaxFileSize)  // it grew since its size was asked
    throw EIniFileError(QString("The file %1 is too large to be a settings file.").arg(fileName));
  LoadFromBytes(bytes);
}

// Replaces the whole content but not the file name. Section 0 is created first, so
// FSections.back() is valid for lines that come before a header.
void TIniFile::LoadFromBytes(const QByteArray& input)
{
  FSections.clear();
  FSectionIndex.clear();
  FSections.push_back(TSection{});
  FLineBreak = "\n";

  QByteArrayView bytes(input);
  if (bytes.startsWith(Utf8Signature))
    bytes = bytes.sliced(Utf8Signature.size());
  // The first line's ending becomes the one for new lines. The test for > 0 keeps the index in
  // range when the input begins with a line break.
  const qsizetype firstBreak = bytes.indexOf('\n');
  if (firstBreak > 0 && bytes[firstBreak - 1] == '\r')
    FLineBreak = "\r\n";

  qsizetype start = 0;
  while (start < bytes.size())
  {
    // Without a further break the line runs to the end of the input, and start then passes the
    // size and ends the loop. Input that ends in "\n" yields no extra empty line, because start
    // equals the size.
    qsizetype end = bytes.indexOf('\n', start);
    const bool atEnd = end < 0;
    if (atEnd)
      end = bytes.size();
    QByteArray raw = bytes.sliced(start, end - start).toByteArray();
    start = end + 1;
    QByteArray ending = SplitEnding(raw, atEnd);

    // Only this decoded copy is trimmed and parsed; raw keeps the bytes, so text that is not valid
    // UTF-8 survives a save.
    const QString text = QString::fromUtf8(raw).trimmed();
    if (text.size() >= 2 && text.front() == u'[' && text.back() == u']')
    {
      TSection section;
      section.Name = text.mid(1, text.size() - 2).trimmed();
      section.RawHeader = raw;
      section.HeaderEnding = std::move(ending);
      FSections.push_back(std::move(section));
      continue;
    }
    TLine line;
    line.Raw = raw;
    line.Ending = std::move(ending);
    // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". A line that starts
    // with "=" or ";" is no entry but is still kept for writing back.
    const qsizetype eq = text.indexOf(u'=');
    if (!text.startsWith(u';') && eq > 0)
    {
      line.Key = text.left(eq).trimmed();
      line.Value = Unquoted(text.mid(eq + 1).trimmed());
      line.IsEntry = !line.Key.isEmpty();
    }
    FSections.back().Lines.push_back(std::move(line));
  }
  for (TSection& section : FSections)
    section.Reindex();
  ReindexSections();
}

// Starts at 1 so that the lines before the first header cannot be reached by a name, not even an
// empty one. When a name occurs twice, lookups see the first section and the later one is merely
// written back.
void TIniFile::ReindexSections()
{
  FSectionIndex.clear();
  for (int i = 1; i < static_cast<int>(FSections.size()); ++i)
    if (!FSectionIndex.contains(Fold(FSections[i].Name)))
      FSectionIndex.insert(Fold(FSections[i].Name), i);
}

QByteArray TIniFile::ToBytes() const
{
  QByteArray out = Utf8Signature;
  // Starting as true keeps a blank line from being put before a new section at the top of an empty
  // file.
  bool lastBlank = true;
  // A line read from the file keeps its own ending; the last line of a file that had
  // none gets the file's, so that nothing can be appended to it.
  auto put = [&](const QByteArray& line, const QByteArray& ending = {}) {
    out += line;
    out += ending.isEmpty() ? FLineBreak : ending;
    lastBlank = line.trimmed().isEmpty();
  };
  for (size_t i = 0; i < FSections.size(); ++i)
  {
    const TSection& section = FSections[i];
    if (i > 0)
    {
      if (!section.Present)
        continue;
      // An empty RawHeader marks a section created by ProvideSection: its header is built here,
      // set off by a blank line unless one is already there. A section that was erased and written
      // again still has its old header.
      if (section.RawHeader.isEmpty())
      {
        if (!lastBlank)
          put(QByteArray());
        put("[" + section.Name.toUtf8() + "]");
      }
      else
        put(section.RawHeader, section.HeaderEnding);
    }
    for (const TLine& line : section.Lines)
      put(line.Raw, line.Ending);
  }
  return out;
}

void TIniFile::UpdateFile() const
{
  // Failures are rethrown as EIniFileError, so callers handle the same type as when loading.
  try
  {
    WriteFileAtomically(FFileName, ToBytes());
  }
  catch (const Exception& e)
  {
    throw EIniFileError(e.Message());
  }
}

// An erased section stays in the index but counts as missing here. The pointer goes into FSections
// and may dangle once ProvideSection appends a section.
const TIniFile::TSection* TIniFile::FindSection(const QString& section) const
{
  const auto it = FSectionIndex.constFind(Fold(section));
  if (it == FSectionIndex.cend() || !FSections[*it].Present)
    return nullptr;
  return &FSections[*it];
}

TIniFile::TSection* TIniFile::FindSection(const QString& section)
{
  return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

// Brings an erased section back at its old position, or appends a new one. Appending moves no
// existing position, so one index insertion is enough.
TIniFile::TSection& TIniFile::ProvideSection(const QString& section)
{
  const auto it = FSectionIndex.constFind(Fold(section));
  if (it != FSectionIndex.cend())
  {
    TSection& existing = FSections[*it];
    existing.Present = true;
    return existing;
  }
  TSection created;
  created.Name = section.trimmed();
  FSections.push_back(std::move(created));
  FSectionIndex.insert(Fold(section), static_cast<int>(FSections.size()) - 1);
  return FSections.back();
}

const TIniFile::TLine* TIniFile::FindEntry(const TSection& section, const QString& key)
{
  const auto it = section.KeyIndex.constFind(Fold(key));
  return it == section.KeyIndex.cend() ? nullptr : &section.Lines[*it];
}

TIniFile::TLine* TIniFile::FindEntry(TSection& section, const QString& key)
{
  return const_cast<TLine*>(FindEntry(std::as_const(section), key));
}

// The default stands in for a missing key only; a key with an empty value returns the empty
// string.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
  const TSection* s = FindSection(section);
  const TLine* line = s ? FindEntry(*s, key) : nullptr;
  return line ? line->Value : defaultValue;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
  TSection& s = ProvideSection(section);
  // Cleaned before the comparison below, so that the value is compared in the form in which it
  // would be stored.
  const QString clean = OneLine(value);
  if (TLine* line = FindEntry(s, key))
  {
    if (line->Value == clean && !line->Raw.isEmpty())
      return;  // unchanged: keep the line as it was read
    line->Value = clean;
    // The key keeps the spelling it has in the file, and Ending is left alone.
    line->Raw = (line->Key + "=" + Quoted(clean)).toUtf8();
    return;
  }
  TLine line;
  line.Key = key.trimmed();
  line.Value = clean;
  line.Raw = (line.Key + "=" + Quoted(clean)).toUtf8();
  line.IsEntry = true;
  // After the last non-blank line, so that a blank line before the next section stays there.
  size_t at = s.Lines.size();
  // With the lines "a=1" and a blank one, at goes from 2 to 1 and the new entry lands between
  // them. If all lines are blank it reaches 0, directly below the header.
  while (at > 0 && s.Lines[at - 1].Raw.trimmed().isEmpty())
    --at;
  s.Lines.insert(s.Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  s.Reindex();
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const
{
  int64_t value = 0;
  if (!ParseInt64(ReadString(section, key), value))
    return defaultValue;
  // Values up to UINT32_MAX wrap to the same 32 bits, so 4294967295 gives -1, while 4294967296
  // gives the default.
  if (value >= INT32_MIN && value <= INT32_MAX)
    return static_cast<int32_t>(value);
  if (value > INT32_MAX && value <= static_cast<int64_t>(UINT32_MAX))
    return static_cast<int32_t>(static_cast<uint32_t>(value));  // "$FFFFFFFF" and the like
  return defaultValue;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
  WriteString(section, key, QString::number(value));
}

int64_t TIniFile::ReadInt64(const QString& section, const QString& key, int64_t defaultValue) const
{
  int64_t value = 0;
  return ParseInt64(ReadString(section, key), value) ? value : defaultValue;
}

void TIniFile::WriteInt64(const QString& section, const QString& key, int64_t value)
{
  WriteString(section, key, QString::number(value));
}

// Goes through ReadInteger, so a word such as "true" is not a number and gives the default.
bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const
{
  return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
  const TSection* s = FindSection(section);
  return s && FindEntry(*s, key);
}

QStringList TIniFile::ReadSections() const
{
  QStringList names;
  // The index comparison leaves out later sections of a repeated name, which lookups cannot reach
  // either.
  for (size_t i = 1; i < FSections.size(); ++i)
    if (FSections[i].Present && FSectionIndex.value(Fold(FSections[i].Name)) == static_cast<int>(i))
      names << FSections[i].Name;
  return names;
}

QStringList TIniFile::ReadSection(const QString& section) const
{
  QStringList keys;
  for (const auto& [key, value] : ReadSectionValues(section))
    keys << key;
  return keys;
}

std::vector<std::pair<QString, QString>> TIniFile::ReadSectionValues(const QString& section) const
{
  std::vector<std::pair<QString, QString>> values;
  const TSection* s = FindSection(section);
  if (!s)
    return values;
  for (int i = 0; i < static_cast<int>(s->Lines.size()); ++i)
  {
    const TLine& line = s->Lines[i];
    if (line.IsEntry && s->KeyIndex.value(Fold(line.Key)) == i)
      values.emplace_back(line.Key, line.Value);
  }
  return values;
}

// Walks all sections instead of using the index, so that repeated headers of the same name go too.
// The elements stay in FSections, which keeps the positions in FSectionIndex valid.
void TIniFile::EraseSection(const QString& section)
{
  const QString folded = Fold(section);
  for (size_t i = 1; i < FSections.size(); ++i)
    if (Fold(FSections[i].Name) == folded)
    {
      FSections[i].Present = false;
      FSections[i].Lines.clear();
      FSections[i].KeyIndex.clear();
    }
}

// Removes every line with that key; if a duplicate were left, Reindex would make it the current
// value. Comments and blank lines stay.
void TIniFile::DeleteKey(const QString& section, const QString& key)
{
  TSection* s = FindSection(section);
  if (!s)
    return;
  const QString folded = Fold(key);
  std::erase_if(s->Lines, [&](const TLine& line) { return line.IsEntry && Fold(line.Key) == folded; });
  s->Reindex();
}
