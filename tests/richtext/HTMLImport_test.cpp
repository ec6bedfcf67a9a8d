/*
 * Turns HTML into rich text through InsertHTML2 and PasteHTML2 and reads the result back as tag
 * text, as plain text or as the format at a position. InsertHTML2 obeys the fragment marks and Tab
 * comments in a page, whereas PasteHTML2 takes the whole page and ignores them. Many tests start
 * from TTarget, whose caret stands between two words, so text lost or added at the edges shows up.
 * NormalizeRichView and DecodeDataPicture are also tested directly, for the anchors a document may
 * keep and the embedded pictures it accepts.
 */
#include "richtext/HTMLImport.h"

#include "richtext/RichDocument.h"
#include "richtext/TagTextConverters.h"
#include "richtext/TagTextDocument.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>
#include <thread>

namespace
{
// The format of the character at a position.
QTextCharFormat FormatAt(QTextDocument& document, int position)
{
  QTextCursor cursor(&document);
  // charFormat() looks at the character before the cursor, so the cursor goes one past the wanted
  // one; position must therefore be less than the document's last position.
  cursor.setPosition(position + 1);
  return cursor.charFormat();
}

// A document holding "before after", the caret between the two words, undo history empty.
struct TTarget
{
  TRichDocument Document;
  QTextCursor Cursor{&Document};

  TTarget()
  {
    TagTextToDocument(Document, "before after");
    Cursor.setPosition(7);
  }
};

// Encodes a red picture in memory and returns it as a data: address, so a page can carry its
// picture without a file or a server.
QString PngDataAddress(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

TEST(InsertHTML2, InsertsThePageAtTheCaretAsOneUndoStep)
{
  TTarget target;
  target.Cursor.setPosition(7);
  // Selects "after", positions 7 to 12, so the insertion has to replace the selection and not just
  // add to it.
  target.Cursor.setPosition(12, QTextCursor::KeepAnchor);
  InsertHTML2(target.Cursor, "<p><b>bold</b> <i>italic</i> <u>u</u> <s>s</s></p>");
  EXPECT_EQ(DocumentToTagText(target.Document), "before <b>bold</b> <i>italic</i> <u>u</u> <s>s</s>");
  target.Document.undo();
  EXPECT_EQ(target.Document.toPlainText(), "before after");
  // Removing the selected word and inserting the page must share one undo step: after a single
  // undo nothing is left to take back.
  EXPECT_FALSE(target.Document.isUndoAvailable());
}

// Pages that real programs write, from one document: bold, italic, underline, strike-out, red
// text, a yellow highlight, a link and a bullet list (fixtures/formatted-note.*, as made for
// the tag-text converter).
TEST(InsertHTML2, ReadsWhatOfficeProgramsWrite)
{
  for (const char* fixture : {"richtext/fixtures/formatted-note.libreoffice.html",
                              "richtext/fixtures/formatted-note.pandoc.html"})
  {
    TRichDocument document;
    QTextCursor cursor(&document);
    InsertHTML2(cursor, QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath(fixture))));
    // Both programs' pages must end in the very same tag text. In it the address keeps its bare
    // ampersand, while angle brackets in the text are escaped.
    EXPECT_EQ(DocumentToTagText(document),
              "Login for <b>the bank</b>, <i>kept</i> <u>safe</u>.\r\n"
              "Old PIN <s>1234</s>, new PIN in <font color=\"#ff0000\">red</font> and the hint "
              "<fb color=\"#ffff00\">highlighted</fb>.\r\n"
              "Site: <a href=\"https://bank.example/login?a=1&b=%20x\">the login page</a> (a&lt;b&gt;c).\r\n"
              "<ul><li>Call the branch</li><li>Ask for the card</li></ul>")
      << fixture;
  }
}

