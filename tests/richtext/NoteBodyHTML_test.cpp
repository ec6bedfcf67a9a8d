/*
 * Checks the way of a note body from RTF to an HTML page and back, and the reading of plain text
 * and RTF files. Pictures are the main concern: they are followed through the page as base64 text,
 * as raw PNG bytes and, loaded again from the RTF, as pixels. The other tests feed in pages and
 * bytes written by hand, to show what is taken in, what is dropped and what is refused.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>

#include "richtext/NoteBodyHTML.h"
#include "richtext/NoteTabContent.h"
#include "richtext/RTFCodec.h"
#include "richtext/RichDocument.h"

// A note tab's body as the cloud folder keeps it: a page other programs read, with its pictures
// inside, that comes back as the tab it was.
namespace
{
QByteArray PNGOf(const QImage& Picture)
{
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  Picture.save(&Buffer, "PNG");
  return Bytes;
}

// The pictures of an RTF body, in order, as images.
std::vector<QImage> Pictures(const QByteArray& RTF)
{
  TRichDocument Document;
  RTFToDocument(RTF, Document);
  std::vector<QImage> Found;
  // A picture is a fragment whose format just names it; the image is a resource of the document
  // under that name. The images are brought to RGB32 because QImage compares the pixel format as
  // well as the pixels.
  for (QTextBlock Block = Document.begin(); Block.isValid(); Block = Block.next())
    for (auto It = Block.begin(); !It.atEnd(); ++It)
      if (It.fragment().charFormat().isImageFormat())
        Found.push_back(Document.resource(QTextDocument::ImageResource, QUrl(It.fragment().charFormat().toImageFormat().name()))
                          .value<QImage>()
                          .convertToFormat(QImage::Format_RGB32));
  return Found;
}
}  // namespace

TEST(NoteBodyHTMLTest, APictureTravelsInsideThePageInLinesOf76AndComesBack)
{
  QImage Picture(40, 30, QImage::Format_RGB32);
  // The colours change along both axes, so a mirrored or shifted picture would not compare equal.
  // X * 6 and Y * 8 stay below 256, while the product reaches 1131 and is cut to a byte.
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X)
      Picture.setPixel(X, Y, qRgb(X * 6, Y * 8, (X * Y) & 0xFF));
  TRichDocument Document;
  Document.addResource(QTextDocument::ImageResource, QUrl("p1"), Picture);
  QTextCursor Cursor(&Document);
  Cursor.insertText(QString::fromUtf8("Before Ω "));
  QTextImageFormat Format;
  Format.setName("p1");
  Cursor.insertImage(Format);
  const QByteArray Page = NoteRTFToHTML(DocumentToRTF(Document));

  EXPECT_TRUE(Page.contains("charset=\"utf-8\"") || Page.contains("charset=utf-8")) << Page.left(300).constData();
  EXPECT_TRUE(Page.contains(QString::fromUtf8("Before Ω").toUtf8()));
  const qsizetype Start = Page.indexOf("data:image/png;base64,");
  ASSERT_GE(Start, 0);
  const qsizetype End = Page.indexOf('"', Start);
  // The prefix "data:image/png;base64," is 22 characters long, and the data runs to the closing
  // quote.
  const QList<QByteArray> Lines = Page.mid(Start + 22, End - Start - 22).split('\n');
  ASSERT_GT(Lines.size(), 2);
  // Splitting at the line feed leaves the carriage return on each line but the last. A line passes
  // with exactly 76 characters before it: a longer one is cut by left(76), and a shorter one gets
  // a second carriage return. The last line may be shorter and is left out.
  for (qsizetype I = 0; I + 1 < Lines.size(); ++I)
    EXPECT_EQ(Lines[I], Lines[I].left(76) + "\r") << "line " << I;

  const TNoteBody Back = NoteHTMLToBody(Page);
  EXPECT_EQ(Back.Text.trimmed(), QString::fromUtf8("Before Ω"));
  const std::vector<QImage> Came = Pictures(Back.RTF);
  ASSERT_EQ(Came.size(), 1u);
  EXPECT_EQ(Came[0], Picture);
}

// A PNG goes up as the bytes the tab holds, not compressed again: a first upload of many
// pictures spent much of its time on that. These bytes are stored without compression, which
// Qt's own writing of the image never makes.
TEST(NoteBodyHTMLTest, APNGPictureTravelsAsTheBytesTheTabHolds)
{
  QImage Picture(20, 10, QImage::Format_RGB32);
  Picture.fill(qRgb(200, 30, 90));
  QByteArray Stored;
  QBuffer Buffer(&Stored);
  Buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Picture.save(&Buffer, "PNG", 100));
  // If both encodings gave the same bytes, the test could not tell a picture passed through from
  // one written anew.
  ASSERT_NE(Stored, PNGOf(Picture));
  // The RTF is written by hand so that the stored bytes are known. Its goal sizes are in twips, 15
  // to a pixel at 96 dpi: 20 × 15 = 300 and 10 × 15 = 150.
  const QByteArray Page = NoteRTFToHTML("{\\rtf1 {\\pict\\pngblip\\picwgoal300\\pichgoal150 " + Stored.toHex() + "}}");

  const qsizetype Start = Page.indexOf("data:image/png;base64,");
  ASSERT_GE(Start, 0) << Page.constData();
  const qsizetype End = Page.indexOf('"', Start);
  EXPECT_EQ(QByteArray::fromBase64(Page.mid(Start + 22, End - Start - 22).replace("\r\n", "")), Stored);
}

TEST(NoteBodyHTMLTest, APageTakesPicturesOnlyFromDataURIsAndKeepsNoScript)
{
  const QImage Dot = [] {
    QImage Made(2, 2, QImage::Format_RGB32);
    Made.fill(Qt::red);
    return Made;
  }();
  // Each unwanted piece has a word of its own to search for. The good picture comes last, after
  // the two that must not be fetched.
  const QByteArray Page = "<html><head><script>document.title='taken'</script><style>p{color:red}</style></head><body>"
                          "<p>Kept text<script>var stolen = 1;</script></p>"
                          "<img src=\"file:///etc/hostname\"><img src=\"http://127.0.0.1:9/x.png\">"
                          "<img src=\"data:image/png;base64," +
                          PNGOf(Dot).toBase64() + "\"></body></html>";
  const TNoteBody Body = NoteHTMLToBody(Page);
  EXPECT_EQ(Body.Text.trimmed(), "Kept text");
  // The search is in the RTF and not in the text, where a leftover path or script might not show.
  for (const char* Gone : {"stolen", "taken", "color:red", "hostname", "x.png"})
    EXPECT_FALSE(Body.RTF.contains(Gone)) << Gone;
  const std::vector<QImage> Came = Pictures(Body.RTF);
  ASSERT_EQ(Came.size(), 1u) << "only the data URI's picture";
  EXPECT_EQ(Came[0], Dot);
}

TEST(NoteBodyHTMLTest, APlainTextFileIsReadAsUTF8WhenItIsElseAsWindows1252)
{
  // A byte E9 followed by a blank is no valid UTF-8, so that whole file is read as windows-1252,
  // where E9 is é and 80 the euro sign. The literal with the mark is in two parts because "abc"
  // would otherwise be read as more hex digits of the escape.
  const struct
  {
    const char* What;
    QByteArray Bytes;
    QString Text;
  } Cases[] = {
    {"UTF-8", "caf\xC3\xA9 \xCE\xA9", QString::fromUtf8("café Ω")},
    {"UTF-8 with its mark", "\xEF\xBB\xBF" "abc", "abc"},
    {"windows-1252", "caf\xE9 \x80", QString::fromUtf8("café €")},
    {"ASCII", "plain", "plain"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(NoteTextFromFile(Case.Bytes), Case.Text) << Case.What;
  EXPECT_TRUE(IsPlainASCII("plain text\r\n"));
  EXPECT_FALSE(IsPlainASCII(QString::fromUtf8("é")));
}

TEST(NoteBodyHTMLTest, AnOlderVersionsRTFIsKeptAsItIsAndOtherBytesAreRefused)
{
  TNoteBody Body;
  const QByteArray RTF = "{\\rtf1\\ansi{\\b bold} words\\par}";
  ASSERT_TRUE(NoteRTFToBody(RTF, Body));
  // Compared byte for byte: writing the RTF anew from a document could change it even where the
  // text stayed the same.
  EXPECT_EQ(Body.RTF, RTF);
  EXPECT_EQ(Body.Text.trimmed(), "bold words");
  EXPECT_FALSE(NoteRTFToBody("<p>not rtf</p>", Body));
}
