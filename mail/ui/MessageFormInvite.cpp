/*
 * Shows a bar over the message body that answers a meeting invitation, or applies an attendee's
 * answer or an organizer's cancellation to a meeting already in the vault. UpdateInvite searches
 * the message's attachments, sets FInvitedTaskReply, FInvitedTaskId and the attendee fields, and
 * chooses captions and buttons from them; TentEventBtnClick later acts on those same fields. While
 * FInvitedTaskReply is maNone the bar stands for an invitation, otherwise for an incoming answer
 * or cancellation. CreateInviteBar has to run first, since UpdateInvite uses its widgets without
 * testing them. After a click the state is worked out anew through UpdateInvite or UpdateMessage.
 */
#include "mail/ui/MessageForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextEdit>
#include <QToolButton>
#include <memory>

#include "foundation/core/LangTexts.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "mail/InvitationAnswer.h"
#include "mail/runs/Outbox.h"
#include "mail/threads/MailThreadList.h"
#include "mail/ui/MailBodyView.h"
#include "mail/ui/ReportedStep.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/Message.h"
#include "model/types/BaseTask.h"
#include "model/types/TaskList.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentCommands.h"
#include "services/ical/Calendar.h"
#include "services/ical/MeetingReply.h"

namespace
{
constexpr int EditText = /*lang*/ 21;
constexpr int ApplyText = /*lang*/ 22;
constexpr int InvitedText = /*lang*/ 6122;
constexpr int AcceptText = /*lang*/ 6123;
constexpr int DeclineText = /*lang*/ 6124;
constexpr int AnsweredText = /*lang*/ 6126;
constexpr int InvitationText = /*lang*/ 6128;
constexpr int SummaryText = /*lang*/ 6129;
constexpr int LocationText = /*lang*/ 6130;
constexpr int WhenText = /*lang*/ 6131;
constexpr int ParticipantsText = /*lang*/ 6132;
constexpr int OrganizerText = /*lang*/ 6133;
constexpr int DescriptionText = /*lang*/ 6134;
constexpr int TentativeText = /*lang*/ 6178;
// One text with several parts: GetLangSubStr picks the part by the answer's value less one, so the
// parts have to follow the order of the TMeetingAnswer values.
constexpr int AnswerHeadingsText = /*lang*/ 6179;
constexpr int AnswerRecordedText = /*lang*/ 6190;
constexpr int CancelledText = /*lang*/ 6191;
constexpr int CancelRecordedText = /*lang*/ 6192;
constexpr int DeleteText = /*lang*/ 6193;
// The bar's colour, $00BBGGRR 16777164.
const QColor BarColor(0xCC, 0xFF, 0xFF);

// Sets no caption, only the negated text number as tag; SetLangStr(EventPnl) runs once the buttons
// exist. With a menu, the popup mode splits the button: its main part still emits clicked and the
// arrow alone opens the menu.
QToolButton* BarButton(QWidget* Parent, const char* Name, int Text, QMenu* Menu)
{
  auto* Button = new QToolButton(Parent);
  Button->setObjectName(Name);
  SetTag(Button, -Text);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  if (Menu)
  {
    Button->setMenu(Menu);
    Button->setPopupMode(QToolButton::MenuButtonPopup);
  }
  return Button;
}

// Takes out each double quote, inner ones too, so "Ann" Lee becomes Ann Lee. The text comes by
// value, so the caller's string stays as it was.
QString Unquoted(QString Text)
{
  return Text.remove(u'"');
}

}  // namespace

