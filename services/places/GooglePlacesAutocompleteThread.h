#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class QObject;

// Whether place lookups may go out now: the settings give the service a key, and the program
// is not offline.
bool PlacesLookupAllowed();

// What a place-autocomplete request answered: the text asked about and its caret, and the
// places' descriptions and ids in the service's order (both empty when the request failed).
struct TPlacesSuggestions
{
  QString Query;
  int Offset = 0;
  QStringList Descriptions;
  QStringList PlaceIDs;
};

// One place-autocomplete request for the text typed into a location field, on a thread of its
// own that frees itself. Older requests are not cancelled: the answer carries its query, and
// the field drops one for a text it no longer shows.
class TGooglePlacesAutocompleteThread : public QThread
{
  Q_OBJECT

public:
  using THandler = std::function<void(const TPlacesSuggestions& Result)>;

  // Starts the request; the handler runs on the receiver's thread, and not at all once the
  // receiver is gone. Null, and no handler call, when no lookup may go out.
  static TGooglePlacesAutocompleteThread* Start(QObject* Receiver, const QString& SessionID, bool CitiesOnly,
                                                int Offset, const QString& Query, THandler Handler);

  // The request after the host: the query as UTF-8, percent-encoded; the key and the session
  // token of the editing session; cities only; the caret only when past the first character.
  static QString RequestPath(const QString& Key, const QString& SessionID, bool CitiesOnly, int Offset,
                             const QString& Query);
  // The descriptions and place ids of an answer, line breaks taken out; nothing from an answer
  // that is no JSON object with predictions.
  static void ParseAnswer(const QByteArray& Body, TPlacesSuggestions& Result);

signals:
  void Done(const TPlacesSuggestions& Result);

protected:
  void run() override;

private:
  TGooglePlacesAutocompleteThread(const QString& URL, TPlacesSuggestions Request);

  QString FURL;
  TPlacesSuggestions FResult;
};

// A text from the service made fit for one line of a list or of the cache file.
QString PlacesOneLine(const QString& Text);
