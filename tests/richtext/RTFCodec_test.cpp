#include "richtext/RTFCodec.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QUrl>
#include <gtest/gtest.h>

#include "richtext/RichDocument.h"

// RTF in and out of the formatted-text document: samples as other writers make them, and the
// document's own RTF read back as it was written.
namespace
{
QString Color(const QBrush& Brush)
{
  return Brush.color().name();
}

// A document as text: paragraphs joined by "|", a paragraph's layout in "[…]" before it, each
// formatted run as "<formats>text</>", a picture as "[picture W×H of w×h]".
QString Describe(const QTextDocument& Document)
{
  QStringList Blocks;
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
  {
    QString Text;
    const QTextBlockFormat Paragraph = Block.blockFormat();
    QStringList Layout;
    const Qt::Alignment Align = Paragraph.alignment();
    if (Align & Qt::AlignHCenter)
      Layout << "center";
    else if (Align & Qt::AlignRight)
      Layout << "right";
    else if (Align & Qt::AlignJustify)
      Layout << "justify";
    if (Paragraph.leftMargin() > 0)
      Layout << QString("left=%1").arg(Paragraph.leftMargin());
    if (Paragraph.textIndent() != 0)
      Layout << QString("first=%1").arg(Paragraph.textIndent());
    if (Paragraph.topMargin() > 0)
      Layout << QString("before=%1").arg(Paragraph.topMargin());
    if (!Layout.isEmpty())
      Text += "[" + Layout.join(' ') + "]";
    for (auto It = Block.begin(); !It.atEnd(); ++It)
    {
      const QTextFragment Fragment = It.fragment();
      const QTextCharFormat Format = Fragment.charFormat();
      if (Format.isImageFormat())
      {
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
      const QStringList Families = Format.property(QTextFormat::FontFamilies).toStringList();
      if (!Families.isEmpty() && Families.first() != Document.defaultFont().family())
        Formats << "font=" + Families.first();
      if (Format.fontPointSize() > 0 && Format.fontPointSize() != Document.defaultFont().pointSizeF())
        Formats << QString("size=%1").arg(Format.fontPointSize());
      if (Format.hasProperty(QTextFormat::ForegroundBrush))
        Formats << "color=" + Color(Format.foreground());
      if (Format.hasProperty(QTextFormat::BackgroundBrush))
        Formats << "back=" + Color(Format.background());
      if (Format.isAnchor())
        Formats << "href=" + Format.anchorHref();
      Text += Formats.isEmpty() ? Fragment.text() : "<" + Formats.join(' ') + ">" + Fragment.text() + "</>";
    }
    Blocks << Text;
  }
  return Blocks.join('|');
}

QString Read(const QByteArray& RTF)
{
  TRichDocument Document;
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
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  Image.save(&Buffer, "PNG");
  return Png.toHex();
}

struct TSample
{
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
  {"UnicodeWithItsStandIns",
   "{\\rtf1\\uc1 \\u8364? and \\u-10179?\\u-8694? \\u1078\\'3f! and \\uc2\\u8364 xyz}", "€ and 😊 ж! and €z"},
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
  {"APictureOfAKindItCannotShow", "{\\rtf1 a{\\pict\\wmetafile8\\picw10\\pich10 0102030405}b}", "ab"},
  {"CutShort", "{\\rtf1 abc {\\b bold", "abc <b>bold</>"},
  {"AStrayClosingBraceEndsTheText", "{\\rtf1 abc} def", "abc"},
};

class RTFSamples : public ::testing::TestWithParam<TSample>
{
};

TEST_P(RTFSamples, ReadAsTheDocumentShowsThem)
{
  EXPECT_EQ(Read(GetParam().RTF), QString::fromUtf8(GetParam().Described));
}

INSTANTIATE_TEST_SUITE_P(RTFCodec, RTFSamples, ::testing::ValuesIn(Samples),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RTFCodec, BytesThatAreNoRTFLeaveTheDocumentAsItWas)
{
  for (const char* Bytes : {"", "plain text", "<html><b>x</b></html>", "{\\rt", "rtf1 {"})
  {
    TRichDocument Document;
    Document.setPlainText("kept");
    EXPECT_FALSE(RTFToDocument(Bytes, Document)) << Bytes;
    EXPECT_EQ(Document.toPlainText(), "kept");
  }
}

TEST(RTFCodec, GroupsNestedBeyondAnyWriterKeepTheirText)
{
  const QByteArray Deep = QByteArray(5000, '{') + "\\b x" + QByteArray(5000, '}');
  EXPECT_EQ(Read("{\\rtf1 a" + Deep + " b\\par}"), "a<b>x</> b");
}

TEST(RTFCodec, PicturesComeInAsResourcesWithinTheLimits)
{
  const QByteArray Small = PngHex(Picture(3, 2, Qt::red));
  TRichDocument Document;
  ASSERT_TRUE(RTFToDocument("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw3\\pich2\\picwgoal450\\pichgoal300\n" + Small +
                              "}}{\\nonshppict{\\pict\\wmetafile8 0102}}b}",
                            Document));
  EXPECT_EQ(Describe(Document), "a[picture 30x20 of 3x2]b");
  // As binary data, scaled.
  QByteArray Png = QByteArray::fromHex(Small);
  TRichDocument Binary;
  ASSERT_TRUE(RTFToDocument("{\\rtf1 {\\pict\\pngblip\\picscalex200\\picscaley50\\bin" + QByteArray::number(Png.size()) +
                              " " + Png + "}}",
                            Binary));
  EXPECT_EQ(Describe(Binary), "[picture 6x1 of 3x2]");
  // A picture wider than a document takes is left out.
  const QByteArray Wide = PngHex(Picture(TRichDocument::MaxPictureSide + 1, 1, Qt::blue));
  EXPECT_EQ(Read("{\\rtf1 a{\\pict\\pngblip " + Wide + "}b}"), "ab");
}

// A document with everything the codec carries.
void FillDocument(TRichDocument& Document)
{
  Document.addResource(QTextDocument::ImageResource, QUrl("mem:logo"), Picture(4, 3, Qt::green));
  QTextCursor Cursor(&Document);
  QTextCharFormat Bold;
  Bold.setFontWeight(QFont::Bold);
  Cursor.insertText("Plain ");
  Cursor.insertText("bold", Bold);
  QTextCharFormat Mixed;
  Mixed.setFontItalic(true);
  Mixed.setFontUnderline(true);
  Mixed.setFontStrikeOut(true);
  Mixed.setFontFamilies({"Courier New"});
  Mixed.setFontPointSize(15.5);
  Mixed.setForeground(QColor("#123456"));
  Mixed.setBackground(QColor("#ffee00"));
  Cursor.insertText(" mixed", Mixed);
  QTextCharFormat Raised;
  Raised.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
  Cursor.insertText("2", Raised);
  Cursor.insertText(QString::fromUtf8(" {braces} back\\slash\ttab\u2028line ж € 😊 \u00a0"), QTextCharFormat());

  QTextBlockFormat Centred;
  Centred.setAlignment(Qt::AlignHCenter);
  Cursor.insertBlock(Centred, QTextCharFormat());
  QTextCharFormat Link;
  Link.setAnchor(true);
  Link.setAnchorHref(QString::fromUtf8("zelk://C:\\Vaults\\жx y.zdb/notes/7"));
  Cursor.insertText("a link", Link);
  Link.setFontWeight(QFont::Bold);
  Cursor.insertText(" in bold", Link);
  Cursor.insertText(" and ", QTextCharFormat());
  QTextImageFormat Logo;
  Logo.setName("mem:logo");
  Logo.setWidth(8);
  Logo.setHeight(6);
  Cursor.insertImage(Logo);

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
  for (auto It = Read.begin().next().begin(); !It.atEnd(); ++It)
    if (It.fragment().charFormat().isImageFormat())
      Logo = Read.resource(QTextDocument::ImageResource, QUrl(It.fragment().charFormat().toImageFormat().name()))
               .value<QImage>();
  ASSERT_EQ(Logo.size(), QSize(4, 3));
  EXPECT_EQ(Logo.pixelColor(3, 2), QColor(Qt::green));
  // Written again, the same bytes.
  EXPECT_EQ(DocumentToRTF(Read), RTF);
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
    EXPECT_EQ(DocumentToRTF(ReadAgain), Again) << Case.what;
  }
}

TEST(RTFCodec, ALinkIsWrittenAsTheFieldTheTabsLinkFinderReads)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  QTextCharFormat Link;
  Link.setAnchor(true);
  Link.setAnchorHref(QString::fromUtf8("zelk://V\\ä/notes/7?q=\"x\""));
  Cursor.insertText("Note", Link);
  const QByteArray RTF = DocumentToRTF(Document);
  // The target's backslash doubled for the field and again for RTF; a quote, which would end
  // the target, as %22.
  EXPECT_TRUE(
    RTF.contains("{\\field{\\*\\fldinst HYPERLINK \"zelk://V\\\\\\\\\\u228 ?/notes/7?q=%22x%22\"}{\\fldrslt \\plain \\f"))
    << RTF.constData();
  EXPECT_EQ(Read(RTF), QString::fromUtf8("<href=zelk://V\\ä/notes/7?q=%22x%22>Note</>"));
}

TEST(RTFCodec, ListItemsKeepTheirMarksAsText)
{
  TRichDocument Document;
  QTextCursor Cursor(&Document);
  Cursor.createList(QTextListFormat::ListDisc);
  Cursor.insertText("one");
  Cursor.insertBlock();
  Cursor.insertText("two");
  Cursor.insertBlock(QTextBlockFormat());
  Cursor.createList(QTextListFormat::ListDecimal);
  Cursor.insertText("first");
  EXPECT_EQ(Read(DocumentToRTF(Document)), QString::fromUtf8("•\tone|•\ttwo|1.\tfirst"));
}
}
