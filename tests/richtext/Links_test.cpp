/*
 * Checks how links in a rich document are made, removed, marked, described and retargeted. A link
 * has no object of its own: it is a state of the character format, made of the anchor flag, the
 * target, a link style and a colour. The tests therefore build a small TRichDocument through a
 * cursor or from tag text, call the function under test, and read the result back as formats at
 * positions or as tag text. The positions are counted by hand from the inserted strings, so
 * changing a string shifts the numbers after it.
 */
#include "richtext/Links.h"

#include "model/items/StreamString.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextDocument.h"

#include "TestLanguage.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{
// The format of the character at a position.
QTextCharFormat FormatAt(const QTextDocument& document, int position)
{
  // QTextCursor takes a non-const document, but reading a format changes nothing in it. The cursor
  // reports the format of the character before it, hence the step of one: for position 0 the
  // cursor stands at 1 and reads the first character. The position must therefore be that of an
  // existing character.
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

TEST(RVConvertHypertextStyle, MakesAndLeavesLinks)
{
  // Bold has nothing to do with links and must survive both conversions, while the green is there
  // to be overwritten by the link's blue.
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  SetTextColor(bold, clGreen);
  const QTextCharFormat link = RVConvertHypertextStyle(bold, true);
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(LinkStyleOf(link), lsLink);
  EXPECT_EQ(TextColorOf(link), clBlue);
  EXPECT_TRUE(link.fontUnderline());
  EXPECT_EQ(link.fontWeight(), QFont::Bold) << "other looks stay";
  EXPECT_EQ(RVConvertHypertextStyle(link, true), link) << "already a link";

  // The target is set by hand because the conversion itself gives none; taking the link off has to
  // remove it too.
  QTextCharFormat target = link;
  target.setAnchorHref("https://x.org");
  const QTextCharFormat plain = RVConvertHypertextStyle(target, false);
  EXPECT_FALSE(plain.isAnchor());
  EXPECT_FALSE(plain.hasProperty(QTextFormat::AnchorHref));
  // The property has to be gone, not merely set to another style, and so does the target. The
  // green from the start does not come back: blue replaced it when the link was made, so the
  // colour falls to the default.
  EXPECT_FALSE(plain.hasProperty(rpLinkStyle));
  EXPECT_EQ(TextColorOf(plain), 0u) << "the default text colour";
  EXPECT_FALSE(plain.fontUnderline());
  EXPECT_EQ(plain.fontWeight(), QFont::Bold);
}

// An anchor is one place in the text: a link or text inserted right after it is no part of it,
// and the link still looks like one.
TEST(RVInsertLink, ALinkBesideAnAnchorIsNoPartOfIt)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  // The anchor brings a name, an id and a colour, three things that whatever is inserted after it
  // could take over from the cursor's format. The "a" lies at position 0, so the link starts at 1.
  QTextCharFormat anchor = AnchorFormat("Spot", 77);
  SetTextColor(anchor, clGreen);
  cursor.insertText("a", anchor);
  RVInsertLink(cursor, "web", "https://x.org");
  const QTextCharFormat link = FormatAt(document, 1);
  EXPECT_TRUE(IsLinkFormat(link));
  EXPECT_EQ(LinkStyleOf(link), lsLink);
  EXPECT_EQ(TextColorOf(link), clBlue);
  EXPECT_TRUE(link.fontUnderline());
  // Name and id must both be dropped; with either one left, the link would count as a piece of the
  // Spot anchor.
  EXPECT_TRUE(link.anchorNames().isEmpty());
  EXPECT_FALSE(link.hasProperty(rpAnchorId));

  const QTextCharFormat plain = RVConvertHypertextStyle(anchor, false);
  EXPECT_FALSE(plain.isAnchor()) << "typing after an anchor";
  EXPECT_TRUE(plain.anchorNames().isEmpty());
  EXPECT_EQ(TextColorOf(plain), clGreen) << "keeps its looks: it was no link";
  EXPECT_EQ(FormatAt(document, 0).anchorNames(), QStringList{"Spot"}) << "the anchor itself stays";
}

