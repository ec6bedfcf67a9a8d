/*
 * Carries out the commands on attachments: opening, saving, adding, sorting and captioning.
 * Opening goes through OpenAttachment, which sends a link to the file launcher, a calendar or
 * message file to an installed opener, and the rest to a watched private copy;
 * OpenAttachmentAskingRemove turns its exceptions into an answer. Adding takes two steps:
 * ChooseAddMode settles between copy and link, then AddAttachmentFiles changes the list and, when
 * asked, the vault. The two openers are the state kept here between calls, and both are empty
 * until their setters run.
 */
#include "relations/attachments/AttachmentCommands.h"

#include "controls/AttachmentsFrame.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/RBDialog.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/WriteTransaction.h"
#include "model/items/ZELKItem.h"
#include "model/views/AttachmentView.h"
#include "relations/attachments/FileLauncher.h"
#include "relations/attachments/FileRunThread.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStyle>
#include <QWidget>
#include <optional>

namespace
{
constexpr int MissingFileText = /*lang*/ 2321;
constexpr int CloudLinkText = /*lang*/ 4661;
constexpr int AddingText = /*lang*/ 2305;
constexpr int AddAsCaptionText = /*lang*/ 2322;
constexpr int AddAsGroupText = /*lang*/ 2323;
constexpr int AddAsChoicesText = /*lang*/ 2324;

void AddCopy(TAttachmentList& list, const QString& fileName, bool storeInDB)
{
  const QFileInfo file(fileName);
  // The same file again (same name and size) is taken once.
  if (list.IndexOfAttachment(file.fileName(), static_cast<int32_t>(file.size())) >= 0)
    return;
  // The entry is added before its bytes are read, so a failed read has to take it off again. The
  // catch below relies on AddNew putting it last.
  TAttachment* attachment = list.AddNew();
  try
  {
    if (storeInDB)
      attachment->StoreFromFile(fileName);
    else
      attachment->LoadDataFromFile(fileName);
  }
  catch (...)
  {
    // No half-added attachment stays behind.
    list.Extract(list.Count() - 1);
    throw;
  }
}
}  // namespace

// The attachment came through a cloud sync: the index row of another vault named its path.
bool CameFromCloud(TAttachment& attachment)
{
  // One matching row is enough, and both ends of the range count. The lookup goes by the
  // attachment's id, not by its path.
  return attachment.GetDB().ReadFieldAsInteger(
           QStringLiteral("select count(*) from SyncInfoView where idLocalRecord=:P0 and idDatabase between -110 and -100"),
           attachment.FidAttachment) > 0;
}

namespace
{
TMessageFileOpener& MessageFileOpener()
{
  // Made at the first call, so a setter may run at any time, even during static initialisation. An
  // empty function means that no opener is installed.
  static TMessageFileOpener opener;
  return opener;
}
}

void SetMessageFileOpener(TMessageFileOpener opener)
{
  MessageFileOpener() = std::move(opener);
}

namespace
{
TCalendarFileOpener& CalendarFileOpener()
{
  static TCalendarFileOpener opener;
  return opener;
}

// Only the last extension counts, in any case: "Invite.ICS" gives ".ics" and matches,
// "invite.ics.txt" gives ".txt" and does not. The id is tested first, so GetItemType is not asked
// about 0 or the detached list's -1.
bool IsCalendarFileOfMessage(const TAttachment& attachment)
{
  static const QStringList Extensions{".ics", ".ical", ".ifb", ".icalendar", ".vcs"};
  const QString name = attachment.GetFileName();
  const int dot = name.lastIndexOf(u'.');
  const int64_t idParent = attachment.GetParentID();
  return idParent > 0 && GetItemType(idParent) == itMessage && dot >= 0 &&
         Extensions.contains(name.mid(dot).toLower());
}
}

void SetCalendarFileOpener(TCalendarFileOpener opener)
{
  CalendarFileOpener() = std::move(opener);
}

