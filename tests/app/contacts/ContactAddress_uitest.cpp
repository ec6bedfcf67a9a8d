#include "app/contacts/ContactAddress.h"

#include "foundation/ui/LangControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

// An address block in one line for the map search, from a card grid and from a card's address
// section: which parts come in, in what order, and which blocks are left out.
namespace
{
// A two-column grid with a row per block: the block's first field id, its parts in a nested
// one-column grid.
void AddBlock(QTableWidget& Grid, int32_t FieldID, const QStringList& Parts)
{
  const int Row = Grid.rowCount();
  Grid.setRowCount(Row + 1);
  auto* Item = new QTableWidgetItem("Address");
  Item->setData(Qt::UserRole, FieldID);
  Grid.setItem(Row, 0, Item);
  auto* Nested = new QTableWidget(int(Parts.size()), 1);
  for (int i = 0; i < Parts.size(); ++i)
    Nested->setItem(i, 0, new QTableWidgetItem(Parts[i]));
  Grid.setCellWidget(Row, 1, Nested);
}
// A card section row: a caption and an edit, tagged with the block's first field id.
void AddCardRow(QWidget& Panel, int32_t FieldID, const QString& Text)
{
  auto* Row = new QWidget(&Panel);
  SetTag(Row, FieldID);
  auto* Layout = new QHBoxLayout(Row);
  Layout->addWidget(new QLineEdit("caption"));
  Layout->addWidget(new QLineEdit(Text));
}
}

TEST(ContactAddress, TheGridJoinsTheFilledPartsOfTheBlockAsTheyStand)
{
  QTableWidget Grid(0, 2);
  AddBlock(Grid, 27, {"Work St 1", "Work town"});
  AddBlock(Grid, 6, {"Main St 5", "  ", "", " Springfield"});
  const struct
  {
    int32_t FieldID;
    QString Address;
  } cases[] = {{6, "Main St 5, Springfield"}, {27, "Work St 1,Work town"}, {44, ""}, {0, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(GetAddrFieldsFromFieldID(Grid, c.FieldID), c.Address) << c.FieldID;
}

TEST(ContactAddress, TheCardSectionJoinsEveryRowOfTheBlock)
{
  QWidget Panel;
  AddCardRow(Panel, 6, "Main St 5");
  AddCardRow(Panel, 27, "Work St 1");
  AddCardRow(Panel, 6, "");
  AddCardRow(Panel, 6, "Springfield");
  new QLabel("not a row of a block", &Panel);
  EXPECT_EQ(GetNewAddrFieldsFromFieldID(Panel, 6), "Main St 5,,Springfield");
  EXPECT_EQ(GetNewAddrFieldsFromFieldID(Panel, 27), "Work St 1");
  EXPECT_EQ(GetNewAddrFieldsFromFieldID(Panel, 0), "");
}
