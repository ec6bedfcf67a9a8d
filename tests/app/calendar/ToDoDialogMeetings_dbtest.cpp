/*
 * Follows the saving and deleting of to-dos with participants through to the mails, marks and
 * links that result. RecordMails and RecordReplies put recorders in place of real sending, so
 * FSent lists what would have gone out. A test sets its recorder, changes participants through
 * ParticBox, runs OK or Delete, and compares FSent with the rows in the vault. Answers have to be
 * set before the step that asks: ShowMessageAnswers serves the invitation question, MessageAnswers
 * the reply question.
 */
#include "ToDoDialogFixture.h"

#include "app/calendar/ParticipantsBox.h"
#include "app/calendar/TaskDialog.h"
#include "model/items/ItemURL.h"
#include "model/items/Link.h"
#include "model/mail/MailAccount.h"
#include "model/types/Contact.h"
#include "model/types/ContactList.h"
#include "model/types/Participant.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

// What saving or deleting a to-do with participants owes them: invitations and cancellations
// when the user organises it, replies when someone else does, and the links to the
// participants who are contacts.
namespace
{
constexpr int DeleteAndCancelText = 949;

class ToDoMeetingsTest : public ToDoDialogTest
{
protected:
  // A stored to-do organised by someone else, with the user's two addresses and a guest among
  // its participants, each with the status given.
  int64_t StoreInvitation(TParticipantStatus mine, TParticipantStatus other)
  {
    TToDoList toDos(DB());
    TToDo* toDo = toDos.AddNew();
    toDo->SetTitle("Review");
    // An organizer other than the user makes a save lead to replies instead of invitations.
    toDo->SetOrganizerEMail("chair@example.com");
    for (const auto& [address, status] : {std::pair{"me@example.com", mine}, std::pair{"other@example.com", other},
                                          std::pair{"guest@example.com", tpsAccepted}})
    {
      TParticipant* participant = toDo->GetParticipants().AddNew();
      participant->SetEmail(address);
      participant->SetName(address);
      participant->SetStatus(status);
    }
    toDo->Store(false);
    return toDo->GetidItem();
  }
  // Counts the participants marked as mailed in the vault, not in the dialog's copy of the to-do.
  int Sent(int64_t id)
  {
    return DB().ReadFieldAsInteger(
      QStringLiteral("select count(*) from ParticipantView where idItem=%1 and sent=1").arg(id));
  }
  // ParticStatusChanged wants a position in the list, so the address is looked up first. The
  // comparison is exact, letter case included, and an address not in the list changes nothing.
  static void SetStatus(TToDoDialog& dialog, const QString& address, TParticipantStatus status)
  {
    TParticipantList& participants = dialog.ToDo().GetParticipants();
    for (int i = 0; i < participants.Count(); ++i)
      if (participants.Items(i)->FEmail == address)
        dialog.ParticBox->ParticStatusChanged(i, status);
  }
};
}  // namespace

