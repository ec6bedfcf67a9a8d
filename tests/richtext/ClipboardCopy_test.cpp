/*
 * Checks what a copied selection puts on the clipboard and that it can be read back. TNoteText
 * supplies a document with an anchor, a link, a picture and a table; SelectionMimeData turns a
 * selection into plain text, HTML and RTF, which the tests inspect, import again and hand to a
 * word processor. The last tests cover copied links, which travel as a binary record that the
 * paste code reads from a stream.
 */
#include "richtext/ClipboardCopy.h"

#include "foundation/core/Clipboard.h"
#include "richtext/ClipboardPaste.h"
#include "richtext/HTMLImport.h"
#include "richtext/Links.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

#include "OfficeConvert.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <gtest/gtest.h>

namespace
{
// A note's text: a bold word standing at an anchor, a link, a picture, a table.
struct TNoteText
{
  TRichDocument Document;

  TNoteText()
  {
    QTextCursor cursor(&Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat anchored = bold;
    // Merging adds the anchor to the bold format, so the same word tests that one is kept and the
    // other dropped.
    anchored.merge(AnchorFormat("mark", 12345));
    cursor.insertText("Bold", anchored);
    // An explicit blank format, or the text would go on bold and anchored.
    cursor.insertText(" plain ", QTextCharFormat());
    QTextCharFormat link = RVConvertHypertextStyle(QTextCharFormat(), true);
    link.setAnchorHref("https://example.org/");
    cursor.insertText("site", link);
    cursor.insertText(" ", QTextCharFormat());
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The picture exists just as a resource under this name, which means nothing outside the
    // document; a copied page therefore has to carry the pixels itself.
    Document.addResource(QTextDocument::ImageResource, QUrl("rtfpict:1"), picture);
    QTextImageFormat image;
    image.setName("rtfpict:1");
    cursor.insertImage(image);
    cursor.insertBlock();
    QTextTable* table = cursor.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText("left cell");
    table->cellAt(0, 1).firstCursorPosition().insertText("right cell");
  }

  QTextCursor All()
  {
    QTextCursor cursor(&Document);
    cursor.select(QTextCursor::Document);
    return cursor;
  }
};

// True if a piece of text has either an anchor name or an anchor id, since each alone marks an
// anchor. Walking the blocks also reaches the text inside table cells.
bool HasAnchorName(const QTextDocument& document)
{
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (!it.fragment().charFormat().anchorNames().isEmpty() || it.fragment().charFormat().hasProperty(rpAnchorId))
        return true;
  return false;
}

// Checks the three formats one after the other. HTML and RTF are also loaded into fresh documents,
// which shows that the importers find the bold word and the table in them.
TEST(ClipboardCopy, ASelectionGoesOutAsTextPageAndRTFWithoutAnchorsOrFiles)
{
  TNoteText note;
  // The names of the files in the temporary folder, compared after the copy to show that the
  // picture was not written out as a file.
  const QStringList tempBefore = QDir::temp().entryList(QDir::Files);
  const std::unique_ptr<QMimeData> data = SelectionMimeData(note.All());
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasText());
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->hasFormat(CF_RTF));
  EXPECT_EQ(QDir::temp().entryList(QDir::Files), tempBefore);

  const QString text = data->text();
  EXPECT_TRUE(text.startsWith("Bold plain site")) << text.toStdString();
  // In the document the picture is a placeholder character, which has to be left out of the plain
  // text.
  EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
  EXPECT_TRUE(text.contains("left cell"));

  // The page names no anchor and carries its picture inside.
  const QString html = data->html();
  EXPECT_FALSE(html.contains("name=\"mark\""));
  EXPECT_FALSE(html.contains("id=\"mark\""));
  EXPECT_FALSE(html.contains("rtfpict"));
  EXPECT_TRUE(html.contains("data:image/png;base64,"));
  EXPECT_TRUE(html.contains("https://example.org/"));
  TRichDocument fromHtml;
  QTextCursor htmlCursor(&fromHtml);
  PasteHTML2(htmlCursor, html);
  EXPECT_TRUE(fromHtml.toPlainText().contains("right cell"));
  // The cursor returned by find is inside a table only if the import rebuilt one; the text alone
  // could pass without it.
  EXPECT_NE(fromHtml.find("right cell").currentTable(), nullptr);
  EXPECT_EQ(fromHtml.find("Bold").charFormat().fontWeight(), QFont::Bold);

  // So does the RTF: the same text, bold and table, and the picture as data.
  TRichDocument fromRtf;
  ASSERT_TRUE(RTFToDocument(data->data(CF_RTF), fromRtf));
  EXPECT_FALSE(HasAnchorName(fromRtf));
  EXPECT_NE(fromRtf.find("right cell").currentTable(), nullptr);
  EXPECT_EQ(fromRtf.find("Bold").charFormat().fontWeight(), QFont::Bold);
  EXPECT_TRUE(data->data(CF_RTF).contains("\\pngblip"));

