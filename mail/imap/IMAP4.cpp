/*
 * Speaks the client side of IMAP over a mail stream, with one command open at a time. A method
 * typically checks the connection state, builds a command line from quoted or checked arguments
 * and hands it to Command, which tags and sends it and reads responses up to the tagged
 * completion. On the way Take records what the server tells about itself and the mailbox, and a
 * callback passes the responses to the calling method. The greeting is read first, then comes
 * sign-in, and message commands also need a selected mailbox.
 */
#include "mail/imap/IMAP4.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimeZone>
#include <algorithm>
#include <set>

#include "model/mail/mime/MimeMessage.h"

namespace
{
// Atom characters of a flag: printable ASCII without the specials that end an atom or a list.
bool IsAtomChar(char C)
{
  const uchar U = uchar(C);
  return U > 0x20 && U < 0x7F && !QByteArrayView("(){%*\"\\]").contains(C);
}

// The untagged responses of a command kept in a list, for commands whose answers are small.
std::function<void(const TIMAPResponse&)> Into(QList<TIMAPResponse>& List)
{
  // The list is captured by reference, so it must outlive the command that the returned function
  // is passed to.
  return [&List](const TIMAPResponse& Response) { List << Response; };
}

// A uid set as the workers write it: numbers, ranges and lists, "*" for the last.
bool IsUidSet(const QString& Uids)
{
  if (Uids.isEmpty())
    return false;
  // QChar::isDigit also accepts digits of other scripts, which toLatin1 could not carry into the
  // command, hence the ASCII test. Only the characters are checked, not the grammar; that keeps
  // spaces and line breaks out of the command line.
  for (const QChar C : Uids)
    if (!(C.isDigit() && C.unicode() < 0x80) && C != u',' && C != u':' && C != u'*')
      return false;
  return true;
}

// The encoding comes before the quoting: it turns control characters and non-ASCII into Base64
// runs, so the quoted string is plain ASCII without line breaks.
QByteArray MailboxArgument(const QString& Mailbox)
{
  return QuotedIMAPString(EncodeMailboxName(Mailbox));
}
}

QString DateTimeGMTToImapStr(const QDateTime& Date)
{
  // Month names are spelled out here because the protocol wants the English ones whatever the
  // locale.
  static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate D = Date.date();
  const QTime T = Date.time();
  // The fields are written as they stand and labelled +0000, so the caller converts to UTC first.
  // The day is padded with a space: 5 March 2024, 09:07:03 gives " 5-Mar-2024 09:07:03 +0000". An
  // invalid date has month 0, which the clamp keeps inside the table.
  return QStringLiteral("%1-%2-%3 %4:%5:%6 +0000")
    .arg(D.day(), 2, 10, QChar(u' '))
    .arg(QLatin1StringView(Months[std::clamp(D.month(), 1, 12) - 1]))
    .arg(D.year())
    .arg(T.hour(), 2, 10, QChar(u'0'))
    .arg(T.minute(), 2, 10, QChar(u'0'))
    .arg(T.second(), 2, 10, QChar(u'0'));
}

// Writes a name in IMAP's modified UTF-7. Printable ASCII stays as it is, "&" becomes "&-", and
// each run of other characters becomes the Base64 of its UTF-16 units between "&" and "-".
// "Entwürfe" has one such character, bytes 00 FC, and gives "Entw&APw-rfe".
QByteArray EncodeMailboxName(const QString& Name)
{
  QByteArray Result;
  QByteArray Run;
  auto Flush = [&] {
    if (Run.isEmpty())
      return;
    QByteArray Encoded = Run.toBase64(QByteArray::OmitTrailingEquals);
    // Modified UTF-7 uses "," in place of "/" in its Base64, as "/" is a common hierarchy
    // delimiter.
    Encoded.replace('/', ',');
    Result += '&' + Encoded + '-';
    Run.clear();
  };
  for (const QChar C : Name)
  {
    const char16_t U = C.unicode();
    if (U >= 0x20 && U < 0x7F)
    {
      Flush();
      Result += U == u'&' ? QByteArray("&-") : QByteArray(1, char(U));
    }
    else
    {
      // High byte first, as the encoding requires. A character beyond the basic plane arrives as
      // two surrogates, which simply follow each other in the same run.
      Run += char(U >> 8);
      Run += char(U & 0xFF);
    }
  }
  // A name that ends in a non-ASCII character still has its run waiting.
  Flush();
  return Result;
}

