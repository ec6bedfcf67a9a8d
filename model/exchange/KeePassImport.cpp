#include "model/exchange/KeePassImport.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QDateTime>
#include <QHash>
#include <cstdint>
#include <ctime>
#include <memory>

#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Base64.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLPullReader.h"
#include "model/exchange/GZip.h"
#include "model/exchange/ImportFile.h"
#include "model/exchange/PassEntrySpool.h"
#include "model/types/PassEntryField.h"

// The file is read as a stream of parts rather than as a document tree: a tree of a large
// export takes many times the file's size, the entries read from it a fraction.
namespace
{
constexpr int NotKeePassText = /*lang*/ 1611;
constexpr int ReadingFileText = /*lang*/ 1714;

QByteArray FromBase64(const QString& Text)
{
  QBuffer Buffer;
  DecodeBase64(Text, Buffer);
  return Buffer.data();
}

// Each line break, CR LF, a lone CR or a lone LF, as CR LF: in one pass, and without a copy
// for a note whose breaks are all CR LF already.
QString WithCRLF(const QString& Text)
{
  const qsizetype Size = Text.size();
  qsizetype First = 0;
  for (; First < Size; ++First)
    if (Text[First] == u'\n' || (Text[First] == u'\r' && (First + 1 == Size || Text[First + 1] != u'\n')))
      break;
    else if (Text[First] == u'\r')
      ++First;
  if (First >= Size)
    return Text;
  QString Out;
  Out.reserve(Size + Size / 16 + 2);
  qsizetype Run = 0;
  for (qsizetype At = 0; At < Size; ++At)
  {
    const QChar C = Text[At];
    if (C != u'\r' && C != u'\n')
      continue;
    Out.append(QStringView(Text).mid(Run, At - Run));
    Out += QLatin1StringView("\r\n");
    if (C == u'\r' && At + 1 < Size && Text[At + 1] == u'\n')
      ++At;
    Run = At + 1;
  }
  Out.append(QStringView(Text).mid(Run));
  return Out;
}

// Tags separated by "," or ";" as the vault's tag text reads them: a tag there holds no blank,
// so the blanks inside one ("online banking") become "_" and it stays one tag.
QString KeePassTags(const QString& Text)
{
  // Split by hand: an expression made for each entry's tags took a tenth of a large import.
  QStringList Tags;
  qsizetype Start = 0;
  for (qsizetype At = 0; At <= Text.size(); ++At)
  {
    if (At < Text.size() && Text[At] != u',' && Text[At] != u';')
      continue;
    if (const QString Name = Text.mid(Start, At - Start).simplified().replace(u' ', u'_'); !Name.isEmpty())
      Tags << Name;
    Start = At + 1;
  }
  return Tags.join(QStringLiteral(", "));
}

// The creation time an export gives (in UTC, or at an offset) as the vault keeps it, in local
// time. A local QDateTime reads the zone file again at each conversion, a tenth of reading an
// entry; the C library converts by the zone read once for the file (TLocalZoneScope), to the
// same date and time of day. A time without a zone is local already; a leap second is left to Qt.
TDateTime LocalCreationTime(const QDateTime& Created)
{
  if (Created.timeSpec() != Qt::LocalTime)
  {
    const qint64 MSecs = Created.toMSecsSinceEpoch();
    const qint64 Second = MSecs >= 0 ? MSecs / 1000 : -((999 - MSecs) / 1000);
    const auto Seconds = static_cast<time_t>(Second);
    tm Parts{};
    if (Seconds == Second && localtime_r(&Seconds, &Parts) && Parts.tm_sec < 60)
      return TDateTime::FromQDate(QDate(Parts.tm_year + 1900, Parts.tm_mon + 1, Parts.tm_mday),
                                  QTime(Parts.tm_hour, Parts.tm_min, Parts.tm_sec, static_cast<int>(MSecs - Second * 1000)));
  }
  return TDateTime::FromQDateTime(Created.toLocalTime());
}

void SetValue(TPassImport::TEntry& Entry, int32_t idField, const QString& Value)
{
  if (!Value.isEmpty())
    Entry.Values.emplace_back(idField, idField == PassField::Notes ? WithCRLF(Value) : Value);
}

// The stock field a 2.x string's key names, 0 for a key of the entry's own: asked for every
// string of every entry, where a hashed look-up of the key cost more than the five compares.
int32_t KeePassStockField(const QString& Key)
{
  static constexpr std::pair<QLatin1StringView, int32_t> Stock[] = {{QLatin1StringView("Title"), PassField::Title},
                                                                    {QLatin1StringView("UserName"), PassField::UserName},
                                                                    {QLatin1StringView("Password"), PassField::Password},
                                                                    {QLatin1StringView("URL"), PassField::URL},
                                                                    {QLatin1StringView("Notes"), PassField::Notes}};
  for (const auto& [Name, idField] : Stock)
    if (Key == Name)
      return idField;
  return 0;
}

// Moves to the next child element of the element whose start the reader stood at, at Depth;
// false at that element's end.
bool NextChild(TXMLPullReader& Reader, int Depth)
{
  while (true)
    switch (Reader.ReadNext())
    {
    case TXMLPullReader::tkEndOfText: return false;
    case TXMLPullReader::tkEndElement:
      if (Reader.Depth() == Depth)
        return false;
      break;
    case TXMLPullReader::tkStartElement:
      if (Reader.Depth() == Depth + 1)
        return true;
      break;
    default: break;
    }
}

// The text of the first child element of each name asked for; the others are passed over.
// The reader stands at the start of the parent and ends at its end.
class TChildTexts
{
public:
  explicit TChildTexts(std::initializer_list<QLatin1StringView> Names) : FNames(Names), FTexts(Names.size()) {}

