#include "relations/attachments/FileRunThread.h"

#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"
#include "model/items/ItemAccess.h"
#include "model/items/WriteTransaction.h"
#include "relations/attachments/AttachmentCommands.h"
#include "relations/attachments/AttachmentNotifier.h"
#include "relations/attachments/FileLauncher.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <vector>

namespace
{
constexpr int FileChangedText = /*lang*/ 2301;
constexpr int AttachmentGoneText = /*lang*/ 2302;
constexpr int QuestionCaptionText = /*lang*/ 82;

std::vector<TFileRunThread*>& Running()
{
  static std::vector<TFileRunThread*> running;
  return running;
}

bool Paused = false;

// The watchers of this moment: a question may end the vault, and the watchers with it.
std::vector<QPointer<TFileRunThread>> RunningNow()
{
  return {Running().begin(), Running().end()};
}
}  // namespace

TFileRunThread* TFileRunThread::Open(TAttachment& attachment, bool readOnly)
{
  if (Params::TempFolder.isEmpty())
    throw Exception(QStringLiteral("There is no private temporary folder."));
  std::unique_ptr<TFileRunThread> watcher(new TFileRunThread(attachment.GetDB(), attachment.FidAttachment, readOnly));
  if (!watcher->FFolder.isValid())
    throw Exception(QStringLiteral("Cannot create a folder in \"%1\".").arg(Params::TempFolder));
  QFile::setPermissions(watcher->FFolder.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The name comes from the row, that is from outside: it never leaves the copy's folder.
  watcher->FFileName = watcher->FFolder.filePath(SafeAttachmentFileName(attachment.GetFileName()));
  // The folder is new: nothing else has the name yet.
  if (!WritePrivateCopy(attachment, watcher->FFileName))
    throw Exception(QStringLiteral("Cannot create file \"%1\".").arg(watcher->FFileName));
  watcher->ReadReference();
  TDBEvents::RegisterEvent(dbeBeforeClose, &TFileRunThread::DoneAttachments);
  TDBEvents::RegisterEvent(dbeStopThreads, &TFileRunThread::PauseAttachments);
  TDBEvents::RegisterEvent(dbeStartThreads, &TFileRunThread::ResumeAttachments);
  Running().push_back(watcher.get());
  // A launch the desktop refused is not reported: the copy is watched all the same, and the
  // user may open it from elsewhere.
  FileLauncher().Launch(watcher->FFileName);
  watcher->Watch();
  return watcher.release();
}

void TFileRunThread::DoneAttachments()
{
  // A save of the last second has not settled yet.
  for (const QPointer<TFileRunThread>& watcher : RunningNow())
    if (watcher)
      watcher->CheckChanged();
  // Deleting removes the watcher from the list.
  while (!Running().empty())
    delete Running().back();
  Paused = false;
}

void TFileRunThread::PauseAttachments()
{
  Paused = true;
}

void TFileRunThread::ResumeAttachments()
{
  Paused = false;
  for (const QPointer<TFileRunThread>& watcher : RunningNow())
    if (watcher)
      watcher->CheckChanged();
}

int TFileRunThread::RunningCount()
{
  return static_cast<int>(Running().size());
}

TFileRunThread::TFileRunThread(TDB& db, int64_t idAttachment, bool readOnly)
  : FDB(db), FidAttachment(idAttachment), FReadOnly(readOnly), FFolder(Params::TempFolder + "open-XXXXXX")
{
  FFolder.setAutoRemove(true);
  FSettle.setSingleShot(true);
  connect(&FSettle, &QTimer::timeout, this, [this] { CheckChanged(); });
}

TFileRunThread::~TFileRunThread()
{
  std::erase(Running(), this);
  // The copy and its folder go with FFolder.
}

void TFileRunThread::ReadReference()
{
  const QFileInfo info(FFileName);
  FWritten = info.lastModified();
  FSize = info.exists() ? info.size() : -1;
}

void TFileRunThread::Watch()
{
  // The folder too: a program that saves through a new file renamed over the copy leaves the
  // file's own watch behind.
  FWatcher.addPath(FFolder.path());
  FWatcher.addPath(FFileName);
  const auto changed = [this] {
    if (!FWatcher.files().contains(FFileName) && QFileInfo::exists(FFileName))
      FWatcher.addPath(FFileName);
    FSettle.start(SettleMs);
  };
  connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, changed);
  connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

void TFileRunThread::CheckChanged()
{
  if (FReadOnly || FAsking || Paused)
    return;
  const QFileInfo info(FFileName);
  // A copy that is gone for the moment (a program between deleting and renaming) is looked at
  // again with its next change.
  if (!info.exists() || (info.lastModified() == FWritten && info.size() == FSize))
    return;
  FAsking = true;
  const QPointer<TFileRunThread> self(this);
  const int answer = PromptMessageBox(GetLangStr(FileChangedText).replace("%s", info.fileName()),
                                      GetLangStr(QuestionCaptionText), MB_YESNO | MB_ICONQUESTION);
  // The vault may have closed while the question was open, and taken the watcher with it.
  if (!self)
    return;
  FAsking = false;
  // The worker threads stopped meanwhile: their start asks again.
  if (Paused)
    return;
  if (answer == IDYES)
  {
    try
    {
      StoreToDB();
    }
    catch (const Exception& e)
    {
      // The copy stays, and so do the user's changes in it: the next save asks again.
      PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
      return;
    }
  }
  ReadReference();
}

void TFileRunThread::StoreToDB()
{
  QFile copy(FFileName);
  if (!copy.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, copy.errorString()));
  TWriteTransaction transaction(FDB, false);
  const int64_t idParent = FDB.ReadFieldAsInt64(
    QStringLiteral("select idParent from AttachmentNameView where idAttachment=:P0"), FidAttachment);
  // The attachment was deleted while its copy was open: an update of no row would pass for a
  // stored change.
  if (idParent <= 0)
    throw Exception(GetLangStr(AttachmentGoneText).replace("%s", QFileInfo(FFileName).fileName()));
  TAttachmentList list(FDB, idParent);
  TAttachment* attachment = list.AddNew();
  attachment->FidAttachment = FidAttachment;
  // Its size goes with the bytes, so the lists show the new size.
  attachment->StoreDataFromStream(copy, true);
  SetItemLastChanged(FDB, true, idParent);
  transaction.Commit();
  emit TAttachmentNotifier::Instance().Changed(idParent);
}
