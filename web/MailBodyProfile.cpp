#include "web/MailBodyProfile.h"

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <atomic>

#include "web/CidScheme.h"
#include "web/ModuleHost.h"

namespace
{
constexpr char BodyScheme[] = "zelkmail";

struct TBodyState
{
  QByteArray Html;
  bool Blocked = true;
  QSet<QUrl> Allowed;
};

// Keyed by the page's address; touched on the main thread, where Qt WebEngine 6 calls the
// interceptor and the scheme handlers.
QHash<QUrl, TBodyState>& Bodies()
{
  static QHash<QUrl, TBodyState> Map;
  return Map;
}

std::atomic<int> Refused{0};
int NextBody = 0;

// The window's side of the page: the calls the message window makes (which image is under the
// pointer, is anything still blocked, show one or all, the selection for a quote) and the keys
// it wants from the page. It runs in a world of its own, so it works while page scripts are
// off and the page cannot see or change it.
const char ContractScript[] = R"(
(function () {
  var Prefix = 'about:disabled_';
  function blocked(img) {
    return (img.getAttribute('src') || '').toLowerCase().indexOf(Prefix) === 0;
  }
  window.hasHiddenImages = function () {
    var images = document.images;
    for (var i = 0; i < images.length; i++)
      if (blocked(images[i])) return 'true';
    return 'false';
  };
  window.showImage = function (address) {
    var images = document.images;
    for (var i = 0; i < images.length; i++) {
      var src = images[i].getAttribute('src') || '';
      if (blocked(images[i]) && (address === null || src === address))
        images[i].setAttribute('src', src.substring(Prefix.length));
    }
    return window.hasHiddenImages();
  };
  window.getEl = function (x, y) {
    var e = document.elementFromPoint(x, y);
    return e && e.tagName === 'IMG' ? (e.getAttribute('src') || '') : '';
  };
  window.getHTMLOfSelection = function () {
    var s = window.getSelection();
    if (!s || s.rangeCount === 0 || s.isCollapsed) return '';
    var box = document.createElement('div');
    for (var i = 0; i < s.rangeCount; i++) box.appendChild(s.getRangeAt(i).cloneContents());
    return box.innerHTML;
  };
  document.addEventListener('keydown', function (e) {
    if (e.keyCode === 18 || e.keyCode === 27) console.log('zelk-key:' + e.keyCode);
  }, true);
})();
)";

class TBodyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
  void interceptRequest(QWebEngineUrlRequestInfo& Info) override
  {
    if (!MailBodyMayLoad(Info.firstPartyUrl(), Info.requestUrl()))
    {
      ++Refused;
      Info.block(true);
    }
  }
};

class TBodyHandler : public QWebEngineUrlSchemeHandler
{
public:
  void requestStarted(QWebEngineUrlRequestJob* Job) override
  {
    const auto Found = Bodies().constFind(Job->requestUrl().adjusted(QUrl::RemoveFragment));
    if (Found == Bodies().constEnd())
    {
      Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* Data = new QBuffer(Job);
    Data->setData(Found->Html);
    Data->open(QIODevice::ReadOnly);
    Job->reply("text/html;charset=utf-8", Data);
  }
};
}

void RegisterMailBodyScheme()
{
  QWebEngineUrlScheme Scheme(BodyScheme);
  Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Like a local file: it may show its own "cid:" pictures; no other page may reach it.
  Scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(Scheme);
}

QWebEngineProfile* MailBodyProfile()
{
  static QPointer<QWebEngineProfile> Profile;
  if (Profile)
    return Profile;
  // Without a storage name the profile keeps nothing on disk: no cache, cookies or history of
  // what a message loaded.
  Profile = new QWebEngineProfile(qApp);
  Profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  Profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* Settings = Profile->settings();
  Settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  Settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  Settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  Settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  Settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  Settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  // The document's scheme counts as local, which would keep every remote picture out even once
  // the user asked for them; the interceptor decides instead.
  Settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  Settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  Settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  Settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  Settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  Settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  Settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  static TBodyInterceptor Interceptor;
  static TBodyHandler Handler;
  Profile->setUrlRequestInterceptor(&Interceptor);
  Profile->installUrlSchemeHandler(BodyScheme, &Handler);
  InstallCidHandler(Profile);
  QWebEngineScript Script;
  Script.setName(QStringLiteral("zelk-contract"));
  Script.setSourceCode(QString::fromUtf8(ContractScript));
  Script.setInjectionPoint(QWebEngineScript::DocumentReady);
  Script.setWorldId(QWebEngineScript::ApplicationWorld);
  Script.setRunsOnSubFrames(false);
  Profile->scripts()->insert(Script);
  return Profile;
}

QUrl OfferMailBody(const QByteArray& Html, bool Blocked)
{
  const QUrl Page(QStringLiteral("%1:body/%2").arg(QLatin1String(BodyScheme)).arg(++NextBody));
  Bodies().insert(Page, TBodyState{Html, Blocked, {}});
  return Page;
}

void SetMailBodyBlocked(const QUrl& Page, bool Blocked)
{
  const auto Found = Bodies().find(Page);
  if (Found != Bodies().end())
    Found->Blocked = Blocked;
}

void AllowMailBodyImage(const QUrl& Page, const QUrl& Image)
{
  const auto Found = Bodies().find(Page);
  if (Found != Bodies().end())
    Found->Allowed.insert(Image);
}

void WithdrawMailBody(const QUrl& Page)
{
  Bodies().remove(Page);
}

bool MailBodyMayLoad(const QUrl& Page, const QUrl& Request)
{
  const QString Scheme = Request.scheme().toLower();
  const auto Found = Bodies().constFind(Page.adjusted(QUrl::RemoveFragment));
  if (Found == Bodies().constEnd())
    return false;
  if (Scheme == QLatin1String(BodyScheme))
    return Request.adjusted(QUrl::RemoveFragment) == Found.key();
  if (Scheme == QLatin1String("cid") || Scheme == QLatin1String("data"))
    return true;
  if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))
    return false;
  if (Found->Allowed.contains(Request))
    return true;
  return !Found->Blocked && !(ModuleHost().Offline && ModuleHost().Offline());
}

int MailBodyRefusedCount()
{
  return Refused;
}
