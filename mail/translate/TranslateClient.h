#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// The text translation client: detects the languages of a message's text and translates it,
// plain or HTML, through a translation service's REST interface (version 3: "/languages",
// "/detect", "/translate", JSON arrays of {"Text": …}). The service's address and subscription
// key are settings ([Translate] Host and Key) that nothing ships: until the user has set both,
// no text leaves the program. The key travels only in its request header.
//
// Each request runs on a worker thread of its own and hands its answer back to the main thread,
// to a receiver that is asked for by its QObject: when that object is gone by then (a message
// window closed while its detection ran), the answer is dropped.

struct TTranslateService
{
  QString Host;  // scheme, host and port, as "https://translate.example"
  QString Key;
};

// The service as set: what SetTranslateService gave, else the settings file's [Translate]
// section.
TTranslateService TranslateService();
void SetTranslateService(const TTranslateService& Service);
// Both the address and the key are set.
bool TranslationConfigured();
// The program may go on the network: not set to work offline, and the system has a network.
bool CheckOnline();

// The answers above this size are refused rather than read.
inline constexpr int64_t MaxTranslateAnswerBytes = 4 * 1024 * 1024;
// HTML whose runs, each with a line end, reach this many characters is sent as no runs at all.
inline constexpr qsizetype MaxTranslateRunsLength = 50000;

// The request bodies: compact JSON, non-ASCII as \u escapes.
QByteArray DetectRequestBody(const QString& Text);
QByteArray TranslateRequestBody(const QString& Text, bool IsHTML);
// "/translate?api-version=3.0&to=<To>&from=<From>", "&textType=html" for HTML.
QString TranslatePath(const QString& To, const QString& From, bool IsHTML);
// The translatable languages a detection answer names, comma-separated, each main language
// followed by its alternatives; what was read before a malformed part.
QString ReadDetectAnswer(const QByteArray& JSON);
// The text of each element's first translation, elements without one skipped; empty for an
// answer that is no array.
QStringList ReadTranslateAnswer(const QByteArray& JSON);

// What a request hands back: the result (detected codes, or the translation), the message it
// was for, and why it failed (empty when it did not).
struct TTranslateAnswer
{
  QString FResult;
  int64_t FidMessage = 0;
  QString FError;
};
using TTranslateReceiver = std::function<void(const TTranslateAnswer& Answer)>;

// Start a request unless the service is not set up or the program works offline (then nothing
// happens and OnResult is never called). OnResult runs on the main thread while Receiver lives.
void StartDetectLanguage(const QString& Text, int64_t idMessage, QObject* Receiver, TTranslateReceiver OnResult);
void StartTranslate(const QString& Text, int64_t idMessage, bool IsHTML, const QString& To, const QString& From,
                    QObject* Receiver, TTranslateReceiver OnResult);
// Refreshes the run's language list from the service; a failure keeps the list as it was.
void GetSupportedLanguages();
// Waits until every request started has ended (for the program's end and the tests).
void WaitForTranslateRequests();
