/*
 * Sends text to a translation service over HTTP and reads its JSON answers. The two message
 * requests check that they may run, copy the service settings and pass a closure to a private
 * thread pool; there the body is built, posted and parsed, and Run brings the answer to the main
 * thread. The language refresh uses the same pool but no receiver: its worker replaces the shared
 * language list itself. The body builders and answer readers depend on their arguments alone. The
 * service set for the run is shared between threads under a mutex.
 */
#include "mail/translate/TranslateClient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>
#include <QPointer>
#include <QThreadPool>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/core/Shell.h"
#include "foundation/net/HttpProxy.h"
#include "foundation/net/ProxySettings.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "mail/translate/TranslateLanguages.h"
#include "mail/translate/TranslateTokens.h"
#include "platform/http/HttpRequest.h"

namespace
{
constexpr int AnswerTooLargeText = /*lang*/ 1669;
constexpr int ServiceFailedText = /*lang*/ 1670;

std::mutex& ServiceLock()
{
  static std::mutex Lock;
  return Lock;
}

// Empty until SetTranslateService is called; from then on it hides the settings file, even when
// the service given has an empty field. Touch it only with ServiceLock held.
std::optional<TTranslateService>& SetService()
{
  static std::optional<TTranslateService> Service;
  return Service;
}

// A pool apart from Qt's global one, so that waiting for it waits for translation requests and
// nothing else.
QThreadPool& Pool()
{
  static QThreadPool Workers;
  return Workers;
}

// Puts out one object per text, in the order given, which is what lets the answers be matched to
// the texts by position. No texts give "[]".
QByteArray RunsJSON(const QStringList& Texts)
{
  nlohmann::ordered_json Array = nlohmann::ordered_json::array();
  for (const QString& Text : Texts)
    Array.push_back({{"Text", Text.toStdString()}});
  return QByteArray::fromStdString(Array.dump(-1, ' ', true));
}

// A POST to the service; the answer's body, or the reason it failed in Error.
QByteArray Post(const TTranslateService& Service, const QString& Path, const QByteArray& Body, bool Accept,
                QString& Error)
{
  THttpRequest Request;
  Request.Method = "POST";
  Request.Url = Service.Host + Path;
  Request.Headers << "Content-Type: application/json; charset=UTF-8";
  if (Accept)
    Request.Headers << "Accept: application/json; charset=UTF-8";
  Request.Headers << "Ocp-Apim-Subscription-Key: " + Service.Key.toUtf8();
  Request.Body = Body;
  Request.UserAgent = QLatin1String(HttpUserAgent);
  ApplyProxyTo(Request, Params::Proxy);
  Request.ConnectTimeoutMs = 10000;
  Request.ReadTimeoutMs = 10000;
  Request.MaxResponseBytes = MaxTranslateAnswerBytes;
  const THttpReply Reply = HttpRequest(Request);
  // The first reason that fits is the one reported. The limit is told in units of 1024 bytes: 4 *
  // 1024 * 1024 / 1024 shows as 4096.
  if (Reply.TooLarge)
    Error = GetLangStr(AnswerTooLargeText).replace(QLatin1String("%d"), QString::number(MaxTranslateAnswerBytes / 1024));
  else if (!Reply.Answered)
    Error = GetLangStr(ServiceFailedText).replace(QLatin1String("%s"), Reply.Error);
  else if (Reply.Status < 200 || Reply.Status > 299)
    Error = GetLangStr(ServiceFailedText).replace(QLatin1String("%s"), QString::fromLatin1(Reply.StatusLine));
  // Error decides what is returned, so it has to be empty when the call is made; text left in it
  // would drop a good answer.
  return Error.isEmpty() ? Reply.Body : QByteArray();
}

// Runs Work on a worker and hands its answer to OnResult on the main thread while Receiver
// lives. The guard is made here, on the main thread, and read there only.
void Run(QObject* Receiver, TTranslateReceiver OnResult, std::function<TTranslateAnswer()> Work)
{
  const QPointer<QObject> Alive(Receiver);
  auto Deliver = [Alive, OnResult = std::move(OnResult)](const TTranslateAnswer& Answer) {
    if (Alive)
      OnResult(Answer);
  };
  Pool().start([Deliver = std::move(Deliver), Work = std::move(Work)] {
    const TTranslateAnswer Answer = Work();
    // The application object lives on the main thread, so the queued call runs in that thread's
    // event loop. Deliver and Answer are copied into it because the worker's own are gone by then.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [Deliver, Answer] { Deliver(Answer); }, Qt::QueuedConnection);
  });
}

// Looks at settings only; unlike CheckOnline it does not ask the system about the network.
bool MayStart()
{
  return TranslationConfigured() && !Params::Mail.Offline && !WorkOffline;
}
}

