#include "foundation/text/WellNestedHTML.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// The deepest element of the tree the parser builds, counted from the document.
int ParsedDepth(const QByteArray& html)
{
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
  int deepest = 0;
  std::vector<std::pair<const GumboNode*, int>> stack{{output->document, 0}};
  while (!stack.empty())
  {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                  : node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
                                    ? &node->v.element.children
                                    : nullptr;
    for (unsigned i = 0; children && i < children->length; ++i)
      stack.push_back({static_cast<const GumboNode*>(children->data[i]), depth + 1});
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return deepest;
}

// Shapes that a parser nests (or keeps reopening) far deeper than the tags' own nesting
// shows; each once kept the parser busy for seconds. Rewritten, none goes much deeper than
// the bound, while the parser takes each of them as written thousands of levels deep.
TEST(WellNestedHTML, NothingTheParserBuildsNestsBeyondTheBound)
{
  constexpr int Bound = 16;
  constexpr int Count = 400;
  const auto times = [](const char* piece) { return QByteArray(piece).repeated(Count); };
  QByteArray reopened;  // told apart by their attributes, none of them is ever dropped
  for (int i = 0; i < Count; ++i)
    reopened += "<div><b id=" + QByteArray::number(i) + "></div>";
  const struct
  {
    const char* Name;
    QByteArray Html;
  } shapes[] = {
    {"self-closing ordinary elements", times("<div/>")},
    {"noscript content", times("<noscript><div>")},
    {"items inside definitions", times("<li><dd>")},
    {"cells without a table", times("<td><div>x</td>")},
    {"an empty comment before the tags", "<!-->" + times("<span>") + "-->"},
    {"a quote in a bogus comment", "<!x \">" + times("<div>") + "\">"},
    {"a quote in an attribute name", "<b \"x>" + times("<i>") + "\">"},
    {"HTML's void elements inside SVG", "<svg>" + times("<link>")},
    {"a paragraph left inside SVG", "<svg><p></p>" + times("<g/>")},
    {"style inside SVG", "<svg><style>" + times("<g>") + "</style>"},
    {"integration point of SVG", "<svg><foreignObject>" + times("<div/>")},
    {"unclosed formatting reopened in every block", reopened},
  };
  for (const auto& shape : shapes)
  {
    SCOPED_TRACE(shape.Name);
    const QByteArray rewritten = WellNestedHTML(shape.Html, Bound);
    EXPECT_LE(ParsedDepth(rewritten), 3 * Bound + 8);
    EXPECT_GT(ParsedDepth(shape.Html), 10 * Bound) << "the shape itself nests deeply";
  }
}

TEST(WellNestedHTML, WritesWhatItReadsClosedInOrder)
{
  const struct
  {
    const char* Html;
    const char* Expected;
  } cases[] = {
    {"<P Class=x>a &amp; b", "<p class=\"x\">a &amp; b</p>"},
    {"<div/>x", "<div>x</div>"},
    {"<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
    {"a<br>b</br>c<img src='q\"'>", "a<br/>b<br/>c<img src=\"q&quot;\"/>"},
    {"<ul><li>a<li>b<ul><li>c</ul></ul>", "<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul>"},
    {"<table><tr><td>a<td>b<tr><td>c</table>",
     "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
    {"<p>one<p>two<div>three</div>", "<p>one</p><p>two</p><div>three</div>"},
    {"<p>a<b>b<div>c</div>", "<p>a<b>b</b></p><div>c</div>"},
    {"<b>bold<div>block<i>x<br>y</i></div>", "<b>bold</b><div>block<i>x<br/>y</i></div>"},
    {"x</p>y</span>z", "x<p></p>yz"},
    {"a<!-- <div> -->b<!-->c<!--->d<!--x--!>e", "abcde"},
    {"a<!x <div>>b<?php <div> ?>c", "a>b ?>c"},
    {"a < b <3 </ x> c </> d", "a < b <3  c  d"},
    {"<!DOCTYPE html><p>x", "<!DOCTYPE html><p>x</p>"},
    {"<a href=\"x>y\" title=a'b>t</a>", "<a href=\"x>y\" title=\"a'b\">t</a>"},
    {"<div a b=1 =c>x", "<div a=\"\" b=\"1\" =c=\"\">x</div>"},
    // Raw text is written as it stands, up to the first place where it could end; inside SVG
    // it is markup.
    {"<script>if (a<b) document.write('</div>')</SCRIPT >x", "<script>if (a<b) document.write('</div>')</script>x"},
    {"<style>a</styles>b</style>c", "<style>a</styles>b</style>c"},
    {"<title>a<b></title>", "<title>a<b></title>"},
    {"<svg><style>a<g>b</style></svg>", "<svg><style>a<g>b</g></style></svg>"},
    {"<plaintext>a</plaintext><b>", "<plaintext>a</plaintext><b>"},
    {"<script>unended", "<script>unended</script>"},
    {"end <div class=\"open", "end "},
    {"end </", "end </"},
  };
  for (const auto& c : cases)
  {
    const QByteArray once = WellNestedHTML(c.Html, 64);
    EXPECT_EQ(once, QByteArray(c.Expected)) << c.Html;
    EXPECT_EQ(WellNestedHTML(once, 64), once) << "written again unchanged: " << c.Html;
  }
  // Beyond the depth the start tags go and their text stays.
  EXPECT_EQ(WellNestedHTML("<div><div><div>deep</div></div></div> end", 2), "<div><div>deep</div></div> end");
}
}

// Text a parser reads as it stands is set aside behind a marker after its leading blanks;
// anything it would read otherwise stays in place, and so does everything when the HTML holds
// a character of the markers' own plane.
TEST(WellNestedHTMLTest, PlainRunningTextIsSetAsideBehindMarkers)
{
  const QByteArray m0 = "\xf3\xb0\x80\x80", m1 = "\xf3\xb0\x80\x81";
  const struct
  {
    const char* Name;
    QByteArray Html;
    QByteArray Expected;
    std::vector<QByteArray> Texts;
  } cases[] = {
    {"plain texts", "<p>\n  some words</p>more words", "<p>\n  " + m0 + "</p>" + m1, {"some words", "more words"}},
    {"short, blank or raw", "<p>short</p> \n <style>p { color: red }</style>", "<p>short</p> \n <style>p { color: red }</style>", {}},
    {"a reference, a control, a CR", "<p>a &amp; b words</p><p>a \x01 b words</p><p>a\r\nb words</p>",
     "<p>a &amp; b words</p><p>a \x01 b words</p><p>a\r\nb words</p>", {}},
    {"noncharacter, C1, broken UTF-8", "<p>word \xef\xb7\x90 words</p><p>word \xc2\x85 words</p><p>word \xe2\x82 words</p>",
     "<p>word \xef\xb7\x90 words</p><p>word \xc2\x85 words</p><p>word \xe2\x82 words</p>", {}},
    {"beyond ASCII", "<p>Grüße 日本 🙂</p>", "<p>" + m0 + "</p>", {"Grüße 日本 🙂"}},
    {"the plane by reference", "<p>some words</p><p>&#983040;</p>", "<p>some words</p><p>&#983040;</p>", {}},
    {"the plane by hex reference", "<p>some words</p><p>&#XF0000</p>", "<p>some words</p><p>&#XF0000</p>", {}},
    {"the plane as it stands", "<p>some words</p><p>\xf3\xb0\x80\x80</p>", "<p>some words</p><p>\xf3\xb0\x80\x80</p>", {}},
    {"right after other text", "<p>x <</nope>Hello words</p>", "<p>x <Hello words</p>", {}},
    {"after a < written as text", "<p>some words</p><p>a <</nope>link</nope> more words</p>",
     "<p>" + m0 + "</p><p>a <link more words</p>", {"some words"}},
    {"a reference below the plane", "<p>some words</p><p>&#982999;</p>", "<p>" + m0 + "</p><p>&#982999;</p>", {"some words"}},
  };
  for (const auto& c : cases)
  {
    std::vector<QByteArrayView> texts;
    EXPECT_EQ(WellNestedHTML(c.Html, 64, texts), c.Expected) << c.Name;
    std::vector<QByteArray> got;
    for (const QByteArrayView text : texts)
      got.push_back(text.toByteArray());
    EXPECT_EQ(got, c.Texts) << c.Name;
  }
}
