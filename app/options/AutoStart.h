#pragma once

#include <QString>

// Starting the program with the desktop session: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/zelkvault.desktop" (~/.config when the variable is unset or not
// an absolute path) that runs the program with "/autorun".

QString AutoStartFileName();
// The entry exists, runs something and is not switched off ("Hidden=true").
bool AutoStartEnabled();
// Writes the entry for the program file, or removes it. Throws Exception when the entry
// cannot be written or removed.
void SetAutoStart(bool enabled, const QString& programFile);
// The entry's Exec value: the program quoted as the desktop entry format asks, then " /autorun".
QString AutoStartExec(const QString& programFile);
