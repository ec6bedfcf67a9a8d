/*
 * Feeds RTF samples to RTFToDocument and documents to DocumentToRTF, and compares what comes out.
 * Describe turns a document into one line of text, so a sample is a name, its RTF and the expected
 * line, and one parameterised test runs both sample tables. Round trips usually write a document,
 * read it, compare the descriptions and write it again: equal bytes the second time show that
 * nothing drifts from one saving to the next. The remaining tests hold damaged, oversized or
 * out-of-range input to its bounds. Lengths in RTF are twips, 15 to a pixel, and font sizes are
 * half-points.
 */
#include "richtext/RTFCodec.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include "SampleStructures.h"
#include "richtext/CheckBoxPictures.h"
#include "richtext/RTFUnits.h"
#include "richtext/RichDocument.h"
#include "richtext/TableCommands.h"

using namespace ZelkTest;

// RTF in and out of the formatted-text document: samples as other writers make them, and the
// document's own RTF read back as it was written.
namespace
{
QString Color(const QBrush& Brush)
{
  // The name has the form "#rrggbb" and leaves out the alpha value.
  return Brush.color().name();
}

QString ListStyleName(QTextListFormat::Style Style)
{
  switch (Style)
  {
  case QTextListFormat::ListDecimal: return "decimal";
  case QTextListFormat::ListLowerAlpha: return "alpha";
  case QTextListFormat::ListUpperRoman: return "ROMAN";
  // Disc, circle, square and any style without a case of its own are described as bullets.
  default: return "bullet";
  }
}

// A tab stop's kind as one letter: left, centred, right or on the decimal point.
QString TabKindName(const QTextOption::Tab& Tab)
{
  switch (Tab.type)
  {
  case QTextOption::CenterTab: return "C";
  case QTextOption::RightTab: return "R";
  // A stop that aligns on something other than a point is shown as "D?", so a wrong or lost
  // delimiter makes the comparison fail instead of passing as "D".
  case QTextOption::DelimiterTab: return Tab.delimiter == QChar('.') ? "D" : "D?";
  default: return "L";
  }
}

// A document as text: paragraphs joined by "|", a paragraph's layout in "[…]" before it, each
// formatted run as "<formats>text</>", a picture as "[picture W×H of w×h]", a check box as
// "[x]" or "[ ]"; the layout names a list item's style and level and a table cell's place.
QString Describe(const QTextDocument& Document)
{
  QStringList Blocks;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
  {
    QString Text;
    const QTextBlockFormat Paragraph = Block.blockFormat();
    QStringList Layout;
    // Alignment is a set of flags, hence the tests by bit. Left alignment gets no word, which
    // keeps the samples of ordinary paragraphs short.
    const Qt::Alignment Align = Paragraph.alignment();
    if (Align & Qt::AlignHCenter)
      Layout << "center";
    else if (Align & Qt::AlignRight)
      Layout << "right";
    else if (Align & Qt::AlignJustify)
      Layout << "justify";
    // Margins and indents are named when they differ from zero. The first line's indent may be
    // negative, as in a hanging indent, so it is compared with != and not with >.
    if (Paragraph.leftMargin() > 0)
      Layout << QString("left=%1").arg(Paragraph.leftMargin());
    if (Paragraph.textIndent() != 0)
      Layout << QString("first=%1").arg(Paragraph.textIndent());
    if (Paragraph.topMargin() > 0)
      Layout << QString("before=%1").arg(Paragraph.topMargin());
    for (const QTextOption::Tab& Tab : Paragraph.tabPositions())
      Layout << QString("%1%2").arg(TabKindName(Tab)).arg(Tab.position);
    if (const QTextList* List = Block.textList())
      Layout << QString("%1 %2").arg(ListStyleName(List->format().style())).arg(List->format().indent());
    // currentTable is null for a paragraph outside of a table. A cell with several paragraphs
    // names its place before each of them, as in "[cell 1,0]c|[cell 1,0]d".
    if (const QTextTable* Table = QTextCursor(Block).currentTable())
    {
      const QTextTableCell Cell = Table->cellAt(Block.position());
      Layout << QString("cell %1,%2").arg(Cell.row()).arg(Cell.column());
      if (Cell.rowSpan() > 1 || Cell.columnSpan() > 1)
        Layout << QString("span %1x%2").arg(Cell.rowSpan()).arg(Cell.columnSpan());
    }
    if (!Layout.isEmpty())
      Text += "[" + Layout.join(' ') + "]";
    // A fragment is a stretch of equal character format. Two neighbouring runs that read back with
    // the same format thus appear as one, and a difference that should have vanished shows as an
    // extra pair of marks.
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      // A box is held by an object replacement character; the continue keeps that character out of
      // the line. Boxes are asked for before pictures so that they are never described as one.
      if (IsCheckBoxFormat(Format))
      {
        Text += Format.boolProperty(rpCheckBoxChecked) ? "[x]" : "[ ]";
        continue;
      }
      if (Format.isImageFormat())
      {
        // First the size shown, then the size of the pixels. If the resource were missing, the
        // null image would give "of 0x0".
        const QTextImageFormat Image = Format.toImageFormat();
        const QImage Picture = Document.resource(QTextDocument::ImageResource, QUrl(Image.name())).value<QImage>();
        Text += QString("[picture %1x%2 of %3x%4]")
                  .arg(Image.width())
                  .arg(Image.height())
                  .arg(Picture.width())
                  .arg(Picture.height());
        continue;
      }
      QStringList Formats;
      if (Format.fontWeight() > QFont::Normal)
        Formats << "b";
      if (Format.fontItalic())
        Formats << "i";
      if (Format.fontUnderline())
        Formats << "u";
      if (Format.fontStrikeOut())
        Formats << "s";
      if (Format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        Formats << "sup";
      if (Format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        Formats << "sub";
      if (Format.baselineOffset() != 0)
        Formats << QString("raise=%1").arg(Format.baselineOffset());
      // The family is read from the property because font() would fill in a default. The
      // document's own family and size are not named, so a run that states them looks like one
      // that states nothing.
      const QStringList Families = Format.property(QTextFormat::FontFamilies).toStringList();
      if (!Families.isEmpty() && Families.first() != Document.defaultFont().family())
        Formats << "font=" + Families.first();
      if (Format.fontPointSize() > 0 && Format.fontPointSize() != Document.defaultFont().pointSizeF())
        Formats << QString("size=%1").arg(Format.fontPointSize());
      // Asks whether a colour is set at all and not which one: text made black explicitly is
      // described as "color=#000000", unlike text without a colour.
      if (Format.hasProperty(QTextFormat::ForegroundBrush))
        Formats << "color=" + Color(Format.foreground());
      if (Format.hasProperty(QTextFormat::BackgroundBrush))
        Formats << "back=" + Color(Format.background());
      // A link target and an anchor name are separate: a run can have either or both, and an
      // anchor that is a mere place has no href.
      if (Format.isAnchor() && !Format.anchorHref().isEmpty())
        Formats << "href=" + Format.anchorHref();
      if (!Format.anchorNames().isEmpty())
        Formats << "anchor=" + Format.anchorNames().join(',');
      Text += Formats.isEmpty() ? Fragment.text() : "<" + Formats.join(' ') + ">" + Fragment.text() + "</>";
    }
    Blocks << Text;
  }
  return Blocks.join('|');
}

QString Read(const QByteArray& RTF)
{
  TRichDocument Document;
  // A function that returns a value cannot use ASSERT, so a failed reading is recorded with its
  // RTF and the document is described as it stands.
  EXPECT_TRUE(RTFToDocument(RTF, Document)) << RTF.constData();
  return Describe(Document);
}

QImage Picture(int Width, int Height, QColor Fill)
{
  QImage Image(Width, Height, QImage::Format_RGB32);
  Image.fill(Fill);
  return Image;
}

QByteArray PngHex(const QImage& Image)
{
  // The result is the PNG file in lower-case hex digits, the form in which a \pict group holds a
  // picture.
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Png.toHex();
}

struct TSample
{
  // Used as the name of the generated test, so it must be letters, digits or underscores and
  // unique within its table.
  const char* Name;
  const char* RTF;
  const char* Described;  // UTF-8
};

const TSample Samples[] = {
  {"Paragraphs", "{\\rtf1\\ansi Hello\\par World\\par}", "Hello|World"},
  {"ALastParagraphWithoutMark", "{\\rtf1 One\\par Two}", "One|Two"},
  {"EmptyParagraphsInBetween", "{\\rtf1 A\\par\\par B\\par}", "A||B"},
  {"LineBreaksOfTheSourceAreNoText", "{\\rtf1 A\r\nB\\par}", "AB"},
  {"SwitchesOnAndOff", "{\\rtf1 a\\b b\\b0 c{\\i d}e\\ul f\\ulnone g\\strike h\\strike0 i\\super 2\\nosupersub\\sub 3}",
   "a<b>b</>c<i>d</>e<u>f</>g<s>h</>i<sup>2</><sub>3</>"},
  {"RaisedAndLoweredInHalfPointsOfTheSize", "{\\rtf1\\fs20\\up6 a\\dn6 b\\up0 c\\up d\\plain e}",
   "<raise=30 size=10>a</><raise=-30 size=10>b</><size=10>c</><raise=30 size=10>d</>e"},
  // 3 points on 9 is what a superscript of 12 points is stored as, and is read as that.
  {"ARaiseAsASuperscriptOfTheToolbarIsStored", "{\\rtf1\\fs18\\up6 a\\dn6 b\\up7 c}",
   "<raise=36>a</><raise=-36>b</><raise=39>c</>"},
  {"PlainEndsEveryCharacterFormat", "{\\rtf1\\b\\i\\ul x\\plain y}", "<b i u>x</>y"},
  {"FontsAndSizes",
   "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}\\f1\\fs28 code\\plain plain}",
   "<font=Courier New size=14>code</>plain"},
  {"ColoursFromTheTable",
   "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf1 red\\cf0  auto \\highlight2 marked}",
   "<color=#ff0000>red</> auto <back=#0000ff>marked</>"},
  {"EscapesAndSpecialCharacters",
   "{\\rtf1\\ansi caf\\'e9 \\'80 \\{x\\} a\\\\b\\tab c\\line d\\~e\\emdash\\ldblquote q\\rdblquote}",
   "café € {x} a\\b\tc\u2028d\u00a0e—“q”"},
  {"UnicodeWithItsStandIns", "{\\rtf1\\uc1 \\u8364? and \\u-10179?\\u-8694? \\u1078\\'3f! and \\uc2\\u8364 xyz}",
   "€ and 😊 ж! and €z"},
  {"ALinkField", "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"https://x.org/a b\"}{\\fldrslt flour}}.\\par}",
   "See <href=https://x.org/a b>flour</>."},
  {"ALinkAsTheVaultWritesIt",
   "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"zelk://C:\\\\Vaults\\\\V\\u1078x.zdb/notes/7\"}{\\fldrslt \\plain "
   "\\b Note}}}",
   "<b href=zelk://C:\\Vaults\\Vжx.zdb/notes/7>Note</>"},
  {"ALinkToAPlaceAndOtherFields",
   "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \\\\l \"intro\"}{\\fldrslt Intro}} p.{\\field{\\*\\fldinst PAGE}{\\fldrslt "
   "3}}}",
   "<href=#intro>Intro</> p.3"},
  {"WhatIsNotShownIsLeftOut",
   "{\\rtf1{\\*\\generator Writer;}{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}{\\*\\unknown u}"
   "visible{\\v hidden} text{\\*\\bkmkstart b}{\\object{\\*\\objdata 0102}}}",
   "visible text"},
  {"ParagraphLayout",
   "{\\rtf1\\pard\\qc centred\\par\\pard\\qr\\li300\\fi-150 right\\par\\pard\\sb150 after\\par\\pard plain\\par}",
   "[center]centred|[right left=20 first=-10]right|[before=10]after|plain"},
  {"TabStopsOfEachKindInPlaceOrder",
   "{\\rtf1\\pard\\tqr\\tx3000\\tx300\\tqc\\tx1500\\tqdec\\tx2250 a\\tab b\\par\\pard c\\par}",
   "[L20 C100 D150 R200]a\tb|c"},
  {"TabStopsLastTheParagraphsOfTheirGroupOnly",
   "{\\rtf1\\pard\\tx600 a\\par b\\par\\pard{\\tqc\\tx900 c\\par}d\\par}",
   "[L40]a|[L40]b|[C60]c|d"},
  {"ABarOrADoubledPlaceIsNoNewStop", "{\\rtf1\\pard\\tqr\\tb600\\tx900\\tqc\\tx900 a\\par}",
   "[L60]a"},
  {"APictureOfAKindItCannotShow", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0102030405}b}", "ab"},
  {"CutShort", "{\\rtf1 abc {\\b bold", "abc <b>bold</>"},
  {"AStrayClosingBraceEndsTheText", "{\\rtf1 abc} def", "abc"},
};

// Holds no state; it exists to carry TSample as the parameter. The tables Samples and Structures
// are both run through it.
class RTFSamples : public ::testing::TestWithParam<TSample>
{
};

TEST_P(RTFSamples, ReadAsTheDocumentShowsThem)
{
  EXPECT_EQ(Read(GetParam().RTF), QString::fromUtf8(GetParam().Described));
}

// The lambda names each case by its sample, so a failure reads as the sample's name instead of an
// index.
INSTANTIATE_TEST_SUITE_P(RTFCodec, RTFSamples, ::testing::ValuesIn(Samples),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RTFCodec, BytesThatAreNoRTFLeaveTheDocumentAsItWas)
{
  // The reader asks for the opening brace and the whole \rtf word: "{\rt" breaks off too early and
  // "rtf1 {" has no brace in front.
  for (const char* Bytes : {"", "plain text", "<html><b>x</b></html>", "{\\rt", "rtf1 {"})
  {
    TRichDocument Document;
    // The text set beforehand shows that a refused input is refused before the document is
    // cleared.
    Document.setPlainText("kept");
    EXPECT_FALSE(RTFToDocument(Bytes, Document)) << Bytes;
    EXPECT_EQ(Document.toPlainText(), "kept");
  }
}

TEST(RTFCodec, GroupsNestedBeyondAnyWriterKeepTheirText)
{
  // 5000 groups within each other, where a reader that called itself for each group could run out
  // of stack. The bold is set in the innermost one and must end with it, so " b" comes out plain.
  const QByteArray Deep = QByteArray(5000, '{') + "\\b x" + QByteArray(5000, '}');
  EXPECT_EQ(Read("{\\rtf1 a" + Deep + " b\\par}"), "a<b>x</> b");
}

TEST(RTFCodec, PicturesComeInAsResourcesWithinTheLimits)
{
  // The picture is shown at 30 × 20, from 450 and 300 twips, though it has 3 × 2 pixels. The
  // \nonshppict group repeats it for older readers and must not add a second picture.
  const QByteArray Small = PngHex(Picture(3, 2, Qt::red));
  TRichDocument Document;
  ASSERT_TRUE(RTFToDocument("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw3\\pich2\\picwgoal450\\pichgoal300\n" + Small +
                              "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}",
                            Document));
  EXPECT_EQ(Describe(Document), "a[picture 30x20 of 3x2]b");
  // As binary data, scaled.
  QByteArray Png = QByteArray::fromHex(Small);
  TRichDocument Binary;
  // After \bin and its number comes one blank and then exactly that many raw bytes. They may
  // contain braces and backslashes, so they have to be counted and not parsed. Without a goal size
  // the pixel size is scaled: 200 % of 3 is 6, 50 % of 2 is 1.
  ASSERT_TRUE(RTFToDocument("{\\rtf1 {\\pict\\pngblip\\picscalex200\\picscaley50\\bin" + QByteArray::number(Png.size()) +
                              " " + Png + "}}",
                            Binary));
  EXPECT_EQ(Describe(Binary), "[picture 6x1 of 3x2]");
  // A picture wider than a document takes is left out.
  const QByteArray Wide = PngHex(Picture(TRichDocument::MaxPictureSide + 1, 1, Qt::blue));
  EXPECT_EQ(Read("{\\rtf1 a{\\pict\\pngblip " + Wide + "}b}"), "ab");
}

// A picture's hex digits arrive however a writer laid them out: broken into lines, spaced, with
// a control word between two halves of a byte, and beside an ignorable group whose digits are
// none of the picture's. Each way gives the picture's very bytes.
TEST(RTFCodec, APicturesDigitsAreReadHoweverTheyAreLaidOut)
{
  // Each pixel gets another colour, so that a lost or shifted digit changes the data instead of
  // going unnoticed in an even area.
  QImage Shaded(5, 3, QImage::Format_RGB32);
  for (int Y = 0; Y < Shaded.height(); ++Y)
    for (int X = 0; X < Shaded.width(); ++X)
      Shaded.setPixel(X, Y, qRgb(40 * X, 80 * Y, 7));
  const QByteArray Hex = PngHex(Shaded);
  QByteArray Lines, Spaced;
  // Seven digits are an odd number, so the first break and then every second one fall between the
  // two halves of a byte. The blanks alternate between tab and space in the spaced form.
  for (qsizetype At = 0; At < Hex.size(); At += 7)
  {
    Lines += Hex.mid(At, 7) + "\r\n";
    Spaced += Hex.mid(At, 7) + (At % 2 ? " " : "\t");
  }
  // A cut at 41 digits leaves half a byte open while the control word passes. The cut at 40 lies
  // between two bytes; there the danger is that the 32 digits of the \blipuid group are taken for
  // picture data.
  const struct
  {
    const char* Name;
    QByteArray Digits;
  } Cases[] = {
    {"one run", Hex},
    {"lines", Lines},
    {"spaced", Spaced},
    {"a control word inside a byte", Hex.left(41) + "\\picscalex100 " + Hex.mid(41)},
    {"an ignorable group", Hex.left(40) + "{\\*\\blipuid 0123456789abcdef0123456789abcdef}" + Hex.mid(40)},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TRichDocument Document;
    // This call passes true as the third argument, and the PNG's encoded bytes are then expected
    // as a user resource beside the picture.
    ASSERT_TRUE(RTFToDocument("{\\rtf1 a{\\pict\\pngblip " + Case.Digits + "}b}", Document, true));
    EXPECT_EQ(Describe(Document), "a[picture 5x3 of 5x3]b");
    QByteArray Kept;
    for (auto It = Document.begin().begin(); !It.atEnd(); ++It)
      if (It.fragment().charFormat().isImageFormat())
        Kept = Document
                 .resource(QTextDocument::UserResource,
                           EncodedPictureName(It.fragment().charFormat().toImageFormat().name()))
                 .toByteArray();
    // The encoded bytes are compared and not the pixels. Kept stays empty when no picture was
    // read, which fails here too.
    EXPECT_EQ(Kept, QByteArray::fromHex(Hex));
  }
}

// A document with everything the codec carries.
void FillDocument(TRichDocument& Document)
{
  // Must have the name that the image format below refers to, since the format holds no pixels.
  Document.addResource(QTextDocument::ImageResource, QUrl("mem:logo"), Picture(4, 3, Qt::green));
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("Plain ");
  Cursor.insertText("bold", Bold);
  QTextCharFormat Mixed;
  // Gathers many properties in one run, to show that writing one of them does not end another.
  Mixed.setFontItalic(true);
  Mixed.setFontUnderline(true);
  Mixed.setFontStrikeOut(true);
  Mixed.setFontFamilies({"Courier New"});
  // 15.5 points are 31 half-points, a whole number, so the size can return unchanged.
  Mixed.setFontPointSize(15.5);
  Mixed.setForeground(QColor("#123456"));
  Mixed.setBackground(QColor("#ffee00"));
  Cursor.insertText(" mixed", Mixed);
  QTextCharFormat Raised;
  Raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  Cursor.insertText("2", Raised);
  // Braces and backslashes need escapes, the tab and the line separator have control words, and
  // the emoji takes two 16-bit codes. The blank before the no-break space checks that a space is
  // not swallowed as the end of a control word.
  Cursor.insertText(QString::fromUtf8(" {braces} back\\slash\ttab\u2028line ж € 😊 \u00a0"), QTextCharFormat());

  QTextBlockFormat Centred;
  Centred.setAlignment(Qt::AlignHCenter);
  Cursor.insertBlock(Centred, QTextCharFormat());
  QTextCharFormat Link;
  Link.setAnchor(true);
  Link.setAnchorHref(QString::fromUtf8("zelk://C:\\Vaults\\жx y.zdb/notes/7"));
  Cursor.insertText("a link", Link);
  // The same target goes on in bold. The link then consists of two runs, and both must keep the
  // target.
  Link.setFontWeight(QFont::Bold);
  Cursor.insertText(" in bold", Link);
  Cursor.insertText(" and ", QTextCharFormat());
  QTextImageFormat Logo;
  Logo.setName("mem:logo");
  // Shown at twice its 4 × 3 pixels, so the display size cannot be confused with the pixel size.
  Logo.setWidth(8);
  Logo.setHeight(6);
  Cursor.insertImage(Logo);

  // This paragraph stays empty and appears as "||" in the description; an empty paragraph must not
  // be dropped.
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  QTextBlockFormat Indented;
  Indented.setAlignment(Qt::AlignRight);
  Indented.setLeftMargin(20);
  Indented.setTextIndent(-10);
  Indented.setTopMargin(4);
  Cursor.insertBlock(Indented, QTextCharFormat());
  Cursor.insertText("last");
}

TEST(RTFCodec, ADocumentReadsBackAsItWasWritten)
{
  TRichDocument Document;
  FillDocument(Document);
  const QByteArray RTF = DocumentToRTF(Document);
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(RTF, Read)) << RTF.constData();
  const QString Described = Describe(Read);
  // Comparing the two descriptions would also succeed if both lacked the same thing. The literal
  // text in the next expectation rules that out.
  EXPECT_EQ(Described, Describe(Document)) << RTF.constData();
  EXPECT_EQ(Described,
            QString::fromUtf8("Plain <b>bold</><i u s font=Courier New size=15.5 color=#123456 back=#ffee00> mixed</>"
                              "<sup>2</> {braces} back\\slash\ttab\u2028line ж € 😊 \u00a0|"
                              "[center]<href=zelk://C:\\Vaults\\жx y.zdb/notes/7>a link</>"
                              "<b href=zelk://C:\\Vaults\\жx y.zdb/notes/7> in bold</> and "
                              "[picture 8x6 of 4x3]||[right left=20 first=-10 before=4]last"))
    << RTF.constData();
  // The picture's pixels came along.
  QImage Logo;
  // The picture is in the second paragraph. Its name is taken from the format that was read,
  // because the reader may give a picture another name than "mem:logo".
  for (auto It = Read.begin().next().begin(); !It.atEnd(); ++It)
    if (It.fragment().charFormat().isImageFormat())
      Logo = Read.resource(QTextDocument::ImageResource, QUrl(It.fragment().charFormat().toImageFormat().name()))
               .value<QImage>();
  ASSERT_EQ(Logo.size(), QSize(4, 3));
  EXPECT_EQ(Logo.pixelColor(3, 2), QColor(Qt::green));
  // Written again, the same bytes.
  EXPECT_EQ(DocumentToRTF(Read), RTF);
}

