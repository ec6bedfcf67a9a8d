/*
 * Rebuilds a row of tag chips from the item's comma-separated tag text. The old widgets are taken
 * out first, then each tag gets a chip and, unless read-only, a cross. The click handlers keep
 * plain pointers to the item and the database, so both must outlive the chips.
 */
#include "app/calendar/ItemTagChips.h"

#include "foundation/core/StockIcon.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/TagChips.h"
#include "model/items/ZELKItem.h"
#include "relations/tags/TagExplorerForm.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace
{
constexpr int RemoveTagText = /*lang*/ 3279;
}

void FillTagChips(QWidget& Panel, QHBoxLayout& Layout, TDB& DB, TZELKItem& Item, bool ReadOnly)
{
  // The stretch stays: with two tags and their crosses the layout holds five entries, and four are
  // taken.
  while (Layout.count() > 1)
  {
    // Later: the chip whose cross was clicked is still in its click.
    QLayoutItem* entry = Layout.takeAt(0);
    entry->widget()->hide();
    entry->widget()->deleteLater();
    delete entry;
  }
  QStringList tags;
  for (const QString& tag : Item.GetTags().split(u',', Qt::SkipEmptyParts))
    if (!tag.trimmed().isEmpty())
      tags << tag.trimmed();
  Panel.setVisible(!tags.isEmpty());
  const QString all = tags.join(u',');
  TZELKItem* item = &Item;
  TDB* db = &DB;
  for (const QString& tag : tags)
  {
    auto* chip = new QToolButton(&Panel);
    chip->setObjectName("TagChip");
    chip->setAutoRaise(true);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setText(CropTag(tag));
    chip->setToolTip(tag);
    QObject::connect(chip, &QToolButton::clicked, chip, [db, all, tag, item] { ShowTagExplorer(*db, all, tag, item); });
    // Inserting before the last entry keeps the stretch at the end and the chips in tag order.
    Layout.insertWidget(Layout.count() - 1, chip);
    if (ReadOnly)
      continue;
    auto* remove = new QToolButton(&Panel);
    remove->setObjectName("TagDelBtn");
    remove->setAutoRaise(true);
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setIcon(StockIcon("cross1"));
    remove->setToolTip(GetLangStr(RemoveTagText));
    QObject::connect(remove, &QToolButton::clicked, remove, [item, tag] { item->RemoveTag(tag); });
    Layout.insertWidget(Layout.count() - 1, remove);
  }
}
