/*
 * Works out which mails a save owes, asks the user, and sends them once the item is stored. Ask
 * goes through AskReplies when someone else organises and through AskInvitations otherwise, and
 * leaves the outcome in Replies, Mail, Refused and Recipients for the send methods. The list of
 * removed participants is shared with the caller and must outlive this object; SendMails empties
 * it once the cancellations are handed over. StorePendingCancellations therefore has to run after
 * SendMails, so that it writes just what is still owed.
 */
#include "app/calendar/MeetingSave.h"

#include "app/shell/ModuleHost.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "model/items/Link.h"
#include "model/items/ParamStore.h"
#include "model/mail/MailContacts.h"
#include "model/types/BaseTask.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/sendmail/SendMail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace
{
constexpr int InviteQuestionsText = /*lang*/ 948;
constexpr int StatusLinesText = /*lang*/ 947;
// The vault's value, per item, of the removed participants still owed a cancellation.
// The name is kept short: the column holds 20 characters, and an encrypted vault's cipher text.
const QString PendingCancellationsParam = QStringLiteral("CancelsDue");
}

TMeetingSave::TMeetingSave(TDB& db, TBaseTask& item, TParticipantList& excluded)
  : FDB(db), FItem(&item), FExcluded(excluded)
{
}

TMeetingSave::TStatuses TMeetingSave::MyStatuses(TDB& db, TBaseTask& item)
{
  TStatuses result;
  const QStringList mine = MailContacts::GetPartEMails(db).split(u',', Qt::SkipEmptyParts);
  TParticipantList& participants = item.GetParticipants();
  for (int i = 0; i < participants.Count(); ++i)
  {
    const QString address = participants.Items(i)->FEmail.toLower();
    if (mine.contains(address))
      result.append({address, participants.Items(i)->FStatus});
  }
  return result;
}

void TMeetingSave::LinkContacts(TDB& db, TBaseTask& item)
{
  TParticipantList& participants = item.GetParticipants();
  if (participants.Count() == 0)
    return;
  QList<int64_t> ids;
  QStringList unknown;
  for (int i = 0; i < participants.Count(); ++i)
  {
    ids << participants.Items(i)->FidContact;
    if (ids.back() == 0)
      unknown << participants.Items(i)->FEmail.trimmed().toLower();
  }
  if (!unknown.isEmpty())
  {
    const QList<int64_t> found = MailContacts::FindContactIDs(db, unknown);
    // One id is taken from found for each zero, in order: with ids 7, 0, 9, 0 the two answers go
    // to the second and fourth places. This needs one id back per address asked; a zero is skipped
    // below.
    for (qsizetype i = 0, next = 0; i < ids.size(); ++i)
      if (ids[i] == 0)
        ids[i] = found[next++];
  }
  TLinkList& links = item.GetNonTextLinks();
  // A list never read would take the new links as all the item has, and drop its others.
  if (item.GetIsStored() && !links.FLoaded && !links.FModified)
    links.Load();
  for (const int64_t id : ids)
  {
    if (id == 0)
      continue;
    // The slash before the number keeps contact 5 from matching a link that ends in 15.
    const QString link = QStringLiteral("/contacts/%1").arg(id);
    bool linked = false;
    for (int i = 0; i < links.Count() && !linked; ++i)
      linked = links[i]->GetLink().endsWith(link);
    if (!linked)
      links.AddNew()->SetLink(link);
  }
}

void TMeetingSave::ResetInvitations(TBaseTask& item)
{
  TParticipantList& participants = item.GetParticipants();
  for (int i = 0; i < participants.Count(); ++i)
  {
    TParticipant& participant = *participants.Items(i);
    // Clearing FInviteAsked is what makes AskInvitations put the question again. Someone who
    // answered without a sent invitation keeps the flags as they are.
    if (participant.FInviteSent || participant.FStatus == tpsNeedsAction)
      participant.FInviteAsked = participant.FInviteSent = false;
  }
}

