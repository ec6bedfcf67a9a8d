/*
 * Runs a message view against a fresh test vault and checks its column texts, the order its
 * comparison and sort produce, and what it stores and loads again. Messages are built from raw
 * header text and go straight into the view's own list, which sorting rearranges in place, so
 * tests read an order back by position. A sort key is a field number, negated for descending
 * order. Account and folder texts depend on a folder view being attached first. Conversation mode
 * is switched on through ViewMode and compares whole threads rather than single dates.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "foundation/db/Database.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/views/MailFolderView.h"
#include "model/views/MessageView.h"

// The message view: column texts, the orders it sorts by, and its stored settings.
namespace
{
class MessageViewTest : public ::testing::Test
{
protected:
  // Appends a message to the list the view sorts. The headers must come without a final line
  // break, since the blank line that ends them is added here. A Parent of 0 makes the message the
  // root of a conversation; otherwise it is the item id of the message replied to.
  TMessage* Add(const QByteArray& Headers, int64_t Parent = 0)
  {
    TMessage* Message = View.GetMessages().AddNew();
    Message->SetSourceText(Headers + "\r\n\r\nbody");
    Message->FidParent = Parent;
    return Message;
  }
  QStringList Sorted(const QString& Field)
  {
    // The field arrives as text and may carry a minus sign for descending order. The new order
    // stays in the view's list, so callers may ignore the returned subjects and read the list
    // themselves.
    View.SetSortField(Field.toInt());
    View.Sort();
    QStringList Subjects;
    for (int I = 0; I < View.GetMessages().Count(); ++I)
      Subjects << View.GetMessages().Get(I)->GetSubject();
    return Subjects;
  }

  // Must stay declared ahead of View: members are built in this order and destroyed in reverse,
  // and View is built from the vault's database.
  ZelkTest::TModelTestVault Vault;
  TMessageView View{Vault.DB()};
};

TEST_F(MessageViewTest, SizesShowInWholeKilobytes)
{
  // Halves round to the even number: 1536 bytes are 1.5KB and show 2KB, 2560 are 2.5KB and show
  // 2KB too, 3584 are 3.5KB and show 4KB. An empty message still shows 1KB, and a full megabyte
  // stays in kilobytes.
  const std::pair<int32_t, const char*> Cases[] = {
    {0, "1KB"}, {1536, "2KB"}, {2560, "2KB"}, {3584, "4KB"}, {1048576, "1024KB"}};
  TMessage* M = Add("Subject: x");
  for (const auto& [Size, Text] : Cases)
  {
    M->SetSize(Size);
    EXPECT_EQ(View.GetFieldText(*M, TMessageView::SizeField, false), Text) << Size;
  }
  EXPECT_EQ(View.GetFieldText(*M, TMessageView::AccountField, false), "");
  EXPECT_EQ(View.GetFieldText(*M, TMessageView::FolderField, false), "");
}

TEST_F(MessageViewTest, ANewVaultGivesTheListItsColumnsWithFromSubjectAndReceivedShown)
{
  View.Load(0);
  // Hidden columns count here as well; the list below holds just the eight visible ones, in column
  // order.
  ASSERT_EQ(View.GetColumnCount(), 17);
  QList<int32_t> Shown;
  for (int I = 0; I < View.GetColumnCount(); ++I)
    if (View.GetColumnVisible(I))
      Shown << View.GetFieldID(I);
  EXPECT_EQ(Shown, (QList<int32_t>{TMessageView::PriorityField, TMessageView::AttachmentField, TMessageView::ReadField,
                                   TMessageView::FlagField, TMessageView::FromField, TMessageView::SubjectField,
                                   TMessageView::ReceivedField, TMessageView::SizeField}));
}

// The account and folder columns name what the folder tree shows; a message of an account or
// folder the tree does not hold shows nothing there and sorts before those it does.
TEST_F(MessageViewTest, AccountAndFolderColumnsComeFromTheFolderTree)
{
  TMailFolderView Tree(Vault.DB());
  TMailAccount* Home = Tree.GetAccounts().AddNew();
  Home->SetName("Home");
  Home->CreateDefaultFolders();
  TMailAccount* Work = Tree.GetAccounts().AddNew();
  Work->SetName("Work");
  Work->CreateDefaultFolders();
  // The second argument is the id of the parent folder, with 0 for the top level. Projects
  // therefore lies below the inbox, Important below [Gmail], and Archive at the top.
  TMailFolder* Projects = Work->FindFolder("Projects", Work->GetSpecialFolders(mftInbox), true, "", false, nullptr);
  TMailFolder* Gmail = Work->FindFolder("[Gmail]", 0, true, "", false, nullptr);
  TMailFolder* Important = Work->FindFolder("Important", Gmail->GetidItem(), true, "", false, nullptr);
  TMailFolder* Archive = Work->FindFolder("Archive", 0, true, "", false, nullptr);
  // Taken from the tree instead of being written out, so the expected paths hold whatever name the
  // default inbox has.
  const QString Inbox = Tree.GetAccounts().FindFolder(Work->GetSpecialFolders(mftInbox))->GetName();

  const QDateTime Date(QDate(2026, 3, 4), QTime(10, 0));
  // All five messages get the same subject and dates, leaving account and folder as what tells
  // them apart. Without an account the message gets id 4242, which the tree does not hold.
  auto In = [&](TMailAccount* Account, int64_t Folder) {
    TMessage* M = Add("Subject: x\r\nDate: Wed, 4 Mar 2026 10:00:00 +0000");
    M->SetidAccount(Account ? Account->GetidAccount() : 4242);
    M->SetidFolder(int32_t(Folder));
    M->FCreated = TDateTime::FromQDate(Date.date(), Date.time());
    return M;
  };
  TMessage* InProjects = In(Work, Projects->GetidItem());
  TMessage* InImportant = In(Work, Important->GetidItem());
  TMessage* InArchive = In(Work, Archive->GetidItem());
  TMessage* Elsewhere = In(nullptr, 777);
  TMessage* AtHome = In(Home, Home->GetSpecialFolders(mftSentItems));

  EXPECT_EQ(View.GetFieldText(*InProjects, TMessageView::AccountField, false), "") << "no folder view yet";
  // Without a folder view the index is -1; with one attached, an account it does not hold gives
  // -2, as checked further down. Both lie below a real account's index.
  EXPECT_EQ(View.GetAccountIndex(Work->GetidAccount()), -1);
  View.SetFolderView(&Tree);
  struct TCase
  {
    TMessage* Message;
    QString Account, Folder;
    // Of these cases just the message below the inbox shows a received date, and it equals the
    // text of the date column. Important and Archive lie outside the inbox, and folder 777 is
    // unknown, so theirs stays empty.
    bool ReceivedShowsDate;
  };
  // The [Gmail] level adds its separator but no name, which is why Important has two backslashes
  // before it while Archive, at the top level, has one.
  const TCase Cases[] = {
    {InProjects, "Work", "\\" + Inbox + "\\Projects", true},
    {InImportant, "Work", "\\\\Important", false},
    {InArchive, "Work", "\\Archive", false},
    {Elsewhere, "", "", false},
  };
  for (const TCase& Case : Cases)
  {
    EXPECT_EQ(View.GetFieldText(*Case.Message, TMessageView::AccountField, false), Case.Account);
    EXPECT_EQ(View.GetFieldText(*Case.Message, TMessageView::FolderField, false), Case.Folder);
    EXPECT_EQ(View.GetFieldText(*Case.Message, TMessageView::ReceivedField, false),
              Case.ReceivedShowsDate ? View.GetFieldText(*Case.Message, TMessageView::DateField, false) : QString())
      << Case.Folder.toStdString();
  }
  // Moving a message needs no call to ForgetFolderPaths, because the text follows the folder id
  // the message has now. The move is undone below so that the later checks start from Projects
  // again.
  InProjects->SetidFolder(int32_t(Archive->GetidItem()));
  EXPECT_EQ(View.GetFieldText(*InProjects, TMessageView::FolderField, false), "\\Archive") << "the moved message";
  InProjects->SetidFolder(int32_t(Projects->GetidItem()));
  // A renamed folder shows its new name once the folders have been read again.
  Projects->SetName(QStringLiteral("Plans"));
  // The view keeps the paths it has built, so a change to the folders themselves has to be
  // followed by this call.
  View.ForgetFolderPaths();
  EXPECT_EQ(View.GetFieldText(*InProjects, TMessageView::FolderField, false), "\\" + Inbox + "\\Plans");

  EXPECT_EQ(View.GetAccountIndex(Home->GetidAccount()), Home->GetIndex());
  EXPECT_EQ(View.GetAccountIndex(4242), -2);
  // Called for its effect on the list; the count only confirms that all five messages are still
  // there. The unknown account's -2 then puts Elsewhere ahead of the message in Home.
  EXPECT_EQ(Sorted(QString::number(TMessageView::AccountField)).size(), 5);
  QList<TMessage*> ByAccount, ByFolder;
  for (int I = 0; I < View.GetMessages().Count(); ++I)
    ByAccount << View.GetMessages().Get(I);
  EXPECT_EQ(ByAccount.first(), Elsewhere);
  EXPECT_EQ(ByAccount[1], AtHome);
  Sorted(QString::number(TMessageView::FolderField));
  for (int I = 0; I < View.GetMessages().Count(); ++I)
    ByFolder << View.GetMessages().Get(I);
  EXPECT_EQ(ByFolder.first(), Elsewhere);
}

TEST_F(MessageViewTest, SubjectsSortWithoutTheirPrefixesAndUnreadFirst)
{
  Add("Subject: Zeta");
  Add("Subject: Re: Budget");
  Add("Subject: Apples");
  Add("Subject: Budget");
  Add("Subject: Fwd: Budget");
  // The three Budget messages tie once Re: and Fwd: are ignored, so the loop below accepts them in
  // any order between Apples and Zeta.
  const QStringList Subjects = Sorted(QString::number(TMessageView::SubjectField));
  EXPECT_EQ(Subjects.first(), "Apples");
  EXPECT_EQ(Subjects.last(), "Zeta");
  for (int I = 1; I <= 3; ++I)
    EXPECT_TRUE(Subjects[I].endsWith("Budget")) << Subjects.join('|').toStdString();

  TMessageList& Messages = View.GetMessages();
  struct TCase
  {
    bool Unread;
    TMessageStatus Status;
  };
  // Handed out by the positions the subject sort left behind. The read column must then put both
  // unread messages first and order each half by status: new before draft, and new, reply, forward
  // among the read.
  const TCase States[] = {{false, msNew}, {true, msDraft}, {false, msReply}, {true, msNew}, {false, msForward}};
  for (int I = 0; I < Messages.Count(); ++I)
  {
    Messages.Get(I)->SetUnread(States[I].Unread);
    Messages.Get(I)->SetMessageStatus(States[I].Status);
  }
  View.SetSortField(TMessageView::ReadField);
  View.Sort();
  QList<std::pair<bool, int>> Order;
  for (int I = 0; I < Messages.Count(); ++I)
    Order << std::make_pair(Messages.Get(I)->GetUnread(), int(Messages.Get(I)->GetMessageStatus()));
  EXPECT_EQ(Order, (QList<std::pair<bool, int>>{
                     {true, msNew}, {true, msDraft}, {false, msNew}, {false, msReply}, {false, msForward}}));
}

// Every column, flat and by conversation, on 1,000 messages with many ties: the order is a strict
// weak order (irreflexive, antisymmetric, transitive), so sorting can rely on it.
TEST_F(MessageViewTest, EveryColumnOrdersStrictlyAndWeakly)
{
  // The fixed seed makes each run build the same messages and draw the same triples.
  QRandomGenerator Random(7);
  std::vector<TMessage*> All;
  for (int I = 0; I < 1000; ++I)
  {
    const QByteArray Headers = "Subject: " + QByteArray(Random.bounded(2) ? "Re: " : "") + "s" +
                               QByteArray::number(Random.bounded(5)) + "\r\nFrom: f" +
                               QByteArray::number(Random.bounded(3)) + "@x\r\nDate: Mon, " +
                               QByteArray::number(1 + Random.bounded(3)) +
                               " Jan 2024 10:00:00 +0000\r\nX-Priority: " + QByteArray::number(1 + Random.bounded(5));
    // The condition covers both tests: the first message, and two in three of the others, become
    // roots. The rest reply to a message already in the list, so no chain of parents can form a
    // loop.
    TMessage* M =
      Add(Headers, All.empty() || Random.bounded(3) ? 0 : All[Random.bounded(int(All.size()))]->GetidItem());
    // Sizes are 0, 1,000,000,000 or 2,000,000,000. The largest still fits an int32_t, whose limit
    // is 2,147,483,647, and so does the difference of any two.
    M->SetSize(int32_t(Random.bounded(3)) * 1000000000);
    M->SetFlagged(Random.bounded(2));
    M->SetUnread(Random.bounded(2));
    All.push_back(M);
  }
  const int32_t Fields[] = {701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713, 714, 790, 797, 799};
  for (int32_t Mode : {0, 1})
    for (int32_t Field : Fields)
      for (int32_t Sign : {1, -1})
      {
        View.ViewMode = Mode;
        View.SetSortField(Sign * Field);
        // CompareItem is called here without a Sort before it, so thread data made under the
        // previous mode or key is dropped first.
        View.GetMessages().InvalidateThreads();
        for (int Trial = 0; Trial < 300; ++Trial)
        {
          TMessage* A = All[Random.bounded(1000)];
          TMessage* B = All[Random.bounded(1000)];
          TMessage* C = All[Random.bounded(1000)];
          const auto Cmp = [&](TMessage* X, TMessage* Y) { return View.CompareItem(X, Y); };
          ASSERT_EQ(Cmp(A, A), 0) << Field;
          ASSERT_EQ(Cmp(A, B) < 0, Cmp(B, A) > 0) << Field << " mode " << Mode;
          if (Cmp(A, B) < 0 && Cmp(B, C) < 0)
          {
            ASSERT_LT(Cmp(A, C), 0) << Field << " mode " << Mode;
          }
          // Equality must carry over too: if A ties with B and B with C, then A ties with C. That
          // is what makes the order weak rather than merely partial.
          if (Cmp(A, B) == 0 && Cmp(B, C) == 0)
          {
            ASSERT_EQ(Cmp(A, C), 0) << Field << " mode " << Mode;
          }
        }
      }
}

TEST_F(MessageViewTest, AConversationSortsByItsNewestReply)
{
  TMessage* Old = Add("Subject: old thread\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000");
  TMessage* Other = Add("Subject: other\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000");
  TMessage* Reply1 = Add("Subject: Re: old thread\r\nDate: Thu, 4 Jan 2024 10:00:00 +0000", Old->GetidItem());
  TMessage* Reply2 = Add("Subject: Re: Re: old thread\r\nDate: Fri, 5 Jan 2024 10:00:00 +0000", Reply1->GetidItem());
  View.ViewMode = 1;
  View.SetSortField(-TMessageView::DateField);
  // Old is dated 1 January and Other 2 January, but the thread under Old reaches 5 January, and
  // the key sorts newest first.
  EXPECT_LT(View.CompareItem(Old, Other), 0);  // its latest message is newer
  // Reply2 is the newer of the two, yet it answers Reply1 and so comes after it.
  EXPECT_LT(View.CompareItem(Reply1, Reply2), 0);
  View.Sort();
  QList<TMessage*> Order;
  for (int I = 0; I < View.GetMessages().Count(); ++I)
    Order << View.GetMessages().Get(I);
  // Roots first (the thread with the newest reply ahead), then each level below.
  EXPECT_EQ(Order, QList<TMessage*>({Old, Other, Reply1, Reply2}));
}

TEST_F(MessageViewTest, GroupByAndCategoriesSurviveStoreAndLoad)
{
  View.SetSortField(-TMessageView::DateField);
  View.AddSortFiled(TMessageView::FromField);
  const QStringList Keys = View.GetSortFields();
  View.SetGroupBy(TMessageView::FromField);
  // The repeated 5 must be dropped and the rest come back in ascending order, as 3 and 5.
  View.SetShowCategories({"5", "3", "5"});
  View.Store();
  EXPECT_EQ(View.GetSortFields(), Keys);

  // A second view on the same database can know only what Store wrote, so these checks do not see
  // values left in memory.
  TMessageView Loaded(Vault.DB());
  Loaded.Load(0);
  EXPECT_EQ(Loaded.GetGroupBy(), TMessageView::FromField);
  EXPECT_EQ(Loaded.GetSortFields(), Keys);
  EXPECT_EQ(Loaded.GetShowCategories(), QStringList({"3", "5"}));
  EXPECT_FALSE(Loaded.GetModified());
}
}
