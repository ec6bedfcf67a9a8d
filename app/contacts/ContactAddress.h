#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QTableWidget;
class QWidget;

// An address in one line for the map search, from the parts of its block.

// The parts with something besides blanks, as they stand, joined by "," (no blank).
QString JoinAddressParts(const QStringList& Parts);
// The address of an address block's grid of parts (one column, a part a row); empty for none.
QString PartsAddress(const QTableWidget* Parts);
// The address of one block in a two-column card grid: the first row whose column-0 item
// carries the block's first field id (Qt::UserRole) has the block's parts in the one-column
// grid that is its column-1 cell widget. Empty for id 0 or a block the grid lacks.
QString GetAddrFieldsFromFieldID(const QTableWidget& Grid, int32_t FieldID);
// The same for an address section of rows (the card view's): every row of Panel tagged with
// the block's first field id (the "tag" property) gives the text of its last one-line edit;
// the texts are joined by ",", empty ones included, as the section holds only filled parts.
QString GetNewAddrFieldsFromFieldID(const QWidget& Panel, int32_t FieldID);
