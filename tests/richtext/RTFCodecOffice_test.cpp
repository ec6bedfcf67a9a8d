/*
 * Sends documents through a word processor with Convert and checks both directions of the RTF
 * codec. One way, a hand-written office document becomes the word processor's RTF and is read with
 * RTFToDocument; the other way, a document filled through a QTextCursor is written with
 * DocumentToRTF and looked at as plain text, as XHTML and as RTF that came back. The helpers
 * reduce a QTextDocument to short strings, such as paragraphs, list levels, anchors and a table's
 * shape, so that a whole structure is compared in one expectation. Each test works in its own
 * TempDir, where the source file must be written before Convert is called on it.
 */
#include "richtext/RTFCodec.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "OfficeConvert.h"
#include "SampleStructures.h"
#include "TestSupport.h"
#include "richtext/NoteBodyHTML.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RichDocument.h"

using namespace ZelkTest;

// RTF between this program and a word processor, both ways: what the word processor writes
// reads here with its structure, and what is written here the word processor shows and gives
// back.
namespace
{
// Format is a Qt image format name such as "PNG" or "JPEG". The buffer writes straight into Bytes,
// which therefore holds the encoded file once save returns.
QByteArray Encoded(const QImage& Image, const char* Format)
{
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, Format);
  return Bytes;
}

QImage Filled(int Width, int Height, QColor Color)
{
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Color);
  return Image;
}

// A text document of the word processor's own format with what a note holds.
QByteArray OfficeDocument()
{
  // The pixel sizes differ on purpose from the frame sizes in the document below: 20 × 10 pixels
  // are shown in a frame of 0.5 by 0.25 inch, and 30 × 15 in one of 1 by 0.5 inch. A reader that
  // mixed up the two sizes would be noticed.
  const QByteArray Png = Encoded(Filled(20, 10, Qt::green), "PNG").toBase64();
  const QByteArray Jpeg = Encoded(Filled(30, 15, Qt::blue), "JPEG").toBase64();
  // One flat XML file, with the two pictures set in as base64 between the pieces of the raw
  // string. Its table spans A over two columns and C over two rows, and each spanned place has a
  // covered-table-cell, so that every row still accounts for three columns.
  return R"X(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  xmlns:xlink="http://www.w3.org/1999/xlink"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="T2" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>
  <style:style style:name="T3" style:family="text"><style:text-properties style:text-underline-style="solid" style:text-underline-width="auto" style:text-underline-color="font-color"/></style:style>
  <style:style style:name="T4" style:family="text"><style:text-properties style:text-line-through-style="solid" style:text-line-through-type="single"/></style:style>
  <style:style style:name="T5" style:family="text"><style:text-properties fo:color="#ff0000"/></style:style>
  <style:style style:name="T6" style:family="text"><style:text-properties fo:background-color="#ffff00"/></style:style>
  <text:list-style style:name="LB">
   <text:list-level-style-bullet text:level="1" text:bullet-char="•"/>
   <text:list-level-style-bullet text:level="2" text:bullet-char="◦"/>
  </text:list-style>
  <text:list-style style:name="LN">
   <text:list-level-style-number text:level="1" style:num-format="1" style:num-suffix="."/>
   <text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix=")"/>
  </text:list-style>
 </office:automatic-styles>
 <office:body>
  <office:text>
   <text:p>Formats: <text:span text:style-name="T1">bold</text:span> <text:span text:style-name="T2">italic</text:span> <text:span text:style-name="T3">underline</text:span> <text:span text:style-name="T4">strike</text:span> <text:span text:style-name="T5">red</text:span> <text:span text:style-name="T6">marked</text:span></text:p>
   <text:p>Links: <text:a xlink:type="simple" xlink:href="https://example.com/a?b=1">web</text:a> and <text:a xlink:type="simple" xlink:href="zelk://vault.zdb/notes/7">note</text:a></text:p>
   <text:p>Anchor <text:bookmark-start text:name="Spot"/>here<text:bookmark-end text:name="Spot"/></text:p>
   <text:p>Pictures: <draw:frame draw:name="p1" text:anchor-type="as-char" svg:width="0.5in" svg:height="0.25in"><draw:image><office:binary-data>)X" +
         Png +
         R"X(</office:binary-data></draw:image></draw:frame> <draw:frame draw:name="p2" text:anchor-type="as-char" svg:width="1in" svg:height="0.5in"><draw:image><office:binary-data>)X" +
         Jpeg + R"X(</office:binary-data></draw:image></draw:frame></text:p>
   <text:list text:style-name="LB">
    <text:list-item><text:p>b1</text:p><text:list><text:list-item><text:p>b1.1</text:p></text:list-item></text:list></text:list-item>
    <text:list-item><text:p>b2</text:p></text:list-item>
   </text:list>
   <text:list text:style-name="LN">
    <text:list-item><text:p>n1</text:p><text:list><text:list-item><text:p>n1.1</text:p></text:list-item></text:list></text:list-item>
    <text:list-item><text:p>n2</text:p></text:list-item>
   </text:list>
   <table:table table:name="Grid">
    <table:table-column table:number-columns-repeated="3"/>
    <table:table-row>
     <table:table-cell table:number-columns-spanned="2"><text:p>A</text:p></table:table-cell><table:covered-table-cell/>
     <table:table-cell table:number-rows-spanned="2"><text:p>C</text:p></table:table-cell>
    </table:table-row>
    <table:table-row>
     <table:table-cell><text:p>D</text:p></table:table-cell><table:table-cell><text:p>E</text:p></table:table-cell><table:covered-table-cell/>
    </table:table-row>
    <table:table-row>
     <table:table-cell><text:p>G</text:p></table:table-cell><table:table-cell><text:p>H</text:p></table:table-cell><table:table-cell><text:p>I</text:p></table:table-cell>
    </table:table-row>
   </table:table>
   <text:p>End</text:p>
  </office:text>
 </office:body>
