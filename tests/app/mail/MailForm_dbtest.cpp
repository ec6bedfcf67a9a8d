#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <map>
#include <vector>

#include "DefaultShortCuts.h"
#include "MenuKeys.h"
#include "ModelTestVault.h"
#include "TestLanguage.h"
#include "app/mail/MailForm.h"
#include "controls/SearchEdit.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/DB.h"
#include "foundation/db/DBEvents.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/ItemDropTree.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeModel.h"
#include "mail/ui/MailViewRoutines.h"
#include "mail/ui/MessageSourceForm.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/types/Category.h"
#include "model/views/MessageView.h"

using namespace ZelkTest;

// The mail view over a vault with one account (its special folders and "Work") and three
// messages in the Inbox, two of them unread.
namespace
{
class MailFormTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Params::ResetParams();
    ShortCuts = std::make_unique<TDefaultShortCuts>();
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("Home");
    Account->SetUseGlobalFolders(false);
    Account->Store(false);
    Account->CreateDefaultFolders();
    TMailFolder* Folder = Account->GetFolders().AddNew();
    Folder->SetName("Work");
    Account->StoreFolders(false);
    Account->Store(false);
    idAccount = Account->GetidAccount();
    Inbox = Account->GetSpecialFolders(mftInbox);
    Trash = Account->GetSpecialFolders(mftDeletedItems);
    Work = int32_t(Folder->GetidItem());
    Invoice1 = AddMessage("alice@example.test", "carol@example.test", "Invoice 1", 45000.0, true);
    Invoice2 = AddMessage("Bob <bob@example.test>", "dave@example.test", "Invoice 2", 45001.0, true);
    Lunch = AddMessage("alice@example.test", "dave@example.test", "Lunch", 45002.0, false);
  }
  void TearDown() override
  {
    Form.reset();
    TDBEvents::DoEvent(dbeAfterClose);
  }
  TDB& DB() { return Vault.DB(); }
  int64_t AddMessage(const QString& From, const QString& To, const QString& Subject, double Date, bool Unread)
  {
    TMessageList List(DB());
    TMessage* Message = List.AddNew();
    // The list goes newest first by the Date header; without one a message is dated when it
    // is stored, and two stored within one tick of the clock would stand in either order.
    const QDateTime Sent(QDate(1899, 12, 30).addDays(qint64(Date)), QTime(10, 0), Qt::UTC);
    Message->SetSourceText(QStringLiteral("From: %1\r\nTo: %2\r\nSubject: %3\r\nDate: %4\r\n\r\nAbout %3.\r\n")
                             .arg(From, To, Subject, Sent.toString(Qt::RFC2822Date))
                             .toUtf8());
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->FReceived = TDateTime(Date);
    Message->SetUnread(Unread);
    Message->Store(false, true, true);
    return Message->GetidItem();
  }
  void Open()
  {
    Form = std::make_unique<TMailForm>(DB());
    Form->resize(900, 600);
    Form->show();
    Form->UpdateData();
    QApplication::processEvents();
  }
  QStringList FolderTexts()
  {
    QStringList Result;
    Form->FoldersVT->Model().ForEachNode(
      [&](TTreeNode& Node) { Result << Form->FoldersVT->Model().data(Form->FoldersVT->Model().IndexOf(&Node), Qt::DisplayRole).toString(); });
    return Result;
  }
  std::vector<int64_t> Rows()
  {
    std::vector<int64_t> Result;
    for (int Row = 0; Row < Form->RowCount(); ++Row)
      Result.push_back(Form->RowMessage(Row)->GetidItem());
    return Result;
  }
  void Focus(int64_t idMessage)
  {
    TTreeNode* Node = Form->MessagesVT->Model().FindNode(idMessage);
    ASSERT_NE(Node, nullptr);
    Form->MessagesVT->setCurrentIndex(Form->MessagesVT->Model().IndexOf(Node));
    Form->MessagesVT->selectionModel()->select(Form->MessagesVT->currentIndex(),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Form->MessagesVT->setFocus();
  }
  // A text typed into the emptied find box and the rows it leaves, by the fixture's messages.
  struct TFindCase
  {
    const char* Typed;
    std::vector<int64_t MailFormTest::*> Expected;
  };
  template <size_t N>
  void ExpectFound(const TFindCase (&Cases)[N])
  {
    for (const TFindCase& Case : Cases)
    {
      SCOPED_TRACE(Case.Typed);
      Form->FindCB->clear();
      QTest::keyClicks(Form->FindCB, Case.Typed);
      std::vector<int64_t> Expected;
      for (auto Member : Case.Expected)
        Expected.push_back(this->*Member);
      EXPECT_EQ(Rows(), Expected);
    }
  }
  // The stored row's folder and unread state; folder -1 when the row is gone.
  std::pair<int32_t, bool> Stored(int64_t idMessage)
  {
    TMessageList List(DB());
    List.Load(QString::number(idMessage));
    if (List.Count() == 0)
      return {-1, false};
    return {List.Get(0)->GetidFolder(), List.Get(0)->GetUnread()};
  }

public:
  // After the settings' reset in SetUp.
  std::unique_ptr<TDefaultShortCuts> ShortCuts;
  TTestLanguage Language{{}, {{6000, "Inbox|Outbox|Sent Items|Deleted Items|Drafts|Templates|Spam|Archive"}}};
  TModelTestVault Vault;
  std::unique_ptr<TMailForm> Form;
  int32_t idAccount = 0, Inbox = 0, Trash = 0, Work = 0;
  int64_t Invoice1 = 0, Invoice2 = 0, Lunch = 0;
};