// A superscript or subscript of the toolbar is text of its own size raised or lowered by a
// share of its height, which RTF says in half-points: it stays raised or lowered, within half a point.
// Readers elsewhere take the escapes as they stand: text as a signed 16-bit code with one "?"
// stand-in, a link target as the unsigned code with a blank before it.
TEST(RTFCodec, CharactersBeyondASCIIAreWrittenAsTheirCodes)
{
  struct TCase
  {
    const char* Name;
    QString Text;
    QByteArray Written;
  };
  // The cases lie at the borders of the signed range: 0x7FFF is written as 32767, 0x8000 becomes
  // 32768 - 65536 = -32768. The emoji's halves D83D and DE0A are written as -10179 and -8694.
  const TCase Cases[] = {
    {"Latin", QString::fromUtf8("é"), "\\u233?"},
    {"Cyrillic", QString::fromUtf8("ж"), "\\u1078?"},
    {"HighestPositive", QString(QChar(0x7FFF)), "\\u32767?"},
    {"FirstNegative", QString(QChar(0x8000)), "\\u-32768?"},
    {"SurrogatePair", QString::fromUtf8("😊"), "\\u-10179?\\u-8694?"},
  };
  for (const TCase& Case : Cases)
  {
    TRichDocument Document;
    QTextCursor(&Document).insertText(Case.Text);
    EXPECT_TRUE(DocumentToRTF(Document).contains(Case.Written)) << Case.Name;
    TRichDocument Linked;
    QTextCharFormat Link;
    Link.setAnchor(true);
    Link.setAnchorHref(QStringLiteral("https://x/") + Case.Text);
    QTextCursor(&Linked).insertText(QStringLiteral("l"), Link);
    const QByteArray RTF = DocumentToRTF(Linked);
    const QByteArray Target = RTF.mid(RTF.indexOf("https://x/") + 10, RTF.indexOf("\"}") - RTF.indexOf("https://x/") - 10);
    QByteArray Unsigned;
    for (const QChar C : Case.Text)
      Unsigned += "\\u" + QByteArray::number(C.unicode()) + " ?";
    EXPECT_EQ(Target, Unsigned) << Case.Name;
  }
  // Plain text longer than a stretch, broken by characters that are escaped.
  TRichDocument Long;
  // The runs of 300, 255 and 513 letters lie around multiples of 256 and are separated by
  // characters that need escapes. A letter lost or doubled where plain text is copied in pieces
  // would break the match.
  QTextCursor(&Long).insertText(QString(300, u'a') + QStringLiteral("{") + QString(255, u'b') +
                                QString::fromUtf8("ж}") + QString(513, u'c'));
  EXPECT_TRUE(DocumentToRTF(Long).contains(QByteArray(300, 'a') + "\\{" + QByteArray(255, 'b') + "\\u1078?\\}" +
                                           QByteArray(513, 'c') + "\\par"));
}

