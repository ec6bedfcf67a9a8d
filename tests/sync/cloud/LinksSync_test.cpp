#include <gtest/gtest.h>

#include "sync/cloud/LinksSync.h"

// Item links on their way to the cloud and back: a link to an item becomes a row of the links
// file, and everything else in the text passes as it is.
TEST(LinksSyncTest, ItemLinksBecomeRowIdsAndComeBackWhileOtherTextPassesUnchanged)
{
  TWDLinkList Links("Vault.zelk");
  const QString Web = "See <a href=\"https://example.org/a?b=1&amp;c=\"\"q\"\"\">the site</a>; <b>bold</b>";
  const QString Plain = "no link at all <b>here</b>";
  EXPECT_EQ(Links.StoreURLToLinks("5", Web), Web) << "a web address passes byte for byte";
  EXPECT_EQ(Links.StoreURLToLinks("5", Plain), Plain);
  EXPECT_EQ(Links.Count(), 0);

  const QString Note = "Card: <a href=\"zelk://Vault.zelk/passwords/123\">Bank</a>, web: <A HREF=https://x.org>x</A>";
  const QString Sent = Links.StoreURLToLinks("5", Note);
  ASSERT_EQ(Links.Count(), 1);
  const TWDLink& Row = Links.Get(0);
  EXPECT_EQ(Row.idItem, "5");
  EXPECT_EQ(Row.Link, "zelk://Vault.zelk/passwords/123");
  EXPECT_FALSE(Row.NonText);
  EXPECT_TRUE(Row.IsNew);
  EXPECT_EQ(Sent, QString("Card: <a href=\"%1\">Bank</a>, web: <A HREF=https://x.org>x</A>").arg(Row.ID));
  // The same link again is the same row.
  EXPECT_EQ(Links.StoreURLToLinks("5", Note), Sent);
  EXPECT_EQ(Links.Count(), 1);

  // Back: the row id becomes the URL again; a remote-form target gets this vault's name.
  EXPECT_EQ(Links.LoadLinksToURL("5", Sent), Note);
  Links.Get(0).Link = "/passwords/77";
  EXPECT_EQ(Links.LoadLinksToURL("5", Sent),
            "Card: <a href=\"zelk://Vault.zelk/passwords/77\">Bank</a>, web: <A HREF=https://x.org>x</A>");
  // Another item's rows, and an id that names none, leave the target as it was.
  EXPECT_EQ(Links.LoadLinksToURL("6", Sent), Sent);
  EXPECT_EQ(Links.GetLink("5", 0), "");
}

TEST(LinksSyncTest, TheFileKeepsItsRowsAndQuotesAnItemIdOfTheServersChoosing)
{
  TWDLinkList Links("Vault.zelk");
  Links.AddLink("uid;with\"quote", "/contacts/abc", true);
  Links.AddLink("9", "zelk://Vault.zelk/passwords/1", false);
  const QByteArray File = Links.Write();
  EXPECT_TRUE(File.startsWith("\xEF\xBB\xBFID;idItem;Link;NonText;\r\n"));
  TWDLinkList Back("Vault.zelk");
  Back.Read(File);
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Back.Get(0).idItem, "uid;with\"quote");
  EXPECT_TRUE(Back.Get(0).NonText);
  EXPECT_FALSE(Back.Get(0).IsNew);
  EXPECT_EQ(Back.Get(1).Link, "zelk://Vault.zelk/passwords/1");
  EXPECT_FALSE(Back.Changed());
  Back.DeleteLinks("9");
  EXPECT_EQ(Back.Count(), 1);
  EXPECT_TRUE(Back.Changed());

  // An older file without NonText holds text links alone.
  TWDLinkList Old("Vault.zelk");
  Old.Read("ID;idItem;Link;\r\n4;9;/passwords/2;\r\n");
  ASSERT_EQ(Old.Count(), 1);
  EXPECT_FALSE(Old.Get(0).NonText);
  EXPECT_EQ(Old.GetLink("9", 4), "zelk://Vault.zelk/passwords/2");
}

// Another vault wrote the links file after this run read it: the file read again takes this
// run's rows of the items it sent or deleted, and keeps the other vault's rows of the rest.
TEST(LinksSyncTest, TheRowsOfTheItemsThisRunChangedGoIntoTheFileAnotherVaultWroteMeanwhile)
{
  const QByteArray Read = "ID;idItem;Link;NonText;\r\n1;a.ics;/todos/x.ics;0;\r\n2;b.ics;/todos/y.ics;1;\r\n"
                          "3;c.ics;/tasks/z.ics;0;\r\n";
  TWDLinkList Mine("Vault.zelk");
  Mine.Read(Read);
  Mine.DeleteLinks("a.ics");
  const int64_t Sent = Mine.AddLink("a.ics", "/tasks/z.ics", false);
  Mine.DeleteLinks("c.ics");

  TWDLinkList Fresh("Vault.zelk");
  Fresh.Read("ID;idItem;Link;NonText;\r\n1;a.ics;/todos/x.ics;0;\r\n2;b.ics;/todos/w.ics;1;\r\n"
             "3;c.ics;/tasks/z.ics;0;\r\n4;d.ics;/todos/x.ics;0;\r\n");
  Mine.MergeInto(Fresh);
  QStringList Rows;
  for (int I = 0; I < Fresh.Count(); ++I)
    Rows << QString("%1 %2 %3").arg(Fresh.Get(I).idItem, Fresh.Get(I).Link).arg(Fresh.Get(I).ID);
  Rows.sort();
  EXPECT_EQ(Rows, (QStringList{QString("a.ics /tasks/z.ics %1").arg(Sent), "b.ics /todos/w.ics 2",
                               "d.ics /todos/x.ics 4"}));
  EXPECT_TRUE(Fresh.Changed());

  // Read anew, a list has changed nothing of its own.
  TWDLinkList Again("Vault.zelk");
  Again.Read(Read);
  TWDLinkList Other("Vault.zelk");
  Other.Read(Read);
  Again.MergeInto(Other);
  EXPECT_FALSE(Other.Changed());
}
