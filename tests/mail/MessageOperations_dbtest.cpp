/*
 * Runs the commands of the message list (delete, mark, copy, move, categorise, tag, save as
 * template) on an IMAP account in a test vault. Each command is checked on two sides: the row,
 * read again from the database, and the actions queued for the server. The queue belongs to the
 * account's thread manager and is shared by all steps of a test, so Queued empties it as it reads.
 * Moves are also checked against what the spam filter has learned.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "mail/MessageOperations.h"
#include "mail/spam/SpamFilter.h"
#include "mail/threads/IMAPActions.h"
#include "mail/threads/IMAPThreadManager.h"
#include "mail/threads/MailThreadList.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"

using namespace ZelkTest;

namespace
{
// An IMAP account with its special folders (all synchronised but Spam) and a folder "Work";
// its manager has no workers, so what the commands queue for the server stays in the queue.
class MessageOperationsTest : public ::testing::Test
{
protected:
  // The factory is set before the account exists, so that a manager made for it later is one
  // without workers. The folder ids are read last, after the folders have been stored.
  void SetUp() override
  {
    SetIMAPThreadManagerFactory([](TMailAccount& Account) {
      return std::make_unique<TIMAPThreadManager>(Account.GetDB(), Account.GetidAccount(), false, 0, nullptr);
    });
    Account = Accounts.AddNew();
    Account->SetName("IMAP");
    Account->SetInProtocol(1);
    Account->SetInPass("secret");
    // The account gets folders of its own, so the special folders looked up below belong to it.
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->CreateSpamFolder();
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Work");
    Account->StoreFolders(false);
    Account->Store(false);
    Work = int32_t(Folder->GetidItem());
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
    Spam = Account->GetSpecialFolders(mftSpam);
  }
  // Managers, factory and spam filter are reached through free functions, not through the fixture,
  // so they would carry over into the next test. They are put away here because Vault still exists
  // during TearDown.
  void TearDown() override
  {
    DoneMessageThreads();
    SetIMAPThreadManagerFactory({});
    DoneSpamFilter();
  }
  TMessage* Add(int32_t idFolder, const QByteArray& MessageID, const QByteArray& Body = "Hello there.\r\n")
  {
    TMessage* Message = Messages.AddNew();
    Message->SetSourceText("From: a@example.test\r\nTo: b@example.test\r\nSubject: Offer " + MessageID +
                           "\r\nMessage-ID: <" + MessageID + ">\r\n\r\n" + Body);
    Message->SetidAccount(Account->GetidAccount());
    Message->SetidFolder(idFolder);
    Message->SetUnread(true);
    Message->Store(false, true, true);
    return Message;
  }
  // The stored row's folder and unread state; folder -1 when the row is gone.
  std::pair<int32_t, bool> Stored(int64_t idMessage)
  {
    // A fresh list makes the values come from the database and not from the object that the
    // command has just changed.
    TMessageList List(Vault.DB());
    List.Load(QString::number(idMessage));
    if (List.Count() == 0)
      return {-1, false};
    return {List.Get(0)->GetidFolder(), List.Get(0)->GetUnread()};
  }
  // Returns the queued actions and empties the queue, so the next call sees only what was queued
  // in between. An account without a manager counts as having nothing queued.
  std::vector<TIMAPActionData> Queued()
  {
    TIMAPThreadManager* Manager = FindIMAPThreadManager(Account->GetidAccount());
    if (!Manager)
      return {};
    std::vector<TIMAPActionData> Result = Manager->QueuedActions();
    // The copy is taken before this loop cancels the actions. The loop relies on acSyncFolders and
    // acLoadMessageSync enclosing all the actions used here: one outside that range would stay
    // queued and turn up in the next check.
    for (int Action = acSyncFolders; Action <= acLoadMessageSync; ++Action)
      Manager->CancelAction(TIMAPAction(Action));
    return Result;
  }

public:
  // The special folders are found and made by their names.
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  // Members are built in the order of declaration: Language comes first so that the folder names
  // are there for whatever follows, and the two lists come after Vault because they take its
  // database.
  TModelTestVault Vault;
  TMailAccountList Accounts{Vault.DB()};
  TMessageList Messages{Vault.DB()};
  TMailAccount* Account = nullptr;
  int32_t Inbox = 0, Trash = 0, Spam = 0, Work = 0;
};

TEST_F(MessageOperationsTest, DeleteMovesToDeletedItemsReadAndThereRemovesTheRowAndFlagsTheServerCopy)
{
  TMessage* InInbox = Add(Inbox, "one@example.test");
  TMessage* InTrash = Add(Trash, "two@example.test");
  // The ids are read before the command, as one of the two messages is about to be deleted.
  const int64_t idInbox = InInbox->GetidItem(), idTrash = InTrash->GetidItem();
  DeleteMessages(Accounts, {InInbox, InTrash});

  // Add stored the message as unread, so the false shows that the move to Deleted Items also
  // marked it read.
  EXPECT_EQ(Stored(idInbox), std::make_pair(Trash, false));
  EXPECT_EQ(Stored(idTrash).first, -1);
  // For the message in Trash the server is told to set \Deleted in that folder. For the other, one
  // action names the folder it leaves, its id and the folder it goes to.
  const std::vector<TIMAPActionData> Expected = {
    {acChangeFlags, Trash, QString::number(idTrash), "\\Deleted", "1"},
    {acSeenAndMoveMessages, Inbox, QString::number(idInbox), QString::number(Trash), {}},
  };
  auto Actual = Queued();
  // The order in the queue does not matter here: sorting by action brings it into the order in
  // which Expected is written.
  std::sort(Actual.begin(), Actual.end(), [](const auto& A, const auto& B) { return A.Action < B.Action; });
  EXPECT_EQ(Actual, Expected);
}

TEST_F(MessageOperationsTest, ReadUnreadAndStarWriteTheRowAndTellTheServer)
{
  TMessage* Message = Add(Work, "three@example.test");
  const QString ID = QString::number(Message->GetidItem());
  // The cases run in order on the same message and build on each other. After "star" it is read
  // and flagged, so "unread" has to give true for both: changing one state must leave the other
  // alone. On the server \Seen is the opposite of unread, so marking as unread sends "0".
  const struct
  {
    const char* Name;
    std::function<void()> Command;
    bool Unread;
    bool Flagged;
    TIMAPActionData Expected;
  } Cases[] = {
    {"read",
     [&] { SetMessagesUnread(Accounts, {Message}, false); },
     false,
     false,
     {acChangeFlags, Work, ID, "\\Seen", "1"}},
    {"star",
     [&] { SetMessagesFlagged(Accounts, {Message}, true); },
     false,
     true,
     {acChangeFlags, Work, ID, "\\Flagged", "1"}},
    {"unread",
     [&] { SetMessagesUnread(Accounts, {Message}, true); },
     true,
     true,
     {acChangeFlags, Work, ID, "\\Seen", "0"}},
    {"star off",
     [&] { SetMessagesFlagged(Accounts, {Message}, false); },
     true,
     false,
     {acChangeFlags, Work, ID, "\\Flagged", "0"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    Case.Command();
    TMessageList List(Vault.DB());
    List.Load(ID);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(List.Get(0)->GetUnread(), Case.Unread);
    EXPECT_EQ(List.Get(0)->GetFlagged(), Case.Flagged);
    // Exactly one action per command; Queued has emptied the queue after the case before.
    EXPECT_EQ(Queued(), std::vector<TIMAPActionData>{Case.Expected});
  }
}

TEST_F(MessageOperationsTest, CopyGivesTheCopyItsOwnMessageIDAndLeavesTheSourceAsItWas)
{
  TMessage* Source = Add(Inbox, "four@example.test");
  // Kept to show that the new Message-ID is written only into the copy and not into the source.
  const QByteArray Before = Source->GetSourceFull();
  const std::vector<int64_t> Copies = CopyMessages(Accounts, {Source}, Work);
  ASSERT_EQ(Copies.size(), 1u);

  TMessageList List(Vault.DB());
  List.Load(QString::number(Copies[0]) + "," + QString::number(Source->GetidItem()));
  ASSERT_EQ(List.Count(), 2);
  // The rows are looked up by id, as the order in which Load returns them is not relied on.
  TMessage* Copy = List.FindItem(Copies[0]) ? static_cast<TMessage*>(List.FindItem(Copies[0])) : nullptr;
  auto* Original = static_cast<TMessage*>(List.FindItem(Source->GetidItem()));
  ASSERT_TRUE(Copy && Original);
  EXPECT_EQ(Copy->GetHeaderValue("Message-ID"), "<__four@example.test>");
  EXPECT_EQ(Copy->GetidFolder(), Work);
  EXPECT_EQ(Copy->GetSubject(), "Offer four@example.test");
  EXPECT_EQ(Original->GetidFolder(), Inbox);
  EXPECT_EQ(Original->GetSourceFull(), Before);
  // The server is asked to append the copy to Work and hears nothing about the source.
  EXPECT_EQ(Queued(), (std::vector<TIMAPActionData>{{acAppendMessage, Work, QString::number(Copies[0]), "0", {}}}));
}

TEST_F(MessageOperationsTest, AMoveTellsTheSpamFilterSpamOrNotSpamAndAMoveToDeletedItemsNothing)
{
  // Moving to Spam teaches the filter spam, and moving a spam message back to Work teaches it the
  // reverse. Deleting says nothing about spam, so a move to Deleted Items leaves a known message
  // as it was and an unknown one unknown.
  const struct
  {
    const char* Name;
    bool TrainedAsSpam;  // before the move; unknown to the filter when false
    // Names one of the fixture's folder fields; this->*Case.Target reads the id that SetUp has put
    // there.
    int32_t MessageOperationsTest::*Target;
    bool KnownAfter;
    bool SpamAfter;
  } Cases[] = {
    {"to Spam", false, &MessageOperationsTest::Spam, true, true},
    {"a spam message back to Work", true, &MessageOperationsTest::Work, true, false},
    {"a spam message to Deleted Items", true, &MessageOperationsTest::Trash, true, true},
    {"an unknown message to Deleted Items", false, &MessageOperationsTest::Trash, false, false},
  };
  int N = 0;
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const QByteArray ID = "spam" + QByteArray::number(++N) + "@example.test";
    TMessage* Message = Add(Inbox, ID, "Cheap pills cheaper pills cheapest pills today.\r\n");
    const std::shared_ptr<TSpamFilter> Filter = GetSpamFilter(Vault.DB());
    // Has to happen before the move, as the case is about what the move changes in an existing
    // entry.
    if (Case.TrainedAsSpam)
      Filter->AddMessage(*Message, *Account, true);
    MoveMessages(Accounts, {Message}, this->*Case.Target);

    EXPECT_EQ(Stored(Message->GetidItem()).first, this->*Case.Target);
    // The filter keeps the Message-ID with its angle brackets, which ID lacks.
    TSFMessage* Trained = Filter->Messages().FindMessage("<" + ID + ">", false);
    EXPECT_EQ(Trained != nullptr, Case.KnownAfter);
    if (Trained)
    {
      EXPECT_EQ(Trained->FSpam, Case.SpamAfter);
    }
    (void)Queued();
  }
}

TEST_F(MessageOperationsTest, SpamAndNotSpamTargetTheAccountsSpamFolderAndInbox)
{
  // The account is found through the folder that the message is in. A folder that belongs to no
  // account gives 0 as target, and an ordinary folder such as Work has the special type -1.
  EXPECT_EQ(SpamTarget(Accounts, Work, true), Spam);
  EXPECT_EQ(SpamTarget(Accounts, Spam, false), Inbox);
  EXPECT_EQ(SpamTarget(Accounts, 987654, true), 0);
  EXPECT_EQ(SpecialFolderType(Accounts, Trash), int(mftDeletedItems));
  EXPECT_EQ(SpecialFolderType(Accounts, Work), -1);
}

TEST_F(MessageOperationsTest, AnAccountWithoutSpamFolderGetsOneForSpam)
{
  TMailAccountList Others(Vault.DB());
  TMailAccount* Plain = Others.AddNew();
  Plain->SetUseGlobalFolders(false);
  Plain->Store(false);
  Plain->CreateDefaultFolders();
  Plain->StoreFolders(false);
  Plain->Store(false);
  // The default folders do not include one for spam; without this check the test could pass
  // without anything being made.
  ASSERT_EQ(Plain->GetSpecialFolders(mftSpam), 0);
  const int32_t Target = SpamTarget(Others, Plain->GetSpecialFolders(mftInbox), true);
  EXPECT_NE(Target, 0);
  // Looked up again through the database, so the new folder must have been stored and be the one
  // returned.
  EXPECT_EQ(GetidFolder(Vault.DB(), Plain->GetidAccount(), mftSpam), Target);
}
TEST_F(MessageOperationsTest, CategoryAndTagsAreStoredAndTheTagsReplaceTheServersFlags)
{
  TMessage* A = Add(Work, "five@example.test");
  TMessage* B = Add(Inbox, "six@example.test");
  // The star is there to show below that storing tags does not lose it on the server.
  SetMessagesFlagged(Accounts, {A}, true);
  (void)Queued();
  // Returns the list and not the message, because the message belongs to the list: the returned
  // pointer keeps the list alive until the end of the expression that uses it. Categories need
  // their own load.
  const auto Reloaded = [&](TMessage* Message) {
    auto List = std::make_shared<TMessageList>(Vault.DB());
    List->Load(QString::number(Message->GetidItem()));
    List->LoadCategories();
    return List;
  };

  SetMessagesCategory(Accounts, {A, B}, 7);
  EXPECT_EQ(Reloaded(A)->Get(0)->GetCategory().FidCategory, 7);
  EXPECT_EQ(Reloaded(B)->Get(0)->GetCategory().FidCategory, 7);
  // The message in memory has to follow as well, not only its row.
  EXPECT_EQ(A->GetCategory().FidCategory, 7);
  EXPECT_TRUE(Queued().empty()) << "the server keeps no category";
  // Category 0 takes the category away again.
  SetMessagesCategory(Accounts, {A}, 0);
  EXPECT_EQ(Reloaded(A)->Get(0)->GetCategory().FidCategory, 0);

  // SetTags changes only the message in memory; StoreMessagesTags then writes the row and queues
  // the action.
  A->SetTags("project,urgent");
  B->SetTags("");
  StoreMessagesTags(Accounts, {A, B});
  EXPECT_EQ(Reloaded(A)->Get(0)->GetTagList(), QStringList({"project", "urgent"}));
  EXPECT_TRUE(Reloaded(B)->Get(0)->GetTagList().isEmpty());
  auto Actual = Queued();
  std::sort(Actual.begin(), Actual.end(), [](const auto& X, const auto& Y) { return X.idFolder < Y.idFolder; });
  // With "-1" the flags listed replace those on the server, where "1" and "0" above set or clear a
  // single one. So \Flagged has to be sent along with the tags, or the star of A would be lost
  // there. B has no tags left and still needs an action, to clear old ones.
  std::vector<TIMAPActionData> Expected = {
    {acChangeFlags, Work, QString::number(A->GetidItem()), "\\Flagged \\Draft project urgent", "-1"},
    {acChangeFlags, Inbox, QString::number(B->GetidItem()), "\\Draft", "-1"},
  };
  std::sort(Expected.begin(), Expected.end(), [](const auto& X, const auto& Y) { return X.idFolder < Y.idFolder; });
  // Stops the test on a difference in size, as the loop indexes both lists.
  ASSERT_EQ(Actual.size(), Expected.size());
  for (size_t I = 0; I < Actual.size(); ++I)
  {
    EXPECT_EQ(Actual[I].Action, Expected[I].Action);
    EXPECT_EQ(Actual[I].ID, Expected[I].ID);
    EXPECT_EQ(Actual[I].Data1, Expected[I].Data1);
    EXPECT_EQ(Actual[I].Data2, Expected[I].Data2);
  }
}

TEST_F(MessageOperationsTest, ATemplateIsAWholeCopyInTheTemplatesFolderMadeWhenMissing)
{
  // No Templates folder exists yet, so the first save has to make one.
  ASSERT_EQ(Account->GetSpecialFolders(mftTemplates), 0);
  TMessage* Source = Add(Inbox, "seven@example.test");
  // The source is made read so that its state differs from the template's, which has to be unread.
  SetMessagesUnread(Accounts, {Source}, false);
  (void)Queued();
  const QByteArray Before = Source->GetSourceFull();

  const int64_t idTemplate = SaveMessageAsTemplate(Accounts, *Source);
  ASSERT_NE(idTemplate, 0);
  const int32_t Templates = GetidFolder(Vault.DB(), Account->GetidAccount(), mftTemplates);
  ASSERT_NE(Templates, 0);
  TMessageList List(Vault.DB());
  List.Load(QString::number(idTemplate));
  ASSERT_EQ(List.Count(), 1);
  TMessage* Template = List.Get(0);
  EXPECT_EQ(Template->GetidFolder(), Templates);
  EXPECT_EQ(Template->GetMessageStatus(), msDraft);
  EXPECT_TRUE(Template->GetUnread());
  EXPECT_EQ(Template->GetSubject(), "Offer seven@example.test");
  EXPECT_EQ(Template->GetHeaderValue("Message-ID"), QString("<%1@example.test>").arg(idTemplate));
  // Saving must leave the source in its folder, still read and with the same bytes.
  EXPECT_EQ(Stored(Source->GetidItem()), std::make_pair(Inbox, false));
  EXPECT_EQ(Source->GetSourceFull(), Before);
  EXPECT_TRUE(Queued().empty()) << "a Templates folder made here stays local";

  // The folder made the first time takes the next template too; synchronised, the server hears.
  TMailFolder* Folder = Accounts.FindFolder(Templates);
  ASSERT_NE(Folder, nullptr);
  // From here on the folder is synchronised, so the same command that queued nothing before must
  // now queue an append.
  Folder->SetSyncType(1);
  Folder->Store(false);
  const int64_t idNext = SaveMessageAsTemplate(Accounts, *Source);
  EXPECT_EQ(GetidFolder(Vault.DB(), Account->GetidAccount(), mftTemplates), Templates);
  EXPECT_EQ(Queued(), (std::vector<TIMAPActionData>{{acAppendMessage, Templates, QString::number(idNext), "0", {}}}));
  // This message names a folder that belongs to no account, so there is nowhere to save a template
  // and the result is 0.
  TMessage* Loose = Messages.AddNew();
  Loose->SetidFolder(987654);
  EXPECT_EQ(SaveMessageAsTemplate(Accounts, *Loose), 0);
}
}  // namespace