// The reverse of EncodeMailboxName. A name that is not well-formed modified UTF-7 is not decoded
// in part: the whole of it is returned read as UTF-8, which also suits servers that send plain
// UTF-8 names containing an "&".
QString DecodeMailboxName(const QByteArray& Name)
{
  QString Result;
  for (qsizetype I = 0; I < Name.size(); ++I)
  {
    if (Name[I] != '&')
    {
      Result += QChar::fromLatin1(Name[I]);
      continue;
    }
    const qsizetype End = Name.indexOf('-', I + 1);
    if (End < 0)
      return QString::fromUtf8(Name);
    if (End == I + 1)
    {
      Result += u'&';
      I = End;
      continue;
    }
    QByteArray Encoded = Name.mid(I + 1, End - I - 1);
    Encoded.replace(',', '/');
    const auto Decoded = QByteArray::fromBase64Encoding(Encoded, QByteArray::AbortOnBase64DecodingErrors);
    // Two bytes make one UTF-16 unit, so an odd count cannot be a valid run.
    if (!Decoded || Decoded.decoded.size() % 2 != 0)
      return QString::fromUtf8(Name);
    for (qsizetype J = 0; J < Decoded.decoded.size(); J += 2)
      Result += QChar(char16_t((uchar(Decoded.decoded[J]) << 8) | uchar(Decoded.decoded[J + 1])));
    I = End;
  }
  return Result;
}

// Puts a backslash before each quote and backslash: a"b becomes "a\"b" with the outer quotes
// included. Other bytes pass through unchanged.
QByteArray QuotedIMAPString(const QByteArray& Text)
{
  QByteArray Result = "\"";
  for (const char C : Text)
  {
    if (C == '"' || C == '\\')
      Result += '\\';
    Result += C;
  }
  return Result + '"';
}

QByteArray FlagAtoms(const QString& Flags)
{
  QList<QByteArray> Atoms;
  // Words that are not flags are dropped and the rest kept, so "\Seen a(b \" yields "\Seen": the
  // bracket is no atom character, and a lone backslash has no atom after it.
  for (const QString& Word : Flags.split(u' ', Qt::SkipEmptyParts))
  {
    const QByteArray Bytes = Word.toUtf8();
    // A system flag is "\" and an atom.
    const QByteArray Atom = Bytes.startsWith('\\') ? Bytes.mid(1) : Bytes;
    if (!Atom.isEmpty() && std::all_of(Atom.begin(), Atom.end(), IsAtomChar))
      Atoms << Bytes;
  }
  return Atoms.join(' ');
}

TIMAP4::TIMAP4(IMailStream& Stream, qint64 MaxMessageBytes)
  : FStream(Stream), FMaxMessageBytes(MaxMessageBytes), FReader(Stream, MaxMessageBytes)
{
}

// To be called before the first command, since the greeting is the one response that belongs to no
// command. An OK leaves the state as it was, so sign-in follows; PREAUTH means the server has
// already signed the connection in.
void TIMAP4::ReadGreeting()
{
  const TIMAPResponse Greeting = FReader.Read();
  if (Greeting.Kind != TIMAPResponse::irUntagged || !Greeting.IsStatus() || Greeting.Name == "NO" ||
      Greeting.Name == "BAD")
    throw EMailProtocolError(QStringLiteral("The server did not greet as an IMAP server does"));
  if (Greeting.Name == "BYE")
  {
    FState = isLoggedOut;
    throw EMailProtocolError(
      QStringLiteral("The server refused the connection: %1").arg(QString::fromUtf8(Greeting.Text)));
  }
  // The greeting may carry a CAPABILITY code, which spares a separate request.
  Take(Greeting);
  if (Greeting.Name == "PREAUTH")
    FState = isAuthenticated;
}

// Keeps the state that outlives a single command. ReadCompletion passes tagged completions through
// here as well, so a code such as APPENDUID in the final OK is recorded too. Each response updates
// at most one item, and a new capability list replaces the old one whole.
void TIMAP4::Take(const TIMAPResponse& Untagged)
{
  if (Untagged.Name == "CAPABILITY")
  {
    FCapabilities.clear();
    for (const TIMAPValue& Value : Untagged.Data)
      FCapabilities << QString::fromUtf8(Value.Bytes());
  }
  else if (Untagged.CodeName() == "CAPABILITY")
  {
    FCapabilities.clear();
    for (const QByteArray& Word : Untagged.CodeArguments())
      FCapabilities << QString::fromUtf8(Word);
  }
  else if (Untagged.CodeName() == "UIDVALIDITY")
    FUIDValidity = Untagged.CodeArguments().value(0).toLongLong();
  else if (Untagged.CodeName() == "COPYUID" || Untagged.CodeName() == "APPENDUID")
    FUIDPlusCodes << Untagged.Code;
  else if (Untagged.Name == "EXISTS")
    FExists = Untagged.Number;
  else if (Untagged.Name == "BYE")
    FState = isLoggedOut;
}