void TMessageForm::CreateInviteBar()
{
  EventPnl = new QWidget(TextTS);
  EventPnl->setObjectName(QStringLiteral("EventPnl"));
  // A plain child widget does not paint its palette's Window colour unless this is set.
  EventPnl->setAutoFillBackground(true);
  QPalette Colors = EventPnl->palette();
  Colors.setColor(QPalette::Window, BarColor);
  // The background is a fixed light colour whatever the theme, so the text colour is fixed with
  // it; a dark theme's light text would be hard to read here.
  Colors.setColor(QPalette::WindowText, Qt::black);
  EventPnl->setPalette(Colors);
  EventLab = new QLabel(EventPnl);
  EventLab->setObjectName(QStringLiteral("EventLab"));
  EventLab->setWordWrap(true);
  InviteBtnPM = new QMenu(this);
  InviteBtnPM->setObjectName(QStringLiteral("InviteBtnPM"));
  InviteEditMI = InviteBtnPM->addAction(QString());
  InviteEditMI->setObjectName(QStringLiteral("InviteEditMI"));
  SetLangTag(InviteEditMI, EditText);
  // The same command under the tentative button, which edits without the acceptance.
  auto* TentativePM = new QMenu(this);
  TentativePM->addAction(InviteEditMI);
  AcceptEventBtn = BarButton(EventPnl, "AcceptEventBtn", AcceptText, InviteBtnPM);
  TentEventBtn = BarButton(EventPnl, "TentEventBtn", TentativeText, TentativePM);
  RejectEventBtn = BarButton(EventPnl, "RejectEventBtn", DeclineText, nullptr);
  auto* Layout = new QHBoxLayout(EventPnl);
  Layout->setContentsMargins(SPix(this, 8), SPix(this, 4), SPix(this, 8), SPix(this, 4));
  Layout->addWidget(EventLab, 1);
  // The lambda hands its own button on as the sender, and TentEventBtnClick tells the answers
  // apart by comparing that pointer.
  for (QToolButton* Button : {AcceptEventBtn, TentEventBtn, RejectEventBtn})
  {
    Layout->addWidget(Button);
    connect(Button, &QToolButton::clicked, this, [this, Button] { Reported([this, Button] { TentEventBtnClick(Button); }); });
  }
  // Both menus hold the same action, which cannot tell where it was chosen. The menu being opened
  // therefore notes it first, and TentEventBtnClick copies the flag to the attachment.
  connect(InviteBtnPM, &QMenu::aboutToShow, this, [this] { FInviteFromAccept = true; });
  connect(TentativePM, &QMenu::aboutToShow, this, [this] { FInviteFromAccept = false; });
  connect(InviteEditMI, &QAction::triggered, this, [this] { Reported([this] { TentEventBtnClick(InviteEditMI); }); });
  SetLangStr(EventPnl);
  EventPnl->hide();
}