</office:document>
)X";
}

QStringList Paragraphs(const QTextDocument& Document)
{
  // Empty paragraphs are left out, because the ones around a table or in an empty cell depend on
  // who wrote the document and say nothing about its text.
  QStringList Texts;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    if (!Block.text().isEmpty())
      Texts << Block.text();
  return Texts;
}

// The format of the first run whose text is Text.
QTextCharFormat FormatOf(const QTextDocument& Document, const QString& Text)
{
  // The text must be that of a whole fragment. Qt splits a paragraph into fragments where the
  // character format changes, so a word whose format leaked into its neighbours is not found and
  // the test fails here.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (It.fragment().text() == Text)
        return It.fragment().charFormat();
  // ADD_FAILURE marks the test as failed but lets it go on, so a value has to be returned; the
  // default format then fails the caller's comparisons as well.
  ADD_FAILURE() << "no run " << Text.toStdString();
  return {};
}

QTextBlock BlockOf(const QTextDocument& Document, const QString& Text)
{
  // Compares the whole paragraph, so "b1" does not find "b1.1". When several paragraphs have the
  // same text, the first one is returned.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    if (Block.text() == Text)
      return Block;
  ADD_FAILURE() << "no paragraph " << Text.toStdString();
  return {};
}

QTextTable* FirstTable(const QTextDocument& Document)
{
  // A cursor set on a block answers currentTable with the table around it, or null outside of one,
  // so the first block inside a table ends the search.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    if (QTextTable* Table = QTextCursor(Block).currentTable())
      return Table;
  return nullptr;
}

// "style level" of a list item, "" for other paragraphs.
QString ListOf(const QTextBlock& Block)
{
  const QTextList* List = Block.textList();
  if (!List)
    return {};
  // Styles other than decimal and lower-case letters all count as "bullet", so a disc at level 1
  // and a circle at level 2 give "bullet 1" and "bullet 2".
  const QTextListFormat::Style Style = List->format().style();
  const QString Kind = Style == QTextListFormat::ListDecimal      ? "decimal"
                       : Style == QTextListFormat::ListLowerAlpha ? "alpha"
                                                                  : "bullet";
  // The list's indent serves as its level and starts at 1 for an outermost list.
  return Kind + " " + QString::number(List->format().indent());
}

QStringList AnchorsOf(const QTextDocument& Document)
{
  QStringList Names;
  // Names are gathered per fragment and not made unique: an anchor over two runs of different
  // formats would be listed twice. A result of one "Spot" thus also says that one run carries it.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      Names << It.fragment().charFormat().anchorNames();
  return Names;
}