bool OpenAttachment(TAttachment& attachment, bool readOnly)
{
  if (attachment.IsLinked())
  {
    const QString& path = attachment.GetFileName();
    // A path another computer wrote may name any file here (a program, a launcher): it opens
    // only when the user agrees, having seen it.
    if (CameFromCloud(attachment) &&
        PromptMessageBox(GetLangStr(CloudLinkText).replace("%s", path), GetLangStr(WarningCaptionText),
                         MB_YESNO | MB_ICONWARNING) != IDYES)
      return true;
    // This comes after the cloud question, so a declined path is not even looked up on disk.
    if (!QFileInfo::exists(path))
    {
      const int answer = PromptMessageBox(GetLangStr(MissingFileText).replace("%s", path), GetLangStr(ErrorCaptionText),
                                          MB_YESNO | MB_ICONERROR);
      // The answer travels as the exception's text. OpenAttachmentAskingRemove compares these
      // exact words, so both places must change together.
      throw Exception(answer == IDYES ? "remove" : "dontremove");
    }
    FileLauncher().Launch(path);
    return true;
  }
  // The calendar opener's answer is final, even when it is false. The message opener below
  // differs: its false lets the file go on to the private copy.
  if (CalendarFileOpener() && IsCalendarFileOfMessage(attachment))
    return CalendarFileOpener()(attachment);
  if (MessageFileOpener() && attachment.GetFileName().endsWith(QStringLiteral(".eml"), Qt::CaseInsensitive) &&
      MessageFileOpener()(attachment))
    return true;
  TFileRunThread::Open(attachment, readOnly);
  return true;
}

bool WritePrivateCopy(TAttachment& attachment, const QString& path)
{
  QFile file(path);
  // Another program may take a free name first: the file is made only where none was.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
  {
    // A taken name is no error here. TAttachmentDragDrop::GetFile relies on this false to try
    // again with another name.
    if (QFileInfo::exists(path))
      return false;
    throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
  }
  try
  {
    attachment.StoreDataToStream(file);
    // Written bytes may still sit in QFile's buffer, so a full disk may show only at the flush.
    if (!file.flush())
      throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
  }
  catch (...)
  {
    // NewOnly guarantees that this call made the file, so no one else's file is deleted.
    file.remove();
    throw;
  }
  return true;
}

bool CanSaveAttachment(const TAttachment& attachment)
{
  // Every string contains the empty string, so without the isEmpty test every link would pass when
  // there is no temporary folder.
  return !attachment.IsLinked() ||
         (!Params::TempFolder.isEmpty() && attachment.GetFileName().contains(Params::TempFolder));
}

bool SaveAttachment(TAttachment& attachment, const std::function<QString(const QString& suggested)>& chooseName)
{
  if (!CanSaveAttachment(attachment))
    return false;
  const QString target = chooseName(SafeAttachmentFileName(attachment.GetFileName()));
  if (target.isEmpty())
    return false;
  attachment.StoreToFile(target);
  return true;
}

bool AllFilesFromTemp(const QStringList& files)
{
  // The comparison needs TempFolder to end in a slash. With "/tmp/x/", the file "/tmp/x/a.txt"
  // gives "/tmp/x/" and passes, while "/tmp/x/sub/a.txt" gives "/tmp/x/sub/" and fails.
  for (const QString& file : files)
    if (Params::TempFolder.isEmpty() || QFileInfo(file).absolutePath() + u'/' != Params::TempFolder)
      return false;
  return true;
}