TEST_F(MailFormTest, TheTreeShowsTheAccountWithItsFoldersAndUnreadCountsAndAFolderItsMessagesNewestFirst)
{
  Open();
  const QStringList Texts = FolderTexts();
  EXPECT_EQ(Texts.first(), "Home");
  EXPECT_TRUE(Texts.contains("Inbox (2)")) << Texts.join(" / ").toStdString();
  EXPECT_TRUE(Texts.contains("Work"));
  EXPECT_EQ(MailView(), Form.get());

  Form->ShowFolder(Inbox);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Lunch, Invoice2, Invoice1}));
  EXPECT_EQ(Form->FocusedFolder()->GetidItem(), Inbox);
  // The message window's next and previous walk the list.
  EXPECT_EQ(GetMessage(*Form, Inbox, true, Lunch), Invoice2);
  EXPECT_EQ(GetMessage(*Form, Inbox, false, Invoice2), Lunch);

  Form->ShowFolder(Work);
  EXPECT_TRUE(Rows().empty());
  Form.reset();
  EXPECT_EQ(MailView(), nullptr);
}

TEST_F(MailFormTest, TypingInTheFindBoxNarrowsTheListBySubjectSenderAndRecipients)
{
  Open();
  Form->ShowFolder(Inbox);
  const TFindCase Cases[] = {
    {"invoice", {&MailFormTest::Invoice2, &MailFormTest::Invoice1}},
    {"BOB", {&MailFormTest::Invoice2}},
    {"carol@", {&MailFormTest::Invoice1}},
    {"lunch", {&MailFormTest::Lunch}},
    {"nowhere", {}},
    {"", {&MailFormTest::Lunch, &MailFormTest::Invoice2, &MailFormTest::Invoice1}},
  };
  ExpectFound(Cases);
}

// The senders and recipients are read on a worker when a folder is listed: a keystroke before
// it ends waits for it, one after uses what it read, and a message arriving later is read again
// with its folder.
TEST_F(MailFormTest, TheFindBoxFindsSendersReadInTheBackgroundBeforeAndAfterTheReadEnds)
{
  const int64_t Zoe = AddMessage("=?UTF-8?B?Wm/DqyBEdXBvbnQ=?= <zoe@example.test>", "team@example.test", "Hello", 45003.0,
                                 false);
  Open();
  Form->ShowFolder(Inbox);
  ASSERT_TRUE(Form->ReadingAddresses());
  // What an input method types: the test's keys are ASCII only.
  Form->FindCB->setText(QString::fromUtf8("zoë d"));
  EXPECT_EQ(Rows(), std::vector<int64_t>{Zoe});
  EXPECT_FALSE(Form->ReadingAddresses());

  Form->FindCB->clear();
  const int64_t Yann = AddMessage("Yann <yann@example.test>", "team@example.test", "Later", 45004.0, false);
  emit Notifier().MailFolderChanged(Inbox);
  QElapsedTimer Timer;
  Timer.start();
  do
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  while ((Form->ReadingAddresses() || Form->RowCount() != 5) && Timer.elapsed() < 20000);
  ASSERT_FALSE(Form->ReadingAddresses());
  QTest::keyClicks(Form->FindCB, "YANN@");
  EXPECT_EQ(Rows(), std::vector<int64_t>{Yann});
  Form->FindCB->clear();
  QTest::keyClicks(Form->FindCB, "team@");
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Yann, Zoe}));
}