// Runs share their words by format: a format met again after others, in other paragraphs and
// cells, keeps its own looks, and formats that differ in one property stay apart.
TEST(RTFCodec, AFormatMetAgainIsWrittenWithItsOwnLooks)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Red;
  Red.setForeground(QColor("#ff0000"));
  QTextCharFormat Blue;
  Blue.setForeground(QColor("#0000ff"));
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  // Three rounds let each format return after the others and in a new paragraph, where a word list
  // remembered for the wrong format would show.
  for (int I = 0; I < 3; ++I)
  {
    Cursor.insertText("r", Red);
    Cursor.insertText("b", Blue);
    Cursor.insertText("w", Bold);
    Cursor.insertText("p", QTextCharFormat());
    Cursor.insertBlock();
  }
  // The cell repeats the red run once more, because text in tables has to use the same formats as
  // text outside.
  QTextTable* Table = Cursor.insertTable(1, 1);
  Table->cellAt(0, 0).firstCursorPosition().insertText("r", Red);
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(DocumentToRTF(Document), Read));
  EXPECT_EQ(Describe(Read), Describe(Document));
}

TEST(RTFCodec, RaisedAndLoweredTextStaysSoWithinHalfAPoint)
{
  // 36 % of 9 points is 3.24 points, and RTF can say 3 or 3.5. 42 % is 3.78 points, between 3.5
  // and 4. The value read may therefore differ, though by no more than half a point.
  for (const int Shift : {36, -36, 42})
  {
    TRichDocument Document;
    QTextCharFormat Raised;
    Raised.setFontPointSize(9);
    Raised.setBaselineOffset(Shift);
    QTextCursor(&Document).insertText("x", Raised);
    const QByteArray RTF = DocumentToRTF(Document);
    TRichDocument Read;
    ASSERT_TRUE(RTFToDocument(RTF, Read)) << RTF.constData();
    QTextCursor At(&Read);
    // A cursor reports the format of the character before it, so position 1 gives that of the "x".
    At.setPosition(1);
    const double Points = 9 * At.charFormat().baselineOffset() / 100;
    EXPECT_NEAR(Points, 9 * Shift / 100.0, 0.5) << RTF.constData();
    // The rounding must happen once. If the value read were rounded to another half-point when
    // written again, the text would move a little with each saving.
    EXPECT_EQ(DocumentToRTF(Read), RTF) << "written again, the same bytes";
  }
}

