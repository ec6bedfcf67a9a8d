/*
 * Keeps an item's attachments and moves their bytes between the database, files, memory and
 * clipboard-like streams. The bytes of an attachment are in FData (plain, in memory), in FDataFile
 * (a temporary file in the stored, possibly compressed form) or only in its row; code that needs
 * them looks in that order. Lists load rows without bytes unless asked, and the bytes are fetched
 * on first use through the list's database. Changes set FModified, and storing a list writes the
 * flagged attachments in one transaction.
 */
#include "model/items/Attachment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <limits>
#include <vector>

#include "foundation/core/Clock.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/StringUtils.h"
#include "model/items/BlobCompression.h"
#include "model/items/ItemUtils.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/items/WriteTransaction.h"

namespace
{
constexpr int AttachmentTooLargeText = /*lang*/ 3441;
// A file name, a content id and a byte count (all empty), and a size.
constexpr qint64 MinAttachmentStreamSize = 4 * sizeof(int32_t);
// Sizes are held in an int32_t here and in the Size column, so 2147483647 bytes is the most an
// attachment may have; exactly that many still pass.
constexpr qint64 MaxAttachmentSize = std::numeric_limits<int32_t>::max();

// FCID keeps this prefix as part of its value, so a stored name that starts with it is recognised
// as a content id when the row is read.
const QString CIDPrefix = QStringLiteral("cid:");

// The three statements give the same number to the same value: P0 time, P1 name, P2 bytes, P3
// parent, P4 size, P5 id. That lets BindAndRun fill whichever it gets, but only by name, since the
// order differs and P2 may be absent.
const QString UpdateSQL = QStringLiteral(
  "update AttachmentEditView set LastChanged=:P0,FileName=:P1,Data=:P2,idParent=:P3,Size=:P4 where idAttachment=:P5");
// Bytes that were never loaded stay as they are stored.
const QString UpdateWithoutDataSQL = QStringLiteral(
  "update AttachmentEditView set LastChanged=:P0,FileName=:P1,idParent=:P3,Size=:P4 where idAttachment=:P5");
const QString InsertSQL =
  QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,idAttachment) "
                 "values(:P0,:P1,:P2,:P3,:P4,:P5)");

// Must run before a size is narrowed to int32_t, or a larger one would wrap to a wrong value. Name
// is only used in the message.
void CheckSize(qint64 Size, const QString& Name)
{
  if (Size > MaxAttachmentSize)
    throw EAttachmentError(GetLangStr(AttachmentTooLargeText).replace(QLatin1String("%s"), Name));
}

// A name with a folder part ends in "/" when it names a folder.
bool IsFolderName(const QString& FileName)
{
  return FileName.endsWith(u'/');
}

// The file inside the private temporary folder that a name refers to, or empty. A name that
// leaves the folder by ".." or a link is not inside it.
QString TempFileOf(const QString& FileName)
{
  // A quick test that spares most names the file system. It proves nothing by itself; the
  // canonical paths below decide.
  if (Params::TempFolder.isEmpty() || !FileName.contains(Params::TempFolder))
    return QString();
  // canonicalFilePath is empty for a file that does not exist, so such a name gives no file. The
  // "/" added to the folder keeps a neighbour such as "/tmp/ab/x" from counting as inside
  // "/tmp/a".
  const QString Canonical = QFileInfo(FileName).canonicalFilePath();
  const QString Folder = QFileInfo(Params::TempFolder).canonicalFilePath();
  if (Canonical.isEmpty() || Folder.isEmpty() || !Canonical.startsWith(Folder + u'/'))
    return QString();
  return Canonical;
}

// The file of a copy's bytes, open for reading.
void OpenForReading(QFile& File)
{
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(File.fileName(), File.errorString()));
}

// An attachment's bytes are as private as the vault: the file is made for its owner alone, and
// a file it replaces loses what others could read of it before the bytes go in.
QFile& OpenForWriting(QFile& File)
{
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
      || ::fchmod(File.handle(), S_IRUSR | S_IWUSR) != 0)
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(File.fileName(), File.errorString()));
  return File;
}

// A new file of the private temporary folder for an attachment's bytes, removed with the last
// attachment that holds it, also when filling it fails half-way.
std::shared_ptr<const QString> NewDataFile()
{
  return std::shared_ptr<const QString>(new QString(GetTempFileName(QString())), [](const QString* File) {
    QFile::remove(*File);
    delete File;
  });
}
}

namespace
{
// Controls that reorder what a name shows: "x" + U+202E + "fdp.exe" reads as "xexe.pdf".
bool IsBidiControl(QChar C)
{
  const char16_t U = C.unicode();
  return U == 0x061C || U == 0x200E || U == 0x200F || (U >= 0x202A && U <= 0x202E) || (U >= 0x2066 && U <= 0x2069);
}

// Device names another system opens instead of a file, with or without an extension.
bool IsReservedDeviceName(const QString& Name)
{
  // Only the part before the first dot counts, in lower case: "NUL.tar.gz" gives "nul" and is
  // reserved. "com1" to "com9" match below, while "com0" and "com10" do not.
  const QString Base = Name.section(u'.', 0, 0).toLower();
  static const QStringList Devices = {"con", "prn", "aux", "nul"};
  if (Devices.contains(Base))
    return true;
  return Base.size() == 4 && (Base.startsWith(u"com") || Base.startsWith(u"lpt")) && Base[3] >= u'1' && Base[3] <= u'9';
}

// Bytes a saved name may take: a file system's 255, less room for the "-n" a name already in
// use gets.
constexpr qsizetype MaxSafeNameBytes = 255 - 8;
// What follows the last dot counts as the extension only while it is this short.
constexpr qsizetype MaxExtensionLength = 16;

qsizetype Utf8Size(const QString& Text)
{
  return Text.toUtf8().size();
}
}