// By conversation each reply stands under the message it answers, and the message window's
// previous and next walk the replies too; a reply deleted there lets its own reply move up.
TEST_F(MailFormTest, ByConversationRepliesStandUnderTheMessagesTheyAnswer)
{
  const int64_t Reply = AddMessage("carol@example.test", "alice@example.test", "Re: Invoice 1", 45003.0, false);
  const int64_t Answer = AddMessage("alice@example.test", "carol@example.test", "Re: Re: Invoice 1", 45004.0, false);
  for (const auto& [Child, Parent] : {std::pair{Reply, Invoice1}, std::pair{Answer, Reply}})
  {
    DB().StartTransaction(1);
    TSQL& SQL = DB().PrepareWriteSQL(1, "update MessageView set idParent=:P0 where idMessage=:P1");
    SQL.Params(0).SetAsInt64(Parent);
    SQL.Params(1).SetAsInt64(Child);
    SQL.ExecQuery();
    DB().CommitTransaction(1);
  }
  Open();
  Form->ShowFolder(Inbox);
  ASSERT_EQ(Form->RowCount(), 5);
  Form->ThreadsMI->trigger();
  ASSERT_TRUE(Form->ThreadsMI->isChecked());
  // Each message, and the message it stands under (0 at the top).
  std::vector<std::pair<int64_t, int64_t>> Tree;
  for (int Row = 0; Row < Form->RowCount(); ++Row)
  {
    TTreeNode* Node = Form->MessagesVT->Model().FindNode(Form->RowMessage(Row)->GetidItem());
    ASSERT_NE(Node, nullptr);
    Tree.emplace_back(Node->NodeID(), Node->Parent && Node->Parent->Item ? Node->Parent->NodeID() : 0);
  }
  const auto At = [&Tree](int64_t Message) {
    return std::find_if(Tree.begin(), Tree.end(), [Message](const auto& Row) { return Row.first == Message; }) -
           Tree.begin();
  };
  ASSERT_EQ(Tree.size(), 5u);
  EXPECT_EQ(Tree[size_t(At(Reply))].second, Invoice1);
  EXPECT_EQ(Tree[size_t(At(Answer))].second, Reply);
  EXPECT_EQ(Tree[size_t(At(Lunch))].second, 0);
  EXPECT_EQ(At(Reply), At(Invoice1) + 1);
  EXPECT_EQ(At(Answer), At(Reply) + 1);
  EXPECT_EQ(GetMessage(*Form, Inbox, true, Invoice1), Reply);
  EXPECT_EQ(GetMessage(*Form, Inbox, false, Answer), Reply);

  Focus(Reply);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  QApplication::processEvents();
  ASSERT_EQ(Form->RowCount(), 4);
  TTreeNode* Moved = Form->MessagesVT->Model().FindNode(Answer);
  ASSERT_NE(Moved, nullptr);
  EXPECT_TRUE(Moved->Parent == &Form->MessagesVT->Model().Root()) << "its parent left the folder";

  Form->ThreadsMI->trigger();
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Answer, Lunch, Invoice2, Invoice1}));
}

// Group by a column puts the rows under a heading for each of its texts with the count, the
// groups in the list's order; the choice is kept with the view and None takes it away.
TEST_F(MailFormTest, GroupByPutsTheRowsUnderAHeadingForEachTextOfTheColumn)
{
  const auto Choose = [this](int32_t idField) {
    QMetaObject::invokeMethod(Form->GroupBySMI, "aboutToShow");
    QAction* Action = Form->GroupBySMI->findChild<QAction*>(QStringLiteral("GroupBy%1").arg(idField));
    ASSERT_NE(Action, nullptr);
    Action->trigger();
  };
  Open();
  QString Status;
  Form->OnStatusText = [&Status](int, const QString& Text) { Status = Text; };
  Form->ShowFolder(Inbox);
  Choose(TMessageView::ToField);
  EXPECT_TRUE(Status.endsWith(" 3")) << "headings are no messages: " << Status.toStdString();
  EXPECT_TRUE(Form->MessagesVT->isFirstColumnSpanned(0, QModelIndex())) << "the heading reads across the row";
  // Each heading's text and the messages under it.
  std::vector<std::pair<QString, std::vector<int64_t>>> Shown;
  for (auto& Child : Form->MessagesVT->Model().Root().Children)
  {
    TTreeNode* Heading = Child.get();
    ASSERT_TRUE(Heading->IsSection());
    std::vector<int64_t> Under;
    for (auto& Child : Heading->Children)
      Under.push_back(Child->NodeID());
    Shown.emplace_back(
      Form->MessagesVT->Model().data(Form->MessagesVT->Model().IndexOf(Heading), Qt::DisplayRole).toString(), Under);
  }
  ASSERT_EQ(Shown.size(), 2u);
  EXPECT_TRUE(Shown[0].first.contains("dave@example.test") && Shown[0].first.endsWith("(2)")) << Shown[0].first.toStdString();
  EXPECT_EQ(Shown[0].second, (std::vector<int64_t>{Lunch, Invoice2}));
  EXPECT_TRUE(Shown[1].first.endsWith("(1)"));
  EXPECT_EQ(Shown[1].second, std::vector<int64_t>{Invoice1});
  ASSERT_NE(GetSelected(*Form), nullptr) << "a message takes the focus, not a heading";
  EXPECT_EQ(GetSelected(*Form)->GetidItem(), Lunch);
  EXPECT_EQ(GetMessage(*Form, Inbox, true, Invoice2), Invoice1) << "next goes past the heading";
  // A delete reads the groups again and the focus goes to the next message.
  Focus(Lunch);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  QApplication::processEvents();
  ASSERT_NE(GetSelected(*Form), nullptr);
  EXPECT_EQ(GetSelected(*Form)->GetidItem(), Invoice2);
  EXPECT_TRUE(Form->MessagesVT->Model()
                .data(Form->MessagesVT->Model().index(0, 0), Qt::DisplayRole)
                .toString()
                .endsWith("(1)"));

  // Kept with the view.
  Form->SaveData();
  Form.reset();
  Open();
  Form->ShowFolder(Inbox);
  EXPECT_EQ(Form->MessagesVT->Model().Root().Children.size(), 2u);
  Choose(0);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice2, Invoice1}));
}