TEST(RTFCodec, AFontNameIsWrittenAsItReadsBack)
{
  // A run without a family stands before one of the family. A name that read back as none kept
  // the two apart in the document read, written alike, and only the next reading merged them.
  const struct
  {
    const char* what;
    const char* family;
    const char* described;
  } Cases[] = {
    {"control characters alone", "\x01\x02", "ab"},
    {"blanks around", " Courier New ", "a<font=Courier New>b</>"},
    {"a semicolon", "Cour;ier", "a<font=Courier>b</>"},
    {"blanks alone", "  ", "ab"},
  };
  for (const auto& Case : Cases)
  {
    TRichDocument Document;
    QTextCursor Cursor(&Document);
    Cursor.insertText("a");
    QTextCharFormat Family;
    Family.setFontFamilies({QString::fromUtf8(Case.family)});
    Cursor.insertText("b", Family);
    TRichDocument Read, ReadAgain;
    ASSERT_TRUE(RTFToDocument(DocumentToRTF(Document), Read)) << Case.what;
    EXPECT_EQ(Describe(Read), Case.described) << Case.what;
    const QByteArray Again = DocumentToRTF(Read);
    ASSERT_TRUE(RTFToDocument(Again, ReadAgain)) << Case.what;
    // The comparison starts with the document that was read, since the first one may hold a name
    // that RTF cannot carry. From there on the bytes must stay the same.
    EXPECT_EQ(DocumentToRTF(ReadAgain), Again) << Case.what;
  }
}

TEST(RTFCodec, ALinkIsWrittenAsTheFieldTheTabsLinkFinderReads)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Link;
  Link.setAnchor(true);
  // Holds what needs care in a target: a backslash, a character beyond ASCII and quotes.
  Link.setAnchorHref(QString::fromUtf8("zelk://V\\ä/notes/7?q=\"x\""));
  Cursor.insertText("Note", Link);
  const QByteArray RTF = DocumentToRTF(Document);
  // The target's backslash doubled for the field and again for RTF; a quote, which would end
  // the target, as %22.
  EXPECT_TRUE(
    RTF.contains("{\\field{\\*\\fldinst HYPERLINK \"zelk://V\\\\\\\\\\u228 ?/notes/7?q=%22x%22\"}{\\fldrslt \\plain \\f"))
    << RTF.constData();
  // The quotes do not return: the target reads back with %22 in their place, while the backslash
  // and the umlaut are as they were.
  EXPECT_EQ(Read(RTF), QString::fromUtf8("<href=zelk://V\\ä/notes/7?q=%22x%22>Note</>"));
}

// Tables, lists, anchors and check boxes as other writers put them down.
const TSample Structures[] = {
  {"ATable",
   "{\\rtf1 before\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
   "\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\par d\\cell\\cell\\row\\pard after\\par}",
   "before|[cell 0,0]a|[cell 0,1]b|[cell 1,0]c|[cell 1,0]d|[cell 1,1]|after"},
  // One wide cell over two narrow ones, and a cell merged down, as a word processor writes them.
  {"CellsSpannedByTheirEdges",
   "{\\rtf1\\trowd\\cellx2000\\clvmgf\\cellx3000\\pard\\intbl A\\cell C\\cell\\row"
   "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000\\pard\\intbl D\\cell E\\cell\\cell\\row\\pard\\par}",
   "|[cell 0,0 span 1x2]A|[cell 0,2 span 2x1]C|[cell 1,0]D|[cell 1,1]E|"},
  {"CellsMergedByName",
   "{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\pard\\intbl AB\\cell\\cell C\\cell\\row\\pard "
   "x\\par}",
   "|[cell 0,0 span 1x2]AB|[cell 0,2]C|x"},
  {"MoreCellsThanTheRowDefines", "{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b\\cell c\\cell\\row\\pard\\par}",
   "|[cell 0,0]a|[cell 0,1]b|[cell 0,2]c|"},
  {"ATableEndingTheText", "{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell\\row}", "|[cell 0,0]a|"},
  {"ANestedTableIsFlattened",
   "{\\rtf1\\trowd\\cellx3000\\pard\\intbl x\\par\\pard\\intbl\\itap2 y\\nestcell z\\nestcell{\\*\\nesttableprops"
   "\\trowd\\cellx1000\\cellx2000\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\itap1\\cell\\row\\pard\\par}",
   "|[cell 0,0]x|[cell 0,0]y\tz\t|[cell 0,0]|"},
  {"Lists",
   "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 "
   "?;}{\\levelnumbers;}}"
   "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01);}{\\levelnumbers\\'01;}}\\listid7}{\\list{\\listlevel\\levelnfc0"
   "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}\\listid8}}{\\listoverridetable{\\listoverride\\listid7"
   "\\listoverridecount0\\ls1}{\\listoverride\\listid8\\listoverridecount0\\ls2}}"
   "\\pard\\ls1\\ilvl0\\li720\\fi-360{\\listtext\\'95\\tab}one\\par"
   "\\pard\\ls1\\ilvl1\\li1440{\\listtext a)\\tab}sub\\par"
   "\\pard\\ls1\\ilvl0{\\listtext\\'95\\tab}two\\par\\pard\\ls2{\\pntext 1.\\tab}first\\par\\pard plain\\par}",
   "[bullet 1]one|[alpha 2]sub|[bullet 1]two|[decimal 1]first|plain"},
  {"AListWithoutItsTableIsBulleted", "{\\rtf1\\pard\\ls9\\ilvl2 x\\par}", "[bullet 3]x"},
  {"Bookmarks",
   "{\\rtf1 a{\\*\\bkmkstart range}bc{\\*\\bkmkend range}d{\\*\\bkmkstart point}{\\*\\bkmkend point}e\\par "
   "end{\\*\\bkmkstart last}{\\*\\bkmkend last}\\par}",
   "a<anchor=range>bc</>d<anchor=point>e</>|en<anchor=last>d</>"},
  {"ABookmarkWithoutEndMarksTheRest", "{\\rtf1 a{\\*\\bkmkstart open}b\\par}", "a<anchor=open>b</>"},
  {"FontSizesWithinTheirBounds", "{\\rtf1{\\fs1 tiny}{\\fs100000 huge}{\\fs400 largest}}",
   "<size=1>tiny</>huge<size=200>largest</>"},
};

// Runs the same test body over the second table. A place in a table follows from the cells' right
// edges: a cell up to 2000 above cells up to 1000 and 2000 covers two columns, "span 1x2". \fs1 is
// raised to 1 point, \fs400 is the 200 points still allowed, and \fs100000 is ignored. A table at
// the very start has an empty paragraph before it, hence the leading "|".
INSTANTIATE_TEST_SUITE_P(RTFStructures, RTFSamples, ::testing::ValuesIn(Structures),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The box pictures built here from their pixel tables, rows top first: F frame, . white, X
// black; as the bitmap group holds them, bottom row first, blue, green, red, alpha.
QByteArray GoldenBox(bool Checked)
{
  // Twelve strings of twelve letters, one letter a pixel. The picture is built from them
  // independently of the code under test, so a change in the stored bytes is noticed.
  const char* Unchecked[] = {"FFFFFFFFFFFF", "F..........F", "F..........F", "F..........F",
                             "F..........F", "F..........F", "F..........F", "F..........F",
                             "F..........F", "F..........F", "F..........F", "FFFFFFFFFFFF"};
  const char* Ticked[] = {"FFFFFFFFFFFF", "F..........F", "F........X.F", "F.......XX.F",
                          "F......XXX.F", "F.X...XXX..F", "F.XX.XXX...F", "F.XXXXX....F",
                          "F..XXX.....F", "F...X......F", "F..........F", "FFFFFFFFFFFF"};
  const char* const* Rows = Checked ? Ticked : Unchecked;
  // The two boxes have frames of different greys, so the frame's colour depends on the state and
  // not only the tick.
  const QByteArray Frame = Checked ? "373A3AFF" : "1B1B1BFF";
  QByteArray Hex = "28000000"
                   "0C000000"
                   "0C000000"
                   "0100"
                   "2000"
                   "00000000"
                   "40020000" +
                   QByteArray(32, '0');
  // From row 11 up to row 0, because the bitmap holds its bottom row first. Each pixel adds 8 hex
  // digits, that is 4 bytes, which for 12 pixels are the 48 bytes a row given by \wbmwidthbytes48.
  for (int Row = 11; Row >= 0; --Row)
    for (int Column = 0; Column < 12; ++Column)
    {
      const char C = Rows[Row][Column];
      Hex += C == 'F' ? Frame : C == 'X' ? QByteArray("000000FF") : QByteArray("FFFFFFFF");
    }
  // 180 twips are 12 pixels, so the box is shown at the size of its pixels; recognising it again
  // depends on that.
  return "{\\plain \\pict\\dibitmap0\\wbmwidthbytes48\\picw12\\pich12\\picwgoal180\\pichgoal180 " + Hex + "}";
}

TEST(RTFCodec, CheckBoxesAreWrittenAsTheirBitmapsAndReadBackAsBoxes)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  Cursor.insertText("done ");
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  Cursor.insertText("open");
  const QByteArray RTF = DocumentToRTF(Document);
  // The whole group must be found digit for digit, followed by the \plain that the text after it
  // begins with.
  EXPECT_TRUE(RTF.contains(GoldenBox(true) + "\\plain ")) << RTF.constData();
  EXPECT_TRUE(RTF.contains(GoldenBox(false) + "\\plain ")) << RTF.constData();
  EXPECT_EQ(Read(RTF), "[x]done [ ]open");
}