// Looks in a fixed order and stops at the first find: an invitation for one of the accounts'
// addresses, one under "_any_", an attendee's reply, then a cancellation. The fields are reset
// first, so nothing of the message shown before leaks into this one.
void TMessageForm::UpdateInvite()
{
  FAttendeeName.clear();
  FInvitedTaskReply = maNone;
  FInvitedTaskId = 0;
  // Starts with the sender, who is the attendee when the message turns out to be an answer; the
  // branches below overwrite it where they know better.
  FAttendeeAddress = FMessage ? FMessage->GetFromAddress() : QString();
  TAttachment* Found = nullptr;
  TMailAccount* Account = FMessage && FMessage->GetidAccount() >= 2 ? LoadAccount() : nullptr;
  TAttachmentList* Attachments = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
  if (Account && Attachments)
  {
    TMailIdentity* Default = Account->GetDefIdentity();
    TMailAccountList All(FDB);
    All.LoadAll();
    // The address that matches becomes the attendee the answer is given for, so with several
    // matching addresses the first in the list wins.
    for (const QString& Address : All.GetPartEMails().split(u',', Qt::SkipEmptyParts))
      if ((Found = Attachments->GetInviteFor(Address)))
      {
        FAttendeeAddress = Address;
        break;
      }
    // No listed address matched, so the answer goes out under the default identity. Its name falls
    // back to the organization when it is blank after the quotes are removed.
    if (!Found && (Found = Attachments->GetInviteFor(QStringLiteral("_any_"))))
    {
      FAttendeeAddress = Default ? Default->GetEmail() : QString();
      FAttendeeName = Default ? Unquoted(Default->GetUserName()) : QString();
      if (FAttendeeName.trimmed().isEmpty() && Default)
        FAttendeeName = Unquoted(Default->GetOrganization());
    }
    if (!Found)
    {
      Found = Attachments->GetReply();
      // An attendee named in the reply itself outranks the message's From address, which may be
      // another mailbox.
      if (Found && !Found->FReplyAttendee.isEmpty())
        FAttendeeAddress = Found->FReplyAttendee;
      if (!Found && Default)
        Found = Attachments->GetCancelFor(Default->GetEmail());
      if (Found)
      {
        QString UID, RecurrenceID;
        // Fills UID and RecurrenceID as well, which together find the meeting. Without a UID the
        // id stays 0, and the test below then hides the bar.
        FInvitedTaskReply = ReplyValueFor(FAttendeeAddress, *Found, UID, RecurrenceID);
        FInvitedTaskId = UID.isEmpty() ? 0 : MeetingItemID(FDB, UID, RecurrenceID);
        // An answer or cancellation of no meeting of this vault has nothing to apply.
        if (FInvitedTaskReply == maNone || FInvitedTaskId == 0 || LoadMeeting(FDB, FInvitedTaskId)->Count() == 0)
          Found = nullptr;
      }
    }
  }
  EventPnl->setVisible(Found != nullptr);
  if (!Found)
    return;

  const bool Processed = FMessage->GetHasProcessedInvite();
  const bool Invitation = FInvitedTaskReply == maNone;
  AcceptEventBtn->setVisible(!Processed && Invitation);
  TentEventBtn->setVisible(!Processed && Invitation);
  RejectEventBtn->setVisible(!Processed);
  // The same button reads apply or delete for answers and cancellations, so its caption is set
  // back for each message before the cases below change it.
  RejectEventBtn->setText(GetLangStr(DeclineText));
  if (FInvitedTaskReply == maCancelled)
  {
    // isVisibleTo tells whether the button would show once the panel does, so it works while the
    // window is still hidden, when isVisible would be false. Here it amounts to the message not
    // being processed yet.
    EventLab->setText(GetLangStr(RejectEventBtn->isVisibleTo(EventPnl) ? CancelledText : CancelRecordedText));
    auto Meeting = LoadMeeting(FDB, FInvitedTaskId);
    // A cancellation takes two clicks: the meeting not yet flagged offers apply, the flagged one
    // offers delete.
    const bool Flagged = Meeting->Count() > 0 && Meeting->Items(0)->GetOrganizerCancelled();
    RejectEventBtn->setText(GetLangStr(Flagged ? DeleteText : ApplyText).toLower());
  }
  else if (!Invitation)
  {
    // The answer with value 2, for example, asks for part 1 of the headings.
    EventLab->setText(RejectEventBtn->isVisibleTo(EventPnl) ? GetLangSubStr(AnswerHeadingsText, FInvitedTaskReply - 1)
                                                             : GetLangStr(AnswerRecordedText));
    RejectEventBtn->setText(GetLangStr(ApplyText).toLower());
  }
  else
    EventLab->setText(GetLangStr(AcceptEventBtn->isVisibleTo(EventPnl) ? InvitedText : AnsweredText));
  ShowInviteSummary(*Found);
}

// Writes the meeting's details into the text view when the message has no body to show there. A
// calendar that fails to load, or holds neither event nor to-do, leaves the view as it is.
void TMessageForm::ShowInviteSummary(TAttachment& Attachment)
{
  iCalObj::TCalendar Calendar;
  try
  {
    TMemoryStream& Data = Attachment.GetDataStream();
    Calendar.Load(UnfoldCalendarLines(QString::fromUtf8(Data.data())));
    Data.seek(0);
  }
  catch (const std::exception&)
  {
    return;
  }
  // The first event is preferred to the first to-do. The cast gives both branches one pointer
  // type, and the object belongs to Calendar, so it is valid only within this method.
  iCalObj::TCalendarObject* Meeting = !Calendar.FEvents.empty()
                                        ? static_cast<iCalObj::TCalendarObject*>(Calendar.FEvents.front().get())
                                        : !Calendar.FToDos.empty() ? Calendar.FToDos.front().get() : nullptr;
  if (!Meeting)
    return;
  const bool NoBody = FMessage->GetBodyHTML().trimmed().isEmpty() && FMessage->GetBodyText().trimmed().isEmpty();
  // Covers a message with plain text whose HTML part is blank while the HTML view is on: NoBody is
  // false, yet the reader would see an empty page, so the summary is shown.
  const bool BlankHTML = !TextMem->isVisibleTo(this) && FMessage->GetBodyHTML().trimmed().isEmpty();
  if (!NoBody && !BlankHTML)
    return;
  if (HTML2)
    HTML2->hide();
  TextMem->show();
  TextMem->clear();
  QStringList Lines;
  if (FInvitedTaskReply == maCancelled)
    Lines << GetLangStr(CancelledText) << QString();
  else if (FInvitedTaskReply != maNone)
    Lines << GetLangSubStr(AnswerHeadingsText, FInvitedTaskReply - 1);
  else
    Lines << GetLangStr(InvitationText);
  const auto Add = [&Lines](int Label, const QString& Value) { Lines << GetLangStr(Label) + u' ' + Value; };
  Add(SummaryText, Meeting->FSummary);
  Add(LocationText, Meeting->FLocation);
  Add(WhenText, DateTimeText(Meeting->FStartTime) + QStringLiteral(" - ") + DateTimeText(Meeting->GetEndTime()));
  Add(ParticipantsText, Meeting->GetPartList());
  Add(OrganizerText, Meeting->GetOrganizer());
  Add(DescriptionText, Meeting->FDescription);
  // Plain text keeps markup in the invitation's fields from being interpreted: a summary of
  // <b>Lunch</b> appears literally.
  TextMem->setPlainText(Lines.join(u'\n'));
  RescaleView();
}