// What goes in is what a browser shows of the page, in the formats its elements give.
TEST(InsertHTML2, InsertsWhatThePageShows)
{
  // Each page goes into an empty document. Neighbouring runs with the same format come out as one
  // element, so the strike and del runs "k" and "d" give a single s element around "kd". Fully
  // transparent colours count as no colour. Blanks at a line's end vanish, but stay inside pre and
  // at the very end of the inserted text, as in "two ".
  const struct
  {
    const char* Html;
    const char* TagText;
  } cases[] = {
    // Hidden content: a mail's preheader, script fallbacks, form controls, embedded objects.
    {"<span style=\"display: none\">preheader</span><div hidden>h</div><noscript>n</noscript>x", "x"},
    {"<template>t</template><select><option>o</option></select><textarea>a</textarea><object>b</object>"
     "<iframe>i</iframe><svg><text>s</text></svg>x",
     "x"},
    // Style sheets design whole pages: a link they colour is a link like any other.
    {"<style>a { color: #000080 } p { background: #ffff00 }</style><p><a href=\"https://x.org\">l</a></p>",
     "<a href=\"https://x.org\">l</a>"},
    {"a<strike>k</strike><del>d</del><ins>i</ins>", "a<s>kd</s><u>i</u>"},
    {"<p style=\"background: transparent; color: rgba(0, 0, 0, 0)\">t</p>", "t"},
    // Blanks where lines end show nothing; the page's last line goes on where it is put.
    {"<p>x </p><p>y</p>", "x\r\ny"},
    {"<b>a</b> <br> b", "<b>a\r\n</b>b"},
    {"<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n", "<ul><li>a</li><li>b</li></ul>"},
    {"<pre>a  \n b </pre>", "a  \r\n b "},
    {"one <b>two </b>", "one <b>two </b>"},
  };
  for (const auto& c : cases)
  {
    TRichDocument document;
    QTextCursor cursor(&document);
    InsertHTML2(cursor, QString::fromUtf8(c.Html));
    EXPECT_EQ(DocumentToTagText(document), QString::fromUtf8(c.TagText)) << c.Html;
  }
}

