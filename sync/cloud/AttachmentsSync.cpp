#include "sync/cloud/AttachmentsSync.h"

#include <QSet>
#include <QTemporaryFile>
#include <limits>

#include "foundation/core/ItemID.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "platform/core/Exception.h"
#include "services/textdb/TextDB.h"
#include "sync/cloud/CloudFiles.h"
#include "sync/cloud/CloudRows.h"
#include "sync/cloud/CloudStore.h"

namespace
{
using namespace CloudFiles;
using namespace CloudAttachments;

QString RowText(const TWDAttachment& Row)
{
  return CSVRow({QString::number(Row.ID), QString::number(Row.idParent), DateText(Row.LastChanged),
                 QuotedStr(Row.FileName)});
}

constexpr int ContentLostText = /*lang*/ 4347;
constexpr int CutContentText = /*lang*/ 4348;
// What an attachment holds at most.
constexpr int64_t MaxAttachmentBytes = std::numeric_limits<int32_t>::max();

// A content file on its way between the vault and the cloud, in the private temporary folder.
void OpenContentFile(QTemporaryFile& Content)
{
  if (!Params::TempFolder.isEmpty())
    Content.setFileTemplate(Params::TempFolder + QStringLiteral("cloud-XXXXXX"));
  if (!Content.open())
    throw Exception(Content.errorString());
}

bool HasFolderPart(const QString& FileName)
{
  return FileName.contains(u'/') || FileName.contains(u'\\');
}

class TAttachmentsMergeKind : public TCloudItemsKind<TWDAttachment, TAttachment>
{
public:
  TAttachmentsMergeKind(TAttachmentList& Local, ICloudStore& Store, const TAttachmentsKind& Kind)
    : TCloudItemsKind(0), FLocal(Local), FStore(Store), FKind(Kind)
  {
    // An attachment whose parent has no pair waits for the parent's.
    for (int I = 0; I < Local.Count(); ++I)
      if (ParentRemote(Local.Get(I)->FidParent) != 0)
        FItems.push_back(Local.Get(I));
  }

  // The rows with the folder's files. A row without content and without a folder part has lost
  // its file on the server: it stays (a lost file is no evidence of a deletion), a vault that
  // holds the attachment sends the content again, and no vault takes the row without it. A row
  // whose parent has no pair here belongs to an item that is gone.
  void SetRemote(std::vector<TWDAttachment> Rows, const QStringList& Files, const TCloudMergeSettings& Settings)
  {
    for (const QString& Name : Files)
      FFiles.insert(Name);
    std::vector<TWDAttachment> Kept;
    for (const TWDAttachment& Row : Rows)
    {
      if (!HasFile(Row.ID) && !HasFolderPart(Row.FileName))
        FLost.insert(Row.ID);
      if (ParentLocal(Row.idParent) == 0 && !FKind.Overwrite)
      {
        if (Settings.Log)
          Settings.Log(QStringLiteral("DeleteWDAttachment1 %1").arg(Row.ID));
        DeleteFileOf(Row.ID);
        FDirty = true;
        continue;
      }
      Kept.push_back(Row);
    }
    SetRows(std::move(Kept));
  }
  int LocalTotal() const { return static_cast<int>(FItems.size()); }

  QString Noun() const override { return QStringLiteral("Attachment"); }
  TPairing Pairing() const override { return pmWithin5Seconds; }
  bool RemoteDirty() const override { return FDirty; }
  bool RemoteNeedsResend(TRemote Record) const override { return FLost.contains(Row(Record)->ID); }
  void DiscardNewLocal(TLocal Item) override
  {
    const int64_t id = Attachment(Item)->FidAttachment;
    DropLocal(Item);
    FLocal.DropFromList(FLocal.IndexOfItem(id));
  }
  void DiscardNewFiles() override
  {
    for (const QString& Name : FNewFiles)
      FStore.DeleteFile(FKind.Folder, Name);
    FNewFiles.clear();
  }
  QString LocalName(TLocal Item) const override { return Attachment(Item)->GetFileName(); }
  // Equal names under parents that are a pair.
  bool Pairs(TRemote Record, TLocal Item) const override
  {
    return Row(Record)->FileName == Attachment(Item)->GetFileName() &&
           Row(Record)->idParent == ParentRemote(Attachment(Item)->FidParent);
  }
  TRemote AddRemote() override { return AddRow64(); }
  void RemoveRemote(TRemote Record) override
  {
    DeleteFileOf(Row(Record)->ID);
    TCloudRowsKind::RemoveRemote(Record);
  }

