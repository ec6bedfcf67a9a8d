#include "richtext/Links.h"

#include "foundation/settings/Params.h"
#include "model/items/ItemURL.h"
#include "model/types/PassEntryList.h"
#include "richtext/RichDocument.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"

#include <QTextCursor>
#include <gtest/gtest.h>

using namespace ZelkTest;

namespace
{
// The hint over a link to an item tells what the item holds when it lies in the open vault,
// and only the target when it lies elsewhere.
TEST(RVGetHint, ShowsTheTextOfAnItemOfTheOpenVault)
{
  Params::ResetParams();
  // The entry's text comes from the entry's own list, as in the program.
  InstallPassItemListMakers();
  TTestLanguage language{226, 416, 587, 6851, 6852};
  TModelTestVault vault;
  const QString notes = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10";
  const int64_t id = AddEntryRow(vault.DB(), {"Garage", "", 0, -1, {{801, "Garage"}, {802, "ann"}, {899, notes}}});
  const QString full = GetItemLink(vault.DB(), itPassEntry, id, 0);
  const QString elsewhere = "zelk:///elsewhere/other.zelk/passwords/" + QString::number(id);
  const QString missing = GetItemLink(vault.DB(), itPassEntry, id + 1, 0);

  TRichDocument document;
  QTextCursor cursor(&document);
  RVInsertLink(cursor, "a", full);
  RVInsertLink(cursor, "b", elsewhere);
  RVInsertLink(cursor, "c", missing);
  RVInsertLink(cursor, "d", "/passwords/" + QString::number(id));

  // Eight lines of the item's text at most.
  EXPECT_EQ(RVGetHint(document, 0, &vault.DB()), "T6851: Garage\r\nT6852: ann\r\nT226: 1\r\n2\r\n3\r\n4\r\n5\r\n6"
                                                 "\r\n\r\n  T587");
  EXPECT_EQ(RVGetHint(document, 1, &vault.DB()), elsewhere + "\r\n\r\n  T416");
  EXPECT_EQ(RVGetHint(document, 2, &vault.DB()), "") << "an item that is not there has nothing to tell";
  EXPECT_EQ(RVGetHint(document, 3, &vault.DB()), RVGetHint(document, 0, &vault.DB())) << "a short link";
  EXPECT_EQ(RVGetHint(document, 0, nullptr), full + "\r\n\r\n  T416") << "no vault open";
  Params::ResetParams();
}
}
