#pragma once

#include "LoopbackRequestServer.h"
#include "TestSupport.h"
#include "services/graph/OutlookCom.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// A Graph service on loopback: answers by method and address (the whole address with its
// query first, then the path alone), each a queue whose last answer repeats; an address not
// scripted answers 404 with a Graph error. Handlers compute answers of their own (uploads).
// Fixture texts may hold "{base}", the server's own address.
class TMockGraph
{
public:
  using THandler = std::function<QByteArray(const ZelkTest::TLoopbackRequest&)>;

  // tokenReply: the identity platform's answer to a refresh.
  explicit TMockGraph(const QByteArray& tokenReply = R"({"access_token":"T1"})")
    : FServer([this](const ZelkTest::TLoopbackRequest& request, int connection, const std::atomic<bool>&) {
        ZelkTest::LoopbackRequestServer::Send(connection, Answer(request));
      })
  {
    On("POST", "/common/oauth2/v2.0/token", "200 OK", tokenReply);
  }

  QString Base() const { return FServer.Url(QString()); }

  static QByteArray Json(const QByteArray& status, const QByteArray& body, const QByteArray& headers = {})
  {
    return ZelkTest::LoopbackRequestServer::Response(status, body, "Content-Type: application/json\r\n" + headers);
  }
  static QByteArray NotFound()
  {
    return Json(
      "404 Not Found",
      R"({"error":{"code":"ErrorItemNotFound","message":"The specified object was not found in the store."}})");
  }
  static QByteArray Unauthorized()
  {
    return Json("401 Unauthorized",
                R"({"error":{"code":"InvalidAuthenticationToken","message":"Access token has expired."}})");
  }

  // Queues a JSON answer for "METHOD address".
  void On(const QByteArray& method, const QByteArray& address, const QByteArray& status, const QByteArray& body,
          const QByteArray& headers = {})
  {
    OnRaw(method, address, Json(status, Expand(body), headers));
  }
  // Drops the answers scripted for "METHOD address", so that a handler answers.
  void Forget(const QByteArray& method, const QByteArray& address)
  {
    std::lock_guard lock(FLock);
    FScript.erase(method + ' ' + address);
  }
  void OnRaw(const QByteArray& method, const QByteArray& address, const QByteArray& answer)
  {
    std::lock_guard lock(FLock);
    FScript[method + ' ' + address].push_back(answer);
  }
  void OnFixture(const QByteArray& method, const QByteArray& address, const QString& name)
  {
    On(method, address, "200 OK", Fixture(name));
  }
  void Handle(const QByteArray& method, const QByteArray& path, THandler handler)
  {
    std::lock_guard lock(FLock);
    FHandlers[method + ' ' + path] = std::move(handler);
  }

  // Answers every "METHOD path…" that neither a script nor an exact handler answers, the
  // longest prefix first.
  void HandlePrefix(const QByteArray& method, const QByteArray& prefix, THandler handler)
  {
    std::lock_guard lock(FLock);
    FPrefixHandlers[method + ' ' + prefix] = std::move(handler);
  }

  QByteArray Expand(QByteArray text) const { return text.replace("{base}", Base().toUtf8()); }
  QByteArray Fixture(const QString& name) const
  {
    QFile file(ZelkTest::FixturePath(QStringLiteral("services/graph/fixtures/") + name));
    file.open(QIODevice::ReadOnly);
    return Expand(file.readAll());
  }

  QList<ZelkTest::TLoopbackRequest> Requests() const { return FServer.Requests(); }
  // "METHOD path?query" of every request but the token requests.
  QStringList Calls() const
  {
    QStringList calls;
    for (const auto& request : FServer.Requests())
      if (!request.Path.contains("/oauth2/"))
        calls << QString::fromUtf8(request.Method + ' ' + request.Path);
    return calls;
  }

  // A client of this service holding a token already and a refresh token for a new one.
  std::unique_ptr<TOutlookCom> Client() const
  {
    auto client = std::make_unique<TOutlookCom>(Base(), Base());
    client->SetApplicationID(QStringLiteral("client"));
    client->SetRefreshToken(QStringLiteral("R0"));
    client->SetAccessToken(QStringLiteral("T0"));
    return client;
  }

private:
  QByteArray Answer(const ZelkTest::TLoopbackRequest& request)
  {
    const int query = request.Path.indexOf('?');
    const QByteArray path = query < 0 ? request.Path : request.Path.left(query);
    THandler handler;
    {
      std::lock_guard lock(FLock);
      for (const QByteArray& key : {request.Method + ' ' + request.Path, request.Method + ' ' + path})
      {
        auto it = FScript.find(key);
        if (it != FScript.end() && !it->second.empty())
        {
          QByteArray answer = it->second.front();
          if (it->second.size() > 1)
            it->second.pop_front();
          return answer;
        }
      }
      const auto found = FHandlers.find(request.Method + ' ' + path);
      if (found != FHandlers.end())
        handler = found->second;
      // The map is ordered: a longer prefix of the same start comes after a shorter one.
      for (auto it = FPrefixHandlers.rbegin(); !handler && it != FPrefixHandlers.rend(); ++it)
        if ((request.Method + ' ' + path).startsWith(it->first))
          handler = it->second;
    }
    return handler ? handler(request) : NotFound();
  }

  std::mutex FLock;
  std::map<QByteArray, std::deque<QByteArray>> FScript;
  std::map<QByteArray, THandler> FHandlers;
  std::map<QByteArray, THandler> FPrefixHandlers;
  ZelkTest::LoopbackRequestServer FServer;
};
