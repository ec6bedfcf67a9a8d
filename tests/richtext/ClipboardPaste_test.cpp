/*
 * Feeds browser pages, pictures, plain text and RTF to the paste functions and checks what reaches
 * the document. A page takes the longest path: it is cleaned, PagePictures lists the addresses it
 * names, TPictureImport turns those into pictures through a fetcher, and PasteHTML2 inserts the
 * page with the resulting map. TFakeFetcher answers from memory and logs the requests, so no
 * network is needed. TTarget holds a short text with the caret inside it, which lets a test see
 * both the pasted part and the text around it. Clipboard cases go through RVPasteWithURLs, whose
 * last argument asks for plain text even when RTF is there.
 */
#include "richtext/ClipboardPaste.h"

#include "foundation/core/Clipboard.h"
#include "richtext/HTMLImport.h"
#include "richtext/PictureImport.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"
#include "richtext/TagTextDocument.h"

#include "TestPictures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>
#include <map>

namespace
{
using ZelkTest::PngClaiming;

QByteArray Png(int width, int height, QColor color = Qt::red)
{
  return ZelkTest::PngBytes(width, height, color);
}

// Web pictures by address; counts what was asked.
class TFakeFetcher : public IPictureFetcher
{
public:
  std::map<QString, QByteArray> Pictures;
  // Keeps order and repeats, so a test can compare the exact list and notice an address that was
  // asked twice.
  QStringList Asked;
  QByteArray Fetch(const QString& url, const std::atomic<bool>&) override
  {
    Asked << url;
    const auto found = Pictures.find(url);
    // An address without an entry gives empty bytes, which plays a failed download; the importer
    // is then expected to answer with a placeholder.
    return found == Pictures.end() ? QByteArray() : found->second;
  }
};

// In the default text the caret at 7 stands after "before " and in front of "after", so pasted
// content lands between the two words.
struct TTarget
{
  TRichDocument Document;
  // Takes the address of Document, so it must stay declared after it: members are initialised in
  // the order of their declaration.
  QTextCursor Cursor{&Document};
  explicit TTarget(const QString& tagText = "before after", int caret = 7)
  {
    TagTextToDocument(Document, tagText);
    Cursor.setPosition(caret);
  }
  QString Text() const { return Document.toPlainText(); }
  // Reads the format of the first character of the given text. The text must be in the document:
  // without a match the selection start is -1, the cursor goes to 0 and the format found there
  // comes back instead.
  QTextCharFormat FormatOf(const QString& text) const
  {
    const QTextCursor found = Document.find(text);
    // A cursor can only be made on a non-const document; this one just moves and reads, so the
    // method can stay const.
    QTextCursor at(const_cast<TRichDocument*>(&Document));
    // charFormat() describes the character before the cursor, hence one step past the start of the
    // match.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
  }
  // An inline picture is one character in the text. Equal pictures side by side can share a
  // fragment, so the fragment's length is added and not 1: two copies in a row count as 2.
  int Pictures() const
  {
    int count = 0;
    for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        count += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    return count;
  }
};

QString BrowserPage(const QString& pictureHost)
{
  QString page = QString::fromUtf8(ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/browser-paste.html")));
  // The host has to be the one used in the fetcher's addresses, otherwise the fetcher does not
  // know the page's pictures.
  page.replace("PICTURES", pictureHost);
  page.replace("DATAPNG", QString::fromLatin1(Png(4, 4, Qt::green).toBase64()));
  return page;
}

// ---------------------------------------------------------------------------------------------
// A page from a browser

TEST(BrowserPaste, KeepsWhatThePageShowsAndNothingThatRunsOrHides)
{
  TFakeFetcher fetcher;
  fetcher.Pictures["http://pictures.test/red.png"] = Png(10, 10);
  // Cleaning comes first, so that the addresses collected and the page pasted are of the same text
  // and the map's keys fit the page.
  const QString page = CleanClipboardHTML(BrowserPage("pictures.test").toUtf8());
  TPictureImport import;
  const std::atomic<bool> cancel = false;
  const TPastedPictures pictures = import.Import(PagePictures(page), fetcher, cancel);
  TTarget target("", 0);
  PasteHTML2(target.Cursor, page, &pictures);

  const QString text = target.Text();
  for (const char* shown : {"Bold words", "cell one", "cell two", "first item", "a real link", "a script link"})
    EXPECT_TRUE(text.contains(shown)) << shown;
  for (const char* hidden : {"hidden text", "hidden too", "pasted", "document.title", "color:red"})
    EXPECT_FALSE(text.contains(hidden)) << hidden;
  EXPECT_EQ(target.FormatOf("Bold").fontWeight(), QFont::Bold);
  EXPECT_EQ(target.FormatOf("red words").foreground().color(), QColor(200, 0, 0));
  EXPECT_EQ(target.FormatOf("a real link").anchorHref(), "https://example.org/page");
  // The caption of a script link stays as text, but both the anchor flag and the address must be
  // gone.
  EXPECT_FALSE(target.FormatOf("a script link").isAnchor());
  EXPECT_TRUE(target.FormatOf("a script link").anchorHref().isEmpty());
  const QTextCursor cell = target.Document.find("cell two");
  // currentTable() is null outside a table, so the test has to stop here before the next line uses
  // it.
  ASSERT_NE(cell.currentTable(), nullptr);
  EXPECT_EQ(cell.currentTable()->columns(), 2);
  const QTextCursor item = target.Document.find("second item");
  ASSERT_NE(item.currentList(), nullptr);
  EXPECT_EQ(item.currentList()->count(), 2);

  // Each web address once, whatever its letter case; no set of larger pictures; no local file.
  EXPECT_EQ(fetcher.Asked, (QStringList{"http://pictures.test/red.png", "http://pictures.test/missing.png"}));
  // The picture twice, the placeholder of the missing one and the data: picture; nothing for the
  // two local paths.
  EXPECT_EQ(target.Pictures(), 4);
  // Looks at the tag text, since an attribute carried over would not show in the plain text.
  EXPECT_EQ(DocumentToTagText(target.Document).count("onerror"), 0);
}

// Blanks around an address are trimmed and letter case is ignored when comparing, so the second
// picture is a repeat of the first, whose spelling and size 5 by 6 are kept. The data: address,
// the hidden picture and the one without an address are left out, which leaves two entries.
TEST(BrowserPaste, PagePicturesNameEachAddressOnceAndNoDataAddress)
{
  const std::vector<TPagePicture> pictures = PagePictures(
    "<img src=' http://a/x.png ' width=5 height=6><IMG SRC=HTTP://A/X.PNG><img src='data:image/png;base64,AA'>"
    "<div style='display:none'><img src='http://a/hidden.png'></div><img><img src='cid:part1'>");
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].Location, "http://a/x.png");
  EXPECT_EQ(pictures[0].Width, 5);
  EXPECT_EQ(pictures[0].Height, 6);
  EXPECT_EQ(pictures[1].Location, "cid:part1");
}