TEST(RVConvertLinkToDisabled, MarksRedAndGivesBackTheLinkColour)
{
  QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
  // True marks the target as missing, false takes the mark away. The style is stored beside the
  // colour, which is how the way back knows that this red was a mark.
  const QTextCharFormat missing = RVConvertLinkToDisabled(link, true);
  EXPECT_EQ(TextColorOf(missing), clRed);
  EXPECT_EQ(LinkStyleOf(missing), lsMissingFile);
  const QTextCharFormat found = RVConvertLinkToDisabled(missing, false);
  EXPECT_EQ(TextColorOf(found), clBlue);
  EXPECT_EQ(LinkStyleOf(found), lsLink);

  QTextCharFormat green = link;
  SetTextColor(green, clGreen);
  green.setProperty(rpLinkStyle, lsOwnColor);
  EXPECT_EQ(RVConvertLinkToDisabled(green, false), green) << "a green link stays green";
  // Same red as a marked link, but the style says lsOwnColor. A check of the colour alone would
  // turn this link blue and lose the colour it was given.
  QTextCharFormat ownRed = green;
  SetTextColor(ownRed, clRed);
  EXPECT_EQ(RVConvertLinkToDisabled(ownRed, false), ownRed) << "red of its own is no mark";
}

TEST(RVInsertLink, SeveralItemLinksGoInSeparatedByCommasAsOneUndoStep)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  QTextCharFormat italic;
  italic.setFontItalic(true);
  cursor.insertText("see ", italic);
  // Forgets the insertion of "see ", so that the undo steps counted below are those of the links
  // and " end".
  document.clearUndoRedoStacks();

  // Texts and targets are paired by their order: A goes with item 1 and B with item 2. The blank
  // after the comma in the targets is no part of the second address.
  RVInsertLink(cursor, "A,B", "zelk:///v.zelk/passwords/1, zelk:///v.zelk/passwords/2");
  // Inserted without a format, so it takes the one the cursor was left with. This shows that
  // RVInsertLink hands the cursor back in the surrounding style and not in that of the link.
  cursor.insertText(" end");
  EXPECT_EQ(document.toPlainText(), "see A, B end");
  EXPECT_EQ(DocumentToTagText(document), "<i>see <a href=\"zelk:///v.zelk/passwords/1\">A</a>, "
                                         "<a href=\"zelk:///v.zelk/passwords/2\">B</a> end</i>");
  // In "see A, B end" the A is at 4, the comma at 5, the B at 7 and the "e" of "end" at 9.
  EXPECT_EQ(TextColorOf(FormatAt(document, 4)), clBlue);
  EXPECT_FALSE(FormatAt(document, 5).isAnchor()) << "the separator is plain text";
  EXPECT_TRUE(FormatAt(document, 5).fontItalic()) << "in the surrounding style";
  EXPECT_FALSE(FormatAt(document, 9).isAnchor()) << "typing goes on outside the link";

  document.undo();  // " end"
  document.undo();  // both links
  // Had the links and their separator gone in as separate steps, part of them would still be here
  // after the second undo.
  EXPECT_EQ(document.toPlainText(), "see ");
  EXPECT_FALSE(document.isUndoAvailable());
}

TEST(RVInsertLink, OnlyItemListsAreSplit)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  RVInsertLink(cursor, "A,B", "https://x.org/?q=a, zelk://b");
  EXPECT_EQ(DocumentToTagText(document), "<a href=\"https://x.org/?q=a, zelk://b\">A,B</a>");
}

TEST(RVInsertLink, WithoutATargetRemovesTheLink)
{
  TRichDocument document;
  TagTextToDocument(document, "a <a href=\"https://x.org\">link</a> b");
  QTextCursor cursor(&document);
  // In "a link b" the link covers positions 2 to 5, and End is the position after its last
  // character. Start and End can thus be used directly as the two ends of a selection, as below.
  const TLinkRun link = LinkAt(document, 3);
  ASSERT_EQ(link.Start, 2);
  ASSERT_EQ(link.End, 6);
  cursor.setPosition(link.Start);
  cursor.setPosition(link.End, QTextCursor::KeepAnchor);
  // The selected text goes in again as the new text, so the words stay and the target alone
  // disappears.
  RVInsertLink(cursor, cursor.selectedText(), QString());
  EXPECT_EQ(DocumentToTagText(document), "a link b");
}

