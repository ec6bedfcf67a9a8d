/*
 * Links the sign-in code to the web module, whose window function is looked up by name and called
 * through a cast pointer. An empty code means that no sign-in took place; OldQueryCode turns that
 * into an exception, while OC_QueryCode hands it on.
 */
#include "services/ui/WebViewForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QUrl>

#include "foundation/ui/WebModule.h"
#include "services/oauth/OAuthText.h"

bool EmbeddedBrowserAvailable()
{
  static const bool available = [] {
    const QString process =
      QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    // The variable counts even when the default path holds no executable.
    return QFileInfo(process).isExecutable() || !qEnvironmentVariableIsEmpty("QTWEBENGINEPROCESS_PATH");
  }();
  return available;
}

QString OC_QueryCode(const QString& URL)
{
  WebHost().YahooLoginHost = [] { return QUrl(LoadOAuthProviders().YahooLoginBase).host(); };
  using TQuery = bool (*)(QWidget*, const QString&, QString&);
  // TQuery must match the signature of ZelkQueryCode exactly, since the cast checks nothing.
  const auto Query = reinterpret_cast<TQuery>(WebModuleFunction("ZelkQueryCode"));
  QString code;
  return Query(QApplication::activeWindow(), URL, code) ? code : QString();
}

QString OldQueryCode(const QString& URL, const TOAuthLog& log)
{
  if (log)
    log(QStringLiteral("Start query code by URL: ") + QString::fromUtf8(RedactSecrets(URL.toUtf8())));
  const QString code = OC_QueryCode(URL);
  if (code.isEmpty())
    throw EOAuthError(QStringLiteral("Authorization failed"));
  if (log)
    log(QStringLiteral("Got code"));
  return code;
}
