/*
 * Turns items and plain messages into e-mail and hands them to the installed compose hook or,
 * without a hook or default account, to xdg-email. SendTasksByEMail loads the items, builds
 * subject, body and calendar attachments in memory and passes them to SendMail, which picks the
 * way out. On the desktop way DesktopMailArguments checks the recipients first and then writes
 * stored attachments to files, as xdg-email takes paths. SendUpdatedReply goes to the hook alone
 * and has no desktop way. The hook is one static of the process, set through SetComposeMail.
 */
#include "services/sendmail/SendMail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <algorithm>

#include "foundation/core/FileUtils.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Prompt.h"
#include "foundation/settings/LangStr.h"
#include "model/items/Attachment.h"
#include "model/items/SyncInfo.h"
#include "model/items/SyncType.h"
#include "model/mail/MailText.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/Reminder.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/types/Participant.h"
#include "services/ical/Calendar.h"
#include "services/ical/iCalExport.h"
#include "services/ical/iCalFileImport.h"

namespace
{
constexpr int AttachmentsCaptionText = /*lang*/ 204;
constexpr int NotificationSubjectText = /*lang*/ 922;
constexpr int NotificationBodyText = /*lang*/ 923;
constexpr int CancelledText = /*lang*/ 6307;
constexpr int EmbedAttachmentsText = /*lang*/ 1746;
constexpr int RecipientRefusedText = /*lang*/ 16920;

TComposeMail& Compose()
{
  static TComposeMail Installed;
  return Installed;
}

// Needs all three: a database, an installed hook and a default account. If one is missing, both
// SendMail overloads take the desktop way.
bool HasMailAccount(TDB* DB)
{
  return DB && Compose() && GetDefMailAccount(*DB) != 0;
}

// The addresses xdg-email gets as arguments. It reads "-…" as an option (an attendee
// "--attach /etc/hostname" would send a file) and "mailto:…" as a whole address with its own
// query, and stops at anything without "@": such a recipient is refused before anything runs.
QStringList DesktopMailRecipients(const QString& Recipients)
{
  QStringList Addresses;
  if (Recipients.trimmed().isEmpty())
    return Addresses;
  for (const TMailAddress& Address : ParseMailAddresses(Recipients))
  {
    const QString Text = Address.Address;
    if (Text.isEmpty())
      continue;
    const bool Safe = !Text.startsWith(u'-') && !Text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) &&
                      Text.contains(u'@') && std::none_of(Text.cbegin(), Text.cend(), [](QChar C) {
                        return C.isSpace() || C.category() == QChar::Other_Control;
                      });
    if (!Safe)
      throw Exception(GetLangStr(RecipientRefusedText).replace(QLatin1String("%s"), Text));
    Addresses << Text;
  }
  return Addresses;
}

// A name not yet taken in Folder, from the attachment's own.
QString UniqueFile(const QString& Folder, const QString& Name)
{
  QString Safe = ConvertToFileName(Name);
  if (Safe.isEmpty())
    Safe = QStringLiteral("attachment");
  const QFileInfo Info(Safe);
  QString Candidate = Safe;
  // The first free name wins, counting from 2. The number goes before the complete suffix, so a
  // second "report.tar.gz" becomes "report (2).tar.gz", and a second "notes" becomes "notes (2)".
  for (int N = 2; QFileInfo::exists(Folder + Candidate); ++N)
    Candidate = Info.completeSuffix().isEmpty()
                  ? QStringLiteral("%1 (%2)").arg(Safe).arg(N)
                  : QStringLiteral("%1 (%2).%3").arg(Info.baseName()).arg(N).arg(Info.completeSuffix());
  return Folder + Candidate;
}
}

void SetComposeMail(TComposeMail Value)
{
  Compose() = std::move(Value);
}

