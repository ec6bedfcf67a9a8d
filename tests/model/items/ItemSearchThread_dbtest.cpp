#include "model/items/ItemSearchThread.h"

#include "ModelTestRows.h"
#include "ModelTestVault.h"
#include "foundation/core/ItemID.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace ZelkTest;

// The item search of a list that follows typing, on a thread of its own.
namespace
{
class ItemSearchThreadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char* Title : {"Bank", "Bank card", "Banner", "Bakery"})
      AddEntryRow(Vault.DB(), {Title, "", 0, -1, {}});
  }
  // The subjects of a result's hits.
  static QStringList Subjects(const TItemSearchThread::TResult& Result)
  {
    QStringList Found;
    for (const TItemSearchThread::THit& Hit : Result.Hits)
      Found << Hit.Info.Subject;
    return Found;
  }

  // Waits, serving the main thread's queue, until the search has reported once more.
  static bool WaitForFound(int& Count)
  {
    const int Before = Count;
    QDeadlineTimer Deadline(10000);
    while (Count == Before && !Deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Count > Before;
  }

  // Takes the reports of Search until one is for Text, checking that none holds hits of a word
  // other than its own. A report may come late for a result already taken with an earlier one:
  // its result is empty then.
  static bool WaitForResult(TItemSearchThread& Search, int& Found, const QString& Text,
                            TItemSearchThread::TResult& Last)
  {
    QStringList Reported;
    for (;;)
    {
      if (!WaitForFound(Found))
      {
        ADD_FAILURE() << "no report of " << Text.toStdString() << " after " << Reported.join(u',').toStdString();
        return false;
      }
      TItemSearchThread::TResult Result = Search.TakeResult();
      Reported << Result.Text;
      for (const QString& Subject : Subjects(Result))
        EXPECT_TRUE(Subject.startsWith(Result.Text, Qt::CaseInsensitive)) << Subject.toStdString();
      if (Result.Text == Text)
      {
        Last = std::move(Result);
        return true;
      }
    }
  }

  TModelTestVault Vault;
};

TEST_F(ItemSearchThreadTest, WordsAskedForInARowEndWithTheHitsOfTheLastOne)
{
  TItemSearchThread Search(Vault.DB());
  int Found = 0;
  // Counted on this thread, as a list's window receives it: the report is queued to it.
  QObject Receiver;
  QObject::connect(&Search, &TItemSearchThread::Found, &Receiver, [&] { ++Found; });
  // Letters typed faster than the search: only the last word's hits matter, and no search
  // reports hits of a word other than its own.
  Search.Search("b");
  Search.Search("Ba");
  Search.Search("ban");
  TItemSearchThread::TResult Last;
  ASSERT_TRUE(WaitForResult(Search, Found, "ban", Last));
  EXPECT_EQ(Subjects(Last), (QStringList{"Bank", "Bank card", "Banner"}));
  for (const TItemSearchThread::THit& Hit : Last.Hits)
  {
    EXPECT_EQ(GetItemType(Hit.Info.idItem), itPassEntry);
    EXPECT_EQ(Hit.Image, 26);
  }

  // The thread waits for the next word.
  Search.Search("bak");
  ASSERT_TRUE(WaitForResult(Search, Found, "bak", Last));
  EXPECT_EQ(Subjects(Last), QStringList{"Bakery"});
}

// A list closed while its search runs takes the search with it: the thread ends (its statement
// cancelled) instead of holding the window.
TEST_F(ItemSearchThreadTest, ASearchEndsWithItsObjectWhateverItIsDoing)
{
  for (int Round = 0; Round < 3; ++Round)
  {
    auto Search = std::make_unique<TItemSearchThread>(Vault.DB());
    int Found = 0;
    QObject Receiver;
    QObject::connect(Search.get(), &TItemSearchThread::Found, &Receiver, [&] { ++Found; });
    Search->Search("ba");
    if (Round == 1)
    {
      ASSERT_TRUE(WaitForFound(Found));
    }
    Search.reset();
  }
  TItemSearchThread NeverAsked(Vault.DB());
}
}  // namespace
