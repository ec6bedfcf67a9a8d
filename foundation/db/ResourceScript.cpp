#include "foundation/db/ResourceScript.h"

#include <QFile>

#include "foundation/core/Exception.h"

// The resource library is static: its registration is only linked in when something names it.
static void InitDBResources()
{
  Q_INIT_RESOURCE(db);
}

QString LoadResourceScript(const QString& Name)
{
  static const bool Initialized = (InitDBResources(), true);
  (void)Initialized;
  QFile File(":/db/" + Name + ".sql");
  if (!File.open(QIODevice::ReadOnly))
    throw Exception("The script \"" + Name + "\" is missing from the program.");
  return QString::fromUtf8(File.readAll());
}