QStringList DesktopMailArguments(const QString& Subject, const QString& Body, const QString& Recipients,
                                 TAttachmentList* Attachments, const QString& Folder)
{
  // Comes first because it may throw: a refused recipient then leaves no folder and no attachment
  // file behind.
  const QStringList Addresses = DesktopMailRecipients(Recipients);
  // xdg-email refuses an option given an empty text ("text argument missing") and then opens
  // nothing: an empty subject or body is left out.
  QStringList Arguments{QStringLiteral("--utf8")};
  if (!Subject.isEmpty())
    Arguments << QStringLiteral("--subject") << Subject;
  if (!Body.isEmpty())
    Arguments << QStringLiteral("--body") << Body;
  for (int I = 0; Attachments && I < Attachments->Count(); ++I)
  {
    TAttachment& Attachment = *(*Attachments)[I];
    // A linked attachment is passed by its own path and is not copied; the folder is made just
    // when a stored attachment has to be written.
    if (Attachment.IsLinked())
    {
      if (QFileInfo::exists(Attachment.GetFileName()))
        Arguments << QStringLiteral("--attach") << Attachment.GetFileName();
      continue;
    }
    QDir().mkpath(Folder);
    // The name is chosen while the earlier attachments are already on disk, so two of the same
    // name get different files. StoreToFile must therefore run before the next turn of the loop.
    const QString File = UniqueFile(Folder, Attachment.GetFileName());
    Attachment.StoreToFile(File);
    Arguments << QStringLiteral("--attach") << File;
  }
  return Arguments + Addresses;
}

void SendMail(TDB* DB, const QString& Subject, const QString& Body, const QString& Recipients, int64_t idItem)
{
  if (HasMailAccount(DB))
  {
    // The hook gets the id and a null list, so finding the attachments of the item is left to it;
    // the desktop way below has to load them itself.
    Compose()(Subject, Body, !Recipients.isEmpty(), Recipients, nullptr, idItem);
    return;
  }
  if (DB && idItem != 0)
  {
    TAttachmentList Attachments(*DB, idItem);
    Attachments.Load(true);
    // HasMailAccount was false above, so this overload normally goes straight on to xdg-email.
    SendMail(DB, Subject, Body, !Recipients.isEmpty(), Recipients, &Attachments);
  }
  else
    SendMail(DB, Subject, Body, !Recipients.isEmpty(), Recipients, nullptr);
}