TEST(RVInsertLinkFromStream, InsertsEveryPairAndRefusesABrokenStream)
{
  QByteArray bytes;
  {
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // In the stream the target comes first and its text second, the reverse of the arguments of
    // RVInsertLink.
    StoreStrToStream(out, "zelk:///v.zelk/passwords/1");
    StoreStrToStream(out, "Bank");
    StoreStrToStream(out, "zelk:///v.zelk/passwords/2");
    StoreStrToStream(out, "Mail");
  }
  TRichDocument document;
  QTextCursor cursor(&document);
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  RVInsertLinkFromStream(cursor, in);
  EXPECT_EQ(DocumentToTagText(document),
            "<a href=\"zelk:///v.zelk/passwords/1\">Bank</a>, <a href=\"zelk:///v.zelk/passwords/2\">Mail</a>");
  document.undo();
  EXPECT_TRUE(document.isEmpty()) << "one undo step";

  // The cut falls at the end of the second pair and leaves the first one whole. The stream must
  // thus be read to its end before anything is inserted, or "Bank" would already be in the
  // document when the error comes. The undo above has emptied the document, so the last check
  // starts from nothing.
  QByteArray broken = bytes.left(bytes.size() - 3);
  QBuffer bad(&broken);
  bad.open(QIODevice::ReadOnly);
  EXPECT_ANY_THROW(RVInsertLinkFromStream(cursor, bad));
  EXPECT_TRUE(document.isEmpty()) << "nothing of a broken stream goes in";
}

TEST(ScanForMissingFiles, MarksLinksToMissingFilesAndUnmarksThemWhenTheyAppear)
{
  ZelkTest::TempDir dir;
  // This is just a path so far. The file is written after the first scans, which must find it
  // missing.
  const QString file = dir.File("report.pdf");
  const QString folder = dir.Path();
  TRichDocument document;
  // A link whose target is its text, one with a target, a folder, a web address, and a
  // file named with blanks and parameters.
  QTextCursor cursor(&document);
  // This format has no target, so the scan has to take the address from the text. It is a file
  // URL, while the links below give plain paths, so both spellings are covered.
  QTextCharFormat detected = RVConvertHypertextStyle(QTextCharFormat(), true);
  const QString fileAddress = QUrl::fromLocalFile(file).toString();
  cursor.insertText(fileAddress, detected);
  // The empty format ends the link; without it the blank would continue the link format the cursor
  // is in. After RVInsertLink a plain insertText is enough.
  cursor.insertText(" ", QTextCharFormat());
  RVInsertLink(cursor, "named", file);
  cursor.insertText(" ");
  RVInsertLink(cursor, "folder", folder);
  cursor.insertText(" ");
  RVInsertLink(cursor, "web", "https://x.org");
  cursor.insertText(" ");
  RVInsertLink(cursor, "command", dir.File("tool.sh") + " --flag");
  // Each position is the one before plus the link's text and one blank: "named" and a blank make
  // 6, "folder" and a blank 7, "web" and a blank 4.
  const int named = fileAddress.size() + 1;
  const int folderAt = named + 6;
  const int web = folderAt + 7;
  const int command = web + 4;

  // The result tells whether a mark changed. Three links become marked here; the folder exists,
  // and the web address is no file.
  EXPECT_TRUE(ScanForMissingFiles(document));
  EXPECT_EQ(LinkStyleOf(FormatAt(document, 0)), lsMissingFile);
  EXPECT_EQ(TextColorOf(FormatAt(document, 0)), clRed);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, named)), lsMissingFile);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, folderAt)), lsLink);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, web)), lsLink);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, command)), lsMissingFile);
  EXPECT_FALSE(ScanForMissingFiles(document)) << "a second scan finds nothing to change";

  // With the files there, the same scan has to take the marks off again and report that as a
  // change.
  ZelkTest::WriteFile(file, "pdf");
  ZelkTest::WriteFile(dir.File("tool.sh"), "echo");
  EXPECT_TRUE(ScanForMissingFiles(document));
  EXPECT_EQ(LinkStyleOf(FormatAt(document, 0)), lsLink);
  EXPECT_EQ(TextColorOf(FormatAt(document, 0)), clBlue);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, named)), lsLink);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, command)), lsLink) << "the program is there; its parameters are no file";
}