TEST_F(ToDoMeetingsTest, InvitationsGoOutOnceTheToDoIsStoredAndAreMarkedOnlyWhenHandedOver)
{
  RecordMails();
  // The mails count as handed over when the user is neither offline nor let down by the sender.
  // That one flag decides the expected mail, the marks and whether the second save asks.
  const struct
  {
    const char* name;
    bool offline;
    bool fail;
    bool handedOver;
  } cases[] = {
    {"handed over", false, false, true},
    {"offline", true, false, false},
    {"the sender fails", false, true, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    FSent.clear();
    FPrompt.Messages.clear();
    Params::Mail.Offline = c.offline;
    FSendFails = c.fail;
    QPointer<TToDoDialog> dialog = OpenNew({});
    QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Planning");
    dialog->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
    // The comma inside the quotes must not split this into two participants. The recipients are
    // themselves joined with commas, and there the name appears as Bob Jr. without its own.
    dialog->ParticBox->ParticSelected(nullptr, -1, "\"Bob, Jr.\" <bob@example.org>");
    FPrompt.ShowMessageAnswers = {true};
    ASSERT_TRUE(dialog->OKBtnClick());
    // Calling OKBtnClick directly leaves the window alive, so the id can still be read and the
    // test deletes the window itself.
    const int64_t id = dialog->ToDoId();
    EXPECT_EQ(StoredCount(id), 1) << "stored whatever became of the mails";
    // One mail goes to both, and the participant added last is named first: Bob, then Ann.
    EXPECT_EQ(FSent, c.handedOver ? QStringList{"Bob Jr. <bob@example.org>,Ann <ann@example.org>"} : QStringList());
    EXPECT_EQ(Sent(id), c.handedOver ? 2 : 0);
    delete dialog.data();

    // Opened again and saved unchanged: asked again unless the invitations went out.
    FSendFails = false;
    // Both obstacles are lifted before reopening, so only the stored marks decide about the
    // question: two marks give 0 questions, none gives 1.
    Params::Mail.Offline = false;
    FPrompt.Messages.clear();
    QPointer<TToDoDialog> again = Open(id);
    FPrompt.ShowMessageAnswers = {false};
    ASSERT_TRUE(again->OKBtnClick());
    EXPECT_EQ(FPrompt.Messages.size(), c.handedOver ? 0 : 1);
    delete again.data();
  }
}

TEST_F(ToDoMeetingsTest, AnInviteeTakenOffIsMailedACancellationAndTheOthersTheChangeWithTheNextSave)
{
  RecordMails();
  QPointer<TToDoDialog> dialog = OpenNew({});
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Planning");
  dialog->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
  dialog->ParticBox->ParticSelected(nullptr, -1, "Bob <bob@example.org>");
  FPrompt.ShowMessageAnswers = {true};
  ASSERT_TRUE(dialog->OKBtnClick());
  const int64_t id = dialog->ToDoId();
  delete dialog.data();

  // Drops the first invitation, so that what follows comes from the second save alone.
  FSent.clear();
  QPointer<TToDoDialog> again = Open(id);
  TParticipantList& participants = again->ToDo().GetParticipants();
  ASSERT_EQ(participants.Count(), 2);
  // Bob is looked up by address, so the test does not depend on the order of the rows. With
  // exactly two participants, not being at 0 means being at 1.
  again->ParticBox->ParticRemoveClicked(participants.Items(0)->FEmail == "bob@example.org" ? 0 : 1);
  FPrompt.ShowMessageAnswers = {true};
  ASSERT_TRUE(again->OKBtnClick());
  // The change goes to Ann as a changed invitation, after Bob's cancellation.
  EXPECT_EQ(FSent, (QStringList{"cancel bob@example.org", "Ann <ann@example.org>"}));
  EXPECT_EQ(DB().ReadFieldAsInteger(QStringLiteral("select count(*) from ParticipantView where idItem=%1").arg(id)),
            1);
}

TEST_F(ToDoMeetingsTest, TheUsersRepliesGoToTheOrganizerAndDecliningOnEveryAddressDeletesTheToDo)
{
  RecordReplies();
  // When answering an invitation both addresses reply without a question, even the one still
  // tentative: 2 replies. Otherwise the user is asked, and an address left as it was sends
  // nothing, so one decline gives 1 reply. The to-do goes only if both addresses decline and the
  // replies are sent; with No it stays although both declined.
  const struct
  {
    const char* name;
    bool invitation;  // opened to answer a received invitation
    TParticipantStatus loaded;
    TParticipantStatus chosenMine, chosenOther;
    int answer;  // to the reply question; 0: not asked
    int replies;
    bool deleted;
  } cases[] = {
    {"tentative to accepted, answering an invitation", true, tpsTentative, tpsAccepted, tpsTentative, 0, 2, false},
    {"both declined", false, tpsNeedsAction, tpsDeclined, tpsDeclined, IDYES, 2, true},
    {"one declined", false, tpsNeedsAction, tpsDeclined, tpsNeedsAction, IDYES, 1, false},
    {"both declined, not sent", false, tpsNeedsAction, tpsDeclined, tpsDeclined, IDNO, 0, false},
    {"both declined, cancelled", false, tpsNeedsAction, tpsDeclined, tpsDeclined, IDCANCEL, 0, false},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    FSent.clear();
    FPrompt.Messages.clear();
    // A new to-do per case, since a case may delete its own or change the statuses in it.
    const int64_t id = StoreInvitation(c.loaded, c.loaded);
    TToDoDialogOpen open;
    open.idToDo = id;
    open.Invitation = c.invitation;
    QPointer<TToDoDialog> dialog = OpenNew(open);
    ASSERT_EQ(dialog->MyPartStatuses().size(), 2);
    SetStatus(*dialog, "me@example.com", c.chosenMine);
    SetStatus(*dialog, "other@example.com", c.chosenOther);
    // A 0 is set even where no question is expected; the next case replaces the whole list, so it
    // cannot carry over.
    FPrompt.MessageAnswers = {c.answer};
    // Cancel is the one answer that makes the save report failure; No still saves.
    EXPECT_EQ(dialog->OKBtnClick(), c.answer != IDCANCEL);
    EXPECT_EQ(FPrompt.Messages.size(), c.answer ? 1 : 0);
    EXPECT_EQ(FSent.size(), c.replies) << FSent.join("; ").toStdString();
    for (const QString& reply : FSent)
      EXPECT_TRUE(reply.startsWith("chair@example.com")) << reply.toStdString();
    EXPECT_EQ(StoredCount(id), c.deleted ? 0 : 1);
    if (c.answer == IDCANCEL)
    {
      // The dialog's to-do already holds the declined statuses here, so the vault is asked whether
      // they stayed out of it.
      EXPECT_EQ(DB().ReadFieldAsInteger(
                  QStringLiteral("select count(*) from ParticipantView where idItem=%1 and Status=%2").arg(id).arg(
                    static_cast<int>(tpsDeclined))),
                0)
        << "nothing written";
    }
    delete dialog.data();
  }
}

TEST_F(ToDoMeetingsTest, ParticipantsWhoAreContactsAreLinkedToTheToDoOnce)
{
  TContactList contacts(DB());
  TContact* ann = contacts.AddNew();
  ann->SetFullName("Ann Lee");
  // The capitals differ from the participant's address below, so the link also shows that letter
  // case does not matter.
  ann->SetFieldByID(5, "Ann@Example.org");
  ann->Store(false);
  const int64_t id = StoreToDo();
  // The first save adds Ann and a stranger without a contact, the second changes just the title.
  // Two participants and two saves must still leave one link, Ann's.
  for (int save = 0; save < 2; ++save)
  {
    QPointer<TToDoDialog> dialog = Open(id);
    if (save == 0)
    {
      dialog->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
      dialog->ParticBox->ParticSelected(nullptr, -1, "Stranger <who@example.org>");
    }
    else
      QTest::keyClicks(dialog->TitleEd->RichViewEdit, " again");
    ASSERT_TRUE(dialog->OKBtnClick());
    delete dialog.data();
  }
  TToDoList toDos(DB());
  toDos.Load(QString::number(id));
  ASSERT_EQ(toDos.Count(), 1);
  TLinkList& links = toDos.Items(0)->GetNonTextLinks();
  links.Load();
  ASSERT_EQ(links.Count(), 1);
  EXPECT_TRUE(links[0]->GetLink().endsWith(QStringLiteral("/contacts/%1").arg(ann->GetidItem())));
}

TEST_F(ToDoMeetingsTest, AToDoSavedWithOKIsTheOneTheRelatedItemsPanelLinks)
{
  // This value outlives a dialog, so it is emptied to make sure the link found later comes from
  // this save.
  LastStoredItemLink.clear();
  QPointer<TToDoDialog> dialog = OpenNew({});
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Call back");
  // Unlike a direct call of OKBtnClick, a click on the button also closes and deletes the window.
  dialog->OKBtn->click();
  Settle();
  ASSERT_TRUE(dialog.isNull());
  // The window can no longer give the id. In this test's new vault the highest id is the to-do
  // just saved.
  const int64_t id = DB().ReadFieldAsInt64("select max(idToDo) from ToDos");
  EXPECT_EQ(LastStoredItemLink, GetItemLink(DB(), itToDo, id, 0));
}

TEST_F(ToDoMeetingsTest, DeletingAnInvitedToDoSaysSoAndOffersTheCancellation)
{
  RecordMails();
  QPointer<TToDoDialog> dialog = OpenNew({});
  QTest::keyClicks(dialog->TitleEd->RichViewEdit, "Planning");
  dialog->ParticBox->ParticSelected(nullptr, -1, "Ann <ann@example.org>");
  FPrompt.ShowMessageAnswers = {true};
  ASSERT_TRUE(dialog->OKBtnClick());
  const int64_t id = dialog->ToDoId();
  delete dialog.data();
  const int64_t plain = StoreToDo();

  // Set before the dialogs open so that their captions come from it; text number 13 then reads
  // "T13".
  TTestLanguage language{13, DeleteAndCancelText};
  EXPECT_EQ(Open(plain)->DeleteBtn->text(), "T13");
  QPointer<TToDoDialog> invited = Open(id);
  EXPECT_EQ(invited->DeleteBtn->text(), QStringLiteral("T%1").arg(DeleteAndCancelText));
  // Notes the recipients just as they are passed, so the name is expected along with the address.
  SetCancelSender([this](TDB&, const QString&, const QString& recipients, bool, TParticipantList&) {
    FSent << "cancel " + recipients;
  });
  FSent.clear();
  // Both kinds of question get their yes in advance, because they come up while click() is
  // running.
  FPrompt.MessageAnswers = {IDYES};
  FPrompt.ShowMessageAnswers = {true};
  invited->DeleteBtn->click();
  Settle();
  EXPECT_TRUE(invited.isNull());
  EXPECT_EQ(StoredCount(id), 0);
  EXPECT_EQ(FSent, QStringList{"cancel Ann <ann@example.org>"});
}
