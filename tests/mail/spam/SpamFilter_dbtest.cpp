/*
 * Checks the spam filter together with a vault: learning from messages, scoring, storing and
 * loading again. GetSpamFilter gives the filter that belongs to the vault's connection, and
 * DoneSpamFilter writes it out and lets it go, so a later GetSpamFilter starts from the stored
 * parameters. Those are SpamFilterWords with the counts of each word, SpamFilterMessages with the
 * class and words of each learnt message, and SpamFilterOptimized. Test messages are built by
 * Source, wrapped by Message and handed to AddMessage or TestMessage. The message counts of both
 * classes and the word counts must move together, and most tests compare them after each step.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>

#include "ModelTestVault.h"
#include "TestSupport.h"
#include "mail/spam/SpamFilter.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"

namespace
{
// A vault with one account whose Deleted Items and Spam folders are 31 and 37, and the
// messages the test makes from sources.
class SpamFilterTest : public ::testing::Test
{
protected:
  static constexpr int32_t DeletedFolder = 31;
  static constexpr int32_t SpamFolder = 37;
  static constexpr int32_t InboxFolder = 41;

  void SetUp() override
  {
    Account = Accounts.AddNew();
    Account->SetSpecialFolders(mftDeletedItems, DeletedFolder);
    Account->SetSpecialFolders(mftSpam, SpamFolder);
  }
  // gtest destroys the fixture's members after TearDown, so the filter is finished while the vault
  // it writes to is still open. It also keeps one test's filter from reaching the next.
  void TearDown() override { DoneSpamFilter(); }

  // The folder matters to learning: Deleted Items and Spam change what AddMessage does, so the
  // default is a folder with no special role.
  TMessage* Message(const QByteArray& Source, int32_t idFolder = InboxFolder)
  {
    TMessage* Result = Messages.AddNew();
    Result->SetSourceText(Source);
    Result->SetidFolder(idFolder);
    return Result;
  }
  // A null MessageID leaves the header out, while an empty but non-null one would write a header
  // without a value. An empty Body still ends in a line break, so the message then holds nothing
  // but white space after its headers.
  static QByteArray Source(const QByteArray& MessageID, const QByteArray& Subject, const QByteArray& Body)
  {
    QByteArray Text = "From: Someone <someone@example.org>\r\nTo: me@example.org\r\nSubject: " + Subject + "\r\n";
    if (!MessageID.isNull())
      Text += "Message-ID: " + MessageID + "\r\n";
    return Text + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + Body + "\r\n";
  }
  // The Python corpus: 20 spam and 20 good messages, in a folder of the test.
  QStringList Corpus()
  {
    // The script writes its files into the test's own temporary folder. Failures are reported with
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a list.
    QProcess Python;
    Python.start("/usr/bin/python3", {ZelkTest::FixturePath("mail/fixtures/make_corpus.py"), Dir.Path()});
    EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
    EXPECT_TRUE(Python.waitForFinished(60000));
    EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
    QStringList Files;
    // Sorting by name gives the same training order on each run.
    for (const QString& Name : QDir(Dir.Path()).entryList({"*.eml"}, QDir::Files, QDir::Name))
      Files << Dir.File(Name);
    EXPECT_EQ(Files.size(), 40);
    return Files;
  }
  // The class comes from the file name: names that begin with "spam" are learnt as spam, the
  // others as good mail.
  void Train(TSpamFilter& Filter, const QStringList& Files)
  {
    for (const QString& File : Files)
      Filter.AddMessage(*Message(ZelkTest::ReadFile(File)), *Account, QFileInfo(File).fileName().startsWith("spam"));
  }

  ZelkTest::TempDir Dir;
  // The vault is declared before the lists that take its connection: members are built in this
  // order and destroyed in reverse, so the connection outlives both lists.
  ZelkTest::TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMailAccount* Account = nullptr;
  TMessageList Messages{Vault.DB()};
};

TEST_F(SpamFilterTest, ATrainedFilterIsStoredInTheLineFormsAndReloadsToEqualScores)
{
  const QStringList Files = Corpus();
  // The steps are train, score, store, check the stored text, then load it over a second
  // connection and score again.
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  Train(*Filter, Files);
  EXPECT_EQ(Filter->OKMessageCount, 20);
  EXPECT_EQ(Filter->SpamMessageCount, 20);

  // Unseen messages of each kind.
  const QByteArray SpamLike = Source("<t1@x>", "Jackpot prize", "Claim your unclaimed lottery jackpot and casino bonus today");
  const QByteArray HamLike = Source("<t2@x>", "Project meeting", "The quarterly budget review meeting agenda and minutes");
  const float SpamScore = Filter->TestMessage(*Message(SpamLike));
  const float HamScore = Filter->TestMessage(*Message(HamLike));
  EXPECT_GE(SpamScore, 0.98f);
  EXPECT_LT(HamScore, 0.5f);
  // No Store is called here, so the parameters read below are there only because DoneSpamFilter
  // wrote them.
  DoneSpamFilter();

  const QString Words = LoadParam(Vault.DB(), "SpamFilterWords");
  const QString Stored = LoadParam(Vault.DB(), "SpamFilterMessages");
  // A word has 4 to 20 characters and none of the separators of the two formats, which is what
  // lets a line be split without quoting. The good count stands before the spam count.
  const QRegularExpression WordLine(R"(^[^=,;\s]{4,20}=\d+,\d+$)");
  // The fields are the number, the Message-ID, the class (1 for spam) and then at least one word.
  const QRegularExpression MessageLine(R"(^\d+;<(spam|ham)-\d\d@corpus\.example>;[01](,[^,;=\s]{4,20})+$)");
  const QStringList WordLines = Words.split("\r\n", Qt::SkipEmptyParts);
  const QStringList MessageLines = Stored.split("\r\n", Qt::SkipEmptyParts);
  ASSERT_FALSE(WordLines.isEmpty());
  EXPECT_TRUE(Words.endsWith("\r\n"));
  for (const QString& Line : WordLines)
    EXPECT_TRUE(WordLine.match(Line).hasMatch()) << Line.toStdString();
  // The lines must already be in order: sorting a copy may not change it.
  QStringList Sorted = WordLines;
  Sorted.sort();
  EXPECT_EQ(Sorted, WordLines);
  ASSERT_EQ(MessageLines.size(), 40);
  for (const QString& Line : MessageLines)
  {
    EXPECT_TRUE(MessageLine.match(Line).hasMatch()) << Line.toStdString();
    // The class is what the message was trained as.
    EXPECT_EQ(Line.contains(";<spam-"), Line.contains(">;1,")) << Line.toStdString();
  }
  // Exactly one line for the word, with no good message and at least one spam message counted.
  EXPECT_EQ(WordLines.filter(QRegularExpression("^jackpot=0,[1-9]")).size(), 1);

  // A filter of its own connection knows only what the vault holds.
  TDB Other;
  // Opened with the parameters and password of the first connection, but sharing none of its
  // filter objects.
  Other.DBParams() = Vault.DB().DBParams();
  Other.Open(Vault.DB().DatabaseName());
  Other.SetPassword(Vault.DB().Password(), Vault.DB().CryptoAlg());
  TSpamFilter Reloaded(Other);
  Reloaded.Load();
  EXPECT_EQ(Reloaded.OKMessageCount, 20);
  EXPECT_EQ(Reloaded.SpamMessageCount, 20);
  TMessageList OtherMessages(Other);
  TMessage* Again = OtherMessages.AddNew();
  Again->SetSourceText(SpamLike);
  // Compared exactly, not nearly: the stored counts are whole numbers, so nothing is lost in the
  // text and the same calculation has to give the same result.
  EXPECT_EQ(Reloaded.TestMessage(*Again), SpamScore);
  EXPECT_EQ(Reloaded.TestMessage(*OtherMessages.AddNew()), 0.0f) << "no body";
  TMessage* Other2 = OtherMessages.AddNew();
  Other2->SetSourceText(HamLike);
  EXPECT_EQ(Reloaded.TestMessage(*Other2), HamScore);
}

TEST_F(SpamFilterTest, ScoresFollowTheWordProbabilities)
{
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  // The class totals are set by hand, since a filter without messages of both classes scores 0
  // whatever its words say.
  Filter->OKMessageCount = 100;
  Filter->SpamMessageCount = 100;
  // Enters Count words with the given good and spam counts into the filter and returns them as a
  // body text. A letter is added to the prefix, so "even" with 6 gives evena to evenf; more than
  // 26 would run past z.
  auto Words = [&](const QString& Prefix, int Count, int Good, int Spam)
  {
    QString Text;
    for (int i = 0; i < Count; ++i)
    {
      const QString Word = QStringLiteral("%1%2").arg(Prefix).arg(QChar('a' + i));
      TSFWord* Made = Filter->Words().FindWord(Word.toLower(), true);
      Made->FOKCount = Good;
      Made->FSpamCount = Spam;
      Text += Word + ' ';
    }
    return Text.toUtf8();
  };
  struct TCase
  {
    const char* Name;
    QByteArray Body;
    float Expected;
  };
  // Probabilities combine as P / (P + Q), with P the product of p and Q the product of 1 - p. For
  // fifteen words of 0.9, P is about 0.206 and Q is 1e-15, which a float rounds to 1. A word of
  // 0.5 multiplies both products alike and so leaves the result as it was; six of them alone give
  // 0.5.
  const float Fifteen = std::pow(0.9f, 15.0f) / (std::pow(0.9f, 15.0f) + std::pow(0.1f, 15.0f));
  const TCase Cases[] = {
    {"all words 0.5", Words("even", 6, 3, 3), 0.5f},
    {"fifteen words of 0.9", Words("spamonly", 15, 0, 40), Fifteen},
    {"fifteen of 0.9 outweigh the 0.5 ones", Words("spamtoo", 15, 0, 40) + Words("half", 10, 2, 2), Fifteen},
    {"unknown words only count for nothing", "nothing known here whatsoever", 0.5f},
  };
  for (const TCase& Case : Cases)
  {
    const float Score = Filter->TestMessage(*Message(Source("<case@x>", "", Case.Body)));
    EXPECT_FLOAT_EQ(Score, Case.Expected) << Case.Name;
  }
  EXPECT_GT(Fifteen, 0.98f);
  // The limit itself counts as spam.
  EXPECT_TRUE(IsSpamScore(0.98f));
  EXPECT_FALSE(IsSpamScore(0.9799f));
}

TEST_F(SpamFilterTest, AnUntrainedFilterOrAnEmptyBodyScoresZero)
{
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  TMessage* Spammy = Message(Source("<a@x>", "casino", "casino jackpot"));
  // The score stays 0 until one message of each class has been learnt. With only spam known there
  // would be nothing to compare a word with.
  EXPECT_EQ(Filter->TestMessage(*Spammy), 0.0f);
  Filter->AddMessage(*Message(Source("<s@x>", "casino", "casino jackpot")), *Account, true);
  EXPECT_EQ(Filter->TestMessage(*Spammy), 0.0f) << "no good message trained";
  Filter->AddMessage(*Message(Source("<g@x>", "meeting", "meeting agenda")), *Account, false);
  EXPECT_GT(Filter->TestMessage(*Spammy), 0.5f);
  // The subject holds a word known from spam, yet without a body the score is 0.
  EXPECT_EQ(Filter->TestMessage(*Message(Source("<e@x>", "casino", ""))), 0.0f);
}

TEST_F(SpamFilterTest, TrainingFollowsTheFolderAndTheMessageID)
{
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  struct TCase
  {
    const char* Name;
    QByteArray MessageID;
    QByteArray Body;
    int32_t idFolder;
    bool Spam;
    int Good, SpamCount;  // the message counts afterwards
  };
  // The cases build on each other in one filter, so their order matters and the counts are running
  // totals. The first three teach nothing. A message in the Spam folder is learnt as spam even
  // when the caller says good, and <g@x> moves from good to spam in the last case: 1 and 2 become
  // 0 and 3.
  const TCase Cases[] = {
    {"good message in Deleted Items", "<d@x>", "deleted words", DeletedFolder, false, 0, 0},
    {"no Message-ID", QByteArray(), "anonymous words", InboxFolder, false, 0, 0},
    {"no body", "<n@x>", "", InboxFolder, false, 0, 0},
    {"spam in Deleted Items is learnt", "<ds@x>", "deleted spam", DeletedFolder, true, 0, 1},
    {"good message in the Spam folder is spam", "<sf@x>", "folder spam", SpamFolder, false, 0, 2},
    {"good message", "<g@x>", "good words", InboxFolder, false, 1, 2},
    {"the same again", "<g@x>", "good words", InboxFolder, false, 1, 2},
    {"the same as spam moves it", "<g@x>", "good words", InboxFolder, true, 0, 3},
  };
  for (const TCase& Case : Cases)
  {
    // A new TMessage is made for each case, so the repeated <g@x> is recognised by its Message-ID
    // and not by the object.
    Filter->AddMessage(*Message(Source(Case.MessageID, "subject", Case.Body), Case.idFolder), *Account, Case.Spam);
    EXPECT_EQ(Filter->OKMessageCount, Case.Good) << Case.Name;
    EXPECT_EQ(Filter->SpamMessageCount, Case.SpamCount) << Case.Name;
  }
  // The word followed the message: its one good count became a spam count. "deleted" has 1 and not
  // 2, because the good message in Deleted Items was left out. Passing false looks a word up
  // without creating it.
  TSFWord* Good = Filter->Words().FindWord("good", false);
  ASSERT_NE(Good, nullptr);
  EXPECT_EQ(Good->FOKCount, 0);
  EXPECT_EQ(Good->FSpamCount, 1);
  EXPECT_EQ(Filter->Words().FindWord("deleted", false)->FSpamCount, 1);
  EXPECT_EQ(Filter->Words().FindWord("anonymous", false), nullptr);

  // Moved back by the user; a message never learnt is ignored.
  Filter->OnMoveMessage("<g@x>", false);
  Filter->OnMoveMessage("<unknown@x>", true);
  EXPECT_EQ(Filter->OKMessageCount, 1);
  EXPECT_EQ(Filter->SpamMessageCount, 2);
  EXPECT_EQ(Good->FOKCount, 1);
  EXPECT_EQ(Good->FSpamCount, 0);
}

TEST_F(SpamFilterTest, HostileMessageIDsRoundTripWithoutBreakingOtherLines)
{
  {
    const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
    Filter->AddMessage(*Message(Source("<before@x>", "one", "first message text")), *Account, false);
    Filter->AddMessage(*Message(Source("<semi;colon;7;1,fake@x>", "two", "second message text")), *Account, true);
    // A Message-ID from a server's listing rather than a parsed header can hold line breaks;
    // stored raw they would end the parameter's line and start a forged one.
    TSFMessageList& Messages = Filter->Messages();
    // The lock is held until the end of this block, also during the AddMessage call below, and is
    // released before DoneSpamFilter. The local Messages hides the fixture's list of that name,
    // while Message() still uses the fixture's.
    std::lock_guard lock(Messages.FLock);
    // Entered straight into the list, since a header parsed from a source would not keep these
    // line breaks in the Message-ID.
    TSFMessage* Broken = Messages.FindMessage("<a\r\n1;<inject@x>;1,evil@x>", true);
    Broken->FSpam = false;
    Broken->FWordsStr = "third,message";
    Filter->AddMessage(*Message(Source("<after@x>", "four", "fourth message text")), *Account, true);
    ASSERT_EQ(Messages.Count(), 4);
  }
  DoneSpamFilter();
  const QStringList Lines = LoadParam(Vault.DB(), "SpamFilterMessages").split("\r\n", Qt::SkipEmptyParts);
  // One line for each of the four messages; a raw line break would have made a fifth.
  EXPECT_EQ(Lines.size(), 4) << Lines.join(" | ").toStdString();

  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  TSFMessageList& Messages = Filter->Messages();
  std::lock_guard lock(Messages.FLock);
  ASSERT_EQ(Messages.Count(), 4);
  struct TCase
  {
    QString MessageID;
    bool Spam;
    int Words;
  };
  // Words is the least number of words to expect, and 0 skips that check. A semicolon may stay in
  // a Message-ID, because a stored line is split at its first and its last semicolon.
  const TCase Cases[] = {
    {"<before@x>", false, 3},
    {"<semi;colon;7;1,fake@x>", true, 3},
    // Found by the Message-ID as the server gave it, and by the key it is kept under.
    {"<a\r\n1;<inject@x>;1,evil@x>", false, 0},
    {"<a1;<inject@x>;1,evil@x>", false, 0},
    {"<after@x>", true, 3},
  };
  for (const TCase& Case : Cases)
  {
    TSFMessage* Found = Messages.FindMessage(Case.MessageID, false);
    ASSERT_NE(Found, nullptr) << Case.MessageID.toStdString();
    EXPECT_EQ(Found->FSpam, Case.Spam) << Case.MessageID.toStdString();
    if (Case.Words > 0)
    {
      EXPECT_GE(int(Found->GetWords().size()), Case.Words) << Case.MessageID.toStdString();
    }
  }
  EXPECT_EQ(Messages.FindMessage("<a1;<inject@x>;1,evil@x>", false)->FWordsStr, "third,message");
  EXPECT_EQ(Messages.FindMessage("<inject@x>", false), nullptr);
  // The good ones are <before@x> and the hand-made entry, which is counted after loading although
  // AddMessage never saw it.
  EXPECT_EQ(Filter->OKMessageCount, 2);
  EXPECT_EQ(Filter->SpamMessageCount, 2);
}

TEST_F(SpamFilterTest, AnOptimisationThinsRareWordsAndKeepsTheRest)
{
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  // 4000 good messages sharing "common", each with a rare word of its own: after the forced
  // optimisation only words of more than 4000 div 2000 = 2 good messages stay.
  for (int i = 0; i < 4000; ++i)
    Filter->AddMessage(*Message(Source(QStringLiteral("<m%1@x>").arg(i).toUtf8(), "s",
                                       QStringLiteral("common rare%1").arg(i, 5, 10, QChar('0')).toUtf8())),
                       *Account, false);
  // Passing true forces the optimisation. "common" with 4000 good messages is above the limit of
  // 2, each rare word with 1 is below it.
  Filter->Store(true);
  const QString Words = LoadParam(Vault.DB(), "SpamFilterWords");
  EXPECT_TRUE(Words.contains("common=4000,0\r\n"));
  EXPECT_FALSE(Words.contains("rare"));
  // Holds the number of messages at the time of the optimisation.
  EXPECT_EQ(LoadParam(Vault.DB(), "SpamFilterOptimized"), "4000");
  // The messages themselves all stay, only the dropped words leave their lines. Otherwise a later
  // move would touch counts of words that are gone.
  const QString Stored = LoadParam(Vault.DB(), "SpamFilterMessages");
  EXPECT_FALSE(Stored.contains("rare"));
  EXPECT_EQ(Stored.count("\r\n"), 4000);
}

TEST_F(SpamFilterTest, ResetForgetsTheStoredFilter)
{
  const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
  Filter->AddMessage(*Message(Source("<a@x>", "s", "words to forget")), *Account, true);
  // Stored first, so that Reset has something in the vault to clear. It must empty the filter in
  // memory and the parameters alike, with no further Store.
  Filter->Store(false);
  ASSERT_FALSE(LoadParam(Vault.DB(), "SpamFilterWords").isEmpty());
  Filter->Reset();
  EXPECT_EQ(Filter->Words().Count(), 0);
  EXPECT_EQ(Filter->SpamMessageCount, 0);
  EXPECT_TRUE(LoadParam(Vault.DB(), "SpamFilterWords").isEmpty());
  EXPECT_TRUE(LoadParam(Vault.DB(), "SpamFilterMessages").isEmpty());
}
}