// Convert to offers the kinds switched on, and hands the focused message over read whole.
TEST_F(MailFormTest, ConvertToOffersTheKindsSwitchedOnAndHandsTheFocusedMessageOver)
{
  std::vector<std::pair<int, int64_t>> Converted;
  TMailForm::ConvertMessage = [&](int ItemType, TMessage& Message) {
    Converted.emplace_back(ItemType, Message.GetidItem());
    EXPECT_TRUE(Message.GetBodyText().contains("About Invoice 2"));
  };
  struct TReset
  {
    ~TReset() { TMailForm::ConvertMessage = nullptr; }
  } Reset;
  Params::Options.EnabledModules[Params::mNotes] = true;
  Open();
  Form->ShowFolder(Inbox);
  Focus(Invoice2);
  QMetaObject::invokeMethod(Form->ConvertToSMI, "aboutToShow");
  std::map<QString, bool> Visible;
  for (QAction* Action : Form->ConvertToSMI->actions())
    Visible[Action->objectName()] = Action->isVisible() && Action->isEnabled();
  EXPECT_EQ(Visible, (std::map<QString, bool>{
                       {"ConvertToAppointment", false}, {"ConvertToTask", false}, {"ConvertToNote", true}}));
  EXPECT_TRUE(Form->ConvertToSMI->menuAction()->isVisible());
  for (QAction* Action : Form->ConvertToSMI->actions())
    if (Action->objectName() == "ConvertToNote")
      Action->trigger();
  EXPECT_EQ(Converted, (std::vector<std::pair<int, int64_t>>{{int(itNote), Invoice2}}));

  Params::Options.EnabledModules[Params::mNotes] = false;
  QMetaObject::invokeMethod(Form->ConvertToSMI, "aboutToShow");
  EXPECT_FALSE(Form->ConvertToSMI->menuAction()->isVisible());
}

// The list is sorted once per load and the find box searches texts read once: a header click
// re-sorts what the next keystroke shows, and rows deleted or moved take their texts with them.
TEST_F(MailFormTest, TheFindBoxFollowsAHeaderSortAndTheRowsThatLeftTheFolder)
{
  Open();
  Form->ShowFolder(Inbox);
  const int Subject = Form->MessagesVT->GetColumnLayout()->FindFieldColumn(TMessageView::SubjectField);
  ASSERT_GE(Subject, 0);
  emit Form->MessagesVT->header()->sectionClicked(Subject);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice1, Invoice2, Lunch}));
  QTest::keyClicks(Form->FindCB, "invoice");
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice1, Invoice2}));

  // Deleted while the list is narrowed: the rest stays narrowed, the focus on the next row.
  Focus(Invoice1);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  EXPECT_EQ(Stored(Invoice1).first, Trash);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice2}));
  EXPECT_EQ(GetSelected(*Form)->GetidItem(), Invoice2);
  const TFindCase Cases[] = {
    {"carol", {}},  // the deleted message's recipient
    {"bob", {&MailFormTest::Invoice2}},
    {"dave", {&MailFormTest::Invoice2, &MailFormTest::Lunch}},
    {"", {&MailFormTest::Invoice2, &MailFormTest::Lunch}},
  };
  ExpectFound(Cases);

  // A copy leaves the rows; a move takes them out.
  Focus(Lunch);
  TTreeNode* WorkNode = Form->FoldersVT->Model().FindNode(int64_t(Work));
  ASSERT_NE(WorkNode, nullptr);
  Form->FoldersVT->OnDropItems(WorkNode, true);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice2, Lunch}));
  Focus(Lunch);
  Form->FoldersVT->OnDropItems(Form->FoldersVT->Model().FindNode(int64_t(Work)), false);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Invoice2}));
  QTest::keyClicks(Form->FindCB, "lunch");
  EXPECT_TRUE(Rows().empty());
}

