/*
 * Loads XML text, checks the resulting tree through a dump with one line per node, and writes the
 * tree back to compare it character by character. A document holds both a text and nodes, and
 * whichever changed last is what the next write takes, so many tests set a text, change a node or
 * clear the modified flag before saving. Reading is lenient about malformed markup but throws for
 * a missing end tag, too deep nesting, undecodable bytes and oversized files. The last tests build
 * a single element from a pull reader and compare it with the one a whole document gives.
 */
#include "foundation/text/XMLDocument.h"

#include "foundation/text/Charsets.h"
#include "foundation/text/XMLPullReader.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <functional>

namespace
{
// Gives UTF-8 that compares directly with the char literals in the tables and that a failure
// message can print.
std::string S(const QString& text)
{
  return text.toStdString();
}

// The caller owns the document, and the nodes belong to it. A node taken from a temporary document
// may therefore be used only within the same expression.
std::unique_ptr<TXMLDocument> Load(const QString& text)
{
  auto doc = std::make_unique<TXMLDocument>();
  doc->LoadFromXML(text);
  return doc;
}

// Takes the document by non-const reference because writing to a stream also activates it: a text
// not yet read is parsed first, and that can throw.
QByteArray Save(TXMLDocument& doc)
{
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  doc.SaveToStream(buffer);
  return buffer.data();
}

std::unique_ptr<TXMLDocument> LoadBytes(const QByteArray& bytes)
{
  // QBuffer wants a pointer to an array it may change and reads from that array without copying
  // it, so the local copy has to stay alive until the load is done.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  auto doc = std::make_unique<TXMLDocument>();
  doc->LoadFromStream(buffer);
  return doc;
}

// Every node's type, name, text and attributes, depth first, one line each.
QString Describe(const TXMLNodeList& list, int level = 0)
{
  QString out;
  for (const auto& node : list)
  {
    // The node type is printed as a number: 1 element, 3 text, 4 CDATA, 7 instruction, 8 comment,
    // 10 document type. An element's own text is left out, since its children are listed below it.
    out += QString(level * 2, u' ') + QString::number(node->NodeType()) + u' ' + node->NodeName() + u'=' +
           (node->NodeType() == ntElement ? QString() : node->Text()) + u'\n';
    // Attributes are indented by one blank more than their node and children by two, so the two
    // cannot be confused in the expected dumps.
    if (node->HasAttributeNodes())
      for (const auto& attribute : node->AttributeNodes())
        out += QString(level * 2 + 1, u' ') + u'@' + attribute->NodeName() + u'=' + attribute->Text() + u'\n';
    if (node->HasChildNodes())
      out += Describe(node->ChildNodes(), level + 1);
  }
  return out;
}

QString ErrorOf(const QString& text)
{
  TXMLDocument doc;
  try
  {
    doc.LoadFromXML(text);
  }
  catch (const EXMLException& e)
  {
    return e.Message();
  }
  // A text that loads without an exception yields this marker, which then shows up as a plain
  // mismatch with the expected message.
  return QStringLiteral("(no error)");
}

// ---- writing ----

TEST(XMLWriterTest, NestedElementsGoOnTabIndentedLinesAndTextStaysOnItsLine)
{
  struct Case
  {
    const char* Read;
    const char* Written;
  };
  // The first child of the document element follows its start tag on the same line, while a nested
  // element breaks the line after its own start tag. A CDATA section gets no indentation. The
  // writer puts one blank on each side of a comment's text, so the text " c " comes out with two.
  const Case cases[] = {
    {"<?xml version=\"1.0\"?>\n<r>\n  <a>text</a>\n  <b/>\n</r>",
     "<?xml version=\"1.0\"?><r>\t<a>text</a>\r\n\t<b/>\r\n</r>"},
    {"<r><a><b/><c>x</c></a><d k=\"v\"/></r>",
     "<r>\t<a>\r\n\t\t<b/>\r\n\t\t<c>x</c>\r\n\t</a>\r\n\t<d k=\"v\"/>\r\n</r>"},
    {"<p>x<b>y</b> z </p>", "<p>x<b>y</b> z </p>"},                       // any text child: one line
    {"<r><a><!-- c --></a><a><b/><!--c--></a></r>",                       // a lone comment stays inline
     "<r>\t<a><!--  c  --></a>\r\n\t<a>\r\n\t\t<b/>\r\n\t\t<!-- c -->\r\n\t</a>\r\n</r>"},
    {"<r><![CDATA[a<b]]></r>", "<r><![CDATA[a<b]]></r>"},
    {"<r><a/><![CDATA[x]]><?pi d?></r>", "<r>\t<a/>\r\n<![CDATA[x]]>\t<?pi d?>\r\n</r>"},
    {"<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "<!DOCTYPE r SYSTEM \"r.dtd\"><r/>"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Read);
    // SaveToXML writes from the nodes, so nothing of the layout that was read survives, even in an
    // unchanged document.
    EXPECT_EQ(S(Load(c.Read)->SaveToXML()), c.Written);
  }
}

TEST(XMLWriterTest, StreamsEndEveryLineWithCRLF)
{
  auto doc = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>t&amp;u</a><b/></r>");
  doc->SetModified(false);  // write the nodes, not the text as it was read
  // A stream gets a CR LF after the last tag as well, which the result of SaveToXML does not have.
  EXPECT_EQ(Save(*doc), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\t<a>t&amp;u</a>\r\n\t<b/>\r\n</r>\r\n"));
}

TEST(XMLWriterTest, ValuesAreEscapedAndQuoted)
{
  struct Case
  {
    QString Value;
    const char* Attribute;  // as written inside <e .../>
    const char* Text;       // as written inside <e>...</e>
  };
  // An attribute goes between double quotes unless its value holds a double quote and no
  // apostrophe; then single quotes are used. Double quotes inside are escaped either way. Control
  // characters are dropped except TAB, LF and CR.
  const Case cases[] = {
    {"a&b<c>d", "v=\"a&amp;b&lt;c&gt;d\"", "a&amp;b&lt;c&gt;d"},
    {"say \"hi\"", "v='say &quot;hi&quot;'", "say &quot;hi&quot;"},
    {"it's \"hi\"", "v=\"it's &quot;hi&quot;\"", "it's &quot;hi&quot;"},
    {"it's caf\u00e9 \U0001F600", "v=\"it's caf\u00e9 \U0001F600\"", "it's caf\u00e9 \U0001F600"},
    {QString("a\x01" "b\x1f" "c"), "v=\"abc\"", "abc"},
    {"a\tb\nc", "v=\"a\tb\nc\"", "a\tb\nc"},
    {"a\r\nb\rc", "v=\"a\r\nb\rc\"", "a\r\nb\rc"},
    {" \t", "v=\" \t\"", "&#32;&#9;"},  // a text of white space alone would not be read again
    {QString(" \x01\t"), "v=\" \t\"", "&#32;&#9;"},  // nor would one once its control characters go
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(S(c.Value));
    TXMLDocument doc;
    // Asking an empty list for a name creates the element, so no separate step is needed to build
    // the document.
    TXMLNode* e = doc.ChildNodes().Nodes("e");
    e->SetAttribute("v", c.Value);
    EXPECT_EQ(S(doc.SaveToXML()), QString("<e %1/>").arg(QString::fromUtf8(c.Attribute)).toStdString());
    // Without its attribute the element shows the text form alone, so both columns can be checked
    // on one node.
    e->AttributeNodes().Clear();
    e->SetText(c.Value);
    EXPECT_EQ(S(doc.SaveToXML()), QString("<e>%1</e>").arg(QString::fromUtf8(c.Text)).toStdString());
  }
}

// ---- reading ----

TEST(XMLReaderTest, NodesKeepWhatTheTextSays)
{
  // The sample mixes what has to be kept with what may go: attributes stay in written order (b
  // before a) and blanks around a text stay, while line breaks and blanks between tags leave no
  // node and CR LF in a text becomes LF.
  auto doc = Load(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- first -->\r\n"
    "<r b='2' a=\"1\">\r\n"
    "  <t> t&amp;u &#228;&#x3A9; </t>\r\n"
    "  <m>x<i>y</i>z</m>\r\n"
    "  <c><![CDATA[<raw & kept>]]>after</c>\r\n"
    "  <l>one\r\ntwo</l>\r\n"
    "  <?target k=\"v\" bare other='w'?>\r\n"
    "</r>");
  EXPECT_EQ(S(doc->Version()), "1.0");
  EXPECT_EQ(S(doc->Encoding()), "UTF-8");
  // An instruction keeps its text whole and also offers the pairs in it as attributes. The word
  // "bare" has no value, so it appears in the text but not among the attributes.
  EXPECT_EQ(S(Describe(doc->ChildNodes())),
            "7 xml=version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"\n"
            " @version=1.0\n"
            " @encoding=UTF-8\n"
            " @standalone=yes\n"
            "8 #comment= first \n"
            "1 r=\n"
            " @b=2\n"
            " @a=1\n"
            "  1 t=\n"
            "    3 #text= t&u \u00e4\u03a9 \n"
            "  1 m=\n"
            "    3 #text=x\n"
            "    1 i=\n"
            "      3 #text=y\n"
            "    3 #text=z\n"
            "  1 c=\n"
            "    4 #cdata-section=<raw & kept>\n"
            "    3 #text=after\n"
            "  1 l=\n"
            "    3 #text=one\ntwo\n"
            "  7 target=k=\"v\" bare other='w'\n"
            "   @k=v\n"
            "   @other=w\n");
  TXMLNode* r = doc->DocumentElement();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(S(r->ChildValues("m")), "x");  // the first text child, not all text
  // A CDATA section counts as a text child here, so it wins over the "after" that follows it.
  EXPECT_EQ(S(r->ChildValues("c")), "<raw & kept>");
  // A missing child, like the missing attribute below, reads as an empty text and not as an error.
  EXPECT_EQ(S(r->ChildValues("missing")), "");
  EXPECT_EQ(S(r->GetAttribute("a")), "1");
  EXPECT_EQ(S(r->GetAttribute("z")), "");
  EXPECT_EQ(S(r->ChildNodes().Nodes(0)->ParentNode()->NodeName()), "r");
  EXPECT_EQ(r->OwnerDocument(), doc.get());
}

TEST(XMLReaderTest, DocumentTypeOnlyNamingItsDefinitionIsKept)
{
  auto doc = Load("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"><plist version=\"1.0\"/>");
  // The document type is a node of its own beside the element, and DocumentElement has to pass
  // over it.
  ASSERT_EQ(doc->ChildNodes().Count(), 2);
  EXPECT_EQ(doc->ChildNodes().Nodes(0)->NodeType(), ntDocType);
  EXPECT_EQ(S(doc->ChildNodes().Nodes(0)->Text()),
            "plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
  EXPECT_EQ(S(doc->DocumentElement()->NodeName()), "plist");
}

TEST(XMLReaderTest, EmptyTextIsAnEmptyDocument)
{
  for (const char* text : {"", "  \r\n"})
  {
    // A text without any markup loads without an exception and leaves the document active, so
    // callers have to check DocumentElement for null.
    auto doc = Load(text);
    EXPECT_EQ(doc->ChildNodes().Count(), 0);
    EXPECT_EQ(doc->DocumentElement(), nullptr);
    EXPECT_TRUE(doc->Active());
  }
}

// Peers and servers send text that is not well-formed XML; it is read the lenient way,
// and nothing a document type declares is expanded.
TEST(XMLReaderTest, MalformedTextsAreReadLeniently)
{
  struct Case
  {
    QString Read;
    const char* Tree;     // Describe of the nodes read
    const char* Written;  // SaveToXML of them; null: not checked
  };
  // Tree shows what the reader made of the text and Written how the writer then repairs it. An
  // unknown reference, for example, stays as &nbsp; in the node and is written as &amp;nbsp;, so
  // it reads back as the same characters. The limit on numeric references shows in one row:
  // &#9999; becomes U+270F, while &#10000; has a fifth digit and stays as text.
  const Case cases[] = {
    // unquoted, single-quoted, a name without a value, blanks around "="
    {"<r x=1 y='2' bare z = \"3\"/>", "1 r=\n @x=1\n @y=2\n @z=3\n", "<r x=\"1\" y=\"2\" z=\"3\"/>"},
    {"<r>t&amp;u</r>", "1 r=\n  3 #text=t&u\n", "<r>t&amp;u</r>"},
    // unknown names, a lone "&", ";" too near or missing
    {"<r>&nbsp;a & b&c;&amp</r>", "1 r=\n  3 #text=&nbsp;a & b&c;&amp\n", "<r>&amp;nbsp;a &amp; b&amp;c;&amp;amp</r>"},
    // numeric references: at most four decimal or three hexadecimal digits (";" within six)
    {"<r a=\"&#65;&#9999;&#10000;&#x41;&#xFFF;&#x1000;&#X41;&#-1;&#x;&#;&#1a;\" "
     "b=\"&apos;&quot;&lt;&gt;&AMP;\"/>",
     "1 r=\n @a=A\u270f&#10000;A\u0fff&#x1000;&#X41;&#-1;&#x;&#;&#1a;\n @b='\"<>&AMP;\n", nullptr},
    // text outside elements, several top-level elements, end tags of nothing
    {"junk </x><r/> more <s>t</s></r> tail", "1 r=\n1 s=\n  3 #text=t\n", "<r/><s>t</s>"},
    // cut off inside the start tag
    {"<r a=\"1\" b", "1 r=\n @a=1\n", "<r a=\"1\"/>"},
    {"<r a=\"x/>", "1 r=\n @a=x/>\n", nullptr},
    {"<r", "1 r=\n", nullptr},
    // line breaks: CR LF becomes LF, a lone CR, LF and TAB stay, in values and texts
    {"<r a=\"x\r\ny\tz\nw\rv\">a\r\nb\rc\td</r>", "1 r=\n @a=x\ny\tz\nw\rv\n  3 #text=a\nb\rc\td\n",
     "<r a=\"x\ny\tz\nw\rv\">a\nb\rc\td</r>"},
    // a document type is kept up to its first ">", the rest skipped as text
    {"<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>", "10 =r [<!ENTITY x \"y\"\n1 r=\n  3 #text=&x;\n", nullptr},
    {"<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>&x;</r>",
     "10 =r SYSTEM \"file:///etc/passwd\"\n1 r=\n  3 #text=&x;\n", nullptr},
    // "<" starting no name is dropped; an end tag of another element is text; both
    // leave one text
    {"<r>a < b <> c</r>", "1 r=\n  3 #text=a  b > c\n", "<r>a  b &gt; c</r>"},
    {"<r> <>b<!--c--> <</r>", "1 r=\n  3 #text= >b\n  8 #comment=c\n", nullptr},
    {"<r>x</b>y</r\t>", "1 r=\n  3 #text=x</b>y\n", "<r>x&lt;/b&gt;y</r>"},
    // a stray character in a start tag is passed over
    {"<r =x a=\"1\"/>", "1 r=\n @a=1\n", nullptr},
    // a doubled quote stands for one; references are decoded after
    {"<r a=\"say \"\"hi\"\"\" b='it''s' c=\"&quot;&quot;\"/>", "1 r=\n @a=say \"hi\"\n @b=it's\n @c=\"\"\n",
     "<r a='say &quot;hi&quot;' b=\"it's\" c='&quot;&quot;'/>"},
    // comments, CDATA and instructions at top level; without a terminator they are lost
    {"<!--c--><![CDATA[d]]><?p q=1 r=\"2\"?><r/><!-- x", "8 #comment=c\n4 #cdata-section=d\n7 p=q=1 r=\"2\"\n @q=1\n @r=2\n1 r=\n",
     nullptr},
    {"<r/><?p x", "1 r=\n", nullptr},
    {"<r/><![CDATA[x", "1 r=\n", nullptr},
    {"<r/><!DOCTYPE x", "1 r=\n", nullptr},
    // white space alone between tags is dropped; control characters are read
    {"<r> <a/> \r\n <b> </b></r>", "1 r=\n  1 a=\n  1 b=\n", "<r>\t<a/>\r\n\t<b/>\r\n</r>"},
    {"<r>\x01</r>", "1 r=\n  3 #text=\x01\n", "<r></r>"},
    {"text", "", ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(S(c.Read));
    auto doc = Load(c.Read);
    EXPECT_EQ(S(Describe(doc->ChildNodes())), c.Tree);
    // Rows without a written form check the tree alone.
    if (c.Written)
    {
      EXPECT_EQ(S(doc->SaveToXML()), c.Written);
    }
  }
}

TEST(XMLReaderTest, AMissingEndTagNamesTheElementAndKeepsWhatWasRead)
{
  struct Case
  {
    const char* Read;
    const char* Error;
  };
  // The message names the innermost element still open and quotes the text from its start tag on,
  // at most 40 characters: 15 for the item tag and 25 of its value. An end tag counts only with
  // the exact name and nothing but blanks behind it, so "</r y>" and "</rr>" close nothing. In
  // "<r><a" the cut-off tag never opened, so r is the one named.
  const Case cases[] = {
    {"<r><a>x</r>", "Tag </a> not found\r\nText: <a>x</r>"},
    {"<r>\n <item name=\"1\">value text that runs on and on and on",
     "Tag </item> not found\r\nText: <item name=\"1\">value text that runs on a"},
    {"<r><a></b></r>", "Tag </a> not found\r\nText: <a></b></r>"},
    {"<r>x</r y>", "Tag </r> not found\r\nText: <r>x</r y>"},
    {"<r>x</rr>", "Tag </r> not found\r\nText: <r>x</rr>"},
    {"<r><a", "Tag </r> not found\r\nText: <r><a"},  // cut off inside a nested start tag
    {"<r><!-- x</r>", "Tag </r> not found\r\nText: <r><!-- x</r>"},
    {"<r><?p x</r>", "Tag </r> not found\r\nText: <r><?p x</r>"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Read);
    EXPECT_EQ(S(ErrorOf(c.Read)), c.Error);
  }

  TXMLDocument doc;
  // The exception does not empty the document: both a and the unfinished b stay below r, which
  // gives the count of 2.
  EXPECT_THROW(doc.LoadFromXML("<r><a/><b>x"), EXMLException);
  ASSERT_NE(doc.DocumentElement(), nullptr);
  EXPECT_EQ(doc.DocumentElement()->ChildNodes().Count(), 2);
}

TEST(XMLReaderTest, NestingUpToTheLimitIsRead)
{
  // Exactly as many elements inside one another as the limit allows, each closed properly, so that
  // depth alone decides the outcome.
  const QString text = QStringLiteral("<a>").repeated(TXMLDocument::MaxDepth) + QStringLiteral("</a>").repeated(TXMLDocument::MaxDepth);
  auto doc = Load(text);
  int depth = 0;
  // Goes down along the first children; each level holds a single element, so the number of steps
  // is the depth of the tree.
  for (TXMLNode* node = doc->DocumentElement(); node; node = node->HasChildNodes() ? node->ChildNodes().Nodes(0) : nullptr)
    ++depth;
  EXPECT_EQ(depth, TXMLDocument::MaxDepth);
  // One more element around the same text goes past the limit.
  EXPECT_THROW(Load("<r>" + text + "</r>"), EXMLException);
  // A very long run of start tags has to end in the exception too and not in a crash.
  EXPECT_THROW(Load(QStringLiteral("<a>").repeated(100000)), EXMLException);
  // Elements closed on the way do not count.
  EXPECT_NO_THROW(Load("<r>" + QStringLiteral("<a></a>").repeated(2 * TXMLDocument::MaxDepth) + "</r>"));
}

// ---- namespaces and lookups ----

TEST(XMLNamespaceTest, EveryResponseOfAPropfindAnswerIsFound)
{
  TXMLDocument doc;
  doc.LoadFromFile(ZelkTest::FixturePath("foundation/text/fixtures/propfind-multistatus.xml"));
  TXMLNode* multistatus = doc.DocumentElement();
  ASSERT_NE(multistatus, nullptr);
  EXPECT_EQ(S(multistatus->NamespaceURI()), "DAV:");

  QStringList hrefs, etags, executables;
  int collections = 0;
  for (const auto& response : multistatus->ChildNodes())
  {
    // Children of the root without an href in this namespace are skipped, so the checks below see
    // complete responses.
    if (!response->ChildNodes().FindNode("href", "DAV:"))
      continue;
    EXPECT_EQ(S(response->NodeName()), "D:response");
    hrefs << response->ChildValues("href");
    // FindNode returns null when nothing matches and the result is used at once here, so a
    // response in the fixture that has an href must also have a propstat.
    TXMLNode* prop = response->ChildNodes().FindNode("propstat", "DAV:")->ChildNodes().FindNode("prop", "DAV:");
    ASSERT_NE(prop, nullptr);
    // getetag is written with another prefix (lp1) bound to the same namespace.
    const TXMLNode* etag = prop->ChildNodes().FindNode("getetag", "DAV:");
    ASSERT_NE(etag, nullptr);
    EXPECT_EQ(S(etag->Prefix()), "lp1");
    etags << etag->Text();
    // Two responses hold a collection inside their resourcetype; the third has the resourcetype
    // without one, so the element itself has to be present in the fixture each time.
    if (prop->ChildNodes().FindNode("resourcetype", "DAV:")->ChildNodes().FindNode("collection", "DAV:"))
      ++collections;
    if (const TXMLNode* executable = prop->ChildNodes().FindNode("executable", "http://apache.org/dav/props/"))
      executables << executable->Text();
    // The same local name in another namespace must not match, otherwise a lookup could pick up a
    // foreign property.
    EXPECT_EQ(prop->ChildNodes().FindNode("executable", "DAV:"), nullptr);
    EXPECT_EQ(S(response->ChildNodes().FindNode("propstat", "DAV:")->ChildValues("status")), "HTTP/1.1 200 OK");
  }
  // References in the file are decoded, so the second path holds a plain "&", while the percent
  // escapes belong to the path and stay.
  EXPECT_EQ(S(hrefs.join(u'|')), "/calendars/|/calendars/notes%20&%20todo.txt|/calendars/work/");
  EXPECT_EQ(etags.size(), 3);
  EXPECT_TRUE(etags[0].startsWith(u'"'));
  EXPECT_EQ(collections, 2);
  EXPECT_EQ(S(executables.join(u'|')), "F");
}

TEST(XMLNamespaceTest, LookupsMatchTheLocalNameAndTheNamespaceIgnoringCase)
{
  // Three children share the local name propstat in different namespaces. D is bound to "dav:" in
  // small letters, so finding it as "DAV:" proves that case is ignored.
  auto doc = Load("<D:multistatus xmlns:D=\"dav:\" xmlns=\"urn:other\">"
                  "<propstat>default namespace</propstat>"
                  "<D:propstat>dav</D:propstat>"
                  "<x:propstat xmlns:x=\"DAV:\">x</x:propstat>"
                  "</D:multistatus>");
  TXMLNodeList& children = doc->DocumentElement()->ChildNodes();
  // The child at index 2 matches this namespace too; the search returns the first match in
  // document order, at index 1.
  EXPECT_EQ(S(children.FindNode("propstat", "DAV:")->Text()), "dav");
  EXPECT_EQ(children.IndexOf("propstat", "DAV:"), 1);
  EXPECT_EQ(S(children.FindNode("propstat", "urn:other")->Text()), "default namespace");
  EXPECT_EQ(S(children.FindNode("propstat")->Text()), "dav");  // the list's default: the parent's namespace
  // An empty namespace switches to comparing the whole node name, prefix included. "D:propstat"
  // then finds the prefixed child and "propstat" the one written without a prefix.
  EXPECT_EQ(S(children.FindNode("D:propstat", "")->Text()), "dav");
  EXPECT_EQ(S(children.FindNode("propstat", "")->Text()), "default namespace");
  EXPECT_EQ(children.FindNode("propstat", "urn:none"), nullptr);
  EXPECT_EQ(children.IndexOf("nothing"), -1);

  TXMLNode* root = doc->DocumentElement();
  EXPECT_EQ(S(root->AttributeNodes().Nodes(0)->NamespaceURI()), "http://www.w3.org/2000/xmlns/");
  EXPECT_EQ(S(children.Nodes(0)->NamespaceURI()), "urn:other");
  EXPECT_EQ(S(children.Nodes(2)->NamespaceURI()), "DAV:");
  // A default namespace applies to elements and not to attributes, so "plain" has none, whereas
  // "q" gets the namespace its prefix is bound to.
  auto attributes = Load("<r xmlns=\"urn:a\" xmlns:p=\"urn:p\" plain=\"1\" p:q=\"2\"/>");
  EXPECT_EQ(S(attributes->DocumentElement()->AttributeNodes().FindNode("plain")->NamespaceURI()), "");
  EXPECT_EQ(S(attributes->DocumentElement()->AttributeNodes().FindNode("q")->NamespaceURI()), "urn:p");
}

TEST(XMLNamespaceTest, ReadingAMissingChildCreatesItWithTheParentsPrefix)
{
  auto doc = Load("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                  "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><D:displayname/></D:prop></D:set></D:propertyupdate>");
  // Nodes with a name finds a child or creates it. All three steps exist in this document, so the
  // text below lands in the displayname that was read and no second one appears.
  TXMLNode* name =
    doc->DocumentElement()->ChildNodes().Nodes("set")->ChildNodes().Nodes("prop")->ChildNodes().Nodes("displayname");
  name->SetText("Ann & Bob <home>");
  // No such child exists, so this call adds one. Looking without changing the document takes
  // FindNode, which returns null instead.
  TXMLNode* created = doc->DocumentElement()->ChildNodes().Nodes("remove");
  EXPECT_EQ(S(created->NodeName()), "D:remove");
  EXPECT_EQ(S(created->NamespaceURI()), "DAV:");
  EXPECT_FALSE(created->HasAttributeNodes());  // the declaration above is in scope
  EXPECT_EQ(S(doc->SaveToXML()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><D:propertyupdate xmlns:D=\"DAV:\">"
                                 "\t<D:set>\r\n\t\t<D:prop>\r\n\t\t\t<D:displayname>Ann &amp; Bob &lt;home&gt;</D:displayname>\r\n"
                                 "\t\t</D:prop>\r\n\t</D:set>\r\n\t<D:remove/>\r\n</D:propertyupdate>");
}

TEST(XMLNamespaceTest, AddChildAppendsAndResolvesPrefixes)
{
  TXMLDocument doc;
  TXMLNode* root = doc.ChildNodes().Nodes("C:calendar-query");
  // The prefix of the root is declared only after the element was created, and the children added
  // below still resolve it.
  root->SetAttribute("xmlns:C", "urn:ietf:params:xml:ns:caldav");
  root->SetAttribute("xmlns:D", "DAV:");
  // A name without a prefix takes over the parent's, which gives C:filter; a name with its own
  // prefix, as in the next line, keeps it.
  TXMLNode* first = root->AddChild("filter");
  TXMLNode* second = root->AddChild("D:prop", 0);
  EXPECT_EQ(root->ChildNodes().IndexOf(first), 0);
  EXPECT_EQ(root->ChildNodes().IndexOf(second), 1);  // the index has no effect
  EXPECT_EQ(S(first->NodeName()), "C:filter");
  EXPECT_EQ(S(first->NamespaceURI()), "urn:ietf:params:xml:ns:caldav");
  EXPECT_EQ(S(second->NamespaceURI()), "DAV:");
  EXPECT_EQ(S(second->AddChild("getetag")->NodeName()), "D:getetag");

  TXMLDocument plain;
  TXMLNode* multistatus = plain.ChildNodes().Nodes("multistatus");
  // With a default namespace there is no prefix to hand down: the child stays plain "response" and
  // gets its namespace from this declaration, which is not repeated in the written text.
  multistatus->SetAttribute("xmlns", "DAV:");
  EXPECT_EQ(S(multistatus->AddChild("response")->NamespaceURI()), "DAV:");
  EXPECT_EQ(S(plain.SaveToXML()), "<multistatus xmlns=\"DAV:\">\t<response/>\r\n</multistatus>");
}

// ---- editing ----

TEST(XMLEditTest, ListsInsertMoveAndDeleteNodes)
{
  auto doc = Load("<r><a><x/></a><b/><c/></r>");
  auto other = Load("<o/>");
  TXMLNodeList& r = doc->DocumentElement()->ChildNodes();
  // The pointer stays valid through the insertion below, because the node itself changes its place
  // and no copy is made.
  TXMLNode* x = r.Nodes(0)->ChildNodes().Nodes(0);

  r.Insert(1, x);  // moved, not copied
  EXPECT_EQ(S(doc->SaveToXML()), "<r>\t<a/>\r\n\t<x/>\r\n\t<b/>\r\n\t<c/>\r\n</r>");
  EXPECT_EQ(x->ParentNode(), doc->DocumentElement());

  // Position -1 appends. Inserting a node that sits in another document takes it out there, so
  // ownership passes over and the node reports its new document.
  other->DocumentElement()->ChildNodes().Insert(-1, r.Nodes("b"));
  EXPECT_EQ(r.FindNode("b"), nullptr);
  EXPECT_EQ(other->DocumentElement()->ChildNodes().Nodes(0)->OwnerDocument(), other.get());

  // Delete returns the index the node had: the list is a, x, c by now, so c was at 2. A name that
  // is not there gives -1 and changes nothing.
  EXPECT_EQ(r.Delete("c"), 2);
  EXPECT_EQ(r.Delete("c"), -1);
  EXPECT_EQ(r.Add(std::make_unique<TXMLNode>(ntComment, QString(), "note")), 2);
  EXPECT_EQ(S(doc->SaveToXML()), "<r>\t<a/>\r\n\t<x/>\r\n\t<!-- note -->\r\n</r>");

  EXPECT_THROW(r.Nodes(3), EXMLException);
  EXPECT_THROW(r.Nodes(-1), EXMLException);
  EXPECT_THROW(r.Insert(5, std::make_unique<TXMLNode>(ntElement, "y")), EXMLException);
  // An element placed below itself would cut the tree off from its document and form a ring, so
  // the list refuses it.
  EXPECT_THROW(r.Nodes(0)->ChildNodes().Insert(-1, doc->DocumentElement()), EXMLException);  // into itself
  // Three nodes minus the one being moved leave two, so the highest valid position for the move is
  // 2.
  EXPECT_THROW(r.Insert(3, r.Nodes(0)), EXMLException);  // past the end once taken out
  // The refused calls have left the list as it was, including the node that was to be moved.
  EXPECT_EQ(r.Count(), 3);
  // An attribute list answers a missing name with null, where a list of children would create the
  // node.
  EXPECT_EQ(doc->DocumentElement()->AttributeNodes().Nodes("missing"), nullptr);
}

TEST(XMLEditTest, TheTextIsRebuiltOnlyAfterAChange)
{
  TXMLDocument doc;
  // The text is only stored here. It is parsed when the document is activated, which is why Active
  // is still false.
  doc.SetXMLText("<r>\r\n  <a>1</a>\r\n</r>");
  EXPECT_FALSE(doc.Active());
  doc.SetActive(true);
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(S(doc.XML().join('|')), "<r>|  <a>1</a>|</r>");  // as read, not reformatted

  doc.DocumentElement()->ChildNodes().Nodes(0)->SetText("1");  // the same value: no change
  EXPECT_FALSE(doc.Modified());
  doc.DocumentElement()->ChildNodes().Nodes(0)->SetText("2");
  EXPECT_TRUE(doc.Modified());
  // After a change the text is built anew from the nodes in the writer's layout, so the line break
  // and the two blanks that were read before the a element are gone.
  EXPECT_EQ(S(doc.XMLText()), "<r>\t<a>2</a>\r\n</r>\r\n");

  doc.DocumentElement()->SetNodeName("s");
  EXPECT_EQ(S(doc.XML().join('|')), "<s>\t<a>2</a>|</s>");

  // Text set from outside deactivates and is parsed again on activation.
  doc.SetXML({"<t/>"});
  EXPECT_FALSE(doc.Active());
  // The nodes of the earlier text remain readable until activation replaces them, so a caller that
  // sets a text and forgets to activate sees old content.
  EXPECT_EQ(S(doc.DocumentElement()->NodeName()), "s");
  doc.SetActive(true);
  EXPECT_EQ(S(doc.DocumentElement()->NodeName()), "t");

  doc.SetModified(false);
  EXPECT_FALSE(doc.Modified());
}

TEST(XMLEditTest, SettingTheTextOfAnElement)
{
  // The three children cover the cases of setting a text: an empty element gains a text node, a
  // lone CDATA section keeps its kind, and in mixed content the text is replaced while the element
  // x stays.
  auto doc = Load("<r><e/><c><![CDATA[old]]></c><m><x/>tail</m></r>");
  TXMLNodeList& r = doc->DocumentElement()->ChildNodes();
  r.Nodes("e")->SetText("new");
  r.Nodes("c")->SetText("still cdata");
  r.Nodes("m")->SetText("changed");
  EXPECT_EQ(S(doc->SaveToXML()), "<r>\t<e>new</e>\r\n\t<c><![CDATA[still cdata]]></c>\r\n\t<m><x/>changed</m>\r\n</r>");
  // The characters "]]>" would end a CDATA section early. ChildValues returns the first text child
  // alone, so the reading below succeeds only if the value comes back as one node and not in
  // pieces.
  r.Nodes("c")->SetText("a]]>b");
  EXPECT_EQ(S(r.Nodes("c")->Text()), "a]]>b");
  EXPECT_EQ(S(Load(doc->SaveToXML())->DocumentElement()->ChildValues("c")), "a]]>b");
}

// ---- streams, files and encodings ----

TEST(XMLStreamTest, AWrittenDocumentReadsBackEqual)
{
  TXMLDocument doc;
  doc.LoadFromXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE vault SYSTEM \"vault.dtd\">"
                  "<vault><?app mode=\"x\"?></vault>");
  TXMLNode* vault = doc.DocumentElement();
  vault->SetAttribute("xmlns:k", "urn:keys");
  // Both kinds of quote appear in this value together with markup characters, so no choice of
  // outer quote works without escaping.
  vault->SetAttribute("title", "Tom's \"vault\" <main> & more");
  vault->SetAttribute("lines", "one\ntwo\tthree");
  TXMLNode* entry = vault->AddChild("k:entry");
  entry->SetAttribute("id", "\u00e9\u20ac\U0001F600");
  entry->AddChild("k:title")->SetText("  spaced & <escaped>  ");
  entry->AddChild("k:note")->SetText("line one\nline two");
  TXMLNode* raw = entry->AddChild("k:raw");
  // The content ends in "]]" directly before the terminator of the section, which the reader must
  // not take for part of it.
  raw->ChildNodes().Add(std::make_unique<TXMLNode>(ntCData, QString(), "<not markup/> & ]]"));
  entry->AddChild("k:empty");
  // White space alone is dropped by the reader between tags, so this text survives only because
  // the writer turns it into references.
  entry->AddChild("k:blank")->SetText(" \r\n");
  vault->AddChild("k:entry")->SetText("second");

  const QByteArray bytes = Save(doc);
  ZelkTest::WriteFile(ZelkTest::ArtifactPath("xml-round-trip.xml"), bytes);
  auto back = LoadBytes(bytes);
  // Comparing the dumps covers node types, names, texts and attributes at every level, while the
  // byte comparison below shows that writing a second time changes nothing.
  EXPECT_EQ(S(Describe(back->ChildNodes())), S(Describe(doc.ChildNodes())));
  back->SetModified(false);  // rebuilt from the nodes read
  EXPECT_EQ(Save(*back), bytes);
}

// Every way of writing a document writes whichever the caller changed last: the text set
// from outside, or the nodes (built in code, or changed after reading). Activation parses
// the text only when it is the newer of the two.
TEST(XMLStreamTest, WritingTakesWhicheverOfTextAndNodesChangedLast)
{
  // Because the layout differs from the writer's, the result tells whether the stored text or the
  // nodes were written.
  const QString read = "<r>\r\n  <a>1</a>\r\n</r>";  // not in the writer's layout
  const auto build = [](TXMLDocument& doc) {
    TXMLNode* r = doc.ChildNodes().Nodes("r");
    r->SetAttribute("k", "v");
    r->AddChild("a")->SetText("1");
  };
  struct Case
  {
    const char* Name;
    std::function<void(TXMLDocument&)> Make;
    const char* Text;   // what XMLText, a stream and a file hold
    // SaveToXML goes by the nodes whatever the state of the text, so this column can differ from
    // Text, as it does for a loaded and unchanged document.
    const char* Nodes;  // SaveToXML; null: not checked (the nodes are not read yet)
  };
  const Case cases[] = {
    {"built in code", build, "<r k=\"v\">\t<a>1</a>\r\n</r>\r\n", "<r k=\"v\">\t<a>1</a>\r\n</r>"},
    {"loaded, then changed",
     [&](TXMLDocument& doc) {
       doc.LoadFromXML(read);
       doc.DocumentElement()->ChildNodes().Nodes("a")->SetText("2");
     },
     "<r>\t<a>2</a>\r\n</r>\r\n", "<r>\t<a>2</a>\r\n</r>"},
    {"loaded, unchanged", [&](TXMLDocument& doc) { doc.LoadFromXML(read); }, "<r>\r\n  <a>1</a>\r\n</r>\r\n",
     "<r>\t<a>1</a>\r\n</r>"},
    {"loaded, deactivated, then changed",
     [&](TXMLDocument& doc) {
       doc.LoadFromXML(read);
       // Deactivating keeps the nodes, so they can still be edited; the change then makes them
       // newer than the text and they are what gets written.
       doc.SetActive(false);
       doc.DocumentElement()->ChildNodes().Nodes("a")->SetText("2");
     },
     "<r>\t<a>2</a>\r\n</r>\r\n", "<r>\t<a>2</a>\r\n</r>"},
    {"loaded, deactivated, unchanged",
     [&](TXMLDocument& doc) {
       doc.LoadFromXML(read);
       doc.SetActive(false);
     },
     "<r>\r\n  <a>1</a>\r\n</r>\r\n", "<r>\t<a>1</a>\r\n</r>"},
    {"text set from outside", [&](TXMLDocument& doc) { doc.SetXMLText(read); }, "<r>\r\n  <a>1</a>\r\n</r>\r\n",
     nullptr},
    {"built, then text set from outside",
     [&](TXMLDocument& doc) {
       build(doc);
       doc.SetXMLText("<t/>");
     },
     "<t/>\r\n", nullptr},
    {"text set from outside, then built",
     [&](TXMLDocument& doc) {
       // This text is never parsed: the nodes built afterwards are newer, so t appears nowhere in
       // the result.
       doc.SetXMLText("<t/>");
       build(doc);
     },
     "<r k=\"v\">\t<a>1</a>\r\n</r>\r\n", "<r k=\"v\">\t<a>1</a>\r\n</r>"},
  };
  struct Route
  {
    const char* Name;
    std::function<QByteArray(TXMLDocument&)> Write;
    bool Activates;  // afterwards the nodes hold what was written
  };
  // XMLText alone does not parse anything, so its row expects no activation. The last row
  // activates first and must give the same bytes, which shows that activation does not count as a
  // change.
  const Route routes[] = {
    {"SaveToStream", [](TXMLDocument& doc) { return Save(doc); }, true},
    {"SaveToFile",
     [](TXMLDocument& doc) {
       ZelkTest::TempDir dir;
       doc.SaveToFile(dir.File("doc.xml"));
       return ZelkTest::ReadFile(dir.File("doc.xml"));
     },
     true},
    {"XMLText", [](TXMLDocument& doc) { return doc.XMLText().toUtf8(); }, false},
    {"activated, then XMLText",
     [](TXMLDocument& doc) {
       doc.SetActive(true);
       return doc.XMLText().toUtf8();
     },
     true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    for (const Route& route : routes)
    {
      SCOPED_TRACE(route.Name);
      // Each pair of case and route gets a new document, because writing can activate it and would
      // colour the next route.
      TXMLDocument doc;
      c.Make(doc);
      const QByteArray written = route.Write(doc);
      EXPECT_EQ(written, QByteArray(c.Text));
      if (route.Activates)
      {
        EXPECT_TRUE(doc.Active());
        // The nodes are compared with those of a fresh document loaded from the written bytes, so
        // text and nodes have to agree after the write.
        EXPECT_EQ(S(Describe(doc.ChildNodes())), S(Describe(Load(QString::fromUtf8(written))->ChildNodes())));
      }
    }
    if (c.Nodes)
    {
      TXMLDocument doc;
      c.Make(doc);
      EXPECT_EQ(S(doc.SaveToXML()), c.Nodes);
    }
  }

  // A text that fails to read stays the text, ahead of the nodes read before the fault.
  TXMLDocument broken;
  EXPECT_THROW(broken.LoadFromXML("<r><a></r>"), EXMLException);
  // The failed load left some nodes behind, but they are incomplete. Writing them would lose the
  // rest of the input, so the text is given back as it came.
  EXPECT_EQ(S(broken.XMLText()), "<r><a></r>\r\n");
  // Writing to a stream activates the document, which parses the same text again and meets the
  // same missing end tag.
  EXPECT_THROW(Save(broken), EXMLException);
}

// The declaration among the nodes, built in code or changed after reading, decides the
// encoding written.
TEST(XMLStreamTest, TheDeclarationAmongTheNodesChoosesTheEncoding)
{
  TXMLDocument built;
  // The declaration is an ordinary instruction node named xml. Adding it first puts it at the
  // start of the output, and its text supplies both the version and the encoding.
  built.ChildNodes().Add(
    std::make_unique<TXMLNode>(ntProcessingInstr, "xml", "version=\"1.0\" encoding=\"windows-1252\""));
  built.ChildNodes().Nodes("r")->SetText("\u00e9");
  // The single byte E9 is é in windows-1252; UTF-8 would have written the two bytes C3 A9.
  EXPECT_EQ(Save(built), QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xe9</r>\r\n"));
  EXPECT_EQ(S(built.Encoding()), "windows-1252");
  EXPECT_EQ(S(built.Version()), "1.0");
  auto changed = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>\u00e9</r>");
  // Replacing the declaration's text is a change to the nodes, so the stored text with its utf-8
  // declaration no longer counts.
  changed->ChildNodes().Nodes(0)->SetText("version=\"1.1\" encoding=\"windows-1252\"");
  EXPECT_EQ(Save(*changed), QByteArray("<?xml version=\"1.1\" encoding=\"windows-1252\"?><r>\xe9</r>\r\n"));
  EXPECT_EQ(S(changed->Version()), "1.1");
}

TEST(XMLStreamTest, WritesUTF8UnlessAnotherEncodingIsDeclared)
{
  const QString text = "\u00e9\u20ac\u0436";  // é € ж: the last is not in windows-1252
  struct Case
  {
    const char* Declaration;
    QByteArray Body;
  };
  // A character the declared encoding lacks is written as a decimal reference: windows-1252 has é
  // and € but not ж, which becomes &#1078;. ISO-8859-5 is the reverse case and has ж as the byte
  // D6, while the other two turn into references.
  const Case cases[] = {
    {"", QByteArray("<r>\xc3\xa9\xe2\x82\xac\xd0\xb6</r>\r\n")},
    {"<?xml version=\"1.0\"?>", QByteArray("<?xml version=\"1.0\"?><r>\xc3\xa9\xe2\x82\xac\xd0\xb6</r>\r\n")},
    {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
     QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xc3\xa9\xe2\x82\xac\xd0\xb6</r>\r\n")},
    {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
     QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\xe9\x80&#1078;</r>\r\n")},
    {"<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?>",
     QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><r>&#233;&#8364;\xd6</r>\r\n")},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Declaration);
    auto doc = Load(QString::fromUtf8(c.Declaration) + "<r/>");
    doc->DocumentElement()->SetText(text);
    const QByteArray bytes = Save(*doc);
    EXPECT_EQ(bytes, c.Body);
    // Whatever mix of bytes and references was written, reading gives the same three characters.
    EXPECT_EQ(S(LoadBytes(bytes)->DocumentElement()->Text()), S(text));
  }
  auto wide = Load("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>");
  // The added character lies beyond U+FFFF and takes two UTF-16 units, so a writer that handles
  // units one by one would show here.
  wide->DocumentElement()->SetText(text + "\U0001F600");
  const QByteArray wideBytes = Save(*wide);
  EXPECT_TRUE(wideBytes.startsWith("\xff\xfe<\0?\0x\0")) << wideBytes.left(8).toHex().toStdString();
  EXPECT_EQ(S(LoadBytes(wideBytes)->DocumentElement()->Text()), S(text + "\U0001F600"));

  auto unknown = Load("<?xml version=\"1.0\" encoding=\"no-such-charset\"?><r/>");
  // The unknown name does no harm while a text is loaded from a string, since nothing is decoded
  // there; it fails when bytes have to be made.
  EXPECT_THROW(Save(*unknown), EXMLException);
}

TEST(XMLStreamTest, ReadingDecodesByMarkDeclarationOrContent)
{
  struct Case
  {
    const char* Name;
    QByteArray Bytes;
    const char* Text;  // of the document element; null: EXMLException
  };
  // A mark or a declaration settles the encoding. Without either, bytes that are not valid UTF-8
  // are read in the 8-bit code page, but with UTF-8 declared they are an error. The UTF-16 bytes
  // contain zeros, so their length is given: 2 for the mark and 2 for each of the 8 characters.
  const Case cases[] = {
    {"UTF-8", "<r>caf\xc3\xa9</r>", "caf\u00e9"},
    {"UTF-8 mark", "\xef\xbb\xbf<r>caf\xc3\xa9</r>", "caf\u00e9"},
    {"UTF-16LE mark", QByteArray("\xff\xfe<\0r\0>\0\xe9\0<\0/\0r\0>\0", 18), "\u00e9"},
    {"8-bit without declaration", "<r>caf\xe9 \x80</r>", "caf\u00e9 \u20ac"},
    {"declared 8-bit", "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><r>\xd6</r>", "\u0436"},
    {"declared UTF-8 that is not", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>caf\xe9</r>", nullptr},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.Name);
    if (c.Text)
    {
      EXPECT_EQ(S(LoadBytes(c.Bytes)->DocumentElement()->Text()), c.Text);
    }
    else
      EXPECT_THROW(LoadBytes(c.Bytes), EXMLException);
  }
  // No bytes at all give an empty document, just as an empty string does.
  EXPECT_EQ(LoadBytes(QByteArray())->ChildNodes().Count(), 0);

  // The undeclared 8-bit case follows the code page setting.
  const QString previous = AnsiCharSet();
  // The setting is shared by the whole process. The text is fetched before the old value is put
  // back, and the comparison comes after that, so a mismatch cannot leave KOI8-U set for later
  // tests.
  SetAnsiCharSet("KOI8-U");
  const QString koi = LoadBytes("<r>\xf7\xc1\xcc\xd8\xd4</r>")->DocumentElement()->Text();
  SetAnsiCharSet(previous);
  EXPECT_EQ(S(koi), "\u0412\u0430\u043b\u044c\u0442");
}

TEST(XMLStreamTest, LineBreaksInValuesReadBackAsLF)
{
  // The writer keeps line breaks as they are and a stream ends every line with CR LF,
  // which the reader folds to LF.
  auto doc = Load("<r/>");
  TXMLNode* r = doc->DocumentElement();
  r->SetAttribute("a", "1\r\n2\r3\n4\t5");
  r->SetText("1\r\n2\r3\n4\t5");
  const QByteArray bytes = Save(*doc);
  // CR LF, a lone CR and a lone LF each come out as one CR LF; the existing pair is not doubled.
  EXPECT_EQ(bytes, QByteArray("<r a=\"1\r\n2\r\n3\r\n4\t5\">1\r\n2\r\n3\r\n4\t5</r>\r\n"));
  auto back = LoadBytes(bytes);
  // The reader folds the pairs to LF, so the kind of line break is lost on the way while the
  // number of breaks is kept.
  EXPECT_EQ(S(back->DocumentElement()->GetAttribute("a")), "1\n2\n3\n4\t5");
  EXPECT_EQ(S(back->DocumentElement()->Text()), "1\n2\n3\n4\t5");
}

// A sequential device that hands out its bytes a few at a time, recording the largest read
// it is asked for.
class TTrickleDevice : public QIODevice
{
public:
  // The device opens itself, since QIODevice refuses to read before it is open.
  explicit TTrickleDevice(QByteArray bytes) : FBytes(std::move(bytes)) { open(QIODevice::ReadOnly); }
  // A sequential device has no size to ask for, so the loader has to read until nothing more
  // comes.
  bool isSequential() const override { return true; }
  qint64 Largest = 0;

protected:
  qint64 readData(char* data, qint64 maxSize) override
  {
    Largest = std::max(Largest, maxSize);
    // Gives at most 7 bytes, fewer if less was asked for or less is left, and 0 at the end. Each
    // element in the test below has 12 bytes, so some of these pieces end between the two bytes of
    // an é.
    const qint64 count = std::min<qint64>({maxSize, 7, FBytes.size() - FPos});
    std::copy_n(FBytes.constData() + FPos, count, data);
    FPos += count;
    return count;
  }
  // QIODevice requires this override; -1 reports that writing failed.
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FBytes;
  qint64 FPos = 0;
};

TEST(XMLStreamTest, DevicesAreReadToTheirEndWithinTheSizeLimit)
{
  // The 20000 elements make 240000 bytes, far more than the 65536 allowed for one read, so the
  // loader has to read repeatedly and join the parts.
  const QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>" + QByteArray("<e>caf\xc3\xa9</e>").repeated(20000) + "</r>";
  TTrickleDevice device(text);
  TXMLDocument doc;
  doc.LoadFromStream(device);
  EXPECT_EQ(doc.DocumentElement()->ChildNodes().Count(), 20000);
  EXPECT_EQ(S(doc.DocumentElement()->ChildNodes().Nodes(19999)->Text()), "caf\u00e9");
  // Memory grows with what arrives: no read asks for the whole size limit at once.
  EXPECT_LE(device.Largest, 64 * 1024);

  QBuffer writeOnly;
  writeOnly.open(QIODevice::WriteOnly);
  // A device that is open but not readable is reported as an error and not taken for an empty
  // document.
  EXPECT_THROW(doc.LoadFromStream(writeOnly), EXMLException);

  // A file over the limit is refused by its size, before anything is read.
  ZelkTest::TempDir dir;
  QFile big(dir.File("big.xml"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Setting the size is enough to go one byte over the limit; no content has to be written. The
  // file is closed before the load so that the size is settled on disk.
  ASSERT_TRUE(big.resize(TXMLDocument::MaxBytes + 1));
  big.close();
  EXPECT_THROW(doc.LoadFromFile(dir.File("big.xml")), EXMLException);
}

TEST(XMLStreamTest, FilesAreWrittenAndRead)
{
  ZelkTest::TempDir dir;
  auto doc = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>1</a></r>");
  doc->SaveToFile(dir.File("doc.xml"));
  // An unchanged document is written with the layout it was read in, here without any added tabs,
  // plus the final CR LF.
  EXPECT_EQ(ZelkTest::ReadFile(dir.File("doc.xml")), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><r><a>1</a></r>\r\n"));
  TXMLDocument back;
  back.LoadFromFile(dir.File("doc.xml"));
  EXPECT_EQ(S(back.DocumentElement()->ChildValues("a")), "1");
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.xml")), EXMLException);
}

// A page of many items is read one item at a time: each is built from the reader where it
// stands, and the reader goes on after it.
TEST(XMLNodeTest, AnElementReadWhereTheReaderStandsIsTheOneOfTheWholeDocument)
{
  // The samples hold what could make the reader stop too early or too late: an empty element,
  // mixed content of several kinds, an element of the same name inside, an end tag that closes
  // nothing, and namespaces declared on the element and below it.
  const char* texts[] = {
    "<r><e/><after/></r>",
    ("<r><e a=\"1\" b='&lt;2' c>text &amp; more<![CDATA[<raw>]]><!-- note --><?pi data?><c><d>deep</d></c>tail</e>"
     "<after/></r>"),
    "<r><e>x<e>the same name inside</e>y</e>between<after/></r>",
    "<r><e>&#65;&#x42;\r\nline</c></e><after/></r>",  // an end tag of no open element is text
    "<r><e xmlns=\"urn:e\"><p:c xmlns:p=\"urn:p\"/></e><after/></r>",
  };
  for (const char* text : texts)
  {
    SCOPED_TRACE(text);
    TXMLDocument whole;
    whole.LoadFromXML(text);
    TXMLDocument expected;
    // Moves the first child of r into a document of its own, so both sides of the comparison hold
    // e alone and without its former parent.
    expected.ChildNodes().Insert(-1, whole.DocumentElement()->ChildNodes().Nodes(0));

    TXMLPullReader reader{QString(text)};
    // The first step stands at the start tag of r and the second at that of e, which is where
    // ReadElement has to be called.
    reader.ReadNext();
    ASSERT_EQ(reader.ReadNext(), TXMLPullReader::tkStartElement);
    // The caller owns the element. It has no parent and no document until it is added to one
    // below.
    std::unique_ptr<TXMLNode> element = TXMLNode::ReadElement(reader);
    EXPECT_EQ(element->ParentNode(), nullptr);
    EXPECT_EQ(element->OwnerDocument(), nullptr);
    EXPECT_EQ(reader.Token(), TXMLPullReader::tkEndElement);
    // The reader stands on the end tag of e, and the depth still counts e besides r.
    EXPECT_EQ(reader.Depth(), 2);
    TXMLDocument read;
    read.ChildNodes().Add(std::move(element));
    EXPECT_EQ(S(Describe(read.ChildNodes())), S(Describe(expected.ChildNodes())));
    EXPECT_EQ(S(read.SaveToXML()), S(expected.SaveToXML()));
    // Steps over the text between the two elements, if there is some. Had ReadElement stopped too
    // early, a start tag inside e would turn up here in place of "after".
    while (reader.ReadNext() != TXMLPullReader::tkStartElement)
    {
    }
    EXPECT_EQ(S(reader.Name()), "after");
  }
}

TEST(XMLNodeTest, AnElementThatCannotBeReadRaises)
{
  // The end tag of e comes while b is still open, so b never gets its end and the element cannot
  // be completed.
  TXMLPullReader unclosed(QStringLiteral("<r><e><b></e></r>"));
  unclosed.ReadNext();
  unclosed.ReadNext();
  EXPECT_THROW(TXMLNode::ReadElement(unclosed), EXMLException);

  TXMLPullReader atText(QStringLiteral("<r>text<e/></r>"));
  atText.ReadNext();
  // This second step reaches the text inside r, a position from which no element can be built.
  atText.ReadNext();
  EXPECT_THROW(TXMLNode::ReadElement(atText), EXMLException) << "the reader stands at no start tag";
}
}
