/*
 * Finds out whether the participants of a changed or cancelled meeting should be told, and sends
 * the cancellations. The checks judge from the stored item and the status of its participants
 * whether there is somebody to tell; Decide then takes the remembered answer for events or to-dos,
 * or prompts. A Yes to a cancellation leads through a copied participant list to the installed
 * sender or to SendTasksByEMail, while CheckAndAskForUpdate just hands the answer back to its
 * caller. The two hooks live in function-local statics shared by the whole process, so a
 * replacement counts from the next call on.
 */
#include "services/sendmail/MeetingInvites.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "model/mail/MailContacts.h"
#include "model/mail/MailText.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "services/sendmail/SendMail.h"

namespace
{
constexpr int InviteQuestionsText = /*lang*/ 948;

TCancelSender& Sender()
{
  static TCancelSender Installed;
  return Installed;
}

TCanSendMail& CanSend()
{
  static TCanSendMail Installed;
  return Installed;
}

bool CanSendMail(TDB& DB)
{
  return CanSend() ? CanSend()(DB) : IsMailAccountPresent(DB, true);
}

bool Invited(const TParticipant& P)
{
  return (P.FStatus == tpsNeedsAction && P.FInviteSent) || P.FStatus == tpsAccepted || P.FStatus == tpsTentative;
}

// Hands out a reference to the global itself, so that Decide can store an answer through it; an
// item that is no TToDo uses the answer for events.
int& Remembered(TBaseTask& Item)
{
  return dynamic_cast<TToDo*>(&Item) ? SendToDoInvites : SendEventInvites;
}

// The remembered answer of the item's kind, else the user's (Piece 2: cancellation, 3: update).
bool Decide(TBaseTask& Item, int Piece)
{
  int& Answer = Remembered(Item);
  if (Answer != 0)
    return Answer > 0;
  // Without a prompt installed the answer is No, and it is not remembered.
  IPrompt* Prompt = GetPrompt();
  if (!Prompt)
    return false;
  bool Show = true;
  const bool Yes =
    Prompt->ShowMessage(QString(), FormatText(GetLangSubStr(InviteQuestionsText, Piece), {Item.GetTitle()}), Show);
  // A cleared Show turns this answer, Yes or No alike, into the remembered one, so the next item
  // of the same kind is decided without a prompt.
  if (!Show)
    Answer = Yes ? 1 : -1;
  return Yes;
}
}

void SetCanSendMail(TCanSendMail Value)
{
  CanSend() = std::move(Value);
}

bool MailCanBeSent(TDB& DB)
{
  return CanSendMail(DB);
}

void SetCancelSender(TCancelSender Value)
{
  Sender() = std::move(Value);
}

bool CheckTaskInvited(TBaseTask* Item, bool All)
{
  if (!Item || !Item->GetIsStored())
    return false;
  TParticipantList& Participants = Item->GetParticipants();
  if (All && Participants.Count() > 0)
    return true;
  for (int I = 0; I < Participants.Count(); ++I)
    if (Invited(*Participants.Items(I)))
      return true;
  return false;
}

// Wider than Invited: a participant who declined after an invitation was sent counts here, and so
// does one with status tpsNeedsAction whose invitation has not gone out yet.
bool CheckNeedInviteUpdate(TBaseTask* Item)
{
  if (!Item || !Item->GetIsStored() || !CanSendMail(Item->GetDB()))
    return false;
  TParticipantList& Participants = Item->GetParticipants();
  for (int I = 0; I < Participants.Count(); ++I)
    if (Participants.Items(I)->FInviteSent || Participants.Items(I)->FStatus == tpsNeedsAction)
      return true;
  return false;
}

bool CheckAndCancelTask(TBaseTask& Item, bool NoAsk, bool Occurrence)
{
  if (!CheckTaskInvited(&Item, false))
    return true;
  // Holds copies of the invited participants alone, so somebody who declined is not among the
  // recipients of the cancellation.
  TParticipantList Cancel(nullptr);
  TParticipantList& Participants = Item.GetParticipants();
  for (int I = 0; I < Participants.Count(); ++I)
    if (Invited(*Participants.Items(I)))
      Cancel.AddNew()->Assign(*Participants.Items(I), false);
  bool Yes = false;
  if (Cancel.Count() > 0)
  {
    const int Answer = Remembered(Item);
    // A remembered answer outranks NoAsk: with -1 nothing is sent even if NoAsk is true. The
    // prompt is reached just with answer 0 and NoAsk false.
    Yes = Answer != 0 ? Answer > 0 : NoAsk || Decide(Item, 2);
  }
  if (Yes)
  {
    if (Sender())
      Sender()(Item.GetDB(), QString::number(Item.GetidItem()), Cancel.AsText(), Occurrence, Cancel);
    else
      SendTasksByEMail(Item.GetDB(), QString::number(Item.GetidItem()), Cancel.AsText(), true, Occurrence, &Cancel);
  }
  return true;
}

bool CheckAndCancelTasks(TBaseTaskList& List)
{
  for (int I = List.Count() - 1; I >= 0; --I)
  {
    TBaseTask& Item = *List.Items(I);
    // The question is settled here, so the call below passes NoAsk as true; otherwise the user
    // would be asked twice about one item.
    if (CheckTaskInvited(&Item, false) && Decide(Item, 2))
      CheckAndCancelTask(Item, true, false);
  }
  return true;
}

bool CheckAndCancelTasksByIDs(TDB& DB, const QString& IDs)
{
  TTaskList Events(DB);
  Events.Load(IDs);
  TToDoList ToDos(DB);
  ToDos.Load(IDs);
  // As one list of the events followed by the to-dos, walked from its end.
  const bool ToDosDone = CheckAndCancelTasks(ToDos);
  return CheckAndCancelTasks(Events) && ToDosDone;
}

int CheckAndAskForUpdate(TBaseTask* Item, bool Cancel)
{
  if (!Item || !Item->GetIsStored() || !CanSendMail(Item->GetDB()) || MailContacts::IsOrganizedNotByMe(*Item))
    return -1;
  if (Cancel ? !CheckTaskInvited(Item, false) : !CheckNeedInviteUpdate(Item))
    return -1;
  return Decide(*Item, Cancel ? 2 : 3) ? IDYES : IDNO;
}

void PrepareTaskToUpdateInvite(TBaseTask& Item, bool OnlyInvited, QString& Recipients)
{
  TParticipantList& Participants = Item.GetParticipants();
  for (int I = 0; I < Participants.Count(); ++I)
  {
    TParticipant& P = *Participants.Items(I);
    if (OnlyInvited && !Invited(P))
      continue;
    if (!Recipients.isEmpty())
      Recipients += u',';
    // The comma separates recipients, so one inside a name would split the entry: "Doe, Jane"
    // becomes "Doe Jane".
    const QString Name = QString(P.FName).remove(u',');
    Recipients += Name.trimmed().isEmpty() ? P.FEmail : Name + QStringLiteral(" <") + P.FEmail + u'>';
    if (!OnlyInvited)
    {
      P.SetInviteSent(true);
      P.SetInviteAsked(true);
    }
  }
}
