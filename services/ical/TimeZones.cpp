/*
 * Looks up VTIMEZONE texts by zone name and maps system and Windows zones to IANA names. The texts
 * come from a tab-separated resource that is parsed into one hash on the first lookup and only
 * read afterwards. LocalTimeZone answers from the same hash, while WindowsZoneToIana relies on
 * Qt's own mapping.
 */
#include "services/ical/TimeZones.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTimeZone>

// Outside any namespace: the resource's initialiser is declared where this stands.
static void InitTimeZoneResource()
{
  Q_INIT_RESOURCE(timezones);
}

namespace
{
// Zone name → definition with CR LF line ends; aliases share their zone's text.
const QHash<QString, QString>& Table()
{
  static const QHash<QString, QString> table = []
  {
    // The resource has to be registered before the file is opened, or the path may not be found
    // when the code is linked from a static library.
    InitTimeZoneResource();
    QHash<QString, QString> definitions;
    QHash<QString, QString> aliases;
    QFile file(QStringLiteral(":/tz/timezones.tsv"));
    if (!file.open(QIODevice::ReadOnly))
      return definitions;
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Row 0 is skipped, and so are rows without a tab or with nothing before it.
    for (qsizetype i = 1; i < rows.size(); ++i)
    {
      const qsizetype tab = rows[i].indexOf('\t');
      if (tab <= 0)
        continue;
      const QString name = QString::fromUtf8(rows[i].left(tab));
      const QString text = QString::fromUtf8(rows[i].mid(tab + 1));
      // A text "@X" makes the name an alias of X; otherwise each '|' stands for a line end, so
      // "a|b" becomes two lines.
      if (text.startsWith(u'@'))
        aliases.insert(name, text.mid(1));
      else
        definitions.insert(name, text.split(u'|').join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    // Aliases are resolved after all rows are read, as an alias may stand before its zone. One
    // whose target has no definition is left out.
    for (auto alias = aliases.cbegin(); alias != aliases.cend(); ++alias)
      if (definitions.contains(alias.value()))
        definitions.insert(alias.key(), definitions.value(alias.value()));
    return definitions;
  }();
  return table;
}
}

QString GetiCalCodeForTZ(const QString& tzid)
{
  return Table().value(tzid);
}

QString LocalTimeZone()
{
  const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  return Table().contains(id) ? id : QString();
}

QString WindowsZoneToIana(const QString& windowsZone, const QString& territory)
{
  const QByteArray id = windowsZone.toUtf8();
  const QLocale::Territory country = QLocale::codeToTerritory(territory);
  QString zone;
  // An empty or unknown territory code gives AnyTerritory and goes straight to the zone's default.
  if (country != QLocale::AnyTerritory)
    zone = QString::fromUtf8(QTimeZone::windowsIdToDefaultIanaId(id, country));
  if (zone.isEmpty())
    zone = QString::fromUtf8(QTimeZone::windowsIdToDefaultIanaId(id));
  return zone;
}
