#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include "ComposeVault.h"
#include "TestSupport.h"
#include "model/items/RawByteStringList.h"
#include "mail/ui/ComposePictures.h"
#include "model/items/Attachment.h"
#include "model/mail/mime/MimeMessage.h"

using namespace ZelkTest;

namespace
{
// A 1 x 1 PNG.
const QByteArray Png = QByteArray::fromBase64(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

QByteArray DataOf(TAttachment& Attachment)
{
  QBuffer Data;
  Data.open(QIODevice::WriteOnly);
  Attachment.StoreDataToStream(Data);
  return Data.data();
}

class ComposePicturesTest : public ::testing::Test
{
protected:
  TModelTestVault Vault;
  TempDir Folder;
};
}  // namespace

// What each picture address becomes when the message is stored: a pasted picture and a file
// the user inserted become inline attachments; any other local file is never read and its
// address goes; remote and content-id addresses stay.
TEST_F(ComposePicturesTest, OnlyPastedAndInsertedPicturesBecomeInlineAttachments)
{
  const QString Secret = Folder.File("secret.txt");
  WriteFile(Secret, "private key");
  const QString Mine = Folder.File("mine.png");
  WriteFile(Mine, Png);
  const QString DataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
  const QString SecretUrl = QUrl::fromLocalFile(Secret).toString();
  const QString MineUrl = QUrl::fromLocalFile(Mine).toString();
  const struct
  {
    const char* Name;
    QString Html;
    // The inline attachment's bytes, empty for none.
    QByteArray Attached;
    // The HTML holds a "cid:" for it; else it is unchanged but for the text that must be gone.
    QString Gone;
  } Cases[] = {
    {"pasted picture", QStringLiteral("<div><img src=\"%1\" width=\"10\"></div>").arg(DataUrl), Png, DataUrl},
    {"inserted file", QStringLiteral("<img alt=\"a>b\" src=\"%1\">").arg(MineUrl), Png, MineUrl},
    {"quoted local file", QStringLiteral("<blockquote><img src=\"%1\" alt=\"x\"></blockquote>").arg(SecretUrl), {},
     SecretUrl},
    {"quoted local path", QStringLiteral("<img src=\"%1\">").arg(Secret), {}, Secret},
    {"local background", QStringLiteral("<table background=\"%1\"><tr><td>x</td></tr></table>").arg(SecretUrl), {},
     SecretUrl},
    {"inserted page picture", QStringLiteral("<body background=\"%1\"><div>x</div>").arg(MineUrl), Png, MineUrl},
    {"pasted page picture", QStringLiteral("<body background=\"%1\">x").arg(DataUrl), Png, DataUrl},
    {"quoted page picture", QStringLiteral("<body background=\"%1\">x").arg(SecretUrl), {}, SecretUrl},
    {"remote picture", QStringLiteral("<img src=\"https://example.com/a.png\">"), {}, {}},
    {"not a picture", QStringLiteral("<img src=\"data:text/html;base64,PGI+\">"), {}, {}},
  };
  for (const auto& Case : Cases)
  {
    TAttachmentList List(Vault.DB(), 0);
    QString Html = Case.Html;
    const int Count = StoreHTMLImages(Html, List, false, {Mine});
    ASSERT_EQ(List.Count(), Case.Attached.isEmpty() ? 0 : 1) << Case.Name;
    EXPECT_EQ(Count, List.Count()) << Case.Name;
    if (!Case.Gone.isEmpty())
    {
      EXPECT_FALSE(Html.contains(Case.Gone)) << Case.Name << ": " << Html.toStdString();
    }
    if (Case.Attached.isEmpty())
    {
      if (Case.Gone.isEmpty())
      {
        EXPECT_EQ(Html, Case.Html) << Case.Name;
      }
      EXPECT_FALSE(Html.contains("cid:")) << Case.Name;
      continue;
    }
    TAttachment& Picture = *List[0];
    EXPECT_TRUE(QRegularExpression("^cid:[0-9A-F]{16}$").match(Picture.FCID).hasMatch()) << Picture.FCID.toStdString();
    const char* Attribute = Case.Html.startsWith("<body") ? "background" : "src";
    EXPECT_TRUE(Html.contains(QStringLiteral("%1=\"%2\"").arg(Attribute, Picture.FCID)))
      << Case.Name << ": " << Html.toStdString();
    if (Html.contains("<img"))
    {
      EXPECT_EQ(ImageSrc(Html.mid(Html.indexOf("<img"))), Picture.FCID) << Case.Name;
    }
    EXPECT_EQ(DataOf(Picture), Case.Attached) << Case.Name;
  }
  TAttachmentList List(Vault.DB(), 0);
  QString Html = QStringLiteral("<img src=\"%1\">").arg(DataUrl);
  StoreHTMLImages(Html, List, false, {});
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->GetFileName(), List[0]->FCID.mid(4) + ".png");
}

