/*
 * Stores mail messages in a test vault and checks what comes back against the source they were
 * made from. The fixture sets up one account with an inbox and a sent folder, and its Stored
 * helper takes a source through a new message of the shared List into the database. The tests then
 * read the result by another route: a second TMessageList on the same database, SQL on the views,
 * the raw column bytes, or a Python script acting as an independent reader. Later tests copy
 * messages and whole lists through their stream form, which must load completely or leave the
 * target unchanged. The last one compares messages prepared on another thread with messages stored
 * directly.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <thread>

#include "MailTestSupport.h"
#include "ModelTestVault.h"
#include "ScopedTimeZone.h"
#include "foundation/db/Database.h"
#include "foundation/text/DateUtils.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/items/Attachment.h"
#include "model/items/ItemText.h"
#include "model/items/StreamValue.h"
#include "model/types/Category.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/MimeMessage.h"

// Messages stored in a vault and read back: content columns, times, the address index,
// attachments, long texts and the parents of replies.
namespace
{
// A message of a line of text and the PDF as an attachment, r.pdf.
QByteArray MessageWithPdf(const QByteArray& Subject, const QByteArray& Pdf)
{
  // The boundary is the single letter b, so delimiters read "--b" and the closing one "--b--".
  // toBase64 adds no line breaks, so the whole PDF is one line of the source, and a test can
  // search for the start of that line to see whether the attachment is still there.
  return "From: a@x.org\r\nSubject: " + Subject + "\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
         "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n--b\r\n"
         "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=r.pdf\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Pdf.toBase64() + "\r\n--b--\r\n";
}

// googletest builds a new fixture for each test, so the vault, the accounts and List start afresh
// and row counts in one test are not affected by another.
class MessageStorageTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Account = MailTest::AddAccountWithFolders(Accounts);
    Inbox = Account->GetSpecialFolders(mftInbox);
    Sent = Account->GetSpecialFolders(mftSentItems);
  }
  TDB& DB() { return Vault.DB(); }
  // Reads the first field of any query as a number, not just a count(*): tests also fetch idParent
  // with it.
  int64_t Count(const QString& SQL) { return DB().ReadFieldAsInt64(SQL); }
  // Folder and account are set before the store, so the row is written with both. The message
  // stays in List and callers use the returned pointer without freeing it; it must not be used
  // beyond the life of the fixture.
  TMessage* Stored(const QByteArray& Source, int32_t Folder)
  {
    TMessage* Message = List.AddNew();
    Message->SetidFolder(Folder);
    Message->SetidAccount(Account->GetidAccount());
    Message->SetSourceText(Source);
    Message->Store(false, true, true);
    return Message;
  }
  // The column of the message's row as stored, inflated by Python's zlib.
  QByteArray Inflated(const ZelkTest::TempDir& Dir, int64_t idMessage, const char* Column)
  {
    // Message id and column are both part of the file name, so several columns and messages can
    // share one directory without overwriting each other.
    const QString File = Dir.File(QString("%1-%2.z").arg(idMessage).arg(Column));
    ZelkTest::WriteFile(
      File, Vault.RawValue(QString("select %1 from MESSAGES where idMessage=%2").arg(Column).arg(idMessage)));
    const QList<QByteArray> Lines = MailTest::RunPython("inflate.py", {File});
    // The script prints the inflated bytes as base64 because its output is read line by line, and
    // the content has line breaks of its own. No output gives an empty result, the same as an
    // empty column.
    return Lines.isEmpty() ? QByteArray() : QByteArray::fromBase64(Lines.first());
  }

  // Vault has to be declared before Accounts and List: their initialisers call DB(), which reaches
  // into Vault, and members are built in the order of declaration. Destruction runs in reverse, so
  // the lists go while the database still exists.
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{DB()};
  TMailAccount* Account = nullptr;
  int32_t Inbox = 0, Sent = 0;
  TMessageList List{DB()};
};

TEST_F(MessageStorageTest, TheCorpusIsStoredAsPythonReadsIt)
{
  // The dates are compared as formatted text, so the time zone is fixed; otherwise the result
  // could depend on the machine that runs the test.
  ZelkTest::ScopedTimeZone Zone("Europe/Berlin");
  ZelkTest::TempDir Dir;
  // The script writes the messages into Dir and prints one JSON object per message, with the
  // file's name and the date expected for it.
  const QList<QByteArray> Oracle = MailTest::RunPython("build_messages.py", {Dir.Path()});
  // If the script failed and printed nothing, the loop below would run zero times and check
  // nothing; the minimum catches that.
  ASSERT_GE(Oracle.size(), 30);
  for (const QByteArray& Line : Oracle)
  {
    const QVariantMap E = QJsonDocument::fromJson(Line).toVariant().toMap();
    const std::string File = E["file"].toString().toStdString();
    TMessage* M = Stored(ZelkTest::ReadFile(Dir.File(E["file"].toString())), Inbox);
    const int64_t id = M->GetidItem();

    // The header lines come without their endings, so CRLF is put back after each one, the last
    // included, to match the form of the stored column.
    QByteArray Headers;
    for (const QByteArray& Header : M->GetHeaders().Lines())
      Headers += Header + "\r\n";
    EXPECT_EQ(Inflated(Dir, id, "Headers"), Headers) << File;
    const QByteArray Body = Inflated(Dir, id, "Body");
    EXPECT_TRUE(Body.isEmpty() || Body.endsWith("\r\n")) << File;
    // The body starts after the first empty line; the 4 skips its CRLF CRLF. In "A: b\r\n\r\nx"
    // the match is at 4 and the body begins at 8. The source is read after the store, so both
    // sides show the message as it stands once attachments have been dealt with.
    const qsizetype HeaderEnd = M->GetSource().GetTextStr().indexOf("\r\n\r\n");
    EXPECT_EQ(Body, M->GetSource().GetTextStr().mid(HeaderEnd + 4)) << File;

    EXPECT_EQ(DB()
                .ReadFieldAsDateTime(QString("select Created from MessageView where idMessage=%1").arg(id))
                .ToQDateTime()
                .toString("yyyy-MM-dd HH:mm:ss"),
              E["date"].toString())
      << File;
  }
  // The PDF went to the attachments, its lines out of the stored body.
  const int64_t WithPdf =
    DB().ReadFieldAsInt64("select idMessage from MessageView where idMessageStr='msg23@example.org'");
  EXPECT_EQ(Count(QString("select count(*) from AttachmentNameView where idParent=%1").arg(WithPdf)), 1);
  EXPECT_FALSE(Inflated(Dir, WithPdf, "Body").contains("JVBERi0"));

  // A second list has to build its messages from the database, whereas List still holds the ones
  // that were just stored.
  TMessageList Loaded(DB());
  Loaded.LoadFromFolder(Inbox, false);
  ASSERT_EQ(Loaded.Count(), Oracle.size());
  for (int I = 0; I < Loaded.Count(); ++I)
  {
    EXPECT_TRUE(Loaded.Get(I)->FSent.IsNone());  // no Received header: no sending time, stored as 0
    // Each loaded message is matched by id, not by position. An id missing from List gives an
    // empty expected subject, so it shows up as a mismatch instead of a null dereference.
    EXPECT_EQ(Loaded.Get(I)->GetSubject(),
              List.FindItem(Loaded.Get(I)->GetidItem())
                ? static_cast<TMessage*>(List.FindItem(Loaded.Get(I)->GetidItem()))->GetSubject()
                : QString());
  }
}

// Ann appears as sender, recipient and copy in three spellings, yet must give one lower-case row
// with kind 0, that of From. Bob, first met in To, gets 1 and Carl in Cc gets 2. Sorting by
// address makes the row order predictable.
TEST_F(MessageStorageTest, TheAddressIndexHoldsEachAddressOnceUnderItsFirstKind)
{
  TMessage* M = Stored("From: Ann <Ann@X.org>\r\nTo: bob@y.org, ann@x.org\r\nCc: Carl <carl@z.org>, ANN@x.org\r\n"
                       "Subject: x\r\n\r\nbody\r\n",
                       Inbox);
  TSQL& SQL = DB().PrepareReadSQL(
    QString("select Email, EmailType from MessageEmailView where idMessage=%1 order by Email").arg(M->GetidItem()));
  SQL.ExecQuery();
  QStringList Rows;
  for (; !SQL.Eof(); SQL.Next())
    Rows << SQL.Fields(0).AsString() + "=" + QString::number(SQL.Fields(1).AsInteger());
  SQL.Close();
  EXPECT_EQ(Rows, QStringList({"ann@x.org=0", "bob@y.org=1", "carl@z.org=2"}));
}

// The columns have length limits in bytes: 400 for the subject, 255 for the message id and 20 for
// the character set. Each input is longer than its limit, and the header text must still hold the
// full subject and sender.
TEST_F(MessageStorageTest, LongTextsAreCutAtACharacterWhileTheHeadersKeepThem)
{
  const QByteArray Subject = QString(300, QChar(0x0436)).toUtf8();  // 600 bytes of "ж"
  const QByteArray Id = QByteArray(300, 'i') + "@x";
  const QByteArray CharSet = QByteArray(40, 'c');
  const QByteArray Sender = QByteArray(80, 's') + "@x.org";
  TMessage* M = Stored("From: " + Sender + "\r\nSubject: " + Subject + "\r\nMessage-ID: <" + Id +
                         ">\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nbody\r\n",
                       Inbox);
  // The message's own header names utf-8; the 40-letter name is set afterwards and written by a
  // second store.
  M->SetCharset(QString::fromLatin1(CharSet));
  M->Store(false);
  const QString Where = QString(" from MessageView where idMessage=%1").arg(M->GetidItem());
  const QByteArray StoredSubject = DB().ReadFieldAsUTF8String("select Subject" + Where).toUtf8();
  // Each letter takes two bytes, so 400 bytes are exactly 200 letters and the expected value ends
  // on a whole character.
  EXPECT_EQ(StoredSubject, Subject.left(400));
  EXPECT_EQ(DB().ReadFieldAsString("select idMessageStr" + Where).toLatin1(), Id.left(255));
  EXPECT_EQ(DB().ReadFieldAsString("select CharSet" + Where).toLatin1(), CharSet.left(20));
  EXPECT_TRUE(M->LoadStrings("Headers").contains(Subject));
  EXPECT_TRUE(M->LoadStrings("Headers").contains(Sender));
}

TEST_F(MessageStorageTest, ARepliesParentIsFoundOnceItIsStored)
{
  TMessage* Reply = Stored("From: b@x.org\r\nSubject: Re: plan\r\nMessage-ID: <reply@x>\r\nIn-Reply-To: <parent@x>\r\n"
                           "\r\nreply\r\n",
                           Inbox);
  // -1 stands for a parent that is not known. The reply is stored first on purpose, when nothing
  // with the id parent@x exists yet.
  EXPECT_EQ(Reply->GetidParent(), -1);
  EXPECT_EQ(Count(QString("select idParent from MessageView where idMessage=%1").arg(Reply->GetidItem())), -1);
  TMessage* Parent = Stored("From: a@x.org\r\nSubject: plan\r\nMessage-ID: <parent@x>\r\n\r\nplan\r\n", Sent);
  Reply->SetFlagged(true);
  // The reply is stored again now that its parent is in the database. The link must then show both
  // in the object and in its row, although the two messages lie in different folders.
  Reply->Store(false, true, false);
  EXPECT_EQ(Reply->GetidParent(), Parent->GetidItem());
  EXPECT_EQ(Count(QString("select idParent from MessageView where idMessage=%1").arg(Reply->GetidItem())),
            Parent->GetidItem());

  // A new reply to a message of another folder is listed in that folder, once.
  TMessage* Second =
    Stored("From: c@x.org\r\nSubject: Re: plan\r\nMessage-ID: <second@x>\r\nIn-Reply-To: <parent@x>\r\n"
           "\r\nsecond\r\n",
           Inbox);
  EXPECT_EQ(Second->GetidParent(), Parent->GetidItem());
  const QString IndexRows = QString("select count(*) from IndexView where idItem=%1").arg(Second->GetidItem());
  EXPECT_EQ(Count(IndexRows), 1);
  // Here idParent is a folder, unlike in MessageView, where it is a message. The reply itself is
  // in the inbox, but its index entry carries the sent folder, where its parent lies.
  EXPECT_EQ(Count(QString("select idParent from IndexView where idItem=%1").arg(Second->GetidItem())), Sent);
  Second->SetFlagged(true);
  Second->Store(false, true, false);
  // Storing the reply a second time must not add another index entry.
  EXPECT_EQ(Count(IndexRows), 1);
}

TEST_F(MessageStorageTest, ARowStoreInsertsWithoutContentAndALoadedMessageFetchesItsSource)
{
  TMessage* Row = List.AddNew();
  Row->SetidFolder(Inbox);
  Row->SetidAccount(Account->GetidAccount());
  // No source was ever set, so the row is inserted with Headers null, which tells it apart from a
  // message whose content was stored.
  Row->Store(false);
  EXPECT_EQ(
    Count(QString("select count(*) from MessageView where idMessage=%1 and Headers is null").arg(Row->GetidItem())), 1);

  // Lines that start with a dot have a special meaning in mail transfer. In storage they must come
  // back exactly as given, neither doubled nor shortened nor taken as the end of the text.
  const TMessage* Full = Stored("From: a@x.org\r\nSubject: stored\r\n\r\nline 1\r\n.\r\n..x\r\n", Inbox);
  TMessageList Loaded(DB());
  // No message has the id 999. It must simply be passed over, which leaves two loaded messages and
  // not a gap or an error.
  Loaded.Load(QString("%1,999,%2").arg(Full->GetidItem()).arg(Row->GetidItem()));
  ASSERT_EQ(Loaded.Count(), 2);
  TMessage* Back = static_cast<TMessage*>(Loaded.FindItem(Full->GetidItem()));
  EXPECT_EQ(Back->GetSource().Lines(),
            QList<QByteArray>({"From: a@x.org", "Subject: stored", "", "line 1", ".", "..x"}));
  // The body text leaves out the line break that ended the source.
  EXPECT_EQ(Back->GetBodyText(), "line 1\r\n.\r\n..x");
  // Fetching the source and the text on demand must not mark the message as changed.
  EXPECT_FALSE(Back->GetModified());
}
}

namespace
{
// The bytes serve both as input for a copy and as a snapshot: equal streams before and after a
// failed load show that nothing the stream carries has changed.
QByteArray StreamOf(TMessage& Message)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  Message.StoreToStream(Buffer);
  return Buffer.data();
}

TEST_F(MessageStorageTest, AStreamCopyKeepsTheMessageUnderANewId)
{
  TMessage* M = Stored("From: Ann <a@x.org>\r\nTo: Bob <b@x.org>\r\nSubject: stream\r\nMessage-ID: <s@x>\r\n"
                       "References: <r1@x> <r2@x>\r\n\r\nline\r\n.\r\n",
                       Inbox);
  M->SetFlagsStr("\\Seen \\Flagged work");
  M->GetCategory().FidCategory = 0;
  // The results are dropped. The calls are made so that any value the message works out on request
  // is in place before its stream is taken.
  M->GetRecipient();
  M->GetReferences();
  M->GetBodyText();
  const QByteArray Bytes = StreamOf(*M);

  TMessage* Copy = List.AddNew();
  QBuffer Reader;
  Reader.setData(Bytes);
  Reader.open(QIODevice::ReadOnly);
  Copy->LoadFromStream(Reader);
  EXPECT_NE(Copy->GetidItem(), M->GetidItem());
  EXPECT_EQ(Copy->GetSource().Lines(), M->GetSource().Lines());
  EXPECT_EQ(Copy->GetFlagsStr(), M->GetFlagsStr());
  EXPECT_EQ(Copy->GetidFolder(), Inbox);
  EXPECT_EQ(Copy->GetMessageID(), "s@x");
  EXPECT_EQ(Copy->GetReferences(), QStringList({"r1@x", "r2@x"}));
  EXPECT_EQ(Copy->GetBodyText(), M->GetBodyText());
  EXPECT_EQ(Copy->GetRecipient(), "Bob");
  EXPECT_EQ(Copy->GetFollowUp(), -2);
  EXPECT_EQ(StreamOf(*Copy).mid(8), Bytes.mid(8));  // all but the id

  // Cut anywhere, or with a count that claims more than is there, the stream is refused and the
  // message stays as it was.
  TMessage* Target = List.AddNew();
  Target->SetSourceText("Subject: untouched\r\n\r\nx");
  const QByteArray Before = StreamOf(*Target);
  // Starts with an empty stream and stops short of the full length, so each attempt has to fail.
  // Steps of 7 make the cuts fall at changing offsets within four-byte fields: 0, 7, 14 and 21
  // leave remainders 0, 3, 2 and 1.
  for (qsizetype Length = 0; Length < Bytes.size(); Length += 7)
  {
    QBuffer Short;
    Short.setData(Bytes.left(Length));
    Short.open(QIODevice::ReadOnly);
    EXPECT_THROW(Target->LoadFromStream(Short), EReadError) << Length;
  }
  QByteArray Inflated = Bytes;
  // Finds the source text, held as UTF-16 with the low byte first, and steps back over the
  // four-byte count in front of it. The explicit length 8 is needed because the pattern contains
  // zero bytes, at which a plain C string would end.
  const qsizetype SourceCount = Bytes.indexOf(QByteArray("F\0r\0o\0m\0", 8)) - 4;
  // A pattern that is not found gives -1 - 4 = -5, and the replacement below would then make no
  // sense.
  ASSERT_GT(SourceCount, 0);
  // Low byte first this is 0x0FFFFFFF, or 268435455: a positive count, so a test for negative
  // values alone would not refuse it.
  Inflated.replace(SourceCount, 4, QByteArray("\xFF\xFF\xFF\x0F", 4));
  QBuffer Liar;
  Liar.setData(Inflated);
  Liar.open(QIODevice::ReadOnly);
  EXPECT_THROW(Target->LoadFromStream(Liar), EReadError);
  // One comparison covers all the refused loads above, since any of them could have left a partial
  // change behind.
  EXPECT_EQ(StreamOf(*Target), Before);
}
}

namespace
{
TEST_F(MessageStorageTest, TranslationsAndTheHiddenPanelSurviveALoad)
{
  TMessage* M = Stored("Subject: Hallo\r\n\r\nHallo Welt\r\n", Inbox);
  // The quotation marks and the comma check that a translation's text survives however it is
  // written to the database.
  M->PutTranslation("de", "en", "Hello, \"world\"");
  M->PutTranslation("de", "fr", "Bonjour");
  M->Translation().FDetectedLangs = "de";
  M->Translation().FTransIsHidden = true;
  // The first store creates the row and the next two change it, with the hidden flag going true,
  // false, true. The load below must show the last value.
  M->StoreTranslations();
  M->Translation().FTransIsHidden = false;
  M->StoreTranslations();  // the row exists now: updated
  M->Translation().FTransIsHidden = true;
  M->StoreTranslations();

  TMessageList Loaded(DB());
  Loaded.Load(QString::number(M->GetidItem()));
  TMessage* Back = Loaded.Get(0);
  // Translations are loaded by a call of their own, after the message itself.
  Back->LoadTranslations();
  EXPECT_TRUE(Back->Translation().FTransIsHidden);
  EXPECT_EQ(Back->Translation().FDetectedLangs, "de");
  EXPECT_EQ(Back->Translation().FCurrTranslationFrom, "de");
  // French was put last, so it is the current translation after loading, and GetBodyText returns
  // it in place of the original text.
  EXPECT_EQ(Back->Translation().FCurrTranslationTo, "fr");
  EXPECT_EQ(Back->GetBodyText(), "Bonjour");
  // Changing the target language alone is enough to select the other stored translation; nothing
  // is loaded again.
  Back->Translation().FCurrTranslationTo = "en";
  EXPECT_EQ(Back->GetBodyText(), "Hello, \"world\"");
}

TEST_F(MessageStorageTest, AMailLinkShowsTheMessagesText)
{
  InstallMessageItemListMaker();
  const TMessage* M = Stored("From: Ann <a@x.org>\r\nTo: Bob <b@x.org>\r\nSubject: linked\r\n\r\nthe body\r\n", Inbox);
  const QString Text = GetItemText(DB(), itMessage, false, M->GetidItem(), 0);
  EXPECT_TRUE(Text.contains("linked")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("Ann <a@x.org>")) << Text.toStdString();
  // Checking the end of the text also shows that the source's final line break is not carried into
  // it.
  EXPECT_TRUE(Text.endsWith("the body")) << Text.toStdString();
}
}

namespace
{
TEST_F(MessageStorageTest, ALoadedMessageCarriesItsCategory)
{
  TCategoryList Categories(DB());
  TCategory* Work = Categories.AddNew();
  Work->SetName("Work things");
  // The category is stored before the message refers to it, so that its row is there when the
  // message is loaded with the category's name.
  Work->Store(false);
  TMessage* M = List.AddNew();
  M->SetidFolder(Inbox);
  M->SetidAccount(Account->GetidAccount());
  M->SetSourceText("Subject: sorted\r\n\r\nbody\r\n");
  M->GetCategory().FidCategory = Work->FidCategory;
  M->Store(false, true, false);

  TMessageList Loaded(DB());
  Loaded.LoadFromFolder(Inbox, false);
  ASSERT_EQ(Loaded.Count(), 1);
  EXPECT_EQ(Loaded.Get(0)->GetCategory().FidCategory, Work->FidCategory);
  EXPECT_EQ(Loaded.Get(0)->GetCategory().GetName(), "Work things");
}
}

namespace
{
TEST_F(MessageStorageTest, AStoredMessagesFullSourceHasItsAttachmentsBack)
{
  // Random bytes after the PDF signature make any loss or change in the base64 round trip visible
  // in the hash compared below.
  const QByteArray Pdf = "%PDF-1.4\n" + ZelkTest::RandomBytes(3000, 11);
  const QByteArray Source = MessageWithPdf("with pdf", Pdf);
  const TMessage* M = Stored(Source, Inbox);
  TMessageList Loaded(DB());
  Loaded.Load(QString::number(M->GetidItem()));
  TMessage* Back = Loaded.Get(0);
  // 60 base64 characters stand for the first 45 bytes of the PDF. They were in the source given to
  // Stored and must be gone from the one read back, while GetSourceFull puts the attachment in
  // again.
  EXPECT_FALSE(Back->GetSource().GetTextStr().contains(Pdf.toBase64().left(60)));
  ZelkTest::TempDir Dir;
  // Python parses the rebuilt message, so its structure is judged by another MIME reader; an empty
  // list of defects means that reader had no complaint.
  const QVariantMap Read = MailTest::ReadWithPython(Dir, Back->GetSourceFull());
  EXPECT_EQ(Read["defects"].toList(), QVariantList());
  EXPECT_EQ(Read["plain"].toString(), "see attached");
  ASSERT_EQ(Read["attachments"].toList().size(), 1);
  // Each attachment is reported as a list of strings with its file name first and the hex SHA-256
  // of its content last.
  EXPECT_EQ(Read["attachments"].toList()[0].toStringList().first(), "r.pdf");
  EXPECT_EQ(Read["attachments"].toList()[0].toStringList().last(),
            QCryptographicHash::hash(Pdf, QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(Back->GetAttachments().Count(), 0);  // read for the full source and dropped again

  // A list puts the stored attachments back into each message's MIME form, and leaves a message
  // without any as it was.
  const TMessage* Plain = Stored("From: b@x.org\r\nSubject: plain\r\n\r\nno files\r\n", Inbox);
  TMessageList Both(DB());
  Both.Load(QString("%1,%2").arg(M->GetidItem()).arg(Plain->GetidItem()));
  ASSERT_EQ(Both.Count(), 2);
  Both.LoadAttachments();
  // Collects the file name and content of a message's attachment parts. The body is compared with
  // the raw PDF, so it must already be decoded from base64.
  auto Attached = [&Both](int64_t idMessage) {
    QList<std::pair<QString, QByteArray>> Files;
    for (const TMimePart& Part : static_cast<TMessage*>(Both.FindItem(idMessage))->GetMsg().Parts)
      if (Part.PartType == mptAttachment)
        Files.append({Part.FileName, Part.Body});
    return Files;
  };
  EXPECT_EQ(Attached(M->GetidItem()), (QList<std::pair<QString, QByteArray>>{{"r.pdf", Pdf}}));
  EXPECT_TRUE(Attached(Plain->GetidItem()).isEmpty());
}
}

namespace
{
QByteArray StreamOf(TMessageList& List)
{
  QBuffer Buffer;
  Buffer.open(QIODevice::WriteOnly);
  List.StoreToStream(Buffer);
  return Buffer.data();
}

// Copying several messages (the clipboard, undo) goes through the list's stream form.
TEST_F(MessageStorageTest, AListStreamCopiesItsMessagesOrIsRefusedWhole)
{
  Stored("From: a@x.org\r\nSubject: one\r\n\r\nfirst\r\n", Inbox);
  Stored("From: b@x.org\r\nSubject: two\r\n\r\nsecond\r\n", Sent);
  const QByteArray Bytes = StreamOf(List);

  TMessageList Target(DB());
  // The target starts with a message of its own, so a refused load can be seen to keep it and a
  // successful one to replace it.
  Target.AddNew()->SetSourceText("Subject: was here\r\n\r\nx");
  const QByteArray Before = StreamOf(Target);
  struct TCase
  {
    const char* Name;
    QByteArray Stream;
  };
  QByteArray Inflated = Bytes;
  // The stream begins with the number of messages, low byte first. These bytes make it 0x01000000,
  // or 16777216, while only two messages follow.
  Inflated.replace(0, 4, QByteArray("\x00\x00\x00\x01", 4));
  // The cut of 9 bytes matters most: the first message is complete by then, and it still must not
  // reach the target. The four bytes alone promise two messages and deliver none, and four 0xFF
  // bytes are -1 as a signed count.
  const TCase Refused[] = {
    {"cut inside the second message", Bytes.left(Bytes.size() - 9)},
    {"cut after the count", Bytes.left(4)},
    {"a count far beyond the bytes", Inflated},
    {"a negative count", QByteArray("\xFF\xFF\xFF\xFF", 4)},
  };
  for (const TCase& Case : Refused)
  {
    QBuffer Reader;
    Reader.setData(Case.Stream);
    Reader.open(QIODevice::ReadOnly);
    EXPECT_THROW(Target.LoadFromStream(Reader), EReadError) << Case.Name;
    // Checked after each case, so the next one is known to start from the same untouched target.
    EXPECT_EQ(StreamOf(Target), Before) << Case.Name;
  }

  QBuffer Reader;
  Reader.setData(Bytes);
  Reader.open(QIODevice::ReadOnly);
  Target.LoadFromStream(Reader);
  // Two and not three: the earlier message was replaced, not added to.
  ASSERT_EQ(Target.Count(), 2);
  for (int I = 0; I < 2; ++I)
  {
    EXPECT_NE(Target.Get(I)->GetidItem(), List.Get(I)->GetidItem());
    EXPECT_EQ(Target.Get(I)->GetSubject(), List.Get(I)->GetSubject());
    EXPECT_EQ(Target.Get(I)->GetidFolder(), List.Get(I)->GetidFolder());
    EXPECT_EQ(Target.Get(I)->GetBodyText(), List.Get(I)->GetBodyText());
  }
}

// Only the body text's first line tells that a message is encrypted or signed.
TEST_F(MessageStorageTest, TheFirstLineOfTheTextMarksAMessageEncryptedOrSigned)
{
  // The third case has the marker with no line end after it, the fourth has it on the second line,
  // where it must not count, and the last has no text at all.
  const struct
  {
    QByteArray Body;
    int32_t Flags;
  } Cases[] = {
    {"-----BEGIN PGP MESSAGE-----\r\nhQEMA1\r\n-----END PGP MESSAGE-----\r\n", pgpEncrypted},
    {"-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nhello\r\n", pgpSigned},
    {"-----BEGIN PGP SIGNED MESSAGE-----", pgpSigned},
    {"Below, as agreed:\r\n-----BEGIN PGP MESSAGE-----\r\nhQEMA1\r\n", 0},
    {"", 0},
  };
  for (const auto& Case : Cases)
  {
    TMessage* Message = Stored("From: a@example.test\r\nSubject: s\r\n\r\n" + Case.Body, Inbox);
    EXPECT_EQ(Message->GetPGPFlags(), Case.Flags) << Case.Body.toStdString();
    // The flags must be right in the stored row as well as in the object, since a list reads them
    // from the database.
    EXPECT_EQ(DB().ReadFieldAsInt64(QStringLiteral("select PGPFlags from MessageView where idMessage=:P0"),
                                    Message->GetidItem()),
              Case.Flags)
      << Case.Body.toStdString();
  }
}
}

namespace
{
// A message made ready on another thread, as a worker hands out the parse and the compression
// of what it fetched, is stored exactly as one that was not: the same content columns byte for
// byte, the same plain text and the same attachments, also where its source is replaced or its
// character set chosen after it was made ready.
TEST_F(MessageStorageTest, AMessagePreparedOnAnotherThreadIsStoredAsOneThatWasNot)
{
  const QByteArray PdfMail = MessageWithPdf("pdf", "%PDF-1.4\n" + ZelkTest::RandomBytes(2000, 5));
  const QByteArray Plain = "From: Ann <ann@x.org>\r\nTo: bo@y.org\r\nSubject: plain\r\nDate: Tue, 14 Mar 2023 "
                           "10:00:00 +0100\r\n\r\nfirst line\r\n\r\nlast line\r\n";
  const struct
  {
    const char* Name;
    QByteArray Source;
    QByteArray Then;  // the source given after the message was made ready; none when empty
    const char* CharSet = nullptr;  // the character set chosen after it was made ready
  } Cases[] = {
    {"plain", Plain, {}},
    {"lines ending in LF alone", QByteArray(Plain).replace("\r\n", "\n"), {}},
    {"runs of no-break spaces", "Subject: nbsp\r\n\r\na\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0" "b\r\n", {}},
    {"quoted-printable HTML", "Subject: qp\r\nContent-Type: text/html; charset=utf-8\r\n"
                              "Content-Transfer-Encoding: quoted-printable\r\n\r\n<p>caf=C3=A9 =3D ok</p>\r\n", {}},
    {"an attachment cut out of the body", PdfMail, {}},
    {"headers only", "Subject: headers\r\nFrom: c@x.org\r\n", {}},
    {"source replaced by one with an attachment", Plain, PdfMail},
    {"source replaced by a plain one", PdfMail, Plain},
    {"character set chosen after", "Subject: cs\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n", {}, "KOI8-R"},
  };
  // Gathers what is compared: the three content columns as raw stored bytes, without inflating
  // them, and then the number of attachments. Headers is therefore at index 0.
  auto Columns = [&](int64_t idMessage) {
    QList<QByteArray> Values;
    for (const char* Column : {"Headers", "Body", "BodyText"})
      Values << Vault.RawValue(QString("select %1 from MESSAGES where idMessage=%2").arg(Column).arg(idMessage));
    Values << QByteArray::number(
      Count(QString("select count(*) from AttachmentNameView where idParent=%1").arg(idMessage)));
    return Values;
  };
  for (const auto& Case : Cases)
  {
    TMessage* Expected = List.AddNew();
    Expected->SetidFolder(Inbox);
    Expected->SetidAccount(Account->GetidAccount());
    // The reference message gets its final source straight away, so it never goes through a
    // replacement.
    Expected->SetSourceText(Case.Then.isEmpty() ? Case.Source : Case.Then);
    if (Case.CharSet)
      Expected->SetCharset(Case.CharSet);
    Expected->Store(false, true, true);

    // The message knows List but is not yet part of it, so the other thread works on an object
    // that nobody else can reach.
    auto Made = std::make_unique<TMessage>(&List);
    // The thread is joined at once, so nothing runs in parallel and capturing by reference is
    // sound. What matters is that the work was done on a different thread from the one that
    // stores.
    std::thread([&] {
      Made->SetSourceText(Case.Source);
      Made->PrepareAhead();
    }).join();
    // Add takes over the message, so Made is empty from here on and the returned pointer is used
    // instead.
    TMessage* Prepared = static_cast<TMessage*>(List.Add(std::move(Made)));
    Prepared->SetidFolder(Inbox);
    Prepared->SetidAccount(Account->GetidAccount());
    // A new source must discard what was prepared from the old one. Going from the plain mail to
    // the one with the PDF, leftovers would show as 0 attachments instead of 1, and the other way
    // round as 1 instead of 0.
    if (!Case.Then.isEmpty())
      Prepared->SetSourceText(Case.Then);
    // The text prepared earlier was read without this character set, so it has to be worked out
    // again for BodyText to match.
    if (Case.CharSet)
      Prepared->SetCharset(Case.CharSet);
    Prepared->Store(false, true, true);

    const QList<QByteArray> Want = Columns(Expected->GetidItem());
    // Two empty results would also be equal; this makes sure there is stored content to compare.
    EXPECT_FALSE(Want[0].isEmpty()) << Case.Name;
    EXPECT_EQ(Columns(Prepared->GetidItem()), Want) << Case.Name;
    EXPECT_EQ(Prepared->GetBodyText(), Expected->GetBodyText()) << Case.Name;
  }
}
}
