/*
 * Merges a vault's note icons with the cloud's index of them and the folder that holds their
 * pictures. SyncNoteIcons reads the index, lists the folder, loads the local icons and the sync
 * records, then hands them to CloudMerge, which works through TNoteIconsKind. That kind decides
 * which row belongs to which icon and moves the pictures either way. FFiles mirrors the folder and
 * has to follow each upload and deletion, because HasFile answers from it without asking the
 * store.
 */
#include "sync/cloud/NoteIconsSync.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <cstring>

#include "foundation/core/ItemID.h"
#include "foundation/core/Picture.h"
#include "foundation/db/AccessState.h"
#include "model/items/SyncInfo.h"
#include "model/types/NoteIcon.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;
using namespace CloudNoteIcons;

QString RowText(const TWDNoteIcon& Row)
{
  return CSVRow({QString::number(Row.ID), DateText(Row.LastChanged)});
}

QString FileOf(int64_t ID)
{
  return QString::number(ID) + QStringLiteral(".ico");
}

class TNoteIconsKind : public TCloudItemsKind<TWDNoteIcon, TNoteIcon>
{
public:
  // FItems holds plain pointers to the icons of Local, and both arguments are kept as references,
  // so the list and the store must outlive the kind.
  TNoteIconsKind(TNoteIconList& Local, ICloudStore& Store) : TCloudItemsKind(FirstCustomID), FLocal(Local), FStore(Store)
  {
    for (int I = 0; I < Local.Count(); ++I)
      FItems.push_back(Local.Get(I));
  }

  // The rows as read, with the folder's files: a custom row whose picture is gone leaves.
  void SetRemote(std::vector<TWDNoteIcon> Rows, const QStringList& Files)
  {
    // Lower case on both sides lets a listed "105.ICO" count as the file of row 105.
    for (const QString& Name : Files)
      FFiles.insert(Name.toLower());
    const size_t Before = Rows.size();
    std::erase_if(Rows, [&](const TWDNoteIcon& Row) { return Row.ID >= FirstCustomID && !HasFile(Row.ID); });
    // A row dropped here is a change to the index that no merge step made, so it is remembered for
    // RemoteDirty: five rows read and four kept give true.
    FDirty = Rows.size() != Before;
    SetRows(std::move(Rows));
  }

  QString Noun() const override { return QStringLiteral("NoteIcon"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  bool RemoteDirty() const override { return FDirty; }
  // A name gets on this list only if the folder had no such file before the upload, so a picture
  // that was overwritten is not deleted here.
  void DiscardNewFiles() override
  {
    for (const QString& Name : FNewFiles)
      FStore.DeleteFile(Folder, Name);
    FNewFiles.clear();
  }
  bool MayChangeLocal() const override { return !Access::NoEditNoteIcon; }
  QString LocalName(TLocal Item) const override { return QString::number(Icon(Item)->FidNoteIcon); }
  // Stock icons by id, custom ones by their picture.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    const int64_t r = Row(Record)->ID;
    if (r < FirstCustomID)
      return r == Icon(Item)->FidNoteIcon;
    if (Icon(Item)->FidNoteIcon < FirstCustomID)
      return false;
    // Zero stands for no picture on either side; without the test, a row and an icon that both
    // lack one would pair.
    const int32_t Hash = RemoteBitmapHash(r);
    return Hash != 0 && Hash == BitmapHash(Picture(Item));
  }
  TRemote AddRemoteFor(TLocal Item) override
  {
    const int32_t l = Icon(Item)->FidNoteIcon;
    // Stock icons pair by id, so icon 7 asks for row 7. A custom icon, or a stock one whose row
    // exists already, takes whatever row AddRemote makes.
    return l < FirstCustomID && !HasRow(l) ? AddRow(l) : AddRemote();
  }
  TLocal AddLocalFor(TRemote Record) override
  {
    TNoteIcon* Item = FLocal.AddNew();
    if (Row(Record)->ID < FirstCustomID)
      Item->FidNoteIcon = static_cast<int32_t>(Row(Record)->ID);
    else
      // The id drawn for a new icon may be one the vault holds already.
      while (Taken(Item))
        Item->FidNoteIcon = CreateID(FirstCustomID);
    FItems.push_back(Item);
    return Item;
  }
  // A new icon's id depends on its row, so icons are made in AddLocalFor, which is given the row.
  TLocal AddLocal() override { return nullptr; }

  int64_t LocalID(TLocal Item) const override { return Icon(Item)->FidNoteIcon; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Icon(Item)->FLastChanged; }
  void DeleteLocal(TLocal Item) override
  {
    // The id is read while the item is still at hand, since DeleteIcon finds the icon by id.
    const int32_t id = Icon(Item)->FidNoteIcon;
    DropLocal(Item);
    FLocal.DeleteIcon(id, true);
  }
  void RemoveRemote(TRemote Record) override
  {
    // The file goes before the row: if deleting it throws, the row is still there to name it.
    const int64_t ID = Row(Record)->ID;
    if (HasFile(ID))
    {
      FStore.DeleteFile(Folder, FileOf(ID));
      FFiles.remove(FileOf(ID).toLower());
    }
    TCloudRowsKind::RemoveRemote(Record);
  }

  // The picture comes down; a row without one copies nothing.
  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const int64_t ID = Row(Record)->ID;
    if (!HasFile(ID))
      return;
    const QByteArray Bytes = RemoteBytes(ID);
    // The format is told from the first four bytes, because the file is named .ico whatever it
    // contains.
    Icon(Item)->GetIcon().LoadFromBytes(Bytes, PictureFormatOf(Bytes.left(4)));
  }
  // The picture goes up; an icon without one takes the row's file away and keeps the row.
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    const int64_t ID = Row(Record)->ID;
    const QByteArray Bytes = Picture(Item);
    if (!Bytes.isEmpty())
    {
      // This must be asked before FFiles gets the name, or no file would ever count as new. Noting
      // it ahead of the upload also covers a transfer that fails halfway.
      if (!HasFile(ID))
        FNewFiles << FileOf(ID);
      FStore.StoreFile(Folder, FileOf(ID), Bytes);
      FFiles.insert(FileOf(ID).toLower());
      // Replaces bytes fetched earlier for this row, so that a later hash is taken from the
      // picture now in the cloud.
      FRemoteBytes.insert(ID, Bytes);
    }
    else if (HasFile(ID))
    {
      FStore.DeleteFile(Folder, FileOf(ID));
      FFiles.remove(FileOf(ID).toLower());
    }
    // The date is taken over last, so a transfer that throws leaves the row with its old one.
    Row(Record)->LastChanged = Icon(Item)->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true); }

