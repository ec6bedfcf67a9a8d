/*
 * Checks the reading of address lines for a whole folder against two references: fixed expected
 * texts and what each message decodes when loaded by itself. ReadFolderAddressLines gives a map
 * from message id to one text of sender, recipients and copies, separated by line feeds.
 * FindFoldedLines turns such a text into case-folded UTF-8 for searching, and TAddressLinesThread
 * does the reading in a worker and hands over the folded form. The database tests add messages
 * through the model and then alter single columns by SQL to reach special states.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringMatcher>
#include <QByteArrayMatcher>

#include "AccountInboxTest.h"
#include "foundation/db/DB.h"
#include "mail/MessageAddressLines.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// A folder's senders, recipients and copies read in one query, as each message decodes its own.
namespace
{
class MessageAddressLinesTest : public AccountInboxTest
{
protected:
  // Headers must end with CRLF or be empty, because the Subject line and the blank line that ends
  // the headers are appended directly. The list is local; only the id outlives the call.
  int64_t Add(int32_t idFolder, const QByteArray& Headers)
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText(Headers + "Subject: s\r\n\r\nBody.\r\n");
    Message->SetidAccount(idAccount);
    Message->SetidFolder(idFolder);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // Writes to the stored row past the model, so the message must have been added before. The
  // column name is set into the statement as text, since SQL parameters can stand only for values;
  // the callers pass fixed names.
  void Update(const QString& Column, int64_t idMessage, const QByteArray& Value)
  {
    Vault.DB().StartTransaction(1);
    TSQL& SQL = Vault.DB().PrepareWriteSQL(1, QStringLiteral("update MessageView set %1=:P0 where idMessage=:P1").arg(Column));
    SQL.Params(0).SetAsBytes(Value);
    SQL.Params(1).SetAsInt64(idMessage);
    SQL.ExecQuery();
    Vault.DB().CommitTransaction(1);
  }
  // What the stored message decodes for itself, read afresh.
  QString OwnLines(int64_t idMessage)
  {
    TMessageList List(Vault.DB());
    List.Load(QString::number(idMessage));
    EXPECT_EQ(List.Count(), 1);
    TMessage& Message = *List.Get(0);
    // Joined in the same shape as the folder's lines: a message without copies ends with a line
    // feed, and one without any address is two line feeds.
    return Message.GetFromFull() + u'\n' + Message.GetRecipientFull() + u'\n' + Message.GetCC();
  }
};

TEST_F(MessageAddressLinesTest, EveryMessageOfTheFolderGetsTheLinesItDecodesItself)
{
  const struct
  {
    const char* Name;
    QByteArray Headers;
    // Stored in the character-set column afterwards, when given.
    QByteArray CharSet;
    // The headers' stored value replaced by damaged bytes.
    bool Damaged;
    QString Expected;
  } Cases[] = {
    {"plain", "From: Ann <ann@example.test>\r\nTo: bob@example.test\r\nCc: cy@example.test\r\n", {}, false,
     "Ann <ann@example.test>\nbob@example.test\ncy@example.test"},
    {"encoded words, no copies", "From: =?UTF-8?B?Wm/DqyBEdXBvbnQ=?= <zoe@example.test>\r\nTo: bob@example.test\r\n", {},
     false, QString::fromUtf8("Zoë Dupont <zoe@example.test>\nbob@example.test\n")},
    {"folded recipients", "From: a@example.test\r\nTo: one@example.test,\r\n two@example.test\r\n", {}, false,
     "a@example.test\none@example.test, two@example.test\n"},
    {"eight-bit in the headers' character set",
     "From: Ren\xE9 <r@example.test>\r\nTo: x@example.test\r\nContent-Type: text/plain; charset=iso-8859-1\r\n", {},
     false, QString::fromUtf8("René <r@example.test>\nx@example.test\n")},
    {"the stored character set first",
     "From: \xC8\xE2\xE0\xED <i@example.test>\r\nTo: x@example.test\r\nContent-Type: text/plain; charset=iso-8859-1\r\n",
     "windows-1251", false, QString::fromUtf8("Иван <i@example.test>\nx@example.test\n")},
    {"damaged headers", "From: lost@example.test\r\n", {}, true, "\n\n"},
  };
  std::vector<int64_t> IDs;
  for (const auto& Case : Cases)
  {
    // The ids are collected in the order of the cases, so the same index pairs them again below.
    IDs.push_back(Add(Inbox, Case.Headers));
    if (!Case.CharSet.isEmpty())
      Update("CharSet", IDs.back(), Case.CharSet);
    if (Case.Damaged)
      Update("Headers", IDs.back(), QByteArray("\x78\x9C\x01\x02\x03", 5));
  }
  // A message in another folder shows that the query keeps to the folder asked for.
  const int64_t Elsewhere = Add(Trash, "From: other@example.test\r\n");

  const std::unordered_map<int64_t, QString> Lines = ReadFolderAddressLines(Vault.DB(), Inbox);
  // The count includes the damaged message: it keeps its entry with three empty parts and is not
  // left out.
  EXPECT_EQ(Lines.size(), std::size(Cases));
  EXPECT_EQ(Lines.count(Elsewhere), 0u);
  for (size_t I = 0; I < std::size(Cases); ++I)
  {
    SCOPED_TRACE(Cases[I].Name);
    // Stops here if the id is missing, because at() would throw on it.
    ASSERT_EQ(Lines.count(IDs[I]), 1u);
    // The Cyrillic row has two competing character sets: the stored windows-1251 gives Иван, while
    // the iso-8859-1 of its headers would give Èâàí.
    EXPECT_EQ(Lines.at(IDs[I]), Cases[I].Expected);
    EXPECT_EQ(Lines.at(IDs[I]), OwnLines(IDs[I]));
  }
  // A folder id of 0 gives an empty map.
  EXPECT_TRUE(ReadFolderAddressLines(Vault.DB(), 0).empty());
}

// A typed text is found in the folded lines exactly where a search of the decoded lines without
// regard to case finds it: accents, Greek final sigma, letters outside the first plane.
TEST(FindFoldedLines, ATypedTextIsFoundWhereACaseBlindSearchOfTheLinesFindsIt)
{
  // The Greek word is all capitals here and typed in small letters with a final sigma. Case
  // folding maps all three forms of sigma to one, so they meet, whereas plain lower-casing would
  // keep the final form apart.
  const QString Lines = QString::fromUtf8("Zo\u00eb Dupont <ZOE@Example.test>\n\u039f\u0394\u03a5\u03a3\u03a3\u0395"
                                          "\u03a5\u03a3 <o@x>\n\U00010400 copy <C@x>");
  const struct
  {
    const char* Typed;
    bool Found;
  } Cases[] = {
    {"zo\u00cb d", true},
    {"zoe@example.TEST", true},
    {"zoe dupont", false},                                       // ë is not e
    {"\u03bf\u03b4\u03c5\u03c3\u03c3\u03b5\u03c5\u03c2", true},  // final sigma
    {"\U00010428 COPY", true},                                   // a Deseret capital's small letter
    {"c@x>", true},
    {"dupont <zoe@example.test> ", false},
  };
  // Both sides must be folded by the same function, since the search below compares bytes.
  const QByteArray Folded = FindFoldedLines(Lines);
  for (const auto& Case : Cases)
  {
    const QString Typed = QString::fromUtf8(Case.Typed);
    SCOPED_TRACE(Case.Typed);
    EXPECT_EQ(QByteArrayMatcher(FindFoldedLines(Typed)).indexIn(Folded) >= 0, Case.Found);
    // The reference: Qt's own case-blind search of the unfolded lines has to agree with the byte
    // search in each case. The last case fails in both because a line feed, not a blank, follows
    // the address.
    EXPECT_EQ(QStringMatcher(Typed, Qt::CaseInsensitive).indexIn(Lines) >= 0, Case.Found);
  }
}

TEST_F(MessageAddressLinesTest, TheWorkerHandsTheLinesOverAndAStopEndsIt)
{
  const int64_t Message = Add(Inbox, "From: =?UTF-8?Q?Zo=C3=AB?= <ZOE@Example.test>\r\nTo: b@example.test\r\n");
  TAddressLinesThread Read(Vault.DB(), Inbox);
  bool Finished = false;
  QObject::connect(&Read, &TFolderReadThread::Finished, [&] { Finished = true; });
  Read.start();
  QElapsedTimer Timer;
  Timer.start();
  // No event loop runs in a test, so events are processed here until the signal has come or 20
  // seconds have passed.
  while (!Finished && Timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(Finished);
  // The thread has to be over before its lines are taken, so that it no longer works on them.
  Read.wait();
  const auto Lines = Read.TakeLines();
  ASSERT_EQ(Lines.count(Message), 1u);
  // Kept as the find box looks through them: case-folded, in UTF-8.
  EXPECT_EQ(Lines.at(Message), QString::fromUtf8("zo\u00eb <zoe@example.test>\nb@example.test\n").toUtf8());

  // Stopped before it starts: it still finishes, with nothing.
  TAddressLinesThread Stopped(Vault.DB(), Inbox);
  bool StoppedFinished = false;
  QObject::connect(&Stopped, &TFolderReadThread::Finished, [&] { StoppedFinished = true; });
  // The stop must outlast start(). The inbox still holds the message added above, so an empty
  // result comes from the stop and not from an empty folder, and the signal still comes for those
  // who wait for it.
  Stopped.Stop();
  Stopped.start();
  Timer.restart();
  while (!StoppedFinished && Timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(StoppedFinished);
  // Also needed before the object goes out of scope: Qt aborts the program when a QThread is
  // destroyed while running.
  Stopped.wait();
  EXPECT_TRUE(Stopped.TakeLines().empty());
}
}  // namespace