// Turns a name from outside into a plain file name without a folder: "..\..\a.txt" becomes
// "../../a.txt" and then "a.txt". Reordering controls go before the leading dots, since one
// standing in front of a dot would otherwise hide it from that loop. The result is never empty; a
// name of which nothing is left becomes "_".
QString SafeAttachmentFileName(const QString& FileName)
{
  QString Name = FileName;
  Name.replace(u'\\', u'/');
  Name = Name.mid(Name.lastIndexOf(u'/') + 1);
  Name.removeIf(IsBidiControl);
  // A leading dot hides the file; ".." and "." name folders.
  while (Name.startsWith(u'.'))
    Name.remove(0, 1);
  const qsizetype Dot = Name.lastIndexOf(u'.');
  // The length includes the dot: in "report.pdf" the dot is at 6 and 10 - 6 = 4, so ".pdf" is the
  // extension. A longer tail stays part of the stem and may be cut with it.
  const bool HasExtension = Dot > 0 && Name.size() - Dot <= MaxExtensionLength;
  const QString Extension = HasExtension ? ConvertToFileName(Name.mid(Dot)) : QString();
  // The limit is in UTF-8 bytes but the stem is cut in UTF-16 units, so it is measured again after
  // each cut. Beside an extension of 4 bytes the stem keeps at most 243. A surrogate pair goes as
  // a whole, because half of one is not valid text.
  QString Stem = ConvertToFileName(HasExtension ? Name.left(Dot) : Name);
  // A long name is cut in its stem, so that the file keeps its type.
  while (!Stem.isEmpty() && Utf8Size(Stem) + Utf8Size(Extension) > MaxSafeNameBytes)
    Stem.chop(Stem.size() >= 2 && Stem.back().isLowSurrogate() && Stem[Stem.size() - 2].isHighSurrogate() ? 2 : 1);
  Name = Stem + Extension;
  // Tested on the finished name, since the steps above can produce a device name: ".con" has
  // become "con" by now and is saved as "_con".
  if (IsReservedDeviceName(Name))
    Name.prepend(u'_');
  return Name.isEmpty() ? QStringLiteral("_") : Name;
}

// ---------------------------------------------------------------------------------------------
// TAttachment

TAttachment::TAttachment(TAttachmentList* List)
  : FList(List), FidAttachment(CreateID(itAttachment)), FLastChanged(Clock::Now())
{
}

TAttachment::~TAttachment() = default;

// The list's parent wins over the one read from the row, so an attachment moved or copied into
// another item's list is stored under that item. A list with parent 0, which can hold attachments
// of several items, leaves each its own.
int64_t TAttachment::GetParentID() const
{
  return FList && FList->FidParent != 0 ? FList->FidParent : FidParent;
}

// Needs a list. An attachment without one can hold bytes and a name but cannot reach its row.
TDB& TAttachment::GetDB() const
{
  return FList->FDB;
}

void TAttachment::SetFileName(const QString& Value)
{
  if (Value == FFileName)
    return;
  FFileName = Value;
  FModified = true;
}

// Not const because it refreshes FSize: while the bytes are in memory their length is the size,
// and otherwise the last recorded size stands.
int32_t TAttachment::GetSize()
{
  if (FData)
    FSize = static_cast<int32_t>(FData->size());
  return FSize;
}

// The bytes are read into a local stream first, so a failed read leaves FData null and the next
// call tries again. Only the first call rewinds; later ones return the stream at the position its
// last user left. A temporary file stays held, but FData takes precedence from here on.
TMemoryStream& TAttachment::GetDataStream()
{
  if (!FData)
  {
    auto Data = std::make_unique<TMemoryStream>();
    StoreDataToStream(*Data);
    Data->seek(0);
    FData = std::move(Data);
  }
  return *FData;
}

bool TAttachment::IsStored()
{
  // ReadFieldAsInt64 answers -1 when there is no such row.
  return GetDB().ReadFieldAsInt64(
           QStringLiteral("select idAttachment from AttachmentNameView where idAttachment=:P0"), FidAttachment) != -1;
}

// The copy gets its own bytes in memory but shares the temporary file, which lives until its last
// holder lets go. Without FullCopy it keeps its own id and is flagged modified, so that it is
// stored as an attachment of its own. Bytes that are only in the source's row are not fetched;
// StoreDataToAttachment carries those over.
void TAttachment::Assign(const TAttachment& Attachment, bool FullCopy)
{
  if (&Attachment == this)
    return;
  FFileName = Attachment.FFileName;
  FCID = Attachment.FCID;
  if (Attachment.FData)
  {
    FData = std::make_unique<TMemoryStream>();
    FData->buffer() = Attachment.FData->data();
  }
  else
    FData.reset();
  FDataFile = Attachment.FDataFile;
  FSize = Attachment.FSize;
  FModified = true;
  if (FullCopy)
  {
    FidAttachment = Attachment.FidAttachment;
    FModified = Attachment.FModified;
  }
}