  // Reads the children up to the parent's end. With an Index, also gives the attribute of that
  // name of the first child whose text is Text(Index); empty when there is none.
  QString ReadAll(TXMLPullReader& Reader, size_t Index = SIZE_MAX, const QString& Attribute = QString())
  {
    QString Value;
    const int Depth = Reader.Depth();
    while (NextChild(Reader, Depth))
    {
      if (Index < FNames.size() && !Found(Index) && Reader.Name() == FNames[Index])
        Value = Reader.Attribute(Attribute);
      if (ReadChild(Reader))
        Reader.SkipElement();
    }
    return Value;
  }
  bool Found(size_t Index) const { return FTexts[Index].has_value(); }
  QString Text(size_t Index) const { return FTexts[Index].value_or(QString()); }

private:
  // A child of a name not asked for, or one already read, is skipped by the caller: true there.
  bool ReadChild(TXMLPullReader& Reader)
  {
    for (size_t I = 0; I < FNames.size(); ++I)
      if (!FTexts[I] && Reader.Name() == FNames[I])
      {
        FTexts[I] = Reader.ReadElementText();
        return false;
      }
    return true;
  }

  std::vector<QLatin1StringView> FNames;
  std::vector<std::optional<QString>> FTexts;
};

// Where the entries read go: held in the import; outlined there and packed into a spool that
// the store takes them from; only outlined there, while a second reading streams them to the
// store; or, in that second reading, to the store. A spool that outgrows its bound turns the
// rest of the reading into an outline.
class TEntryTarget
{
public:
  enum TMode
  {
    emHold,
    emSpool,
    emOutline,
    emStream
  };
  TEntryTarget(TPassImport& Import, TMode Mode, const TPassImport::TEntrySink* Sink = nullptr,
               TPassEntrySpool* Spool = nullptr)
    : FImport(Import), FMode(Mode), FSink(Sink), FSpool(Spool)
  {
  }
  TMode Mode() const { return FMode; }
  TPassImport& Import() { return FImport; }
  // The position the next entry takes in the spool.
  size_t Spooled() const { return FSpool ? FSpool->Count() : 0; }
  void Put(TPassImport::TEntry&& Entry)
  {
    switch (FMode)
    {
    case emHold: FImport.AddEntry() = std::move(Entry); break;
    case emSpool:
      FImport.OutlineEntry(Entry);
      if (!FSpool->Put(Entry))
        FMode = emOutline;
      break;
    case emOutline: FImport.OutlineEntry(Entry); break;
    case emStream: (*FSink)(std::move(Entry)); break;
    }
  }

private:
  TPassImport& FImport;
  TMode FMode;
  const TPassImport::TEntrySink* FSink;
  TPassEntrySpool* FSpool;
};

void ReadVersion1(TXMLPullReader& Reader, TEntryTarget& Target)
{
  TPassImport& Import = Target.Import();
  const int Depth = Reader.Depth();
  while (NextChild(Reader, Depth))
  {
    if (Reader.Name() != QLatin1String("pwentry"))
    {
      Reader.SkipElement();
      continue;
    }
    // The group's path comes from the "tree" attribute of the first "group" child.
    TChildTexts Texts({QLatin1StringView("group"), QLatin1StringView("title"), QLatin1StringView("username"),
                       QLatin1StringView("password"), QLatin1StringView("url"), QLatin1StringView("notes")});
    const QString Tree = Texts.ReadAll(Reader, 0, QStringLiteral("tree"));
    QStringList Names;
    if (Texts.Found(0))
    {
      Names = (Tree + u'.' + Texts.Text(0)).trimmed().split(u'.');
      while (!Names.isEmpty() && Names.first().isEmpty())
        Names.removeFirst();
      while (!Names.isEmpty() && Names.last().isEmpty())
        Names.removeLast();
    }
    int Current = -1;
    for (const QString& Name : Names)
      Current = Import.AddGroup(Name, Current);
    // A second reading finds each group made by the first.
    TPassImport::TEntry Entry;
    Entry.Group = Current;
    SetValue(Entry, PassField::Title, Texts.Text(1));
    SetValue(Entry, PassField::UserName, Texts.Text(2));
    SetValue(Entry, PassField::Password, Texts.Text(3));
    SetValue(Entry, PassField::URL, Texts.Text(4));
    SetValue(Entry, PassField::Notes, Texts.Text(5));
    Target.Put(std::move(Entry));
  }
}

// A 2.x file as it is read: groups and entries in file order, and attachments that refer
// into the shared binaries, which may stand after the entries and are resolved at the end.
class TVersion2
{
public:
  // Reads the document element's content; held entries wait for Finish, others go to Target
  // as they are read.
  void Read(TXMLPullReader& Reader, TEntryTarget& Target);
  // What was read, once the whole file proved readable: a broken file is refused for that
  // before any shared binary is inflated. The groups go to the import, and the entries held.
  void Finish(TPassImport& Import);
  // Makes ready for a second reading of the same text that streams the entries outlined in the
  // first, each with its groups and shared binaries resolved by what the first one read.
  void ReadAgain();
  // Gives the entries of the spool filled by the first reading to the sink, each with its
  // groups and shared binaries resolved.
  void Replay(const TPassEntrySpool& Spool, const TPassImport::TEntrySink& Sink) const;

private:
  struct TGroup
  {
    std::optional<QString> Name;  // a group's name may follow its entries and subgroups
    int Parent;
  };
  struct TSharedBinary
  {
    QString ID;
    QByteArray Data;
    bool Compressed;
  };
  struct TReference
  {
    size_t Entry;
    size_t Attachment;
    QString ID;
  };

