#include "foundation/text/XMLPullReader.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "XMLParts.h"

namespace
{
std::string S(const QString& text)
{
  return text.toStdString();
}

// The parts of a text read whole, and read in pieces of Size characters with Ahead read ahead.
QString Parts(const QString& text)
{
  TXMLPullReader reader(text);
  return ZelkTest::XMLParts(reader);
}

QString PartsInPieces(const QString& text, qsizetype size, qsizetype ahead = 64 * 1024)
{
  return ZelkTest::XMLParts(*ZelkTest::XMLReaderInPieces(text, size, ahead));
}

TEST(XMLPullReaderTest, PartsComeInTextOrderWithTheirDepth)
{
  EXPECT_EQ(S(Parts("<?xml version=\"1.0\" encoding='utf-8'?>\n<!DOCTYPE r>\n<!-- top -->"
                    "<r a=\"1\">\n  <e/>\n  <t>x &amp; y</t><![CDATA[<raw>]]><?pi d=\"v\"?></r>")),
            "1 pi xml=version=\"1.0\" encoding='utf-8' @version=1.0 @encoding=utf-8\n"
            "1 doctype =r\n"
            "1 comment = top \n"
            "1 start r= @a=1\n"
            "2 start e=\n"
            "2 end e=\n"  // an empty element starts and ends
            "2 start t=\n"
            "3 text =x & y\n"
            "2 end t=\n"
            "2 cdata =<raw>\n"
            "2 pi pi=d=\"v\" @d=v\n"
            "1 end r=\n");
}

TEST(XMLPullReaderTest, LooseTextsReadAsTheDocumentReadsThem)
{
  struct Case
  {
    const char* Text;
    const char* Parts;
  };
  const Case cases[] = {
    // Several top-level elements, and text between them is skipped.
    {"<a/>junk<b/>", "1 start a=\n1 end a=\n1 start b=\n1 end b=\n"},
    // Unquoted values, a name without a value, a missing closing quote, a doubled quote.
    {"<a x=1 flag y=\"2\" z='it''s'/>", "1 start a= @x=1 @y=2 @z=it's\n1 end a=\n"},
    {"<a x=\"open/>", "1 start a= @x=open/>\n1 end a=\n"},
    // Unknown references stay, short numeric ones are decoded, CR LF becomes LF.
    {"<a>&nbsp;&#65;&#x42;\r\n</a>", "1 start a=\n2 text =&nbsp;AB\n\n1 end a=\n"},
    // Another element's end tag and a "<" without a name are text, joined with what follows.
    {"<a>one</b>two < three</a>", "1 start a=\n2 text =one</b>two  three\n1 end a=\n"},
    // White space alone is no text; a comment ends a text.
    {"<a> \r\n\t<!--c-->x<!--d-->y</a>", "1 start a=\n2 comment =c\n2 text =x\n2 comment =d\n2 text =y\n1 end a=\n"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(S(Parts(c.Text)), c.Parts);
  }
}

TEST(XMLPullReaderTest, AMissingEndTagFailsAfterWhatWasReadBeforeIt)
{
  EXPECT_EQ(S(Parts("<r><a>kept text")),
            "1 start r=\n2 start a=\n3 text =kept text\nerror: Tag </a> not found\r\nText: <a>kept text");
  // Cut off inside a start tag, the element ends there; its parent still lacks its end tag.
  EXPECT_EQ(S(Parts("<r><b x=1")),
            "1 start r=\n2 start b= @x=1\n2 end b=\nerror: Tag </r> not found\r\nText: <r><b x=1");
  // The deepest nesting allowed is read up to the missing end tags; one level more fails at once.
  EXPECT_TRUE(Parts(QString("<a>").repeated(TXMLDocument::MaxDepth)).endsWith("Text: <a>"));
  EXPECT_TRUE(
    Parts(QString("<a>").repeated(TXMLDocument::MaxDepth + 1)).endsWith("error: XML nested deeper than 1000 levels"));
}

TEST(XMLPullReaderTest, AnElementsTextIsThatOfItsDocumentNode)
{
  struct Case
  {
    const char* Text;
    const char* ElementText;
  };
  const Case cases[] = {
    {"<e>x<b>nested</b>y</e>", "x"}, {"<e><b>nested</b>y</e>", "y"},
    {"<e><![CDATA[c]]>t</e>", "c"},  {"<e>t1<!--x-->t2</e>", "t1"},
    {"<e><![CDATA[]]>t</e>", ""},  // an empty CDATA section is the first text all the same
    {"<e>  <b/>  </e>", ""},         {"<e/>", ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Text);
    TXMLDocument document;
    document.LoadFromXML(QString(c.Text) + "<after/>");
    EXPECT_EQ(S(document.DocumentElement()->Text()), c.ElementText);
    TXMLPullReader reader(QString(c.Text) + "<after/>");
    ASSERT_EQ(reader.ReadNext(), TXMLPullReader::tkStartElement);
    EXPECT_EQ(S(reader.ReadElementText()), c.ElementText);
    // It stops at the element's own end.
    EXPECT_EQ(reader.Token(), TXMLPullReader::tkEndElement);
    EXPECT_EQ(S(reader.Name()), "e");
    ASSERT_EQ(reader.ReadNext(), TXMLPullReader::tkStartElement);
    EXPECT_EQ(S(reader.Name()), "after");
  }
}

TEST(XMLPullReaderTest, SkippingAnElementPassesOverItsWholeContent)
{
  TXMLPullReader reader(QStringLiteral("<r><a><a><b/></a>t</a><c/></r>"));
  reader.ReadNext();
  reader.ReadNext();
  reader.SkipElement();
  EXPECT_EQ(reader.Token(), TXMLPullReader::tkEndElement);
  EXPECT_EQ(reader.Depth(), 2);
  reader.ReadNext();
  EXPECT_EQ(S(reader.Name()), "c");
}

TEST(XMLPullReaderTest, StreamsDecodeAsDocumentsDo)
{
  QByteArray bytes = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a v=\"caf\xe9\">\x80</a>";
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TXMLPullReader reader(buffer);
  reader.ReadNext();
  reader.ReadNext();
  EXPECT_EQ(reader.Attribute(QStringLiteral("v")), QStringLiteral("caf\u00e9"));
  EXPECT_TRUE(reader.Attribute(QStringLiteral("missing")).isNull());
  reader.ReadNext();
  EXPECT_EQ(reader.Text(), QStringLiteral("\u20ac"));
}

// Text given in pieces gives the parts of the whole text wherever the pieces and what the
// reader reads ahead end: inside names, quoted values, references, CR LF, comments, CDATA and
// end tags, and inside parts longer than all it reads ahead at first.
TEST(XMLPullReaderTest, TextGivenInPiecesReadsAsTheWholeText)
{
  const QStringList fragments = {
    "<e a=\"x>y\" b='q''q' c=1 flag/>", "<t>one &amp; two &#x42;&#65;\r\nthree</t>", "<!-- a > comment -->",
    "<![CDATA[<raw> ]] > ]]>", "<?pi d=\"v\"?>", "<u>before</other>after < loose</u>", "<w>  \r\n\t</w>",
    "<long>" + QString("text of a long element ").repeated(3000) + "</long>",
    "<v value=\"" + QString("attribute ").repeated(7000) + "\"/>", "<deep><er><est>x</est></er></deep>"};
  QString sound = "<?xml version=\"1.0\"?>\n<!DOCTYPE r>\n<r>";
  for (int i = 0; i < 30; ++i)
    sound += fragments[i % fragments.size()];
  const QString whole = sound + "</r>\n<after/>";
  struct Case
  {
    const char* What;
    QString Text;
  };
  for (const Case& c : {Case{"whole", whole}, Case{"an end tag missing at the end", sound + "<open>text"},
                        Case{"cut inside a start tag", sound + "<e a=\"x"}})
  {
    const QString expected = Parts(c.Text);
    for (const qsizetype size : {1, 3, 7, 4093, 65537})
      for (const qsizetype ahead : {1, 5, 64 * 1024})
      {
        SCOPED_TRACE(std::string(c.What) + " in pieces of " + std::to_string(size) + ", " + std::to_string(ahead) +
                     " read ahead");
        ASSERT_EQ(S(PartsInPieces(c.Text, size, ahead)), S(expected));
      }
  }
  EXPECT_TRUE(Parts(sound + "<open>text").endsWith("error: Tag </open> not found\r\nText: <open>text"));
  EXPECT_EQ(S(PartsInPieces(QString(), 5)), "");
}

TEST(XMLPullReaderTest, OnlyUTF8TextsReadAsUTF8)
{
  struct Case
  {
    QByteArray Head;
    bool UTF8;
  };
  for (const Case& c : {Case{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", true}, Case{"<r/>", true},
                        Case{"\xEF\xBB\xBF<r/>", true}, Case{"<?xml version='1.0' encoding='windows-1252'?>", false},
                        Case{"\xFF\xFE<\0r\0/\0>\0", false}})
  {
    SCOPED_TRACE(c.Head.toStdString());
    EXPECT_EQ(TXMLPullReader::ReadsAsUTF8(c.Head), c.UTF8);
  }
}
}