// The size is checked before anything is read, and the old bytes are replaced only after the whole
// stream has arrived, so an error leaves the attachment as it was.
void TAttachment::LoadDataFromStream(QIODevice& Stream)
{
  CheckSize(Stream.size(), FFileName);
  auto Data = std::make_unique<TMemoryStream>();
  Data->LoadFromStream(Stream);
  FData = std::move(Data);
  FDataFile.reset();
  FSize = static_cast<int32_t>(FData->size());
  FModified = true;
}

void TAttachment::LoadDataKeptInFile(QIODevice& Stream)
{
  CheckSize(Stream.size(), FFileName);
  // Declared before File so that it is destroyed after it: on an exception the file is closed
  // first and then removed.
  std::shared_ptr<const QString> Owner = NewDataFile();
  QFile File(*Owner);
  OpenForWriting(File);
  // With Raw, whatever the attempt wrote is discarded and both ends go back to 0 for a plain copy.
  // The stream therefore has to be seekable.
  if (CompressToDevice(Stream, File) == TStoredForm::Raw)
  {
    // The content is its own stored form.
    if (!File.resize(0) || !File.seek(0) || !Stream.seek(0))
      throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(File.fileName(), File.errorString()));
    std::vector<char> Piece(1 << 16);
    for (qint64 Got; (Got = Stream.read(Piece.data(), qint64(Piece.size()))) > 0;)
      WriteStreamBytes(File, Piece.data(), Got);
  }
  // Buffered bytes may fail to reach the disk only now. The fields are changed after this point,
  // so a failure keeps the old content.
  if (!File.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(File.fileName(), File.errorString()));
  FData.reset();
  FDataFile = std::move(Owner);
  // The size of the content itself, not of the file, which may be compressed and shorter.
  FSize = static_cast<int32_t>(Stream.size());
  FModified = true;
}

void TAttachment::LoadDataFromFile(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  // Set before the bytes are read, because the message about a too large file takes its name from
  // FFileName.
  SetFileName(QFileInfo(FileName).fileName());
  LoadDataFromStream(File);
}

// Writes the plain bytes from wherever they are: memory first, then the temporary file, then the
// row. FData is written from its beginning whatever its position, and nothing is kept in memory
// that was not there before.
void TAttachment::StoreDataToStream(QIODevice& Stream)
{
  if (FData)
    WriteStreamBytes(Stream, FData->data().constData(), FData->size());
  else if (FDataFile)
  {
    // Inflated a piece at a time: the file may hold more than memory should.
    QFile File(*FDataFile);
    OpenForReading(File);
    TValueInflater Inflater(Stream);
    std::vector<char> Piece(1 << 16);
    for (qint64 Got; (Got = File.read(Piece.data(), qint64(Piece.size()))) > 0;)
      Inflater.Add(Piece.data(), static_cast<qsizetype>(Got));
    // The loop ends on 0 at the end of the file and on -1 after a failed read alike; only error()
    // tells them apart. Without this test a partly read file would pass as complete.
    if (File.error() != QFileDevice::NoError)
      throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(File.fileName(), File.errorString()));
    Inflater.Finish();
  }
  else
    LoadDataToStream(Stream);
}

// Frees the memory by moving the bytes to a temporary file. FModified stays as it is, since the
// content does not change by this. FData is released only after the file has been flushed, so a
// failure loses nothing.
void TAttachment::KeepDataInFile()
{
  std::shared_ptr<const QString> Owner = NewDataFile();
  const QString Name = *Owner;
  QFile File(Name);
  OpenForWriting(File);
  // The stored form, as the vault holds it: written back as it is, never inflated and
  // compressed again on the way.
  if (FData)
  {
    const QByteArray Stored = CompressedValue(*FData);
    WriteStreamBytes(File, Stored.constData(), Stored.size());
  }
  else
  {
    TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(FidAttachment);
    SQL.ExecQuery();
    // The pieces are copied as they come from the field, so the whole value is never in memory.
    // Without a row the file stays empty.
    if (!SQL.Eof())
      SQL.Fields(0).ReadPieces([&File](const char* Piece, qsizetype Size) { WriteStreamBytes(File, Piece, Size); });
  }
  if (!File.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(Name, File.errorString()));
  FData.reset();
  FDataFile = std::move(Owner);
}

// Gives the other attachment plain bytes in memory, wherever this one keeps its own. The buffer is
// emptied first, since a shorter content would otherwise leave the tail of the old one behind. The
// other's name, id and FModified are not touched.
void TAttachment::StoreDataToAttachment(TAttachment& Attachment)
{
  if (!Attachment.FData)
    Attachment.FData = std::make_unique<TMemoryStream>();
  Attachment.FData->buffer().clear();
  Attachment.FData->seek(0);
  StoreDataToStream(*Attachment.FData);
  Attachment.FData->seek(0);
  Attachment.FSize = GetSize();
}

void TAttachment::LoadDataToStream(QIODevice& Stream)
{
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidAttachment);
  SQL.ExecQuery();
  if (SQL.Eof() || SQL.Fields(0).IsNull())
  {
    // Without a row or a value there are no bytes. A buffer is emptied so that what it held before
    // is not taken for the content; to other devices simply nothing is written.
    if (auto* Buffer = qobject_cast<QBuffer*>(&Stream))
    {
      Buffer->buffer().clear();
      Buffer->seek(0);
    }
    return;
  }
  DecompressFieldToStream(SQL.Fields(0), Stream);
}

