#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "foundation/core/ManualResetEvent.h"

class TPicture;

// Site icons come from anywhere: a picture is decoded only when its header claims at most this
// many pixels a side (the download itself is bounded by the site-icon fetch).
constexpr int MaxSiteIconSide = 1024;

// The icon of a downloaded site-icon file as the note-icon image list takes it: a PNG with
// alpha (an icon keeps its own transparency, other pictures lose their magenta), stretched to
// MaxSize when it is larger either way. False, with the picture empty, for an empty, undecodable
// or oversized file.
bool NormaliseSiteIcon(const QByteArray& data, QSize maxSize, TPicture& picture);

// One download of the icon of a web site, on a thread of its own that touches neither the
// vault nor any window. The result is handed to the main thread, to the handler given, unless
// the requester detached first; the thread then ends and frees itself.
class TFetchIconThread : public QThread
{
  Q_OBJECT

public:
  using TResultEvent = std::function<void(TFetchIconThread& thread)>;

  // text: the site as the user wrote it. Starts at once unless createSuspended (then Start).
  // maxSize: the size of the note-icon image list.
  TFetchIconThread(const QString& text, bool createSuspended, TResultEvent onResult, QSize maxSize);
  ~TFetchIconThread() override;

  void Start() { start(); }
  const QString& Text() const { return FText; }
  // In the handler: the fetched icon, or nullptr when nothing usable arrived.
  TPicture* Pic() const { return FPic.get(); }

  // Main thread: the handler is never called any more; a running download is aborted and the
  // thread frees itself unobserved.
  void Cancel();
  bool Cancelled() const { return FCancel.load(); }

  // The fetches that have not freed themselves yet (tests wait for none).
  static int LiveCount();
  // At the end of the program: every fetch is cancelled, and their threads are given up to
  // timeoutMs to end.
  static void StopAll(int timeoutMs = 5000);

  // How the icon file of a page address is downloaded; cancel aborts it. The foundation's
  // site-icon download unless replaced.
  static inline std::function<QByteArray(const QString& url, const std::atomic<bool>& cancel)> Download;

protected:
  void run() override;

private:
  // On the main thread: hands the result to the handler, when there still is one.
  void DoResult();

  QString FText;
  TResultEvent FOnResult;
  QSize FMaxSize;
  std::unique_ptr<TPicture> FPic;
  std::atomic<bool> FCancel{false};
  TManualResetEvent FCancelEvent;
};