TEST(RTFCodec, OnlyPicturesOfABoxShownAtItsSizeAreBoxes)
{
  QByteArray Box = GoldenBox(true);
  // 195 twips are 13 pixels, one more than the box has.
  const QByteArray AtOtherSize = QByteArray(Box).replace("\\picwgoal180", "\\picwgoal195");
  const QByteArray WithoutSize = QByteArray(Box).replace("\\picwgoal180\\pichgoal180", "");
  QByteArray OtherPixels = Box;
  // Replaces the first black pixel of the tick, counted from the bottom row, by a red one. One
  // pixel is enough to make it an ordinary picture.
  OtherPixels.replace(OtherPixels.indexOf("000000FF"), 8, "0000FFFF");
  // Another encoding of the same pixels, with the right size, still counts as a box: the pixels
  // decide and not the kind of picture.
  const QByteArray PngBox = "{\\pict\\pngblip\\picwgoal180\\pichgoal180 " + PngHex(CheckBoxPicture(false)) + "}";
  const struct
  {
    const char* What;
    QByteArray Picture;
    const char* Described;
  } Cases[] = {
    {"the bitmap", Box, "[x]"},
    {"the same pixels as PNG", PngBox, "[ ]"},
    {"shown at 13 × 12", AtOtherSize, "[picture 13x12 of 12x12]"},
    {"no size given", WithoutSize, "[picture 12x12 of 12x12]"},
    {"one pixel other", OtherPixels, "[picture 12x12 of 12x12]"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Read("{\\rtf1 " + Case.Picture + "}"), Case.Described) << Case.What;
}

QByteArray JpegOf(const QImage& Image)
{
  // JPEG is lossy, so the tests compare sizes or encoded bytes and never the pixels.
  QByteArray Jpeg;
  QBuffer Buffer(&Jpeg);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "JPEG", 80);
  return Jpeg;
}

// The first picture group of some RTF: its kind, its pixel size and its display size.
QString PictureWritten(const QByteArray& RTF)
{
  TRichDocument Document;
  EXPECT_TRUE(RTFToDocument(RTF, Document));
  // The words of the group end at the line break before its digits, so the result shows the header
  // alone and then how the whole RTF reads.
  const qsizetype At = RTF.indexOf("{\\pict");
  const QByteArray Words = RTF.mid(At, RTF.indexOf('\n', At) - At);
  return QString::fromLatin1(Words) + " " + Describe(Document);
}

TEST(RTFCodec, HugePicturesAreWrittenScaledAndAJpegStaysAJpeg)
{
  // No side is written with more than 4000 pixels, and the proportions stay: 5000 × 3000 becomes
  // 4000 × 2400, and 300 × 4400 becomes 273 × 4000, as 300 × 4000 / 4400 is 272.7. The size shown
  // is not touched: 100 × 60 pixels stay 1500 × 900 twips.
  const struct
  {
    const char* What;
    QSize Size;
    bool Jpeg;
    const char* Written;
  } Cases[] = {
    {"wide",
     {5000, 3000},
     false,
     "{\\pict\\pngblip\\picw4000\\pich2400\\picwgoal1500\\pichgoal900 [picture 100x60 of 4000x2400]"},
    {"at the limit",
     {4000, 4000},
     false,
     "{\\pict\\pngblip\\picw4000\\pich4000\\picwgoal1500\\pichgoal900 [picture 100x60 of 4000x4000]"},
    {"a tall JPEG",
     {300, 4400},
     true,
     "{\\pict\\jpegblip\\picw273\\pich4000\\picwgoal1500\\pichgoal900 [picture 100x60 of 273x4000]"},
  };
  for (const auto& Case : Cases)
  {
    QImage Image(Case.Size, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    TRichDocument Document;
    QTextImageFormat Format;
    Format.setName("mem:p");
    Format.setWidth(100);
    Format.setHeight(60);
    Document.addResource(QTextDocument::ImageResource, QUrl("mem:p"), Image);
    // The encoded bytes beside the image tell the writer that it came as a JPEG. They no longer
    // fit after scaling, yet the picture is still expected as \jpegblip.
    if (Case.Jpeg)
      Document.addResource(QTextDocument::UserResource, EncodedPictureName("mem:p"), JpegOf(Image));
    QTextCursor(&Document).insertImage(Format);
    EXPECT_EQ(PictureWritten(DocumentToRTF(Document)), Case.Written) << Case.What;
  }
}

TEST(RTFCodec, AJpegReadIsWrittenAgainWithItsOwnBytes)
{
  QImage Image(7, 5, QImage::Format_RGB32);
  Image.fill(Qt::magenta);
  const QByteArray Jpeg = JpegOf(Image);
  TRichDocument Document;
  // The group states no pixel size; 7 × 5 has to come from the data itself. The goals of 150 and
  // 75 twips show it at 10 × 5.
  ASSERT_TRUE(RTFToDocument("{\\rtf1 {\\pict\\jpegblip\\picwgoal150\\pichgoal75 " + Jpeg.toHex() + "}}", Document));
  EXPECT_EQ(Describe(Document), "[picture 10x5 of 7x5]");
  const QByteArray RTF = DocumentToRTF(Document);
  // Encoding a JPEG again would lose quality with every saving, so its own bytes are expected. The
  // first 128 digits stand on one line after the header.
  EXPECT_TRUE(RTF.contains("{\\pict\\jpegblip\\picw7\\pich5\\picwgoal150\\pichgoal75\n" + Jpeg.toHex().left(128)))
    << RTF.constData();
  // The digits are broken into lines, so the breaks are taken out before the whole is searched
  // for.
  EXPECT_TRUE(QByteArray(RTF).replace("\n", "").contains(Jpeg.toHex()));
}

TEST(RTFCodec, FontSizesAreWrittenWithinTheirBounds)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Huge;
  // Beyond the upper bound of 200 points, it is written as \fs400. The tiny size below is raised
  // to 1 point, \fs2.
  Huge.setFontPointSize(500);
  Cursor.insertText("huge", Huge);
  QTextCharFormat Tiny;
  Tiny.setFontPointSize(0.25);
  Cursor.insertText("tiny", Tiny);
  const QByteArray RTF = DocumentToRTF(Document);
  EXPECT_TRUE(RTF.contains("\\fs400 huge")) << RTF.constData();
  EXPECT_TRUE(RTF.contains("\\fs2 tiny")) << RTF.constData();
}

// A table with a cell over two columns and one over two rows, two lists of two levels, an
// anchor and check boxes.
void FillStructures(TRichDocument& Document)
{
  QTextCursor Cursor(&Document);
  // The blank and the hyphen are not allowed in a bookmark name, so this anchor reads back as
  // "Spot_ä_1".
  QTextCharFormat Anchor = AnchorFormat(QString::fromUtf8("Spot ä-1"), 77);
  Cursor.insertText("Intro ");
  Cursor.insertText("here", Anchor);
  QTextTableFormat TableFormat;
  TableFormat.setBorder(1);
  // Three different widths, each a whole number of twips (1500, 750 and 1200), so they can be
  // compared exactly after the round trip.
  TableFormat.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100),
                                         QTextLength(QTextLength::FixedLength, 50),
                                         QTextLength(QTextLength::FixedLength, 80)});
  QTextTable* Table = InsertMergedTable(Cursor, TableFormat);
  // Adds a second paragraph to the last cell, which tests that a paragraph's end inside a cell is
  // not taken for the end of the cell.
  QTextCursor InCell = Table->cellAt(2, 2).lastCursorPosition();
  InCell.insertBlock();
  InCell.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(true));
  InCell.insertText("in cell", QTextCharFormat());
  QTextTableCell Coloured = Table->cellAt(1, 0);
  // format() returns a copy, so the changed one has to be set on the cell again.
  QTextCharFormat Back = Coloured.format();
  Back.setBackground(QColor("#ffcc00"));
  Coloured.setFormat(Back);

  // Leaves the table; the lists would otherwise be inserted where the cursor was left.
  Cursor.setPosition(Table->lastPosition() + 1);
  InsertNestedLists(Cursor, "one", {"sub"}, "two");
  Cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  Cursor.insertText(QString(QChar::ObjectReplacementCharacter), CheckBoxFormat(false));
  Cursor.insertText("to do", QTextCharFormat());
}