  // The note keeps its anchor.
  EXPECT_TRUE(HasAnchorName(note.Document));
}

// A word processor, given the copied page and the copied RTF as files, reads the same text from
// both, with the bold word bold and the table a table.
TEST(ClipboardCopy, AWordProcessorReadsTheCopiedPageAndTheCopiedRTFAlike)
{
  TNoteText note;
  const std::unique_ptr<QMimeData> data = SelectionMimeData(note.All());
  ASSERT_NE(data, nullptr);
  ZelkTest::TempDir dir;
  ZelkTest::WriteFile(dir.File("copied.html"), data->html().toUtf8());
  ZelkTest::WriteFile(dir.File("copied.rtf"), data->data(CF_RTF));
  // Drops the byte order mark and folds runs of white space into one blank, so that different line
  // breaks and tabs between cells do not make the two conversions differ.
  const auto words = [](const QByteArray& text) {
    return QString::fromUtf8(text).remove(QChar(0xFEFF)).simplified();
  };
  const QString fromPage = words(ZelkTest::Convert(dir, dir.File("copied.html"), "txt:Text (encoded):UTF8", "txt"));
  const QString fromRtf = words(ZelkTest::Convert(dir, dir.File("copied.rtf"), "txt:Text (encoded):UTF8", "txt"));
  EXPECT_EQ(fromPage, fromRtf);
  EXPECT_EQ(fromRtf, "Bold plain site left cell right cell");
  for (const char* copied : {"copied.html", "copied.rtf"})
  {
    SCOPED_TRACE(copied);
    const QString shown = QString::fromUtf8(ZelkTest::Convert(dir, dir.File(copied), "xhtml", "xhtml"));
    // Bold may come out as either tag, so both are accepted.
    EXPECT_TRUE(shown.contains(QRegularExpression("<(b|strong)>\\s*Bold\\s*</(b|strong)>"))) << shown.toStdString();
    // The cells' words, whatever lines and tags stand between them.
    const QString table = shown.section("<table", 1).section("</table>", 0, 0);
    EXPECT_EQ(QString(table).remove(QRegularExpression("^[^>]*>|<[^>]*>")).simplified(), "left cell right cell")
      << shown.toStdString();
  }
}

TEST(ClipboardCopy, NothingSelectedPutsNothingOnTheClipboard)
{
  TNoteText note;
  // A known text, so that the check below can tell an untouched clipboard from one that was
  // emptied.
  QGuiApplication::clipboard()->setText("kept");
  EXPECT_FALSE(SRVCopyToClipboard(QTextCursor(&note.Document)));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  QTextCursor word(&note.Document);
  // "Bold" takes 0 to 3 and a blank 4, so 5 to 10 is exactly "plain" without the blanks around it.
  word.setPosition(5);
  word.setPosition(10, QTextCursor::KeepAnchor);
  ASSERT_TRUE(RVCopyToClipboard(word));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "plain");
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(CF_RTF));
}

// A text is stored as a 4-byte count, low byte first, and then its UTF-16 units; the target comes
// before the caption and no count of pairs leads the record. "ab" with "C" takes 4 + 4 + 4 + 2 =
// 14 bytes. An empty text is just a zero count, and no links give an empty record.
TEST(ClipboardCopy, TheItemLinkRecordIsCountedUtf16PairsTargetFirst)
{
  struct TCase
  {
    std::vector<std::pair<QString, QString>> Links;
    QByteArray Expected;
  } cases[] = {
    {{}, QByteArray()},
    {{{"ab", "C"}}, QByteArray("\x02\0\0\0a\0b\0\x01\0\0\0C\0", 14)},
    {{{"x", ""}, {"", "\xc3\xa9"}}, QByteArray("\x01\0\0\0x\0\0\0\0\0\0\0\0\0\x01\0\0\0\xe9\0", 20)},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ItemLinkRecord(c.Links), c.Expected);
}

// Copies a link and pastes it from its record. Plain text carries the target alone, so the caption
// can come back just through the record; its brackets must survive unchanged.
TEST(ClipboardCopy, ACopiedLinkPastesAsThatLinkWithItsCaption)
{
  ASSERT_TRUE(CopyLinkToClipboard("zelk://Notes/42/7", "Trip (Plans)"));
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), "zelk://Notes/42/7");
  EXPECT_EQ(data->data(CF_ITEMLINK), ItemLinkRecord({{"zelk://Notes/42/7", "Trip (Plans)"}}));
  TRichDocument target;
  QTextCursor cursor(&target);
  // The buffer reads from this array without owning it, so the array has to outlive the stream.
  QByteArray record = data->data(CF_ITEMLINK);
  QBuffer stream(&record);
  stream.open(QIODevice::ReadOnly);
  RVInsertLinkFromStream(cursor, stream);
  EXPECT_EQ(target.toPlainText(), "Trip (Plans)");
  // Position 2 is inside the caption, which shows that the pasted text itself carries the link.
  EXPECT_EQ(LinkAt(target, 2).Target, "zelk://Notes/42/7");
}
}
