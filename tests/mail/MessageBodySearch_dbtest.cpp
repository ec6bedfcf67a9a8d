/*
 * Fills the folders of a test vault with messages and searches their bodies, first by calling
 * SearchMessageBodies directly, then through TBodySearchThread, whose result is read once its
 * Finished signal has come. The vault tests get their rows from the fixture's Add and compare the
 * ids it returns with the ids found. The last test needs no vault: it checks the criterion that
 * IMAPTextCriteria builds for a server search.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>

#include "AccountInboxTest.h"
#include "mail/MessageBodySearch.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

using namespace ZelkTest;

// The search of the stored bodies of a folder, on the calling thread and on its worker.
namespace
{
class MessageBodySearchTest : public AccountInboxTest
{
protected:
  int64_t Add(int32_t idFolder, const QByteArray& Subject, const QByteArray& Body,
              const QByteArray& Type = "text/plain; charset=utf-8")
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: a@example.test\r\nTo: b@example.test\r\nSubject: " + Subject +
                           "\r\nMIME-Version: 1.0\r\nContent-Type: " + Type +
                           "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + Body + "\r\n");
    Message->SetidAccount(idAccount);
    Message->SetidFolder(idFolder);
    // Has to come before Store, so that the text is there when the row is written; the return
    // value is not needed.
    Message->GetBodyText();  // the text the vault keeps for showing, as intake stores it
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  // The order of the hits is not part of the expectation, so both sides are sorted before they are
  // compared.
  static std::vector<int64_t> Sorted(std::vector<int64_t> IDs)
  {
    std::sort(IDs.begin(), IDs.end());
    return IDs;
  }
};

TEST_F(MessageBodySearchTest, FindsTheTextInTheFoldersBodiesIgnoringCase)
{
  const int64_t Plain = Add(Inbox, "Minutes", "The BUDGET for next year is agreed.");
  // The tag splits the word: "bud</b>get" reads as "budget" only when tags are dropped without
  // leaving a space in their place.
  const int64_t Html = Add(Inbox, "Newsletter", "<html><body><p>Our <b>bud</b>get &amp; more</p></body></html>",
                           "text/html; charset=utf-8");
  const int64_t Accented = Add(Inbox, "Café", QString::fromUtf8("Le budget du café").toUtf8());
  Add(Inbox, "Budget in the subject only", "Nothing here.");
  Add(Trash, "Elsewhere", "Another budget, in another folder.");
  // Stored without the text the vault shows: its stored body is searched.
  int64_t WithoutText = 0;
  {
    TMessageList List(Vault.DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: a@example.test\r\nSubject: raw\r\n\r\nA raw budget line.\r\n");
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->Store(false, true, true);
    WithoutText = Message->GetidItem();
  }

  // Two rows with the word are left out: one has it only in its subject, the other lies in Trash.
  EXPECT_EQ(Sorted(SearchMessageBodies(Vault.DB(), Inbox, "budget")),
            Sorted({Plain, Html, Accented, WithoutText}));
  // The capital É has to match é, so ignoring case goes beyond the ASCII letters.
  EXPECT_EQ(SearchMessageBodies(Vault.DB(), Inbox, QString::fromUtf8("CAFÉ")), std::vector<int64_t>{Accented});
  EXPECT_EQ(SearchMessageBodies(Vault.DB(), Inbox, "bud</b>get"), std::vector<int64_t>{}) << "markup is not text";
  // Blank text and folder 0 give an empty result rather than a match on every row.
  EXPECT_TRUE(SearchMessageBodies(Vault.DB(), Inbox, "  ").empty());
  EXPECT_TRUE(SearchMessageBodies(Vault.DB(), 0, "budget").empty());
}

TEST_F(MessageBodySearchTest, AStopEndsTheSearchAndProgressCountsTheRows)
{
  for (int I = 0; I < 600; ++I)
    Add(Inbox, "Row " + QByteArray::number(I), "Body " + QByteArray::number(I));
  std::vector<std::pair<int, int>> Reports;
  const auto Found = SearchMessageBodies(Vault.DB(), Inbox, "Body 59", {},
                                         [&](int Done, int Total) { Reports.emplace_back(Done, Total); });
  EXPECT_EQ(Found.size(), 11u);  // "Body 59" and "Body 590" … "Body 599"
  ASSERT_FALSE(Reports.empty());
  // How many reports come in between is left open; only the last one is fixed, at all 600 rows.
  EXPECT_EQ(Reports.back(), std::make_pair(600, 600));
  // Pairs compare by Done first, so a sorted list means that the progress never ran backwards.
  EXPECT_TRUE(std::is_sorted(Reports.begin(), Reports.end()));

  // Answers no to questions 1 to 3 and yes from the fourth on. All 600 bodies contain "Body", so a
  // search that ignored the answer would return 600 hits.
  int Asked = 0;
  EXPECT_TRUE(SearchMessageBodies(Vault.DB(), Inbox, "Body", [&] { return ++Asked > 3; }).size() <= 3);
}

TEST_F(MessageBodySearchTest, TheWorkerReportsWhatItFoundOnTheMainThread)
{
  const int64_t Hit = Add(Inbox, "One", "Find the needle here.");
  Add(Inbox, "Two", "Nothing.");
  TBodySearchThread Search(Vault.DB(), Inbox, "needle");
  bool Finished = false;
  QObject::connect(&Search, &TBodySearchThread::Finished, [&] { Finished = true; });
  Search.start();
  QElapsedTimer Timer;
  Timer.start();
  // Events have to run here, as a report posted to this thread is delivered only while its events
  // are processed. The limit of 20 seconds turns a missing report into a failed assertion instead
  // of a hang.
  while (!Finished && Timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(Finished);
  EXPECT_EQ(Search.Found(), std::vector<int64_t>{Hit});

  // Stopped before it starts: it still finishes, with nothing.
  TBodySearchThread Stopped(Vault.DB(), Inbox, "needle");
  bool StoppedFinished = false;
  QObject::connect(&Stopped, &TBodySearchThread::Finished, [&] { StoppedFinished = true; });
  // The same search as above, so Hit would be found if start() forgot the earlier Stop().
  Stopped.Stop();
  Stopped.start();
  Timer.restart();
  while (!StoppedFinished && Timer.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(StoppedFinished);
  EXPECT_TRUE(Stopped.Found().empty());
}

TEST(IMAPTextCriteria, TheTextTravelsQuotedOrNotAtAll)
{
  // The text is trimmed and put in quotes, with a backslash before each quote or backslash in it.
  // Control characters and non-ASCII letters give an empty criterion: a line break inside the
  // quotes, for one, would end the command and let the rest be read as the next one.
  const struct
  {
    QString Text;
    QByteArray Criteria;
  } Cases[] = {
    {"invoice", "TEXT \"invoice\""},
    {"  two words ", "TEXT \"two words\""},
    {"say \"hi\"", "TEXT \"say \\\"hi\\\"\""},
    {"a\\b", "TEXT \"a\\\\b\""},
    {"x\r\nA1 DELETE INBOX", ""},
    {"tab\there", ""},
    {QString::fromUtf8("café"), ""},
    {"", ""},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(IMAPTextCriteria(Case.Text), Case.Criteria) << Case.Text.toStdString();
}
}  // namespace