// A header click on the sender or the recipients sorts by their names, which the listed rows
// do not hold: they are read for every message first (an encoded name decoded), then the
// rows follow them both ways, ties newest first; a message arriving afterwards takes its place.
TEST_F(MailFormTest, AHeaderClickOnTheSenderOrTheRecipientsSortsByTheirNames)
{
  const int64_t Zoe = AddMessage("=?UTF-8?Q?Zo=C3=A9?= <zoe@example.test>", "bob@example.test", "Tea", 44999.0, false);
  Open();
  Form->ShowFolder(Inbox);
  const auto Click = [this](int32_t idField) {
    const int Column = Form->MessagesVT->GetColumnLayout()->FindFieldColumn(idField);
    ASSERT_GE(Column, 0);
    emit Form->MessagesVT->header()->sectionClicked(Column);
  };
  Click(TMessageView::FromField);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Lunch, Invoice1, Invoice2, Zoe}));
  EXPECT_EQ(Form->MessagesVT->Model().data(Form->MessagesVT->Model().IndexOf(Form->MessagesVT->Model().FindNode(Zoe),
                                                                             Form->MessagesVT->GetColumnLayout()->FindFieldColumn(TMessageView::FromField)),
                                           Qt::DisplayRole),
            QStringLiteral("Zo\u00e9"));
  Click(TMessageView::FromField);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Zoe, Invoice2, Lunch, Invoice1}));
  Click(TMessageView::ToField);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Zoe, Invoice1, Lunch, Invoice2}));
  const int64_t Amy = AddMessage("amy@example.test", "amy@example.test", "Hello", 45003.0, true);
  Form->ShowFolder(Inbox);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Amy, Zoe, Invoice1, Lunch, Invoice2}));
}

// A delete takes its rows out of the list itself; the folder's news it sends do not read the
// folder again (a large folder froze the window), unless the folder changed meanwhile.
TEST_F(MailFormTest, TheNewsOfADeleteLeaveTheListButAMessageArrivingMeanwhileIsListed)
{
  Open();
  Form->ShowFolder(Inbox);
  Focus(Invoice2);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  TMessage* Kept = Form->RowMessage(0);
  QApplication::processEvents();
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Lunch, Invoice1}));
  EXPECT_EQ(Form->RowMessage(0), Kept) << "the folder was read again";
  // The tree's unread count follows once the news have passed.
  EXPECT_TRUE(FolderTexts().contains("Inbox (1)")) << FolderTexts().join(" / ").toStdString();

  Focus(Invoice1);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  const int64_t Arrived = AddMessage("erin@example.test", "carol@example.test", "Arrived", 45003.0, true);
  QApplication::processEvents();
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Arrived, Lunch}));
}

// A find text that leaves no row selects nothing for a moment; the rows selected afterwards are
// filed as spam by the key all the same.
TEST_F(MailFormTest, SpamWorksOnRowsSelectedAfterAFindTextThatLeftNone)
{
  Open();
  Form->ShowFolder(Inbox);
  QTest::keyClicks(Form->FindCB, "no such words");
  ASSERT_EQ(Form->RowCount(), 0);
  Form->FindCB->clear();
  ASSERT_GT(Form->RowCount(), 0);
  Focus(Invoice1);
  EXPECT_TRUE(Form->MarkAsSpam()->isEnabled());
  QTest::keyClick(Form->MessagesVT, Qt::Key_J, Qt::ControlModifier);
  const int32_t Spam = Form->ViewAccounts().FindFolder(Inbox)->GetAccount()->GetSpecialFolders(mftSpam);
  EXPECT_NE(Spam, 0);
  EXPECT_EQ(Stored(Invoice1).first, Spam);
}

TEST_F(MailFormTest, KeysOnTheListOpenAnswerDeleteAndMarkTheFocusedMessage)
{
  Open();
  Form->ShowFolder(Inbox);
  int64_t Opened = 0;
  std::vector<std::tuple<int, int32_t, int64_t>> Composed;
  Form->OnOpenMessage = [&](int64_t id) { Opened = id; };
  Form->OnCompose = [&](int Mode, int32_t Account, int64_t id) { Composed.emplace_back(Mode, Account, id); };

  Focus(Invoice2);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Return);
  EXPECT_EQ(Opened, Invoice2);
  QTest::keyClick(Form->MessagesVT, Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(Form->MessagesVT, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(Form->MessagesVT, Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(Composed, (std::vector<std::tuple<int, int32_t, int64_t>>{
                        {1, idAccount, Invoice2}, {2, idAccount, Invoice2}, {3, idAccount, Invoice2}}));

  QTest::keyClick(Form->MessagesVT, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(Stored(Invoice2), std::make_pair(Inbox, false));
  EXPECT_TRUE(FolderTexts().contains("Inbox (1)"));
  QTest::keyClick(Form->MessagesVT, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Stored(Invoice2), std::make_pair(Inbox, true));

  // Delete: to Deleted Items, read; the focus moves on to the next row.
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  EXPECT_EQ(Stored(Invoice2), std::make_pair(Trash, false));
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Lunch, Invoice1}));
  EXPECT_EQ(GetSelected(*Form)->GetidItem(), Invoice1);
  // The keys go on acting on the row that took the focus: Ctrl+J files it as spam.
  QTest::keyClick(Form->MessagesVT, Qt::Key_J, Qt::ControlModifier);
  const int32_t Spam = Form->ViewAccounts().FindFolder(Inbox)->GetAccount()->GetSpecialFolders(mftSpam);
  EXPECT_NE(Spam, 0);
  EXPECT_EQ(Stored(Invoice1).first, Spam);
  EXPECT_EQ(Rows(), (std::vector<int64_t>{Lunch}));
  // And there for good.
  Form->ShowFolder(Trash);
  Focus(Invoice2);
  QTest::keyClick(Form->MessagesVT, Qt::Key_Delete);
  EXPECT_EQ(Stored(Invoice2).first, -1);
  EXPECT_TRUE(Rows().empty());
}