TEST(RTFCodec, TablesListsAnchorsAndBoxesReadBackAsTheyWereWritten)
{
  TRichDocument Document;
  FillStructures(Document);
  // Written out in full and not taken from the source document, because the anchor's name changes
  // on the way.
  const QString Expected = QString::fromUtf8(
    "Intro <anchor=Spot_ä_1>here</>|[cell 0,0 span 1x2]A|[cell 0,2 span 2x1]C|[cell 1,0]D|[cell 1,1]E|"
    "[cell 2,0]G|[cell 2,1]H|[cell 2,2]I|[cell 2,2][x]in cell|[bullet 1]one|[decimal 2]sub|[bullet 1]two|[ ]to do");
  const QByteArray RTF = DocumentToRTF(Document);
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(RTF, Read));
  EXPECT_EQ(Describe(Read), Expected) << RTF.constData();
  // The widths, the border and the cell's colour came along.
  QTextTable* Table = QTextCursor(Read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->format().columnWidthConstraints(),
            (QList<QTextLength>{QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 50),
                                QTextLength(QTextLength::FixedLength, 80)}));
  EXPECT_EQ(Table->format().border(), 1);
  EXPECT_EQ(Table->cellAt(1, 0).format().background().color(), QColor("#ffcc00"));
  // Markers as text for readers without lists; written again, the same bytes.
  for (const char* Marker : {"\\\\u8226\\?", "1\\."})
    EXPECT_TRUE(QString::fromLatin1(RTF).contains(
      QRegularExpression(QString("\\{\\\\listtext\\\\plain \\\\f0\\\\fs\\d+ %1\\\\tab\\}").arg(Marker))))
      << Marker;
  const QByteArray Again = DocumentToRTF(Read);
  // Split into lines, so that a failure shows the lines that differ instead of two whole
  // documents.
  EXPECT_EQ(QString::fromLatin1(Again).split('\n'), QString::fromLatin1(RTF).split('\n'));
}

TEST(RTFCodec, ATablesShareOfThePageHeadingRowsAndCellAlignmentReadBack)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("Before");
  InsertWideColouredTable(Cursor);
  const QByteArray RTF = DocumentToRTF(Document);
  // With \trftsWidth2 the width counts in fiftieths of a percent: 2500 / 50 is 50 %. RTF has no
  // table as such, so each of the three rows repeats it.
  EXPECT_EQ(RTF.count("\\trftsWidth2\\trwWidth2500"), 3) << RTF.constData();
  EXPECT_EQ(RTF.count("\\trhdr"), 1);
  EXPECT_EQ(RTF.count("\\clvertalc"), 1);
  // One cell is aligned to the middle and one to the bottom; the cells at the top write no word.
  EXPECT_EQ(RTF.count("\\clvertalb"), 1);

  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(RTF, Read));
  QTextTable* Table = QTextCursor(Read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Table->format().width(), QTextLength(QTextLength::PercentageLength, 50));
  EXPECT_EQ(Table->format().headerRowCount(), 1);
  EXPECT_EQ(Table->cellAt(0, 0).columnSpan(), 2);
  EXPECT_EQ(Table->cellAt(0, 2).rowSpan(), 2);
  EXPECT_EQ(Table->cellAt(0, 0).format().background().color(), QColor("#ffcc00"));
  EXPECT_EQ(Table->cellAt(1, 1).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
  EXPECT_EQ(Table->cellAt(2, 2).format().verticalAlignment(), QTextCharFormat::AlignBottom);
  // A cell without a word for its alignment must come back without one, and not with an explicit
  // top.
  EXPECT_EQ(Table->cellAt(2, 0).format().verticalAlignment(), QTextCharFormat::AlignNormal);
  // The columns share the table; written again, the same bytes, and again after that.
  double Shares = 0;
  // A column of another type adds nothing, so one fixed width among the shares would make the sum
  // fall short of 100.
  for (const QTextLength& Width : Table->format().columnWidthConstraints())
    Shares += Width.type() == QTextLength::PercentageLength ? Width.rawValue() : 0;
  EXPECT_NEAR(Shares, 100, 0.001);
  const QByteArray Again = DocumentToRTF(Read);
  TRichDocument ReadAgain;
  ASSERT_TRUE(RTFToDocument(Again, ReadAgain));
  // The second and third writing are compared here, not the first, which was made from the table
  // as it was inserted and not as it was read.
  EXPECT_EQ(QString::fromLatin1(DocumentToRTF(ReadAgain)).split('\n'), QString::fromLatin1(Again).split('\n'));
}

// The table's own colour is every row's, behind the cells without a colour of their own; a
// cell's colour stays its own.
TEST(RTFCodec, ATablesColourReadsBackBehindItsCells)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("Before");
  // This table already has cells with colours of their own, so both kinds of cell are present once
  // the table is given its colour.
  QTextTable* Table = InsertWideColouredTable(Cursor);
  QTextTableFormat Format = Table->format();
  Format.setBackground(QColor("#d0e8d0"));
  Table->setFormat(Format);
  const QByteArray RTF = DocumentToRTF(Document);
  // Rows carry the table's colour, so the word must occur as often as there are rows.
  EXPECT_EQ(RTF.count("\\trcbpat"), Table->rows()) << RTF.constData();

  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(RTF, Read));
  QTextTable* Stored = QTextCursor(Read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(Stored->format().background().color(), QColor("#d0e8d0"));
  EXPECT_EQ(Stored->cellAt(0, 0).format().background().color(), QColor("#ffcc00"));
  // The table's colour must not be copied into the cells on reading. It would then look like their
  // own and stay behind when the table's colour is changed.
  EXPECT_FALSE(Stored->cellAt(2, 2).format().hasProperty(QTextFormat::BackgroundBrush));
  EXPECT_EQ(QString::fromLatin1(DocumentToRTF(Read)).split('\n'), QString::fromLatin1(RTF).split('\n'));
}

TEST(RTFCodec, ATableWithoutAShareHeadingOrAlignmentIsWrittenAsBefore)
{
  TRichDocument Document;
  FillStructures(Document);
  const QByteArray RTF = DocumentToRTF(Document);
  // Words for properties that are not set must stay out, so that tables without them keep the same
  // bytes.
  for (const char* Word : {"\\trftsWidth", "\\trwWidth", "\\trhdr", "\\clvertal", "\\trcbpat"})
    EXPECT_FALSE(RTF.contains(Word)) << Word;
}

TEST(RTFCodec, TabStopsReadBackAsTheyWereWritten)
{
  using T = QTextOption;
  // A place is written in twips: 40 pixels are \tx600, and 10.04 pixels are 150.6, rounded to
  // \tx151. The word for the kind stands before its place, and a left stop has none.
  const struct
  {
    const char* What;
    QList<T::Tab> Tabs;
    bool InList;
    const char* Words;  // as written
  } Cases[] = {
    {"one left stop", {T::Tab(40, T::LeftTab)}, false, "\\tx600"},
    {"every kind",
     {T::Tab(20, T::LeftTab), T::Tab(100, T::CenterTab), T::Tab(150, T::DelimiterTab, '.'), T::Tab(200, T::RightTab)},
     false,
     "\\tx300\\tqc\\tx1500\\tqdec\\tx2250\\tqr\\tx3000"},
    {"a place between twips", {T::Tab(10.04, T::RightTab)}, false, "\\tqr\\tx151"},
    {"a list item's", {T::Tab(60, T::CenterTab)}, true, "\\tqc\\tx900"},
  };
  for (const auto& Case : Cases)
  {
    TRichDocument Document;
    QTextCursor Cursor(&Document);
    Cursor.insertText("before");
    QTextBlockFormat Format;
    Format.setTabPositions(Case.Tabs);
    Cursor.insertBlock(Format);
    // The list is made after the block has got its tab stops and must leave them in place.
    if (Case.InList)
      Cursor.createList(QTextListFormat::ListDisc);
    Cursor.insertText("a\tb");
    // The fresh block format ends both the tab stops and the list for the paragraph after.
    Cursor.insertBlock(QTextBlockFormat());
    Cursor.insertText("after");
    const QByteArray RTF = DocumentToRTF(Document);
    // All of the paragraph's stops, and no further one.
    EXPECT_TRUE(QString::fromLatin1(RTF).contains(
      QRegularExpression(QRegularExpression::escape(Case.Words) + "(?![0-9]|\\\\t[xq])")))
      << Case.What << RTF.constData();
    TRichDocument Read;
    ASSERT_TRUE(RTFToDocument(RTF, Read)) << Case.What;
    const QTextBlock Block = Read.begin().next();
    ASSERT_EQ(Block.text(), "a\tb") << Case.What;
    const QList<T::Tab> Tabs = Block.blockFormat().tabPositions();
    ASSERT_EQ(Tabs.size(), Case.Tabs.size()) << Case.What;
    for (qsizetype I = 0; I < Tabs.size(); ++I)
    {
      // One twip is 1/15 pixel, the most that rounding may move a stop: 151 twips are about 10.07
      // pixels, 0.03 from the 10.04 given.
      EXPECT_NEAR(Tabs[I].position, Case.Tabs[I].position, 1.0 / 15) << Case.What;
      EXPECT_EQ(Tabs[I].type, Case.Tabs[I].type) << Case.What;
      EXPECT_EQ(Tabs[I].delimiter, Case.Tabs[I].delimiter) << Case.What;
    }
    // The paragraphs around have none, and the text read writes the same bytes again.
    EXPECT_TRUE(Read.begin().blockFormat().tabPositions().isEmpty()) << Case.What;
    // Tab stops last in RTF until \pard, so a missing reset would show in the paragraph after.
    EXPECT_TRUE(Block.next().blockFormat().tabPositions().isEmpty()) << Case.What;
    EXPECT_EQ(DocumentToRTF(Read), RTF) << Case.What;
  }
}