  void ReadMeta(TXMLPullReader& Reader);
  void ReadGroupTree(TXMLPullReader& Reader, TEntryTarget& Target);
  void ReadEntry(TXMLPullReader& Reader, int Group, TEntryTarget& Target);
  QHash<QString, QByteArray> SharedBinaries() const;

  // From Finish on: the import's group of each group read, and the shared binaries.
  std::vector<int> FImportGroups;
  QHash<QString, QByteArray> FResolved;
  bool FMetaRead = false;
  bool FTreeRead = false;
  std::vector<TSharedBinary> FBinaries;
  std::vector<TGroup> FGroups;
  std::vector<TPassImport::TEntry> FEntries;  // their groups index FGroups
  std::vector<TReference> FReferences;
  // The attachments of spooled entries that refer into the shared binaries, by spool position.
  std::vector<TReference> FSpoolReferences;
};

void TVersion2::Read(TXMLPullReader& Reader, TEntryTarget& Target)
{
  const int Depth = Reader.Depth();
  bool RootRead = false;
  while (NextChild(Reader, Depth))
  {
    if (!FMetaRead && Reader.Name() == QLatin1String("Meta"))
      ReadMeta(Reader);
    else if (!RootRead && Reader.Name() == QLatin1String("Root"))
    {
      RootRead = true;
      const int RootDepth = Reader.Depth();
      while (NextChild(Reader, RootDepth))
        if (!FTreeRead && Reader.Name() == QLatin1String("Group"))
          ReadGroupTree(Reader, Target);
        else
          Reader.SkipElement();
    }
    else
      Reader.SkipElement();
  }
}

void TVersion2::Finish(TPassImport& Import)
{
  // Without a top group nothing is imported, and the shared binaries are not even read.
  if (!FTreeRead)
    return;
  std::vector<int>& Groups = FImportGroups;
  Groups.reserve(FGroups.size());
  for (const TGroup& Group : FGroups)
    Groups.push_back(Import.AddGroup(Group.Name.value_or(QString()), Group.Parent < 0 ? -1 : Groups[Group.Parent]));
  FResolved = SharedBinaries();
  FBinaries.clear();
  for (const TReference& Reference : FReferences)
    FEntries[Reference.Entry].Attachments[Reference.Attachment].Data = FResolved.value(Reference.ID);
  for (TPassImport::TEntry& Entry : FEntries)
  {
    const int Group = Entry.Group < 0 ? -1 : Groups[Entry.Group];
    TPassImport::TEntry& Imported = Import.AddEntry();
    Imported = std::move(Entry);
    Imported.Group = Group;
  }
  FEntries.clear();
}

void TVersion2::Replay(const TPassEntrySpool& Spool, const TPassImport::TEntrySink& Sink) const
{
  auto Reference = FSpoolReferences.begin();
  Spool.ForEach([&](TPassImport::TEntry&& Entry, size_t Index) {
    for (; Reference != FSpoolReferences.end() && Reference->Entry == Index; ++Reference)
      Entry.Attachments[Reference->Attachment].Data = FResolved.value(Reference->ID);
    // A 1.x file's entries name the import's groups already; a 2.x file's name the groups read.
    if (FTreeRead)
      Entry.Group = Entry.Group < 0 ? -1 : FImportGroups[static_cast<size_t>(Entry.Group)];
    Sink(std::move(Entry));
  });
}

void TVersion2::ReadAgain()
{
  // The groups are counted again in the same order; the binaries are known.
  FGroups.clear();
  FReferences.clear();
  FMetaRead = true;
  FTreeRead = false;
}

// The "Binary" children of the first "Binaries" of the first "Meta", undecoded.
void TVersion2::ReadMeta(TXMLPullReader& Reader)
{
  FMetaRead = true;
  const int Depth = Reader.Depth();
  bool ListRead = false;
  while (NextChild(Reader, Depth))
  {
    if (ListRead || Reader.Name() != QLatin1String("Binaries"))
    {
      Reader.SkipElement();
      continue;
    }
    ListRead = true;
    const int ListDepth = Reader.Depth();
    while (NextChild(Reader, ListDepth))
    {
      if (Reader.Name() != QLatin1String("Binary"))
      {
        Reader.SkipElement();
        continue;
      }
      const QString ID = Reader.Attribute(QStringLiteral("ID"));
      const bool Compressed =
        Reader.Attribute(QStringLiteral("Compressed")).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
      FBinaries.push_back({ID, FromBase64(Reader.ReadElementText()), Compressed});
    }
  }
}

// The shared binaries by their ID, inflated when compressed; a later one of the same ID wins.
QHash<QString, QByteArray> TVersion2::SharedBinaries() const
{
  QHash<QString, QByteArray> Binaries;
  // Many small compressed binaries could still add up: the bound holds for all of them.
  qint64 Budget = MaxKeePassInflatedBytes;
  for (const TSharedBinary& Binary : FBinaries)
  {
    QByteArray Data = Binary.Data;
    if (Binary.Compressed)
    {
      Data = GZipInflate(Data, std::min(Budget, MaxKeePassAttachmentBytes));
      Budget -= Data.size();
    }
    Binaries.insert(Binary.ID, Data);
  }
  return Binaries;
}

// The top group's subgroups become top-level groups, its own entries belong to no group.
void TVersion2::ReadGroupTree(TXMLPullReader& Reader, TEntryTarget& Target)
{
  FTreeRead = true;
  // Open groups by the reader's depth, without recursion: their index in FGroups, -1 for
  // the top group.
  std::vector<std::pair<int, int>> Open{{Reader.Depth(), -1}};
  while (!Open.empty())
  {
    const auto [Depth, Group] = Open.back();
    if (!NextChild(Reader, Depth))
    {
      Open.pop_back();
      continue;
    }
    const QString& Name = Reader.Name();
    if (Name == QLatin1String("Group"))
    {
      FGroups.push_back({std::nullopt, Group});
      Open.emplace_back(Reader.Depth(), static_cast<int>(FGroups.size()) - 1);
    }
    else if (Name == QLatin1String("Entry"))
      ReadEntry(Reader, Group, Target);
    else if (Name == QLatin1String("Name") && Group >= 0 && !FGroups[Group].Name)
      FGroups[Group].Name = Reader.ReadElementText();
    else
      Reader.SkipElement();
  }
}

// Its own strings and attachments; the history's copies stay out.
void TVersion2::ReadEntry(TXMLPullReader& Reader, int Group, TEntryTarget& Target)
{
  TPassImport::TEntry Entry;
  Entry.Group = Group;
  const bool Held = Target.Mode() == TEntryTarget::emHold;
  // An outline keeps only the names of the fields: the values of the stock fields, the tags and
  // the times are read to find errors, not converted.
  const bool Outline = Target.Mode() == TEntryTarget::emOutline;
  const int Depth = Reader.Depth();
  while (NextChild(Reader, Depth))
  {
    if (Reader.Name() == QLatin1String("String"))
    {
      TChildTexts Texts({QLatin1StringView("Key"), QLatin1StringView("Value")});
      const bool Protected = Texts.ReadAll(Reader, 1, QStringLiteral("ProtectInMemory"))
                               .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
      const QString Key = Texts.Text(0);
      const QString Value = Texts.Text(1);
      if (const int32_t idField = KeePassStockField(Key); idField != 0)
      {
        if (!Outline)
          SetValue(Entry, idField, Value);
      }
      else if (!Value.isEmpty())
      {
        Entry.NamedValues.emplace_back(Key, Value);
        if (Protected && !Entry.MaskedNames.contains(Key))
          Entry.MaskedNames << Key;
      }
    }
    else if (Reader.Name() == QLatin1String("Tags"))
    {
      const QString Tags = Reader.ReadElementText();
      if (!Outline)
        Entry.Tags = KeePassTags(Tags);
    }
    else if (Reader.Name() == QLatin1String("Times"))
    {
      TChildTexts Texts({QLatin1StringView("CreationTime")});
      Texts.ReadAll(Reader);
      if (Outline)
        continue;
      // An export writes the time in UTC; the vault keeps local time.
      const QDateTime Created = QDateTime::fromString(Texts.Text(0).trimmed(), Qt::ISODate);
      if (Created.isValid())
        Entry.Created = LocalCreationTime(Created);
    }
    else if (Reader.Name() == QLatin1String("Binary"))
    {
      TChildTexts Texts({QLatin1StringView("Key"), QLatin1StringView("Value")});
      const QString Ref = Texts.ReadAll(Reader, 1, QStringLiteral("Ref"));
      if (!Ref.isEmpty() && Held)
        FReferences.push_back({FEntries.size(), Entry.Attachments.size(), Ref});
      else if (!Ref.isEmpty() && Target.Mode() == TEntryTarget::emSpool)
        FSpoolReferences.push_back({Target.Spooled(), Entry.Attachments.size(), Ref});
      // An outline needs no data, only the names of the fields.
      QByteArray Data;
      if (Target.Mode() == TEntryTarget::emStream && !Ref.isEmpty())
        Data = FResolved.value(Ref);
      else if (Target.Mode() != TEntryTarget::emOutline && Ref.isEmpty())
        Data = FromBase64(Texts.Text(1));
      Entry.Attachments.push_back({Texts.Text(0), Data});
    }
    else
      Reader.SkipElement();
  }
  if (Held)
    FEntries.push_back(std::move(Entry));
  else
  {
    if (Target.Mode() == TEntryTarget::emStream)
    {
      if (Group >= static_cast<int>(FImportGroups.size()))
        throw EImportChanged(ImportChangedMessage());
      Entry.Group = Group < 0 ? -1 : FImportGroups[Group];
    }
    Target.Put(std::move(Entry));
  }
}
}