// The comparison relies on the states being declared in the order of sign-in progress. Being
// logged out is tested on its own, so it fails whatever state is asked for.
void TIMAP4::Require(TState Least, const char* What) const
{
  if (FState == isLoggedOut || FState < Least)
    throw EIMAPStateError(QStringLiteral("%1 needs %2")
                            .arg(QLatin1StringView(What), Least == isSelected
                                                            ? QStringLiteral("a selected mailbox")
                                                            : QStringLiteral("a signed-in connection")));
}

TIMAPResponse TIMAP4::Command(const QByteArray& Line, const TOnUntagged& OnUntagged, bool* Continuation)
{
  // The tag is padded to four digits but never shortened: number 7 gives A0007 and 12345 gives
  // A12345. ReadCompletion compares against FTag, so it is set before the line goes out.
  FTag = 'A' + QByteArray::number(FNextTag++).rightJustified(4, '0');
  FStream.WriteLine(FTag + ' ' + Line);
  return Complete(OnUntagged, Continuation);
}

// Also called directly after a continuation, when the rest of an open command has been written.
// After an exception, be it from the reader or from the callback, it is unknown how much of the
// answer is still unread, so the connection is marked logged out and Require refuses further
// commands.
TIMAPResponse TIMAP4::Complete(const TOnUntagged& OnUntagged, bool* Continuation)
{
  try
  {
    return ReadCompletion(OnUntagged, Continuation);
  }
  catch (...)
  {
    FState = isLoggedOut;
    throw;
  }
}

// Returns in one of two ways: on the tagged completion, which is also kept in FLast, or on a
// continuation request, which sets the flag and leaves the command open without touching FLast. A
// caller that passes the flag must therefore test it before relying on the completion.
TIMAPResponse TIMAP4::ReadCompletion(const TOnUntagged& OnUntagged, bool* Continuation)
{
  for (;;)
  {
    const TIMAPResponse Response = FReader.Read();
    if (Response.Kind == TIMAPResponse::irContinuation)
    {
      if (!Continuation)
        throw EMailProtocolError(QStringLiteral("The server asked for more where the command had none"));
      *Continuation = true;
      return Response;
    }
    // Only one command is ever open: a line with another tag is noise (a server that echoes a
    // name with a line break in its answer), never the end of this command.
    if (Response.Kind == TIMAPResponse::irTagged && Response.Tag != FTag)
      continue;
    Take(Response);
    if (Response.Kind == TIMAPResponse::irTagged)
    {
      FLast = Response;
      return Response;
    }
    if (OnUntagged)
      OnUntagged(Response);
  }
}

QStringList TIMAP4::Capability()
{
  // The list arrives through Take while the command runs; if the server sends none, the earlier
  // list is returned.
  Command("CAPABILITY");
  return FCapabilities;
}

bool TIMAP4::HasCapability(const QString& Name) const
{
  return FCapabilities.contains(Name, Qt::CaseInsensitive);
}

void TIMAP4::StartTLS()
{
  if (!HasCapability(QStringLiteral("STARTTLS")))
    throw EMailProtocolError(
      QStringLiteral("The server does not offer STARTTLS; the connection stays unencrypted and is closed"));
  if (!Command("STARTTLS").IsOK())
    throw EMailProtocolError(
      QStringLiteral("The server refused STARTTLS: %1").arg(QString::fromUtf8(FLast.Text.left(200))));
  // The tagged OK has to be read before this, because what follows it on the stream is the TLS
  // handshake.
  FStream.StartTLS();
  // What the server offered before the upgrade is not to be trusted.
  Capability();
}

