#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

class QTimer;
class QWidget;
class TFetchIconThread;
class TImageList;
class TNoteIconList;
class TPicture;

// Makes a fetched site icon an icon of the vault: its picture joins the note-icon image list,
// or, when an identical picture is there already, the icon showing that one is taken. The icon
// is marked as a site icon (last used on the first day of the date scale, which keeps it out
// of the gallery's recent icons) and the icon list is stored. The icon's id; -1 when the image
// list took none.
int32_t AddSiteIcon(TImageList& images, TNoteIconList& icons, const TPicture& picture);

// The site-icon fetch of an entry window: one at a time, its progress in the status window
// (asked for by the user, or in a modal window) or in the window's caption, Cancel polled every
// 100 ms, and the icon found handed on through OnIconChosen. Closing the window (destroying the
// fetcher) detaches a running fetch: its late answer reaches nobody and changes nothing.
class TSiteIconFetcher : public QObject
{
  Q_OBJECT

public:
  // window: whose caption shows an automatic fetch, and the fetcher's parent. icons: the
  // window's icon list.
  TSiteIconFetcher(QWidget& window, TNoteIconList& icons);
  ~TSiteIconFetcher() override;

  // Starts a fetch of the site of urlText unless one runs or the text is no address; true when
  // one started. showStatus: the user asked (or the window is modal): the status window shows
  // it, with Cancel, and a fetch that finds nothing says so.
  bool FetchIconBtnClick(const QString& urlText, bool showStatus);
  bool Fetching() const { return !FFetchIconThread.isNull(); }
  // The user's Cancel in the status window ends the fetch unobserved.
  void FetchIconTimerTimer();
  // On the main thread, from the fetch.
  void IconFetchResult(TFetchIconThread& thread);
  // Forgets a running fetch, which frees itself without reporting.
  void Detach();

  // The icon found for the entry (its id).
  std::function<void(int32_t idIcon)> OnIconChosen;

  QTimer* FetchIconTimer;

private:
  // Ends the progress display: caption back, status window closed.
  void EndProgress();

  QWidget& FWindow;
  TNoteIconList& FIcons;
  QPointer<TFetchIconThread> FFetchIconThread;
  QString FSavedTitle;
  bool FStatusShown = false;
};
