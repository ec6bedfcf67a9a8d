/*
 * Gives raw message text to a TMessage through the fixture's FromSource and compares what its
 * getters return with expected values. Python's mail parser serves as the independent judge in two
 * tests: in the first it supplies the expected readings, in the last it parses what GetSourceFull
 * writes. In between, smaller tests cover one rule at a time with short hand-written sources or
 * direct setter calls. Tests that compare clock times fix the local time zone for their own scope
 * first.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>

#include "MailTestSupport.h"
#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "foundation/text/DateUtils.h"
#include "model/items/Attachment.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

// A message read from its source: headers, addresses, dates, ids, flags and bodies.
namespace
{
using MessageTest = MailTest::TMessageTest;

// Body text comes back with CRLF line ends, while the expected text has LF alone. Outer white
// space is cut on this side only, so the script must supply its text already trimmed.
QString Normalized(QString Text)
{
  return Text.replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed();
}

QString Names(const QVariantList& Addresses, bool AddressOnly)
{
  QStringList Out;
  for (const QVariant& A : Addresses)
  {
    const QVariantList Pair = A.toList();
    const QString Name = Pair[0].toString(), Address = Pair[1].toString();
    Out << (AddressOnly ? Address : Name.isEmpty() ? Address : Name);
  }
  // The separators follow the getters compared below: a bare comma for GetRecipientAddresses, a
  // comma and a space for GetRecipient.
  return Out.join(AddressOnly ? "," : ", ");
}

TEST_F(MessageTest, MessagesPythonWritesReadAsPythonReadsThem)
{
  // FCreated holds local time and is turned back to UTC before the comparison. In a zone equal to
  // UTC that conversion would change nothing, and a mix-up of the two could not show.
  ZelkTest::ScopedTimeZone Zone("America/New_York");
  ZelkTest::TempDir Dir;
  const QList<QByteArray> Oracle = MailTest::RunPython("build_messages.py", {Dir.Path()});
  // Without a lower bound, a script that printed nothing would leave the loop empty and the test
  // would pass unproved.
  ASSERT_GE(Oracle.size(), 30);
  for (const QByteArray& Line : Oracle)
  {
    const QVariantMap E = QJsonDocument::fromJson(Line).toVariant().toMap();
    const QString File = E["file"].toString();
    TMessage* M = FromSource(ZelkTest::ReadFile(Dir.File(File)));
    EXPECT_EQ(M->GetSubject(), E["subject"].toString()) << File.toStdString();
    // Only the first From mailbox is compared. On an empty list mid(0, 1) is empty too, so the
    // expected text becomes "" and no index is out of range.
    const QVariantList From = E["from"].toList();
    EXPECT_EQ(M->GetFrom(), Names(From.mid(0, 1), false)) << File.toStdString();
    EXPECT_EQ(M->GetFromAddress(), Names(From.mid(0, 1), true)) << File.toStdString();
    EXPECT_EQ(M->GetRecipient().trimmed(), Names(E["to"].toList(), false)) << File.toStdString();
    EXPECT_EQ(M->GetRecipientAddresses(), Names(E["to"].toList(), true)) << File.toStdString();
    QStringList CC;
    // The Cc text is parsed again before comparing, so quotes around a name do not count as a
    // difference; an address without a name is shown as itself, as in Names.
    for (const TMailAddress& A : ParseMailAddresses(M->GetCC()))
      CC << (A.Name.isEmpty() ? A.Address : A.Name);
    EXPECT_EQ(CC.join(", "), Names(E["cc"].toList(), false)) << File.toStdString();
    EXPECT_EQ(LocalDateTimeToUTC(M->FCreated).ToQDateTime().toString("yyyy-MM-dd HH:mm:ss"), E["date"].toString())
      << File.toStdString();
    EXPECT_EQ(M->GetMessageID(), E["messageid"].toString()) << File.toStdString();
    EXPECT_EQ(M->GetThreadID(), E["threadid"].toString()) << File.toStdString();
    EXPECT_EQ(M->GetPriority(), E["priority"].toInt()) << File.toStdString();
    EXPECT_EQ(M->GetCharset().toLower(), E["charset"].toString().toLower()) << File.toStdString();
    const QString Body = E["html"].toBool() ? M->GetBodyHTML() : M->GetBodyText();
    EXPECT_EQ(Normalized(Body), E["body"].toString()) << File.toStdString();
  }
}

TEST_F(MessageTest, PriorityMapsTheHeaderScale)
{
  // The scale is not linear: 1 to 5 become 3, 2, 0, -1 and -2, with 3 as the normal level. A
  // number outside it, such as 9, a word such as "urgent" and a missing header all give 0. The
  // Priority header is read like X-Priority when it holds a number.
  const std::pair<const char*, int> Cases[] = {
    {"X-Priority: 1 (Highest)", 3}, {"X-Priority: 2", 2}, {"X-Priority:   3", 0},  {"X-Priority: 4", -1},
    {"X-Priority: 5 (Lowest)", -2}, {"X-Priority: 9", 0}, {"Priority: urgent", 0}, {"Priority: 5", -2},
    {"Subject: none", 0},
  };
  for (const auto& [Header, Priority] : Cases)
    EXPECT_EQ(FromSource(QByteArray(Header) + "\r\n\r\nbody")->GetPriority(), Priority) << Header;
}

TEST_F(MessageTest, ReferencesAndThreads)
{
  struct TCase
  {
    const char* Headers;
    const char* References;
    const char* Thread;
  };
  // The thread is the first id in References, or the In-Reply-To id when there are none.
  // GetReferences leaves out the id that In-Reply-To already names: "<a> <b>" answering b gives
  // "a", and "<b>" answering b gives nothing although the thread is still b. Commas, spaces and
  // folded lines all separate ids.
  const TCase Cases[] = {
    {"References: <a> <b>\r\nIn-Reply-To: <b>", "a", "a"},
    {"References: <b>\r\nIn-Reply-To: <b>", "", "b"},
    {"References: <a>,\r\n <b>, <c>", "a|b|c", "a"},
    {"References: <a>\r\n\t<b>", "a|b", "a"},
    {"In-Reply-To: <only>", "", "only"},
    {"Subject: none", "", ""},
  };
  for (const TCase& C : Cases)
  {
    TMessage* M = FromSource(QByteArray(C.Headers) + "\r\n\r\nbody");
    EXPECT_EQ(M->GetReferences().join('|'), C.References) << C.Headers;
    EXPECT_EQ(M->GetThreadID(), C.Thread) << C.Headers;
  }
  // Without a Message-ID header the item's own number, as text, takes its place.
  TMessage* NoId = FromSource("Subject: x\r\n\r\nbody");
  EXPECT_EQ(NoId->GetMessageID(), QString::number(NoId->GetidItem()));
}

TEST_F(MessageTest, FlagTextSetsStateAndTags)
{
  struct TCase
  {
    const char* Flags;
    TMessageStatus Status;
    bool Unread;
    bool Flagged;
    const char* Tags;
    const char* Written;
  };
  // Flags match in any letter case and are written back in a fixed spelling and order, system
  // flags before tags. Unread means that \Seen is absent. With both \Answered and $Forwarded the
  // status is msReply, and $Forwarded is not written. Other words become tags, except those like
  // the ones in the last case, which leave neither a tag nor written text.
  const TCase Cases[] = {
    {"\\Seen \\Answered $Forwarded Work_items NonJunk", msReply, false, false, "Work_items,NonJunk",
     "\\Answered \\Seen Work_items NonJunk"},
    {"\\FLAGGED \\draft", msDraft, true, true, "", "\\Flagged \\Draft"},
    {"", msNew, true, false, "", ""},
    {"\\Unknown DTAG1 encrypted system_hamon $Junk  \\seen", msNew, false, false, "", "\\Seen"},
  };
  for (const TCase& C : Cases)
  {
    TMessage* M = FromSource("Subject: x\r\n\r\nbody");
    M->SetFlagsStr(C.Flags);
    EXPECT_EQ(M->GetMessageStatus(), C.Status) << C.Flags;
    EXPECT_EQ(M->GetUnread(), C.Unread) << C.Flags;
    EXPECT_EQ(M->GetFlagged(), C.Flagged) << C.Flags;
    EXPECT_EQ(M->GetTagList().join(','), C.Tags) << C.Flags;
    EXPECT_EQ(M->GetFlagsStr(), C.Written) << C.Flags;
  }
}

TEST_F(MessageTest, DatesFallBackFromReceivedHops)
{
  // With local time equal to UTC, the stored times show the same clock reading as the headers.
  ZelkTest::ScopedTimeZone Zone("UTC");
  TMessage* Hops = FromSource("Received: from b by c; Tue, 14 Mar 2023 10:05:00 +0000\r\n"
                              "Received: from a by b; Tue, 14 Mar 2023 10:01:00 +0000\r\n"
                              "Date: Tue, 14 Mar 2023 10:00:00 +0000\r\n\r\nbody");
  EXPECT_EQ(Hops->FSent.ToQDateTime().toString("HH:mm"), "10:01");  // the oldest hop
  EXPECT_EQ(Hops->FReceived.ToQDateTime().toString("HH:mm"), "10:05");
  EXPECT_EQ(Hops->FCreated.ToQDateTime().toString("HH:mm"), "10:00");

  // Lacking a Date header, the creation time is taken from the sending time, which here comes from
  // the single Received line.
  TMessage* NoDate = FromSource("Received: from a by b; Tue, 14 Mar 2023 10:01:00 +0000\r\n\r\nbody");
  EXPECT_EQ(NoDate->FCreated, NoDate->FSent);

  // The item is added by hand so that FSent has a value before the source is read; only then can
  // the test tell a kept time from one that was overwritten.
  TMessage* Bare = List.AddNew();
  Bare->FSent = TDateTime(45000.5);
  Bare->SetSourceText("Date: Tue, 14 Mar 2023 10:00:00 +0000\r\n\r\nbody");
  EXPECT_EQ(Bare->FSent, TDateTime(45000.5));  // no Received: the sending time stays
  EXPECT_TRUE(Bare->FReceived.IsNone());
  EXPECT_EQ(Bare->FCreated.ToQDateTime().toString("yyyy-MM-dd HH:mm"), "2023-03-14 10:00");
}

TEST_F(MessageTest, AReadReceiptIsAskedForOnce)
{
  int Asked = 0;
  // The callback refers to the local counter, so it is valid only while this test body runs.
  List.OnMDNToBeSent = [&](TMessage&) { ++Asked; };
  TMessage* M = FromSource("Received: from a by b; Tue, 14 Mar 2023 10:01:00 +0000\r\n"
                           "Disposition-Notification-To: ann@x.org\r\n\r\nbody");
  // Going from unread to read is what raises the question. Setting unread first makes the next
  // call a real change, whatever state the message started in.
  M->SetUnread(true);
  M->SetUnread(false);
  EXPECT_EQ(Asked, 1);
  // Once the receipt is marked as sent, another round of unread and read leaves the count at 1.
  M->SetMDNSent(true);
  M->SetUnread(true);
  M->SetUnread(false);
  EXPECT_EQ(Asked, 1);
}

TEST_F(MessageTest, AMessageNeverRepliesToANewerOne)
{
  TMessage* Old = FromSource("Date: Mon, 13 Mar 2023 10:00:00 +0000\r\n\r\nold");
  TMessage* New = FromSource("Date: Tue, 14 Mar 2023 10:00:00 +0000\r\n\r\nnew");
  // The refusal is silent: the parent stays 0 and nothing is thrown, so callers must read the
  // parent back to learn the outcome.
  Old->SetidParent(New->GetidItem());
  EXPECT_EQ(Old->GetidParent(), 0);
  New->SetidParent(Old->GetidItem());
  EXPECT_EQ(New->GetidParent(), Old->GetidItem());
}

TEST_F(MessageTest, DotLinesSurviveReadingAndWriting)
{
  TMessage* M = FromSource("Subject: dots\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n.\r\n..x\r\nend");
  EXPECT_EQ(M->GetBodyText(), ".\r\n..x\r\nend");
  M->SetBodyText(".\n..x\nend");
  // The source holds body lines exactly as they are. Doubling a leading dot belongs to SMTP
  // transfer; done here, "..x" would be stored as "...x" and the reader would show an extra dot.
  EXPECT_TRUE(M->GetSource().Lines().contains("..x"));
  EXPECT_TRUE(M->GetSource().Lines().contains("."));
  EXPECT_EQ(M->GetBodyText(), ".\r\n..x\r\nend");
}

TEST_F(MessageTest, BodiesPreferHTMLAndFollowTheChosenCharset)
{
  TMessage* Mixed = FromSource("Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                               "Content-Type: multipart/alternative; boundary=a\r\n\r\n--a\r\n"
                               "Content-Type: text/plain\r\n\r\nplain\r\n--a\r\n"
                               "Content-Type: text/html\r\n\r\n<p>html</p>\r\n--a--\r\n--m\r\n"
                               "Content-Type: application/pdf\r\n\r\nxx\r\n--m--\r\n");
  // Parts are numbered in reading order: 0 is the alternative container, 1 the plain text, 2 the
  // HTML, 3 the PDF. The search from the top level (-1) goes into the container and picks the
  // HTML, whose text without tags is then the body text.
  EXPECT_EQ(Mixed->GetTextPart(-1), 2);
  EXPECT_EQ(Mixed->GetBodyText(), "html");

  TMessage* Flowed = FromSource("Content-Type: multipart/mixed; boundary=m\r\n\r\n--m\r\n"
                                "Content-Type: text/plain; format=flowed\r\n\r\nflowed\r\n--m--\r\n");
  // A part's content type keeps its format parameter, so finding the text part must not depend on
  // the whole string being equal to "text/plain".
  EXPECT_EQ(Flowed->GetBodyText(), "flowed");

  TMessage* NoCharset = FromSource("Content-Type: text/plain\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4");
  EXPECT_EQ(NoCharset->GetCharset(), "");
  // Reading the body before the charset changes makes sure that text decoded earlier is not shown
  // again afterwards.
  NoCharset->GetBodyText();
  NoCharset->SetCharset("koi8-r");
  EXPECT_EQ(NoCharset->GetBodyText(), QString::fromUtf8("Привет"));
}

TEST_F(MessageTest, TranslationsReplaceTheShownText)
{
  TMessage* M = FromSource("Content-Type: text/plain\r\n\r\nHallo");
  // A second translation for the same pair of languages replaces the first. The direction counts,
  // so de to en does not answer for en to de.
  M->PutTranslation("de", "en", "first");
  M->PutTranslation("de", "en", "Hello");
  EXPECT_TRUE(M->HasTranslation("de", "en"));
  EXPECT_FALSE(M->HasTranslation("en", "de"));
  EXPECT_EQ(M->GetBodyText(), "Hello");
  EXPECT_EQ(M->GetBodyHTML(), "");
}

// What we write, Python reads: the text in its charset and the attachments' bytes.
TEST_F(MessageTest, PythonReadsTheBodiesAndAttachmentsWeWrite)
{
  struct TCase
  {
    const char* CharSet;
    QString Text;
  };
  // The last case asks for Cyrillic in windows-1252, which has no such letters; the text must
  // still arrive whole, so the writer cannot simply keep the charset of the old message.
  const TCase Cases[] = {
    {"UTF-8", QString::fromUtf8("Grüße, Привет, 日本語 ☃")},
    {"koi8-r", QString::fromUtf8("Отчёт за март готов")},
    {"windows-1251", QString::fromUtf8("Съешь же ещё этих мягких булок")},
    {"shift_jis", QString::fromUtf8("日本語のテキストです")},
    {"big5", QString::fromUtf8("中文內容測試")},
    {"windows-1252", QString::fromUtf8("Кириллица в западной кодировке")},
  };
  const QByteArray Pdf = "%PDF-1.4\n" + ZelkTest::RandomBytes(5000, 7);
  const QByteArray Png = ZelkTest::RandomBytes(300, 8);
  ZelkTest::TempDir Dir;
  for (const TCase& C : Cases)
  {
    TMessage* M = FromSource("From: Ann <ann@x.org>\r\nTo: Bob <bob@y.org>\r\nSubject: test\r\n"
                             "Content-Type: text/plain; charset=" +
                             QByteArray(C.CharSet) + "\r\n\r\nold body");
    // Six copies of the text in a row make a long line, so the body also has to survive whatever
    // line breaking the encoding does.
    const QString Html = "<html><body><p>" + C.Text + "</p>" + QString(30, u'x').repeated(1) + " <p>" +
                         C.Text.repeated(6) + "</p><img src=\"cid:pic@x\"></body></html>";
    M->SetBodyHTML(Html);
    TAttachment* File = M->GetAttachments().AddNew();
    File->SetFileName(QString::fromUtf8("отчёт.pdf"));
    // The data must be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    QBuffer PdfData;
    PdfData.setData(Pdf);
    PdfData.open(QIODevice::ReadOnly);
    File->LoadDataFromStream(PdfData);
    TAttachment* Picture = M->GetAttachments().AddNew();
    Picture->SetFileName("pic.png");
    // The id is given in the form the HTML image link uses; in the written message it appears as
    // <pic@x>.
    Picture->FCID = "cid:pic@x";
    QBuffer PngData;
    PngData.setData(Png);
    PngData.open(QIODevice::ReadOnly);
    Picture->LoadDataFromStream(PngData);

    const QVariantMap Read = MailTest::ReadWithPython(Dir, M->GetSourceFull());
    EXPECT_EQ(Read["defects"].toList(), QVariantList()) << C.CharSet;
    // Line breaks are dropped before comparing. The expected HTML contains none, so nothing that
    // matters is lost.
    EXPECT_EQ(Read["html"].toString().remove('\n').remove('\r'), Html) << C.CharSet;
    // Only HTML was set, yet a plain text version holding the same words must go out beside it.
    EXPECT_TRUE(Read["plain"].toString().contains(C.Text)) << C.CharSet;
    QStringList Attachments;
    for (const QVariant& A : Read["attachments"].toList())
      Attachments << A.toStringList().join('|');
    // Sorting makes the order of the attachments irrelevant. A row is name, type, content id and
    // SHA-256 of the data. No type was set on either attachment, and the picture is mere random
    // bytes, so "image/png" has to come from its file name.
    Attachments.sort();
    EXPECT_EQ(Attachments, QStringList({"pic.png|image/png|<pic@x>|" +
                                          QCryptographicHash::hash(Png, QCryptographicHash::Sha256).toHex(),
                                        QString::fromUtf8("отчёт.pdf|application/pdf||") +
                                          QCryptographicHash::hash(Pdf, QCryptographicHash::Sha256).toHex()}))
      << C.CharSet;
  }
}
}