// A name ending in "/" means a folder: the file gets the attachment's own name there and replaces
// nothing. With another name an existing file is overwritten.
void TAttachment::StoreToFile(const QString& FileName)
{
  if (IsFolderName(FileName))
  {
    StoreToNewFile(FileName);
    return;
  }
  QFile File(FileName);
  OpenForWriting(File);
  WriteToFile(File);
}

QString TAttachment::StoreToNewFile(const QString& Folder)
{
  const QString Wanted = IncludeTrailingPathDelimiter(Folder) + SafeAttachmentFileName(FFileName);
  for (;;)
  {
    // GetNewFileName is asked again on each round, so a name taken in the meantime leads to the
    // next free one.
    QFile File(GetNewFileName(Wanted));
    // Another program may take the free name first: the file is made only where none was.
    if (!File.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    {
      // Tells a lost race from a real failure: if a file is there now, another name is tried; if
      // not, as with a missing folder, trying again would never end.
      if (QFileInfo::exists(File.fileName()))
        continue;
      throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(File.fileName(), File.errorString()));
    }
    try
    {
      WriteToFile(File);
    }
    catch (...)
    {
      // NewOnly guarantees that this call made the file, so removing the half-written one cannot
      // destroy a file that was there before.
      File.remove();
      throw;
    }
    return File.fileName();
  }
}

// When the attachment's name refers to a file in the temporary folder, the present content of that
// file is written, edits included, instead of the attachment's own bytes.
void TAttachment::WriteToFile(QFile& File)
{
  const QString TempFile = TempFileOf(GetFileName());
  if (!TempFile.isEmpty())
  {
    // Copied by hand: a copy would take the mode of the file the user edited.
    QFile Source(TempFile);
    if (!Source.open(QIODevice::ReadOnly))
      throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(TempFile, Source.errorString()));
    for (QByteArray Chunk; !(Chunk = Source.read(1 << 16)).isEmpty();)
      if (File.write(Chunk) != Chunk.size())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(File.fileName(), File.errorString()));
  }
  else
    StoreDataToStream(File);
  if (!File.flush())
    throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(File.fileName(), File.errorString()));
}

// Builds the value of the FileName column, which holds both names: content id "cid:ab" and file
// name "a.png" give "cid:ab|a.png", and with only one of them that one stands alone. LoadFromSQL
// takes it apart again, so the two must change together.
QString TAttachment::StoredFileName() const
{
  if (FCID.isEmpty())
    return FFileName;
  if (FFileName.isEmpty())
    return FCID;
  return FCID + u'|' + FFileName;
}

// Writes the name alone; the time, the bytes and FModified stay as they are. An attachment without
// a row is left for Store, which writes its name with the rest.
void TAttachment::StoreFileName()
{
  if (!IsStored())
    return;
  TWriteTransaction Transaction(GetDB(), false);
  TSQL& SQL =
    GetDB().PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set FileName=:P0 where idAttachment=:P1"));
  SQL.Params(0).SetAsUTF8String(StoredFileName());
  SQL.Params(1).SetAsInt64(FidAttachment);
  SQL.ExecQuery();
  Transaction.Commit();
}

// Inserts a row straight from a file, without loading the bytes into FData. It is for an
// attachment that has no row yet, as the statement is always the insert.
void TAttachment::StoreFromFile(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
  // Given the path, because FFileName still holds the old name at this point.
  CheckSize(File.size(), FileName);
  FLastChanged = Clock::Now();
  FFileName = QFileInfo(FileName).fileName();
  FSize = static_cast<int32_t>(File.size());
  TWriteTransaction Transaction(GetDB(), false);
  TSQL& SQL = GetDB().PrepareWriteSQL(1, InsertSQL);
  SetAsDateTime(SQL.ParamByName(QStringLiteral("P0")), FLastChanged);
  SQL.ParamByName(QStringLiteral("P1")).SetAsUTF8String(StoredFileName());
  CompressStreamToField(&File, SQL.ParamByName(QStringLiteral("P2")));
  SQL.ParamByName(QStringLiteral("P3")).SetAsInt64(GetParentID());
  SQL.ParamByName(QStringLiteral("P4")).SetAsInteger(FSize);
  SQL.ParamByName(QStringLiteral("P5")).SetAsInt64(FidAttachment);
  SQL.ExecQuery();
  Transaction.Commit();
  FModified = false;
}

// Replaces the bytes of an existing row. It is an update only, so for an id without a row nothing
// is written. The row's time comes from the database, FLastChanged from the program's clock.
void TAttachment::StoreDataFromStream(QIODevice& Stream, bool InTransaction)
{
  CheckSize(Stream.size(), FFileName);
  FLastChanged = Clock::Now();
  FSize = static_cast<int32_t>(Stream.size());
  TWriteTransaction Transaction(GetDB(), InTransaction);
  TSQL& SQL = GetDB().PrepareWriteSQL(
    1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,Data=:P0,Size=:P1 "
                      "where idAttachment=:P2"));
  CompressStreamToField(&Stream, SQL.Params(0));
  SQL.Params(1).SetAsInteger(FSize);
  SQL.Params(2).SetAsInt64(FidAttachment);
  SQL.ExecQuery();
  Transaction.Commit();
}

void TAttachment::StoreToSQL(TFbSQL& Statement)
{
  WriteRow(Statement, true);
}