  int64_t LocalID(TLocal Item) const override { return Attachment(Item)->FidAttachment; }
  TDateTime LocalLastChanged(TLocal Item) const override { return Attachment(Item)->FLastChanged; }
  TLocal AddLocal() override
  {
    TAttachment* Item = FLocal.AddNew();
    FItems.push_back(Item);
    return Item;
  }
  void DeleteLocal(TLocal Item) override
  {
    const int64_t id = Attachment(Item)->FidAttachment;
    DropLocal(Item);
    FLocal.DeleteItem(true, id);
  }

  void CopyToLocal(TRemote Record, TLocal Item) override
  {
    const TWDAttachment* From = Row(Record);
    TAttachment* To = Attachment(Item);
    const int64_t Parent = ParentLocal(From->idParent);
    if (Parent == 0)
      throw Exception(QStringLiteral("Attachment sync error."));
    To->FidParent = Parent;
    To->SetFileName(From->FileName);
    if (FLost.contains(From->ID))
      throw ECloudItemUnavailable(GetLangStr(ContentLostText));
    if (HasFile(From->ID))
      LoadContent(From->ID, *To);
  }
  void CopyToRemote(TLocal Item, TRemote Record) override
  {
    TAttachment* From = Attachment(Item);
    TWDAttachment* To = Row(Record);
    const int64_t Parent = ParentRemote(From->FidParent);
    if (Parent == 0)
      throw Exception(QStringLiteral("Attachment sync error."));
    // The content first: a row changes only once its content is up. A content that does not go
    // up spoils this attachment alone.
    if (From->GetSize() <= 0)
      DeleteFileOf(To->ID);
    else
    {
      const QString Name = QString::number(To->ID);
      // Through a file of the private temporary folder, inflated from the vault and sent a piece
      // at a time: an attachment may be larger than memory should hold.
      try
      {
        QTemporaryFile Content;
        OpenContentFile(Content);
        From->StoreDataToStream(Content);
        FStore.StoreFileFrom(FKind.Folder, Name, Content);
      }
      catch (const std::exception& E)
      {
        throw ECloudItemUnavailable(QString::fromUtf8(E.what()));
      }
      if (!HasFile(To->ID))
        FNewFiles << Name;
      FFiles.insert(Name);
    }
    To->idParent = Parent;
    To->FileName = From->GetFileName();
    To->LastChanged = From->FLastChanged;
  }
  void StoreLocal() override { FLocal.Store(true, false); }

protected:
  QString RowText(const TWDAttachment& Row) const override { return ::RowText(Row); }

private:
  static TAttachment* Attachment(TLocal Item) { return static_cast<TAttachment*>(Item); }
  bool HasFile(int64_t ID) const { return FFiles.contains(QString::number(ID)); }
  // The content through a file of the private temporary folder, checked against the size the
  // folder's listing gives it. Anything amiss spoils this attachment alone.
  void LoadContent(int64_t ID, TAttachment& To)
  {
    const QString Name = QString::number(ID);
    QTemporaryFile Content;
    try
    {
      OpenContentFile(Content);
      const int64_t Listed = FStore.FileSize(FKind.Folder, Name);
      FStore.LoadFileTo(FKind.Folder, Name, Content, MaxAttachmentBytes);
      if (Listed >= 0 && Content.size() != Listed)
        throw Exception(GetLangStr(CutContentText)
                          .replace(QLatin1String("%s"), FKind.Folder + '/' + Name)
                          .replace(QLatin1String("%d"), QString::number(Listed - Content.size())));
      Content.seek(0);
      To.LoadDataKeptInFile(Content);
    }
    catch (const std::exception& E)
    {
      throw ECloudItemUnavailable(QString::fromUtf8(E.what()));
    }
  }
  void DeleteFileOf(int64_t ID)
  {
    if (!HasFile(ID))
      return;
    FStore.DeleteFile(FKind.Folder, QString::number(ID));
    FFiles.remove(QString::number(ID));
  }
  int64_t ParentRemote(int64_t idLocal) const { return CloudRows::Partner(FKind.ParentSyncInfo, idLocal, true); }
  int64_t ParentLocal(int64_t idRemote) const { return CloudRows::Partner(FKind.ParentSyncInfo, idRemote, false); }

