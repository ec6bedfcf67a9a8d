/*
 * Checks how files travel between a message's raw source and its attachment items. On the way in,
 * LoadAttachmentsFromMessage turns MIME parts into items, and DeleteAttachments walks the source
 * lines and copies what is left once the file parts are cut. On the way out, items added with
 * AddItem are put back by GetSourceFull, which gives the text to send, or by
 * LoadAttachmentsToMessage, which changes the parsed parts. File contents are compared through
 * their digests, and composed messages are mostly read again by Python, so that the mail code is
 * not judged by its own parser.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>

#include "MailTestSupport.h"
#include "TestSupport.h"
#include "model/items/Attachment.h"

// Attachments of a message: extraction into items, stripping from the raw source, insertion.
namespace
{
using MessageAttachmentsTest = MailTest::TMessageTest;

// A hex digest keeps a failed comparison of several thousand random bytes short, and it has the
// form in which the Python reader's results are compared below.
QByteArray Sha(const QByteArray& Bytes)
{
  return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray DataOf(TAttachment& Item)
{
  QBuffer Data;
  Data.open(QIODevice::WriteOnly);
  Item.StoreDataToStream(Data);
  return Data.data();
}

// Bytes go in through a stream, as from a file. QBuffer ignores setData once it is open, so the
// data is set first; opening then leaves the read position at 0. A non-empty CID, written as
// "cid:name", makes the item an inline image.
void AddItem(TMessage& Message, const QString& Name, const QByteArray& Bytes, const QString& CID = {})
{
  TAttachment* Item = Message.GetAttachments().AddNew();
  Item->SetFileName(Name);
  Item->FCID = CID;
  QBuffer Data;
  Data.setData(Bytes);
  Data.open(QIODevice::ReadOnly);
  Item->LoadDataFromStream(Data);
}

// Breaks the encoding after 76 characters, the longest line MIME allows for base64. The 4,009
// bytes of Pdf give 5,348 characters: 70 full lines and a last one of 28.
QByteArray Base64Lines(const QByteArray& Bytes)
{
  QByteArray Out;
  const QByteArray Plain = Bytes.toBase64();
  for (qsizetype I = 0; I < Plain.size(); I += 76)
    Out += Plain.mid(I, 76) + "\r\n";
  return Out;
}

// The signature at the start lets the type be recognised from the bytes alone, which the parts
// without a usable file name rely on. The fixed seed gives the same bytes in each run.
const QByteArray Pdf = "%PDF-1.5\n" + ZelkTest::RandomBytes(4000, 3);

// Disposition becomes the last header of the PDF part and must come without its line break, as the
// blank line that ends the headers is added here. The text part holds the lines "." and "..x",
// which would show at once if dots at the start of a line were doubled or dropped.
QByteArray MixedWithPdf(const QByteArray& Disposition)
{
  return "From: a@x.org\r\nSubject: report\r\nContent-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
         "--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nSee attached.\r\n.\r\n..x\r\n"
         "--mix\r\nContent-Type: application/pdf\r\nContent-Transfer-Encoding: base64\r\n" +
         Disposition + "\r\n\r\n" + Base64Lines(Pdf) + "--mix--\r\n";
}

// Runs the full circle: extract, strip, store the stripped text as a new message, attach the file
// again and compose. The text must come out the same at both ends, and the file must keep its
// digest.
TEST_F(MessageAttachmentsTest, APdfIsExtractedStrippedAndInsertedBack)
{
  TMessage* M = FromSource(MixedWithPdf("Content-Disposition: attachment; filename=\"report.pdf\""));
  M->LoadAttachmentsFromMessage();
  ASSERT_EQ(M->GetAttachments().Count(), 1);
  EXPECT_EQ(M->GetAttachments()[0]->GetFileName(), "report.pdf");
  EXPECT_EQ(Sha(DataOf(*M->GetAttachments()[0])), Sha(Pdf));
  EXPECT_EQ(M->GetMsg().Parts.size(), 1u);

  QList<QByteArray> Stripped;
  int Index = 0;
  DeleteAttachments(M->GetSource().Lines(), Index, Stripped);
  // join puts breaks between the lines only, so the one after the closing boundary is added back.
  const QByteArray StrippedText = Stripped.join("\r\n") + "\r\n";
  // The first 76 characters are exactly the first line Base64Lines wrote, so no line break can
  // hide a leftover from this search.
  EXPECT_FALSE(StrippedText.contains(Pdf.toBase64().left(76)));
  EXPECT_TRUE(StrippedText.contains("\r\n.\r\n..x\r\n"));
  // Index is left on the last line that was read, not one past it.
  EXPECT_EQ(Index, M->GetSource().Count() - 1);
  ZelkTest::TempDir Dir;
  const QVariantMap Read = MailTest::ReadWithPython(Dir, StrippedText);
  EXPECT_EQ(Read["defects"].toList(), QVariantList());
  // The break before a boundary belongs to the boundary, so the text ends at "..x" without a line
  // end.
  EXPECT_EQ(Read["plain"].toString(), "See attached.\n.\n..x");

  TMessage* Stored = FromSource(StrippedText);
  AddItem(*Stored, "report.pdf", DataOf(*M->GetAttachments()[0]));
  const QVariantMap Full = MailTest::ReadWithPython(Dir, Stored->GetSourceFull());
  EXPECT_EQ(Full["defects"].toList(), QVariantList());
  EXPECT_EQ(Full["plain"].toString(), "See attached.\n.\n..x");
  ASSERT_EQ(Full["attachments"].toList().size(), 1);
  EXPECT_EQ(Full["attachments"].toList()[0].toStringList().last(), Sha(Pdf));
}

// Parts put back (an EML saved, a message forwarded) keep the types of their files; only bytes
// nobody knows are application/octet-stream.
TEST_F(MessageAttachmentsTest, PartsPutBackKeepTheTypesOfTheirFiles)
{
  // The items are added in this order and the parts are expected back in it, so one index serves
  // both. The last case has neither a known extension nor a known signature and falls back to the
  // general type.
  const struct
  {
    const char* Name;
    QByteArray Bytes;
    const char* Type;
  } Cases[] = {
    {"report.pdf", Pdf, "application/pdf"},
    {"notes.txt", "plain words\r\n", "text/plain"},
    {"photo.png", "\x89PNG\r\n\x1a\n" + ZelkTest::RandomBytes(200, 5), "image/png"},
    {"sheet.csv", "a,b\r\n1,2\r\n", "text/csv"},
    {"blob.zzq", ZelkTest::RandomBytes(300, 7), "application/octet-stream"},
  };
  TMessage* Stored = FromSource("From: a@x.org\r\nSubject: files\r\nContent-Type: text/plain\r\n\r\nHere.\r\n");
  for (const auto& Case : Cases)
    AddItem(*Stored, QString::fromLatin1(Case.Name), Case.Bytes);
  ZelkTest::TempDir Dir;
  const QVariantList Parts = MailTest::ReadWithPython(Dir, Stored->GetSourceFull())["attachments"].toList();
  // Has to stop the test on failure, since the loop below uses the index of a part to look up its
  // case.
  ASSERT_EQ(Parts.size(), static_cast<qsizetype>(std::size(Cases)));
  for (qsizetype I = 0; I < Parts.size(); ++I)
  {
    SCOPED_TRACE(Cases[I].Name);
    const QStringList Read = Parts[I].toStringList();
    EXPECT_EQ(Read[0], Cases[I].Name);
    EXPECT_EQ(Read[1], Cases[I].Type);
    EXPECT_EQ(Read.last(), Sha(Cases[I].Bytes));
  }
}

TEST_F(MessageAttachmentsTest, FileNamesComeOutSafeOrNamedByThePart)
{
  struct TCase
  {
    QByteArray Disposition;
    QString Name;  // a pattern
  };
  // Only the last component of a path may survive, with either kind of slash. The four backslashes
  // in the literal are two in the header, and a quoted string reads those as one. A name of ".."
  // leaves nothing to use and counts as no name, and a name without an extension gets the one that
  // fits the bytes.
  const TCase Cases[] = {
    {"Content-Disposition: attachment; filename=\"../../etc/passwd.pdf\"", "passwd.pdf"},
    {"Content-Disposition: attachment; filename=\"C:\\\\Windows\\\\evil.pdf\"", "evil.pdf"},
    {"Content-Disposition: attachment; filename=\"..\"", "attachment1.pdf"},
    {"Content-Disposition: attachment", "attachment1.pdf"},  // no name: counted, then sniffed
    {"Content-Disposition: attachment; filename=report", "report.pdf"},
  };
  for (const TCase& C : Cases)
  {
    // A new message for each case, so a counted name starts again at attachment1.
    TMessage* M = FromSource(MixedWithPdf(C.Disposition));
    M->LoadAttachmentsFromMessage();
    ASSERT_EQ(M->GetAttachments().Count(), 1) << C.Disposition.constData();
    EXPECT_EQ(M->GetAttachments()[0]->GetFileName(), C.Name) << C.Disposition.constData();
  }
}

// Beside the HTML there are three parts without a file name: an image the HTML shows, one it never
// mentions, and a forwarded message with headers of its own.
const QByteArray HtmlWithImages =
  "Subject: pictures\r\nContent-Type: multipart/related; boundary=rel\r\n\r\n"
  "--rel\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p><img src=\"cid:shown@x\"></p>\r\n"
  "--rel\r\nContent-Type: image/png\r\nContent-ID: <shown@x>\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
  "--rel\r\nContent-Type: image/gif\r\nContent-ID: <unused@x>\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
  "--rel\r\nContent-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner body\r\n"
  "--rel--\r\n";

// Parts without a name get eight hex digits and an extension that fits their type. A content id is
// kept only for an image the HTML refers to; the other becomes an ordinary attachment.
TEST_F(MessageAttachmentsTest, InlineImagesKeepTheirIdsAndNamelessPartsGetNames)
{
  TMessage* M = FromSource(HtmlWithImages);
  M->LoadAttachmentsFromMessage();
  TAttachmentList& Items = M->GetAttachments();
  ASSERT_EQ(Items.Count(), 3);
  // Walked from the last part: the forwarded message, the unused image, the shown one.
  static const QRegularExpression Eml("^[0-9A-F]{8}\\.eml$"), Gif("^[0-9A-F]{8}\\.gif$"), Png("^[0-9A-F]{8}\\.png$");
  EXPECT_TRUE(Eml.match(Items[0]->GetFileName()).hasMatch()) << Items[0]->GetFileName().toStdString();
  // The inner message loses its last line break, which belongs to the boundary after it.
  EXPECT_EQ(DataOf(*Items[0]), "Subject: inner\r\n\r\ninner body");
  EXPECT_TRUE(Gif.match(Items[1]->GetFileName()).hasMatch()) << Items[1]->GetFileName().toStdString();
  EXPECT_EQ(Items[1]->FCID, "");  // the HTML never shows it
  EXPECT_TRUE(Png.match(Items[2]->GetFileName()).hasMatch()) << Items[2]->GetFileName().toStdString();
  // The id is kept in the form the HTML uses: the header's "<shown@x>" becomes "cid:shown@x".
  EXPECT_EQ(Items[2]->FCID, "cid:shown@x");

  QList<QByteArray> Stripped;
  int Index = 0;
  DeleteAttachments(M->GetSource().Lines(), Index, Stripped);
  const QByteArray Text = Stripped.join("\r\n");
  // Stripping cuts the image but leaves the reference to it, so that the stored item can still be
  // matched by its id.
  EXPECT_TRUE(Text.contains("<img src=\"cid:shown@x\">"));
  EXPECT_FALSE(Text.contains("iVBORw0K"));
  EXPECT_FALSE(Text.contains("inner body"));
}

// The message starts with three parts: the plain text at 0, the related container at 1 and its
// HTML at 2. Both images must land behind the HTML with part 1 as their parent, b at 3 and a at 4,
// though a was added first.
TEST_F(MessageAttachmentsTest, InlineImagesGoIntoTheRelatedContainerLatestFirst)
{
  TMessage* M = FromSource("Subject: x\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n"
                           "--alt\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                           "--alt\r\nContent-Type: multipart/related; boundary=rel\r\n\r\n"
                           "--rel\r\nContent-Type: text/html\r\n\r\n<img src=\"cid:a\"><img src=\"cid:b\">\r\n"
                           "--rel--\r\n--alt--\r\n");
  AddItem(*M, "a.png", "AAAA", "cid:a");
  AddItem(*M, "b.png", "BBBB", "cid:b");
  M->LoadAttachmentsToMessage();
  const std::vector<TMimePart>& Parts = M->GetMsg().Parts;
  ASSERT_EQ(Parts.size(), 5u);
  EXPECT_EQ(Parts[1].ContentType, "multipart/related");
  // The reverse of extraction: "cid:b" goes back as "<b>".
  EXPECT_EQ(Parts[3].ContentID, "<b>");
  EXPECT_EQ(Parts[4].ContentID, "<a>");
  EXPECT_EQ(Parts[3].ParentPart, 1);
  EXPECT_EQ(Parts[4].ParentPart, 1);
  // The bytes "BBBB" carry no image signature, so the type can only come from the file name.
  EXPECT_EQ(Parts[3].ContentType, "image/png");
  EXPECT_EQ(M->GetMsg().ContentType, "multipart/alternative");  // only inline images: no mixed container
}

// The calendar part of an invitation turns into one file, while its plain and HTML twins stay text
// and yield no items. Attached to a message that has no calendar part, the file must be written as
// a part that still names its method.
TEST_F(MessageAttachmentsTest, AnInvitationBecomesOneCalendarFileAndGoesBackAsARequest)
{
  const QByteArray Calendar = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nSUMMARY:Caf\xC3\xA9\r\n"
                              "END:VEVENT\r\nEND:VCALENDAR";
  TMessage* M = FromSource("Subject: invite\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n"
                           "--alt\r\nContent-Type: text/plain\r\n\r\nYou are invited\r\n"
                           "--alt\r\nContent-Type: text/html\r\n\r\n<p>You are invited</p>\r\n"
                           "--alt\r\nContent-Type: text/calendar; charset=utf-8; method=REQUEST\r\n\r\n" +
                           Calendar + "\r\n--alt--\r\n");
  M->LoadAttachmentsFromMessage();
  ASSERT_EQ(M->GetAttachments().Count(), 1);
  EXPECT_EQ(M->GetAttachments()[0]->GetFileName(), "invite.ics");
  // The file starts with a UTF-8 byte order mark that the part did not have, and the accented
  // letter keeps its two bytes.
  EXPECT_EQ(DataOf(*M->GetAttachments()[0]), "\xEF\xBB\xBF" + Calendar);

  TMessage* Reply = FromSource("Subject: invite\r\nContent-Type: multipart/alternative; boundary=alt\r\n\r\n"
                               "--alt\r\nContent-Type: text/plain\r\n\r\nYou are invited\r\n--alt--\r\n");
  AddItem(*Reply, "invite.ics", DataOf(*M->GetAttachments()[0]));
  TRawByteStringList Lines;
  Lines.SetTextStr(Reply->GetSourceFull());
  const TMimeMessage Written = TMimeMessage::Read(Lines.Lines());
  bool Found = false;
  // Looks through all parts, as the position of the calendar is not part of what is promised.
  for (const TMimePart& Part : Written.Parts)
    Found = Found || Part.ContentType == "text/calendar; method=REQUEST";
  EXPECT_TRUE(Found);
  EXPECT_EQ(Written.ContentType, "multipart/mixed");
}

// With no other part to hold the text, the message itself has to change: the calendar moves into
// an item and a plain text message with a single space as its body stays behind.
TEST_F(MessageAttachmentsTest, AWholeCalendarMessageBecomesItsInvitation)
{
  TMessage* M = FromSource("Subject: x\r\nContent-Type: text/calendar; charset=utf-8\r\n\r\n"
                           "BEGIN:VCALENDAR\nMETHOD:CANCEL\nEND:VCALENDAR\n");
  M->LoadAttachmentsFromMessage();
  ASSERT_EQ(M->GetAttachments().Count(), 1);
  // Bare line feeds become CRLF and the last one is dropped. The literal is split after the byte
  // order mark because B and E are hex digits and would otherwise be read as part of the escape.
  EXPECT_EQ(DataOf(*M->GetAttachments()[0]), "\xEF\xBB\xBF"
                                             "BEGIN:VCALENDAR\r\nMETHOD:CANCEL\r\nEND:VCALENDAR");
  EXPECT_EQ(M->GetMsg().ContentType, "text/plain");
  EXPECT_EQ(M->GetMsg().Body, " ");
}

// Here the file is the whole body, so stripping leaves headers only. Content-Disposition goes
// together with its folded second line, while the headers around it stay in order, without the
// blank line that ended them.
TEST_F(MessageAttachmentsTest, ASinglePartAttachmentIsStoredAsItsHeaders)
{
  TMessage* M = FromSource("From: a@x.org\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment;\r\n"
                           "\tfilename=\"r.pdf\"\r\nSubject: only a file\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                           Base64Lines(Pdf));
  QList<QByteArray> Stripped;
  int Index = 0;
  DeleteAttachments(M->GetSource().Lines(), Index, Stripped);
  EXPECT_EQ(Stripped, QList<QByteArray>({"From: a@x.org", "Content-Type: application/pdf", "Subject: only a file",
                                         "Content-Transfer-Encoding: base64"}));
  M->LoadAttachmentsFromMessage();
  ASSERT_EQ(M->GetAttachments().Count(), 1);
  EXPECT_EQ(Sha(DataOf(*M->GetAttachments()[0])), Sha(Pdf));
}

// Each level opens its own boundary and declares the next, and none is ever closed. A walk that
// called itself for each level would be 10,000 calls deep here, so the open boundaries have to be
// kept in another way.
TEST_F(MessageAttachmentsTest, StrippingFollowsDeepAndUnclosedMultipartsWithoutRecursion)
{
  QList<QByteArray> Deep{"Content-Type: multipart/mixed; boundary=b0", ""};
  for (int I = 0; I < 10000; ++I)
    Deep << "--b" + QByteArray::number(I) << "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(I + 1)
         << "";
  Deep << "--b10000"
       << "Content-Type: text/plain"
       << ""
       << "deepest";
  QList<QByteArray> Stripped;
  int Index = 0;
  DeleteAttachments(Deep, Index, Stripped);
  EXPECT_EQ(Stripped, Deep);  // nothing to cut, the unclosed end is copied
}

// A disposition notification has a fixed structure, so composing must return the source byte for
// byte even though an item is attached.
TEST_F(MessageAttachmentsTest, AReadReceiptIsSentAsReceived)
{
  const QByteArray Report = "Subject: Read\r\nContent-Type: multipart/report; report-type=disposition-notification;\r\n"
                            "\tboundary=r\r\n\r\n--r\r\nContent-Type: text/plain\r\n\r\nRead.\r\n--r--\r\n";
  TMessage* M = FromSource(Report);
  AddItem(*M, "a.txt", "x");
  EXPECT_EQ(M->GetSourceFull(), Report);
}
}