// ---------------------------------------------------------------------------------------------
// Pictures a page names

TEST(PictureImport, EachLocationGivesItsPictureAPlaceholderOrNothing)
{
  TFakeFetcher fetcher;
  fetcher.Pictures["http://a/ok.png"] = Png(3, 2);
  fetcher.Pictures["http://a/page.png"] = "<html>not a picture</html>";
  fetcher.Pictures["http://a/giant.png"] = PngClaiming(30000, 30000);
  // A PNG has 8 bytes of signature and 25 of header chunk, so 40 bytes still tell the size, but
  // the pixels are incomplete.
  fetcher.Pictures["http://a/cut.png"] = Png(8, 8).left(40);
  // A picture that cannot be had is replaced by a placeholder in the size the page gives. Each
  // side is settled by itself: 0 or -5 becomes 23, 1000000 is cut to MaxPlaceholderSide while the
  // 7 beside it stays. Local paths get no entry at all, not even a placeholder.
  struct TCase
  {
    TPagePicture Picture;
    QSize Expected;  // empty: no picture at all
  } cases[] = {
    {{"http://a/ok.png", 0, 0}, {3, 2}},
    {{"http://a/page.png", 0, 0}, {23, 23}},
    {{"http://a/giant.png", 40, 30}, {40, 30}},
    {{"http://a/cut.png", -5, 0}, {23, 23}},
    {{"https://a/none.png", 1000000, 7}, {MaxPlaceholderSide, 7}},
    {{"cid:unknown", 0, 0}, {23, 23}},
    {{"/tmp/there.png", 0, 0}, {}},
    {{"file:///tmp/there.png", 0, 0}, {}},
    {{"C:\\pictures\\a.png", 0, 0}, {}},
  };
  for (const TCase& c : cases)
  {
    // A new importer for each case, so that no picture remembered from an earlier one can answer.
    TPictureImport import;
    const std::atomic<bool> cancel = false;
    const TPastedPictures result = import.Import({c.Picture}, fetcher, cancel);
    const QImage picture = result.value(PastedPictureKey(c.Picture.Location));
    // A missing key gives a null image, whose size is 0 by 0, while an empty Expected is an
    // invalid QSize of -1 by -1; the two have to be brought together before comparing.
    EXPECT_EQ(picture.size(), c.Expected.isValid() ? c.Expected : QSize(0, 0)) << c.Picture.Location.toStdString();
  }
}

