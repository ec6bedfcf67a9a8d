#pragma once

#include <QString>
#include <functional>

class TBaseTask;
class TBaseTaskList;
class TDB;
class TParticipantList;

// Meetings (events and to-dos with participants) whose participants are to hear of a change or a
// cancellation. The user is asked (Yes or No and "do not show again"); a ticked box keeps the
// answer for the item kind for the rest of the run. A participant counts as invited when it
// accepted or answered tentatively, or has not answered and its invitation was sent.

// The remembered answers, for events and for to-dos: 0 ask, 1 always send, -1 never. The event
// and to-do editors read and set them too.
inline int SendEventInvites = 0;
inline int SendToDoInvites = 0;

// How a cancellation goes out (the ids, the recipients, occurrence, the cancelled participants);
// SendTasksByEMail unless replaced.
using TCancelSender = std::function<void(TDB& DB, const QString& IDs, const QString& Recipients, bool Occurrence,
                                         TParticipantList& Cancel)>;
void SetCancelSender(TCancelSender Sender);

// Whether a mail account can send (IsMailAccountPresent for sending unless replaced; never in an
// edition without mail).
using TCanSendMail = std::function<bool(TDB& DB)>;
void SetCanSendMail(TCanSendMail Check);
// Whether a mail account can send, by the check installed.
bool MailCanBeSent(TDB& DB);

// Stored and with a participant (All) or an invited one.
bool CheckTaskInvited(TBaseTask* Item, bool All);
// Stored, a mail account can send, and a participant was sent an invitation or has not answered.
bool CheckNeedInviteUpdate(TBaseTask* Item);
// Offers the cancellation to the invited participants (without asking with NoAsk, unless the
// remembered answer is "never") and sends it. Always true.
bool CheckAndCancelTask(TBaseTask& Item, bool NoAsk, bool Occurrence);
// The same for every item of the list, from the last, each asked once.
bool CheckAndCancelTasks(TBaseTaskList& List);
bool CheckAndCancelTasksByIDs(TDB& DB, const QString& IDs);
// 6 (Yes) or 7 (No) for sending a cancellation (Cancel) or an updated invitation; -1 when there
// is nothing to send, no account can send it, or someone else organises the meeting.
int CheckAndAskForUpdate(TBaseTask* Item, bool Cancel);
// Appends "Name <address>" (commas dropped from the name) or the address of each participant
// (only the invited ones with OnlyInvited) to Recipients, separated by ","; without OnlyInvited
// every participant is marked as sent and asked.
void PrepareTaskToUpdateInvite(TBaseTask& Item, bool OnlyInvited, QString& Recipients);