TTranslateService TranslateService()
{
  {
    // The copy is made under the lock, which is released before the settings file is read.
    const std::lock_guard<std::mutex> Hold(ServiceLock());
    if (SetService())
      return *SetService();
  }
  if (!Params::SettingsIni)
    return {};
  return {Params::SettingsIni->ReadString(QStringLiteral("Translate"), QStringLiteral("Host")).trimmed(),
          Params::SettingsIni->ReadString(QStringLiteral("Translate"), QStringLiteral("Key")).trimmed()};
}

// Requests already started go on with the copy of the service they captured.
void SetTranslateService(const TTranslateService& Service)
{
  const std::lock_guard<std::mutex> Hold(ServiceLock());
  SetService() = Service;
}

bool TranslationConfigured()
{
  // One copy serves both tests, so the address and the key come from the same setting.
  const TTranslateService Service = TranslateService();
  return !Service.Host.isEmpty() && !Service.Key.isEmpty();
}

bool CheckOnline()
{
  if (Params::Mail.Offline || WorkOffline)
    return false;
  // Where the system cannot tell, the program tries.
  if (!QNetworkInformation::instance())
    QNetworkInformation::loadDefaultBackend();
  // Only Disconnected counts as offline; an unknown, local or site-wide reachability still lets
  // the program try.
  const QNetworkInformation* Information = QNetworkInformation::instance();
  return !Information || Information->reachability() != QNetworkInformation::Reachability::Disconnected;
}

QByteArray DetectRequestBody(const QString& Text)
{
  return RunsJSON({Text});
}

QByteArray TranslateRequestBody(const QString& Text, bool IsHTML)
{
  if (!IsHTML)
    return RunsJSON({Text});
  const QStringList Runs = HTMLToTexts(Text);
  // Each run counts its length plus 2. Two runs of 24,998 characters make 50,000, which is no
  // longer below the limit, so "[]" is sent.
  qsizetype Length = 0;
  for (const QString& Run : Runs)
    Length += Run.size() + 2;
  return Length < MaxTranslateRunsLength ? RunsJSON(Runs) : QByteArrayLiteral("[]");
}

QString TranslatePath(const QString& To, const QString& From, bool IsHTML)
{
  return QStringLiteral("/translate?api-version=3.0&to=") + To + QStringLiteral("&from=") + From +
         (IsHTML ? QStringLiteral("&textType=html") : QString());
}

QString ReadDetectAnswer(const QByteArray& JSON)
{
  QStringList Codes;
  // The last argument makes malformed JSON come back as a discarded value instead of throwing,
  // which matters on a pool thread where nothing here would catch it.
  const auto Document = nlohmann::ordered_json::parse(JSON.begin(), JSON.end(), nullptr, false);
  if (Document.is_discarded() || !Document.is_array())
    return {};
  const auto Take = [&Codes](const nlohmann::ordered_json& Element) {
    if (!Element.is_object())
      return;
    const auto Supported = Element.find("isTranslationSupported");
    const auto Language = Element.find("language");
    if (Supported != Element.end() && Supported->is_boolean() && Supported->get<bool>() && Language != Element.end() &&
        Language->is_string())
      Codes << QString::fromStdString(Language->get<std::string>());
  };
  for (const auto& Element : Document)
  {
    // An element and its alternatives are judged separately: "pt" supported, with alternatives
    // "gl" unsupported and "es" supported, gives "pt,es". An unsupported main language does not
    // hold back its alternatives.
    Take(Element);
    if (!Element.is_object())
      continue;
    const auto Alternatives = Element.find("alternatives");
    if (Alternatives != Element.end() && Alternatives->is_array())
      for (const auto& Alternative : *Alternatives)
        Take(Alternative);
  }
  return Codes.join(u',');
}

