#pragma once

#include "model/types/Participant.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <functional>

class IModuleHost;
class QWidget;
class TBaseTask;
class TDB;

// What saving an event or a to-do owes its participants: when someone else organises the
// meeting, the user's changed replies; when the user organises it, the invitations of those not
// yet asked and the cancellations of those taken off. Every question is asked before the item is
// written (Ask); the mails go out once it is stored (SendReplies, SendMails).
class TMeetingSave
{
public:
  using TStatuses = QList<QPair<QString, TParticipantStatus>>;
  // Hands invitations and cancellations over (the item's id, the recipients, only this
  // occurrence, the cancelled participants or none).
  using TSender = std::function<void(TDB& db, const QString& ids, const QString& recipients, bool occurrence,
                                     TParticipantList* cancel)>;

  // excluded: the removed participants who were invited, owed a cancellation.
  TMeetingSave(TDB& db, TBaseTask& item, TParticipantList& excluded);
  // The window replaced its item by a copy (a to-do leaving its series): the mails go for it.
  void SetItem(TBaseTask& item) { FItem = &item; }

  // The user's own addresses (lower-cased) among the item's participants, with their statuses.
  static TStatuses MyStatuses(TDB& db, TBaseTask& item);

  // Every participant who is a contact (by the contact the field offered, else by an enabled
  // field holding the address) is linked to the item, once.
  static void LinkContacts(TDB& db, TBaseTask& item);

  // A stored item changed: the participants who were sent an invitation or never answered are
  // to be asked again.
  static void ResetInvitations(TBaseTask& item);

  // Asks what the save sends. loaded: MyStatuses as the item was opened; inviteProcessing: the
  // editor answers a received invitation, so its replies go without a question; changedStored:
  // a stored item that the window changed; remembered: the run's answer to the invitation
  // question for the item's kind (1 always, -1 never, 0 ask). False when the user cancelled:
  // nothing is to be written then.
  bool Ask(const TStatuses& loaded, bool inviteProcessing, bool changedStored, int& remembered);

  // The user's replies that changed, to be sent to the organizer.
  TStatuses Replies;
  // The user declined on every own address among the participants: the item is to be deleted.
  bool DeclinedEverywhere = false;
  // Invitations and cancellations are to go out; the user refused them.
  bool Mail = false;
  bool Refused = false;
  // "Name <address>" of the participants to invite, joined by ",".
  QString Recipients;

  void SendReplies(bool occurrence);
  // Once the item is stored: the cancellations, then the invitations. The participants count as
  // sent only once the mails were handed over; a failure is told and the question comes back at
  // the next save. logName: the editor's name in the log.
  void SendMails(IModuleHost& host, QWidget* window, const TSender& sender, bool occurrence, const QString& logName);

  // The cancellations the vault keeps for a stored item until they went out: read into the
  // removed participants (but for those added back since), and written back after a save.
  // owed: whether the vault held or holds any, so that most saves do not ask it.
  void LoadPendingCancellations(bool& owed);
  void StorePendingCancellations(bool& owed);

private:
  bool AskReplies(const TStatuses& loaded, bool inviteProcessing);
  bool AskInvitations(bool changedStored, int& remembered);

  TDB& FDB;
  TBaseTask* FItem;
  TParticipantList& FExcluded;
};
