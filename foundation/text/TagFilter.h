#pragma once

#include <QString>
#include <QStringList>

// Whether an item's tags pass the tag filter of a list view. The filter list holds
// "name=value" lines; for the tags column's field id:
//   fieldId=~INCLUDE~  include mode: show items that have one of the listed tags
//                      (without it: exclude mode, hide items whose tags are all listed);
//   fieldId=~AND~      all-of mode: show items that have every listed tag;
//   fieldId=tag        a listed tag; an empty tag stands for items without tags.
// itemTags is the item's tag names in comma text.
bool TagsInFilter(const QString& itemTags, const QString& fieldId, const QStringList& filter);
