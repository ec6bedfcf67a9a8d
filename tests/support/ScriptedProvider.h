#pragma once

#include "LoopbackRequestServer.h"
#include "services/oauth/OAuthConnection.h"

#include <QUrlQuery>
#include <deque>
#include <mutex>

// A scripted OAuth and account server on loopback: it answers the requests in order from a
// script of answers (method and path are the test's to check afterwards) and keeps every
// request. An exhausted script answers 500.
class TScriptedProvider
{
public:
  TScriptedProvider()
    : FServer([this](const ZelkTest::TLoopbackRequest&, int connection, const std::atomic<bool>&) {
        ZelkTest::LoopbackRequestServer::Send(connection, Next());
      })
  {
  }

  void Answer(const QByteArray& status, const QByteArray& body, const QByteArray& contentType = "application/json")
  {
    std::lock_guard lock(FLock);
    FScript.push_back(ZelkTest::LoopbackRequestServer::Response(status, body, "Content-Type: " + contentType + "\r\n"));
  }
  void Json(const QByteArray& body) { Answer("200 OK", body); }

  // Every provider's host is this server.
  TOAuthProviders Providers() const
  {
    TOAuthProviders providers;
    const QString base = FServer.Url(QString());
    for (QString* host :
         {&providers.MicrosoftLoginBase, &providers.GraphBase, &providers.YandexOAuthBase, &providers.YandexLoginBase,
          &providers.YahooLoginBase, &providers.GoogleAccountsBase, &providers.GoogleAPIBase})
      *host = base;
    providers.MicrosoftClientID = QStringLiteral("ms-client");
    providers.YandexClientID = QStringLiteral("ya-client");
    providers.YandexClientSecret = QStringLiteral("ya-secret/+=");
    providers.YahooClientID = QStringLiteral("yh-client");
    providers.GoogleClientID = QStringLiteral("g-client");
    providers.GoogleClientSecret = QStringLiteral("g-secret");
    providers.GoogleRedirectURI = QStringLiteral("test.app:/auth");
    return providers;
  }

  QList<ZelkTest::TLoopbackRequest> Requests() const { return FServer.Requests(); }
  // "METHOD path" of each request, the path without its query.
  QStringList Calls() const
  {
    QStringList calls;
    for (const auto& request : FServer.Requests())
      calls << QString::fromLatin1(
        request.Method + ' ' +
        request.Path.left(request.Path.indexOf('?') < 0 ? request.Path.size() : request.Path.indexOf('?')));
    return calls;
  }
  // The decoded form of a request body.
  static QUrlQuery Form(const ZelkTest::TLoopbackRequest& request)
  {
    return QUrlQuery(QString::fromLatin1(request.Body));
  }
  static QString FormValue(const ZelkTest::TLoopbackRequest& request, const QString& name)
  {
    return Form(request).queryItemValue(name, QUrl::FullyDecoded);
  }

private:
  QByteArray Next()
  {
    std::lock_guard lock(FLock);
    if (FScript.empty())
      return ZelkTest::LoopbackRequestServer::Response("500 Script Ended", {});
    QByteArray answer = FScript.front();
    FScript.pop_front();
    return answer;
  }

  std::mutex FLock;
  std::deque<QByteArray> FScript;
  ZelkTest::LoopbackRequestServer FServer;
};