TEST(ScanForMissingFiles, ReachesTableCellsAndWholeNamesWithBlanks)
{
  ZelkTest::TempDir dir;
  // The counterpart of the target with parameters: cut at its first blank, this path would end in
  // "My", and an existing file would be marked as missing.
  const QString withBlanks = dir.File("My Documents.txt");
  ZelkTest::WriteFile(withBlanks, "x");
  TRichDocument document;
  QTextCursor cursor(&document);
  // The cursor now stands in the first cell. A cell begins with one marker character, so the first
  // link's text starts at position 1 and the second's at gone.End + 1.
  cursor.insertTable(1, 2);
  RVInsertLink(cursor, "gone", dir.File("gone.txt"));
  cursor.movePosition(QTextCursor::NextCell);
  RVInsertLink(cursor, "here", withBlanks);
  EXPECT_TRUE(ScanForMissingFiles(document));
  const TLinkRun gone = LinkAt(document, 1);
  const TLinkRun here = LinkAt(document, gone.End + 1);
  ASSERT_EQ(here.Target, withBlanks);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, gone.Start)), lsMissingFile);
  EXPECT_EQ(LinkStyleOf(FormatAt(document, here.Start)), lsLink);
}

TEST(RVGetHint, TellsTargetsTagsAndNothingForPlainText)
{
  // The test language answers with T and the number of the text, so the expected hints do not
  // depend on a translation.
  ZelkTest::TTestLanguage language({416, 587});
  TRichDocument document;
  QTextCursor cursor(&document);
  // Positions: "plain " 0 to 5, "web" 6 to 8, the two check boxes 9 and 10, the picture 11, the
  // address 12 to 26. The end of the text is therefore 27.
  cursor.insertText("plain ");
  RVInsertLink(cursor, "web", "https://x.org");
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  QTextImageFormat picture;
  picture.setName("p");
  // The tag is what the hint shows, not the name "p".
  picture.setProperty(rpPictureTag, "1234");
  cursor.insertImage(picture);
  // An address found while typing: its own text is where it leads.
  cursor.insertText("www.example.org", RVConvertHypertextStyle(QTextCharFormat(), true));
  EXPECT_EQ(RVGetHint(document, 0, nullptr), "");
  EXPECT_EQ(RVGetHint(document, 7, nullptr), "https://x.org\r\n\r\n  T416");
  EXPECT_EQ(RVGetHint(document, 9, nullptr), "UNCHECKED");
  EXPECT_EQ(RVGetHint(document, 10, nullptr), "CHECKED");
  EXPECT_EQ(RVGetHint(document, 11, nullptr), "1234");
  EXPECT_EQ(RVGetHint(document, 16, nullptr), "https://www.example.org\r\n\r\n  T416");
  EXPECT_EQ(RVGetHint(document, 27, nullptr), "") << "past the end";
  EXPECT_EQ(RVGetHint(document, -1, nullptr), "");
}

TEST(RVGetHint, FindsTheLinkUnderAPoint)
{
  ZelkTest::TTestLanguage language({416});
  TRichDocument document;
  QTextCursor cursor(&document);
  RVInsertLink(cursor, "wwwwwwwwww", "https://x.org");
  cursor.insertText("          ");
  // A width is needed for a layout, and this one is wide enough to keep the text on one line.
  document.setTextWidth(1000);
  const QRectF link = document.documentLayout()->blockBoundingRect(document.begin());
  EXPECT_EQ(RVGetHint(document, QPointF(link.left() + 6, link.center().y()), nullptr), "https://x.org\r\n\r\n  T416");
  // A search for the nearest character would still find the link from here, so the hit has to be
  // an exact one.
  EXPECT_EQ(RVGetHint(document, QPointF(link.left() + 2, link.bottom() + 50), nullptr), "") << "below the text";
}

