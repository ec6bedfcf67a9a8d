#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <functional>

class QObject;

// The place at a position: its name ("?" when the service knew no locality there), its short
// country code (empty when not known), both empty when the request failed.
struct TPlaceName
{
  double Lat = 0;
  double Lng = 0;
  QString Name;
  QString CountryCode;
};

// The name of the place at a latitude and longitude (reverse geocoding), answered from a cache
// file of the last 100 positions where one lies within 0.1 degrees, else from the web service,
// whose answer then joins the cache.
//
// The cache file holds one line per position, "<lat>!<lng>=<name>", the numbers with "." and up
// to 15 significant digits, newest last; the country code follows the name after a tab (lines
// of older versions have none and read without a code). It is read and written under one lock
// of the process, and written whole to a temporary file that then replaces it, so that two
// lookups never mix their lines and a crash leaves the old file or the new one.
class TGooglePlacesReverseThread : public QThread
{
  Q_OBJECT

public:
  using THandler = std::function<void(const TPlaceName& Result)>;

  TGooglePlacesReverseThread(const QString& CacheFileName, double Lat, double Lng);

  // Starts a lookup on a thread of its own that frees itself; the handler runs on the
  // receiver's thread, and not at all once the receiver is gone.
  static void Start(QObject* Receiver, const QString& CacheFileName, double Lat, double Lng, THandler Handler);
  // Runs the lookup in the calling thread.
  void JustExecute();
  const TPlaceName& Result() const { return FResult; }

  // The cache: a hit fills the name and code; unreadable lines are dropped from the file.
  static bool CacheLookup(const QString& FileName, double Lat, double Lng, QString& Name, QString& CountryCode);
  // Puts the position last, replacing its earlier line; the oldest lines go past 100.
  static void CacheSave(const QString& FileName, double Lat, double Lng, const QString& Name,
                        const QString& CountryCode);
  static constexpr int MaxCacheLines = 100;

  static QString RequestPath(const QString& Key, double Lat, double Lng);
  // The formatted address and the country of the first result; false when the answer is no
  // JSON object.
  static bool ParseAnswer(const QByteArray& Body, QString& Name, QString& CountryCode);

signals:
  void Done(const TPlaceName& Result);

protected:
  void run() override;

private:
  QString FCacheFileName;
  TPlaceName FResult;
};