TEST(PictureImport, APictureComesOnceAndCancelGivesPlaceholders)
{
  TFakeFetcher fetcher;
  fetcher.Pictures["http://a/one.png"] = Png(2, 2);
  TPictureImport import;
  std::atomic<bool> cancel = false;
  import.Import({{ "http://a/one.png" }}, fetcher, cancel);
  import.Import({{ "HTTP://A/ONE.PNG" }}, fetcher, cancel);
  // The second import differs only in letter case and is served from the pictures already
  // downloaded.
  EXPECT_EQ(fetcher.Asked.size(), 1);
  EXPECT_EQ(import.DownloadedImages().size(), 1);

  cancel = true;
  const TPastedPictures cancelled = import.Import({{"http://a/two.png", 5, 5}}, fetcher, cancel);
  // Once cancel is set nothing more is asked, yet the page still gets a placeholder in its 5 by 5
  // size.
  EXPECT_EQ(fetcher.Asked.size(), 1);
  EXPECT_EQ(cancelled.value("http://a/two.png").size(), QSize(5, 5));
  import.ClearCache();
  EXPECT_TRUE(import.DownloadedImages().isEmpty());
}

TEST(PictureImport, ThePlaceholderIsFramedWithARedCross)
{
  const QImage placeholder = PicturePlaceholder(0, 0);
  ASSERT_EQ(placeholder.size(), QSize(23, 23));
  EXPECT_EQ(placeholder.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(placeholder.pixelColor(22, 22), QColor(Qt::black));
  bool red = false;
  // Starts two pixels in, so the black frame is left out; the limits on red and green accept
  // shades of red as well.
  for (int y = 2; y < 21; ++y)
    for (int x = 2; x < 21; ++x)
      red = red || (placeholder.pixelColor(x, y).red() > 200 && placeholder.pixelColor(x, y).green() < 80);
  EXPECT_TRUE(red);
}

// ---------------------------------------------------------------------------------------------
// Pictures and text from the clipboard

TEST(ClipboardPaste, APictureOnTheClipboardIsReadWithinItsLimits)
{
  // Bytes that are cut, empty, of no picture format or of a giant claimed size must give a null
  // image. Thirty bytes of PNG end inside the header chunk's checksum.
  struct TCase
  {
    const char* What;
    QString Format;
    QByteArray Bytes;
    QSize Expected;
  } cases[] = {
    {"png", "image/png", Png(5, 4), {5, 4}},
    {"bmp under another name",
     "image/bmp",
     [] {
       QByteArray bytes;
       QBuffer buffer(&bytes);
       buffer.open(QIODevice::WriteOnly);
       QImage(6, 2, QImage::Format_RGB32).save(&buffer, "BMP");
       return bytes;
     }(),
     {6, 2}},
    {"claims a giant size", "image/png", PngClaiming(30000, 30000), {}},
    {"cut", "image/png", Png(5, 4).left(30), {}},
    {"emptied", "image/png", QByteArray(), {}},
    {"no picture", "image/png", QByteArray("GIF89a but not really"), {}},
  };
  for (const TCase& c : cases)
  {
    QMimeData data;
    data.setData(c.Format, c.Bytes);
    EXPECT_EQ(MimePicture(data).size(), c.Expected.isValid() ? c.Expected : QSize(0, 0)) << c.What;
  }
}

TEST(ClipboardPaste, APastedPictureIsOpaqueEverywhere)
{
  // Fully transparent, half transparent and opaque: the result must have alpha 255 in each pixel
  // whatever the source had.
  for (const QColor color : {QColor(0, 0, 0, 0), QColor(10, 200, 30, 128), QColor(255, 255, 255, 255)})
  {
    QImage source(3, 3, QImage::Format_ARGB32);
    source.fill(color);
    const QImage opaque = OpaquePicture(source);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(qAlpha(opaque.pixel(x, y)), 255);
  }
  TTarget target;
  InsertPicture(target.Cursor, OpaquePicture(QImage(4, 4, QImage::Format_ARGB32)));
  EXPECT_EQ(target.Pictures(), 1);
  // A single undo takes the picture out again, so inserting it has to be one undo step.
  target.Document.undo();
  EXPECT_EQ(target.Text(), "before after");
}

TEST(ClipboardPaste, PlainTextMakesLinksOfAddressesAndContinuesALink)
{
  {
    TTarget target;
    QMimeData data;
    data.setText("see www.example.org\r\nnext line");
    ASSERT_TRUE(RVPasteWithURLs(target.Cursor, data, false));
    // The CR LF pair becomes one paragraph break, and the last pasted line runs straight on into
    // "after".
    EXPECT_EQ(target.Text(), "before see www.example.org\nnext lineafter");
    EXPECT_TRUE(target.FormatOf("example").isAnchor());
    EXPECT_FALSE(target.FormatOf("see").isAnchor());
    target.Document.undo();
    EXPECT_EQ(target.Text(), "before after");
  }
  {
    // Position 3 is inside the link, between "lin" and "ked", so the pasted word has to take over
    // the link's address.
    TTarget target("<a href=\"https://a.example/\">linked</a> text", 3);
    QMimeData data;
    data.setText("MORE");
    ASSERT_TRUE(RVPasteWithURLs(target.Cursor, data, true));
    EXPECT_EQ(target.Text(), "linMOREked text");
    EXPECT_EQ(target.FormatOf("MORE").anchorHref(), "https://a.example/");
  }
  TTarget target;
  // With no usable format the call reports false and leaves the document as it was.
  QMimeData nothing;
  EXPECT_FALSE(RVPasteWithURLs(target.Cursor, nothing, false));
  EXPECT_EQ(target.Text(), "before after");
}

// RTF as a word processor writes it: a list table, a two-cell row and a bookmark.
const char* const WordProcessorRTF =
  "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
  "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}"
  "{\\levelnumbers;}\\fi-360\\li720}\\listid1}}{\\*\\listoverridetable{"
  "\\listoverride\\listid1\\listoverridecount0\\ls1}}"
  "\\pard\\plain {\\*\\bkmkstart mark}{\\b Bold start}{\\*\\bkmkend mark} and www.example.org\\par"
  "\\trowd\\cellx2000\\cellx4000\\pard\\intbl cell A\\cell cell B\\cell\\row"
  "\\pard\\ls1\\ilvl0{\\listtext \\u8226 ?\\tab}item one\\par"
  "\\pard\\ls1\\ilvl0{\\listtext \\u8226 ?\\tab}item two\\par}";

TEST(ClipboardPaste, WordProcessorRTFKeepsItsTableAndListWithoutAnchors)
{
  TTarget target("", 0);
  QMimeData data;
  data.setData(CF_RTF, WordProcessorRTF);
  // Both formats are offered; the bold run, table and list checked below can only come from the
  // RTF.
  data.setText("Bold start and www.example.org");
  ASSERT_TRUE(RVPasteWithURLs(target.Cursor, data, false));
  EXPECT_EQ(target.FormatOf("Bold").fontWeight(), QFont::Bold);
  // The bookmark around the bold words must not turn into an anchor name.
  EXPECT_TRUE(target.FormatOf("Bold").anchorNames().isEmpty());
  EXPECT_TRUE(target.FormatOf("example").isAnchor());
  ASSERT_NE(target.Document.find("cell B").currentTable(), nullptr);
  ASSERT_NE(target.Document.find("item two").currentList(), nullptr);
  EXPECT_EQ(target.Document.find("item two").currentList()->count(), 2);

  // The plain-text command takes the text alone.
  TTarget plain("", 0);
  ASSERT_TRUE(RVPasteWithURLs(plain.Cursor, data, true));
  EXPECT_EQ(plain.Text(), "Bold start and www.example.org");
}

TEST(ClipboardPaste, DamagedRTFOrHTMLLosesNothingOfTheNote)
{
  const QByteArray rtf = WordProcessorRTF;
  QByteArray flipped = rtf;
  // XOR with a mask that is not zero is sure to change the byte.
  flipped[rtf.size() / 2] = char(flipped[rtf.size() / 2] ^ 0x5a);
  QByteArray deep;
  for (int i = 0; i < 100000; ++i)
    deep += '{';
  // Nothing, a control word broken off after its backslash, half a file, one changed byte, 100000
  // groups never closed, and a text run of 2 MiB.
  const QByteArray cases[] = {QByteArray(), rtf.left(7), rtf.left(rtf.size() / 2),
                              flipped,      deep,        "{\\rtf1 " + QByteArray(2 * 1024 * 1024, 'x') + "}"};
  for (const QByteArray& bytes : cases)
  {
    TTarget target;
    QMimeData data;
    data.setData(CF_RTF, bytes);
    data.setText("fallback");
    // Whether the RTF or the fallback text goes in is left open; what counts is that the paste
    // succeeds and the words around it survive.
    EXPECT_TRUE(RVPasteWithURLs(target.Cursor, data, false));
    EXPECT_TRUE(target.Text().startsWith("before ")) << bytes.left(40).toStdString();
    EXPECT_TRUE(target.Text().endsWith("after")) << bytes.left(40).toStdString();
  }
  const QByteArray page = ZelkTest::ReadFile(ZelkTest::FixturePath("richtext/fixtures/browser-paste.html"));
  for (const QByteArray& html : {page.left(page.size() / 2), QByteArray(100000, '<'), QByteArray("<table><tr><td>"),
                                 QByteArray("<img src='http://a/x.png' width=99999999 height=99999999>")})
  {
    TTarget target;
    // Knows no address, so the picture with the huge width becomes a placeholder, whose width must
    // be held to the limit.
    TFakeFetcher fetcher;
    TPictureImport import;
    const std::atomic<bool> cancel = false;
    const TPastedPictures pictures = import.Import(PagePictures(QString::fromUtf8(html)), fetcher, cancel);
    PasteHTML2(target.Cursor, QString::fromUtf8(html), &pictures);
    EXPECT_TRUE(target.Text().startsWith("before ")) << html.left(40).toStdString();
    for (const QImage& picture : pictures)
      EXPECT_LE(picture.width(), MaxPlaceholderSide);
  }
}
}
