/*
 * Parses messages given as lists of lines with TMimeMessage::Read and checks the resulting parts,
 * then sends messages through Write and Read again to see that nothing changed. LinesOf turns
 * literal or written text into the lines that Read expects. The nested sample serves both the
 * reading test and the round trip. Other tests cover messages without parts, missing end
 * boundaries, size limits and the choice of transfer encoding.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "model/mail/mime/MimeMessage.h"

// Reading a message into its flat part list and writing it back.
namespace
{
// Accepts LF and CRLF alike, so it fits both the literals here and the output of Write.
QList<QByteArray> LinesOf(const QByteArray& Text)
{
  QList<QByteArray> Lines = Text.split('\n');
  for (QByteArray& Line : Lines)
    if (Line.endsWith('\r'))
      Line.chop(1);
  // A final line break leaves one empty entry after the split: "a\n" gives "a" and "". Just that
  // one is removed, so a real blank line at the end stays; "a\n\n" still ends with an empty line.
  if (!Lines.isEmpty() && Lines.last().isEmpty())
    Lines.removeLast();
  return Lines;
}

// Packs many cases into one message: quoted and bare boundaries, a preamble and an epilogue that
// must not become parts, a soft line break in quoted-printable, lines starting with dots, base64
// spread over two lines and a file name with a path in it.
const QByteArray Nested = "From: a@x.org\n"
                          "Subject: nested\n"
                          "Content-Type: multipart/mixed; boundary=\"outer\"\n"
                          "\n"
                          "preamble\n"
                          "--outer\n"
                          "Content-Type: multipart/alternative; boundary=inner\n"
                          "\n"
                          "--inner\n"
                          "Content-Type: text/plain; charset=koi8-r; format=flowed\n"
                          "Content-Transfer-Encoding: quoted-printable\n"
                          "\n"
                          "=F0=D2=C9=D7=C5=D4 soft=\n"
                          "break\n"
                          ".\n"
                          "..x\n"
                          "--inner\n"
                          "Content-Type: text/html; charset=utf-8\n"
                          "\n"
                          "<p>hi</p>\n"
                          "--inner--\n"
                          "--outer\n"
                          "Content-Type: application/octet-stream; name=\"a.bin\"\n"
                          "Content-Disposition: attachment; filename=\"../../etc/a.bin\"\n"
                          "Content-Transfer-Encoding: base64\n"
                          "Content-ID: <id1@x>\n"
                          "\n"
                          "AAEC\n"
                          "/w==\n"
                          "--outer--\n"
                          "epilogue\n";

TEST(MimeMessageTest, ReadsATreeAsAFlatListWithParents)
{
  const TMimeMessage M = TMimeMessage::Read(LinesOf(Nested));
  EXPECT_EQ(M.ContentType, "multipart/mixed");
  ASSERT_EQ(M.Parts.size(), 4u);
  struct TExpected
  {
    int Parent;
    TMimePartType Type;
    QByteArray ContentType;
    QString CharSet;
  };
  // Containers take a place in the list before their children, and ParentPart is the index of the
  // container, or -1 at the top level. The charset moves out of the content type into its own
  // field and the name parameter goes too, but format=flowed stays.
  const TExpected Expected[] = {{-1, mptText, "multipart/alternative", ""},
                                {0, mptText, "text/plain; format=flowed", "koi8-r"},
                                {0, mptText, "text/html", "utf-8"},
                                {-1, mptAttachment, "application/octet-stream", ""}};
  for (size_t I = 0; I < 4; ++I)
  {
    EXPECT_EQ(M.Parts[I].ParentPart, Expected[I].Parent) << I;
    EXPECT_EQ(M.Parts[I].PartType, Expected[I].Type) << I;
    EXPECT_EQ(M.Parts[I].ContentType, Expected[I].ContentType) << I;
    EXPECT_EQ(M.Parts[I].CharSet, Expected[I].CharSet) << I;
  }
  // No dot is added or taken away: "." and "..x" are body lines like any other.
  EXPECT_EQ(M.Parts[1].Body, "\xF0\xD2\xC9\xD7\xC5\xD4 softbreak\r\n.\r\n..x");
  // The line break before a boundary belongs to the boundary, so the body ends without one.
  EXPECT_EQ(M.Parts[2].Body, "<p>hi</p>");
  // The length is given because the data starts with a zero byte, at which a plain literal would
  // end. AAEC decodes to 00 01 02 and /w== to FF.
  EXPECT_EQ(M.Parts[3].Body, QByteArray("\x00\x01\x02\xFF", 4));
  EXPECT_EQ(M.Parts[3].FileName, "../../etc/a.bin");  // made safe where it becomes a file name
  // Name comes from Content-Type and FileName from Content-Disposition; the two are kept apart
  // even when they differ.
  EXPECT_EQ(M.Parts[3].Name, "a.bin");
  EXPECT_EQ(M.Parts[3].ContentID, "<id1@x>");
}

TEST(MimeMessageTest, SinglePartBodiesAndAttachments)
{
  const TMimeMessage Text = TMimeMessage::Read(LinesOf("Subject: x\n\nline 1\n.\n..x\n"));
  EXPECT_EQ(Text.ContentType, "text/plain");
  // A plain text message has no parts at all; its text is in the Body of the message itself.
  // Without a Content-Type header it counts as text/plain.
  EXPECT_TRUE(Text.Parts.empty());
  EXPECT_EQ(Text.Body, "line 1\r\n.\r\n..x");

  const TMimeMessage Pdf =
    TMimeMessage::Read(LinesOf("Content-Type: application/pdf\nContent-Disposition: attachment; filename=r.pdf\n"
                               "Content-Transfer-Encoding: base64\n\nJVBERi0=\n"));
  // A message that is nothing but an attachment does get a part, so code that lists attachments
  // finds it in the same place as in a multipart message.
  ASSERT_EQ(Pdf.Parts.size(), 1u);
  EXPECT_EQ(Pdf.Parts[0].PartType, mptAttachment);
  EXPECT_EQ(Pdf.Parts[0].FileName, "r.pdf");
  EXPECT_EQ(Pdf.Parts[0].Body, "%PDF-");
}

TEST(MimeMessageTest, AnUnclosedBoundaryRunsToTheEnd)
{
  const TMimeMessage M = TMimeMessage::Read(LinesOf("Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                                                    "Content-Type: text/plain\n\nfirst\n--b\n\nlast\nline\n"));
  ASSERT_EQ(M.Parts.size(), 2u);
  EXPECT_EQ(M.Parts[0].Body, "first");
  // The second part has no headers: the blank line right after the boundary already starts its
  // body, which then runs to the last line of the message.
  EXPECT_EQ(M.Parts[1].Body, "last\r\nline");
}

// Hostile shapes stay within the limits and parse in one pass.
TEST(MimeMessageTest, LimitsHoldForDeepWideAndHugeMessages)
{
  // Each part opens another multipart with a new boundary, 10000 levels deep. Reading goes no
  // deeper than MaxDepth, and the part at the limit becomes an attachment instead of being opened
  // further.
  QList<QByteArray> Deep{"Content-Type: multipart/mixed; boundary=b0", ""};
  for (int I = 0; I < 10000; ++I)
    Deep << "--b" + QByteArray::number(I) << "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(I + 1)
         << "";
  const TMimeMessage D = TMimeMessage::Read(Deep);
  EXPECT_EQ(int(D.Parts.size()), TMimeMessage::MaxDepth);
  EXPECT_EQ(D.Parts.back().PartType, mptAttachment);

  QList<QByteArray> Wide{"Content-Type: multipart/mixed; boundary=b", ""};
  for (int I = 0; I < 100000; ++I)
    Wide << "--b"
         << ""
         << "part " + QByteArray::number(I);
  const TMimeMessage W = TMimeMessage::Read(Wide);
  // Of 100000 parts only MaxParts are listed. The last of them takes in the remaining text, which
  // is why it ends with "part 99999", the very last line.
  ASSERT_EQ(int(W.Parts.size()), TMimeMessage::MaxParts);
  EXPECT_EQ(W.Parts.back().ContentType, "application/octet-stream");
  EXPECT_TRUE(W.Parts.back().Body.endsWith("part 99999"));

  // A single header line of 10 MB is beyond the limit. The result is one attachment and no
  // headers, so even the short Subject line cannot be read from Headers.
  const QList<QByteArray> Huge{"Subject: x", "X-Big: " + QByteArray(10 * 1024 * 1024, 'a'), "", "body"};
  const TMimeMessage H = TMimeMessage::Read(Huge);
  ASSERT_EQ(H.Parts.size(), 1u);
  EXPECT_EQ(H.Parts[0].PartType, mptAttachment);
  EXPECT_TRUE(H.Headers.isEmpty());
}

TEST(MimeMessageTest, WrittenMessagesReadBackWithTheirParts)
{
  TMimeMessage M = TMimeMessage::Read(LinesOf(Nested));
  const TMimeMessage Back = TMimeMessage::Read(LinesOf(M.Write()));
  // The counts must agree before the loop, since it uses one index for both lists.
  ASSERT_EQ(Back.Parts.size(), M.Parts.size());
  for (size_t I = 0; I < M.Parts.size(); ++I)
  {
    EXPECT_EQ(Back.Parts[I].ParentPart, M.Parts[I].ParentPart);
    EXPECT_EQ(Back.Parts[I].ContentType, M.Parts[I].ContentType);
    EXPECT_EQ(Back.Parts[I].Body, M.Parts[I].Body) << I;
    EXPECT_EQ(Back.Parts[I].FileName, M.Parts[I].FileName);
  }
  // Only the first two headers are compared: they must keep their text, their order and their
  // place at the front.
  EXPECT_EQ(Back.Headers.mid(0, 2), QList<QByteArray>({"From: a@x.org", "Subject: nested"}));
}

TEST(MimeMessageTest, TextGoesOutInAnEncodingThatCarriesIt)
{
  struct TCase
  {
    QByteArray Asked;
    QByteArray Body;
    QByteArray Chosen;
  };
  // The asked encoding is kept if it can carry the body. An accented letter fits 8bit but not
  // 7bit, so there it becomes quoted-printable. A line of 999 characters is one over the 998 that
  // mail allows, which rules out 8bit as well. With nothing asked, plain ASCII goes out as 7bit.
  const TCase Cases[] = {
    {"8bit", "caf\xC3\xA9\r\n.\r\n..x", "8bit"},
    {"8bit", "short\r\n" + QByteArray(999, 'w'), "quoted-printable"},  // a line no 8bit transport carries
    {"7bit", "caf\xC3\xA9", "quoted-printable"},
    {"", "plain", "7bit"},
    {"base64", "plain", "base64"},
  };
  for (const TCase& C : Cases)
  {
    TMimeMessage M;
    M.ContentType = "text/plain";
    M.CharSet = "utf-8";
    M.ContentTransfer = C.Asked;
    M.Body = C.Body;
    const QByteArray Written = M.Write();
    const TMimeMessage Back = TMimeMessage::Read(LinesOf(Written));
    EXPECT_EQ(Back.ContentTransfer, C.Chosen) << C.Asked.constData();
    EXPECT_EQ(Back.Body, C.Body) << C.Asked.constData();
    for (const QByteArray& Line : LinesOf(Written))
      EXPECT_LE(Line.size(), 998);
  }
}
}