// Serves the three buttons and the edit command. An invitation is answered or opened for editing;
// anything else is applied to the stored meeting.
void TMessageForm::TentEventBtnClick(QObject* Sender)
{
  if (!FMessage)
    return;
  TAttachmentList* Attachments = AttachmFilesFrame1 ? AttachmFilesFrame1->GetAttachments() : nullptr;
  TMailAccount* Account = LoadAccount();
  if (FInvitedTaskId == 0 || FInvitedTaskReply == maNone)
  {
    TMailIdentity* Default = Account ? Account->GetDefIdentity() : nullptr;
    if (FAttendeeAddress.isEmpty() && Default)
      FAttendeeAddress = Default->GetEmail();
    // UpdateInvite keeps the address but not the attachment, so the invitation is looked up again
    // in the same order, "_any_" last.
    TAttachment* Invite = Attachments ? Attachments->GetInviteFor(FAttendeeAddress) : nullptr;
    if (!Invite && Attachments)
      Invite = Attachments->GetInviteFor(QStringLiteral("_any_"));
    if (Invite && Sender == InviteEditMI)
    {
      // These fields go onto the attachment before it is opened, as OpenAttachment is given
      // nothing else about the attendee. The message counts as processed only if opening returns
      // true; otherwise the bar stays for another try.
      Invite->FInviteAccepted = FInviteFromAccept;
      Invite->FInviteEMail = FAttendeeAddress.toLower();
      Invite->FInviteUserName = FAttendeeName;
      if (OpenAttachment(*Invite, true))
      {
        FMessage->SetHasProcessedInvite(true);
        FMessage->Store(false);
      }
    }
    else if (Invite)
    {
      // Whatever is neither the accept nor the tentative button declines; the edit command was
      // dealt with above.
      const TMeetingAnswer Answer = Sender == AcceptEventBtn ? maAccepted
                                    : Sender == TentEventBtn ? maTentative
                                                             : maDeclined;
      const TInvitationAnswer Sent =
        AnswerInvitation(FDB, *FMessage, *Invite, FAttendeeAddress, FAttendeeName, Answer);
      // Without a reply id there is nothing to send, and no folder is told of a change.
      if (Sent.idReply != 0)
      {
        TMailAccountList Senders(FDB);
        Senders.Load(Sent.idAccount, true);
        if (TMailAccount* From = Senders.FindAccount(Sent.idAccount))
        {
          TellFolderChanged(FMessage->GetidFolder());
          TellFolderChanged(From->GetSpecialFolders(mftOutbox));
          if (OnSendAnswer)
            OnSendAnswer(*From);
          else
            AddMessageThread(*From, mtmSend, false);
        }
      }
    }
    UpdateInvite();
    return;
  }
  // Decides whether a cancellation is finished: applied but not deleted leaves the message
  // unprocessed, applied and deleted marks it processed. An attendee's answer is processed as soon
  // as it is applied.
  bool Deleted = false;
  if (ApplyMeetingAnswer(FDB, FInvitedTaskId, TMeetingAnswer(FInvitedTaskReply), FAttendeeAddress, true, &Deleted))
  {
    // A first cancellation only marks the meeting: the bar stays for the second, which deletes it.
    FMessage->SetHasProcessedInvite(FInvitedTaskReply != maCancelled || Deleted);
    FMessage->Store(false);
  }
  UpdateMessage();
}