bool TMeetingSave::Ask(const TStatuses& loaded, bool inviteProcessing, bool changedStored, int& remembered)
{
  // The outcome of an earlier Ask is dropped, so that a save cancelled and tried again sends
  // nothing stale.
  Replies.clear();
  DeclinedEverywhere = false;
  Mail = false;
  Refused = false;
  Recipients.clear();
  if (!MailCanBeSent(FDB))
    return true;
  if (FItem->FOrganizerEMail.isEmpty() && FItem->GetParticipants().Count() > 0)
    FItem->SetOrganizerEMail(MailContacts::GetOrganizerEMail(FDB));
  if (MailContacts::IsOrganizedNotByMe(*FItem))
    return AskReplies(loaded, inviteProcessing);
  return AskInvitations(changedStored, remembered);
}

bool TMeetingSave::AskReplies(const TStatuses& loaded, bool inviteProcessing)
{
  // The user is an attendee: the replies that changed since loading go to the organizer.
  TStatuses changed = loaded;
  int declined = 0;
  TParticipantList& participants = FItem->GetParticipants();
  // The list starts as all the loaded statuses and loses those that did not change. An own address
  // loaded as needing action and now accepted stays, with the new status; one still as loaded, or
  // set back to needing action, is erased. With inviteProcessing, each one matched stays.
  for (int i = participants.Count() - 1; i >= 0; --i)
  {
    const TParticipant& participant = *participants.Items(i);
    const QString address = participant.FEmail.toLower();
    const auto mine =
      std::find_if(changed.begin(), changed.end(), [&](const auto& entry) { return entry.first == address; });
    if (mine == changed.end())
      continue;
    if (participant.FStatus == tpsDeclined)
      ++declined;
    if (inviteProcessing || (participant.FStatus != tpsNeedsAction && participant.FStatus != mine->second))
      mine->second = participant.FStatus;
    else
      changed.erase(mine);
  }
  if (changed.isEmpty())
    return true;
  const int answer = inviteProcessing
                       ? IDYES
                       : PromptMessageBox(FormatText(GetLangSubStr(InviteQuestionsText, 4), {FItem->GetTitle()}),
                                          GetLangSubStr(StatusLinesText, 0), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL)
    return false;
  if (answer != IDYES)
    return true;
  Replies = changed;
  // With two own addresses both must be declined: one of them gives 1 against 2, and the item is
  // kept.
  DeclinedEverywhere = declined > 0 && declined == loaded.size();
  return true;
}

bool TMeetingSave::AskInvitations(bool changedStored, int& remembered)
{
  // The user organises: those not yet asked are invited, after the question.
  TParticipantList& participants = FItem->GetParticipants();
  bool ask = FExcluded.Count() > 0;
  for (int i = 0; i < participants.Count() && !ask; ++i)
    ask = !participants.Items(i)->FInviteAsked;
  if (!ask)
    return true;
  // A kept "never" skips the question and falls into the refusal below. A kept "always" counts
  // only while mail is not offline; otherwise the question is put again.
  if (remembered < 0)
    Mail = false;
  else if (remembered > 0 && !Params::Mail.Offline)
    Mail = true;
  else
  {
    bool show = true;
    IPrompt* prompt = GetPrompt();
    Mail = prompt &&
           prompt->ShowMessage(
             QString(), FormatText(GetLangSubStr(InviteQuestionsText, changedStored ? 1 : 0), {FItem->GetTitle()}), show);
    if (!show)
      remembered = Mail ? 1 : -1;
  }
  if (!Mail)
  {
    // Marking everyone as asked keeps these participants from raising the question at the next
    // save, until ResetInvitations clears the marks. Refused also makes StorePendingCancellations
    // drop the cancellations.
    Refused = true;
    for (int i = 0; i < participants.Count(); ++i)
      participants.Items(i)->FInviteAsked = true;
    return true;
  }
  QStringList list;
  for (int i = 0; i < participants.Count(); ++i)
  {
    const TParticipant& participant = *participants.Items(i);
    if (participant.FInviteAsked || participant.FInviteSent)
      continue;
    // The recipients are joined by commas, so a comma inside a name would split it: "Sales, North"
    // becomes "Sales North <address>". Without a name the bare address is used.
    const QString name = QString(participant.FName).remove(u',').trimmed();
    list << (name.isEmpty() ? participant.FEmail : name + QStringLiteral(" <") + participant.FEmail + u'>');
  }
  Recipients = list.join(u',');
  return true;
}