TEST(RVGetSelectionBounds, GivesTheFirstAndLastFragmentCovered)
{
  TRichDocument document;
  TagTextToDocument(document, "ab<b>cd</b>ef\r\n<i>gh</i>");
  QTextCursor cursor(&document);
  QTextFragment first, last;
  // A cursor without a selection has no bounds.
  EXPECT_FALSE(RVGetSelectionBounds(cursor, first, last));
  cursor.setPosition(2);                           // from the start of "cd"
  cursor.setPosition(7, QTextCursor::KeepAnchor);  // to the start of "gh": nothing of it
  ASSERT_TRUE(RVGetSelectionBounds(cursor, first, last));
  EXPECT_EQ(first.text(), "cd");
  EXPECT_EQ(last.text(), "ef");
  // Positions 1 to 8 begin in the middle of "ab" and end after the "g". The fragments are given
  // whole, not cut to the selection.
  cursor.setPosition(1);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  ASSERT_TRUE(RVGetSelectionBounds(cursor, first, last));
  EXPECT_EQ(first.text(), "ab");
  EXPECT_EQ(last.text(), "gh");
}
}

// The link a command works on: found around a caret, its paragraph's only, and the target the
// whole selection shares.
TEST(RVHasItems, SelectsTheLinkAtTheCaretAndGivesTheCommonTarget)
{
  TRichDocument document;
  // "a link b other" / "next": link 2-6 to x.org, other 9-14 to y.org.
  TagTextToDocument(document, "a <a href=\"https://x.org\">link</a> b <a href=\"https://y.org\">other</a><br>next");
  // The first paragraph has 14 characters, and its end takes one more position, so "next" starts
  // at 15. A caret there must not reach back to the link that ends the paragraph before.
  const int next = document.findBlockByNumber(1).position();
  // Anchor and Position are equal for a caret. A caret touching a link on either side has its
  // selection widened to the link; an existing selection stays as it is. Selected tells that
  // something is selected, not that there is a link: the plain "a" gives true with an empty
  // target, and so do two links with different targets.
  const struct
  {
    const char* Name;
    int Anchor;
    int Position;
    bool Selected;
    QString Text;
    QString Target;
  } Cases[] = {
    {"caret inside", 4, 4, true, "link", "https://x.org"},
    {"caret just after", 6, 6, true, "link", "https://x.org"},
    {"caret just before", 2, 2, true, "link", "https://x.org"},
    {"caret between plain letters", 7, 7, false, "", ""},
    {"caret at the end of a paragraph after a link", 14, 14, true, "other", "https://y.org"},
    {"caret at the start of the next paragraph", next, next, false, "", ""},
    {"selection inside one link", 3, 5, true, "in", "https://x.org"},
    {"selection over two links", 2, 14, true, "link b other", ""},
    {"selection of plain text", 0, 1, true, "a", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    QTextCursor cursor(&document);
    cursor.setPosition(Case.Anchor);
    cursor.setPosition(Case.Position, QTextCursor::KeepAnchor);
    // Shows that the target is overwritten even when nothing is found.
    QString target = "stale";
    EXPECT_EQ(RVHasItems(cursor, target), Case.Selected);
    EXPECT_EQ(cursor.selectedText(), Case.Text);
    EXPECT_EQ(target, Case.Target);
  }
}

TEST(Links, ALinkShowingItsAddressFollowsItsEditedText)
{
  const struct
  {
    const char* What;
    TLinkRun Before, After;
    // No value means that the target stays; an empty string, that the new text is no address to
    // lead to; other strings are the new target.
    std::optional<QString> Expected;
  } Cases[] = {
    {"its own text to another address", {0, 15, "www.example.com", "www.example.com"},
     {0, 15, "www.sample.com", "www.example.com"}, "https://www.sample.com"},
    {"its address to another", {0, 19, "https://example.com", "https://example.com"},
     {0, 20, "https://examples.com", "https://example.com"}, "https://examples.com"},
    {"an address to a word", {0, 11, "example.com", "https://example.com"}, {0, 5, "hello", "https://example.com"},
     QString()},
    {"a mail address to another", {0, 14, "me@example.com", "mailto:me@example.com"},
     {0, 15, "you@example.com", "mailto:me@example.com"}, "mailto:you@example.com"},
    {"another target stays", {0, 4, "shop", "https://shop.example"}, {0, 5, "shops", "https://shop.example"},
     std::nullopt},
    {"a word that was no address", {0, 4, "shop", "shop"}, {0, 5, "shops", "shop"}, std::nullopt},
    {"the same text", {0, 11, "example.com", "https://example.com"}, {0, 11, "example.com", "https://example.com"},
     std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(EditedLinkTarget(Case.Before, Case.After, false), Case.Expected) << Case.What;
}