TEST_F(MailFormTest, RowsDroppedOnAFolderMoveThereAndWithCtrlAreCopied)
{
  Open();
  Form->ShowFolder(Inbox);
  Focus(Lunch);
  TTreeNode* WorkNode = Form->FoldersVT->Model().FindNode(int64_t(Work));
  ASSERT_NE(WorkNode, nullptr);
  EXPECT_TRUE(Form->FoldersVT->OnDragOver(Form->MessagesVT, WorkNode, dmOnNode));
  EXPECT_FALSE(Form->FoldersVT->OnDragOver(Form->MessagesVT, Form->FoldersVT->Model().FindNode(int64_t(Inbox)), dmOnNode));
  EXPECT_FALSE(Form->FoldersVT->OnDragOver(Form->MessagesVT, WorkNode, dmAbove));

  Form->FoldersVT->OnDropItems(WorkNode, true);
  EXPECT_EQ(Stored(Lunch).first, Inbox);
  Focus(Lunch);
  Form->FoldersVT->OnDropItems(Form->FoldersVT->Model().FindNode(int64_t(Work)), false);
  EXPECT_EQ(Stored(Lunch).first, Work);
  Form->ShowFolder(Work);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(MailFormTest, TheMoveMenuListsTheFoldersAndMovesTheSelection)
{
  Open();
  Form->ShowFolder(Inbox);
  Focus(Invoice1);
  emit Form->MoveToSMI->aboutToShow();
  ASSERT_EQ(Form->MoveToSMI->actions().size(), 1);
  QMenu* Home = Form->MoveToSMI->actions().first()->menu();
  ASSERT_NE(Home, nullptr);
  QAction* ToWork = Home->findChild<QAction*>(QStringLiteral("Folder%1").arg(Work));
  QAction* ToInbox = Home->findChild<QAction*>(QStringLiteral("Folder%1").arg(Inbox));
  ASSERT_TRUE(ToWork && ToInbox);
  EXPECT_FALSE(ToInbox->isEnabled());
  ToWork->trigger();
  EXPECT_EQ(Stored(Invoice1).first, Work);
}

TEST_F(MailFormTest, TheCategoryMenuSetsTheSelectionsCategoryAndSaveAsTemplateCopiesTheFocusedMessage)
{
  TCategoryList Categories(DB());
  TCategory* Travel = Categories.AddNew();
  Travel->SetName("Travel & leisure");
  Categories.Store(false);
  Open();
  Form->ShowFolder(Inbox);
  Focus(Invoice1);
  Form->MessagesVT->selectionModel()->select(
    Form->MessagesVT->Model().IndexOf(Form->MessagesVT->Model().FindNode(Invoice2)),
    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_EQ(Form->SelectedMessages().size(), 2u);
  emit Form->MessageMI->aboutToShow();
  ASSERT_TRUE(Form->CategorySMI->isEnabled());
  emit Form->CategorySMI->aboutToShow();
  QAction* Entry = nullptr;
  for (QAction* Action : Form->CategorySMI->actions())
    if (Action->text() == "Travel && leisure")
      Entry = Action;
  ASSERT_NE(Entry, nullptr);
  Entry->trigger();
  const auto CategoryOf = [&](int64_t idMessage) {
    TMessageList List(DB());
    List.Load(QString::number(idMessage));
    return List.Get(0)->GetCategory().FidCategory;
  };
  EXPECT_EQ(CategoryOf(Invoice1), Travel->FidCategory);
  EXPECT_EQ(CategoryOf(Invoice2), Travel->FidCategory);
  EXPECT_EQ(CategoryOf(Lunch), 0);
  EXPECT_EQ(Form->SelectedMessages().size(), 2u) << "the selection stays";

  Focus(Lunch);
  Form->SaveAsTemplateMI->trigger();
  const int32_t Templates = GetidFolder(DB(), idAccount, mftTemplates);
  ASSERT_NE(Templates, 0);
  TMessageList InTemplates(DB());
  InTemplates.LoadFromFolder(Templates, false);
  ASSERT_EQ(InTemplates.Count(), 1);
  EXPECT_EQ(InTemplates.Get(0)->GetSubject(), "Lunch");
  EXPECT_EQ(Stored(Lunch).first, Inbox);
}

TEST_F(MailFormTest, EnterInTheFindBoxAddsTheMessagesWhoseBodyHoldsTheTextFoundOnAWorker)
{
  int64_t Notes = 0;
  {
    TMessageList List(DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: erin@example.test\r\nSubject: Notes\r\n\r\nThe budget is agreed.\r\n");
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->GetBodyText();
    Message->Store(false, true, true);
    Notes = Message->GetidItem();
  }
  Open();
  Form->ShowFolder(Inbox);
  Form->FindCB->setFocus();
  QTest::keyClicks(Form->FindCB, "budget");
  EXPECT_EQ(Form->RowCount(), 0) << "typing looks at subjects and addresses alone";
  QTest::keyClick(Form->FindCB, Qt::Key_Return);
  EXPECT_TRUE(Form->SearchPB->isVisible());
  QElapsedTimer Timer;
  Timer.start();
  while (Form->RowCount() == 0 && Timer.elapsed() < 20000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Rows(), std::vector<int64_t>{Notes});
  EXPECT_FALSE(Form->SearchPB->isVisible());

  // The subject matches stay beside the body hits; another text drops the hits.
  QTest::keyClick(Form->FindCB, Qt::Key_Backspace);
  EXPECT_EQ(Form->RowCount(), 0);
  Form->FindCB->clear();
  QTest::keyClicks(Form->FindCB, "invoice");
  EXPECT_EQ(Form->RowCount(), 2);

  // Escape ends a search that runs; nothing it found arrives after.
  Form->FindCB->setFocus();
  QTest::keyClick(Form->FindCB, Qt::Key_Return);
  QTest::keyClick(Form->FindCB, Qt::Key_Escape);
  EXPECT_FALSE(Form->SearchPB->isVisible());
  QApplication::processEvents();
  EXPECT_EQ(Form->RowCount(), 2);
}

TEST_F(MailFormTest, ThePriorityAttachmentUnreadAndStarColumnsShowPicturesNotTexts)
{
  int64_t Marked = 0;
  {
    TMessageList List(DB());
    TMessage* Message = List.AddNew();
    Message->SetSourceText("From: a@example.test\r\nSubject: Marked\r\nX-Priority: 1\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                           "Hi.\r\n--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
                           "filename=\"a.pdf\"\r\n\r\nPDF\r\n--b--\r\n");
    Message->SetidAccount(idAccount);
    Message->SetidFolder(Inbox);
    Message->SetUnread(true);
    Message->SetFlagged(true);
    Message->Store(false, true, true);
    Marked = Message->GetidItem();
  }
  Open();
  Form->ShowFolder(Inbox);
  TTreeModel& Model = Form->MessagesVT->Model();
  TTreeNode* MarkedRow = Model.FindNode(Marked);
  TTreeNode* Plain = Model.FindNode(Lunch);  // read, no star, no attachment, normal priority
  ASSERT_TRUE(MarkedRow && Plain);
  const IColumnLayout& Layout = *Form->MessagesVT->GetColumnLayout();
  for (const int32_t idField : {int32_t(TMessageView::PriorityField), int32_t(TMessageView::AttachmentField),
                                int32_t(TMessageView::ReadField), int32_t(TMessageView::FlagField)})
  {
    SCOPED_TRACE(idField);
    const int Column = Layout.FindFieldColumn(idField);
    ASSERT_GE(Column, 0);
    const QModelIndex Cell = Model.index(Model.IndexOf(MarkedRow).row(), Column);
    EXPECT_TRUE(Model.data(Cell, Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(Model.data(Cell, Qt::DecorationRole).value<QIcon>().isNull());
    const QModelIndex PlainCell = Model.index(Model.IndexOf(Plain).row(), Column);
    EXPECT_TRUE(Model.data(PlainCell, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(Model.headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
    EXPECT_FALSE(Model.headerData(Column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
  }
  const int Subject = Layout.FindFieldColumn(TMessageView::SubjectField);
  EXPECT_EQ(Model.data(Model.index(Model.IndexOf(MarkedRow).row(), Subject), Qt::DisplayRole).toString(), "Marked");
  EXPECT_EQ(Model.headerData(Subject, Qt::Horizontal, Qt::DisplayRole).toString(),
            Layout.GetFieldName(TMessageView::SubjectField));
}

// A folder of more than 10,000 messages lets the window answer while it loads: news of the
// folder arriving then reloads it after the load, where it cleared the list under the load and
// ended the program.
TEST_F(MailFormTest, NewsOfAFolderArrivingWhileALargeFolderLoadsReloadsItAfterwards)
{
  constexpr int Count = 10050;
  DB().StartTransaction(1);
  TSQL& Insert = DB().PrepareWriteSQL(
    1, QStringLiteral("insert into MessageView (idMessage,idParent,idFolder,idAccount,Created,LastChanged,Subject,"
                      "Sent,Received,Status,Unread,MsgSize,Flagged,idMessageStr,idThread) "
                      "values(:P0,0,:P1,:P2,:P3,:P3,:P4,:P3,:P3,0,0,1000,0,:P5,:P5)"));
  for (int I = 0; I < Count; ++I)
  {
    Insert.Params(0).SetAsInt64(CreateID(itMessage));
    Insert.Params(1).SetAsInteger(Work);
    Insert.Params(2).SetAsInteger(idAccount);
    SetAsDateTime(Insert.Params(3), TDateTime(45000.0 + I / 500.0));
    Insert.Params(4).SetAsString(QStringLiteral("Bulk %1").arg(I));
    Insert.Params(5).SetAsString(QStringLiteral("bulk%1@example.test").arg(I));
    Insert.ExecQuery();
  }
  DB().CommitTransaction(1);
  Open();
  // Queued now, delivered while the folder loads.
  QMetaObject::invokeMethod(
    &Notifier(), [this] { emit Notifier().MailFolderChanged(Work); }, Qt::QueuedConnection);
  Form->ShowFolder(Work);
  QApplication::processEvents();
  EXPECT_EQ(Form->RowCount(), Count);
  EXPECT_FALSE(Form->IsBusy());
}

TEST_F(MailFormTest, WithoutAccountsOnlyAddAccountShowsAndANewAccountAppearsWhenTheWizardEnds)
{
  {
    TMailAccountList Accounts(DB());
    Accounts.DeleteAccount(idAccount);
  }
  Open();
  EXPECT_TRUE(Form->AddAccountBtn->isVisible());
  EXPECT_FALSE(Form->FoldersVT->isVisible());
  bool Asked = false;
  Form->OnAddAccount = [&] {
    Asked = true;
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->SetName("New");
    Account->Store(false);
    Account->CreateDefaultFolders();
    Account->StoreFolders(false);
    Account->Store(false);
    emit Notifier().MailFolderTreeChanged(Account->GetidAccount());
  };
  QTest::keyClick(Form->AddAccountBtn, Qt::Key_Space);
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(Form->FoldersVT->isVisible());
  EXPECT_EQ(FolderTexts().first(), "New");
}

TEST_F(MailFormTest, ThePreviewShowsTheStoredTextOfTheFocusedMessage)
{
  Open();
  Form->ShowFolder(Inbox);
  Focus(Lunch);
  QTRY_COMPARE(Form->PreviewMem->toPlainText().trimmed(), QString("About Lunch."));
}
}  // namespace

// The Message menu shows the focused message's source and decodes it in a chosen character
// set, which the stored message keeps.
TEST_F(MailFormTest, TheMessageMenuShowsTheSourceAndStoresAChosenCharacterSet)
{
  Open();
  Form->ShowFolder(Inbox);
  Focus(Lunch);
  QString Shown;
  QTimer::singleShot(0, [&] {
    if (auto* Source = qobject_cast<TMessageSourceForm*>(QApplication::activeModalWidget()))
    {
      Shown = Source->Memo1->toPlainText();
      Source->reject();
    }
  });
  Form->SourceMI->trigger();
  EXPECT_TRUE(Shown.contains("Subject: Lunch\n")) << Shown.toStdString();

  emit Form->EncodingSMI->aboutToShow();
  QAction* Choice = nullptr;
  for (QAction* Action : Form->EncodingSMI->actions())
    if (Action->data().toString().compare("windows-1251", Qt::CaseInsensitive) == 0)
      Choice = Action;
  ASSERT_NE(Choice, nullptr);
  Choice->trigger();
  TMessageList List(DB());
  List.Load(QString::number(Lunch));
  ASSERT_EQ(List.Count(), 1);
  EXPECT_EQ(List.Get(0)->GetCharset().toLower(), "windows-1251");
}

// In English the Message menu's Save as opens by a letter of its own, so that it has a typed
// path that does not count the items above it.
TEST_F(MailFormTest, TheMessageMenusSaveAsOpensByItsOwnLetterInEnglish)
{
  ClearLanguages();
  SetLanguage(AddLanguageFile(SourcePath("resources/Languages/English.lng")));
  Open();
  Form->ShowFolder(Inbox);
  Focus(Lunch);
  emit Form->MessageMI->aboutToShow();
  EXPECT_TRUE(OpensByItsLetter(*Form->MessageMI, *Form->SaveAsSMI));
}