// GetSize brings FSize in line with the bytes in memory before they are written. FModified is
// cleared only after the statement has run, but possibly before the caller's transaction is
// committed; a caller that rolls back has to set it again, as TAttachmentList::Store does.
void TAttachment::WriteRow(TFbSQL& Statement, bool WithData)
{
  GetSize();
  BindAndRun(Statement, WithData, GetParentID());
  FModified = false;
}

// Changes no field of the attachment, so WriteAheadOn can use it with another connection and
// another parent. WithData must be false for a statement without P2.
void TAttachment::BindAndRun(TFbSQL& Statement, bool WithData, int64_t Parent)
{
  SetAsDateTime(Statement.ParamByName(QStringLiteral("P0")), FLastChanged);
  Statement.ParamByName(QStringLiteral("P1")).SetAsUTF8String(StoredFileName());
  // The file holds the stored form already and goes in unchanged, while bytes in memory are
  // compressed on the way. With neither, the column becomes null, so an update with data must not
  // be chosen for bytes that were never loaded.
  if (WithData && !FData && FDataFile)
  {
    // Streamed by the statement as it runs: the file may hold more than memory should.
    auto File = std::make_shared<QFile>(*FDataFile);
    OpenForReading(*File);
    Statement.ParamByName(QStringLiteral("P2")).LoadFromDevice(File);
  }
  else if (WithData && FData)
    CompressBytesToField(FData->data(), Statement.ParamByName(QStringLiteral("P2")));
  else if (WithData)
    Statement.ParamByName(QStringLiteral("P2")).Clear();
  Statement.ParamByName(QStringLiteral("P3")).SetAsInt64(Parent);
  // Taken from the bytes when they are in memory, without updating FSize here.
  Statement.ParamByName(QStringLiteral("P4")).SetAsInteger(FData ? static_cast<int32_t>(FData->size()) : FSize);
  Statement.ParamByName(QStringLiteral("P5")).SetAsInt64(FidAttachment);
  Statement.ExecQuery();
}

// Does nothing when unmodified. Otherwise the cases are tried in order: a row written ahead is
// joined to its item, an attachment without a row is inserted, one with bytes at hand is updated
// in full, and one whose bytes were never loaded is updated without them. Taking the full update
// in that last case would erase the stored bytes.
void TAttachment::Store(bool InTransaction)
{
  if (!FModified)
    return;
  TWriteTransaction Transaction(GetDB(), InTransaction);
  // A row written ahead holds the bytes already; it only joins its item.
  if (FList && FList->IsWrittenAhead(FidAttachment))
  {
    // This update replaces the placeholder parent with the real one and writes the current name
    // and time, without sending the bytes again.
    TSQL& Join = GetDB().PrepareWriteSQL(1, UpdateWithoutDataSQL);
    WriteRow(Join, false);
    // Another store's clean-up of rows of no item a day old may have taken the row meanwhile
    // (an editor open that long): the bytes go in again rather than the file being lost.
    if (Join.RowsAffected() == 0)
      WriteRow(GetDB().PrepareWriteSQL(1, InsertSQL), true);
  }
  else if (!IsStored())
    WriteRow(GetDB().PrepareWriteSQL(1, InsertSQL), true);
  else if (FData || FDataFile)
    WriteRow(GetDB().PrepareWriteSQL(1, UpdateSQL), true);
  else
    WriteRow(GetDB().PrepareWriteSQL(1, UpdateWithoutDataSQL), false);
  Transaction.Commit();
}

// Puts the bytes into the database before the item itself is stored, under the placeholder parent
// and in a transaction of its own. FModified is not cleared: Store still has to run to give the
// row its real parent.
void TAttachment::WriteAheadOn(TDB& Connection)
{
  TWriteTransaction Transaction(Connection, false);
  BindAndRun(Connection.PrepareWriteSQL(1, InsertSQL), true, TAttachmentList::WrittenAheadParent);
  Transaction.Commit();
}

// Relies on the column order id, parent, time, name, size and, only when the query asked for it,
// the bytes. FLoadFields has to keep that order.
void TAttachment::LoadFromSQL(TFbSQL& Row)
{
  FidAttachment = Row.Fields(0).AsInt64();
  FidParent = Row.Fields(1).AsInt64();
  FLastChanged = AsDateTime(Row.Fields(2));
  const QString Name = Row.Fields(3).AsUTF8String();
  FCID.clear();
  FFileName = Name;
  if (Name.startsWith(CIDPrefix))
  {
    // Split at the first bar: "cid:ab|a.png" gives FCID "cid:ab" and the file name "a.png";
    // "cid:ab" alone leaves the file name empty.
    const qsizetype Bar = Name.indexOf(u'|');
    FCID = Bar < 0 ? Name : Name.left(Bar);
    FFileName = Bar < 0 ? QString() : Name.mid(Bar + 1);
  }
  FSize = Row.Fields(4).AsInteger();
  // A sixth column means that the bytes were selected too. Without it FData is left alone, and
  // GetDataStream fetches the bytes when they are needed.
  if (Row.FieldCount() > 5)
  {
    auto Data = std::make_unique<TMemoryStream>();
    DecompressFieldToStream(Row.Fields(5), *Data);
    Data->seek(0);
    FData = std::move(Data);
    FDataFile.reset();
  }
  FModified = false;
}

