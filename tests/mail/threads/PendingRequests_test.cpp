#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <memory>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "mail/threads/PendingRequests.h"

using namespace ZelkTest;

namespace
{
struct TQuotaCall
{
  qint64 Usage;
  qint64 Limit;
  bool OnMainThread;
};

// A caller of the quota query: its answers as they arrived.
struct TQuotaCaller
{
  std::unique_ptr<QObject> Receiver = std::make_unique<QObject>();
  std::vector<TQuotaCall> Calls;

  QString Ask()
  {
    return TPendingRequests::Add(Receiver.get(),
                                 std::function<void(qint64, qint64)>([this](qint64 Usage, qint64 Limit) {
                                   Calls.push_back({Usage, Limit, QThread::currentThread() == qApp->thread()});
                                 }));
  }
};

void AnswerFromWorker(const QString& Id, qint64 Usage, qint64 Limit)
{
  std::thread Worker([&] { TPendingRequests::Answer(Id, Usage, Limit); });
  Worker.join();
}

// Lets the main thread take the answers posted to it.
void Settle()
{
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}
}  // namespace

TEST(PendingRequestsTest, AWorkersAnswerReachesTheCallerOnTheMainThreadOnce)
{
  TQuotaCaller Caller;
  const QString Id = Caller.Ask();
  AnswerFromWorker(Id, 4, 10240);
  ASSERT_TRUE(WaitUntil([&] { return !Caller.Calls.empty(); }));
  ASSERT_EQ(Caller.Calls.size(), 1U);
  EXPECT_EQ(Caller.Calls[0].Usage, 4);
  EXPECT_EQ(Caller.Calls[0].Limit, 10240);
  EXPECT_TRUE(Caller.Calls[0].OnMainThread);

  // The request is answered: a second answer to its id finds nobody.
  AnswerFromWorker(Id, 5, 10240);
  Settle();
  EXPECT_EQ(Caller.Calls.size(), 1U);
}

TEST(PendingRequestsTest, TwoCallersGetTheirOwnAnswers)
{
  TQuotaCaller First, Second;
  const QString FirstId = First.Ask();
  const QString SecondId = Second.Ask();
  ASSERT_NE(FirstId, SecondId);
  AnswerFromWorker(SecondId, -1, -1);
  AnswerFromWorker(FirstId, 7, 100);
  ASSERT_TRUE(WaitUntil([&] { return !First.Calls.empty() && !Second.Calls.empty(); }));
  EXPECT_EQ(First.Calls[0].Usage, 7);
  EXPECT_EQ(Second.Calls[0].Usage, -1);
}

TEST(PendingRequestsTest, ACallerFreedBeforeTheAnswerIsNeverCalled)
{
  auto Caller = std::make_unique<TQuotaCaller>();
  bool Called = false;
  const QString Id = TPendingRequests::Add(Caller->Receiver.get(),
                                           std::function<void(qint64, qint64)>([&](qint64, qint64) { Called = true; }));
  const int Waiting = TPendingRequests::Count();
  // The answer is on its way to the main thread when the caller goes.
  AnswerFromWorker(Id, 1, 2);
  Caller.reset();
  EXPECT_EQ(TPendingRequests::Count(), Waiting - 1);
  Settle();
  EXPECT_FALSE(Called);
}

TEST(PendingRequestsTest, AnAnswerThatFitsNoRequestCallsNothing)
{
  TQuotaCaller Caller;
  const QString Id = Caller.Ask();
  const int Waiting = TPendingRequests::Count();
  const struct
  {
    const char* What;
    QString Id;
  } Cases[] = {{"empty", ""}, {"zero", "0"}, {"text", "x1"}, {"unknown", QString::number(Id.toULongLong() + 1000)}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    AnswerFromWorker(Case.Id, 1, 2);
  }
  // The right id with values of another type than the callback takes.
  std::thread Worker([&] { TPendingRequests::Answer(Id, QString("1")); });
  Worker.join();
  Settle();
  EXPECT_TRUE(Caller.Calls.empty());
  // A mistyped answer used the request up; the others left it waiting.
  EXPECT_EQ(TPendingRequests::Count(), Waiting - 1);
}
