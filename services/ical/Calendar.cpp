/*
 * Reads iCalendar text into events and to-dos and writes them back as a document. Loading from a
 * file or device comes down to a list of lines, which is unfolded, searched for time zone
 * definitions and then handed item by item to the event and to-do objects. FStrings is shared by
 * both directions: after a load it holds the unfolded input, after a store the output, and the
 * well-formedness check judges whichever is there.
 */
#include "services/ical/Calendar.h"

#include <QFile>
#include <algorithm>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/core/Exception.h"
#include "services/ical/TimeZones.h"
#include "services/ical/CustomTimeZone.h"
#include "services/ical/iCalCodecs.h"

namespace iCalObj
{
const QString ZELKProdID = QStringLiteral("-//ZELK Vault//EN");

namespace
{
// Control characters count as blank too, since everything up to code 32 passes.
bool IsBlankLine(const QString& Line)
{
  for (const QChar C : Line)
    if (C.unicode() > 32)
      return false;
  return true;
}
}

void TCalendar::Load(const QStringList& Strings)
{
  FEvents.clear();
  FToDos.clear();
  FStrings = Strings;
  // Unfold: a line that begins with a blank or a tab continues the nearest line before it
  // that is not itself a continuation.
  int Target = -1;
  // "SUMMARY:Mee" followed by " ting" becomes "SUMMARY:Meeting": only the one leading blank goes.
  // Used-up lines are emptied and removed after the loop, so the indexes hold meanwhile.
  for (int I = 0; I < FStrings.size(); ++I)
  {
    QString& Line = FStrings[I];
    if (!Line.isEmpty() && (Line[0] == QLatin1Char(' ') || Line[0] == QLatin1Char('\t')))
    {
      // A continuation with no line before it is dropped.
      if (Target >= 0)
        FStrings[Target] += QStringView(Line).mid(1);
      Line.clear();
    }
    else
      Target = I;
  }
  FStrings.removeIf(IsBlankLine);
  // The zones the document defines itself, for the times that name them.
  QList<std::pair<QString, QStringList>> Definitions;
  // A pass of its own, because a zone may be defined after the events that name it.
  for (int Index = 0; Index < FStrings.size(); ++Index)
    if (GetPropertyName(FStrings[Index]) == QLatin1String("BEGIN") &&
        GetValue(FStrings[Index]) == QLatin1String("VTIMEZONE"))
    {
      QStringList Block;
      QString Name;
      for (; Index < FStrings.size(); ++Index)
      {
        Block << FStrings[Index];
        if (Name.isEmpty() && GetPropertyName(FStrings[Index]) == QLatin1String("TZID"))
          Name = GetValue(FStrings[Index]).remove(QLatin1Char('"')).trimmed();
        if (GetPropertyName(FStrings[Index]) == QLatin1String("END") &&
            GetValue(FStrings[Index]) == QLatin1String("VTIMEZONE"))
          break;
      }
      Definitions.append({Name, Block});
    }
  const TDocumentZones Zones(Definitions);
  for (int Index = 0; Index < FStrings.size(); ++Index)
  {
    const QString& Line = FStrings[Index];
    const QString Name = GetPropertyName(Line);
    if (Name == QLatin1String("PRODID"))
      FProdID = GetValue(Line);
    else if (Name == QLatin1String("BEGIN"))
    {
      const QString Value = GetValue(Line);
      if (Value == QLatin1String("VEVENT"))
      {
        FEvents.push_back(std::make_unique<TCalendarEvent>(this));
        FEvents.back()->LoadFromStrings(FStrings, Index);
      }
      else if (Value == QLatin1String("VTODO"))
      {
        FToDos.push_back(std::make_unique<TCalendarToDo>(this));
        FToDos.back()->LoadFromStrings(FStrings, Index);
      }
    }
  }
}

// Reads at most one byte beyond MaxBytes, which is enough to tell a calendar of exactly the limit
// from one that is too large.
void TCalendar::Load(QIODevice& Stream, qint64 MaxBytes)
{
  // Read in pieces: asking the device for the whole bound at once would reserve all of it.
  QByteArray Bytes;
  while (Bytes.size() <= MaxBytes)
  {
    const QByteArray Piece = Stream.read(std::min<qint64>(1 << 20, MaxBytes + 1 - Bytes.size()));
    // An empty piece ends the reading only if the device has nothing more waiting.
    if (Piece.isEmpty() && !Stream.waitForReadyRead(0))
      break;
    Bytes += Piece;
  }
  if (Bytes.size() > MaxBytes)
    throw Exception(QStringLiteral("The calendar is larger than %1 MB and is not read.").arg(MaxBytes / (1024 * 1024)));
  QString Text;
  if (const auto Encoding = QStringConverter::encodingForData(Bytes))
  {
    QStringDecoder Decoder(*Encoding);
    Text = Decoder(Bytes);
  }
  else
    Text = QString::fromUtf8(Bytes);
  // A byte order mark left in place would become part of the first line, and BEGIN would not be
  // recognised.
  if (Text.startsWith(QChar(0xFEFF)))
    Text.remove(0, 1);
  // Lines end at CR LF, CR or LF; one pass, no copy of the whole text.
  QStringList Lines;
  const QStringView View(Text);
  qsizetype Start = 0;
  for (qsizetype I = 0; I < View.size(); ++I)
  {
    const QChar C = View[I];
    if (C != QLatin1Char('\r') && C != QLatin1Char('\n'))
      continue;
    Lines << View.mid(Start, I - Start).toString();
    // Without this step CR LF would count as two line ends and add an empty line.
    if (C == QLatin1Char('\r') && I + 1 < View.size() && View[I + 1] == QLatin1Char('\n'))
      ++I;
    Start = I + 1;
  }
  if (Start < View.size())
    Lines << View.mid(Start).toString();
  Load(Lines);
}

void TCalendar::Load(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  Load(File);
}

// Keeps a stack of the open blocks; each END must name the innermost one. An empty document is not
// well formed.
bool TCalendar::IsWellFormed() const
{
  QStringList Open;
  for (const QString& Line : FStrings)
  {
    if (!Line.contains(QLatin1Char(':')))
      return false;
    const QString Name = GetPropertyName(Line);
    if (Name == QLatin1String("BEGIN"))
    {
      const QString Value = GetValue(Line).trimmed().toUpper();
      // VCALENDAR must be the outermost block and may not occur inside another, so the two
      // conditions have to agree.
      if (Open.isEmpty() != (Value == QLatin1String("VCALENDAR")))
        return false;
      Open << Value;
    }
    else if (Name == QLatin1String("END"))
    {
      if (Open.isEmpty() || GetValue(Line).trimmed().toUpper() != Open.last())
        return false;
      Open.removeLast();
    }
    else if (Open.isEmpty())
      return false;
  }
  return !FStrings.isEmpty() && Open.isEmpty();
}

// Rebuilds FStrings from the objects, so loaded lines that no object took over are lost. If
// several flags are set, reply wins over cancel and cancel over request.
void TCalendar::Store()
{
  FStrings.clear();
  FStrings << QStringLiteral("BEGIN:VCALENDAR");
  FStrings << QStringLiteral("PRODID:") + (FProdID.isEmpty() ? ZELKProdID : FProdID);
  FStrings << QStringLiteral("VERSION:2.0");
  FStrings << QStringLiteral("CALSCALE:GREGORIAN");
  if (FAsReply)
    FStrings << QStringLiteral("METHOD:REPLY");
  else if (FAsCancel)
    FStrings << QStringLiteral("METHOD:CANCEL");
  else if (FAsRequest)
    FStrings << QStringLiteral("METHOD:REQUEST");
  else
    FStrings << QStringLiteral("METHOD:PUBLISH");
  StoreTimeZones();
  for (const auto& Event : FEvents)
    Event->StoreToStrings(FStrings);
  for (const auto& ToDo : FToDos)
    ToDo->StoreToStrings(FStrings);
  FStrings << QStringLiteral("END:VCALENDAR");
}

// Writes each zone once, however many items use it. An unknown zone stops the store, as its times
// would refer to a definition that is not there.
void TCalendar::StoreTimeZones()
{
  QStringList Zones;
  auto Note = [&Zones](const TCalendarItem& Item) {
    if (!Item.FTimeZone.isEmpty() && !Zones.contains(Item.FTimeZone))
      Zones << Item.FTimeZone;
  };
  for (const auto& Event : FEvents)
    Note(*Event);
  for (const auto& ToDo : FToDos)
    Note(*ToDo);
  for (const QString& Zone : Zones)
  {
    const QString Definition = GetiCalCodeForTZ(Zone);
    if (Definition.isEmpty())
      throw Exception(QStringLiteral("Unknown time zone \"%1\".").arg(Zone));
    // Split into lines because StoreToBytes adds the line ends itself.
    FStrings << Definition.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
}

QByteArray TCalendar::StoreToBytes()
{
  Store();
  QByteArray Bytes;
  for (const QString& Line : FStrings)
  {
    Bytes += Line.toUtf8();
    Bytes += "\r\n";
  }
  return Bytes;
}

// The bytes are complete before the first write, so a failing Store leaves the stream untouched.
void TCalendar::StoreToStream(QIODevice& Stream)
{
  const QByteArray Bytes = StoreToBytes();
  if (Stream.write(Bytes) != Bytes.size())
    throw Exception(QStringLiteral("Cannot write the calendar: %1").arg(Stream.errorString()));
}

// QSaveFile replaces the target only at commit; an exception before that leaves an existing file
// as it was.
void TCalendar::Store(const QString& FileName)
{
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
  StoreToStream(File);
  if (!File.commit())
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
}
}