namespace
{
// Reads the whole text, the document element by its kind, what follows it only to find errors.
void ReadKeePassText(TXMLPullReader& Reader, TVersion2& Version2, TEntryTarget& Target)
{
  const TLocalZoneScope Zone;
  while (Reader.ReadNext() != TXMLPullReader::tkEndOfText)
    if (Reader.Token() == TXMLPullReader::tkStartElement)
    {
      if (Reader.Name() == QLatin1String("pwlist"))
        ReadVersion1(Reader, Target);
      else if (Reader.Name() == QLatin1String("KeePassFile"))
        Version2.Read(Reader, Target);
      else
        Reader.SkipElement();
      break;
    }
  while (Reader.ReadNext() != TXMLPullReader::tkEndOfText)
    ;
}
}

TPassImport ReadKeePassXML(const QByteArray& Bytes)
{
  TPassImport Import;
  TVersion2 Version2;
  TEntryTarget Target(Import, TEntryTarget::emHold);
  TXMLPullReader Reader(TXMLPullReader::DecodeText(Bytes));
  ReadKeePassText(Reader, Version2, Target);
  Version2.Finish(Import);
  return Import;
}

namespace
{
// The text's first element is a KeePass export's.
bool IsKeePassText(TXMLPullReader& Reader)
{
  try
  {
    while (Reader.ReadNext() != TXMLPullReader::tkEndOfText)
      if (Reader.Token() == TXMLPullReader::tkStartElement)
        return Reader.Name() == QLatin1String("pwlist") || Reader.Name() == QLatin1String("KeePassFile");
  }
  catch (const EXMLException&)
  {
  }
  return false;
}
}