// Response must already be Base64, as it is written unchanged. With SASL-IR it travels on the
// command line; otherwise the command goes out bare and the response follows the server's
// continuation. Returns false when the server rejects the sign-in.
bool TIMAP4::Authenticate(const QByteArray& Mechanism, const QByteArray& Response)
{
  Require(isNotAuthenticated, "AUTHENTICATE");
  bool Continuation = false;
  const bool InitialResponse = HasCapability(QStringLiteral("SASL-IR"));
  Command("AUTHENTICATE " + Mechanism + (InitialResponse ? ' ' + Response : QByteArray()), {}, &Continuation);
  if (Continuation && !InitialResponse)
  {
    Continuation = false;
    FStream.WriteLine(Response);
    Complete({}, &Continuation);
  }
  // A challenge after the response carries the server's error: an empty line ends it.
  if (Continuation)
  {
    FStream.WriteLine("");
    Complete({}, nullptr);
  }
  // FLast survives from command to command, so the tag is compared to be sure the OK belongs to
  // this one.
  if (!FLast.IsOK() || FLast.Tag != FTag)
    return false;
  FState = isAuthenticated;
  // Servers often offer more after sign-in, so the list is asked for again unless the completion
  // brought it.
  if (FLast.CodeName() != "CAPABILITY")
    Capability();
  return true;
}

bool TIMAP4::AuthenticatePlain(const QString& User, const QString& Password)
{
  // PLAIN joins three fields with zero bytes: an empty authorization identity, the user and the
  // password. User "ann" with password "x" becomes "AGFubgB4".
  return Authenticate("PLAIN", ('\0' + User.toUtf8() + '\0' + Password.toUtf8()).toBase64());
}

bool TIMAP4::AuthenticateXOAuth2(const QByteArray& InitialResponse)
{
  // Unlike the PLAIN variant nothing is encoded here, so the caller passes the response in Base64.
  return Authenticate("XOAUTH2", InitialResponse);
}

bool TIMAP4::Login(const QString& User, const QString& Password)
{
  Require(isNotAuthenticated, "LOGIN");
  if (!Command("LOGIN " + QuotedIMAPString(User.toUtf8()) + ' ' + QuotedIMAPString(Password.toUtf8())).IsOK())
    return false;
  FState = isAuthenticated;
  // A server may send new capabilities with the completion; ask when it did not.
  if (FLast.CodeName() != "CAPABILITY")
    Capability();
  return true;
}

bool TIMAP4::SelectAs(const char* Verb, const QString& Mailbox)
{
  Require(isAuthenticated, Verb);
  // Both values are filled by Take from this command's answer. Clearing them first keeps the
  // previous mailbox's values from being taken for the new one's; -1 means no EXISTS came.
  FUIDValidity = 0;
  FExists = -1;
  const bool OK = Command(QByteArray(Verb) + ' ' + MailboxArgument(Mailbox)).IsOK();
  // A failed SELECT or EXAMINE also closes the mailbox selected before, so the state falls back to
  // signed in rather than staying selected.
  FState = OK ? isSelected : isAuthenticated;
  return OK;
}

bool TIMAP4::Select(const QString& Mailbox)
{
  return SelectAs("SELECT", Mailbox);
}

bool TIMAP4::Examine(const QString& Mailbox)
{
  // EXAMINE opens the mailbox read-only; for Require it counts as selected all the same.
  return SelectAs("EXAMINE", Mailbox);
}

bool TIMAP4::CreateMailBox(const QString& Mailbox)
{
  Require(isAuthenticated, "CREATE");
  return Command("CREATE " + MailboxArgument(Mailbox)).IsOK();
}

bool TIMAP4::DeleteMailBox(const QString& Mailbox)
{
  Require(isAuthenticated, "DELETE");
  return Command("DELETE " + MailboxArgument(Mailbox)).IsOK();
}

bool TIMAP4::RenameMailBox(const QString& From, const QString& To)
{
  Require(isAuthenticated, "RENAME");
  return Command("RENAME " + MailboxArgument(From) + ' ' + MailboxArgument(To)).IsOK();
}

bool TIMAP4::ListMailBoxes(QList<TIMAPMailbox>& Mailboxes)
{
  Require(isAuthenticated, "LIST");
  Mailboxes.clear();
  QList<TIMAPResponse> Untagged;
  if (!Command("LIST \"\" \"*\"", Into(Untagged)).IsOK())
    return false;
  for (const TIMAPResponse& Response : Untagged)
  {
    // A usable answer has attributes, delimiter and name, as in (\HasNoChildren) "/" "Sent".
    // Anything else the server sent meanwhile is passed over.
    if (Response.Name != "LIST" || Response.Data.size() < 3 || !Response.Data[0].IsList())
      continue;
    TIMAPMailbox Mailbox;
    for (const TIMAPValue& Attribute : Response.Data[0].Items)
      Mailbox.Attributes << QString::fromUtf8(Attribute.Bytes());
    Mailbox.Delimiter = QString::fromUtf8(Response.Data[1].Bytes());
    Mailbox.Name = DecodeMailboxName(Response.Data[2].Bytes());
    Mailboxes << Mailbox;
  }
  return true;
}