// Writes the name, the content id, the byte count, the bytes and the size, in the order
// LoadFromStream expects. ForceData loads missing bytes first, and they then stay in memory.
void TAttachment::StoreToStream(QIODevice& Stream, bool ForceData)
{
  if (ForceData && !FData)
    GetDataStream();
  StoreStrToStream(Stream, FFileName);
  StoreStrToStream(Stream, FCID);
  // Bytes that are not in memory go out as a count of 0, while the size written last still gives
  // the real length. A reader can thus tell that the content was left out.
  const QByteArray Bytes = FData ? FData->data() : QByteArray();
  StoreValueToStream<int32_t>(Stream, static_cast<int32_t>(Bytes.size()));
  WriteStreamBytes(Stream, Bytes.constData(), Bytes.size());
  StoreValueToStream<int32_t>(Stream, GetSize());
}

// All values are read into locals before a field changes, so a stream that breaks off leaves the
// attachment as it was. The id is not part of the stream; the attachment keeps the one it has.
void TAttachment::LoadFromStream(QIODevice& Stream)
{
  QString FileName = LoadStrFromStream(Stream);
  QString CID = LoadStrFromStream(Stream);
  const int32_t Length = LoadCountFromStream(Stream, 1);
  const QByteArray Bytes = LoadBytesFromStream(Stream, Length);
  const auto Size = LoadValueFromStream<int32_t>(Stream);
  // The name comes from a clipboard, a drop or a peer: never a path of its own.
  FFileName = FileName.isEmpty() ? FileName : SafeAttachmentFileName(FileName);
  FCID = std::move(CID);
  // A count of 0 replaces no bytes. The size is taken over all the same, and GetSize corrects it
  // as long as there are bytes in memory.
  if (Length > 0)
  {
    FData = std::make_unique<TMemoryStream>();
    FData->buffer() = Bytes;
    FDataFile.reset();
  }
  FSize = Size;
  FModified = true;
}

// ---------------------------------------------------------------------------------------------
// Calendar files

bool TAttachment::IsCalendarFile() const
{
  const QString Extension = QFileInfo(FFileName).suffix().toLower();
  return Extension == QLatin1String("ics") || Extension == QLatin1String("ical") ||
         Extension == QLatin1String("ifb") || Extension == QLatin1String("icalendar") ||
         Extension == QLatin1String("vcs");
}

QStringList TAttachment::CalendarLines()
{
  TMemoryStream& Data = GetDataStream();
  // The unfolding below runs from the end so that several continuations add up: "A", " B", " C"
  // become "A", " BC" and then "ABC". One blank is dropped per continuation, and removing a line
  // does not shift those still to be visited.
  QStringList Lines = TextToLines(QString::fromUtf8(Data.data()));
  Data.seek(0);
  // Unfolded: a line that begins with a blank continues the one before it.
  for (qsizetype I = Lines.size() - 1; I >= 1; --I)
    if (Lines[I].startsWith(u' '))
    {
      Lines[I - 1] += Lines[I].mid(1);
      Lines.removeAt(I);
    }
  return Lines;
}

namespace
{
bool HasLineStarting(const QStringList& Lines, const QString& Start)
{
  for (const QString& Line : Lines)
    if (Line.startsWith(Start))
      return true;
  return false;
}

bool HasAttendee(const QStringList& Lines, const QString& EMail)
{
  const QString Wanted = EMail.toLower();
  for (const QString& Line : Lines)
    if (Line.startsWith(QLatin1String("ATTENDEE")) && Line.toLower().contains(Wanted))
      return true;
  return false;
}
}

// True for a calendar file that holds a request and names the address as an attendee. The address
// "_any_" accepts every request; a blank one accepts none, since an empty text would be found in
// each attendee line.
bool TAttachment::IsInviteFor(const QString& EMail)
{
  if (EMail.trimmed().isEmpty() || !IsCalendarFile())
    return false;
  const QStringList Lines = CalendarLines();
  if (!HasLineStarting(Lines, QStringLiteral("METHOD:REQUEST")))
    return false;
  return EMail == QLatin1String("_any_") || HasAttendee(Lines, EMail);
}

bool TAttachment::IsCancelFor(const QString& EMail)
{
  if (EMail.trimmed().isEmpty() || !IsCalendarFile())
    return false;
  const QStringList Lines = CalendarLines();
  return HasLineStarting(Lines, QStringLiteral("METHOD:CANCEL")) && HasAttendee(Lines, EMail);
}

// Besides the answer it leaves the attendee's address, in lower case, in FReplyAttendee. That is
// empty when the file is no reply, names no attendee by "mailto:" or names more than one.
bool TAttachment::IsReply()
{
  // A single blank stands for "none found yet", so that the loop can tell the first attendee from
  // a second. The trim at the end turns it into an empty text.
  FReplyAttendee = QStringLiteral(" ");
  if (!IsCalendarFile())
    return false;
  const QStringList Lines = CalendarLines();
  const bool Reply = HasLineStarting(Lines, QStringLiteral("METHOD:REPLY"));
  if (Reply)
    for (const QString& Line : Lines)
    {
      if (!Line.startsWith(QLatin1String("ATTENDEE")))
        continue;
      const QString Lower = Line.toLower();
      const qsizetype MailTo = Lower.indexOf(QLatin1String("mailto:"));
      if (MailTo < 0)
        continue;
      // The address begins after the 7 characters of "mailto:" and runs to the end of the line.
      if (FReplyAttendee == QLatin1String(" "))
        FReplyAttendee = Lower.mid(MailTo + 7);
      else
      {
        // A reply that names more than one attendee names none.
        FReplyAttendee.clear();
        break;
      }
    }
  FReplyAttendee = FReplyAttendee.trimmed();
  return Reply;
}

