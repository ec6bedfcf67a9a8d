#pragma once

#include "richtext/StyleTemplates.h"

#include <QObject>

// The program's style templates, one set for every note page: loaded from the settings folder
// when first asked for (again when the folder is another), saved when changed. A page that changes them says so here, and every
// page refills its style box from the set.
class TNoteStyles : public QObject
{
  Q_OBJECT

public:
  static TNoteStyles& Instance();

  TRVStyleTemplateCollection& Templates();
  void SetChanged();
  // Writes the file when the templates changed; throws when it cannot be written. A change
  // that could not be written is not tried again until the next change, so that a page does not
  // report the same failure at every tab it shows.
  void Save();
  // The notes' default font became the default template's: every page takes it.
  void SetDefaultFont(const QFont& font);

signals:
  // The templates or the default font changed: the pages refill their style boxes.
  void TemplatesChanged();

private:
  TNoteStyles() = default;
  void EnsureLoaded();
  TLoadedStyles FStyles;
  bool FLoaded = false;
  bool FSaveFailed = false;
  QString FFolder;
};
