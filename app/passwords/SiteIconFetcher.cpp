/*
 * Fetches a web site's icon in the background and turns the picture into an icon of the vault.
 * FetchIconBtnClick starts the worker and one of two progress displays, and the answer comes back
 * through IconFetchResult, which passes the picture to AddSiteIcon and the id to OnIconChosen.
 * FFetchIconThread doubles as the busy flag, so each way a fetch ends clears it. FStatusShown
 * tells which display is up and must keep its value until EndProgress has run.
 */
#include "app/passwords/SiteIconFetcher.h"

#include "app/passwords/FetchIconThread.h"
#include "app/passwords/NoteIconImages.h"
#include "foundation/core/ImageList.h"
#include "foundation/core/Picture.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/URLScan.h"
#include "model/types/NoteIcon.h"

#include <QTimer>
#include <QWidget>

namespace
{
constexpr int FetchTitleText = /*lang*/ 2515;
constexpr int FetchNothingText = /*lang*/ 2516;
constexpr int FetchCaptionText = /*lang*/ 2519;
constexpr int PleaseWaitText = /*lang*/ 6664;
constexpr int PollMs = 100;
// Site icons never count as recently used in the gallery, which lists icons used after day 1.
const TDateTime SiteIconLastUsed(1.0);
}

int32_t AddSiteIcon(TImageList& images, TNoteIconList& icons, const TPicture& picture)
{
  // The result has three cases: 0 or more is the index of a newly added picture, -1 means nothing
  // was added, and -2 or less names an identical picture already there. For example, -5 stands for
  // index 3, as -(-5) - 2 = 3.
  int position = TBXImageListAddPicture(images, picture, true);
  TNoteIcon* icon = nullptr;
  if (position >= 0)
  {
    icon = icons.AddNew();
    icon->GetIcon().SetImage(picture.Image());
    icon->FImageListIndex = position;
  }
  else if (position <= -2)
  {
    icon = icons.FindByImageListIndex(-position - 2);
    if (!icon)
    {
      // Another window added the picture after this list was read: read the icons again.
      icons.LoadAll();
      icons.StoreToImageList(images);
      position = TBXImageListAddPicture(images, picture, true);
      // Even the reloaded icons did not hold the picture, so this call has just added it with no
      // icon to own it. It is taken out again and the result is -1.
      if (position >= 0)
        images.Delete(position);
      else if (position <= -2)
        icon = icons.FindByImageListIndex(-position - 2);
    }
  }
  if (!icon)
    return -1;
  icon->SetLastUsed(SiteIconLastUsed);
  icons.Store(false);
  return icon->FidNoteIcon;
}

TSiteIconFetcher::TSiteIconFetcher(QWidget& window, TNoteIconList& icons)
  : QObject(&window), FWindow(window), FIcons(icons)
{
  FetchIconTimer = new QTimer(this);
  FetchIconTimer->setInterval(PollMs);
  connect(FetchIconTimer, &QTimer::timeout, this, [this] { FetchIconTimerTimer(); });
}

TSiteIconFetcher::~TSiteIconFetcher()
{
  if (Fetching())
  {
    // The caption is not restored here, because the window may itself be in the middle of
    // destroying its children.
    Detach();
    if (FStatusShown)
      HideStatus();
  }
}

bool TSiteIconFetcher::FetchIconBtnClick(const QString& urlText, bool showStatus)
{
  if (Fetching() || !IsAddress(urlText, true))
    return false;
  FetchIconTimer->start();
  FStatusShown = showStatus;
  if (showStatus)
    ShowStatusText(GetLangStr(FetchTitleText), GetLangStr(PleaseWaitText), true);
  else
  {
    FSavedTitle = FWindow.windowTitle();
    FWindow.setWindowTitle(GetLangStr(FetchCaptionText));
  }
  const QPointer<TSiteIconFetcher> self(this);
  FFetchIconThread = new TFetchIconThread(
    urlText, false,
    [self](TFetchIconThread& thread) {
      if (self)
        self->IconFetchResult(thread);
    },
    QSize(NoteIconImages().Width(), NoteIconImages().Height()));
  return true;
}

void TSiteIconFetcher::EndProgress()
{
  FetchIconTimer->stop();
  // A title set by other code during the fetch differs from the fetch caption and is kept.
  if (FWindow.windowTitle() == GetLangStr(FetchCaptionText))
    FWindow.setWindowTitle(FSavedTitle);
  if (FStatusShown)
    HideStatus();
}

void TSiteIconFetcher::FetchIconTimerTimer()
{
  // The timer also runs for a fetch shown in the caption, where there is no Cancel to poll.
  if (!FStatusShown || !StatusCancelled())
    return;
  EndProgress();
  FStatusShown = false;
  Detach();
}

void TSiteIconFetcher::Detach()
{
  if (FFetchIconThread)
    FFetchIconThread->Cancel();
  FFetchIconThread = nullptr;
}

void TSiteIconFetcher::IconFetchResult(TFetchIconThread& thread)
{
  const bool statusShown = FStatusShown;
  // Cancel may have been pressed since the last poll, so it is asked for once more, before
  // EndProgress closes the status window.
  const bool cancelled = statusShown && StatusCancelled();
  EndProgress();
  FStatusShown = false;
  FFetchIconThread = nullptr;
  if (cancelled)
    return;
  if (const TPicture* picture = thread.Pic())
  {
    const int32_t id = AddSiteIcon(NoteIconImages(), FIcons, *picture);
    if (id >= 0 && OnIconChosen)
      OnIconChosen(id);
  }
  else if (statusShown)
    PromptMessageBox(GetLangStr(FetchNothingText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}
