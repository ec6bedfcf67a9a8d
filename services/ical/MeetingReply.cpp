/*
 * Takes a mail's calendar attachment and records the answer or cancellation in it on the stored
 * meeting. CheckInvite drives the path: it picks the attachment and the address, ReplyValueFor
 * reads the answer and the meeting's keys from the unfolded lines, MeetingItemID turns the keys
 * into an item id, and ApplyMeetingAnswer changes and stores the item. The message is marked as
 * processed only after the item was changed, so a reply whose meeting is not found stays open for
 * a later check.
 */
#include "services/ical/MeetingReply.h"

#include <QRegularExpression>
#include <memory>

#include "foundation/core/ItemID.h"
#include "foundation/core/LangTexts.h"
#include "foundation/crypto/ContentHash.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/mail/MailAccount.h"
#include "model/mail/Message.h"
#include "model/types/BaseTask.h"
#include "model/types/Participant.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "services/ical/iCalCodecs.h"

namespace
{
constexpr int AnswerHeadingsText = /*lang*/ 6179;
constexpr int CancelledPrefixText = /*lang*/ 6194;
constexpr int CancelledHeadingText = /*lang*/ 6196;

// The handler lives in a function-local static, which is built on first use, so installing it does
// not depend on the order in which globals are initialised.
TToastHandler& Toast()
{
  static TToastHandler Installed;
  return Installed;
}

void ShowToast(const QString& Line)
{
  if (Toast())
    Toast()(Line);
}

// The calendar text of the attachment as unfolded lines.
QStringList CalendarLines(TAttachment& Attachment)
{
  TMemoryStream& Data = Attachment.GetDataStream();
  QStringList Lines = QString::fromUtf8(Data.data()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // The stream belongs to the attachment; it is left at its start for the next reader.
  Data.seek(0);
  // Going upwards joins a line folded several times: each continuation has already taken in those
  // below it when it is added to the line above. Only the one folding blank is cut off; further
  // blanks are part of the text.
  for (qsizetype I = Lines.size() - 1; I >= 1; --I)
    if (Lines[I].startsWith(u' ') || Lines[I].startsWith(u'\t'))
    {
      Lines[I - 1] += Lines[I].mid(1);
      Lines.removeAt(I);
    }
  return Lines;
}

}

void SetMeetingToastHandler(TToastHandler Handler)
{
  Toast() = std::move(Handler);
}

int64_t MeetingItemID(TDB& DB, const QString& UID, const QString& RecurrenceID)
{
  TSyncInfoList Records(DB, stImpiCal);
  Records.Load(1, 1);
  const int Index = Records.IndexOfSyncInfo(false, iCalObj::EventRemoteKey(RecurrenceID, UID));
  if (Index >= 0)
    return Records.Get(Index)->FidLocalRecord;
  // An occurrence without a record of its own must stop here: reading the UID as an id would put
  // an answer about one day on the whole series.
  if (!RecurrenceID.isEmpty())
    return 0;
  bool Ok = false;
  // The whole UID has to be a number: "42" gives item 42, "42@host" gives 0.
  const int64_t ID = UID.trimmed().toLongLong(&Ok);
  return Ok ? ID : 0;
}

TMeetingAnswer ReplyValueFor(const QString& Address, TAttachment& Attachment, QString& UID, QString& RecurrenceID)
{
  UID.clear();
  RecurrenceID.clear();
  const QStringList Lines = CalendarLines(Attachment);
  const QString MailTo = QStringLiteral("mailto:") + Address.toLower();
  TMeetingAnswer Answer = maNone;
  // The lines are read from the bottom up and later hits overwrite earlier ones, so the topmost
  // UID and the topmost attendee line with a known PARTSTAT win. A cancellation replaces an answer
  // found below it and blocks those above it.
  for (qsizetype I = Lines.size() - 1; I >= 0; --I)
  {
    const QString& Line = Lines[I];
    const QString Upper = Line.toUpper();
    if (Upper.startsWith(QLatin1String("METHOD:CANCEL")))
      Answer = maCancelled;
    else if (iCalObj::GetPropertyName(Upper) == QLatin1String("UID"))
      UID = iCalObj::GetText(Line);
    else if (Answer != maCancelled && Upper.startsWith(QLatin1String("ATTENDEE")) && Line.toLower().contains(MailTo))
    {
      if (Upper.contains(QLatin1String("PARTSTAT=ACCEPTED")))
        Answer = maAccepted;
      else if (Upper.contains(QLatin1String("PARTSTAT=TENTATIVE")))
        Answer = maTentative;
      else if (Upper.contains(QLatin1String("PARTSTAT=DECLINED")))
        Answer = maDeclined;
    }
  }
  if (!UID.isEmpty())
    for (qsizetype I = Lines.size() - 1; I >= 0; --I)
      if (iCalObj::GetPropertyName(Lines[I].toUpper()) == QLatin1String("RECURRENCE-ID"))
      {
        RecurrenceID = iCalObj::GetText(Lines[I]);
        break;
      }
  return Answer;
}

// The list class follows from the kind of item that GetItemType reads from the id, so callers work
// with either kind through the base class.
std::unique_ptr<TBaseTaskList> LoadMeeting(TDB& DB, int64_t ID)
{
  std::unique_ptr<TBaseTaskList> List;
  if (GetItemType(ID) == itToDo)
    List = std::make_unique<TToDoList>(DB);
  else
    List = std::make_unique<TTaskList>(DB);
  List->Load(QString::number(ID));
  return List;
}

bool ApplyMeetingAnswer(TDB& DB, int64_t ID, TMeetingAnswer Answer, const QString& Address, bool DeleteCancelled,
                        bool* Deleted)
{
  if (Deleted)
    *Deleted = false;
  const std::unique_ptr<TBaseTaskList> List = LoadMeeting(DB, ID);
  if (List->Count() == 0)
    return false;
  TBaseTask& Item = *List->Items(0);
  if (Answer == maCancelled)
  {
    // The flag set by the first cancellation is what tells a repeated one. The deleting branch
    // returns before Store, which would otherwise write the item that was just deleted.
    if (Item.GetOrganizerCancelled())
    {
      if (!DeleteCancelled)
        return false;
      List->DeleteItems(QString::number(ID), true, false);
      if (Deleted)
        *Deleted = true;
      return true;
    }
    Item.SetOrganizerCancelled(true);
    ShowToast(GetLangStr(CancelledHeadingText) + u'=' + Item.GetTitle());
    const QString Prefix = QStringLiteral("<b>") + GetLangStr(CancelledPrefixText) + QStringLiteral(": </b>");
    const QString TitleHTML = Item.GetTitleHTML();
    // A title that already starts with the mark does not get it twice.
    if (!TitleHTML.startsWith(Prefix))
      Item.SetTitleHTML(Prefix + TitleHTML);
  }
  else
  {
    TParticipantList& Participants = Item.GetParticipants();
    TParticipant* Participant = nullptr;
    // The search runs from the end and stops at the first hit, so of several participants with the
    // same address the last one takes the answer.
    for (int I = Participants.Count() - 1; I >= 0 && !Participant; --I)
      if (Participants.Items(I)->FEmail.compare(Address, Qt::CaseInsensitive) == 0)
        Participant = Participants.Items(I);
    if (!Participant)
    {
      Participant = Participants.AddNew();
      Participant->SetEmail(Address);
      Participant->SetName(Address);
      Participant->SetOptional(true);
    }
    static constexpr TParticipantStatus Statuses[] = {tpsAccepted, tpsTentative, tpsDeclined};
    // Statuses follows the order of the answer codes: maAccepted is 1 and gives index 0,
    // maDeclined is 3 and gives index 2. The answer must not be maNone, for which there is no
    // entry; CheckInvite returns before that.
    Participant->SetStatus(Statuses[Answer - maAccepted]);
    ShowToast(GetLangSubStr(AnswerHeadingsText, Answer - maAccepted) + u'=' + Participant->FName +
              QStringLiteral(" <") + Participant->FEmail + u'>');
  }
  Item.Store(false);
  return true;
}

void CheckInvite(TMessage& Message)
{
  if (Message.GetidAccount() == 0 || Message.GetidAccount() == 1 || Message.GetHasProcessedInvite() ||
      !Message.FullLoaded())
    return;
  TDB& DB = Message.GetDB();
  Message.LoadAttachmentsFromMessage();
  TAttachmentList& Attachments = Message.GetAttachments();
  // Attachments of a stored message are loaded only when the message itself yielded none.
  if (Attachments.Count() == 0 && Message.GetIsStored())
    Attachments.Load(true);
  if (Attachments.Count() == 0)
    return;
  // The sender is taken as the one who answered, unless the reply attachment names its attendee,
  // as an answer may be sent from another address.
  QString Address = Message.GetFromAddress();
  TAttachment* Attachment = Attachments.GetReply();
  if (Attachment)
  {
    if (!Attachment->FReplyAttendee.isEmpty())
      Address = Attachment->FReplyAttendee;
  }
  else
  {
    // Only a calendar file can be a cancellation: other attachments cost no read of the
    // accounts.
    bool Calendar = false;
    for (int i = 0; i < Attachments.Count() && !Calendar; ++i)
      Calendar = Attachments.Get(i)->IsCalendarFile();
    if (!Calendar)
      return;
    TMailAccountList Accounts(DB);
    Accounts.LoadAll();
    TMailAccount* Account = Accounts.FindAccount(Message.GetidAccount());
    // A cancellation is looked up by the address of the account's default identity; without an
    // account or identity the message is left alone.
    if (Account && Account->GetDefIdentity())
      Attachment = Attachments.GetCancelFor(Account->GetDefIdentity()->GetEmail());
  }
  if (!Attachment)
    return;
  QString UID;
  QString RecurrenceID;
  const TMeetingAnswer Answer = ReplyValueFor(Address, *Attachment, UID, RecurrenceID);
  if (Answer == maNone || UID.isEmpty())
    return;
  const int64_t ID = MeetingItemID(DB, UID, RecurrenceID);
  if (ID == 0 || !ApplyMeetingAnswer(DB, ID, Answer, Address, false))
    return;
  // A cancellation leaves the flag clear. When the message is checked again the item is already
  // flagged as cancelled, ApplyMeetingAnswer refuses without DeleteCancelled, and nothing is
  // changed or announced twice.
  Message.SetHasProcessedInvite(Answer != maCancelled);
  // A message not yet stored keeps the flag until the mail engine stores it.
  if (Message.GetIsStored())
    Message.Store(false);
}