TEST(RTFCodec, ADocumentWithoutTabStopsIsWrittenWithoutTabWords)
{
  TRichDocument Document;
  FillDocument(Document);
  // A new cursor starts at the beginning, so these structures are put before what FillDocument
  // wrote. Both contents contain tab characters or list markers, which use \tab and are not looked
  // for here.
  FillStructures(Document);
  const QByteArray RTF = DocumentToRTF(Document);
  for (const char* Word : {"\\tx", "\\tqc", "\\tqr", "\\tqdec"})
    EXPECT_FALSE(RTF.contains(Word)) << Word;
}

TEST(RTFCodec, HostileTabStopsStayWithinTheirBounds)
{
  QByteArray Many = "{\\rtf1\\pard";
  // The stops are 3 twips apart and all different, so none is dropped as a double and the bound on
  // their number alone limits them.
  for (int Stop = 1; Stop <= 5000; ++Stop)
    Many += "\\tqr\\tx" + QByteArray::number(Stop * 3);
  Many += " many\\par}";
  // The first stops are kept and the rest dropped, so the last one stands at MaxTabStops × 3
  // twips. In the second case 31680 is the largest place allowed: 31681 is one too far, and
  // 4294967296 is 2 to the power of 32, which would wrap to 0 in a 32-bit number. The left kind of
  // the surviving stop shows that \tqc was used up by the place before.
  const struct
  {
    const char* What;
    QByteArray RTF;
    qsizetype Stops;
    double Last;
    QTextOption::TabType Kind;
    const char* Text;
  } Cases[] = {
    {"thousands of stops", Many, RTFUnits::MaxTabStops, RTFUnits::MaxTabStops * 3 / 15.0, QTextOption::RightTab,
     "many"},
    // A stop left out takes its kind with it.
    {"negative, huge and beyond the number's range",
     "{\\rtf1\\pard\\tx-300\\tqc\\tx99999999\\tx31681\\tx4294967296\\tx31680\\tx z\\par}", 1, 31680 / 15.0,
     QTextOption::LeftTab, "z"},
  };
  for (const auto& Case : Cases)
  {
    TRichDocument Read;
    ASSERT_TRUE(RTFToDocument(Case.RTF, Read)) << Case.What;
    const QList<QTextOption::Tab> Tabs = Read.begin().blockFormat().tabPositions();
    ASSERT_EQ(Tabs.size(), Case.Stops) << Case.What;
    EXPECT_EQ(Tabs.back().position, Case.Last) << Case.What;
    EXPECT_EQ(Tabs.back().type, Case.Kind) << Case.What;
    EXPECT_EQ(Read.toPlainText(), Case.Text) << Case.What;
  }
  // A document given stops beyond the bounds writes only those within them.
  TRichDocument Document;
  // One stop before the margin and one far beyond the page, followed by 100 good ones, so that the
  // bad ones come first and must not use up the number allowed.
  QList<QTextOption::Tab> Wild{QTextOption::Tab(-5, QTextOption::LeftTab), QTextOption::Tab(1e9, QTextOption::RightTab)};
  for (int Stop = 1; Stop <= 100; ++Stop)
    Wild << QTextOption::Tab(Stop, QTextOption::CenterTab);
  QTextBlockFormat Format;
  Format.setTabPositions(Wild);
  QTextCursor(&Document).setBlockFormat(Format);
  const QByteArray RTF = DocumentToRTF(Document);
  // Stops at 1 to 100 pixels are all in range, so this count shows the bound on their number and
  // not the one on their places.
  EXPECT_EQ(RTF.count("\\tx"), RTFUnits::MaxTabStops) << RTF.constData();
  EXPECT_FALSE(RTF.contains("\\tx-")) << RTF.constData();
}

TEST(RTFCodec, AnAnchorOverRunsOfSeveralFormatsIsOneBookmark)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Anchor = AnchorFormat("Spot", 3);
  Cursor.insertText("a", Anchor);
  // Same anchor, other weight: the two runs have different formats, and a writer that opened a
  // bookmark for each run would give the name twice, which RTF readers cannot tell apart.
  Anchor.setFontWeight(QFont::Bold);
  Cursor.insertText("b", Anchor);
  Cursor.insertText("c", QTextCharFormat());
  const QByteArray RTF = DocumentToRTF(Document);
  EXPECT_EQ(RTF.count("{\\*\\bkmkstart Spot}"), 1) << RTF.constData();
  EXPECT_EQ(RTF.count("{\\*\\bkmkend Spot}"), 1) << RTF.constData();
  // On reading, the one bookmark is spread over both runs again.
  EXPECT_EQ(Read(RTF), "<anchor=Spot>a</><b anchor=Spot>b</>c");
}

TEST(RTFCodec, BookmarkNamesAreOnesRTFTakes)
{
  // Characters that are neither letters nor digits become underscores, letters beyond ASCII stay,
  // an empty name becomes "_", and the last name is cut from 43 to 40 characters.
  const struct
  {
    const char* Name;
    const char* Valid;
  } Cases[] = {{"Plain_1", "Plain_1"},
               {"with blank-and:colon", "with_blank_and_colon"},
               {"Grüße", "Grüße"},
               {"", "_"},
               {"0123456789012345678901234567890123456789xyz", "0123456789012345678901234567890123456789"}};
  for (const auto& Case : Cases)
    EXPECT_EQ(ValidBookmarkName(QString::fromUtf8(Case.Name)), QString::fromUtf8(Case.Valid)) << Case.Name;
}
}

namespace
{
QTextTable* TableOf(const QTextDocument& Document)
{
  // The reader can put an empty paragraph before a table, so the table is searched for instead of
  // being taken from a fixed block.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    if (QTextTable* Table = QTextCursor(Block).currentTable())
      return Table;
  return nullptr;
}

// RTF damaged on its way: whatever is left reads as far as it goes, and what was read is
// written again as itself.
TEST(RTFCodec, DamagedRTFReadsAsFarAsItGoes)
{
  TRichDocument Whole;
  FillStructures(Whole);
  // All damaged samples are made from this one RTF, which has a table, lists, an anchor and box
  // pictures to be cut or altered.
  const QByteArray RTF = DocumentToRTF(Whole);
  // Each case cuts the text short or changes a few characters at the first place where a word
  // occurs. The header survives in all but the empty one, so these count as RTF and must be read;
  // \ls7 names a list that was not defined, and \ilvl9 lies beyond the levels 0 to 8.
  const struct
  {
    const char* What;
    QByteArray Damaged;
    bool IsRTF;
  } Cases[] = {
    {"emptied", "", false},
    {"cut in its header", RTF.left(40), true},
    {"cut in the table", RTF.left(RTF.indexOf("\\cell") + 3), true},
    {"cut in a box picture", RTF.left(RTF.indexOf("dibitmap0") + 200), true},
    {"a brace flipped", QByteArray(RTF).replace(RTF.indexOf("\\row") - 1, 1, "{"), true},
    {"a cell mark flipped", QByteArray(RTF).replace(RTF.indexOf("\\cell"), 5, "\\celx"), true},
    {"a list number flipped", QByteArray(RTF).replace(RTF.indexOf("\\ls1"), 4, "\\ls7"), true},
    {"a list level flipped", QByteArray(RTF).replace(RTF.indexOf("\\ilvl1"), 6, "\\ilvl9"), true},
  };
  for (const auto& Case : Cases)
  {
    // Guards the samples themselves: if the writer stopped using one of the words searched for, a
    // replacement might change nothing and the case would pass without testing anything.
    ASSERT_TRUE(Case.Damaged.isEmpty() || Case.Damaged != RTF) << Case.What << ": nothing damaged";
    TRichDocument Read;
    Read.setPlainText("kept");
    ASSERT_EQ(RTFToDocument(Case.Damaged, Read), Case.IsRTF) << Case.What;
    if (!Case.IsRTF)
    {
      EXPECT_EQ(Read.toPlainText(), "kept") << Case.What;
      continue;
    }
    // What remains of damaged text is not prescribed. It must, however, be a sound document, which
    // shows in its being written, read and written again with the same bytes.
    const QByteArray Again = DocumentToRTF(Read);
    TRichDocument Reread;
    ASSERT_TRUE(RTFToDocument(Again, Reread)) << Case.What;
    EXPECT_EQ(DocumentToRTF(Reread), Again) << Case.What;
  }
}

TEST(RTFCodec, OversizedTablesStayWithinTheirBounds)
{
  // A row that defines 1000 cells, 10 twips each, and fills them all. The second sample defines no
  // cell but has 5000 of them, so the columns come from the contents alone.
  QByteArray Wide = "{\\rtf1\\trowd";
  for (int Cell = 1; Cell <= 1000; ++Cell)
    Wide += "\\cellx" + QByteArray::number(Cell * 10);
  Wide += "\\pard\\intbl ";
  for (int Cell = 0; Cell < 1000; ++Cell)
    Wide += "c" + QByteArray::number(Cell) + "\\cell ";
  Wide += "\\row\\pard end\\par}";
  QByteArray Undefined = "{\\rtf1\\pard\\intbl " + QByteArray("x\\cell ").repeated(5000) + "\\row\\pard end\\par}";
  for (const QByteArray& RTF : {Wide, Undefined})
  {
    TRichDocument Read;
    ASSERT_TRUE(RTFToDocument(RTF, Read));
    QTextTable* Table = TableOf(Read);
    ASSERT_NE(Table, nullptr);
    // 63 is the largest number of columns a table may get, whatever the row defines or holds.
    EXPECT_LE(Table->columns(), 63);
    EXPECT_EQ(Table->rows(), 1);
    // No text is lost: what the row has beyond the columns goes into its last cell.
    EXPECT_EQ(Read.toPlainText().count(RTF.startsWith("{\\rtf1\\trowd") ? "c" : "x"), RTF.count("\\cell "));
    EXPECT_TRUE(Read.toPlainText().endsWith("end"));
  }
}
}

