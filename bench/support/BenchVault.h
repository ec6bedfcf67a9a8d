#pragma once

#include "foundation/db/Database.h"

#include <QString>
#include <stdexcept>

// A new empty vault for a benchmark, left open without a master password; a vault that does
// not open stops the benchmark instead of timing nothing.
inline void CreateAndOpenBenchVault(TDatabase& Database, const QString& File)
{
  Database.CreateDatabase(File);
  QString Name = File;
  if (!Database.Open(Name, QString()))
    throw std::runtime_error("the benchmark vault does not open");
}
