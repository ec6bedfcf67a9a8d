/*
 * Keeps a list of byte strings and converts it to and from one text with line ends, in memory,
 * streams or files. An edit calls OnChanging before it touches the lines and OnChange after.
 * BeginUpdate and EndUpdate nest through FUpdateCount and reduce the edits between them to one
 * pair of calls. Loading ends in SetTextStr and saving starts from GetTextStr, so both sides share
 * one line format.
 */
#include "model/items/RawByteStringList.h"

#include <QBuffer>
#include <QFile>

#include "platform/core/Exception.h"

TRawByteStringList::~TRawByteStringList()
{
  // Destruction is no change anyone listens for.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TRawByteStringList::Changed()
{
  if (FUpdateCount == 0 && OnChange)
    OnChange(*this);
}

void TRawByteStringList::Changing()
{
  if (FUpdateCount == 0 && OnChanging)
    OnChanging(*this);
}

void TRawByteStringList::SetUpdateState(bool Updating)
{
  if (Updating)
    Changing();
  else
    Changed();
}

QByteArray TRawByteStringList::Get(int Index) const
{
  return FLines.at(Index);
}

void TRawByteStringList::Put(int Index, const QByteArray& S)
{
  Changing();
  FLines[Index] = S;
  Changed();
}

int TRawByteStringList::Add(const QByteArray& S)
{
  Changing();
  FLines.append(S);
  Changed();
  return Count() - 1;
}

void TRawByteStringList::Insert(int Index, const QByteArray& S)
{
  Changing();
  FLines.insert(Index, S);
  Changed();
}

void TRawByteStringList::Delete(int Index)
{
  Changing();
  FLines.removeAt(Index);
  Changed();
}

void TRawByteStringList::Clear()
{
  if (FLines.isEmpty())
    return;
  Changing();
  FLines.clear();
  Changed();
}

void TRawByteStringList::BeginUpdate()
{
  // The state is announced while the count is still zero, since Changing stays silent otherwise;
  // EndUpdate likewise counts down first. Each BeginUpdate needs its EndUpdate, or the
  // notifications stay off.
  if (FUpdateCount == 0)
    SetUpdateState(true);
  ++FUpdateCount;
}

void TRawByteStringList::EndUpdate()
{
  --FUpdateCount;
  if (FUpdateCount == 0)
    SetUpdateState(false);
}

qint64 TRawByteStringList::GetSize() const
{
  qint64 Size = 0;
  // The 2 is the CR LF that GetTextStr puts after each line, the last one included: "ab" and an
  // empty line make 6 bytes.
  for (const QByteArray& Line : FLines)
    Size += Line.size() + 2;
  return Size;
}

QByteArray TRawByteStringList::GetTextStr() const
{
  QByteArray Text;
  Text.reserve(GetSize());
  for (const QByteArray& Line : FLines)
  {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

void TRawByteStringList::SetTextStr(const QByteArray& Text)
{
  // Clear and the appends below count as one change, announced even when the list was empty and
  // stays so.
  BeginUpdate();
  Clear();
  const qsizetype Size = Text.size();
  qsizetype P = 0;
  while (P < Size)
  {
    const char* Data = Text.constData();
    qsizetype End = P;
    bool HasZero = false;
    for (; End < Size && Data[End] != '\r' && Data[End] != '\n'; ++End)
      HasZero = HasZero || Data[End] == '\0';
    QByteArray Line(Data + P, End - P);
    // Zero bytes inside a line become blanks.
    if (HasZero)
      Line.replace('\0', ' ');
    FLines.append(std::move(Line));
    P = End;
    // CR LF, a lone CR and a lone LF each end one line: "a\r\n\nb" gives "a", an empty line and
    // "b". A line end at the very end adds no empty line.
    if (P < Size && Text[P] == '\r')
      ++P;
    if (P < Size && Text[P] == '\n')
      ++P;
  }
  EndUpdate();
}

void TRawByteStringList::LoadFromStream(QIODevice& Stream, bool ClearStream)
{
  // Reads from the stream's current position, whereas emptying it below drops the whole content.
  const QByteArray Bytes = Stream.readAll();
  if (ClearStream)
  {
    if (auto* Buffer = qobject_cast<QBuffer*>(&Stream))
    {
      Buffer->buffer().clear();
      // The old position would lie behind the end of the emptied buffer.
      Buffer->seek(0);
    }
    else if (auto* File = qobject_cast<QFileDevice*>(&Stream))
      File->resize(0);
    else
      throw Exception("This stream cannot be emptied.");
  }
  SetTextStr(Bytes);
}

void TRawByteStringList::LoadFromFile(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception("Cannot open file \"" + FileName + "\". " + File.errorString());
  // The file is open for reading only, so it must not be emptied.
  LoadFromStream(File, false);
}

void TRawByteStringList::SaveToStream(QIODevice& Stream) const
{
  const QByteArray Text = GetTextStr();
  // A short write counts as a failure too, not only an error result.
  if (Stream.write(Text) != Text.size())
    throw Exception("Cannot write the stream. " + Stream.errorString());
}

void TRawByteStringList::SaveToFile(const QString& FileName) const
{
  QFile File(FileName);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw Exception("Cannot create file \"" + FileName + "\". " + File.errorString());
  SaveToStream(File);
}
