/*
 * Runs the link scan, the detection at the caret and the ending of a link on small in-memory
 * QTextDocuments, then reads back the links and the plain text. Links() flattens a document to
 * "text->href" strings, so one list comparison covers which words became links, their order and
 * their targets. Checks on toPlainText() beside it show that making links changes formats and not
 * characters. Each test builds its own document, and within a test the steps build on the caret
 * and text left by the step before.
 */
#include "foundation/text/DocumentURLs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace
{
// The document's links as "text->href" in document order.
QStringList Links(const QTextDocument& document)
{
  // The block walk passes through table cells too, which the table test relies on. A fragment is a
  // run of one character format, so a link counts as one entry only while its format is uniform.
  QStringList links;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor())
        links << it.fragment().text() + "->" + it.fragment().charFormat().anchorHref();
  return links;
}

TEST(DocumentURLs, ScanLinksWordsAndLeavesLinksAndTextAlone)
{
  QTextDocument document;
  document.setHtml("<p>see www.x.org and <a href=\"https://kept.example/\">www.y.org here</a>, "
                   "mail john@x.org.</p><p>nothing, (www.z.org)</p>");
  const QString plain = document.toPlainText();

  EXPECT_TRUE(ScanURLs(document, DefaultLinkStyle, true));
  EXPECT_EQ(document.toPlainText(), plain);
  EXPECT_EQ(Links(document), QStringList({"www.x.org->https://www.x.org", "www.y.org here->https://kept.example/",
                                          "john@x.org->mailto:john@x.org", "www.z.org->https://www.z.org"}));
  EXPECT_FALSE(ScanURLs(document, DefaultLinkStyle, true)) << "a second scan finds nothing new";

  // setHtml() clears the undo history, so this single undo can only take back the scan, and it
  // must remove all three new links at once.
  document.undo();
  EXPECT_EQ(Links(document), QStringList({"www.y.org here->https://kept.example/"})) << "the scan is one undo step";
}

TEST(DocumentURLs, ScanReachesTableCellsAndCanLeaveTargetsUnset)
{
  QTextDocument document;
  QTextCursor cursor(&document);
  QTextTable* table = cursor.insertTable(1, 2);
  table->cellAt(0, 1).firstCursorPosition().insertText("at shop.com");
  EXPECT_TRUE(ScanURLs(document, DefaultLinkStyle, false));
  // With the last argument false the word still becomes an anchor, but its href is empty, so
  // nothing follows the arrow.
  EXPECT_EQ(Links(document), QStringList({"shop.com->"}));
}

TEST(DocumentURLs, DetectURLMakesTheTypedWordALink)
{
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("go www.x.org");

  EXPECT_TRUE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, true));
  EXPECT_TRUE(Links(document).isEmpty()) << "check only changes nothing";

  // The space ends the word as typing would; detection has to look past it to the word before.
  cursor.insertText(" ");
  EXPECT_TRUE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, false));
  EXPECT_EQ(Links(document), QStringList({"www.x.org->https://www.x.org"}));
  EXPECT_EQ(cursor.position(), document.characterCount() - 1);
  cursor.insertText("more");
  EXPECT_EQ(Links(document), QStringList({"www.x.org->https://www.x.org"})) << "typing goes on outside the link";
  EXPECT_EQ(document.toPlainText(), "go www.x.org more");
}

// The typed word loses one leading quote or bracket and one trailing character that ends a
// sentence or an enclosing pair; "]" and a ")" with its partner stay.
TEST(DocumentURLs, DetectURLTrimsTheTypedWord)
{
  const struct
  {
    const char* Typed;
    const char* Link;
  } cases[] = {
    {"see www.x.org ", "www.x.org->https://www.x.org"},
    {"see www.x.org.", "www.x.org->https://www.x.org"},
    {"see www.x.org:", "www.x.org->https://www.x.org"},
    {"see www.x.org,", "www.x.org->https://www.x.org"},
    {"see \"www.x.org\"", "www.x.org->https://www.x.org"},
    {"see (www.x.org)", "www.x.org->https://www.x.org"},
    {"see {www.x.org}", "www.x.org->https://www.x.org"},
    {"see (www.x.org", "www.x.org->https://www.x.org"},
    {"see www.x.org(", "www.x.org->https://www.x.org"},
    {"see www.x.org/a_(b)", "www.x.org/a_(b)->https://www.x.org/a_(b)"},
    {"see www.x.org]", "www.x.org]->https://www.x.org]"},
    {"see www.x.org).", "www.x.org)->https://www.x.org)"},
  };
  for (const auto& c : cases)
  {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(c.Typed);
    EXPECT_TRUE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, false)) << c.Typed;
    EXPECT_EQ(Links(document), QStringList({c.Link})) << c.Typed;
    EXPECT_EQ(document.toPlainText(), c.Typed);
  }
}

TEST(DocumentURLs, DetectURLRefusals)
{
  QTextDocument document;
  document.setHtml("<a href=\"https://a.example/\">www.a.org</a> plain words");
  QTextCursor cursor(&document);

  // The word before the caret is an address by itself, so only the link it already carries can
  // cause the refusal.
  cursor.setPosition(9);   // the end of the existing link
  EXPECT_FALSE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, false)) << "already a link";
  cursor.movePosition(QTextCursor::End);
  EXPECT_FALSE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, false)) << "no address";
  cursor.movePosition(QTextCursor::Start);
  EXPECT_FALSE(DetectURL(cursor, DefaultLinkStyle, true, false, -1, false)) << "nothing before the caret";
  EXPECT_EQ(Links(document), QStringList({"www.a.org->https://a.example/"}));

  QTextDocument other;
  QTextCursor selecting(&other);
  selecting.insertText("x.com ");
  // The caret now stands right after "x.com" with the space selected, so the word would qualify
  // and the selection alone decides.
  selecting.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
  EXPECT_FALSE(DetectURL(selecting, DefaultLinkStyle, true, false, -1, false)) << "a selection";
  EXPECT_TRUE(Links(other).isEmpty());
}

TEST(DocumentURLs, TerminateHyperlinkEndsTheLinkForWhatIsTypedNext)
{
  QTextDocument document;
  document.setHtml("<a href=\"https://a.example/\">link</a>");
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);

  TerminateHyperlink(cursor, DefaultLinkStyle, false);
  // The caret at the end of a link takes over the link's format, so the "x" joins it and Links()
  // still gives one entry.
  cursor.insertText("x");
  EXPECT_EQ(Links(document), QStringList({"linkx->https://a.example/"})) << "unforced, inside the paragraph";

  // Forced, the call must change the format at the caret: "y" lands in the text but not in the
  // link.
  TerminateHyperlink(cursor, DefaultLinkStyle, true);
  cursor.insertText("y");
  EXPECT_EQ(Links(document), QStringList({"linkx->https://a.example/"}));
  EXPECT_EQ(document.toPlainText(), "linkxy");
}
}