bool TIMAP4::ExpungeMailBox()
{
  Require(isSelected, "EXPUNGE");
  return Command("EXPUNGE").IsOK();
}

bool TIMAP4::UIDSearch(const QByteArray& Criteria, QList<qint64>& UIDs)
{
  UIDs.clear();
  Require(isSelected, "UID SEARCH");
  // The criteria go into the line unquoted, so a line break would end the command early; such text
  // is refused before anything is sent.
  if (Criteria.isEmpty() ||
      !std::all_of(Criteria.begin(), Criteria.end(), [](char C) { return C >= 0x20 && C < 0x7F; }))
    return false;
  QList<TIMAPResponse> Untagged;
  if (!Command("UID SEARCH " + Criteria, Into(Untagged)).IsOK())
    return false;
  for (const TIMAPResponse& Response : Untagged)
    if (Response.Name == "SEARCH")
      for (const TIMAPValue& Value : Response.Data)
        if (bool Number = false; Value.Kind == TIMAPValue::ivAtom)
        {
          // UIDs are unsigned 32-bit numbers starting at 1. An answer of "4 9 0 x" yields 4 and 9.
          // No match at all is still a success with an empty list.
          const qint64 UID = Value.Text.toLongLong(&Number);
          if (Number && UID > 0 && UID <= 0xFFFFFFFFLL)
            UIDs << UID;
        }
  return true;
}

bool TIMAP4::GetQuotaRoot(const QString& Mailbox, qint64& UsedKB, qint64& LimitKB)
{
  Require(isAuthenticated, "GETQUOTAROOT");
  // Both stay -1 when the command succeeds but the server reports no storage limit, so a true
  // result alone does not mean there are figures.
  UsedKB = LimitKB = -1;
  QList<TIMAPResponse> Untagged;
  if (!Command("GETQUOTAROOT " + MailboxArgument(Mailbox), Into(Untagged)).IsOK())
    return false;
  for (const TIMAPResponse& Response : Untagged)
  {
    if (Response.Name != "QUOTA" || Response.Data.size() < 2 || !Response.Data[1].IsList())
      continue;
    const QList<TIMAPValue>& Items = Response.Data[1].Items;
    // Resources come in threes: name, usage, limit. From (STORAGE 512 2048 MESSAGE 3 100) the step
    // at 0 takes 512 and 2048, and the one at 3 is skipped; an incomplete last group is never
    // read. If several quota roots report storage, the last one counts.
    for (qsizetype I = 0; I + 2 < Items.size(); I += 3)
      if (Items[I].Bytes().toUpper() == "STORAGE")
      {
        bool UsedOK = false;
        bool LimitOK = false;
        const qint64 Used = Items[I + 1].Bytes().toLongLong(&UsedOK);
        const qint64 Limit = Items[I + 2].Bytes().toLongLong(&LimitOK);
        if (UsedOK && LimitOK && Used >= 0 && Limit >= 0)
        {
          UsedKB = Used;
          LimitKB = Limit;
        }
      }
  }
  return true;
}

bool TIMAP4::Noop()
{
  // Besides keeping the connection alive, this gives the server a chance to report new mail, which
  // Take records in FExists.
  return Command("NOOP").IsOK();
}

void TIMAP4::Logout()
{
  if (FState == isLoggedOut)
    return;
  // The server's BYE already sets the state through Take, yet reading goes on to the tagged
  // completion.
  Command("LOGOUT");
  FState = isLoggedOut;
}

bool TIMAP4::AppendMsg(const QString& AMBName, const TMimeMessage& Msg, const QString& AFlagsStr,
                       const QDateTime& ADateTime)
{
  return AppendMsgNoEncodeFromStream(AMBName, Msg.Write(), AFlagsStr, ADateTime);
}

