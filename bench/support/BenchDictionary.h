#pragma once

#include <QFile>
#include <QTemporaryDir>

#include "foundation/settings/Params.h"
#include "foundation/text/Spell.h"

// The spell checker over a folder with the system's en_US dictionary alone, for a benchmark's
// run; loaded before it returns, so that no timing holds the load.
class TBenchDictionary
{
public:
  TBenchDictionary()
  {
    const QString Folder = FDir.path() + "/";
    for (const char* Extension : {".aff", ".dic"})
      QFile::copy(QStringLiteral("/usr/share/hunspell/en_US") + Extension, Folder + "en_US" + Extension);
    Spell().Deactivate();
    Params::Options.SpellNotActiveDict.clear();
    Spell().SetDictionaryFolder(Folder);
    Spell().Spell(QStringLiteral("warm"));
  }
  ~TBenchDictionary()
  {
    Spell().Deactivate();
    Spell().SetDictionaryFolder(QString());
  }
  TBenchDictionary(const TBenchDictionary&) = delete;
  TBenchDictionary& operator=(const TBenchDictionary&) = delete;

private:
  QTemporaryDir FDir;
};