// What a table shows: rows × columns and each cell's place, span and text.
QString TableShape(const QTextTable* Table)
{
  if (!Table)
    return "no table";
  QStringList Cells;
  for (int Row = 0; Row < Table->rows(); ++Row)
    for (int Column = 0; Column < Table->columns(); ++Column)
    {
      const QTextTableCell Cell = Table->cellAt(Row, Column);
      // cellAt returns the spanning cell for each place it covers. In the sample, place (0,1)
      // gives A's cell, whose column is 0 and not 1, so it is skipped and every cell is listed
      // once, at its top left corner.
      if (Cell.row() != Row || Cell.column() != Column)
        continue;
      QTextCursor Text = Cell.firstCursorPosition();
      // The anchor stays at the start of the cell while the position moves to its end, which
      // selects the text of the cell and nothing of the next one.
      Text.setPosition(Cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
      // The numbers after the text are rows by columns: A over two columns is "A1x2", C over two
      // rows is "C2x1".
      Cells << QString("%1%2x%3").arg(Text.selectedText()).arg(Cell.rowSpan()).arg(Cell.columnSpan());
    }
  return QString("%1x%2: %3").arg(Table->rows()).arg(Table->columns()).arg(Cells.join(' '));
}

TEST(RTFCodecWithAWordProcessor, ItsRTFReadsWithTheSameTextFormatsAndStructure)
{
  TempDir Dir;
  WriteFile(Dir.File("note.fodt"), OfficeDocument());
  const QByteArray RTF = Convert(Dir, Dir.File("note.fodt"), "rtf:Rich Text Format", "rtf");
  TRichDocument Document;
  ASSERT_TRUE(RTFToDocument(RTF, Document));

  // In a block's text a picture is one object replacement character, so the paragraph with two
  // pictures reads as its label, a box, a blank and a box.
  const QString Box = QString(QChar::ObjectReplacementCharacter);
  EXPECT_EQ(Paragraphs(Document),
            (QStringList{"Formats: bold italic underline strike red marked", "Links: web and note", "Anchor here",
                         "Pictures: " + Box + " " + Box, "b1", "b1.1", "b2", "n1", "n1.1", "n2", "A", "C", "D", "E",
                         "G", "H", "I", "End"}));
  // Each word is looked up as a run of its own, which checks both that the format arrived and that
  // it ends with the word.
  EXPECT_EQ(FormatOf(Document, "bold").fontWeight(), QFont::Bold);
  EXPECT_TRUE(FormatOf(Document, "italic").fontItalic());
  EXPECT_TRUE(FormatOf(Document, "underline").fontUnderline());
  EXPECT_TRUE(FormatOf(Document, "strike").fontStrikeOut());
  EXPECT_EQ(FormatOf(Document, "red").foreground().color(), QColor(Qt::red));
  EXPECT_EQ(FormatOf(Document, "marked").background().color(), QColor(Qt::yellow));
  EXPECT_EQ(FormatOf(Document, "web").anchorHref(), "https://example.com/a?b=1");
  EXPECT_EQ(FormatOf(Document, "note").anchorHref(), "zelk://vault.zdb/notes/7");
  EXPECT_EQ(AnchorsOf(Document), QStringList{"Spot"});
  // AnchorsOf showed that the name occurs once; this shows that it sits on the bookmarked word and
  // not beside it.
  EXPECT_EQ(FormatOf(Document, "here").anchorNames(), QStringList{"Spot"});

  const QStringList Items = {"b1", "b1.1", "b2", "n1", "n1.1", "n2"};
  QStringList Lists;
  for (const QString& Item : Items)
    Lists << ListOf(BlockOf(Document, Item));
  EXPECT_EQ(Lists, (QStringList{"bullet 1", "bullet 2", "bullet 1", "decimal 1", "alpha 2", "decimal 1"}));
  // b1 and b2 must belong to the same QTextList although b1.1 stands between them. If the nested
  // item broke the list in two, the count would be 1 and a numbered list would start again.
  EXPECT_EQ(BlockOf(Document, "b2").textList()->count(), 2);
  // itemNumber counts from 0, so 1 makes n2 the second item; n1.1 has a list of its own and is not
  // counted.
  EXPECT_EQ(BlockOf(Document, "n2").textList()->itemNumber(BlockOf(Document, "n2")), 1);

  EXPECT_EQ(TableShape(FirstTable(Document)), "3x3: A1x2 C2x1 D1x1 E1x1 G1x1 H1x1 I1x1");

  // The pictures at their sizes, the JPEG kept as it came.
  QStringList Pictures;
  const QTextBlock Shown = BlockOf(Document, "Pictures: " + Box + " " + Box);
  for (auto It = Shown.begin(); !It.atEnd(); ++It)
    if (const QTextCharFormat Format = It.fragment().charFormat(); Format.isImageFormat())
    {
      // The image format carries the size at which the picture is shown, while the resource under
      // its name holds the pixels; the two are reported apart.
      const QTextImageFormat Image = Format.toImageFormat();
      const QImage Picture = Document.resource(QTextDocument::ImageResource, QUrl(Image.name())).value<QImage>();
      // A JPEG file begins with the bytes FF D8. The encoded bytes are kept as a user resource
      // beside the decoded image, and a picture without such bytes gives an empty array, hence no
      // " jpeg".
      const bool Jpeg = Document.resource(QTextDocument::UserResource, EncodedPictureName(Image.name()))
                          .toByteArray()
                          .startsWith("\xFF\xD8");
      Pictures << QString("%1x%2 of %3x%4%5")
                    .arg(Image.width())
                    .arg(Image.height())
                    .arg(Picture.width())
                    .arg(Picture.height())
                    .arg(Jpeg ? " jpeg" : "");
    }
  // Display sizes are in pixels at 96 to the inch: the frame of 0.5 by 0.25 inch gives 48 × 24,
  // the one of 1 by 0.5 inch gives 96 × 48.
  EXPECT_EQ(Pictures, (QStringList{"48x24 of 20x10", "96x48 of 30x15 jpeg"}));
}
}

