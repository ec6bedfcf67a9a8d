/*
 * Drives the mail rule editor against a model test database and checks both what its widgets show
 * and what ends up stored. A shared fixture opens the dialog on a new rule, a stored one or one
 * derived from a message. The tests then set its rows directly, call its save handler and read the
 * rules back through a fresh list. Static hooks on the dialog class stand in for running a rule
 * and for editing the header list, so the fixture clears them after each test. The last test
 * leaves the dialog out and runs a stored rule over a folder, waiting for the result signal.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <optional>

#include "ComposeVault.h"
#include "TestLanguage.h"
#include "TestPrompt.h"
#include "controls/GPComboBox.h"
#include "mail/ui/MailRuleActionFrame.h"
#include "mail/ui/MailRuleEditDialog.h"
#include "mail/ui/MailRuleRunNow.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailRule.h"

using namespace ZelkTest;

// The rule editor: a rule made from a message, the name that follows the first condition, the
// action codes each used once, and the checks at save.
namespace
{
// Ids of texts that the fixture's test language fills. The lists are split at "|" and a position
// in them counts: in ChecksText "has" is check 0 and "is" is check 2.
constexpr int ChecksText = 6603, ActionsText = 6605, ContactChecksText = 6615, SizeChecksText = 6626,
              BadSizeText = 6627;

class MailRuleEditDialogTest : public ::testing::Test
{
protected:
  // The hook records the folder and rule it is given instead of running anything, so the tests can
  // compare the ids after a save.
  void SetUp() override
  {
    Home = AddComposeAccount(Vault.DB(), "Home", {{"Ann", "ann@home.test"}});
    TMailRuleEditDialog::RunOnFolder = [this](TDB&, int32_t idFolder, int32_t idRule) {
      RunFolder = idFolder;
      RunRule = idRule;
    };
  }
  void TearDown() override
  {
    // Both hooks are static and outlive the test, while their lambdas hold the fixture or a local
    // counter. Left in place, they would point at destroyed objects in the next test.
    TMailRuleEditDialog::RunOnFolder = nullptr;
    TMailRuleEditDialog::EditHeaders = nullptr;
  }

  // The editor on a new rule, or on the stored one, built as it is shown.
  std::unique_ptr<TMailRuleEditDialog> Open(int32_t idRule = 0, int32_t idFolder = 0)
  {
    auto Rules = std::make_unique<TMailRuleList>(Vault.DB());
    Rules->LoadAll();
    // Rule points into the list, so it is fetched before the list moves into the dialog. Moving
    // the unique_ptr leaves the list object where it is, and the pointer stays good.
    TMailRule* Rule = idRule ? Rules->FindRule(idRule) : Rules->AddNew();
    // LoadAll() is followed by a separate load of conditions and actions for a stored rule; a new
    // one has none to fetch.
    if (idRule)
      Rule->LoadCondActions();
    auto Dialog = std::make_unique<TMailRuleEditDialog>(nullptr, Vault.DB(), Rule, std::move(Rules), idFolder);
    // The unique_ptr owns the dialog. With the attribute set, a close would delete the dialog and
    // the pointer would then delete it again.
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->FormShow();
    return Dialog;
  }
  std::unique_ptr<TMailRuleEditDialog> OpenFromMessage(int64_t idMessage)
  {
    auto Rules = std::make_unique<TMailRuleList>(Vault.DB());
    Rules->LoadAll();
    TMailRule* Rule = RuleFromMessage(Vault.DB(), *Rules, idMessage);
    EXPECT_NE(Rule, nullptr);
    // The message's folder is passed as well, which is why the run-now box is offered in a dialog
    // opened this way.
    auto Dialog = std::make_unique<TMailRuleEditDialog>(nullptr, Vault.DB(), Rule, std::move(Rules), Home.Inbox);
    Dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    Dialog->FormShow();
    return Dialog;
  }
  // The one stored rule with its conditions and actions.
  std::unique_ptr<TMailRuleList> StoredRules()
  {
    // Reads into a new list rather than the dialog's own, so the checks see what reached the
    // database and not what is still in memory.
    auto Rules = std::make_unique<TMailRuleList>(Vault.DB());
    Rules->LoadAll();
    Rules->LoadCondActions();
    return Rules;
  }
  static void SetField(TMailRuleCondRow& Row, int Field, int Check, const QString& Value)
  {
    // The field goes first because a check index has its meaning within the field: 2 is "is" for a
    // subject but a size check for attachments, and 4 is "known" for a sender.
    Row.FieldCB->setCurrentIndex(Row.FieldCB->findData(Field));
    Row.CheckCB->setCurrentIndex(Check);
    Row.ValueEd->setText(Value);
  }
  static QList<int> Offered(const TMailRuleActionFrame& Frame)
  {
    QList<int> Codes;
    for (int I = 0; I < Frame.ActionsCB->count(); ++I)
      Codes << Frame.ActionsCB->itemData(I).toInt();
    return Codes;
  }

  // An id in the plain list shows as "T" and its number, so a sender field reads "T6001" and the
  // bad size message "T6627". The other ids give whole lists.
  TTestLanguage Language{{6001, 6002, 6006, 6010, 6402, 1902, 2304, BadSizeText},
                         {{ChecksText, "has|lacks|is|isnt"},
                          {ActionsText, "move|copy|del|read|tags|prefix|prio|unread|flag|fwd|save|quiet|cat"},
                          {ContactChecksText, "known|unknown"},
                          {SizeChecksText, "over|under"},
                          {6606, "in|out"},
                          {6607, "all|any"},
                          {865, "p0|p1|p2|p3|p4|p5|p6"}}};
  TModelTestVault Vault;
  TTestPrompt Prompt;
  TComposeAccount Home;
  // Zero means that no run was asked for.
  int32_t RunFolder = 0, RunRule = 0;
};

// The sender is tested by its bare address, without "Bob", using check 0 (has), and the subject
// with check 2 (is). With a second account the Inbox case gains a third condition, holding the
// account's id as text. A message from Sent stays at two conditions even then, and its rule
// applies to outgoing mail.
TEST_F(MailRuleEditDialogTest, ARuleFromAMessageTestsSenderSubjectAndWithSeveralAccountsTheAccount)
{
  const QByteArray Source = "From: Bob <bob@x.test>\r\nSubject: Invoice 7\r\n\r\nbody\r\n";
  const struct
  {
    const char* Name;
    bool SecondAccount;
    bool FromSent;
    int Conditions;
    bool Outgoing;
  } Cases[] = {
    {"one account", false, false, 2, false},
    {"two accounts", true, false, 3, false},
    {"two accounts, from Sent", true, true, 2, true},
  };
  // The second account is added once and stays for the following cases, so the one-account case
  // has to come first in the table.
  bool Work = false;
  for (const auto& Case : Cases)
  {
    if (Case.SecondAccount && !Work)
    {
      AddComposeAccount(Vault.DB(), "Work", {{"Ann", "ann@work.test"}});
      Work = true;
    }
    TMailAccountList Accounts(Vault.DB());
    Accounts.Load(Home.idAccount, true);
    const int32_t Folder = Case.FromSent ? Accounts.Get(0)->GetSpecialFolders(mftSentItems) : Home.Inbox;
    const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Folder, Source);
    TMailRuleList Rules(Vault.DB());
    TMailRule* Rule = RuleFromMessage(Vault.DB(), Rules, id);
    ASSERT_NE(Rule, nullptr) << Case.Name;
    // Stops the test on a wrong count, since the lines below read the conditions by index.
    ASSERT_EQ(Rule->ConditionsCount(), Case.Conditions) << Case.Name;
    EXPECT_EQ(Rule->GetCondition(0)->Field, mrfFrom);
    EXPECT_EQ(Rule->GetCondition(0)->Check, 0);
    EXPECT_EQ(Rule->GetCondition(0)->Text, "bob@x.test");
    EXPECT_EQ(Rule->GetCondition(1)->Field, mrfSubject);
    EXPECT_EQ(Rule->GetCondition(1)->Check, 2);
    EXPECT_EQ(Rule->GetCondition(1)->Text, "Invoice 7");
    if (Case.Conditions == 3)
    {
      EXPECT_EQ(Rule->GetCondition(2)->Field, mrfAccount);
      EXPECT_EQ(Rule->GetCondition(2)->Text, QString::number(Home.idAccount));
    }
    EXPECT_TRUE(Rule->GetApplyAll()) << Case.Name;
    EXPECT_EQ(Rule->GetApplyToOutMessages(), Case.Outgoing) << Case.Name;
  }
}

TEST_F(MailRuleEditDialogTest, TheNameFollowsTheFirstConditionUntilOneIsTyped)
{
  const int64_t id = StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox,
                                         "From: bob@x.test\r\nSubject: Invoice\r\n\r\nbody\r\n");
  auto Dialog = OpenFromMessage(id);
  // The name joins the field's text, the check's text and the value.
  EXPECT_EQ(Dialog->NameEd->text(), "T6001 has bob@x.test");
  TMailRuleCondRow& First = *Dialog->CondRows().front();
  SetField(First, mrfSubject, 2, "Invoice 9");
  EXPECT_EQ(Dialog->NameEd->text(), "T1902 is Invoice 9");
  // A contact check has no value: the name ends with the check.
  SetField(First, mrfFrom, 4, "ignored");
  EXPECT_EQ(Dialog->NameEd->text(), "T6001 known");
  // Real key events count as the user's edit, which setText() would not: QLineEdit emits
  // textEdited only for the former. From here on the name keeps its text, whatever the condition
  // becomes.
  QTest::keyClicks(Dialog->NameEd, "!");
  SetField(First, mrfSubject, 0, "Other");
  EXPECT_EQ(Dialog->NameEd->text(), "T6001 known!");
  EXPECT_TRUE(Dialog->RunNowCB->isVisibleTo(Dialog.get()));
}

TEST_F(MailRuleEditDialogTest, EachActionCodeIsOfferedToOneRowAndThePlusButtonsStopWhenAllAreUsed)
{
  auto Dialog = Open();
  const int Codes = int(TMailRuleActionFrame::ListedCodes().size());
  ASSERT_EQ(Codes, 13);
  // From position 10 on, the listed order differs from the numeric one, so a position there cannot
  // be used as a code.
  EXPECT_EQ(TMailRuleActionFrame::ListedCodes().mid(10), QList<int>({10, 12, 11}));
  // Each click on the last row's plus button adds a row, until no free code is left and the call
  // returns a negative number.
  while (Dialog->GetNextFreeActionId() >= 0)
    Dialog->ActionFrames().back()->AddBtn->click();
  ASSERT_EQ(int(Dialog->ActionFrames().size()), Codes);
  for (const TMailRuleActionFrame* Frame : Dialog->ActionFrames())
  {
    EXPECT_FALSE(Frame->AddBtn->isEnabled());
    EXPECT_EQ(Offered(*Frame), QList<int>({Frame->Action()})) << "a used code shows in its own row only";
  }
  // The fourth row holds code 3, so deleting it frees that code for the others.
  Dialog->ActionFrames()[3]->DelBtn->click();
  // Deferred deletions otherwise wait for an event loop, which this test does not run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(int(Dialog->ActionFrames().size()), Codes - 1);
  for (const TMailRuleActionFrame* Frame : Dialog->ActionFrames())
  {
    EXPECT_TRUE(Frame->AddBtn->isEnabled());
    EXPECT_TRUE(Offered(*Frame).contains(3)) << "the freed code is offered again";
  }
  Dialog->ActionFrames().front()->AddBtn->click();
  // Only code 3 is free, so the new row at the end has to take it.
  EXPECT_EQ(Dialog->ActionFrames().back()->Action(), 3);
}

TEST_F(MailRuleEditDialogTest, SavingChecksTheSizesAndDropsIncompleteActions)
{
  const struct
  {
    const char* Name;
    int Field, Check;
    const char* Value;
    int Action;
    const char* ActionText;
    bool OKEnabled, Saved;
    const char* StoredText;
    int StoredActions;
  } Cases[] = {
    {"a size that is no number", mrfAttachments, 2, "abc", mraSetRead, "", true, false, "", 0},
    {"a negative size", mrfAttachments, 3, "-1", mraSetRead, "", true, false, "", 0},
    {"an empty size counts for OK but fails at save", mrfAttachments, 2, "", mraSetRead, "", true, false, "", 0},
    {"a size in kilobytes", mrfAttachments, 2, " 12 ", mraSetRead, "", true, true, "12", 1},
    {"a forward to two addresses", mrfSubject, 0, "x", mraForward, "a@x.test;b@y.test", true, true, "x", 1},
    {"a forward with a broken address is dropped", mrfSubject, 0, "x", mraForward, "a@x.test;b@", false, true, "x",
     0},
    {"an empty prefix is dropped", mrfSubject, 0, "x", mraSubjectPrefix, "", false, true, "x", 0},
  };
  for (const auto& Case : Cases)
  {
    // Each case starts without stored rules, so a count of 0 or 1 speaks for that case alone.
    Vault.DB().ExecWriteSQL(1, "delete from MailRuleView", false);
    Prompt.Messages.clear();
    auto Dialog = Open();
    SetField(*Dialog->CondRows().front(), Case.Field, Case.Check, Case.Value);
    TMailRuleActionFrame& Frame = *Dialog->ActionFrames().front();
    TMailRuleAction Action;
    Action.Action = Case.Action;
    Frame.SetAction(Action);
    // The text is set after SetAction(), whose action carries none.
    Frame.TextEd->setText(Case.ActionText);
    Dialog->OnChange();
    EXPECT_EQ(Dialog->OKBtn->isEnabled(), Case.OKEnabled) << Case.Name;
    // Calling the handler directly gets past a disabled button. The broken forward and the empty
    // prefix therefore still reach the save, which stores the rule with no actions.
    EXPECT_EQ(Dialog->OKBtnClick(), Case.Saved) << Case.Name;
    auto Rules = StoredRules();
    if (!Case.Saved)
    {
      EXPECT_EQ(Prompt.Messages, QStringList("T6627")) << Case.Name;
      EXPECT_EQ(Rules->Count(), 0) << Case.Name << ": nothing is stored";
      continue;
    }
    EXPECT_TRUE(Prompt.Messages.isEmpty()) << Case.Name;
    ASSERT_EQ(Rules->Count(), 1) << Case.Name;
    // The size typed as " 12 " is stored trimmed, as "12".
    EXPECT_EQ(Rules->Get(0)->GetCondition(0)->Text, Case.StoredText) << Case.Name;
    EXPECT_EQ(Rules->Get(0)->ActionsCount(), Case.StoredActions) << Case.Name;
  }
}

TEST_F(MailRuleEditDialogTest, ACustomHeaderIsStoredWithItsValueAndShownAgainUnderItsName)
{
  StoreParam(Vault.DB(), "MailHeaders", "X-Old");
  // The header list's editor adds X-Foo and chooses it.
  int Edits = 0;
  // Takes the place of the header list's editor. Returning true accepts the changed list, and
  // Index tells which header was chosen.
  TMailRuleEditDialog::EditHeaders = [&Edits](QWidget*, QStringList& Headers, int& Index) {
    ++Edits;
    Headers << "X-Foo";
    Index = int(Headers.size()) - 1;
    return true;
  };
  {
    auto Dialog = Open();
    TMailRuleCondRow& Row = *Dialog->CondRows().front();
    Dialog->OnCondFieldDropDown(Row);
    // Seven entries come first, at 0 to 6; the command sits at 7 with data -1, and the indented
    // headers start at 8.
    EXPECT_EQ(Row.FieldCB->findText("   X-Old"), 8) << "the stored headers follow the command";
    EXPECT_EQ(Row.FieldCB->itemData(7).toInt(), -1);
    Row.FieldCB->setCurrentIndex(7);
    // Selecting the command opens nothing by itself in this sequence; the list's closing is what
    // acts on the selection. The new header is then saved with the old one, a line for each, and
    // shown without an indent.
    Dialog->OnCondFieldCloseUp(Row);
    EXPECT_EQ(Edits, 1);
    EXPECT_EQ(Row.FieldCB->count(), 8);
    EXPECT_EQ(Row.FieldCB->currentText(), "X-Foo");
    EXPECT_EQ(LoadParam(Vault.DB(), "MailHeaders"), "X-Old\r\nX-Foo");
    Row.ValueEd->setText("bar");
    TMailRuleAction Read;
    Read.Action = mraSetRead;
    Dialog->ActionFrames().front()->SetAction(Read);
    ASSERT_TRUE(Dialog->OKBtnClick());
  }
  auto Rules = StoredRules();
  ASSERT_EQ(Rules->Count(), 1);
  EXPECT_EQ(Rules->Get(0)->GetCondition(0)->Field, mrfCustomHeader);
  // Header name and value share the condition's one text field, joined by this separator, and are
  // split again when the rule is reopened.
  EXPECT_EQ(Rules->Get(0)->GetCondition(0)->Text, "X-Foo&!&!&bar");

  auto Again = Open(Rules->Get(0)->GetidRule());
  TMailRuleCondRow& Row = *Again->CondRows().front();
  EXPECT_EQ(Row.FieldCB->currentText(), "X-Foo");
  EXPECT_EQ(Row.ValueEd->text(), "bar");
  // Choosing a stored header from the list: only that one stays, without its indent.
  Again->OnCondFieldDropDown(Row);
  Row.FieldCB->setCurrentIndex(Row.FieldCB->findText("   X-Old"));
  Again->OnCondFieldCloseUp(Row);
  // Still one edit: picking a stored header does not open the editor.
  EXPECT_EQ(Edits, 1);
  EXPECT_EQ(Row.FieldCB->count(), 8);
  EXPECT_EQ(Row.FieldCB->currentText(), "X-Old");
  EXPECT_EQ(Row.HeaderName(), "X-Old");
}

TEST_F(MailRuleEditDialogTest, RunNowIsOfferedForTheMessagesFolderAndRunsTheSavedRule)
{
  const struct
  {
    const char* Name;
    int32_t idFolder;
    bool Offered;
    bool Tick;
    // Holds the folder the run should get, or 0 where none should start.
    int32_t Runs;
  } Cases[] = {
    {"no folder", 0, false, true, 0},
    {"the folder, not ticked", Home.Inbox, true, false, 0},
    {"the folder, ticked", Home.Inbox, true, true, Home.Inbox},
    {"the default account's Inbox", -1, true, true, Home.Inbox},
  };
  for (const auto& Case : Cases)
  {
    RunFolder = RunRule = 0;
    auto Dialog = Open(0, Case.idFolder);
    // isVisibleTo() asks whether the box would show within its dialog, so the answer does not
    // depend on the dialog being on screen.
    EXPECT_EQ(Dialog->RunNowCB->isVisibleTo(Dialog.get()), Case.Offered) << Case.Name;
    EXPECT_FALSE(Dialog->FoldersCB->isEnabled()) << Case.Name << ": only once ticked";
    // In the case without a folder this ticks a box that is not offered, and saving must still
    // start no run.
    Dialog->RunNowCB->setChecked(Case.Tick);
    EXPECT_EQ(Dialog->FoldersCB->isEnabled(), Case.Tick) << Case.Name;
    SetField(*Dialog->CondRows().front(), mrfSubject, 0, "Invoice");
    ASSERT_TRUE(Dialog->OKBtnClick()) << Case.Name;
    EXPECT_EQ(RunFolder, Case.Runs) << Case.Name;
    if (Case.Runs)
    {
      EXPECT_EQ(RunRule, Dialog->Rule()->GetidRule()) << Case.Name;
    }
  }
}
}  // namespace

namespace
{
// Run now: the saved rule runs on a worker of its own while its progress shows, and the window
// hears the result once the server's side is queued.
TEST_F(MailRuleEditDialogTest, RunNowMovesTheMatchesOnAWorkerWithItsProgressShown)
{
  // Two of the three subjects contain "Invoice", which gives the expected match count of 2.
  for (const char* Subject : {"Invoice 1", "Hello", "Invoice 2"})
    StoreComposeMessage(Vault.DB(), Home.idAccount, Home.Inbox,
                        QByteArray("From: shop@x.test\r\nSubject: ") + Subject + "\r\n\r\nText\r\n");
  TMailAccountList Accounts(Vault.DB());
  Accounts.Load(Home.idAccount, true);
  const int32_t Trash = Accounts.Get(0)->GetSpecialFolders(mftDeletedItems);
  TMailRuleList Rules(Vault.DB());
  TMailRule* Rule = Rules.AddNew();
  Rule->SetName("Invoices");
  TMailRuleCondition* Condition = Rule->AddNewCondition();
  Condition->Field = mrfSubject;
  Condition->Text = "Invoice";
  Rule->AddNewAction()->Action = mraDelete;
  Rule->Store(false);
  Rule->StoreCondActions(false);

  const struct
  {
    const char* Name;
    int32_t idRule;
    bool Ran;
    int Matched;
  } Cases[] = {{"a rule that is gone", 12345, false, 0}, {"the saved rule", Rule->GetidRule(), true, 2}};
  // The missing rule goes first: it must report that it did not run and leave the three messages
  // for the real one.
  for (const auto& Case : Cases)
  {
    std::optional<TRuleFolderRunResult> Finished;
    TMailRuleRunNow* Run = RunMailRuleNow(nullptr, Vault.DB(), Case.idRule, Home.Inbox);
    ASSERT_TRUE(Run->Progress()) << Case.Name;
    EXPECT_TRUE(Run->Progress()->isVisible()) << Case.Name;
    // The result is awaited below by processing events, and none are processed between the start
    // and this connection.
    QObject::connect(Run, &TMailRuleRunNow::Finished, [&Finished](const TRuleFolderRunResult& Result) { Finished = Result; });
    ASSERT_TRUE(QTest::qWaitFor([&Finished] { return Finished.has_value(); }, 20000)) << Case.Name;
    EXPECT_EQ(Finished->Ran, Case.Ran) << Case.Name;
    EXPECT_EQ(Finished->Matched, Case.Matched) << Case.Name;
  }
  // The delete action moves the matches to the deleted items folder; only "Hello" remains in the
  // Inbox.
  EXPECT_EQ(StoredInFolder(Vault.DB(), Trash), 2);
  EXPECT_EQ(StoredInFolder(Vault.DB(), Home.Inbox), 1);
  EXPECT_TRUE(Prompt.Messages.isEmpty());
}
}  // namespace
