#pragma once

#include <QFile>
#include <QStringList>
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

// Words of the system's en_US dictionary itself: every 20th entry longer than two letters, up to
// Count of them, so that the words of a benchmark's text differ.
inline QStringList BenchDictionaryWords(int Count = 2500)
{
  QFile File(QStringLiteral("/usr/share/hunspell/en_US.dic"));
  File.open(QIODevice::ReadOnly);
  QStringList Vocabulary;
  int Line = 0;
  while (!File.atEnd() && Vocabulary.size() < Count)
  {
    const QString Entry = QString::fromUtf8(File.readLine()).section(QLatin1Char('/'), 0, 0).trimmed();
    if (++Line % 20 == 0 && Entry.size() > 2)
      Vocabulary << Entry;
  }
  return Vocabulary;
}