bool IsKeePassXML(const QByteArray& Bytes)
{
  try
  {
    TXMLPullReader Reader(TXMLPullReader::DecodeText(Bytes));
    return IsKeePassText(Reader);
  }
  catch (const EXMLException&)
  {
  }
  return false;
}

namespace
{
constexpr qint64 PieceBytes = 256 * 1024;

// Bytes that are no UTF-8 in a file read a piece at a time: it is read whole instead, by the
// rules of the whole text.
struct TNotUTF8
{
};

// The text of a UTF-8 file a piece at a time. The bytes and the text of a piece are read into the
// same memory each time: the reader copies a piece and lets it go before asking for the next, so
// the text is no longer shared by then, and a large file costs two allocations, not two a piece.
class TFilePieces
{
public:
  explicit TFilePieces(const QString& FileName) : FFile(OpenImportFile(FileName))
  {
    FBytes.resize(PieceBytes);
  }
  QString operator()()
  {
    while (true)
    {
      const qint64 Read = FFile->read(FBytes.data(), PieceBytes);
      if (Read <= 0)
        return QString();
      const QByteArrayView Bytes(FBytes.constData(), Read);
      FText.resize(FDecoder.requiredSpace(Read));
      QChar* End = FDecoder.appendToBuffer(FText.data(), Bytes);
      if (FDecoder.hasError())
        throw TNotUTF8();
      FText.truncate(End - FText.constData());
      // Only the beginning of a character came: the next bytes bring the rest.
      if (!FText.isEmpty())
        return FText;
    }
  }

private:
  std::unique_ptr<QFile> FFile;
  QStringDecoder FDecoder{QStringConverter::Utf8};
  QByteArray FBytes;
  QString FText;
};
}

