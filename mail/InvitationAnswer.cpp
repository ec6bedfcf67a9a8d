/*
 * Turns a received meeting invitation into an iCalendar REPLY mail. AnswerInvitation drives it:
 * the attachment's text is unfolded, edited into the answer, imported when the answer is accepted
 * or tentative, then cut down to the answering attendee, folded and mailed as base64. The text
 * functions work on unfolded lines, so unfolding comes first and folding last. The import is to
 * see the other attendees as well and therefore runs before OnlyAttendee. Without an account,
 * identity or Outbox the work ends after the import.
 */
#include "mail/InvitationAnswer.h"

#include <QDateTime>
#include <QRegularExpression>

#include "foundation/core/Clock.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/MailFolder.h"
#include "model/mail/MailIdentity.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/EncodedWords.h"
#include "services/ical/Calendar.h"
#include "services/ical/iCalCodecs.h"
#include "services/ical/iCalImport.h"

namespace
{
constexpr qsizetype FoldWidth = 75;

QString StatusText(TMeetingAnswer Answer)
{
  switch (Answer)
  {
  case maAccepted: return QStringLiteral("ACCEPTED");
  case maTentative: return QStringLiteral("TENTATIVE");
  default: return QStringLiteral("DECLINED");
  }
}

bool IsAttendeeLine(const QString& Line)
{
  return Line.startsWith(QLatin1String("ATTENDEE"), Qt::CaseInsensitive);
}

// The attendee line is the address's: its mailto value is the address (another attendee's
// address may hold it, as "bb@x.test" holds "b@x.test"), or without one the line holds it.
bool NamesAddress(const QString& Line, const QString& Lower)
{
  // Lower has to come in lower case, since only the line is converted here. The 8 below is the
  // length of ":mailto:".
  const QString LowerLine = Line.toLower();
  const qsizetype At = LowerLine.lastIndexOf(QLatin1String(":mailto:"));
  if (At >= 0)
    return LowerLine.mid(At + 8).trimmed() == Lower;
  return LowerLine.contains(Lower);
}

// The identity that has the address, the first in list order; else the account's default.
TMailIdentity* AnsweringIdentity(TMailAccountList& Accounts, int32_t idAccount, const QString& Address,
                                 TMailAccount*& Account)
{
  // An empty address matches no identity, so the search falls through to the account of idAccount.
  // The results point into Accounts, which has to outlive them.
  for (int A = 0; A < Accounts.Count(); ++A)
  {
    TMailIdentityList& Identities = Accounts.Get(A)->GetIdentities();
    for (int I = 0; I < Identities.Count(); ++I)
      if (!Address.isEmpty() && Identities.Get(I)->GetEmail().compare(Address, Qt::CaseInsensitive) == 0)
      {
        Account = Accounts.Get(A);
        return Identities.Get(I);
      }
  }
  Account = Accounts.FindAccount(idAccount);
  return Account ? Account->GetDefIdentity() : nullptr;
}

// 76 is the longest encoded line MIME allows; it holds 57 bytes. 100 bytes give 136 characters, so
// one line of 76 and one of 60, each closed by CRLF.
QByteArray Base64Lines(const QByteArray& Bytes)
{
  const QByteArray Encoded = Bytes.toBase64();
  QByteArray Result;
  for (qsizetype At = 0; At < Encoded.size(); At += 76)
    Result += Encoded.mid(At, 76) + "\r\n";
  return Result;
}
}  // namespace

QStringList UnfoldCalendarLines(const QString& Text)
{
  // The CRLF pair stands first in the pattern so that it counts as one break; taken as two, it
  // would leave an empty line between a line and its continuation.
  QStringList Lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  // Going backwards lets a chain collapse: of "AB", " CD", " EF" the last joins the second to "
  // CDEF", which then joins the first to "ABCDEF". The first line has nothing before it and stays
  // as it is.
  for (qsizetype I = Lines.size() - 1; I >= 1; --I)
    if (Lines[I].startsWith(u' ') || Lines[I].startsWith(u'\t'))
    {
      Lines[I - 1] += Lines[I].mid(1);
      Lines.removeAt(I);
    }
  return Lines;
}

QStringList FoldCalendarLines(const QStringList& Lines)
{
  QStringList Folded;
  for (QString Line : Lines)
  {
    // The added blank counts towards the width, so a full continuation carries 74 characters of
    // content: a line of 160 becomes 75, then the blank and 74, then the blank and 11.
    while (Line.size() > FoldWidth)
    {
      Folded << Line.left(FoldWidth);
      Line = u' ' + Line.mid(FoldWidth);
    }
    Folded << Line;
  }
  return Folded;
}

