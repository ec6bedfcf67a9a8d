#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ZelkTest
{
// Sets an environment variable for its lifetime; the old value (or its absence) comes back.
class ScopedEnv
{
public:
  ScopedEnv(const char* name, const QString& value)
    : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
  {
    qputenv(name, value.toUtf8());
  }
  ~ScopedEnv()
  {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};
}