// Sync and import threads convert while the editors do: documents and converters keep no
// state that threads share.
TEST(InsertHTML2, ConvertsOnWorkerThreadsAsOnTheMainThread)
{
  const QString page = QString::fromUtf8(
    ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/formatted-note.libreoffice.html")));
  // Takes the page by both routes, straight into a document and by way of tag text, and joins the
  // results. The document is local to each call; only the page is shared between threads, and it
  // is just read.
  const auto convert = [&]() {
    TRichDocument document;
    QTextCursor cursor(&document);
    InsertHTML2(cursor, page);
    // Must be read before the next step, which loads new content into the same document.
    const QString inserted = DocumentToTagText(document);
    TagTextToDocument(document, MSHTMLToTagText(page, false));
    return inserted + "|" + DocumentToTagText(document);
  };
  // Made on the main thread before any worker starts, so it is the undisturbed result the others
  // are compared with.
  const QString expected = convert();
  // Sized before the threads start and not changed in size afterwards, so each thread's reference
  // to its own element stays valid and no two write to the same one.
  std::vector<QString> results(4);
  std::vector<std::thread> threads;
  for (QString& result : results)
    threads.emplace_back([&]() {
      // Stops at the first result that differs, so that a later correct round cannot cover up a
      // wrong one. An empty result means the first round is still to come.
      for (int i = 0; i < 20 && (result.isEmpty() || result == expected); ++i)
        result = convert();
    });
  // Results may be read only after the joins; destroying a thread that is still joinable would
  // also end the program.
  for (std::thread& thread : threads)
    thread.join();
  for (const QString& result : results)
    EXPECT_EQ(result, expected);
}

TEST(InsertHTML2, TabCommentsBecomeTabs)
{
  TTarget target;
  // The comment itself becomes the tab character, at the place where it stood between the two
  // words.
  InsertHTML2(target.Cursor, "one<!--Tab--><b>two</b>");
  EXPECT_EQ(target.Document.toPlainText(), "before one\ttwoafter");
}

TEST(InsertHTML2, OnlyTheMarkedFragmentGoesIn)
{
  TTarget target;
  // Head and foot lie outside the marks and are dropped. The fragment brings no paragraph break of
  // its own, so "words" runs straight into "after".
  InsertHTML2(target.Cursor, "<html><body><p>page head</p><!--StartFragment--><b>picked</b> words<!--EndFragment-->"
                             "<p>page foot</p></body></html>");
  EXPECT_EQ(DocumentToTagText(target.Document), "before <b>picked</b> wordsafter");
  // Marks out of order or alone mean nothing: the whole page goes in.
  TTarget reversed;
  // The end mark stands before the start mark, so there is no range to cut out and a, b and c all
  // go in.
  InsertHTML2(reversed.Cursor, "a<!--EndFragment-->b<!--StartFragment-->c");
  EXPECT_EQ(reversed.Document.toPlainText(), "before abcafter");
}

TEST(InsertHTML2, ReadsTheTagTextBackgroundElement)
{
  // Element name, attribute name and colour names work in either letter case and without quotes,
  // and a closing bracket inside a quoted title does not end the tag. A colour that is missing or
  // unreadable gives clNone, while the word still goes in.
  const struct
  {
    const char* Html;
    TColor Back;
  } cases[] = {
    {"<fb color=\"#FFFF00\">word</fb>", clYellow},
    {"<FB COLOR=lime>word</FB>", clLime},
    {"<fb color=\"not a colour\">word</fb>", clNone},
    {"<fb>word</fb>", clNone},
    {"<fb title=\"a>b\" color=\"#ff0000\">word</fb>", clRed},
  };
  for (const auto& c : cases)
  {
    TTarget target;
    InsertHTML2(target.Cursor, c.Html);
    EXPECT_EQ(target.Document.toPlainText(), "before wordafter") << c.Html;
    EXPECT_EQ(BackColorOf(FormatAt(target.Document, 7)), c.Back) << c.Html;
    // The word takes positions 7 to 10, so 11 is the first letter of "after".
    EXPECT_EQ(BackColorOf(FormatAt(target.Document, 11)), clNone) << c.Html << ": the colour ends with the element";
  }
}

TEST(InsertHTML2, LinksTakeTheLinkStyleUnlessThePageColoursThem)
{
  TTarget target;
  InsertHTML2(target.Cursor,
              "<a href=\"https://x.org\">plain</a> <a href=\"https://y.org\"><font color=\"#008000\">green</font></a>"
              " <a name=\"spot\">anchor</a>");
  // Captions are found by counting: "plain" starts at 7, a blank is at 12, "green" starts at 13, a
  // blank is at 18 and "anchor" starts at 19.
  const QTextCharFormat plain = FormatAt(target.Document, 7);
  EXPECT_EQ(plain.anchorHref(), "https://x.org");
  EXPECT_EQ(LinkStyleOf(plain), lsLink);
  EXPECT_EQ(TextColorOf(plain), clBlue);
  const QTextCharFormat green = FormatAt(target.Document, 13);
  EXPECT_EQ(green.anchorHref(), "https://y.org");
  // The page's colour has to be kept along with a style that marks it as the link's own; otherwise
  // the link would look like the blue one before it.
  EXPECT_EQ(LinkStyleOf(green), lsOwnColor);
  EXPECT_EQ(TextColorOf(green), clGreen);
  const QTextCharFormat anchor = FormatAt(target.Document, 19);
  EXPECT_FALSE(anchor.isAnchor()) << "a page's anchor names are none of ours";
  EXPECT_TRUE(anchor.anchorNames().isEmpty());
}

// Anchors are anchor names with an id; what a page names without one is no anchor of ours.
TEST(NormalizeRichView, KeepsOurAnchorsOnly)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("a", AnchorFormat("Spot", Q_INT64_C(1234567890123)));
  QTextCharFormat page;
  // Has the anchor flag and a name, as the first run does, but no rpAnchorId; that property alone
  // decides which of the two survives.
  page.setAnchor(true);
  page.setAnchorNames({"top"});
  cursor.insertText("b", page);
  NormalizeRichView(document);
  const QTextCharFormat kept = FormatAt(document, 0);
  EXPECT_TRUE(kept.isAnchor());
  EXPECT_EQ(kept.anchorNames(), QStringList{"Spot"});
  EXPECT_EQ(kept.property(rpAnchorId).toLongLong(), Q_INT64_C(1234567890123));
  // Qt uses the same anchor flag for links and for named anchors, so an anchor that is kept must
  // still not pass for a link.
  EXPECT_FALSE(IsLinkFormat(kept));
  const QTextCharFormat dropped = FormatAt(document, 1);
  EXPECT_FALSE(dropped.isAnchor());
  EXPECT_TRUE(dropped.anchorNames().isEmpty());
}

TEST(InsertHTML2, AListThatEndsTheTextKeepsAParagraphAfterIt)
{
  TRichDocument document;
  QTextCursor cursor(&document);
  InsertHTML2(cursor, "<ul><li>one</li><li>two</li></ul>");
  // Two list items and one empty paragraph outside the list, so there is a place to go on typing
  // below it.
  ASSERT_EQ(document.blockCount(), 3);
  EXPECT_NE(document.begin().textList(), nullptr);
  EXPECT_EQ(document.lastBlock().textList(), nullptr);
  EXPECT_EQ(document.lastBlock().text(), "");
}

