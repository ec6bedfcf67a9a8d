#pragma once

#include <QString>

// A URL scheme that brings a browser sign-in's redirect back to the program: a desktop entry of
// the user ($XDG_DATA_HOME/applications) that opens the program with the URL, made the default
// handler of "x-scheme-handler/<Scheme>" through xdg-mime. False when it could not be set.
bool RegSetZELKAuthProtocol(const QString& Scheme, const QString& ProgramPath);
// Removes the entry and the user's default for the scheme.
void RegDelZELKAuthProtocol(const QString& Scheme);
// The desktop entry's file name for the scheme.
QString AuthProtocolDesktopFile(const QString& Scheme);