// The same content built here, with a ticked and an empty check box.
void FillNote(TRichDocument& Document)
{
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  QTextCharFormat Italic;
  Italic.setFontItalic(true);
  Cursor.insertText("Formats: ");
  Cursor.insertText("bold", Bold);
  // The format is given explicitly because insertText without one would go on with the bold of the
  // text before it.
  Cursor.insertText(" ", QTextCharFormat());
  Cursor.insertText("italic", Italic);
  // Both formats are passed as fresh ones, so the new paragraph starts with nothing of the last.
  // The same is done at each paragraph end below.
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  QTextCharFormat Web;
  Web.setAnchor(true);
  Web.setAnchorHref("https://example.com/a?b=1");
  // Copied from Web to keep the anchor flag, then given another target.
  QTextCharFormat Note = Web;
  Note.setAnchorHref("zelk://vault.zdb/notes/7");
  Cursor.insertText("Links: ");
  Cursor.insertText("web", Web);
  Cursor.insertText(" and ", QTextCharFormat());
  Cursor.insertText("note", Note);
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertText("Anchor ");
  Cursor.insertText("here", AnchorFormat("Spot", 5));
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  Cursor.insertText("done", QTextCharFormat());
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  Cursor.insertText("open", QTextCharFormat());
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  InsertNestedLists(Cursor, "b1", {"n1", "n2"}, "b2");
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  QTextTable* Table = InsertMergedTable(Cursor);
  // lastPosition is the last place inside the table, so one further is the paragraph after it.
  // Without the move "End" could land in a cell.
  Cursor.setPosition(Table->lastPosition() + 1);
  Cursor.insertText("End");
}

