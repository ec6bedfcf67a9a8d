#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include "mobile/android/AndroidServerExt.h"
#include "mobile/android/RichSheetConverter.h"

// The sheet converter on the formatted-text document, with a stand-in codec: it "writes" a
// document as its text and its pictures (name and size as the document resolves them) and
// "reads" one picture of the size given.
namespace
{
QByteArray Png(int width, int height)
{
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QString Describe(QTextDocument& document)
{
  QString text;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
    {
      const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
      if (!format.isValid())
      {
        text += it.fragment().text();
        continue;
      }
      const QImage picture = document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
      text += QStringLiteral("[%1 %2x%3]").arg(format.name()).arg(picture.width()).arg(picture.height());
    }
  return text;
}

TRichSheetConverter::TCodec StandIn()
{
  return {[](QTextDocument& document) { return Describe(document).toUtf8(); },
          [](const QByteArray& rtf, QTextDocument& document) {
            if (!rtf.startsWith("picture"))
              return false;
            document.addResource(QTextDocument::ImageResource, QUrl("mem:1"), QImage::fromData(Png(4, 5)));
            QTextCursor cursor(&document);
            cursor.insertText("See ");
            QTextImageFormat format;
            format.setName("mem:1");
            cursor.insertImage(format);
            return true;
          }};
}

class RichSheetConverterTest : public ::testing::Test
{
protected:
  TRichSheetConverter Converter{StandIn()};
  TAndroidServerExt Server;
  TAnSNote& Note = *Server.NewNote();
  TAnSNoteSheet& Sheet = *Note.CreateSheet(-1, "S", "plain");
};

struct TImportCase
{
  const char* Name;
  const char* Html;
  const char* Described;
};

class RichSheetImportTest : public RichSheetConverterTest, public ::testing::WithParamInterface<TImportCase>
{
};

// Pictures come from the sheet's own images by "id:" (any case); an id the sheet does not hold,
// an unreadable one, or a file or network address brings in no picture.
TEST_P(RichSheetImportTest, PicturesComeOnlyFromTheSheetsImages)
{
  TAnSNoteImage& image = Sheet.NewImage();
  image.ID = 7;
  image.Data = Png(2, 3);
  EXPECT_EQ(QString::fromUtf8(Converter.SheetToRTF(QString::fromUtf8(GetParam().Html), Sheet)), GetParam().Described);
}

INSTANTIATE_TEST_SUITE_P(
  Cases, RichSheetImportTest,
  ::testing::Values(TImportCase{"OwnImage", "<p>Hi <img src=\"id:7\"></p>", "Hi [id:7 2x3]"},
                    TImportCase{"OwnImageUpperCase", "<p>Hi <img src=\"ID:7\"></p>", "Hi [id:7 2x3]"},
                    TImportCase{"UnknownId", "<p>Hi <img src=\"id:8\"></p>", "Hi [id:8 0x0]"},
                    TImportCase{"UnreadableId", "<p>Hi <img src=\"id:x\"></p>", "Hi [ 0x0]"}),
  [](const auto& info) { return std::string(info.param.Name); });

// The engine turns the phone editor's run of blanks into a tab before the HTML comes in.
TEST_F(RichSheetConverterTest, ATabInTheSheetsHtmlStaysATab)
{
  EXPECT_EQ(QString::fromUtf8(Converter.SheetToRTF("<p>a\tb <b>c</b>\t</p>", Sheet)), "a\tb c\t");
}

TEST_F(RichSheetConverterTest, APictureFileTheHtmlNamesIsNotRead)
{
  QTemporaryDir folder;
  const QString path = folder.filePath("p.png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Png(2, 3));
  file.close();
  const QString url = QUrl::fromLocalFile(path).toString();
  EXPECT_EQ(QString::fromUtf8(Converter.SheetToRTF("<p>Hi <img src=\"" + url + "\"></p>", Sheet)),
            "Hi [" + url + " 0x0]");
}

TEST_F(RichSheetConverterTest, ATabsPicturesBecomeImagesOfTheSheetNamedByTheirIds)
{
  const QString html = Converter.RTFToSheet("picture", Sheet);
  ASSERT_EQ(Sheet.ImagesCount(), 1);
  const TAnSNoteImage& image = Sheet.GetImage(0);
  EXPECT_EQ(image.Filename, QString::number(image.ID) + ".png");
  const QImage picture = QImage::fromData(image.Data, "PNG");
  EXPECT_EQ(picture.size(), QSize(4, 5));
  EXPECT_TRUE(html.contains(QStringLiteral("src=\"id:%1\"").arg(image.ID))) << html.toStdString();
  EXPECT_TRUE(html.contains("See "));
}

TEST_F(RichSheetConverterTest, RTFTheCodecCannotReadGivesNoHtmlAndNoImages)
{
  EXPECT_TRUE(Converter.RTFToSheet("garbage", Sheet).isEmpty());
  EXPECT_EQ(Sheet.ImagesCount(), 0);
}

// With the codec the program installs: the sheet's picture lands in the tab's RTF, and from
// there leaves as a new image of the sheet.
TEST(RichSheetConverterWithRTF, APictureTravelsIntoTheTabAndBack)
{
  TRichSheetConverter Converter(TRichSheetConverter::RTFCodec());
  TAndroidServerExt Server;
  TAnSNoteSheet& Sheet = *Server.NewNote()->CreateSheet(-1, "S", "plain");
  TAnSNoteImage& Image = Sheet.NewImage();
  Image.ID = 7;
  Image.Data = Png(2, 3);
  const QByteArray RTF = Converter.SheetToRTF("<p>Hi <b>there</b> <img src=\"id:7\"></p>", Sheet);
  EXPECT_TRUE(RTF.startsWith("{\\rtf1")) << RTF.constData();
  EXPECT_TRUE(RTF.contains("\\pict\\pngblip\\picw2\\pich3")) << RTF.constData();

  TAndroidServerExt Other;
  TAnSNoteSheet& Back = *Other.NewNote()->CreateSheet(-1, "S", "plain");
  const QString Html = Converter.RTFToSheet(RTF, Back);
  ASSERT_EQ(Back.ImagesCount(), 1);
  EXPECT_EQ(QImage::fromData(Back.GetImage(0).Data, "PNG").size(), QSize(2, 3));
  EXPECT_TRUE(Html.contains(QStringLiteral("src=\"id:%1\"").arg(Back.GetImage(0).ID))) << Html.toStdString();
  EXPECT_TRUE(Html.contains(QRegularExpression("font-weight:(700|bold);[^>]*>there<"))) << Html.toStdString();
}
}  // namespace
