#include "relations/attachments/AttachmentCommands.h"

#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "model/items/Attachment.h"
#include "relations/attachments/FileLauncher.h"
#include "relations/attachments/FileRunThread.h"

#include <QFileInfo>

namespace
{
constexpr int MissingFileText = /*lang*/ 2321;
}  // namespace

void OpenAttachment(TAttachment& attachment, bool readOnly)
{
  if (attachment.IsLinked())
  {
    const QString& path = attachment.GetFileName();
    if (!QFileInfo::exists(path))
    {
      const int answer = PromptMessageBox(GetLangStr(MissingFileText).replace("%s", path), GetLangStr(ErrorCaptionText),
                                          MB_YESNO | MB_ICONERROR);
      throw Exception(answer == IDYES ? "remove" : "dontremove");
    }
    FileLauncher().Launch(path);
    return;
  }
  TFileRunThread::Open(attachment, readOnly);
}

bool CanSaveAttachment(const TAttachment& attachment)
{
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
  for (const QString& file : files)
    if (Params::TempFolder.isEmpty() || QFileInfo(file).absolutePath() + u'/' != Params::TempFolder)
      return false;
  return true;
}