bool TIMAP4::AppendMsgNoEncodeFromStream(const QString& AMBName, const QByteArray& Message, const QString& AFlagsStr,
                                         const QDateTime& ADateTime)
{
  Require(isAuthenticated, "APPEND");
  if (AMBName.isEmpty())
    return false;
  // Take appends to this list, so it is emptied here to hold only the codes of this command.
  FUIDPlusCodes.clear();
  QByteArray Line = "APPEND " + MailboxArgument(AMBName) + ' ';
  const QByteArray Flags = FlagAtoms(AFlagsStr);
  if (!Flags.isEmpty())
    Line += '(' + Flags + ") ";
  if (ADateTime.isValid())
    Line += '"' + DateTimeGMTToImapStr(ADateTime.toUTC()).toLatin1() + "\" ";
  // The literal announces the exact byte count of the message; the line break written after it
  // ends the command and is not counted. A full line reads: APPEND "Sent" (\Seen) " 5-Mar-2024
  // 09:07:03 +0000" {1234}.
  Line += '{' + QByteArray::number(Message.size()) + '}';
  bool Continuation = false;
  Command(Line, {}, &Continuation);
  // No continuation means the server has already completed the command, usually with a refusal, so
  // the message must not be sent: its lines would be read as commands.
  if (!Continuation)
    return false;
  FStream.Write(Message);
  FStream.Write("\r\n");
  return Complete({}, nullptr).IsOK();
}

bool TIMAP4::Store(const QString& AMsgUID, const QByteArray& Items, const QString& Flags)
{
  Require(isSelected, "UID STORE");
  // Nothing to store on: done, without a command.
  if (AMsgUID.isEmpty())
    return true;
  if (!IsUidSet(AMsgUID))
    return false;
  // The flag list may be empty: when replacing, "()" removes the message's flags, while adding or
  // removing an empty list changes nothing.
  return Command("UID STORE " + AMsgUID.toLatin1() + ' ' + Items + " (" + FlagAtoms(Flags) + ')').IsOK();
}

bool TIMAP4::UIDStoreFlags(const QString& AMsgUID, const QString& Flags, bool SetFlags)
{
  // The sign chooses between adding and removing; the overload without the switch replaces the
  // whole set. SILENT asks the server not to send the resulting flags back.
  return Store(AMsgUID, SetFlags ? "+FLAGS.SILENT" : "-FLAGS.SILENT", Flags);
}

bool TIMAP4::UIDStoreFlags(const QString& AMsgUID, const QString& Flags)
{
  return Store(AMsgUID, "FLAGS.SILENT", Flags);
}

bool TIMAP4::UIDCopyMsg(const QString& AMsgUID, const QString& AMBName)
{
  Require(isSelected, "UID COPY");
  // Emptied before the arguments are checked, so that after a refused call no codes of an earlier
  // copy are left.
  FUIDPlusCodes.clear();
  if (!IsUidSet(AMsgUID) || AMBName.isEmpty())
    return false;
  return Command("UID COPY " + AMsgUID.toLatin1() + ' ' + MailboxArgument(AMBName)).IsOK();
}

bool TIMAP4::UIDMoveMsg(const QString& AMsgUID, const QString& AMBName)
{
  Require(isSelected, "UID MOVE");
  FUIDPlusCodes.clear();
  if (!IsUidSet(AMsgUID) || AMBName.isEmpty())
    return false;
  if (HasCapability(QStringLiteral("MOVE")))
    return Command("UID MOVE " + AMsgUID.toLatin1() + ' ' + MailboxArgument(AMBName)).IsOK();
  // Without MOVE the message is copied and the original marked deleted; it stays in the mailbox
  // until an expunge. The mark is set only after the copy succeeded, otherwise the sole copy could
  // be lost. The store leaves the copy's COPYUID code in place.
  return UIDCopyMsg(AMsgUID, AMBName) && UIDStoreFlags(AMsgUID, QStringLiteral("\\Deleted"), true);
}

bool TIMAP4::UIDRetrieveMsg(const QString& AMsgUID, const TNewMessageProc& NewMessageProc)
{
  Require(isSelected, "UID FETCH");
  if (!IsUidSet(AMsgUID))
    return false;
  QList<TIMAPResponse> Untagged;
  // BODY.PEEK leaves the message unread, where plain BODY would set \Seen.
  if (!Command("UID FETCH " + AMsgUID.toLatin1() + " (FLAGS BODY.PEEK[])", Into(Untagged)).IsOK())
    return false;
  for (const TIMAPResponse& Response : Untagged)
  {
    const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
    if (!Fetch.HasBody)
      continue;
    bool Cancel = false;
    // Only the first response with a body is delivered. If it names no UID, the one asked for is
    // passed on.
    NewMessageProc(Fetch.UID >= 0 ? QString::number(Fetch.UID) : AMsgUID, Fetch.Body,
                   QString::fromUtf8(Fetch.FlagsText()), Cancel, 0);
    return true;
  }
  return false;
}