// ---------------------------------------------------------------------------------------------
// TAttachmentList

TAttachmentList::TAttachmentList(TDB& DB, int64_t idParent) : FDB(DB), FidParent(idParent) {}

TAttachment* TAttachmentList::AddNew()
{
  return Append(std::make_unique<TAttachment>(this));
}

int TAttachmentList::IndexOfItem(int64_t ID) const
{
  return LastIndexOf([ID](const TAttachment& A) { return A.FidAttachment == ID; });
}

TAttachment* TAttachmentList::FindItem(int64_t ID) const
{
  const int Index = IndexOfItem(ID);
  return Index < 0 ? nullptr : Get(Index);
}

// A name can be a file name, a content id with its prefix, or "cid:" and the attachment's own id:
// "cid:42" finds attachment 42. Of several matches the last is taken.
int TAttachmentList::IndexOfItem(const QString& Name) const
{
  return LastIndexOf([&Name](const TAttachment& A) {
    return A.FFileName == Name || A.FCID == Name || CIDPrefix + QString::number(A.FidAttachment) == Name;
  });
}

int TAttachmentList::IndexOfAttachment(const QString& FileName, int32_t Size) const
{
  return LastIndexOf([&](const TAttachment& A) {
    // The cast is needed because GetSize refreshes FSize; nothing else in the attachment changes.
    return A.FFileName == FileName && const_cast<TAttachment&>(A).GetSize() == Size;
  });
}

TAttachment* TAttachmentList::GetInviteFor(const QString& EMail)
{
  for (const auto& Attachment : FItems)
    if (Attachment->IsInviteFor(EMail))
      return Attachment.get();
  return nullptr;
}

TAttachment* TAttachmentList::GetCancelFor(const QString& EMail)
{
  for (const auto& Attachment : FItems)
    if (Attachment->IsCancelFor(EMail))
      return Attachment.get();
  return nullptr;
}

// The attachment returned has its FReplyAttendee filled by the IsReply call that found it.
TAttachment* TAttachmentList::GetReply()
{
  for (const auto& Attachment : FItems)
    if (Attachment->IsReply())
      return Attachment.get();
  return nullptr;
}

// Leaves out attachments with a content id, also when they have a file name as well.
int TAttachmentList::RealAttachmentsCount() const
{
  int Count = 0;
  for (const auto& Attachment : FItems)
    if (Attachment->FCID.isEmpty())
      ++Count;
  return Count;
}

// Shared by the loads that run one query. Bind fills the parameters between preparing and running.
// The id that AddNew makes is replaced by the row's, and the attachments come out unmodified.
template <typename F>
void TAttachmentList::LoadRows(const QString& SQLText, F&& Bind)
{
  Clear();
  TSQL& SQL = FDB.PrepareReadSQL(SQLText);
  TStatementCloser Closer(SQL);
  Bind(SQL);
  SQL.ExecQuery();
  for (; !SQL.Eof(); SQL.Next())
    AddNew()->LoadFromSQL(SQL);
}

void TAttachmentList::Load(bool LoadData)
{
  LoadRows(QStringLiteral("select %1%2 from AttachmentFullView where idParent=:P0")
             .arg(FLoadFields, LoadData ? QStringLiteral(",Data") : QString()),
           [this](TSQL& SQL) { SQL.Params(0).SetAsInt64(FidParent); });
}

// The limit is inclusive. Larger attachments are missing from the list altogether, not just
// without their bytes.
void TAttachmentList::Load(int32_t MaxSize, bool LoadData)
{
  LoadRows(QStringLiteral("select %1%2 from AttachmentFullView where idParent=:P0 and Size<=:P1")
             .arg(FLoadFields, LoadData ? QStringLiteral(",Data") : QString()),
           [&](TSQL& SQL) {
             SQL.Params(0).SetAsInt64(FidParent);
             SQL.Params(1).SetAsInteger(MaxSize);
           });
}

// Loads the attachments of all live items of one type. The account narrows this for tasks, through
// their calendar, and for to-dos, through their list; for other types it is ignored.
void TAttachmentList::Load(TItemType ItemType, int32_t idAccount)
{
  QString SQLText = QStringLiteral("select %1 from AttachmentFullView where ItemType=:P0 and Status=0").arg(FLoadFields);
  if (idAccount != 0 && ItemType == itTask)
    SQLText += QStringLiteral(" and idParent in(select idTask from TaskEditView where Calendar in(select idCalendar "
                              "from CalendarEditView where idAccount=%1))")
                 .arg(idAccount);
  else if (idAccount != 0 && ItemType == itToDo)
    SQLText += QStringLiteral(" and idParent in(select idToDo from ToDoEditView where idList in(select idToDoList "
                              "from ToDoListEditView where idAccount=%1))")
                 .arg(idAccount);
  LoadRows(SQLText, [ItemType](TSQL& SQL) { SQL.Params(0).SetAsInteger(ItemType); });
}

// Runs one query per id, so the list follows the order of the ids; those without a row are
// skipped.
void TAttachmentList::Load(const QString& IDs)
{
  Clear();
  const QString SQLText = QStringLiteral("select %1 from AttachmentFullView where idAttachment=:P0").arg(FLoadFields);
  for (const QString& ID : SplitIDs(IDs))
  {
    TSQL& SQL = FDB.PrepareReadSQL(SQLText);
    TStatementCloser Closer(SQL);
    SQL.Params(0).SetAsInt64(ID.toLongLong());
    SQL.ExecQuery();
    if (!SQL.Eof())
      AddNew()->LoadFromSQL(SQL);
  }
}