// The inline attachments follow the text: a picture deleted from it loses its attachment at the
// next store, an ordinary attachment stays, and plain text keeps no picture at all.
TEST_F(ComposePicturesTest, InlineAttachmentsNoPictureShowsAreDropped)
{
  const QString DataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
  TAttachmentList List(Vault.DB(), 0);
  QString Html = QStringLiteral("<img src=\"%1\"><p>between</p><img src=\"%1\">").arg(DataUrl);
  ASSERT_EQ(StoreHTMLImages(Html, List, false, {}), 2);
  TAttachment* File = List.AddNew();
  File->SetFileName("plan.pdf");
  const QString Kept = ImageSrc(Html.mid(Html.lastIndexOf("<img")));
  Html = Html.mid(Html.indexOf("<p>"));
  EXPECT_EQ(StoreHTMLImages(Html, List, false, {}), 1);
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List[0]->FCID, Kept);
  EXPECT_EQ(List[1]->GetFileName(), "plan.pdf");

  EXPECT_EQ(StoreHTMLImages(Html, List, true, {}), 0);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->GetFileName(), "plan.pdf");
}

// The stored message read back: pictures sit beside the HTML in a multipart/related inside the
// alternative; HTML without pictures has no multipart/related part.
TEST_F(ComposePicturesTest, AMessageWithPicturesIsAlternativeOfTextAndRelatedHtmlAndPictures)
{
  const QString DataUrl = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(Png.toBase64());
  for (const bool WithPicture : {true, false})
  {
    TMessageList Messages(Vault.DB());
    TMessage* Message = Messages.AddNew();
    Message->SetSubject("Pictures");
    QString Html = WithPicture ? QStringLiteral("<p>See</p><img src=\"%1\">").arg(DataUrl) : QStringLiteral("<p>See</p>");
    const int Inline = StoreHTMLImages(Html, Message->GetAttachments(), false, {});
    Message->SetBodyHTML(QStringLiteral("<html><body>%1</body></html>").arg(Html), Inline > 0);
    TRawByteStringList Lines;
    Lines.SetTextStr(Message->GetSourceFull());
    const TMimeMessage Read = TMimeMessage::Read(Lines.Lines());
    EXPECT_EQ(Read.ContentType, "multipart/alternative") << WithPicture;
    QStringList Tree;
    for (const TMimePart& Part : Read.Parts)
      Tree << QStringLiteral("%1:%2").arg(Part.ParentPart).arg(QString::fromLatin1(Part.ContentType));
    if (!WithPicture)
    {
      EXPECT_EQ(Tree, QStringList({"-1:text/plain", "-1:text/html"}));
      continue;
    }
    EXPECT_EQ(Tree, QStringList({"-1:text/plain", "-1:multipart/related", "1:text/html", "1:image/png"}));
    ASSERT_EQ(Read.Parts.size(), 4u);
    const QString Cid = Message->GetAttachments()[0]->FCID;
    EXPECT_EQ(Read.Parts[3].ContentID, "<" + Cid.mid(4).toLatin1() + ">");
    EXPECT_EQ(Read.Parts[3].Body, Png);
    EXPECT_TRUE(Read.Parts[2].Body.contains(Cid.toLatin1()));
  }
}

// A pasted bitmap becomes an inline JPEG named by its content id's 16 digits; transparency
// shows white, as on the page.
TEST_F(ComposePicturesTest, APastedBitmapIsAnInlineJPEGNamedByItsContentID)
{
  TAttachmentList List(Vault.DB(), 0);
  QImage Picture(40, 20, QImage::Format_ARGB32);
  Picture.fill(Qt::transparent);
  const QString ContentID = AddPastedBitmap(Picture, List);
  ASSERT_TRUE(QRegularExpression("^cid:[0-9A-F]{16}$").match(ContentID).hasMatch()) << ContentID.toStdString();
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List[0]->FCID, ContentID);
  EXPECT_EQ(List[0]->GetFileName(), ContentID.mid(4) + ".jpg");
  const QImage Stored = QImage::fromData(DataOf(*List[0]), "JPEG");
  ASSERT_EQ(Stored.size(), QSize(40, 20));
  EXPECT_GT(qGray(Stored.pixel(20, 10)), 245);
  EXPECT_TRUE(AddPastedBitmap(QImage(), List).isEmpty());
  EXPECT_EQ(List.Count(), 1);
}

// The files the body takes as pictures, by extension whatever its case.
TEST(ComposePictureFiles, PicturesAreKnownByTheirExtension)
{
  for (const char* Name : {"a.png", "b.JPG", "c.jpeg", "d.jpe", "e.jfif", "f.gif", "g.bmp", "h.dib", "i.ico", "j.wmf",
                           "k.art", "/x/y.Png"})
    EXPECT_TRUE(IsPictureFile(Name)) << Name;
  for (const char* Name : {"a.txt", "b.pngx", "png", "c.svg", "d.png.exe", ""})
    EXPECT_FALSE(IsPictureFile(Name)) << Name;
}