bool OpenAttachmentAskingRemove(TAttachment& attachment, bool readOnly)
{
  try
  {
    OpenAttachment(attachment, readOnly);
  }
  catch (const Exception& e)
  {
    // Nothing is removed here; true leaves the removal to the caller.
    if (e.Message() == QLatin1String("remove"))
      return true;
    // The user chose to keep the broken link; other failures (a copy that cannot be written)
    // are the user's to know.
    if (e.Message() != QLatin1String("dontremove"))
      PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  return false;
}

QIcon AttachmentFileIcon(const QWidget* owner, const QString& fileName)
{
  static QMimeDatabase mimes;
  // MatchExtension judges by the name alone, so the file need not exist and is not read.
  const QMimeType type = mimes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull())
    icon = owner->style()->standardIcon(QFileInfo(fileName).isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
  return icon;
}

bool ChooseAddMode(const QStringList& files, int& mode, const std::function<bool(int& mode)>& ask)
{
  if (mode != TAttachmentsFrame::amAsk)
    return true;
  int chosen = TAttachmentsFrame::amAttach;
  // The tests run left to right, so ask is called only for a non-empty list with a file from
  // elsewhere.
  const bool answered = files.isEmpty() || AllFilesFromTemp(files) || ask(chosen);
  // Mode is written on Cancel too, so callers must go by the returned answer and not by mode.
  mode = chosen;
  return answered;
}

bool AddAttachmentFiles(TAttachmentList& list, const QStringList& files, int mode, bool storeInDB)
{
  // Serves both the result and the way back after a failed transaction.
  const int before = list.Count();
  try
  {
    if (mode == TAttachmentsFrame::amAttach)
    {
      TStatusText status(QString(), GetLangStr(AddingText), false);
      for (const QString& name : files)
      {
        // A name that is neither a file nor a folder is passed over without a message.
        const QFileInfo file(name);
        if (file.isFile())
          AddCopy(list, file.absoluteFilePath(), storeInDB);
        else if (file.isDir())
          // Its plain files, not its subfolders.
          for (const QFileInfo& inner : QDir(name).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            AddCopy(list, inner.absoluteFilePath(), storeInDB);
      }
    }
    else
    {
      // Lives inside the try block, so on an exception it is destroyed uncommitted before the
      // catch trims the list. It stays empty when the links are only held in memory.
      std::optional<TWriteTransaction> transaction;
      if (storeInDB)
        transaction.emplace(list.FDB, false);
      for (const QString& name : files)
      {
        TAttachment* attachment = list.AddNew();
        // A link keeps a full path: a bare name would pass for a stored file without bytes.
        attachment->SetFileName(QFileInfo(name).absoluteFilePath());
        if (storeInDB)
          attachment->Store(true);
      }
      if (transaction)
        transaction->Commit();
    }
  }
  catch (const Exception& e)
  {
    // The links of a transaction that went back are not in the vault.
    if (mode != TAttachmentsFrame::amAttach && storeInDB)
      while (list.Count() > before)
        list.Extract(list.Count() - 1);
    // Copies have no shared transaction: if the second of three files fails, the first stays, the
    // third is not tried, and the result is still true.
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  return list.Count() != before;
}

void SortAttachments(TAttachmentList& list, TAttachmentView& view)
{
  // QuickSort gets inclusive bounds, 0 and 2 for three entries, and moves entries only through
  // Exchange.
  if (list.Count() > 1)
    QuickSort(
      0, list.Count() - 1, [&](int i, int j) { return view.CompareItem(list.Get(i), list.Get(j)); },
      [&](int i, int j) { list.Exchange(i, j); });
}

int AttachmentModule(int64_t idParent)
{
  // Both 0 (no item) and -1 (the detached file list) give -1, without a lookup of their type.
  return idParent > 0 ? Params::ItemTypeModule[GetItemType(idParent)] : -1;
}

bool AskAddMode(QWidget* owner, int& mode)
{
  int index = 0;
  if (!RBDialog(owner, GetLangStr(AddAsCaptionText), QString(), index, GetLangStr(AddAsChoicesText),
                GetLangStr(AddAsGroupText)))
    return false;
  // The first choice in the language text must be the storing one, since index 0 means amAttach
  // and any other index amLink.
  mode = index == 0 ? TAttachmentsFrame::amAttach : TAttachmentsFrame::amLink;
  return true;
}

QString ChooseSaveName(QWidget* owner, const QString& suggested)
{
  // Qt returns an empty string on Cancel, which SaveAttachment takes as nothing to write.
  return QFileDialog::getSaveFileName(owner, QString(), QDir(Params::Files.LastExportDir).filePath(suggested));
}

QString AttachmentActionText(int id)
{
  return GetLangStr(id).remove(u'&');
}

void SetAttachmentCommandTexts(QAction* open, QAction* saveAs, QAction* add, QAction* remove, int deleteText)
{
  constexpr int OpenText = /*lang*/ 45;
  constexpr int SaveAsText = /*lang*/ 104;
  constexpr int AddText = /*lang*/ 46;
  open->setText(AttachmentActionText(OpenText));
  saveAs->setText(AttachmentActionText(SaveAsText));
  add->setText(AttachmentActionText(AddText));
  remove->setText(AttachmentActionText(deleteText));
}
