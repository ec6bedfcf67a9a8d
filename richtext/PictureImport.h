#pragma once

#include "richtext/HTMLImport.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <atomic>
#include <vector>

// The pictures a pasted page names, got for the paste: web pictures fetched within limits of
// size and time, mail pictures ("cid:") from the one attachment that holds them, and nothing
// from local files, which a page from outside may not make the vault read. A picture that
// cannot be got shows as a placeholder. Everything here runs on any thread; fetching is meant
// for a worker while the window shows progress.

// Brings a web picture's bytes; tests and the fuzzer give fakes. Empty when it failed.
class IPictureFetcher
{
public:
  virtual ~IPictureFetcher() = default;
  virtual QByteArray Fetch(const QString& url, const std::atomic<bool>& cancel) = 0;
};

// Over HTTP(S): at most TRichDocument::MaxPictureBytes, within TimeLimitMs, only answers that
// say they are pictures.
class THttpPictureFetcher : public IPictureFetcher
{
public:
  // The longest a picture may take, from connecting to its last byte.
  static inline int TimeLimitMs = 15000;
  QByteArray Fetch(const QString& url, const std::atomic<bool>& cancel) override;
};

// The picture in the bytes when they are one (sniffed, whatever they claim) within
// TRichDocument's limits of bytes and sides; null otherwise. Nothing over the limits is
// decoded.
QImage ReadPictureData(const QByteArray& bytes);

// What shows for a picture that could not be got: width by height pixels (23 for a side of 0
// or less, at most MaxPlaceholderSide) in the window colour with a black edge and a red "X".
QImage PicturePlaceholder(int width, int height);
constexpr int PlaceholderSide = 23;
constexpr int MaxPlaceholderSide = 2000;

class TDB;

// The bytes of the attachment a "cid:" reference names in the vault (the last one that
// matches), looked up by its stored name or id; empty when none does, when it is only a
// linked file, or when it holds more than a picture may. Runs on the connection's thread.
QByteArray ContentIDPictureData(TDB& DB, const QString& location);

class TPictureImport
{
public:
  // Whether a location names a web picture (http or https).
  static bool IsWebLocation(const QString& location);
  // Whether it names a mail picture ("cid:").
  static bool IsContentIdLocation(const QString& location);

  // The pictures for the page's list: from the cache; web pictures through the fetcher (until
  // cancel is set: the rest get placeholders); "cid:" pictures from contentData (their bytes,
  // by location, got beforehand by the caller); nothing for any other location. Every
  // result, placeholders included, goes into the cache.
  TPastedPictures Import(const std::vector<TPagePicture>& pictures, IPictureFetcher& fetcher,
                         const std::atomic<bool>& cancel, const QHash<QString, QByteArray>& contentData = {});

  // The pictures got so far, by PastedPictureKey of their location.
  const TPastedPictures& DownloadedImages() const { return FDownloadedImages; }
  void ClearCache() { FDownloadedImages.clear(); }

private:
  TPastedPictures FDownloadedImages;
};