void TAttachmentList::LoadAll(bool IncludeDeleted)
{
  LoadRows(QStringLiteral("select %1 from AttachmentFullView%2")
             .arg(FLoadFields, IncludeDeleted ? QString() : QStringLiteral(" where Status=0")),
           [](TSQL&) {});
}

// Looks a location up in two ways: as a stored content id and, when what follows "cid:" is a
// number, as an attachment's own id. The prefix may be in any case, the rest has to match exactly.
// A location without the prefix, or with nothing after it, leaves the list empty.
void TAttachmentList::LoadByContentID(const QString& Location)
{
  Clear();
  const QString ContentID = Location.trimmed();
  if (!ContentID.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive) || ContentID.size() <= 4)
    return;
  // Content ids are stored after a lower-case "cid:", alone or before "|" and a file name.
  const QString Stored = QStringLiteral("cid:") + ContentID.mid(4);
  LoadRows(QStringLiteral("select %1 from AttachmentFullView where FileName starting with :P0").arg(FLoadFields),
           [&](TSQL& SQL) { SQL.Params(0).SetAsBytes(FDB.EncodedPrefix(Stored)); });
  // The query matches by prefix, so "cid:ab" also brings "cid:abc"; only equal content ids stay.
  // It runs backwards because erasing shifts the later entries.
  for (int I = Count() - 1; I >= 0; --I)
    if (Get(I)->FCID != Stored)
      Erase(I);
  bool IsID = false;
  const int64_t ID = ContentID.mid(4).toLongLong(&IsID);
  // An attachment the first search has found already is not added a second time.
  if (!IsID || IndexOfItem(ID) >= 0)
    return;
  TSQL& SQL = FDB.PrepareReadSQL(QStringLiteral("select %1 from AttachmentFullView where idAttachment=:P0").arg(FLoadFields));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(ID);
  SQL.ExecQuery();
  if (!SQL.Eof())
    AddNew()->LoadFromSQL(SQL);
}

// The row goes first: if that raises an error, the attachment stays in the list.
void TAttachmentList::Delete(int Index, bool InTransaction)
{
  FDB.ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"),
                   Get(Index)->FidAttachment, InTransaction);
  Erase(Index);
}

void TAttachmentList::DeleteItem(bool InTransaction, int64_t ID)
{
  const int Index = IndexOfItem(ID);
  if (Index >= 0)
    Delete(Index, InTransaction);
}

// Assigning a list to itself has to stop here, as Clear would empty the source before it is
// copied. With Adding the present attachments stay and the copies follow them.
void TAttachmentList::Assign(const TAttachmentList& Attachments, bool FullCopy, bool Adding)
{
  if (&Attachments == this)
    return;
  if (!Adding)
    Clear();
  for (const auto& Source : Attachments.FItems)
    AddNew()->Assign(*Source, FullCopy);
}

void TAttachmentList::Store(bool InTransaction, bool ShowStatus)
{
  if (Count() == 0)
    return;
  if (ShowStatus)
    StatusNextStep();
  TWriteTransaction Transaction(FDB, InTransaction);
  std::vector<TAttachment*> Written;
  try
  {
    for (int I = 0; I < Count(); ++I)
    {
      // Noted before Store, which clears the flag, so that the handler below can restore it, also
      // for the attachment that failed.
      if (Get(I)->FModified)
        Written.push_back(Get(I));
      // Joins the transaction opened above, so the attachments are stored together or not at all.
      Get(I)->Store(true);
      if (ShowStatus)
        StatusProgress(I, Count() - 1);
    }
  }
  catch (...)
  {
    // The transaction goes back: what was written before the failure is to be written again.
    for (TAttachment* Attachment : Written)
      Attachment->FModified = true;
    throw;
  }
  Transaction.Commit();
}

// The stream is read completely before the list is cleared, so a malformed one keeps the old
// attachments. The new ones have fresh ids from their constructor and are flagged modified.
void TAttachmentList::LoadFromStream(QIODevice& Stream)
{
  const int32_t Count = LoadCountFromStream(Stream, MinAttachmentStreamSize);
  std::vector<std::unique_ptr<TAttachment>> Read;
  for (int32_t I = 0; I < Count; ++I)
  {
    auto Attachment = std::make_unique<TAttachment>(this);
    Attachment->LoadFromStream(Stream);
    Read.push_back(std::move(Attachment));
  }
  Clear();
  for (auto& Attachment : Read)
    Append(std::move(Attachment));
}

// With ForceData the bytes of all attachments are loaded and stay in memory afterwards.
void TAttachmentList::StoreToStream(QIODevice& Stream, bool ForceData)
{
  StoreValueToStream<int32_t>(Stream, Count());
  for (const auto& Attachment : FItems)
    Attachment->StoreToStream(Stream, ForceData);
}

// Moves the attachments themselves, with their ids, bytes, temporary files and flags, and leaves
// the other list empty. Taking the first each time keeps their order.
void TAttachmentList::TakeOver(TAttachmentList& Other)
{
  if (&Other == this)
    return;
  Clear();
  while (Other.Count() > 0)
  {
    std::unique_ptr<TAttachment> Attachment = Other.Extract(0);
    // Without this the attachment would go on using the other list's database and parent, and that
    // list may be gone by then.
    Attachment->FList = this;
    Append(std::move(Attachment));
  }
}
