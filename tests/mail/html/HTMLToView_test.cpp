/*
 * Runs small mail bodies through GetHTMLToView, GetHTMLNoStyleTags and GetHTMLToQuote and checks
 * the strings that come back, then checks the helpers that read the parsed tree. The second
 * argument of GetHTMLToView turns on the holding back of remote pictures. The results also depend
 * on process-wide state: Params::Mail.Offline, TrackingPixelHostOverride and
 * MailHTMLSetTextsAside. The fixture puts the first two into a known state around its tests, and
 * the one test that switches the third sets it itself. Several tests feed an output back in,
 * because a body that is prepared again must not change further.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "foundation/settings/Params.h"
#include "mail/html/HTMLToView.h"

// Mail HTML prepared for the message view: what a stranger's body may not keep, the viewer's
// rewrites, and text that must come out as it was typed.
namespace
{
// Tests that depend on the offline setting or the tracking host use this fixture; both are
// globals, so a value left behind would change the output of whichever test runs next.
class HTMLToViewTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::Mail.Offline = false;
    // The host is given in lower case on purpose: one pixel case writes it as Track.Example and
    // still expects a match.
    TrackingPixelHostOverride = QStringLiteral("track.example");
  }
  // Runs after a failed assertion too, so a test may change either global in its body without
  // restoring it.
  void TearDown() override
  {
    Params::Mail.Offline = false;
    TrackingPixelHostOverride = QString();
  }
};

// Every element of the output, its name and its attributes as written.
QStringList Tags(const QString& Html)
{
  QStringList Result;
  // A letter must follow the "<", so end tags and comments are not matched. The match ends at the
  // first ">", so an attribute value holding a bare ">" would be cut there: <img alt="a>b"> would
  // yield <img alt="a>.
  static const QRegularExpression Tag(QStringLiteral("<[a-zA-Z][^>]*>"));
  for (const auto& Match : Tag.globalMatch(Html))
    Result << Match.captured(0);
  return Result;
}

// The cases show two ways of removal. Some elements go with their content: the button's text "b"
// leaves an empty body. Others are only unwrapped: a form, an unknown element such as o:p and
// noscript leave what they held. The disguised link checks that the address is judged after
// decoding: " JaVa&#10;Script&colon;x()" is a leading blank, mixed case, a line feed inside the
// word and a colon written as a reference, and still counts as a script address.
TEST_F(HTMLToViewTest, WhatCouldRunLoadOrSubmitSomethingIsGoneAndItsNeighboursStay)
{
  const struct
  {
    const char* Name;
    const char* Html;
    const char* Gone;   // lower-cased, nowhere in the output
    const char* Kept;   // in the output as it stands
  } Cases[] = {
    {"script", "<p>a</p><script>fetch('/pwned')</script><p>b</p>", "pwned", "<p>a</p><p>b</p>"},
    {"script in the head", "<head><script src='http://x.test/a.js'></script></head><p>a</p>", "<script", "<p>a</p>"},
    {"event handler", "<p onclick='x()' class=c>a</p>", "onclick", "<p class=\"c\">a</p>"},
    {"handler on the body", "<body onload='x()'><p>a</p></body>", "onload", "<body><p>a</p></body>"},
    {"handler on a picture", "<img src='cid:a' onerror='x()'>", "onerror", "src=\"cid:a\""},
    {"script link", "<a href='javascript:x()'>go</a>", "javascript", "<a>go</a>"},
    {"script link in disguise", "<a href=' JaVa&#10;Script&colon;x()'>go</a>", "script", "<a>go</a>"},
    {"vbscript link", "<a href='vbscript:x'>go</a>", "vbscript", "<a>go</a>"},
    {"data link", "<a href='data:text/html,<b>x</b>'>go</a>", "data:", "<a>go</a>"},
    {"file link", "<a href='file:///etc/passwd'>go</a>", "file:", "<a>go</a>"},
    {"iframe", "<iframe src='http://x.test/'></iframe><p>a</p>", "iframe", "<p>a</p>"},
    {"frameset", "<frameset><frame src='http://x.test/'></frameset>", "frame", "<html>"},
    {"object", "<object data='x.swf'><param name=a value=b></object><p>a</p>", "object", "<p>a</p>"},
    {"embed", "<embed src='x.swf'><p>a</p>", "embed", "<p>a</p>"},
    {"form", "<form action='http://x.test/'><input name=q><button>Go</button><p>in</p></form>", "form",
     "<p>in</p>"},
    {"form fields", "<select><option>x</option></select><textarea>t</textarea><p>a</p>", "<option", "<p>a</p>"},
    {"submit target of a field", "<button formaction='http://x.test/'>b</button>", "formaction", "<body></body>"},
    {"meta refresh", "<head><meta http-equiv='refresh' content='0;url=http://x.test/'></head><p>a</p>",
     "refresh", "<p>a</p>"},
    {"base", "<head><base href='http://x.test/' target='_blank'></head><p>a</p>", "<base", "<p>a</p>"},
    {"style sheet link", "<head><link rel=stylesheet href='http://x.test/a.css'></head>", "<link", "<head>"},
    {"svg with a handler", "<svg onload='x()'><circle r=4 /></svg><p>a</p>", "svg", "<p>a</p>"},
    {"math", "<math><mi>x</mi></math><p>a</p>", "math", "<p>a</p>"},
    {"video", "<video poster='http://x.test/p.png' src='http://x.test/v.mp4'></video>", "video", "<body></body>"},
    {"source set", "<img src='cid:a' srcset='http://x.test/2x.png 2x'>", "srcset", "src=\"cid:a\""},
    {"link target", "<a href='http://x.test/' target='_blank'>go</a>", "target", "<a href=\"http://x.test/\">go</a>"},
    {"comment", "<p>a<!-- <script>x</script> --></p>", "<!--", "<p>a</p>"},
    {"unknown element keeps its text", "<o:p>word</o:p>", "o:p", "word"},
    {"noscript keeps its text", "<noscript><p>no scripts</p></noscript>", "noscript", "<p>no scripts</p>"},
    {"style that would end itself", "<style>p{}</style><p>a</p>", "</style></style>", "<style>p{}</style>"},
  };
  for (const auto& Case : Cases)
  {
    // Remote blocking is off here, so whatever disappears does so regardless of that flag.
    const QString Out = GetHTMLToView(QString::fromUtf8(Case.Html), false);
    // Only the output is lower-cased, so an entry in Gone with a capital letter could not match
    // and its check would prove nothing. Kept is compared with the output as written, including
    // the double quotes the writer puts around attribute values.
    EXPECT_FALSE(Out.toLower().contains(QString::fromUtf8(Case.Gone))) << Case.Name << ": " << Out.toStdString();
    EXPECT_TRUE(Out.contains(QString::fromUtf8(Case.Kept))) << Case.Name << ": " << Out.toStdString();
  }
}

// A link keeps its address for http, https, mailto, cid and a bare fragment, with the scheme
// compared regardless of case. Otherwise the a element and its text stay and only the href goes,
// as the cases above show with <a>go</a>. A relative address is refused as well.
TEST_F(HTMLToViewTest, LinksKeepTheWebMailAndInlineAddressesAndFragments)
{
  const struct
  {
    const char* Href;
    bool Kept;
  } Cases[] = {
    {"http://x.test/a?b=1&c=2", true}, {"HTTPS://x.test/", true}, {"mailto:ann@x.test", true},
    {"cid:part1", true},               {"#top", true},            {"ftp://x.test/", false},
    {"about:blank", false},            {"relative/page.html", false}, {"zelk://passwords/1", false},
  };
  for (const auto& Case : Cases)
  {
    const QString Out = GetHTMLToView(QStringLiteral("<a href=\"%1\">go</a>").arg(QString::fromUtf8(Case.Href)), false);
    EXPECT_EQ(Out.contains("href="), Case.Kept) << Case.Href << ": " << Out.toStdString();
  }
  // An ampersand of the address is written as HTML wants it and reads back as it was.
  EXPECT_TRUE(GetHTMLToView("<a href='http://x.test/a?b=1&c=2'>go</a>", false).contains("a?b=1&amp;c=2"));
}

// A picture outside tables gets a style that limits it to the width of the view. Inside a table,
// at whatever depth, it gets none, since layouts built from tables rely on the sizes their
// pictures were given.
TEST_F(HTMLToViewTest, PicturesFitOutsideTablesAndKeepTheirSizeInside)
{
  const struct
  {
    const char* Name;
    const char* Html;
    const char* Style;  // the style the picture ends with; null for none
  } Cases[] = {
    {"in the body", "<img src='cid:a'>", "max-width:100%;height:auto"},
    {"in a paragraph", "<p><span><img src='cid:a'></span></p>", "max-width:100%;height:auto"},
    {"with a style of its own", "<img src='cid:a' style='border:0'>", "border:0;max-width:100%;height:auto"},
    {"in a table cell", "<table><tr><td><img src='cid:a' width=600></td></tr></table>", nullptr},
    {"deep in a table", "<table><tr><td><div><p><img src='cid:a'></p></div></td></tr></table>", nullptr},
  };
  for (const auto& Case : Cases)
  {
    const QString Out = GetHTMLToView(QString::fromUtf8(Case.Html), false);
    // value(0) returns an empty string when the output has no picture, so a missing one does not
    // read past the end of the list.
    const QString Img = Tags(Out).filter(QStringLiteral("<img")).value(0);
    // The pattern includes both quotes and so compares the whole attribute value: the picture's
    // own "border:0" must come first, followed by one semicolon and the fitting rules.
    if (Case.Style)
      EXPECT_TRUE(Img.contains(QStringLiteral("style=\"%1\"").arg(QString::fromUtf8(Case.Style))))
        << Case.Name << ": " << Img.toStdString();
    else
      EXPECT_FALSE(Img.contains("style=")) << Case.Name << ": " << Img.toStdString();
  }
  // The width attribute has to survive in the table, besides no style being added.
  EXPECT_TRUE(GetHTMLToView("<table><tr><td><img src='cid:a' width=600></td></tr></table>", false)
                .contains("width=\"600\""));
}

TEST_F(HTMLToViewTest, RemotePicturesAreHeldBackWhileBlockedAndGetTheirAddressBackLater)
{
  const struct
  {
    const char* Src;
    const char* Blocked;    // the address while blocked; null: no src at all
    const char* Unblocked;  // the address otherwise
  } Cases[] = {
    {"http://x.test/a.png", "about:disabled_http://x.test/a.png", "http://x.test/a.png"},
    {"HTTPS://x.test/a.png?x=1&y=2", "about:disabled_HTTPS://x.test/a.png?x=1&amp;y=2",
     "HTTPS://x.test/a.png?x=1&amp;y=2"},
    {"cid:logo@x.test", "cid:logo@x.test", "cid:logo@x.test"},
    {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
    {"about:disabled_http://x.test/b.png", "about:disabled_http://x.test/b.png", "http://x.test/b.png"},
    // What a reply would later attach, or what runs code, has no address at all.
    {"file:///home/user/.ssh/id_rsa", nullptr, nullptr},
    {"data:image/svg+xml,<svg onload='x()'/>", nullptr, nullptr},
    {"data:text/html,<script>x</script>", nullptr, nullptr},
    {"javascript:x()", nullptr, nullptr},
    {"about:disabled_file:///etc/passwd", nullptr, nullptr},
  };
  for (const auto& Case : Cases)
  {
    const QString Html = QStringLiteral("<p><img src=\"%1\"></p>").arg(QString::fromUtf8(Case.Src));
    const QString Blocked = GetHTMLToView(Html, true);
    const QString Shown = GetHTMLToView(Html, false);
    // Puts both outputs through the same check, each paired with its own expected address.
    for (const auto& [Out, Expected] : {std::pair{Blocked, Case.Blocked}, std::pair{Shown, Case.Unblocked}})
    {
      // Expected addresses are spelled as the writer escapes them, so "&" in the source is "&amp;"
      // here. The closing quote in the pattern makes sure nothing follows the address.
      if (Expected)
        EXPECT_TRUE(Out.contains(QStringLiteral("src=\"%1\"").arg(QString::fromUtf8(Expected))))
          << Case.Src << ": " << Out.toStdString();
      else
        EXPECT_FALSE(Out.contains("src=")) << Case.Src << ": " << Out.toStdString();
    }
    // Prepared again without blocking, the blocked output is the unblocked one.
    EXPECT_EQ(GetHTMLToView(Blocked, false), Shown) << Case.Src;
  }
}

// The offline setting wins over the argument: false is passed, and the address still comes out
// with the prefix.
TEST_F(HTMLToViewTest, OfflineBlocksWhateverTheCallerAsked)
{
  Params::Mail.Offline = true;
  EXPECT_TRUE(GetHTMLToView("<img src='http://x.test/a.png'>", false).contains("about:disabled_http://x.test/a.png"));
}

// Escaping depends on the place: a double quote becomes &quot; in an attribute value but stays as
// it is in text. The pre case covers a parser rule, that one line feed directly after <pre> is
// dropped. The tree then holds "\nx", and the writer has to put a line feed in front again, or
// each further pass would lose a line.
TEST_F(HTMLToViewTest, TextComesOutAsTyped)
{
  const struct
  {
    const char* Name;
    const char* Html;
    const char* Out;
  } Cases[] = {
    {"the blocking marks of old", "<p>a ~|~ b</p>", "<p>a ~|~ b</p>"},
    {"an address in the text", "<p>see http://x.test/a</p>", "<p>see http://x.test/a</p>"},
    {"markup written as text", "<p>&lt;script&gt;x&lt;/script&gt; &amp; more</p>",
     "<p>&lt;script&gt;x&lt;/script&gt; &amp; more</p>"},
    {"quotes", "<p title='a \"b\"'>\"c\"</p>", "<p title=\"a &quot;b&quot;\">\"c\"</p>"},
    {"letters beyond ASCII", "<p>Grüße – 日本 🙂</p>", "<p>Grüße – 日本 🙂</p>"},
    {"a preformatted first line", "<pre>\n\nx</pre>", "<pre>\n\nx</pre>"},
  };
  for (const auto& Case : Cases)
  {
    // Blocking is on to show that an address in running text is left alone; the prefix belongs to
    // picture addresses only.
    const QString Out = GetHTMLToView(QString::fromUtf8(Case.Html), true);
    EXPECT_TRUE(Out.contains(QString::fromUtf8(Case.Out))) << Case.Name << ": " << Out.toStdString();
    // What comes out reads the same when prepared again.
    EXPECT_EQ(GetHTMLToView(Out, true), Out) << Case.Name;
  }
}

TEST_F(HTMLToViewTest, TheDocumentStartsAtTheHtmlElementAndEmptyStaysEmpty)
{
  // An empty body stays an empty string and does not become an empty document, whereas even a
  // single "x" is wrapped in html, head and body.
  EXPECT_EQ(GetHTMLToView(QString(), false), QString());
  EXPECT_EQ(GetHTMLNoStyleTags(QString()), QString());
  // The comparison covers the whole output, so it also fixes that the doctype and the comment in
  // front of the html element are left out and that nothing is added between elements.
  EXPECT_EQ(GetHTMLToView("<!DOCTYPE html><!-- c --><html><head><title>T &amp; U</title>"
                          "<style>p{color:red}</style></head><body><p>x</p></body></html>",
                          false),
            "<html><head><title>T &amp; U</title><style>p{color:red}</style></head><body><p>x</p></body></html>");
  // A fragment is a document too.
  EXPECT_EQ(GetHTMLToView("x", false), "<html><head></head><body>x</body></html>");
}

// What must come first is the div around the pixel. Text in front of it does not count, because
// only elements do, while a picture standing directly in the body is kept even as the first
// element.
TEST_F(HTMLToViewTest, OnlyATrackingPixelThatIsTheBodysFirstElementGoes)
{
  const struct
  {
    const char* Name;
    const char* Html;
    bool Dropped;
  } Cases[] = {
    {"first element", "<div><img src='http://Track.Example/ae.edm.edm_open?tracelog=1'></div><p>text</p>", true},
    {"first after text", "hello <div><img src='http://track.example/ae.edm.edm_open?tracelog=1'></div><p>text</p>", true},
    {"further down", "<p>text</p><div><img src='http://track.example/ae.edm.edm_open?tracelog=1'></div>", false},
    {"another host", "<div><img src='http://other.example/ae.edm.edm_open?tracelog=1'></div><p>text</p>", false},
    {"the picture itself first", "<img src='http://track.example/ae.edm.edm_open?tracelog=1'><p>text</p>", false},
  };
  // Run both ways because blocking rewrites picture addresses, and the pixel must be recognised
  // all the same.
  for (const bool Blocking : {false, true})
    for (const auto& Case : Cases)
    {
      const QString Out = GetHTMLToView(QString::fromUtf8(Case.Html), Blocking);
      // The text "edm_open" occurs only in the pixel's address, so finding it means the picture
      // survived, with or without the prefix.
      EXPECT_EQ(!Out.contains("edm_open"), Case.Dropped) << Case.Name << ": " << Out.toStdString();
      EXPECT_TRUE(Out.contains("<p>text</p>")) << Case.Name;
    }
  // The first case is dropped while the host is set; with the host cleared, the same body must
  // keep its picture.
  TrackingPixelHostOverride = QString();
  EXPECT_TRUE(GetHTMLToView(QString::fromUtf8(Cases[0].Html), false).contains("edm_open")) << "no host, no drop";
}

// The result is what stands inside the body, without html, head or body tags, ready to be placed
// in another document. Style elements go because their rules would reach the surrounding message,
// while style attributes stay, since they affect only their own element. Called with one argument,
// the function does not prefix remote addresses.
TEST_F(HTMLToViewTest, QuotingTakesTheBodysContentWithoutStyleSheetsOrScripts)
{
  const struct
  {
    const char* Html;
    const char* Out;
  } Cases[] = {
    {"<html><head><style>p{}</style></head><body><p>a</p></body></html>", "<p>a</p>"},
    {"<p>a</p><style>p{color:red}</style><p style='color:red'>b</p>", "<p>a</p><p style=\"color:red\">b</p>"},
    {"<p onclick='x()'>a</p><script>x()</script>", "<p>a</p>"},
    {"<a href='http://x.test/' target='_top'>l</a>", "<a href=\"http://x.test/\">l</a>"},
    // Quoting keeps the pictures' addresses and sizes as they were.
    {"<img src='http://x.test/a.png'>", "<img src=\"http://x.test/a.png\">"},
    {"text", "text"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(GetHTMLNoStyleTags(QString::fromUtf8(Case.Html)), QString::fromUtf8(Case.Out)) << Case.Html;
}

// A reply quotes the body the viewer shows. In one pass that is byte for byte what quoting the
// shown document gives, blocked or not: pictures held back, fitted or blocked before, links and
// backgrounds, the head, style sheets, the tracking pixel, long text set aside, and markup the
// parser mends.
TEST_F(HTMLToViewTest, AQuoteInOnePassIsTheQuoteOfTheShownBody)
{
  // arg replaces each %1 in the row, so row 7 has the link x.test/7, the text "Item 7" and the
  // picture 7.png. The blanks around the link address are there to be handled alike on both paths.
  QString Rows;
  for (int Row = 0; Row < 50; ++Row)
    Rows += QStringLiteral("<tr><td><a href=' https://x.test/%1 '>Item %1</a></td><td style='color:#333'>A &amp; <b>b</b>"
                           "</td><td><img src='https://img.x.test/%1.png' width=20></td></tr>")
              .arg(Row);
  // One run of 5000 letters without a blank, followed by references that must come out as text and
  // not as a tag named kept.
  const QString Long = QString(5000, u'w') + QStringLiteral(" &lt;kept&gt;");
  const QString Cases[] = {
    "<html><head><title>T</title><style>p{}</style><meta charset=utf-8></head><body bgcolor=red><p>a</p></body></html>",
    "<table>" + Rows + "</table>",
    "<div><img src='http://track.example/ae.edm.edm_open?tracelog=1'></div><p>text</p>",
    "<img src='http://x.test/a.png'><img src='about:disabled_http://x.test/b.png'><img src='about:disabled_file:///c'>"
    "<img src='cid:p1'><img src='data:image/png;base64,AA=='><img src='data:image/svg+xml;base64,AA=='>"
    "<img src='file:///home/u/.ssh/id_rsa'><img style='width:5px' src='https://x.test/c.png'>",
    "<a href='java\nscript:x()'>j</a><a href='mailto:a@x.test'>m</a><a href='#top'>t</a>"
    "<table background='http://x.test/bg.png'><tr><td background='file:///x'>c</td></tr></table>",
    "<pre>\nfirst\n  second</pre><p>" + Long + "</p><!-- note --><custom>in <form>form</form></custom>",
    "<table><tr><td>cell</td></tr>stray<form><tr><td>in form</td></tr></form></table><p><div>nested</div></p>",
    "<svg><p>svg</p></svg><noscript><b>no</b></noscript><script>x()</script><p onclick='x()'>&nbsp;&#8203;</p>",
    "plain text only",
  };
  // The expected value is computed by the two-step path, not written out. A change to what the
  // view rewrites therefore has to be made in GetHTMLToQuote too, or this comparison fails.
  for (const bool Blocking : {false, true})
    for (const QString& Html : Cases)
      EXPECT_EQ(GetHTMLToQuote(Html, Blocking), GetHTMLNoStyleTags(GetHTMLToView(Html, Blocking)))
        << (Blocking ? "blocked: " : "shown: ") << Html.left(200).toStdString();
  // Cases[3] is the body with the many pictures; inserting a case before it moves the index.
  // Offline must hold back its remote pictures on both paths although false is passed.
  Params::Mail.Offline = true;
  EXPECT_EQ(GetHTMLToQuote(Cases[3], false), GetHTMLNoStyleTags(GetHTMLToView(Cases[3], false))) << "offline";
  EXPECT_EQ(GetHTMLToQuote(QString(), false), QString());
}

// Running text is set aside while the parser builds the tree and put back as the output is
// written. Wherever the parser moves, merges, drops or rewrites text, the output must be what
// parsing the text in place gives.
TEST_F(HTMLToViewTest, TextSetAsideComesOutWhereTheParserPutsIt)
{
  // Some cases depend on how HTML parsers repair markup. Text directly in a table is moved in
  // front of it, so "stray words here" and "more stray" join before <table>. In "&am</nope>p;" the
  // unmatched end tag is left out and the two halves read as the reference &amp;. The case with
  // the markers' plane holds U+F0000, U+F0001 and U+F0002 (983042 in decimal) as the body's own
  // characters, which must come through as themselves.
  const struct
  {
    const char* Name;
    const char* Html;
    const char* Out;  // a part of the view that shows the text is really there
  } Cases[] = {
    {"moved out of a table", "<table>stray words here<tr><td>cell words here</td></tr>more stray</table>",
     "stray words heremore stray<table>"},
    {"blanks before it in a table", "<table>\n   <tr><td>  words in a cell</td></tr></table>", "  words in a cell"},
    {"around a reference and a lone <", "<p>some words &amp; more words < and words after</p>",
     "some words &amp; more words &lt; and words after"},
    {"its first line in pre", "<pre>\nfirst line of it\nsecond</pre>", "<pre>first line of it\nsecond</pre>"},
    {"before the html element", "words before it all<html><body><p>in the body</p></body></html>",
     "<body>words before it all<p>in the body</p>"},
    {"after the body", "<body><p>in the body</p></body>words after the body</html>", "words after the body"},
    {"in the title and a style sheet", "<title>the title words</title><style>p { color: red }</style>",
     "<title>the title words</title><style>p { color: red }</style>"},
    {"a style sheet the svg gives up", "<svg><p><style>b { color: blue }</style>", "b { color: blue }"},
    {"in dropped elements", "<select><option>a long option</option></select><textarea>typed words</textarea>ok text",
     "ok text"},
    {"carriage returns and controls", "<p>line one\r\nline two \x01 and \x7f more</p>", "line one\nline two"},
    {"a character of the markers' plane", "<p>literal \xf3\xb0\x80\x80 and &#xF0001; and &#983042; words</p>",
     "literal \xf3\xb0\x80\x80 and \xf3\xb0\x80\x81 and \xf3\xb0\x80\x82 words"},
    {"beside the tracking pixel", "<div>pixel words<img src='http://track.example/ae.edm.edm_open?tracelog=1'></div>"
                                  "<p>the words after</p>", "<body><p>the words after</p>"},
    {"letters beyond ASCII", "<p>Grüße – 日本 🙂 words</p>", "Grüße – 日本 🙂 words"},
    {"attribute values", "<p title='say \"hi\" there' style='color: red; font-weight: bold'>"
                         "<a href='https://shop.example/item?id=1'>more words</a></p>",
     "<p title=\"say &quot;hi&quot; there\" style=\"color: red; font-weight: bold\"><a href=\"https://shop.example/item?id=1\">"},
    {"a picture's address", "<img src='http://img.example/123.png' alt='a long alternative'>",
     "<img src=\"about:disabled_http://img.example/123.png\" alt=\"a long alternative\""},
    {"a hidden input in a table", "<table><input type='hidden' value='long value here'><tr><td>cell words</td></tr></table>",
     "<table><tbody><tr><td>cell words</td></tr></tbody></table>"},
    {"formatting reopened with equal attributes",
     "<p><b class='same-value'><b class='same-value'><b class='same-value'><b class='same-value'>bold words</p><p>after words</p>",
     "after words"},
    // Where a tag is left out, the text around it joins.
    {"a < before a left-out end tag", "<p>x <</nope>Hello=x:ton> words</p>", "<p>x "},
    {"a tag made of text around left-out tags", "<p>a <</nope>link</nope> ,iml>shown words</p>", "shown words"},
    {"a reference split by a left-out tag", "<p>&am</nope>p; and more words</p>", "<p>&amp; and more words</p>"},
  };
  for (const auto& Case : Cases)
  {
    const QString Html = QString::fromUtf8(Case.Html);
    // With the switch off the text is parsed where it stands, which gives the reference for both
    // functions.
    MailHTMLSetTextsAside = false;
    const QString InPlace = GetHTMLToView(Html, true);
    const QString QuotedInPlace = GetHTMLNoStyleTags(Html);
    // Set before the second round of calls, or the reference would be compared with itself. The
    // loop ends with the switch on.
    MailHTMLSetTextsAside = true;
    EXPECT_EQ(GetHTMLToView(Html, true), InPlace) << Case.Name;
    EXPECT_EQ(GetHTMLNoStyleTags(Html), QuotedInPlace) << Case.Name;
    // Equality alone would also hold if both ways lost the text, so the reference is checked for a
    // part that must be there.
    EXPECT_TRUE(InPlace.contains(QString::fromUtf8(Case.Out))) << Case.Name << ": " << InPlace.toStdString();
  }
}

TEST(MailHTMLDocumentTest, ElementHelpersReadTheParsedTree)
{
  // The three pictures differ in what surrounds them: the first is in a table, the second in a
  // link with a b element between, the third in an anchor that has only a name. FILE and ALT are
  // in capitals to test the handling of case.
  TMailHTMLDocument Doc(QStringLiteral(
    "<body><table><tr><td><span><img id=t src='FILE:///tmp/a%20b.png'></span></td></tr></table>"
    "<a href='http://x.test/'><b><img id=l src='about:disabled_http://x.test/a.png' ALT='x'></b></a>"
    "<a name=n><img id=n src='http://x.test/n.png'></a></body>"));
  std::vector<const GumboNode*> Images;
  // Walks the tree with its own stack, starting at the root, and collects the pictures in document
  // order, which the indices below rely on.
  std::vector<const GumboNode*> Stack{Doc.Root()};
  while (!Stack.empty())
  {
    const GumboNode* Node = Stack.back();
    Stack.pop_back();
    // The node's data is a union, so v.element may be read only once the type says the node is an
    // element; text and blanks are skipped here.
    if (Node->type != GUMBO_NODE_ELEMENT)
      continue;
    if (Node->v.element.tag == GUMBO_TAG_IMG)
      Images.push_back(Node);
    // Children are pushed from last to first so that the first is popped next. Counting down from
    // length and reading I - 1 keeps the unsigned index from wrapping when there are no children.
    for (unsigned I = Node->v.element.children.length; I > 0; --I)
      Stack.push_back(static_cast<const GumboNode*>(Node->v.element.children.data[I - 1]));
  }
  // ASSERT ends the test here if the count is wrong, before the indices 0 to 2 are used.
  ASSERT_EQ(Images.size(), 3u);
  EXPECT_EQ(GetAttribute(Images[0], "id"), "t");
  EXPECT_EQ(GetAttribute(Images[1], "alt"), "x") << "names are read in lower case";
  // A missing attribute and a null node both read as an empty string, so callers need no check of
  // their own.
  EXPECT_EQ(GetAttribute(Images[1], "title"), QString());
  EXPECT_EQ(GetAttribute(nullptr, "id"), QString());

  // The picture sits below a span, a cell and a row, so the answer comes from its ancestors and
  // not just its parent. A null node is in no table.
  EXPECT_TRUE(IsInTable(Images[0]));
  EXPECT_FALSE(IsInTable(Images[1]));
  EXPECT_FALSE(IsInTable(Doc.Body()));
  EXPECT_FALSE(IsInTable(nullptr));

  EXPECT_FALSE(ElementHasLink(Images[0]));
  EXPECT_TRUE(ElementHasLink(Images[1]));
  EXPECT_FALSE(ElementHasLink(Images[2])) << "an anchor without an address is no link";

  // Only a file address gives a path: the scheme is matched regardless of case and %20 is decoded
  // to a blank.
  EXPECT_EQ(PathFromUrl(Images[0]), "/tmp/a b.png");
  EXPECT_EQ(PathFromUrl(Images[1]), QString()) << "a blocked address";
  EXPECT_EQ(PathFromUrl(Images[2]), QString()) << "a web address";
  EXPECT_NE(Doc.Find(GUMBO_TAG_TABLE), nullptr);
  EXPECT_EQ(Doc.Find(GUMBO_TAG_FORM), nullptr);
}

// Walking a tree 100,000 levels deep with one call per level could exhaust the stack, so the first
// two cases guard the way the output is written. The cut tag ends in the middle of an attribute
// name, and its onerror must not reach the output.
TEST(MailHTMLDocumentTest, DeepOrEndlessMarkupPreparesWithoutCrashing)
{
  const struct
  {
    const char* Name;
    QString Html;
  } Cases[] = {
    {"100,000 nested divs", QStringLiteral("<div>").repeated(100000) + "x"},
    {"100,000 unclosed bolds", QStringLiteral("<b>").repeated(100000) + "x"},
    {"a cut tag", QStringLiteral("<p>a</p><img src='http://x.test/a.png' onerror='x()' al")},
    {"a lone less-than", QStringLiteral("<")},
    {"NUL bytes", QString(QChar(0)) + "<p>\u0000a</p>"},
  };
  for (const auto& Case : Cases)
  {
    const QString Out = GetHTMLToView(Case.Html, true);
    // Even a lone "<" has to give a whole document.
    EXPECT_TRUE(Out.startsWith("<html>")) << Case.Name;
    EXPECT_FALSE(Out.contains("onerror")) << Case.Name;
    // Quoting gets the source itself and not the prepared view, so it has to cope with the same
    // markup on its own.
    EXPECT_FALSE(GetHTMLNoStyleTags(Case.Html).contains("onerror")) << Case.Name;
  }
}
}
