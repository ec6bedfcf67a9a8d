#pragma once

#include <QString>
#include <functional>

class QWidget;

// How the import and export commands ask for a file: an open or save name for the filter and
// default extension, starting in the folder given; empty when cancelled. Tests replace it.
using TChooseExchangeFile =
  std::function<QString(bool Save, const QString& Folder, const QString& Filter, const QString& Extension)>;

// The file an import reads or an export writes: asked through Ask when it is set, else in the
// file dialogs over Window. A save name without suffix gets Extension; Folder becomes the chosen
// file's folder. Empty when cancelled.
QString ChooseExchangeFile(QWidget* Window, const TChooseExchangeFile& Ask, bool Save, QString& Folder,
                           const QString& Filter, const QString& Extension);
