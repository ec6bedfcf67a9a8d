/*
 * Checks the parts of TAttachment and TAttachmentList that work without a vault. WithBytes fills
 * the shared list, StreamOf turns a list into bytes and Read turns bytes into a list; comparing
 * those bytes shows both the exact stream layout and whether a failed read has changed anything.
 * The remaining tests cover the cleaning and shortening of file names, the lookups by id, name,
 * size and content id, and the reading of invitations, cancellations and replies from calendar
 * files.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "TestDevices.h"
#include "TestSupport.h"
#include "foundation/db/DB.h"
#include "model/items/Attachment.h"
#include "model/items/StreamValue.h"

// Attachments in memory: their stream form, safe file names and the calendar-file tests.
using namespace ZelkTest;

namespace
{
class AttachmentTest : public ::testing::Test
{
protected:
  TAttachment* WithBytes(const QString& FileName, const QByteArray& Bytes)
  {
    TAttachment* Attachment = List.AddNew();
    Attachment->SetFileName(FileName);
    TReadBuffer Content(Bytes);
    Attachment->LoadDataFromStream(Content);
    return Attachment;
  }
  QByteArray StreamOf(TAttachmentList& Attachments)
  {
    return WrittenBytes([&](QIODevice& Stream) { Attachments.StoreToStream(Stream, false); });
  }
  void Read(TAttachmentList& Attachments, const QByteArray& Bytes)
  {
    TReadBuffer Stream(Bytes);
    Attachments.LoadFromStream(Stream);
  }

  TDB DB;  // never connected: nothing here reaches the vault
  // Constructed with DB, so it has to be declared after it.
  TAttachmentList List{DB, 0};
};

// Numbers are four bytes, lowest byte first, and a text is its count of UTF-16 units followed by
// the units. The ids are not in the stream. Altogether 68 bytes.
const QByteArray TwoAttachments = Hex("02000000"                          // two attachments
                                      "05000000 61002E00 74007800 7400"  // "a.txt"
                                      "05000000 63006900 64003A00 7800"  // "cid:x"
                                      "02000000 6869"                     // the bytes "hi"
                                      "02000000"                          // size
                                      "05000000 62002E00 70006400 6600"  // "b.pdf"
                                      "00000000"                          // no content id
                                      "00000000"                          // no bytes loaded
                                      "2A000000");                        // size 42

TEST_F(AttachmentTest, StreamFormIsFrozenAndReadsAsNewAttachments)
{
  TAttachment* A = WithBytes("a.txt", "hi");
  A->FCID = "cid:x";
  TAttachment* B = List.AddNew();
  B->SetFileName("b.pdf");
  // Set without any bytes: the size of content that is not loaded has to travel on its own, here
  // as 0x2A.
  B->FSize = 42;
  ASSERT_EQ(StreamOf(List), TwoAttachments);

  TAttachmentList Copy(DB, 0);
  Read(Copy, TwoAttachments);
  ASSERT_EQ(Copy.Count(), 2);
  for (int I = 0; I < 2; ++I)
  {
    // The copies get ids of their own and are flagged as modified, so a later Store would write
    // them as new rows.
    EXPECT_NE(Copy.Get(I)->FidAttachment, List.Get(I)->FidAttachment);
    EXPECT_TRUE(Copy.Get(I)->FModified);
  }
  EXPECT_EQ(Copy.Get(0)->FCID, "cid:x");
  EXPECT_EQ(Copy.Get(0)->GetDataStream().data(), "hi");
  EXPECT_FALSE(Copy.Get(1)->IsDataLoaded());
  EXPECT_EQ(Copy.Get(1)->GetSize(), 42);
  EXPECT_EQ(StreamOf(Copy), TwoAttachments);
}

TEST_F(AttachmentTest, AMalformedStreamRaisesAndKeepsTheList)
{
  WithBytes("kept.txt", "x");
  const QByteArray Before = StreamOf(List);
  // Cuts the stream at each length from 0 to 67, so the end falls once inside or before every
  // field. The list must come out unchanged even when the first attachment could be read in full.
  for (qsizetype Size = 0; Size < TwoAttachments.size(); ++Size)
  {
    SCOPED_TRACE(Size);
    EXPECT_THROW(Read(List, TwoAttachments.left(Size)), EReadError);
    EXPECT_EQ(StreamOf(List), Before);
  }
  QByteArray Lying = TwoAttachments;
  // The byte count of "a.txt" starts at 32: 4 for the number of attachments, 4 + 10 for the name
  // and 4 + 10 for the content id. The new value is 2147483647.
  Lying.replace(32, 4, Hex("FFFFFF7F"));  // a byte count far beyond the stream
  EXPECT_THROW(Read(List, Lying), EReadError);
  EXPECT_EQ(StreamOf(List), Before);
}

TEST_F(AttachmentTest, FileNamesFromOutsideBecomeASafeLastComponent)
{
  // What follows the last slash of either kind is kept, leading dots go, and an empty rest becomes
  // "_". Characters such as ":", "?" and a tab turn into "_", while invisible direction marks
  // vanish. Windows device names get a "_" in front, with or without an extension, but must match
  // as a whole: "console.txt" and "com0" stay.
  struct TCase
  {
    QString Name;
    QString Safe;
  } Cases[] = {
    {"../../x", "x"},
    {"/etc/passwd", "passwd"},
    {"..\\..\\boot.ini", "boot.ini"},
    {"..", "_"},
    {"folder/", "_"},
    {"a:b?.txt", "a_b_.txt"},
    {"plain.txt", "plain.txt"},
    {"../../.bashrc", "bashrc"},
    {"a/b\\c.pdf", "c.pdf"},
    {".hidden", "hidden"},
    {"...", "_"},
    {QString("x") + QChar(0x202E) + "fdp.exe", "xfdp.exe"},
    {QString(QChar(0x2067)) + "a" + QChar(0x200F) + "b.txt" + QChar(0x2069), "ab.txt"},
    {"tab\there.txt", "tab_here.txt"},
    {"con", "_con"},
    {"CON.txt", "_CON.txt"},
    {"lpt1", "_lpt1"},
    {"com0", "com0"},
    {"console.txt", "console.txt"},
    {"my.report.final.pdf", "my.report.final.pdf"},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name.toStdString());
    EXPECT_EQ(SafeAttachmentFileName(C.Name), C.Safe);
    // The same result is expected after a trip through the stream, although SetFileName was given
    // the raw name.
    TAttachmentList Source(DB, 0);
    Source.AddNew()->SetFileName(C.Name);
    TAttachmentList Read(DB, 0);
    // The local list hides the method of the same name, hence this->.
    this->Read(Read, StreamOf(Source));
    EXPECT_EQ(Read.Get(0)->GetFileName(), C.Safe);
  }
}

// A long name is cut in its stem, never in its extension, and keeps room within a file
// system's 255 bytes for the "-n" a taken name gets; a character is never cut in half.
TEST_F(AttachmentTest, ALongNameKeepsItsExtensionWithin255Bytes)
{
  const QString Emoji = QString::fromUtf8("\xF0\x9F\x93\x8E");  // four bytes, two UTF-16 units
  // The last case has 300 characters after its dot; they do not count as an extension, so the name
  // is cut like one that has none.
  struct TCase
  {
    const char* What;
    QString Name;
    QString Extension;
  } Cases[] = {
    {"300 ASCII characters", QString(296, u'a') + ".pdf", ".pdf"},
    {"two-byte letters", QString(200, QChar(0x00E9)) + ".docx", ".docx"},
    {"four-byte characters", Emoji.repeated(100) + ".txt", ".txt"},
    {"a dot too far back to mark an extension", "a." + QString(300, u'b'), ""},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.What);
    const QString Safe = SafeAttachmentFileName(C.Name);
    // Eight bytes are left free for the number, which makes 247 the limit. The next check guards
    // against cutting far more than needed.
    EXPECT_LE(Safe.toUtf8().size(), 255 - 8);
    EXPECT_GT(Safe.toUtf8().size(), 100);
    EXPECT_TRUE(Safe.endsWith(C.Extension));
    EXPECT_FALSE(Safe.back().isHighSurrogate());
    // Without its extension, the result must be the beginning of the original name.
    EXPECT_TRUE(C.Name.startsWith(Safe.chopped(C.Extension.size())));
  }
}

TEST_F(AttachmentTest, FindingAttachments)
{
  TAttachment* Inline1 = WithBytes("1.png", "a");
  Inline1->FCID = "cid:one";
  TAttachment* Inline2 = WithBytes("", "b");
  Inline2->FCID = "cid:two";
  TAttachment* File = WithBytes("report.pdf", "ccc");
  // The two items with a content id do not count as real attachments, whether or not they have a
  // file name.
  EXPECT_EQ(List.RealAttachmentsCount(), 1);
  EXPECT_EQ(List.IndexOfItem(QString("cid:two")), 1);
  EXPECT_EQ(List.IndexOfItem(QString("report.pdf")), 2);
  EXPECT_EQ(List.IndexOfItem("cid:" + QString::number(File->FidAttachment)), 2);  // by its own id
  EXPECT_EQ(List.IndexOfItem(QString("cid:three")), -1);
  // Name and size must both match; the content "ccc" is 3 bytes long.
  EXPECT_EQ(List.IndexOfAttachment("report.pdf", 3), 2);
  EXPECT_EQ(List.IndexOfAttachment("report.pdf", 4), -1);
  EXPECT_EQ(List.FindItem(Inline1->FidAttachment), Inline1);
}

TEST_F(AttachmentTest, CalendarFiles)
{
  // Bob's line is folded: a line break followed by a space continues the line, so "mai" and "lto:"
  // must be joined before the address can be found.
  const QByteArray Request = "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                             "ATTENDEE;CN=Ann:mailto:ann@example.org\r\nATTENDEE;CN=Bob;ROLE=REQ-PARTICIPANT:mai\r\n"
                             " lto:Bob@Example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const QByteArray Cancel = "METHOD:CANCEL\r\nATTENDEE:mailto:ann@example.org\r\n";
  const QByteArray Reply = "METHOD:REPLY\r\nATTENDEE;PARTSTAT=ACCEPTED:MAILTO:Ann@Example.org \r\n";
  const QByteArray ReplyOfTwo = "METHOD:REPLY\r\nATTENDEE:mailto:a@x.org\r\nATTENDEE:mailto:b@x.org\r\n";
  const QByteArray NoAttendees = "METHOD:REQUEST\r\n";
  // Addresses and file extensions are compared without regard to case. "_any_" accepts a request
  // even without attendees, and a blank address matches nothing. The single space expected for the
  // text file sets it apart from a calendar file that names no replying attendee, which gives an
  // empty string.
  struct TCase
  {
    const char* Name;
    QString FileName;
    QByteArray Bytes;
    QString EMail;
    bool Invite, Cancelled, IsReply;
    QString ReplyAttendee;
  } Cases[] = {
    {"a request for its attendee", "invite.ics", Request, "ann@example.org", true, false, false, ""},
    {"an address folded over two lines", "invite.ICS", Request, "bob@example.org", true, false, false, ""},
    {"a request for someone else", "invite.ics", Request, "eve@example.org", false, false, false, ""},
    {"any request", "x.vcs", NoAttendees, "_any_", true, false, false, ""},
    {"no address", "x.ics", Request, "  ", false, false, false, ""},
    {"not a calendar file", "invite.txt", Request, "ann@example.org", false, false, false, " "},
    {"a cancellation", "c.ical", Cancel, "ANN@example.org", false, true, false, ""},
    {"a reply of one attendee", "r.icalendar", Reply, "x", false, false, true, "ann@example.org"},
    {"a reply of two attendees names none", "r.ifb", ReplyOfTwo, "x", false, false, true, ""},
  };
  for (const TCase& C : Cases)
  {
    SCOPED_TRACE(C.Name);
    TAttachment* Attachment = WithBytes(C.FileName, C.Bytes);
    EXPECT_EQ(Attachment->IsInviteFor(C.EMail), C.Invite);
    EXPECT_EQ(Attachment->IsCancelFor(C.EMail), C.Cancelled);
    EXPECT_EQ(Attachment->IsReply(), C.IsReply);
    EXPECT_EQ(Attachment->FReplyAttendee, C.ReplyAttendee);
    // The checks read the content and must leave the stream at its start for the next reader.
    EXPECT_EQ(Attachment->GetDataStream().pos(), 0);
  }
  // The loop has added one item per case, so the indexes are the rows of the table. Bob is in the
  // first request as well, and the first match is returned; likewise the reply at 7 comes before
  // the one at 8.
  EXPECT_EQ(List.GetInviteFor("bob@example.org"), List.Get(0));
  EXPECT_EQ(List.GetCancelFor("ann@example.org"), List.Get(6));
  EXPECT_EQ(List.GetReply(), List.Get(7));
}
}