QStringList ReadTranslateAnswer(const QByteArray& JSON)
{
  QStringList Texts;
  const auto Document = nlohmann::ordered_json::parse(JSON.begin(), JSON.end(), nullptr, false);
  if (Document.is_discarded() || !Document.is_array())
    return Texts;
  for (const auto& Element : Document)
  {
    if (!Element.is_object())
      continue;
    const auto Translations = Element.find("translations");
    // The test for an empty array has to come before front(), which is undefined on one.
    if (Translations == Element.end() || !Translations->is_array() || Translations->empty() ||
        !Translations->front().is_object())
      continue;
    const auto Text = Translations->front().find("text");
    if (Text != Translations->front().end() && Text->is_string())
      Texts << QString::fromStdString(Text->get<std::string>());
  }
  return Texts;
}

void StartDetectLanguage(const QString& Text, int64_t idMessage, QObject* Receiver, TTranslateReceiver OnResult)
{
  if (!MayStart())
    return;
  // Read here rather than on the worker, so a later change of the settings does not reach this
  // request.
  const TTranslateService Service = TranslateService();
  Run(Receiver, std::move(OnResult), [Service, Text, idMessage] {
    TTranslateAnswer Answer;
    Answer.FidMessage = idMessage;
    const QByteArray Body =
      Post(Service, QStringLiteral("/detect?api-version=3.0"), DetectRequestBody(Text), false, Answer.FError);
    // On failure FResult stays empty and FError says why. Both empty means that no translatable
    // language was read from the answer.
    if (Answer.FError.isEmpty())
      Answer.FResult = ReadDetectAnswer(Body);
    return Answer;
  });
}

void StartTranslate(const QString& Text, int64_t idMessage, bool IsHTML, const QString& To, const QString& From,
                    QObject* Receiver, TTranslateReceiver OnResult)
{
  if (!MayStart())
    return;
  const TTranslateService Service = TranslateService();
  Run(Receiver, std::move(OnResult), [Service, Text, idMessage, IsHTML, To, From] {
    TTranslateAnswer Answer;
    Answer.FidMessage = idMessage;
    const QByteArray Body =
      Post(Service, TranslatePath(To, From, IsHTML), TranslateRequestBody(Text, IsHTML), true, Answer.FError);
    if (!Answer.FError.isEmpty())
      return Answer;
    // HTMLFromTexts walks the same HTML again and fills the places the runs came from, so Text
    // must be what the body was built from. With "<b>Hello</b> 12 <i>world</i>" only "Hello" and
    // "world" are sent; " 12 " has no letter and stays. The list is not const because it is used
    // up.
    QStringList Texts = ReadTranslateAnswer(Body);
    if (IsHTML)
      Answer.FResult = HTMLFromTexts(Text, Texts);
    else if (!Texts.isEmpty())
      Answer.FResult = Texts.first();
    return Answer;
  });
}

void GetSupportedLanguages()
{
  if (!MayStart())
    return;
  const TTranslateService Service = TranslateService();
  Pool().start([Service] {
    QByteArray Bytes;
    // The first reading is a test: ParseLangsJSon would replace the list even with an empty one,
    // so an answer naming no offered language is dropped before it.
    if (HTTPLoadToStream(Service.Host + QStringLiteral("/languages?api-version=3.0&scope=translation"), Bytes))
      if (!ReadLanguagesJSON(Bytes).empty())
        ParseLangsJSon(Bytes);
  });
}

// Waits for the workers only. Answers they queued are delivered later, when the main thread's
// event loop runs.
void WaitForTranslateRequests()
{
  Pool().waitForDone();
}
