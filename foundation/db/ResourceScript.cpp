#include "foundation/db/ResourceScript.h"

#include "foundation/core/FileUtils.h"

// The resource library is static: its registration is only linked in when something names it.
static void InitDBResources()
{
  Q_INIT_RESOURCE(db);
}

QString LoadResourceScript(const QString& Name)
{
  static const bool Initialized = (InitDBResources(), true);
  (void)Initialized;
  return LoadTextFromResource("db/" + Name + ".sql");
}