TEST(RTFCodecWithAWordProcessor, OurRTFShowsThereAndComesBackWithItsStructure)
{
  TempDir Dir;
  TRichDocument Document;
  FillNote(Document);
  WriteFile(Dir.File("note.rtf"), DocumentToRTF(Document));

  // The text, list markers apart and a cell a line.
  const QString Text = QString::fromUtf8(Convert(Dir, Dir.File("note.rtf"), "txt:Text (encoded):UTF8", "txt"));
  QStringList Shown;
  for (QString Line : Text.split(QRegularExpression("\r?\n")))
  {
    // Markers come out as text in a plain text export, for example "1." before n1. They are taken
    // off so that the lines compare with the paragraphs, whose text in a QTextDocument holds no
    // markers.
    Line.remove(QRegularExpression("^\\s*(•|[0-9]+\\.)\\s*"));
    if (!Line.trimmed().isEmpty())
      Shown << Line.trimmed();
  }
  // The check boxes are pictures and leave no character in the text export, so their replacement
  // character is removed on this side too.
  EXPECT_EQ(Shown, Paragraphs(Document).replaceInStrings(QString(QChar::ObjectReplacementCharacter), ""));

  const QString Html = QString::fromUtf8(Convert(Dir, Dir.File("note.rtf"), "xhtml:XHTML Writer File:UTF8", "xhtml"));
  const auto Count = [&](const QString& Pattern) { return Html.count(QRegularExpression(Pattern)); };
  // The page is printed with the first expectation alone, which is enough to look into any of the
  // counts after it.
  EXPECT_EQ(Count("<table"), 1) << Html.toStdString();
  EXPECT_EQ(Count("<tr"), 3);
  EXPECT_EQ(Count("colspan=\"2\""), 1);
  EXPECT_EQ(Count("rowspan=\"2\""), 1);
  // The blank or bracket after "li" keeps a <link> element out of the count. The four items are
  // b1, n1, n2 and b2.
  EXPECT_EQ(Count("<li[ >]"), 4);
  EXPECT_EQ(Count("href=\"https://example.com/a\\?b=1\""), 1);
  EXPECT_EQ(Count("href=\"zelk://vault.zdb/notes/7\""), 1);
  EXPECT_EQ(Count("(id|name)=\"Spot\""), 1);
  // Bold may be told by a style rule or by an element, and a rule may occur more than once, so at
  // least one match is asked for and no exact number.
  EXPECT_GE(Count("font-weight:\\s*bold|<strong|<b>"), 1);
  EXPECT_GE(Count("font-style:\\s*italic|<em|<i>"), 1);
  // The boxes as pictures of 12 × 12 pixels.
  int Boxes = 0;
  // The pattern captures the base64 data of each picture set into the page. Counting those that
  // decode to 12 × 12 leaves out pictures of any other size.
  for (const QRegularExpressionMatch& Picture :
       QRegularExpression("<img[^>]*src=\"data:[^;\"]*;base64,([^\"]+)\"").globalMatch(Html))
    if (QImage::fromData(QByteArray::fromBase64(Picture.captured(1).toLatin1())).size() == QSize(12, 12))
      ++Boxes;
  EXPECT_EQ(Boxes, 2);

  // Back through the word processor's own RTF.
  const QByteArray Back = Convert(Dir, Dir.File("note.rtf"), "rtf:Rich Text Format", "rtf");
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(Back, Read));
  EXPECT_EQ(TableShape(FirstTable(Read)), "3x3: A1x2 C2x1 D1x1 E1x1 G1x1 H1x1 I1x1");
  QStringList Lists;
  for (const char* Item : {"b1", "n1", "n2", "b2"})
    Lists << ListOf(BlockOf(Read, Item));
  // n1 and n2 are nested between b1 and b2, which gives them level 2 while the outer items stay at
  // level 1.
  EXPECT_EQ(Lists, (QStringList{"bullet 1", "decimal 2", "decimal 2", "bullet 1"}));
  EXPECT_EQ(AnchorsOf(Read), QStringList{"Spot"});
  EXPECT_EQ(FormatOf(Read, "web").anchorHref(), "https://example.com/a?b=1");
  EXPECT_EQ(FormatOf(Read, "note").anchorHref(), "zelk://vault.zdb/notes/7");
  // Paragraphs 0 to 2 are the formats, the links and the anchor, so the two from index 3 are the
  // check boxes.
  EXPECT_EQ(Paragraphs(Read).mid(3, 2), (QStringList{"\uFFFCdone", "\uFFFCopen"}));
  // The boxes came back as the word processor's pictures, and are boxes again.
  for (const auto& [Text, Checked] : {std::pair{"\uFFFCdone", true}, std::pair{"\uFFFCopen", false}})
  {
    // The box is the first character of its paragraph and has a format of its own, which makes it
    // the first fragment.
    const QTextCharFormat Box = BlockOf(Read, Text).begin().fragment().charFormat();
    EXPECT_TRUE(IsCheckBoxFormat(Box)) << Text;
    EXPECT_EQ(Box.boolProperty(rpCheckBoxChecked), Checked) << Text;
  }
}

