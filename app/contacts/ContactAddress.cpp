/*
 * Builds a one-line address, either from the cells of an address block's grid, where blank parts
 * drop out, or from the edits in a panel's rows, where each row counts.
 */
#include "app/contacts/ContactAddress.h"

#include "foundation/ui/LangControls.h"

#include <QLineEdit>
#include <QTableWidget>

QString JoinAddressParts(const QStringList& Parts)
{
  QStringList Filled;
  for (const QString& Part : Parts)
    if (!Part.trimmed().isEmpty())
      Filled << Part;
  return Filled.join(u',');
}

QString GetAddrFieldsFromFieldID(const QTableWidget& Grid, int32_t FieldID)
{
  if (FieldID == 0)
    return {};
  for (int Row = 0; Row < Grid.rowCount(); ++Row)
  {
    const QTableWidgetItem* Item = Grid.item(Row, 0);
    if (!Item || Item->data(Qt::UserRole).toInt() != FieldID)
      continue;
    // A cell without a table gives null here, which PartsAddress turns into an empty address.
    return PartsAddress(qobject_cast<const QTableWidget*>(Grid.cellWidget(Row, 1)));
  }
  return {};
}

QString PartsAddress(const QTableWidget* Parts)
{
  if (!Parts)
    return {};
  QStringList Texts;
  // A missing cell counts as an empty part, which the join then leaves out.
  for (int Part = 0; Part < Parts->rowCount(); ++Part)
    Texts << (Parts->item(Part, 0) ? Parts->item(Part, 0)->text() : QString());
  return JoinAddressParts(Texts);
}

QString GetNewAddrFieldsFromFieldID(const QWidget& Panel, int32_t FieldID)
{
  if (FieldID == 0)
    return {};
  QStringList Texts;
  // Direct children only, so that a widget nested in a row is not taken for a row itself.
  for (const QWidget* Row : Panel.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
  {
    if (Tag(Row) != FieldID)
      continue;
    const QList<QLineEdit*> Edits = Row->findChildren<QLineEdit*>();
    if (!Edits.isEmpty())
      Texts << Edits.last()->text();
  }
  return Texts.join(u',');
}
