#pragma once

#include <QString>

class QWidget;

// Lets the user pick a folder, starting in root when given, else in folder. On OK the
// folder receives the choice with a trailing "/" and the answer is true.
bool FolderBrowserExecute(QWidget* owner, const QString& title, QString& folder, const QString& root = {});
