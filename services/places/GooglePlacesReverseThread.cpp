/*
 * Finds the place name and country code of a position, first in a cache file and then from the
 * geocoding service. Start launches a thread that frees itself; its run calls JustExecute and
 * emits Done with whatever was found. CacheLookup and CacheSave each hold one lock while they read
 * and rewrite the file, since several threads may run at once. The lock is free during the
 * request, so two threads can ask about the same position, and the later save replaces the earlier
 * line.
 */
#include "services/places/GooglePlacesReverseThread.h"

#include "foundation/settings/Params.h"
#include "foundation/text/PercentEncoding.h"
#include "foundation/text/StringUtils.h"
#include "platform/http/HttpDownload.h"
#include "services/places/GooglePlacesAutocompleteThread.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

namespace
{
constexpr int64_t MaxAnswerBytes = 1024 * 1024;
// Positions this close share a name.
constexpr double NearDegrees = 0.1;
// Lies outside the range of latitudes and longitudes, so it cannot be mistaken for a real
// coordinate.
constexpr double NoNumber = 999;

// One mutex for all cache files. As a local static it is created on first use, which C++ makes
// thread-safe.
QMutex& CacheLock()
{
  static QMutex Lock;
  return Lock;
}

// A file that cannot be opened reads like an empty one. Both kinds of line end are accepted, and
// blank lines are dropped.
QStringList ReadLines(const QString& FileName)
{
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(File.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

void WriteLines(const QString& FileName, const QStringList& Lines)
{
  // QSaveFile writes to a temporary file and replaces the old one only on commit, so an
  // interrupted write leaves the old cache whole.
  QSaveFile File(FileName);
  if (!File.open(QIODevice::WriteOnly))
    return;
  for (const QString& Line : Lines)
    File.write(Line.toUtf8() + "\r\n");
  File.commit();
}

// The number of a cache key's part, or NoNumber.
double KeyNumber(const QString& Text)
{
  bool Ok = false;
  const double Value = Text.trimmed().toDouble(&Ok);
  return Ok && std::isfinite(Value) ? Value : NoNumber;
}

// 48.5 and 2.25 give "48.5!2.25". CacheSave compares keys as text, so changing this format would
// leave old lines beside the new ones.
QString KeyOf(double Lat, double Lng)
{
  return QString::number(Lat, 'g', 15) + u'!' + QString::number(Lng, 'g', 15);
}

// "0.######": up to six decimals, no trailing zeros.
QString Degrees(double Value)
{
  return DecimalText(Value, 6);
}
}

TGooglePlacesReverseThread::TGooglePlacesReverseThread(const QString& CacheFileName, double Lat, double Lng)
  : FCacheFileName(CacheFileName)
{
  FResult.Lat = Lat;
  FResult.Lng = Lng;
}

void TGooglePlacesReverseThread::Start(QObject* Receiver, const QString& CacheFileName, double Lat, double Lng,
                                       THandler Handler)
{
  auto* Thread = new TGooglePlacesReverseThread(CacheFileName, Lat, Lng);
  // Connected before the start, so that even a thread that ends at once is freed.
  connect(Thread, &QThread::finished, Thread, &QObject::deleteLater);
  if (Handler)
    connect(Thread, &TGooglePlacesReverseThread::Done, Receiver, std::move(Handler), Qt::QueuedConnection);
  Thread->start();
}

void TGooglePlacesReverseThread::run()
{
  JustExecute();
  emit Done(FResult);
}

// An empty name in the result means that no lookup was allowed or that it failed; nothing is saved
// then, and the next call tries again. A "?" means that the service answered without a name.
void TGooglePlacesReverseThread::JustExecute()
{
  FResult.Name.clear();
  FResult.CountryCode.clear();
  // The cache comes before the check of the settings, so known positions get their names offline
  // and without a key as well.
  if (CacheLookup(FCacheFileName, FResult.Lat, FResult.Lng, FResult.Name, FResult.CountryCode))
    return;
  if (!PlacesLookupAllowed())
    return;
  QString Host = Params::Places.Host.trimmed();
  while (Host.endsWith(u'/'))
    Host.chop(1);
  THttpLimits Limits;
  Limits.MaxBytes = MaxAnswerBytes;
  Limits.ReadTimeoutMs = 5000;
  Limits.TotalTimeoutMs = 10000;
  try
  {
    const THttpResult Reply =
      HttpGet(Host + RequestPath(Params::Places.Key.trimmed(), FResult.Lat, FResult.Lng), Limits);
    if (!Reply.Ok || !ParseAnswer(Reply.Body, FResult.Name, FResult.CountryCode))
    {
      FResult.Name.clear();
      FResult.CountryCode.clear();
      return;
    }
  }
  catch (const std::exception&)
  {
    FResult.Name.clear();
    FResult.CountryCode.clear();
    return;
  }
  // A position without a locality is remembered as such, so that it is not asked again.
  if (FResult.Name.isEmpty())
    FResult.Name = QStringLiteral("?");
  CacheSave(FCacheFileName, FResult.Lat, FResult.Lng, FResult.Name, FResult.CountryCode);
}

QString TGooglePlacesReverseThread::RequestPath(const QString& Key, double Lat, double Lng)
{
  // At most six decimals are sent, while the cache key keeps up to 15 significant digits.
  return QStringLiteral("/maps/api/geocode/json?latlng=") + Degrees(Lat) + u',' + Degrees(Lng) +
         QStringLiteral("&result_type=locality&key=") + urlEncodeRFC3986(Key.toUtf8());
}

// False means that the body is no JSON object. True with an empty Name means that the answer held
// no usable place, which JustExecute then saves as "?".
bool TGooglePlacesReverseThread::ParseAnswer(const QByteArray& Body, QString& Name, QString& CountryCode)
{
  const nlohmann::json Answer = nlohmann::json::parse(Body.constData(), Body.constData() + Body.size(), nullptr, false);
  if (!Answer.is_object())
    return false;
  const auto Results = Answer.find("results");
  if (Results == Answer.end() || !Results->is_array() || Results->empty() || !(*Results)[0].is_object())
    return true;
  const nlohmann::json& First = (*Results)[0];
  if (const auto Components = First.find("address_components"); Components != First.end() && Components->is_array())
    for (const nlohmann::json& Component : *Components)
    {
      if (!Component.is_object())
        continue;
      const auto Types = Component.find("types");
      if (Types == Component.end() || !Types->is_array())
        continue;
      // A component can have several types, for example "country" next to "political", so one
      // match among them is enough.
      bool Country = false;
      for (const nlohmann::json& Type : *Types)
        Country = Country || (Type.is_string() && Type.get<std::string>() == "country");
      // A later country part wins over an earlier one.
      if (const auto Short = Component.find("short_name"); Country && Short != Component.end() && Short->is_string())
        CountryCode = PlacesOneLine(QString::fromStdString(Short->get<std::string>()));
    }
  if (const auto Address = First.find("formatted_address"); Address != First.end() && Address->is_string())
    Name = PlacesOneLine(QString::fromStdString(Address->get<std::string>()));
  return true;
}

// A line reads "lat!lng=name", with a tab and the country code after the name when there is one.
// Lines whose key is malformed are removed from the file on the way.
bool TGooglePlacesReverseThread::CacheLookup(const QString& FileName, double Lat, double Lng, QString& Name,
                                             QString& CountryCode)
{
  const QMutexLocker Locker(&CacheLock());
  if (!QFile::exists(FileName))
    return false;
  const QStringList Lines = ReadLines(FileName);
  QStringList Kept;
  for (const QString& Line : Lines)
  {
    const qsizetype Equals = Line.indexOf(u'=');
    const QString Key = Line.left(Equals < 0 ? Line.size() : Equals);
    // Asks for at least one character before the "!", so "!2.25=Town" is dropped. The search below
    // can therefore rely on finding the mark in each kept line.
    if (Key.indexOf(u'!') > 0)
      Kept << Line;
  }
  // The file is rewritten only when a line was dropped; an ordinary lookup just reads.
  if (Kept.size() != Lines.size())
    WriteLines(FileName, Kept);
  // CacheSave appends, so going backwards lets the newest fitting line win, even if an older one
  // is nearer.
  for (qsizetype I = Kept.size() - 1; I >= 0; --I)
  {
    const QString& Line = Kept[I];
    const qsizetype Equals = Line.indexOf(u'=');
    const QString Key = Line.left(Equals < 0 ? Line.size() : Equals);
    const qsizetype Mark = Key.indexOf(u'!');
    const double LineLat = KeyNumber(Key.left(Mark));
    const double LineLng = KeyNumber(Key.mid(Mark + 1));
    if (LineLat == NoNumber || LineLng == NoNumber)
      continue;
    // Each axis is checked by itself. For 48.85, 2.35 a line at 48.80, 2.30 fits with 0.05 on
    // both, while one at 48.70, 2.35 is 0.15 off in latitude and is passed over.
    if (std::abs(LineLat - Lat) > NearDegrees || std::abs(LineLng - Lng) > NearDegrees)
      continue;
    const QString Value = Equals < 0 ? QString() : Line.mid(Equals + 1);
    const qsizetype Tab = Value.indexOf(u'\t');
    const QString LineName = Tab < 0 ? Value : Value.left(Tab);
    // A line without a name settles nothing, so the search goes on to older ones.
    if (LineName.isEmpty())
      continue;
    Name = LineName;
    CountryCode = Tab < 0 ? QString() : Value.mid(Tab + 1);
    return true;
  }
  return false;
}

void TGooglePlacesReverseThread::CacheSave(const QString& FileName, double Lat, double Lng, const QString& Name,
                                           const QString& CountryCode)
{
  const QMutexLocker Locker(&CacheLock());
  QStringList Lines = ReadLines(FileName);
  const QString Key = KeyOf(Lat, Lng);
  // Removes earlier lines with exactly this key; lines of nearby positions stay. Running backwards
  // keeps the indices still to be visited valid after a removal.
  for (qsizetype I = Lines.size() - 1; I >= 0; --I)
    if (Lines[I].section(u'=', 0, 0) == Key)
      Lines.removeAt(I);
  // PlacesOneLine takes out tabs and line breaks, which would otherwise split the entry. An "="
  // within the name does no harm, because CacheLookup cuts at the first one and the key has none.
  QString Line = Key + u'=' + PlacesOneLine(Name);
  if (const QString Code = PlacesOneLine(CountryCode); !Code.isEmpty())
    Line += u'\t' + Code;
  Lines << Line;
  // The oldest lines are at the front, so they are the first to go when the file outgrows its
  // limit.
  while (Lines.size() > MaxCacheLines)
    Lines.removeFirst();
  WriteLines(FileName, Lines);
}