protected:
  // The leading :: reaches the free function; a bare RowText would call this method again without
  // end.
  QString RowText(const TWDNoteIcon& Row) const override { return ::RowText(Row); }

private:
  static TNoteIcon* Icon(TLocal Item) { return static_cast<TNoteIcon*>(Item); }
  static QByteArray Picture(TLocal Item)
  {
    TNoteIcon* Own = Icon(Item);
    // A missing icon and an empty one both become empty bytes, which CopyToRemote and BitmapHash
    // take as no picture.
    return Own->HasIcon() && !Own->GetIcon().Empty() ? Own->GetIcon().SaveToBytes() : QByteArray();
  }
  bool HasFile(int64_t ID) const { return FFiles.contains(FileOf(ID).toLower()); }
  bool Taken(const TNoteIcon* Item) const
  {
    for (int I = 0; I < FLocal.Count(); ++I)
      if (FLocal.Get(I) != Item && FLocal.Get(I)->FidNoteIcon == Item->FidNoteIcon)
        return true;
    return false;
  }
  // Each file is fetched once.
  QByteArray RemoteBytes(int64_t ID) const
  {
    const auto Known = FRemoteBytes.constFind(ID);
    if (Known != FRemoteBytes.constEnd())
      return *Known;
    const QByteArray Bytes = FStore.LoadFile(Folder, FileOf(ID));
    FRemoteBytes.insert(ID, Bytes);
    return Bytes;
  }
  // HasFile is asked first, so bytes still cached for a file deleted meanwhile are not hashed.
  int32_t RemoteBitmapHash(int64_t ID) const { return HasFile(ID) ? BitmapHash(RemoteBytes(ID)) : 0; }

  TNoteIconList& FLocal;
  ICloudStore& FStore;
  QStringList FNewFiles;  // made by this merge for rows it added
  QSet<QString> FFiles;  // lower case
  // Mutable because Pairs is const yet may have to fetch a picture to compare it.
  mutable QHash<int64_t, QByteArray> FRemoteBytes;
  bool FDirty = false;
};
}  // namespace

namespace CloudNoteIcons
{
std::vector<TWDNoteIcon> ReadWDNoteIcons(const QByteArray& File)
{
  std::vector<TWDNoteIcon> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    Rows.push_back({CloudRows::RowID(Table, "ID", true), ParseDateText(Table.FieldByName("LastChanged")->AsString())});
  });
  return Rows;
}

QByteArray WriteWDNoteIcons(const std::vector<TWDNoteIcon>& Icons)
{
  return CloudRows::WriteIndex(Header, Icons, ::RowText);
}

int32_t BitmapHash(const QByteArray& Picture)
{
  if (Picture.isEmpty())
    return 0;
  const QByteArray Digest = QCryptographicHash::hash(Picture, QCryptographicHash::Md5);
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Digest.constData());
  // Digest bytes 01 02 03 04 give 0x04030201. The casts to uint32_t keep a top byte of 0x80 or
  // more from overflowing a signed shift; such a hash comes out negative.
  return static_cast<int32_t>(uint32_t(Bytes[0]) | uint32_t(Bytes[1]) << 8 | uint32_t(Bytes[2]) << 16 |
                              uint32_t(Bytes[3]) << 24);
}

bool SyncNoteIcons(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                   const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  const auto Cancelled = [&Settings] { return Settings.Cancelled && Settings.Cancelled(); };
  Log(QStringLiteral("SyncNoteIcons"));
  const QByteArray File = Store.Load(NoteIconsFile, false);
  std::vector<TWDNoteIcon> Rows = CloudRows::ReadIndex(NoteIconsFile, [&] { return ReadWDNoteIcons(File); });
  Log(QStringLiteral("WDNoteIcons.Count %1").arg(Rows.size()));
  if (Cancelled())
    return false;
  const QStringList Files = Store.ListFiles(Folder);
  Log(QStringLiteral("WebDAV.FilesCount %1").arg(Files.size()));
  TNoteIconList Local(DB);
  Local.LoadAll();
  TNoteIconsKind Kind(Local, Store);
  Kind.SetRemote(std::move(Rows), Files);
  // Logged a second time because SetRemote may have dropped rows; the difference from the first
  // count is the custom rows without a file.
  Log(QStringLiteral("WDNoteIcons.Count %1").arg(Kind.RemoteCount()));
  Log(QStringLiteral("NoteIcons.Count %1").arg(Local.Count()));
  TSyncInfoList SyncInfo(DB, SyncType);
  SyncInfo.Load(idDevice, SyncInfoDatabase);
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  // Up to here the run has only read from the store, so stopping leaves the cloud as it was.
  if (Cancelled())
    return false;
  Kind.BindIndex(Store, NoteIconsFile, false, WriteWDNoteIcons);
  return CloudMerge(DB, Kind, SyncInfo, Settings);
}
}