bool TIMAP4::UIDRetrieveMsgSizes(const QString& AMsgUID, QHash<qint64, qint64>& Sizes)
{
  Sizes.clear();
  Require(isSelected, "UID FETCH");
  if (!IsUidSet(AMsgUID))
    return false;
  const auto OnFetch = [&Sizes](const TIMAPResponse& Response) {
    const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
    // UIDs the server does not answer for are simply absent from the result, so callers look them
    // up rather than count on them. Sizes received before a failed completion stay in the hash.
    if (Fetch.UID > 0 && Fetch.Size >= 0)
      Sizes.insert(Fetch.UID, Fetch.Size);
  };
  return Command("UID FETCH " + AMsgUID.toLatin1() + " (RFC822.SIZE)", OnFetch).IsOK();
}

// The most bytes accepted for a message announced with Size: an eighth more plus 1024, as the
// announced and the sent size may differ. 8000 allows 10024, and 0 still allows 1024.
qint64 FetchAllowance(qint64 Size)
{
  return Size + Size / 8 + 1024;
}

// Fetches several messages in one command. Sizes, as UIDRetrieveMsgSizes fills it, serves both as
// the list of expected UIDs and as the limit for each body. A true result does not promise that
// every message came, so the caller compares Messages with what it asked for.
bool TIMAP4::UIDRetrieveMsgSet(const QString& AMsgUID, const QHash<qint64, qint64>& Sizes,
                               QList<TFetchedMessage>& Messages)
{
  Messages.clear();
  Require(isSelected, "UID FETCH");
  if (!IsUidSet(AMsgUID) || Sizes.isEmpty())
    return false;
  // Each message's response line with its flags, and a few lines the server adds unasked
  // (EXISTS, EXPUNGE, flag changes).
  constexpr qint64 FramingBytes = 4096;
  constexpr qint64 UnaskedBytes = 65536;
  // The limit for the whole answer, beside the one per message. Sizes of 8000 and 0 give 65536 +
  // (10024 + 4096) + (1024 + 4096) = 84776. A negative size counts as 0.
  qint64 Budget = UnaskedBytes;
  for (auto It = Sizes.cbegin(); It != Sizes.cend(); ++It)
    Budget += FetchAllowance(std::max<qint64>(It.value(), 0)) + FramingBytes;
  std::set<qint64> Came;
  const auto OnFetch = [&](const TIMAPResponse& Response) {
    const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
    if (!Fetch.HasBody)
      return;
    // An exception thrown from this callback passes through Complete, which marks the connection
    // logged out; the remaining bodies are not read.
    const auto Size = Sizes.constFind(Fetch.UID);
    if (Size == Sizes.cend())
      throw EMailProtocolError(QStringLiteral("The server sent message %1, which was not asked for").arg(Fetch.UID));
    if (!Came.insert(Fetch.UID).second)
      throw EMailProtocolError(QStringLiteral("The server sent message %1 twice").arg(Fetch.UID));
    if (Fetch.Body.size() > FetchAllowance(*Size))
      throw EMailProtocolError(QStringLiteral("The server sent message %1 with %2 bytes where it announced %3")
                                 .arg(Fetch.UID)
                                 .arg(Fetch.Body.size())
                                 .arg(*Size));
    Messages << TFetchedMessage{Fetch.UID, Fetch.Body, QString::fromUtf8(Fetch.FlagsText())};
  };
  FReader.SetBudget(Budget);
  // Runs on return and on exceptions alike, so the budget does not carry over to the next command.
  const auto Unlimited = qScopeGuard([this] { FReader.SetBudget(-1); });
  return Command("UID FETCH " + AMsgUID.toLatin1() + " (UID FLAGS BODY.PEEK[])", OnFetch).IsOK();
}

QByteArray TIMAP4::UIDRetrieveMsgBody(const QString& AMsgUID)
{
  // An invalid set, a refused command and an answer without a body all give an empty array.
  Require(isSelected, "UID FETCH");
  if (!IsUidSet(AMsgUID))
    return {};
  QList<TIMAPResponse> Untagged;
  if (!Command("UID FETCH " + AMsgUID.toLatin1() + " (BODY.PEEK[])", Into(Untagged)).IsOK())
    return {};
  for (const TIMAPResponse& Response : Untagged)
  {
    const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
    if (Fetch.HasBody)
      return Fetch.Body;
  }
  return {};
}