  TAttachmentList& FLocal;
  ICloudStore& FStore;
  const TAttachmentsKind& FKind;
  QStringList FNewFiles;  // made by this merge for rows it added
  QSet<QString> FFiles;
  QSet<int64_t> FLost;  // rows whose content file is gone
  bool FDirty = false;
};
}  // namespace

namespace CloudAttachments
{
std::vector<TWDAttachment> ReadWDAttachments(const QByteArray& File)
{
  std::vector<TWDAttachment> Rows;
  CloudRows::ForEachRecord(File, [&](TTextDB& Table) {
    Rows.push_back({CloudRows::RowID(Table, "ID"), CloudRows::RowID(Table, "idParent"),
                    ParseDateText(Table.FieldByName("LastChanged")->AsString()),
                    Table.FieldByName("FileName")->AsString()});
  });
  return Rows;
}

QByteArray WriteWDAttachments(const std::vector<TWDAttachment>& Attachments)
{
  return CloudRows::WriteIndex(Header, Attachments, ::RowText);
}

bool SyncAttachments(TDB& DB, ICloudStore& Store, const TAttachmentsKind& Kind, TSyncType SyncType, int32_t idDevice,
                     const TCloudMergeSettings& Settings)
{
  const auto Log = [&Settings](const QString& Line) {
    if (Settings.Log)
      Settings.Log(Line);
  };
  const auto Cancelled = [&Settings] { return Settings.Cancelled && Settings.Cancelled(); };
  Log(QStringLiteral("SyncAttachments %1").arg(int(Kind.ParentType)));
  const QByteArray File = Store.Load(Kind.IndexFile, false);
  std::vector<TWDAttachment> Rows = CloudRows::ReadIndex(Kind.IndexFile, [&] { return ReadWDAttachments(File); });
  Log(QStringLiteral("WDAttachments.Count %1").arg(Rows.size()));
  if (Cancelled())
    return false;
  const QStringList Files = Store.ListFiles(Kind.Folder);
  Log(QStringLiteral("WebDAV.FilesCount %1").arg(Files.size()));
  TAttachmentList Local(DB, 0);
  Local.Load(Kind.ParentType, Kind.idAccount);
  TAttachmentsMergeKind Merge(Local, Store, Kind);
  Merge.SetRemote(std::move(Rows), Files, Settings);
  Log(QStringLiteral("WDAttachments.Count %1").arg(Merge.RemoteCount()));
  Log(QStringLiteral("Attachments.Count %1").arg(Merge.LocalTotal()));
  TSyncInfoList SyncInfo(DB, SyncType);
  // The old pairs name parents' remote ids that are gone: kept, they would delete on both sides.
  if (Kind.Overwrite)
    SyncInfo.DeleteAll(idDevice, SyncInfoDatabase(Kind.ParentType));
  SyncInfo.Load(idDevice, SyncInfoDatabase(Kind.ParentType));
  Log(QStringLiteral("SyncInfo.Count %1").arg(SyncInfo.Count()));
  if (Cancelled())
    return false;
  Merge.BindIndex(Store, Kind.IndexFile, false, WriteWDAttachments);
  if (Merge.RemoteCount() == 0 && Merge.LocalCount() == 0)
  {
    // Nothing to merge; rows dropped on reading still leave the index.
    if (Merge.RemoteDirty())
      Merge.StoreRemote();
    return true;
  }
  return CloudMerge(DB, Merge, SyncInfo, Settings);
}
}
