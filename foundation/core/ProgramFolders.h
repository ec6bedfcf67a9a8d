#pragma once

#include <QDateTime>
#include <QString>

// The facts of the running program, set once at start by the settings (Params::InitParam) and
// read everywhere, also by code below the settings. They stand in the settings' namespace.
namespace Params
{
inline QString ProgramFolder;   // the folder of the program file, ends in "/"
inline bool IsPortable = false; // the settings file lay beside the program at start
inline bool IsBeta = false;     // the version contains "Beta" or "RC"
inline QDateTime ProgramFileDate;
inline QString SettingsFolder;  // ends in "/"
inline QString DataFolder;      // ends in "/"
inline QString TempFolder;      // private to this user, ends in "/"
inline QString LogsFolder;      // ends in "/"
inline QString IniFileName;
inline bool IsFirstRun = false;
inline bool SettingsLoaded = false;
}  // namespace Params