void TMeetingSave::SendReplies(bool occurrence)
{
  for (const auto& [address, status] : Replies)
    SendUpdatedReply(FDB, address, status, occurrence, FItem->GetidItem(), MailCanBeSent);
}

void TMeetingSave::SendMails(IModuleHost& host, QWidget* window, const TSender& sender, bool occurrence,
                             const QString& logName)
{
  if (!Mail)
    return;
  TParticipantList& participants = FItem->GetParticipants();
  // When this check fails nothing is marked or cleared, so the mails stay due for a later save.
  if (!host.CheckOnline(window))
    return;
  const QString id = QString::number(FItem->GetidItem());
  const auto send = [&](const QString& to, TParticipantList* cancel) {
    if (sender)
      sender(FDB, id, to, occurrence, cancel);
    else
      SendTasksByEMail(FDB, id, to, true, occurrence, cancel);
  };
  try
  {
    // The list is cleared at once, so that if the invitations then fail, the next save does not
    // cancel the same people twice.
    if (FExcluded.Count() > 0)
    {
      QStringList cancelled;
      for (int i = 0; i < FExcluded.Count(); ++i)
        cancelled << FExcluded.Items(i)->FEmail;
      send(cancelled.join(u','), &FExcluded);
      FExcluded.Clear();
    }
    if (!Recipients.isEmpty())
      send(Recipients, nullptr);
  }
  catch (const std::exception& error)
  {
    // The item is stored; its invitations were not handed over and are asked for again.
    LogAdd(QStringLiteral("%1: %2").arg(logName, QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  // Handed over: the invitations are marked and stored with the item.
  for (int i = 0; i < participants.Count(); ++i)
  {
    TParticipant& participant = *participants.Items(i);
    // Those refused earlier, asked but not sent, were left out of Recipients and stay unsent; the
    // newly invited become sent. All end as asked, so none of them raises the question at the next
    // save.
    if (!participant.FInviteAsked && !participant.FInviteSent)
      participant.FInviteSent = true;
    participant.FInviteAsked = true;
  }
  participants.FModified = true;
  participants.Store(false);
}

void TMeetingSave::LoadPendingCancellations(bool& owed)
{
  if (!FItem->GetIsStored())
    return;
  const QJsonArray pending =
    QJsonDocument::fromJson(LoadParam(FDB, PendingCancellationsParam, FItem->GetidItem()).toUtf8()).array();
  // This tells what the vault holds, not what is added below: when all entries are skipped owed
  // stays true, and the next StorePendingCancellations still overwrites the old value.
  owed = !pending.isEmpty();
  const TParticipantList& participants = FItem->GetParticipants();
  for (const QJsonValue& entry : pending)
  {
    const QString address = entry[u"email"].toString().trimmed();
    // Someone added back since is no longer to be cancelled.
    if (address.isEmpty() || participants.FindByAddress(address) || FExcluded.FindByAddress(address))
      continue;
    TParticipant* participant = FExcluded.AddNew();
    participant->SetEmail(address);
    participant->SetName(entry[u"name"].toString());
  }
}

void TMeetingSave::StorePendingCancellations(bool& owed)
{
  // Most saves owe nothing and had nothing owed: the vault is not asked.
  if (!FItem->GetIsStored() || (FExcluded.Count() == 0 && !owed))
    return;
  QJsonArray pending;
  // After a refusal the array stays empty, and the empty text replaces what the vault held.
  if (!Refused)
    for (int i = 0; i < FExcluded.Count(); ++i)
      pending.append(QJsonObject{{QStringLiteral("email"), FExcluded.Items(i)->FEmail},
                                 {QStringLiteral("name"), FExcluded.Items(i)->FName}});
  const QString text =
    pending.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact));
  StoreParam(FDB, PendingCancellationsParam, text, FItem->GetidItem());
  owed = !pending.isEmpty();
}
