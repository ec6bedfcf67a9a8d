#include "web/CidScheme.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "web/ModuleHost.h"

namespace
{
// The browser engine's side: one handler per process answers every "cid:" request.
class TNSHandler : public QWebEngineUrlSchemeHandler
{
public:
  void requestStarted(QWebEngineUrlRequestJob* Job) override
  {
    QByteArray Bytes;
    try
    {
      const auto& Find = ModuleHost().CidData;
      if (!Find || !Find(Job->requestUrl().toString(), Bytes))
      {
        Job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
    }
    catch (const std::exception&)
    {
      Job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    auto* Data = new QBuffer(Job);
    Data->setData(Bytes);
    Data->open(QIODevice::ReadOnly);
    // The attachment's own type may be wrong or missing: the bytes tell what they are.
    Job->reply(QMimeDatabase().mimeTypeForData(Bytes).name().toLatin1(), Data);
  }
};
}

void RegisterCidScheme()
{
  QWebEngineUrlScheme Scheme("cid");
  Scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Pages of mail are local: they may show their own pictures, nothing else gains from it.
  Scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(Scheme);
}

void InstallCidHandler(QWebEngineProfile* Profile)
{
  static TNSHandler* Handler = new TNSHandler;
  if (!Profile->urlSchemeHandler("cid"))
    Profile->installUrlSchemeHandler("cid", Handler);
}
