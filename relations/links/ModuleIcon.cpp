/*
 * Picks a module's picture: the stock icon for passwords, the style's trash icon, or its list view
 * icon for any other number.
 */
#include "relations/links/ModuleIcon.h"

#include "foundation/core/StockIcon.h"
#include "foundation/settings/Params.h"

#include <QApplication>
#include <QStyle>

QIcon ModuleIcon(int module)
{
  QStyle* style = QApplication::style();
  switch (module)
  {
  case Params::mPasswords: return StockIcon("passwords");
  case Params::mTrash: return style->standardIcon(QStyle::SP_TrashIcon);
  default: return style->standardIcon(QStyle::SP_FileDialogListView);
  }
}