TEST(InsertHTML2, PicturesComeOnlyFromThePageItself)
{
  ZelkTest::TempDir dir;
  QImage local(8, 8, QImage::Format_RGB32);
  local.fill(Qt::blue);
  // The file has to exist: only then does a missing resource further down prove that it was not
  // read, and not merely that there was nothing to read.
  ASSERT_TRUE(local.save(dir.File("local.png")));
  const QString small = PngDataAddress(3, 2);
  TRichDocument document;
  QTextCursor cursor(&document);
  InsertHTML2(cursor, "<img src=\"" + small + "\"><img src=\"file://" + dir.File("local.png") + "\"><img src=\"" +
                        dir.File("local.png") + "\"><img src=\"http://127.0.0.1:1/x.png\">");
  // Each picture takes one character, so the four of the page are at positions 0 to 3 in the order
  // they are written.
  const QTextImageFormat inline_ = FormatAt(document, 0).toImageFormat();
  ASSERT_TRUE(inline_.isValid());
  EXPECT_EQ(inline_.width(), 3) << "a picture gets its display size";
  EXPECT_EQ(inline_.height(), 2);
  // The decoded picture is stored as a resource of the document under the name its format carries.
  EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(inline_.name())).value<QImage>().isNull());
  for (int position = 1; position <= 3; ++position)
  {
    const QTextImageFormat named = FormatAt(document, position).toImageFormat();
    // The picture keeps its place and its name in the text even though no image data is behind it.
    ASSERT_TRUE(named.isValid()) << position;
    EXPECT_TRUE(document.resource(QTextDocument::ImageResource, QUrl(named.name())).isNull())
      << named.name().toStdString() << ": nothing is read from files or the network";
  }
}

TEST(DecodeDataPicture, KeepsToItsLimits)
{
  EXPECT_FALSE(DecodeDataPicture(QUrl(PngDataAddress(2, 2))).isNull());
  // One side over the limit is enough to refuse the picture, even though the other is just 1.
  EXPECT_TRUE(DecodeDataPicture(QUrl(PngDataAddress(TRichDocument::MaxPictureSide + 1, 1))).isNull());
  EXPECT_TRUE(DecodeDataPicture(QUrl("data:image/png;base64,!!!")).isNull());
  EXPECT_TRUE(DecodeDataPicture(QUrl("data:image/png;base64,iVBORw0KGgo=")).isNull()) << "a cut-off picture";
  // An ordinary web address is no data: address, so it gives a null image and is not fetched.
  EXPECT_TRUE(DecodeDataPicture(QUrl("https://x.org/a.png")).isNull());
}

// Whatever a page holds, the call returns and leaves a sound document.
TEST(InsertHTML2, NeverRaisesAndInsertsNothingForNothing)
{
  // Opens 15000 elements inside each other and closes none of them, to try out how deep nesting is
  // handled.
  const QString deep = QString("<div><span><b>").repeated(5000) + "x";
  const char* const pages[] = {
    "",
    "<!-- only a comment -->",
    "<html><head><title>t</title></head><body></body></html>",
    "<a href=",
    "<<<>>>&&&;&#xFFFFFFFF;&#0;",
    "<table><tr><td>a<td>b</table></td></tr><li>c",
    "\xEF\xBF\xBF\xEF\xB7\x90 stray non-characters",
  };
  for (const char* page : pages)
  {
    TTarget target;
    EXPECT_NO_THROW(InsertHTML2(target.Cursor, QString::fromUtf8(page))) << page;
    // Runs on the same target, so the paste also meets whatever the insertion before it left
    // behind.
    EXPECT_NO_THROW(PasteHTML2(target.Cursor, QString::fromUtf8(page))) << page;
  }
  // Uses the first three pages by index, the ones that show nothing; keep them at the head of the
  // array.
  for (const char* empty : {pages[0], pages[1], pages[2]})
  {
    TTarget target;
    InsertHTML2(target.Cursor, QString::fromUtf8(empty));
    EXPECT_EQ(target.Document.toPlainText(), "before after") << empty;
    EXPECT_FALSE(target.Document.isUndoAvailable()) << empty << ": no empty undo step";
  }
  TTarget target;
  EXPECT_NO_THROW(InsertHTML2(target.Cursor, deep));
  EXPECT_TRUE(target.Document.toPlainText().contains("x"));
}

TEST(PasteHTML2, PastesTheWholePageWithItsCommentsMeaningNothing)
{
  TTarget target;
  // The same marks and Tab comment that InsertHTML2 obeys are here: head and tail stay in, and no
  // tab appears between "mid" and "tail".
  PasteHTML2(target.Cursor, "<p>head</p><!--StartFragment--><b>mid</b><!--EndFragment--><!--Tab-->tail");
  EXPECT_EQ(DocumentToTagText(target.Document), "before head\r\n<b>mid</b>tailafter");
  target.Document.undo();
  EXPECT_EQ(target.Document.toPlainText(), "before after");
}
}