TEST(RTFCodec, AHorizontalLineIsAParagraphsBottomBorderBothWays)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("above");
  QTextBlockFormat Line;
  SetHorizontalLine(Line, true);
  Cursor.insertBlock(Line);
  // A block inserted without a format would take over the line of the one before it.
  Cursor.insertBlock(QTextBlockFormat());
  Cursor.insertText("below");
  const QByteArray RTF = DocumentToRTF(Document);
  EXPECT_EQ(RTF.count("\\brdrb"), 1) << RTF.constData();
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(RTF, Read));
  ASSERT_EQ(Read.blockCount(), 3) << RTF.constData();
  // The comparison with Block == 1 checks both sides: the middle paragraph has the line and its
  // neighbours have not.
  for (int Block = 0; Block < 3; ++Block)
    EXPECT_EQ(HasHorizontalLine(Read.findBlockByNumber(Block).blockFormat()), Block == 1) << Block;

  // A word processor's border below a paragraph is such a line; a cell's bottom border is not.
  TRichDocument Other;
  // The paragraph border is a double one, so the line does not depend on the border's style.
  // \clbrdrb belongs to the cell definition and must leave the cell's paragraph without a line.
  ASSERT_TRUE(RTFToDocument("{\\rtf1 one\\par\\pard\\brdrb\\brdrdb\\brdrw10 two\\par\\pard three\\par"
                            "\\trowd\\clbrdrb\\brdrs\\brdrw10\\cellx1000\\pard\\intbl cell\\cell\\row}",
                            Other));
  QStringList Lined;
  for (QTextBlock Block = Other.begin(); Block.isValid(); Block = Block.next())
    if (HasHorizontalLine(Block.blockFormat()))
      Lined << Block.text();
  EXPECT_EQ(Lined, QStringList{"two"});
}

// The space between a table's cells: written as each cell's half on its four sides, read back
// as the whole; cells sharing their borders write none.
TEST(RTFCodec, TheSpaceBetweenCellsReadsBack)
{
  // Each cell gives its half of the space: 30 twips are 2 pixels, which with the neighbour's make
  // 4. One side is enough, as 45 twips give 6. The unit must be 3, twips; with 0 the value does
  // not count. Anything above 96 pixels is cut to that, and a table without a usable space shares
  // its borders.
  const struct
  {
    const char* What;
    const char* Row;  // the row's definition up to its cell
    bool Collapsed;
    double Spacing;  // pixels
  } Cases[] = {
    {"as we write it", "\\trowd\\trspdl30\\trspdfl3\\trspdt30\\trspdft3\\trspdr30\\trspdfr3\\trspdb30\\trspdfb3", false,
     4},
    {"on one side only", "\\trowd\\trspdfl3\\trspdl45", false, 6},
    {"in a unit we do not read", "\\trowd\\trspdl30\\trspdfl0", true, 0},
    {"none given", "\\trowd", true, 0},
    {"beyond reason, bounded", "\\trowd\\trspdl99999\\trspdfl3", false, 96},
    {"negative, ignored", "\\trowd\\trspdl-30\\trspdfl3", true, 0},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    TRichDocument Read;
    // The table comes first in the RTF, so the empty paragraph before it is block 0 and its cell
    // is block 1.
    ASSERT_TRUE(RTFToDocument(QByteArray("{\\rtf1 ") + Case.Row + "\\cellx1000\\pard\\intbl a\\cell\\row\\pard\\par}", Read));
    QTextTable* Table = QTextCursor(Read.findBlockByNumber(1)).currentTable();
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(Table->format().borderCollapse(), Case.Collapsed);
    EXPECT_EQ(Table->format().cellSpacing(), Case.Spacing);
  }

  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("Before");
  QTextTable* Table = InsertNoteTable(Cursor, 2, 2);
  // Taken before any space is set: neighbouring cells of a new table share their borders, so no
  // word for a space is expected.
  const QByteArray Collapsed = DocumentToRTF(Document);
  EXPECT_FALSE(Collapsed.contains("\\trspd")) << Collapsed.constData();
  SetTableCellSpacing(*Table, 3);
  const QByteArray Apart = DocumentToRTF(Document);
  // Half of 3 pixels is 22.5 twips, rounded to 23. The count is 2 because each row states the
  // space.
  EXPECT_EQ(Apart.count("\\trspdl23\\trspdfl3"), 2) << Apart.constData();
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(Apart, Read));
  Table = QTextCursor(Read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Table, nullptr);
  // Twice 23 twips are a little over 3 pixels, and 3 is what TableCellSpacing must give again, or
  // the space would grow with each saving.
  EXPECT_EQ(TableCellSpacing(*Table), 3);
  EXPECT_EQ(DocumentToRTF(Read), Apart);
}

// A cell's hidden sides are written as sides without a border and read back; a table whose
// cells draw every side is written as before.
TEST(RTFCodec, HiddenSidesOfCellsReadBack)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.insertText("Before");
  QTextTable* Table = InsertNoteTable(Cursor, 1, 2);
  const QByteArray AllDrawn = DocumentToRTF(Document);
  EXPECT_FALSE(AllDrawn.contains("\\brdrnone")) << AllDrawn.constData();
  QTextTableCell Cell = Table->cellAt(0, 1);
  // The first flag is the left side, as the sample at the end shows. Two sides are hidden, which
  // gives the two \brdrnone counted below.
  SetCellVisibleSides(Cell, {true, false, false, true});
  const QByteArray Hidden = DocumentToRTF(Document);
  EXPECT_EQ(Hidden.count("\\brdrnone"), 2) << Hidden.constData();
  TRichDocument Read;
  ASSERT_TRUE(RTFToDocument(Hidden, Read));
  Table = QTextCursor(Read.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Table, nullptr);
  // The neighbouring cell must stay fully drawn: the hidden sides belong to the second cell alone.
  EXPECT_EQ(CellVisibleSides(Table->cellAt(0, 0)), (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(CellVisibleSides(Table->cellAt(0, 1)), (std::array<bool, 4>{true, false, false, true}));
  EXPECT_EQ(DocumentToRTF(Read), Hidden);

  // As another writer puts a side without a border: "nil", among drawn ones.
  TRichDocument Other;
  // \brdrnil stands on the left side between sides drawn with \brdrs, so it must act on its own
  // side and not on the ones after it.
  ASSERT_TRUE(RTFToDocument("{\\rtf1\\trowd\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrnil\\clbrdrb\\brdrs\\clbrdrr\\brdrs"
                            "\\cellx1000\\pard\\intbl a\\cell\\row\\pard\\par}",
                            Other));
  Table = QTextCursor(Other.findBlockByNumber(1)).currentTable();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(CellVisibleSides(Table->cellAt(0, 0)), (std::array<bool, 4>{false, true, true, true}));
}

// Cell edges and a row's indent far beyond any page are damaged: the columns they give stay
// within the widest page, and the cells' text is kept.
TEST(RTFCodec, CellEdgesBeyondThePageGiveColumnsWithinIt)
{
  // 2147483647 is the largest signed 32-bit number, where taking one edge from another can
  // overflow. The rows put the extreme value at the right edge, at the row's indent and at both
  // ends.
  const char* const Rows[] = {
    "\\trowd\\cellx1500\\cellx2147483647",
    "\\trowd\\trleft-2147483647\\cellx1500\\cellx3000",
    "\\trowd\\cellx-99999999\\cellx1500\\cellx99999999",
  };
  for (const char* Row : Rows)
  {
    SCOPED_TRACE(Row);
    TRichDocument Read;
    ASSERT_TRUE(
      RTFToDocument(QByteArray("{\\rtf1") + Row + "\\pard\\intbl a\\cell b\\cell\\row\\pard end\\par}", Read));
    QTextTable* Table = TableOf(Read);
    ASSERT_NE(Table, nullptr);
    EXPECT_TRUE(Read.toPlainText().contains('a') && Read.toPlainText().contains('b'));
    double Total = 0;
    for (const QTextLength& Width : Table->format().columnWidthConstraints())
    {
      // An edge that is brought back to the bound must still leave its column some width.
      EXPECT_GT(Width.rawValue(), 0);
      Total += Width.rawValue();
    }
    // 31680 twips are 22 inches. Twice that, 4224 pixels, is the most the columns may take
    // together.
    EXPECT_LE(Total, 2 * 31680 / 15);
  }
}