bool TIMAP4::UIDRetrieveMsgsInfo(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadHeaders,
                                 bool LoadDeleted)
{
  ClearMessageInfoList(MessageInfoList);
  Require(isSelected, "UID FETCH");
  if (!IsUidSet(AMsgUID))
    return false;
  bool Read = false;
  std::set<qint64> Seen;
  // Each response becomes its record as it comes: the whole answer (parsed values and all)
  // would take several times the header bytes kept.
  const auto OnFetch = [&](const TIMAPResponse& Response) {
    const TIMAPFetch Fetch = TIMAPResponseReader::Fetch(Response);
    // Records hold 32-bit numbers, so larger values are skipped rather than cut. Flag changes the
    // server sends unasked may lack a UID and are dropped here too.
    if (!Fetch.HasFlags || Fetch.UID < 0 || Fetch.Number < 0 || Fetch.Number > INT32_MAX || Fetch.UID > INT32_MAX)
      return;
    if (LoadHeaders && (!Fetch.HasHeader || Fetch.Size < 0 || Fetch.Size > INT32_MAX))
      return;
    // Set before the filters below: a set of nothing but deleted messages was still read, and
    // gives true with an empty list.
    Read = true;
    if ((!LoadDeleted && Fetch.Deleted()) || !Seen.insert(Fetch.UID).second)
      return;
    TMessageInfo Info;
    Info.Number = int32_t(Fetch.Number);
    Info.UID = int32_t(Fetch.UID);
    Info.FlagsStr = QString::fromUtf8(Fetch.FlagsText());
    if (LoadHeaders)
    {
      QByteArray Headers = Fetch.Header;
      // Drops the blank line that ends the header and other trailing white space: "Subject: x"
      // followed by two line breaks keeps just "Subject: x".
      while (!Headers.isEmpty() && uchar(Headers.back()) <= 32)
        Headers.chop(1);
      Info.Headers = Headers;
      Info.Size = int32_t(Fetch.Size);
    }
    MessageInfoList << Info;
  };
  const bool OK =
    Command("UID FETCH " + AMsgUID.toLatin1() + (LoadHeaders ? " (FLAGS RFC822.SIZE RFC822.HEADER)" : " (FLAGS)"),
            OnFetch)
      .IsOK();
  // Headers that came are worth keeping even when the completion is not OK.
  return LoadHeaders ? Read : OK;
}

// Ends an IDLE the server has accepted and reads its completion, so the next command finds the
// stream in order. A socket error is not passed on: Idle still returns its result, and the state
// makes the next checked command fail.
void TIMAP4::EndIdle()
{
  try
  {
    FStream.WriteLine("DONE");
    Complete({}, nullptr);
  }
  catch (const EMailSocketError&)
  {
    FState = isLoggedOut;
  }
}

// Waits until the server reports a change and then returns true. False covers a refused IDLE, a
// stop request, the timeout and an end set by the server. In each case where DONE is sent, the
// command is completed before returning.
bool TIMAP4::Idle(const std::atomic<bool>* Stop, int TimeoutMs)
{
  Require(isSelected, "IDLE");
  bool Continuation = false;
  Command("IDLE", {}, &Continuation);
  if (!Continuation)
    return false;
  QElapsedTimer Timer;
  Timer.start();
  for (;;)
  {
    // DONE goes from this thread only: written from another it could cut into a command.
    if ((Stop && Stop->load()) || Timer.elapsed() >= TimeoutMs)
    {
      EndIdle();
      return false;
    }
    // The short wait lets the stop flag and the timeout be checked again while the server is
    // silent.
    if (!FStream.WaitForLine(100))
      continue;
    const TIMAPResponse Response = FReader.Read();
    if (Response.Kind == TIMAPResponse::irTagged)
    {
      if (Response.Tag != FTag)
        continue;
      // The server ended IDLE itself.
      FLast = Response;
      return false;
    }
    // The change itself is recorded before returning, for example a new message count in FExists.
    Take(Response);
    if (Response.Name == "BYE")
      return false;
    // "* OK Still here": the server keeps the connection alive; nothing changed.
    if (Response.Kind != TIMAPResponse::irUntagged || (Response.Name == "OK" && Response.Code.isEmpty()))
      continue;
    // One response is enough: IDLE is closed at once so the caller can fetch the news over the
    // same connection.
    EndIdle();
    return true;
  }
}

bool TIMAP4::RetrieveAllMsgInfo(TMessageInfoList& MessageInfoList)
{
  // "1:*" spans the whole mailbox. Without headers the records carry only number, UID and flags,
  // and messages marked deleted are left out.
  return UIDRetrieveMsgsInfo(QStringLiteral("1:*"), MessageInfoList, false, false);
}
