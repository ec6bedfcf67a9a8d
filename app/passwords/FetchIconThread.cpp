/*
 * Downloads a site's icon on a worker thread, turns it into a picture and hands it to a callback
 * on the main thread. run fetches the bytes, has NormaliseSiteIcon decode them and passes control
 * to DoResult through Synchronize. Cancel drops the callback, sets the flag that the download
 * watches and sets the event that ends the wait for the main thread. A locked set of live objects
 * lets StopAll cancel them together.
 */
#include "app/passwords/FetchIconThread.h"

#include "foundation/core/MainThreadCall.h"
#include "foundation/core/Picture.h"
#include "foundation/net/FavIcon.h"
#include "foundation/text/URLScan.h"

#include <QBuffer>
#include <QImageReader>
#include <QElapsedTimer>
#include <QPainter>
#include <mutex>
#include <set>

namespace
{
std::atomic<int> Live{0};
// Counts threads inside run; Live also counts objects not yet started or waiting for their
// deletion.
std::atomic<int> Running{0};
std::mutex AllLock;
std::set<TFetchIconThread*> All;

QByteArray FetchSiteIcon(const QString& url, const std::atomic<bool>& cancel)
{
  if (TFetchIconThread::Download)
    return TFetchIconThread::Download(url, cancel);
  return FetchFavIcon(url, [&cancel](const QString& address, const THttpLimits& limits) {
    THttpLimits cancellable = limits;
    cancellable.Cancel = &cancel;
    return HttpGet(address, cancellable);
  });
}

// Pictures without their own transparency are laid on magenta, which then becomes transparent,
// the way a plain image list keeps them.
QImage MagentaTransparent(const QImage& image)
{
  QImage canvas(image.size(), QImage::Format_ARGB32);
  canvas.fill(QColor(0xFF, 0x00, 0xFF));
  {
    // The block ends the painter before the pixels are edited directly below.
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
  }
  for (int y = 0; y < canvas.height(); ++y)
  {
    auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(y));
    for (int x = 0; x < canvas.width(); ++x)
      if (line[x] == qRgb(0xFF, 0x00, 0xFF))
        line[x] = qRgba(0, 0, 0, 0);
  }
  return canvas;
}
}

bool NormaliseSiteIcon(const QByteArray& data, QSize maxSize, TPicture& picture)
{
  picture.Clear();
  if (data.isEmpty())
    return false;
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray format = PictureFormatOf(data.left(4));
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  const auto tooLarge = [](QSize size) { return size.width() > MaxSiteIconSide || size.height() > MaxSiteIconSide; };
  // The header's size is checked before any pixel is decoded.
  if (const QSize claimed = reader.size(); claimed.isValid() && tooLarge(claimed))
    return false;
  QImage image;
  if (!reader.read(&image) || image.isNull() || tooLarge(image.size()))
    return false;
  if (format == "ico" || format == "png")
    image = image.convertToFormat(QImage::Format_ARGB32);
  else
    image = MagentaTransparent(image);
  // Proportions are not kept: with a limit of 16 by 16, a 64 by 32 picture becomes 16 by 16. A
  // smaller picture keeps its size.
  if (image.width() > maxSize.width() || image.height() > maxSize.height())
    image = image.scaled(maxSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  try
  {
    picture.SetImage(image);
  }
  catch (const EInvalidGraphic&)
  {
    picture.Clear();
    return false;
  }
  return true;
}

TFetchIconThread::TFetchIconThread(const QString& text, bool createSuspended, TResultEvent onResult, QSize maxSize)
  : FText(text), FOnResult(std::move(onResult)), FMaxSize(maxSize)
{
  ++Live;
  {
    const std::lock_guard<std::mutex> guard(AllLock);
    All.insert(this);
  }
  // The thread frees itself once it ended: nobody waits for it.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  if (!createSuspended)
    start();
}

TFetchIconThread::~TFetchIconThread()
{
  {
    const std::lock_guard<std::mutex> guard(AllLock);
    All.erase(this);
  }
  --Live;
}

int TFetchIconThread::LiveCount()
{
  return Live.load();
}

void TFetchIconThread::StopAll(int timeoutMs)
{
  {
    const std::lock_guard<std::mutex> guard(AllLock);
    for (TFetchIconThread* thread : All)
      thread->Cancel();
  }
  // A cancelled fetch neither downloads on nor waits for the main thread: it ends at once.
  QElapsedTimer waited;
  waited.start();
  // Running is watched and not Live, because deleteLater needs the event loop, which this wait
  // holds up when it is called on the main thread.
  while (Running > 0 && waited.elapsed() < timeoutMs)
    QThread::msleep(10);
}

void TFetchIconThread::Cancel()
{
  // DoResult reads the handler on the main thread too, so no lock is needed as long as Cancel is
  // called there.
  FOnResult = nullptr;
  FCancel = true;
  FCancelEvent.Set();
}

void TFetchIconThread::run()
{
  ++Running;
  const QString url = ConvertToURL(FText, true);
  if (!url.isEmpty() && !FCancel)
  {
    const QByteArray data = FetchSiteIcon(url, FCancel);
    auto picture = std::make_unique<TPicture>();
    if (!FCancel && NormaliseSiteIcon(data, FMaxSize, *picture))
      FPic = std::move(picture);
  }
  // A cancelled fetch withdraws its call; a call the main thread started runs to its end.
  MainThreadCall::Synchronize([this] { DoResult(); }, &FCancelEvent);
  // The picture is released while the thread still counts as running, so StopAll waits for that
  // too.
  FPic.reset();
  --Running;
}

void TFetchIconThread::DoResult()
{
  if (FOnResult)
  {
    // Moved to a local first, so the handler runs at most once and a Cancel from inside it does
    // not destroy the function being executed.
    const TResultEvent handler = std::move(FOnResult);
    FOnResult = nullptr;
    handler(*this);
  }
}
