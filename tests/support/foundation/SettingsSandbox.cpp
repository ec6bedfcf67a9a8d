/*
 * Moves the program's global settings, folders and key source into a temporary tree for the length
 * of one test. The constructor resets the settings, builds the folders and then points the globals
 * at them; the destructor resets again, empties the paths and puts the default key source back.
 * Because these are process-wide globals, two sandboxes must not overlap.
 */
#include "SettingsSandbox.h"

#include "foundation/crypto/ProtectedValues.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"

#include <QDir>
#include <QFile>

namespace ZelkTest
{
SettingsSandbox::SettingsSandbox()
{
  // The reset has to come first, so that it cannot undo the values assigned below, the cheap key
  // cost among them.
  Params::ResetParams();
  ClearLanguages();
  for (const char* folder : {"program/Languages", "settings", "data", "temp", "logs"})
    QDir().mkpath(Path(folder));
  QFile::copy(ZelkTest::SourcePath("resources/Languages/English.lng"),
              Path("program/Languages/English.lng"));
  Params::ProgramFolder = Path("program/");
  Params::IsPortable = false;
  Params::SettingsFolder = Path("settings/");
  Params::DataFolder = Path("data/");
  Params::TempFolder = Path("temp/");
  Params::LogsFolder = Path("logs/");
  Params::IniFileName = Path("settings/ZELKVault.ini");
  SetCryptKeySource({QString(), Path("settings/machine.key")});
  UseTestKeyCost();
}

void SettingsSandbox::UseTestKeyCost()
{
  Params::Security.KeyMemory = TestKeyCost.MemoryKiB;
  Params::Security.KeyIterations = TestKeyCost.Iterations;
}

SettingsSandbox::~SettingsSandbox()
{
  Params::ResetParams();
  ClearLanguages();
  for (QString* folder : {&Params::ProgramFolder, &Params::SettingsFolder, &Params::DataFolder, &Params::TempFolder,
                          &Params::LogsFolder, &Params::IniFileName})
    folder->clear();
  SetCryptKeySource(DefaultCryptKeySource());
}

void SettingsSandbox::WriteIni(const QByteArray& bytes) const
{
  WriteFile(Params::IniFileName, bytes);
}

bool SettingsSandbox::InstallLanguages(const QStringList& files, bool inLanguagesFolder) const
{
  const QString target = Path(inLanguagesFolder ? "program/Languages/" : "program/");
  // The whole folder goes, English.lng included, even when the new files are to lie beside the
  // program; only the files named by the caller remain.
  QDir(Path("program/Languages")).removeRecursively();
  QDir().mkpath(target);
  for (const QString& file : files)
    if (!QFile::copy(FixturePath("foundation/settings/fixtures/Languages/" + file), target + file))
      return false;
  return true;
}
}