void SendMail(TDB* DB, const QString& Subject, const QString& Body, bool RecipientsGiven, const QString& Recipients,
              TAttachmentList* Attachments)
{
  if (HasMailAccount(DB))
  {
    Compose()(Subject, Body, RecipientsGiven, Recipients, Attachments, 0);
    return;
  }
  // A folder per message: attachments of the same name never meet, and the folder stays until
  // the private temporary folder is emptied at exit.
  const QString Folder =
    Params::TempFolder + QStringLiteral("mail-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'/';
  const QStringList Arguments = DesktopMailArguments(Subject, Body, Recipients, Attachments, Folder);
  QProcess Process;
  Process.start(QStringLiteral("xdg-email"), Arguments);
  // Waits up to 10 seconds for the start and 30 for the end. The wait is needed because QProcess
  // kills a child that still runs when the object is destroyed at the end of this function.
  if (Process.waitForStarted(10000))
    Process.waitForFinished(30000);
}

void SendUpdatedReply(TDB& DB, const QString& OwnEMail, int Status, bool Occurrence, int64_t idItem,
                      const std::function<bool(TDB&)>& CanSend)
{
  // The hook is tested here as well, because the reply is handed to it directly at the end and
  // calling an empty std::function would throw.
  if (!CanSend(DB) || !Compose())
    return;
  DeleteStaleImportRecords(DB);
  // The invitation's own ids: "recurrence id:UID" as its import recorded them.
  QString UID = QString::number(idItem), RecurrenceID;
  TSyncInfoList SyncInfos(DB, stImpiCal);
  SyncInfos.Load(1, 1);
  if (const int Index = SyncInfos.IndexOfSyncInfo(true, idItem); Index >= 0)
  {
    const TSyncInfo& Record = *SyncInfos.Get(Index);
    UID = Record.FIDStr.isEmpty() ? QString::number(Record.FidRecord) : Record.FIDStr;
    // Splits at the first colon: "R1:abc" gives recurrence id "R1" and UID "abc", and "R1:a:b"
    // keeps "a:b" as UID. Without a colon the whole text is the UID and the recurrence id stays
    // empty.
    if (const qsizetype Colon = UID.indexOf(u':'); Colon >= 0)
    {
      RecurrenceID = UID.left(Colon);
      UID = UID.mid(Colon + 1);
    }
  }
  TTaskList Events(DB);
  Events.Load(QString::number(idItem));
  TToDoList ToDos(DB);
  ToDos.Load(QString::number(idItem));
  // An event wins over a to-do with the same id. Item points into one of the two lists, so both
  // must live until the message is handed over.
  TBaseTask* Item = Events.Count() > 0  ? static_cast<TBaseTask*>(Events.Items(0))
                    : ToDos.Count() > 0 ? static_cast<TBaseTask*>(ToDos.Items(0))
                                        : nullptr;
  if (!Item || Item->GetOrganizerEMail().isEmpty())
    return;
  iCalObj::TCalendar Reply;
  Reply.FAsReply = true;
  Reply.FAsAccept = true;
  Reply.FAsOccurrence = Occurrence;
  // Points at an entry owned by Reply. It stays null when the export produced no entry, and then
  // no reply is sent.
  iCalObj::TCalendarItem* First = nullptr;
  if (Events.Count() > 0)
  {
    TasksExportToiCalCalendar(Events, Reply, nullptr, nullptr);
    if (!Reply.FEvents.empty())
    {
      Reply.FEvents[0]->FRecurrenceID = RecurrenceID;
      First = Reply.FEvents[0].get();
    }
  }
  else
  {
    ToDosExportToiCalCalendar(ToDos, Reply, nullptr, nullptr);
    First = Reply.FToDos.empty() ? nullptr : Reply.FToDos[0].get();
  }
  if (!First)
    return;
  // Replaces the UID the export gave the entry, so that the organizer's calendar can match the
  // reply to its own meeting.
  First->FUID = UID;
  // The exported participants give way to a single one, the user, whose participation status is
  // the answer.
  First->FParticipants.clear();
  auto Me = std::make_unique<iCalObj::TParticipant>();
  Me->FMailTo = OwnEMail;
  // A status other than accepted, declined or tentative is reported as still needing action.
  Me->FPartStat = Status == tpsAccepted    ? iCalObj::cpsAccepted
                  : Status == tpsDeclined  ? iCalObj::cpsDeclined
                  : Status == tpsTentative ? iCalObj::cpsTentative
                                           : iCalObj::cpsNeedsAction;
  First->FParticipants.push_back(std::move(Me));
  QBuffer Data;
  Data.open(QIODevice::ReadWrite);
  Reply.StoreToStream(Data);
  // Writing left the position at the end of the buffer; without the rewind, reading would start
  // there and find nothing.
  Data.seek(0);
  // The list is destroyed when this function returns, so the hook has to take what it needs during
  // the call.
  TAttachmentList Attachments(DB, 0);
  TAttachment* Invite = Attachments.AddNew();
  Invite->SetFileName(QStringLiteral("invite.ics"));
  Invite->LoadDataFromStream(Data);
  Compose()(Item->GetTitle(), QString(), true, Item->GetOrganizerEMail(), &Attachments, 0);
}

void SendTasksByEMail(TDB& DB, const QString& IDs, const QString& Recipients, bool Invitation, bool Occurrence,
                      TParticipantList* Cancel)
{
  // A cancellation is handled as a kind of invitation from here on; later tests of Invitation
  // cover both.
  Invitation = Invitation || Cancel;
  if (Invitation)
    DeleteStaleImportRecords(DB);
  // Both lists load from the same ids, and each may end up empty or filled; the code below copes
  // with events, to-dos or a mix.
  TTaskList Events(DB);
  Events.Load(IDs);
  TToDoList ToDos(DB);
  ToDos.Load(IDs);
  if (Events.Count() == 0 && ToDos.Count() == 0)
    return;
  // Reminders are not sent.
  for (int I = 0; I < Events.Count(); ++I)
    Events.Items(I)->GetReminders().Clear();
  for (int I = 0; I < ToDos.Count(); ++I)
    ToDos.Items(I)->GetReminders().Clear();

  TAttachmentList Outgoing(DB, 0);
  QString Subject, Body;
  if (Recipients.isEmpty() || Invitation)
  {
    // The attachments are loaded for both kinds up front, since the question below depends on
    // whether there is one at all.
    bool AnyAttachments = false;
    for (TZELKItemList* List : {static_cast<TZELKItemList*>(&Events), static_cast<TZELKItemList*>(&ToDos)})
      for (int I = 0; I < List->Count(); ++I)
      {
        TAttachmentList& Own = List->Get(I)->GetAttachments();
        Own.Load(true);
        AnyAttachments = AnyAttachments || Own.Count() > 0;
      }
    // The user is asked only for a saved copy that has attachments. An invitation is preset to No,
    // a copy without attachments to Yes.
    int Answer = Invitation ? IDNO : IDYES;
    if (!Invitation && AnyAttachments)
    {
      Answer = PromptMessageBox(GetLangStr(EmbedAttachmentsText), GetLangStr(AttachmentsCaptionText),
                                MB_YESNOCANCEL | MB_ICONQUESTION);
      if (Answer == IDCANCEL)
        return;
    }
    // Yes passes the exports no list, No passes them Outgoing. So a plain invitation gets
    // Outgoing, while a cancellation gets null whatever the answer is.
    TAttachmentList* Separate = Answer == IDYES || Cancel ? nullptr : &Outgoing;
    // Export runs before the calendar's own entry is added, so attachments that an export puts
    // into Outgoing stand ahead of the calendar file.
    const auto AddCalendar = [&](const QString& Name, const std::function<void(QIODevice&)>& Export) {
      QBuffer Data;
      Data.open(QIODevice::ReadWrite);
      Export(Data);
      Data.seek(0);
      TAttachment* Attachment = Outgoing.AddNew();
      Attachment->SetFileName(Name);
      Attachment->LoadDataFromStream(Data);
    };
    if (Events.Count() > 0)
      AddCalendar(
        Invitation            ? QStringLiteral("invite.ics")
        : Events.Count() == 1 ? ConvertToFileName(Events.Items(0)->GetTitle()) + QStringLiteral(".ics")
                              : QStringLiteral("Calendar.ics"),
        [&](QIODevice& Stream) { TasksExportiCalToStream(Events, Stream, Separate, Occurrence, Cancel, Invitation); });
    if (ToDos.Count() > 0)
      AddCalendar(Invitation           ? QStringLiteral("invite.ics")
                  : ToDos.Count() == 1 ? ConvertToFileName(ToDos.Items(0)->GetTitle()) + QStringLiteral(".ics")
                                       : QStringLiteral("Tasks.ics"),
                  [&](QIODevice& Stream) { ToDosExportiCalToStream(ToDos, Stream, Separate, Cancel, Invitation); });
    // Several items give a subject only for an invitation: three events sent as invitation take
    // the title of the first, the same three as a saved copy leave the subject empty, as does a
    // mix of events and to-dos.
    if ((Events.Count() == 1 || (Invitation && Events.Count() > 0)) && ToDos.Count() == 0)
      Subject = Events.Items(0)->GetTitle();
    else if (ToDos.Count() == 1 && Events.Count() == 0)
      Subject = ToDos.Items(0)->GetTitle();
    if (Cancel)
      Subject = GetLangStr(CancelledText) + QStringLiteral(": ") + Subject;
    for (int I = 0; I < Events.Count(); ++I)
      Body += Events.Items(I)->GetFullText();
    // The dividing line appears only between the two kinds, not between items of one kind.
    if (Events.Count() > 0 && ToDos.Count() > 0)
      Body += QStringLiteral("\r\n\r\n-------------------------\r\n\r\n");
    for (int I = 0; I < ToDos.Count(); ++I)
      Body += ToDos.Items(I)->GetFullText();
  }
  else
  {
    // Piece selects the wording, 1 for to-dos alone and 0 as soon as there is an event. Just the
    // first item of that kind is described, even if more ids were given.
    const int Piece = ToDos.Count() > 0 && Events.Count() == 0 ? 1 : 0;
    TBaseTask* Item = Piece == 1 ? static_cast<TBaseTask*>(ToDos.Items(0)) : Events.Items(0);
    Subject = GetLangSubStr(NotificationSubjectText, Piece) + QStringLiteral(": ") + Item->GetTitle();
    Body = GetLangSubStr(NotificationBodyText, Piece) + QStringLiteral("\r\n\r\n") + Item->GetFullText();
  }
  // For a notification Outgoing is still empty here, so the message goes out without attachments.
  SendMail(&DB, Subject, Body, !Recipients.isEmpty(), Recipients, &Outgoing);
}
