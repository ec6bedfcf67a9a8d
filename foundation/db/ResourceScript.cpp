#include "foundation/db/ResourceScript.h"

#include <QFile>

#include "foundation/core/FileUtils.h"

// The resource library is static: its registration is only linked in when something names it.
static void InitDBResources()
{
  Q_INIT_RESOURCE(db);
}

static void EnsureDBResources()
{
  static const bool Initialized = (InitDBResources(), true);
  (void)Initialized;
}

QString LoadResourceScript(const QString& Name)
{
  EnsureDBResources();
  return LoadTextFromResource("db/" + Name + ".sql");
}

bool HasResourceScript(const QString& Name)
{
  EnsureDBResources();
  return QFile::exists(":/db/" + Name + ".sql");
}