TEST(RTFCodecWithAWordProcessor, ANoteTableShowsThereWithItsMergesColoursAndWidth)
{
  TempDir Dir;
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("Before");
  InsertWideColouredTable(Cursor);
  WriteFile(Dir.File("table.rtf"), DocumentToRTF(Document));
  const QString Html = QString::fromUtf8(Convert(Dir, Dir.File("table.rtf"), "xhtml:XHTML Writer File:UTF8", "xhtml"));
  const auto Count = [&](const QString& Pattern) { return Html.count(QRegularExpression(Pattern)); };
  EXPECT_EQ(Count("<table"), 1) << Html.toStdString();
  EXPECT_EQ(Count("colspan=\"2\""), 1);
  EXPECT_EQ(Count("rowspan=\"2\""), 1);
  // "(?i)" takes the colour's hex digits in either case, and the optional "-color" takes both ways
  // of writing the property.
  EXPECT_EQ(Count("(?i)background(-color)?:\\s*#ffcc00"), 1);
  EXPECT_EQ(Count("(?i)background(-color)?:\\s*#3366ff"), 1);
  // The word processor gives the table's width in inches: half of the width its page leaves the
  // text (an A4 page's, 9638 twips).
  const QRegularExpressionMatch Width = QRegularExpression("\\.Table1 \\{ width:([0-9.]+)in").match(Html);
  ASSERT_TRUE(Width.hasMatch()) << Html.toStdString();
  // There are 1440 twips to the inch: 9638 / 1440 is about 6.69 inches, and half of that is about
  // 3.35. The tolerance of 0.01 inch leaves room for the rounding on the way.
  EXPECT_NEAR(Width.captured(1).toDouble(), 9638 / 1440.0 / 2, 0.01);
}

TEST(RTFCodecWithAWordProcessor, ANoteBodysPageReadsThereWithTheTabsText)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("Heading", Bold);
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  InsertNestedLists(Cursor, "first", {"inner"}, "last");
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  // The picture format below finds its pixels by the same name, "p". The name means nothing
  // outside this document, so the page has to carry the picture itself.
  Document.addResource(QTextDocument::ImageResource, QUrl("p"), Filled(12, 8, Qt::green));
  QTextImageFormat Picture;
  Picture.setName("p");
  Cursor.insertImage(Picture);
  Cursor.insertText(QString::fromUtf8(" Ω and é"));
  TempDir Dir;
  const QByteArray Page = NoteRTFToHTML(DocumentToRTF(Document));
  // Checked before the conversion, so that a page without its picture is told apart from one that
  // the word processor read badly.
  ASSERT_TRUE(Page.contains("data:image/png;base64,"));
  WriteFile(Dir.File("body.html"), Page);
  const QString Text = QString::fromUtf8(Convert(Dir, Dir.File("body.html"), "txt:Text (encoded):UTF8", "txt"));
  // Words are looked for one by one because the markers and indents of the list are the
  // converter's choice. The line after this loop adds characters beyond ASCII, which would be
  // garbled if the page's encoding were misread.
  for (const char* Word : {"Heading", "first", "inner", "last"})
    EXPECT_TRUE(Text.contains(QString::fromLatin1(Word))) << Word << " in " << Text.toStdString();
  EXPECT_TRUE(Text.contains(QString::fromUtf8("Ω and é"))) << Text.toStdString();
}

TEST(RTFCodecWithAWordProcessor, ItsRTFIsANoteBodyOfAnOlderVersion)
{
  TempDir Dir;
  WriteFile(Dir.File("note.fodt"), OfficeDocument());
  TNoteBody Body;
  // The body is made from the word processor's RTF directly, without a TRichDocument filled by the
  // test. The last line sends Body.RTF through the page and back.
  ASSERT_TRUE(NoteRTFToBody(Convert(Dir, Dir.File("note.fodt"), "rtf:Rich Text Format", "rtf"), Body));
  EXPECT_TRUE(Body.Text.contains("Formats: bold italic underline strike red marked")) << Body.Text.toStdString();
  // Sent again as a page, it keeps its text.
  EXPECT_TRUE(NoteHTMLToBody(NoteRTFToHTML(Body.RTF)).Text.contains("Links: web and note"));
}
