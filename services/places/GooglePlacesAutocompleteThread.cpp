/*
 * Asks the place service to complete a typed text and turns the JSON answer into descriptions and
 * place ids. Start checks the settings, builds the whole address on the caller's thread and
 * launches the request; run fetches it, ParseAnswer fills FResult, and Done carries that to the
 * handler. Once the thread is started only run touches FResult, so it needs no lock.
 */
#include "services/places/GooglePlacesAutocompleteThread.h"

#include "foundation/settings/Params.h"
#include "foundation/text/PercentEncoding.h"
#include "platform/http/HttpDownload.h"

#include <nlohmann/json.hpp>

namespace
{
// An answer is a few kilobytes; a larger one is no answer of the service.
constexpr int64_t MaxAnswerBytes = 1024 * 1024;
}

bool PlacesLookupAllowed()
{
  // Settings of blanks only count as missing, and a missing host forbids lookups just as a missing
  // key does.
  return !Params::Places.Key.trimmed().isEmpty() && !Params::Places.Host.trimmed().isEmpty() && !Params::Mail.Offline;
}

QString PlacesOneLine(const QString& Text)
{
  QString Line = Text;
  // The pair goes first, so that "a\r\nb" becomes "a b" with one space and not two.
  Line.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
    .replace(u'\r', u' ')
    .replace(u'\n', u' ')
    .replace(u'\t', u' ');
  return Line.trimmed();
}

QString TGooglePlacesAutocompleteThread::RequestPath(const QString& Key, const QString& SessionID, bool CitiesOnly,
                                                     int Offset, const QString& Query)
{
  QString Path = QStringLiteral("/maps/api/place/autocomplete/json?input=") + urlEncodeRFC3986(Query.toUtf8()) +
                 QStringLiteral("&key=") + urlEncodeRFC3986(Key.toUtf8()) + QStringLiteral("&sessiontoken=") +
                 urlEncodeRFC3986(SessionID.toUtf8());
  if (CitiesOnly)
    Path += QStringLiteral("&types=(cities)");
  if (Offset > 0)
    Path += QStringLiteral("&offset=") + QString::number(Offset);
  return Path;
}

void TGooglePlacesAutocompleteThread::ParseAnswer(const QByteArray& Body, TPlacesSuggestions& Result)
{
  // With false as the last argument a malformed body gives a discarded value instead of an
  // exception, and is_object then turns it away.
  const nlohmann::json Answer = nlohmann::json::parse(Body.constData(), Body.constData() + Body.size(), nullptr, false);
  if (!Answer.is_object() || !Answer.contains("predictions") || !Answer["predictions"].is_array())
    return;
  for (const nlohmann::json& Prediction : Answer["predictions"])
  {
    if (!Prediction.is_object())
      continue;
    // The type is checked before get, which throws on anything but a string.
    if (const auto Description = Prediction.find("description");
        Description != Prediction.end() && Description->is_string())
      Result.Descriptions << PlacesOneLine(QString::fromStdString(Description->get<std::string>()));
    if (const auto ID = Prediction.find("place_id"); ID != Prediction.end() && ID->is_string())
      Result.PlaceIDs << PlacesOneLine(QString::fromStdString(ID->get<std::string>()));
  }
}

TGooglePlacesAutocompleteThread::TGooglePlacesAutocompleteThread(const QString& URL, TPlacesSuggestions Request)
  : FURL(URL), FResult(std::move(Request))
{
  // The object is deleted soon after run ends, so a pointer returned by Start must not be used
  // beyond the finished signal.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TGooglePlacesAutocompleteThread* TGooglePlacesAutocompleteThread::Start(QObject* Receiver, const QString& SessionID,
                                                                        bool CitiesOnly, int Offset,
                                                                        const QString& Query, THandler Handler)
{
  if (!PlacesLookupAllowed())
    return nullptr;
  TPlacesSuggestions Request;
  Request.Query = Query;
  Request.Offset = Offset;
  QString Host = Params::Places.Host.trimmed();
  // RequestPath begins with "/", so a host entered as "host//" is cut to "host" to avoid doubled
  // slashes.
  while (Host.endsWith(u'/'))
    Host.chop(1);
  auto* Thread = new TGooglePlacesAutocompleteThread(
    Host + RequestPath(Params::Places.Key.trimmed(), SessionID, CitiesOnly, Offset, Query), Request);
  // Queued to the receiver's thread; the connection goes with a receiver closed meanwhile.
  if (Handler)
    connect(Thread, &TGooglePlacesAutocompleteThread::Done, Receiver, std::move(Handler), Qt::QueuedConnection);
  Thread->start();
  return Thread;
}

void TGooglePlacesAutocompleteThread::run()
{
  THttpLimits Limits;
  Limits.MaxBytes = MaxAnswerBytes;
  Limits.ReadTimeoutMs = 5000;
  Limits.TotalTimeoutMs = 10000;
  try
  {
    const THttpResult Reply = HttpGet(FURL, Limits);
    if (Reply.Ok)
      ParseAnswer(Reply.Body, FResult);
  }
  catch (const std::exception&)
  {
    // A failed lookup offers no suggestions; the field stays as typed.
  }
  // Sent after a failure too, with Query and Offset filled and both lists empty, so the receiver
  // can tell which request has ended.
  emit Done(FResult);
}
