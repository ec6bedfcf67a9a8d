#include "mail/setup/AccountPresets.h"

#include <QFile>
#include <QList>

// The resource's initialiser is declared by the macro in the enclosing namespace, which must be
// the global one.
static void InitMailResources()
{
  Q_INIT_RESOURCE(mail);
}

TAccountPresets::TAccountPresets(const QByteArray& IniText)
{
  TSection* Current = nullptr;
  const QList<QByteArray> Lines = IniText.split('\n');
  for (const QByteArray& Raw : Lines)
  {
    const QString Line = QString::fromUtf8(Raw).trimmed();
    if (Line.isEmpty() || Line.startsWith(u';'))
      continue;
    if (Line.startsWith(u'[') && Line.endsWith(u']'))
    {
      Current = &FSections[Line.mid(1, Line.size() - 2).trimmed().toLower()];
      continue;
    }
    const qsizetype Equals = Line.indexOf(u'=');
    // Lines before the first section and lines without a key belong to nothing.
    if (Current && Equals > 0)
      Current->insert(Line.left(Equals).trimmed(), Line.mid(Equals + 1).trimmed());
  }
}

const TAccountPresets& TAccountPresets::Shipped()
{
  static const TAccountPresets Presets = [] {
    InitMailResources();
    QFile File(QStringLiteral(":/mail/AccountPresets.ini"));
    return TAccountPresets(File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray());
  }();
  return Presets;
}

const TAccountPresets::TSection* TAccountPresets::Find(const QString& Section) const
{
  const auto Found = FSections.constFind(Section.toLower());
  return Found == FSections.cend() ? nullptr : &*Found;
}
