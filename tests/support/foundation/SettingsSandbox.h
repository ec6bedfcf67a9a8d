#pragma once

#include "TestSupport.h"

#include <QString>
#include <QStringList>

#include "foundation/crypto/MasterKey.h"

namespace ZelkTest
{
// Points every folder of the settings at a fresh temporary folder for one test and
// puts the settings back to their defaults before and after it:
//   <temp>/program/            the program folder, with Languages/English.lng
//   <temp>/settings/ZELKVault.ini, <temp>/data/, <temp>/temp/, <temp>/logs/
// Hardened master keys of vaults made inside it cost almost nothing (TestKeyCost): tests that
// are about the cost clear Params::Security's key cost to measure the real one.
class SettingsSandbox
{
public:
  SettingsSandbox();
  ~SettingsSandbox();
  SettingsSandbox(const SettingsSandbox&) = delete;
  SettingsSandbox& operator=(const SettingsSandbox&) = delete;

  QString Path(const QString& relative = {}) const { return FDir.Path() + "/" + relative; }
  // Writes the settings file (the bytes as given).
  void WriteIni(const QByteArray& bytes) const;
  // Replaces the program's language files with the fixtures of that name
  // (foundation/settings/fixtures/Languages/): in program/Languages/, or beside the
  // program when inLanguagesFolder is false. False when one cannot be copied.
  bool InstallLanguages(const QStringList& files, bool inLanguagesFolder = true) const;
  // Puts the cheap key cost back (after the settings were read from a file, say).
  static void UseTestKeyCost();
  static constexpr MasterKey::TCost TestKeyCost{64, 1, 1};

private:
  TempDir FDir;
};
}
