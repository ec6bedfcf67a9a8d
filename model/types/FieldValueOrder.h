#pragma once

#include "model/types/BaseFieldList.h"

#include <QString>
#include <QStringList>

// Items keep their values by the position of each definition in their list's field definitions.
// An editor that changes the definitions (adds, deletes, reorders) keeps every item's values by
// field id across the change and puts them back at the definitions' new positions.

// The values an item holds by position, with the ids of the positions in use.
struct TValueOrder
{
  QStringList Ids;
  QStringList Plain;
  QStringList HTML;
};

// Item: a contact or a task (anything with FFields, FFieldsHTML and GetFieldHTML by position).
template <class Item>
TValueOrder KeepValueOrder(const TBaseFieldList& Fields, Item& Values)
{
  TValueOrder Kept;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    Kept.Ids << QString::number(Fields.Items(i)->GetidField());
  // Reading the formatted values first turns their stored links into URLs, as every read does.
  for (int i = 0; i < Values.FFields.size(); ++i)
    Values.GetFieldHTML(i);
  Kept.Plain = Values.FFields;
  Kept.HTML = Values.FFieldsHTML;
  return Kept;
}

// The kept values at the definitions' new positions; a field new since has none.
template <class Item>
void RestoreValueOrder(const TBaseFieldList& Fields, Item& Values, const TValueOrder& Kept)
{
  QStringList Plain, HTML;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const int Old = Kept.Ids.indexOf(QString::number(Fields.Items(i)->GetidField()));
    Plain << (Old >= 0 ? Kept.Plain.value(Old) : QString());
    HTML << (Old >= 0 ? Kept.HTML.value(Old) : QString());
  }
  Values.FFields = Plain;
  Values.FFieldsHTML = HTML;
}