TPassImport::TResult PassImportKeePassXML(TDB& DB, const QString& FileName, qsizetype MaxHeldBytes)
{
  // The file is read whole before anything is stored, so that a broken file is refused first
  // and the question about new fields can be asked. Its entries wait packed in a spool for the
  // store; when they would take more than MaxHeldBytes there, the spool is dropped and the file
  // is read again while the store takes the entries a share at a time, none of them held
  // beyond its share. A UTF-8 file, as exports are, is read a piece at a time; another is
  // decoded whole first and its text kept between the two readings.
  TPassImport Import;
  auto Version2 = std::make_shared<TVersion2>();
  auto Spool = std::make_shared<TPassEntrySpool>(MaxHeldBytes);
  bool InPieces = TXMLPullReader::ReadsAsUTF8(OpenImportFile(FileName)->read(100));
  auto Text = std::make_shared<QString>();
  const auto NewReader = [&InPieces, Text, FileName] {
    if (!InPieces)
      return std::make_unique<TXMLPullReader>(*Text);
    auto Pieces = std::make_shared<TFilePieces>(FileName);
    return std::make_unique<TXMLPullReader>([Pieces] { return (*Pieces)(); });
  };
  const auto Outline = [&] {
    if (!InPieces)
      try
      {
        *Text = TXMLPullReader::DecodeText(ReadImportBytes(FileName));
      }
      catch (const EXMLException&)
      {
      }
    if (!IsKeePassText(*NewReader()))
      throw EImportFormat(GetLangStr(NotKeePassText));
    Import = TPassImport();
    *Version2 = TVersion2();
    *Spool = TPassEntrySpool(MaxHeldBytes);
    TEntryTarget Target(Import, TEntryTarget::emSpool, nullptr, Spool.get());
    ReadKeePassText(*NewReader(), *Version2, Target);
    Version2->Finish(Import);
  };
  {
    TStatusText Status(QString(), GetLangStr(ReadingFileText), false);
    try
    {
      Outline();
    }
    catch (const TNotUTF8&)
    {
      InPieces = false;
      Outline();
    }
  }
  if (Spool->Holds())
  {
    // The text is no longer needed: only the spool is.
    Text->clear();
    Text->squeeze();
    Import.SetEntryStream([Version2, Spool](const TPassImport::TEntrySink& Sink) { Version2->Replay(*Spool, Sink); });
    return Import.Store(DB);
  }
  Import.SetEntryStream([&Import, NewReader, Version2](const TPassImport::TEntrySink& Sink) {
    Version2->ReadAgain();
    TEntryTarget Target(Import, TEntryTarget::emStream, &Sink);
    ReadKeePassText(*NewReader(), *Version2, Target);
  });
  return Import.Store(DB);
}