QStringList InvitationAnswerLines(const QStringList& Unfolded, const QString& Address, const QString& Name,
                                  const QString& Status)
{
  QStringList Lines = Unfolded;
  const QString Lower = Address.toLower();
  const QString MailTo = QStringLiteral(":mailto:");
  bool Found = false;
  for (qsizetype I = Lines.size() - 1; I >= 0; --I)
  {
    QString& Line = Lines[I];
    if (Line.startsWith(QLatin1String("METHOD"), Qt::CaseInsensitive))
      Line = QStringLiteral("METHOD:REPLY");
    else if (IsAttendeeLine(Line) && !Lower.isEmpty() && NamesAddress(Line, Lower))
    {
      Found = true;
      const qsizetype At = Line.toLower().lastIndexOf(MailTo);
      if (At >= 0)
      {
        // The parameters between the name and ":mailto:" keep everything but the status.
        const QString Head = Line.left(At);
        const qsizetype Semicolon = Head.indexOf(u';');
        const QString Params = Semicolon >= 0 ? Head.mid(Semicolon + 1) : QString();
        const QString NewParams = iCalObj::SetParamValue(Params, QStringLiteral("PARTSTAT"), Status);
        Line = Head.left(Semicolon >= 0 ? Semicolon : Head.size()) + u';' + NewParams + MailTo + Address;
      }
      else
        Line = QStringLiteral("ATTENDEE;PARTSTAT=") + Status + MailTo + Address;
    }
  }
  // The search runs from the end and stops at the first hit, so the added line goes into the last
  // event or to-do of the text, directly below its BEGIN.
  if (!Found && !Address.trimmed().isEmpty())
    for (qsizetype I = Lines.size() - 1; I >= 0; --I)
      if (Lines[I].startsWith(QLatin1String("BEGIN:VEVENT"), Qt::CaseInsensitive) ||
          Lines[I].startsWith(QLatin1String("BEGIN:VTODO"), Qt::CaseInsensitive))
      {
        const QString CN = Name.trimmed().isEmpty() ? QString() : QStringLiteral(";CN=\"") + Name + u'"';
        Lines.insert(I + 1, QStringLiteral("ATTENDEE") + CN + QStringLiteral(";PARTSTAT=") + Status + MailTo + Address);
        break;
      }
  return Lines;
}

QStringList OnlyAttendee(const QStringList& Lines, const QString& Address)
{
  const QString Lower = Address.toLower();
  QStringList Result;
  for (const QString& Line : Lines)
    if (!IsAttendeeLine(Line) || NamesAddress(Line, Lower))
      Result << Line;
  return Result;
}

TInvitationAnswer AnswerInvitation(TDB& DB, TMessage& Invitation, TAttachment& Invite, const QString& Address,
                                   const QString& Name, TMeetingAnswer Answer)
{
  TInvitationAnswer Result;
  const QString Status = StatusText(Answer);
  TMemoryStream& Data = Invite.GetDataStream();
  const QString Text = QString::fromUtf8(Data.data());
  Data.seek(0);
  QStringList Lines = InvitationAnswerLines(UnfoldCalendarLines(Text), Address, Name, Status);
  // Trailing empty lines of the file make no lines of the answer.
  while (!Lines.isEmpty() && Lines.last().trimmed().isEmpty())
    Lines.removeLast();

  if (Answer == maAccepted || Answer == maTentative)
  {
    try
    {
      iCalObj::TCalendar Calendar;
      Calendar.FAsAccept = true;
      Calendar.Load(Lines);
      const int Events = ImportTasks(DB, Calendar, nullptr, TDateTime(), TDateTime(), nullptr, 0);
      const int ToDos = ImportToDos(DB, Calendar, nullptr, TDateTime(), TDateTime(), nullptr, 0);
      Result.Imported = std::max(Events, 0) + std::max(ToDos, 0);
    }
    catch (const std::exception&)
    {
      // The meeting could not be taken in; the organiser still gets the answer.
    }
  }
  // Attendees are filtered before folding: in a folded line the address may have moved to a
  // continuation, where NamesAddress would not see it.
  Lines = FoldCalendarLines(OnlyAttendee(Lines, Address));

  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  TMailAccount* Account = nullptr;
  TMailIdentity* Identity = AnsweringIdentity(Accounts, Invitation.GetidAccount(), Address, Account);
  // Without a sender or an Outbox nothing is written: idReply stays 0 and the invitation stays
  // unmarked, but Imported keeps its count.
  if (!Account || !Identity || Account->GetSpecialFolders(mftOutbox) == 0)
    return Result;

  TMessageList List(DB);
  TMessage* Reply = List.AddNew();
  const QString From = Identity->GetFromText();
  const QString FromAddress = Identity->GetEmail();
  const qsizetype At = FromAddress.lastIndexOf(u'@');
  const QString Domain = At >= 0 && At + 1 < FromAddress.size() ? FromAddress.mid(At + 1) : QStringLiteral("localhost");
  const QString InvitationID = Invitation.GetHeaderValue("Message-ID").trimmed();
  QByteArray Source = "From: " + EncodedWords::EncodeHeader(From) + "\r\nTo: " + Invitation.GetFromAddress().toUtf8() +
                      "\r\nDate: " + Clock::Now().ToQDateTime().toString(Qt::RFC2822Date).toUtf8() +
                      "\r\nSubject: " + EncodedWords::EncodeHeader(QStringLiteral("Re: ") + Invitation.GetSubject()) +
                      // A msg-id is an addr-spec in angle brackets (RFC 5322).
                      "\r\nMessage-ID: <" + QByteArray::number(Reply->GetidItem()) + '@' + Domain.toUtf8() + '>';
  if (!InvitationID.isEmpty())
    Source += "\r\nIn-Reply-To: " + InvitationID.toUtf8() + "\r\nReferences: " + InvitationID.toUtf8();
  // The method parameter has to agree with the METHOD:REPLY line in the calendar text. The empty
  // line at the end separates headers from body.
  Source += "\r\nMIME-Version: 1.0\r\nContent-Type: text/calendar; method=REPLY; charset=\"utf-8\""
            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            Base64Lines((Lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8());
  Reply->SetSourceText(Source);
  Reply->SetidAccount(Account->GetidAccount());
  Reply->SetidFolder(Account->GetSpecialFolders(mftOutbox));
  Reply->SetUnread(true);
  // Stored whole: its one calendar part is the message's body, not an attachment to take out.
  Reply->Store(false, true, false);
  Result.idReply = Reply->GetidItem();
  Result.idAccount = Account->GetidAccount();

  Invitation.SetHasProcessedInvite(true);
  if (Invitation.GetIsStored())
    Invitation.Store(false);
  return Result;
}
