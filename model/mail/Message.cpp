/*
 * Implements a mail message whose fields are mostly worked out from its source text on first use
 * and then cached. A change of the source runs SourceChange, which clears caches, splits off the
 * header lines and works out dates and sizes again; the getters then decode from those lines. The
 * character set, message id and thread id can also come from the database, through ReadStoredIds,
 * and that must happen before the caches holding them are used or cleared. Setters that find a new
 * value call Touch, which stamps the change time and marks the message modified.
 */
#include "model/mail/Message.h"

#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/MailHeaders.h"
#include "model/items/Attachment.h"
#include "model/types/Category.h"
#include "model/mail/MailText.h"
#include "model/mail/MessageList.h"
#include "model/mail/mime/EncodedWords.h"

namespace
{
constexpr int FromText = /*lang*/ 6001;
constexpr int ToText = /*lang*/ 6002;
constexpr int SentText = /*lang*/ 6004;
constexpr int CcText = /*lang*/ 6006;
constexpr int ToBeSentText = /*lang*/ 6240;
constexpr int SubjectText = /*lang*/ 1902;
constexpr int DateText = /*lang*/ 185;

// An absent Cc, Bcc or In-Reply-To is cached as one blank.
const QString Absent = QStringLiteral(" ");

// In the caches an empty text means "not read yet", so the blank marks a header that was looked
// for and not found. It is turned back into an empty text here, before callers see it.
QString Cached(const QString& Value)
{
  return Value == Absent ? QString() : Value;
}

const char* const FlagNames[] = {"\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Seen", "\\Recent"};
}

TMessage::TMessage(TMessageList* List) : TZELKItem(List, itMessage) {}

TMessage::TMessage(TMessageList* List, TFromRow Row) : TZELKItem(List, Row) {}

TCategory& TMessage::GetCategory()
{
  if (!FCategory)
    FCategory = std::make_unique<TCategory>(nullptr);
  return *FCategory;
}

// Asking for the id creates no category, unlike GetCategory; 0 means there is none.
int32_t TMessage::GetidCategory() const
{
  return FCategory ? FCategory->FidCategory : 0;
}

// Creates the content on first use and ties its source to SourceChange. The handler keeps a
// pointer to this very message, so the content must not be handed to another one.
TMessage::TContent& TMessage::C() const
{
  if (!FContent)
  {
    FContent = std::make_unique<TContent>();
    // Only the content changes through a const message's caches; the message stays whole.
    TMessage* Self = const_cast<TMessage*>(this);
    FContent->FSource.OnChange = [Self](TRawByteStringList&) { Self->SourceChange(); };
  }
  return *FContent;
}

TMessage::~TMessage() = default;

TMessageList* TMessage::GetMessageList() const
{
  return static_cast<TMessageList*>(FList);
}

void TMessage::Touch()
{
  FLastChanged = Clock::Now();
  FModified = true;
}

void TMessage::SetidFolder(int32_t Value)
{
  if (Value == FidFolder)
    return;
  FidFolder = Value;
  Touch();
}

// A new account also resets the parent to -1, except for -2, which is kept. The field is written
// directly, past the checks of SetidParent.
void TMessage::SetidAccount(int32_t Value)
{
  if (Value == FidAccount)
    return;
  FidAccount = Value;
  if (FidParent != -2)
    FidParent = -1;
  Touch();
}

// A message parsed ahead is moved in and so used once; without one the source is parsed here. The
// result is kept for later calls.
TMimeMessage& TMessage::GetMsg()
{
  if (!C().FMsg)
    C().FMsg = C().FMsgAhead ? std::move(C().FMsgAhead)
                             : std::make_unique<TMimeMessage>(TMimeMessage::Read(GetSource().Lines()));
  return *C().FMsg;
}

void TMessage::SetSourceText(const QByteArray& Text)
{
  C().FSource.SetTextStr(Text);
}

// ReadStoredIds runs before anything is cleared because it fills the id caches from the database.
// Run later, it would put the old ids over those of the new source.
void TMessage::SourceChange()
{
  C().FMsgAhead.reset();
  // The Put calls below change the source again and would come back here; the flag ends such
  // nested calls at once.
  if (FInSourceChange)
    return;
  // The character set is not the source's: it stays.
  ReadStoredIds();
  FInSourceChange = true;
  FSubject.clear();
  C().FFrom.clear();
  C().FRecipient.clear();
  C().FBodyText.clear();
  Ids().FMessageID.clear();
  C().FInReplyTo.clear();
  Ids().FThreadID.clear();
  C().FReferences.reset();
  C().FFromList.reset();
  C().FToList.reset();
  C().FHeaders.Clear();

  // Runs of four UTF-8 no-break spaces (padding some writers use) become one blank.
  static const QByteArray NoBreaks("\xC2\xA0\xC2\xA0\xC2\xA0\xC2\xA0");
  for (int I = 0; I < C().FSource.Count(); ++I)
    if (C().FSource.Lines()[I].contains(NoBreaks))
    {
      QByteArray Line = C().FSource.Get(I);
      C().FSource.Put(I, Line.replace(NoBreaks, " "));
    }

  // The headers are the lines up to the first empty one. They have to be in place before the dates
  // below, which are read from them.
  int Body = 0;
  C().FHeaders.BeginUpdate();
  for (; Body < C().FSource.Count() && !C().FSource.Lines()[Body].isEmpty(); ++Body)
    C().FHeaders.Add(C().FSource.Lines()[Body]);
  C().FHeaders.EndUpdate();
  // The body length is worked out only while it is still 0 and no store is running. Empty lines
  // before the body are skipped, line ends are not counted, and the sum is capped at the largest
  // 32-bit value.
  if (!FStoring && FBodyLength == 0)
  {
    while (Body < C().FSource.Count() && C().FSource.Lines()[Body].isEmpty())
      ++Body;
    qint64 Length = 0;
    for (; Body < C().FSource.Count(); ++Body)
      Length += C().FSource.Lines()[Body].size();
    FBodyLength = static_cast<int32_t>(qMin<qint64>(Length, INT32_MAX));
  }

  // Without a Received line FSent keeps the value it had; only FReceived is reset.
  FCreated = StrInternetToLocalDateTime(GetHeaderValue("Date"));
  QStringList Received;
  GetHeaderValues("Received", Received);
  if (Received.isEmpty())
    FReceived = TDateTime();
  else
  {
    // The oldest hop is the sending time, the newest the receiving time.
    FSent = HeaderStrToDateTime(Received.last());
    FReceived = Received.size() == 1 ? FSent : HeaderStrToDateTime(Received.first());
  }
  // A missing or unreadable Date gives 0 and falls under this limit too. The sending time then
  // takes its place, else the receiving time, else the present.
  if (FCreated.Value() < 30000)
    FCreated = !FSent.IsNone() ? FSent : !FReceived.IsNone() ? FReceived : Clock::Now();
  if (!FStoring)
    FSize = static_cast<int32_t>(qMin<qint64>(C().FSource.GetSize(), INT32_MAX));
  FModified = true;
  FInSourceChange = false;
}

// Searches Lines when given, else the message's own headers. The value is converted to text, but
// encoded words stay encoded; DecodedHeader is the one that decodes them.
QString TMessage::GetHeaderValue(const QByteArray& Name, int Start, const TRawByteStringList* Lines)
{
  const TRawByteStringList& From = Lines ? *Lines : GetHeaders();
  return AnsiToString(MailHeaders::GetHeaderValue(Name, From.Lines(), Start));
}

// Collects the values from the top line down, an order SourceChange relies on to tell the newest
// hop from the oldest. Lines that begin with a blank or tab continue the value above and are
// joined to it with one blank.
void TMessage::GetHeaderValues(const QByteArray& Name, QStringList& Values)
{
  Values.clear();
  const QByteArray Key = Name + ": ";
  const QList<QByteArray>& Lines = GetHeaders().Lines();
  for (qsizetype I = 0; I < Lines.size() && !Lines[I].isEmpty(); ++I)
  {
    if (!Lines[I].startsWith(Key))
      continue;
    QByteArray Value = Lines[I].mid(Key.size()).trimmed();
    for (qsizetype J = I + 1; J < Lines.size() && (Lines[J].startsWith(' ') || Lines[J].startsWith('\t')); ++J)
      Value += ' ' + Lines[J].trimmed();
    Values << AnsiToString(Value);
  }
}

// Fills the given cache on first use. A header that is absent leaves the cache empty and is
// searched for again at the next call, which GetCC and GetBCC avoid by storing the blank.
QString TMessage::DecodedHeader(const QByteArray& Name, QString& Cache)
{
  if (Cache.isEmpty())
  {
    const QByteArray Raw = MailHeaders::GetHeaderValue(Name, GetHeaders().Lines(), 0);
    Cache = EncodedWords::DecodeHeader(Raw, GetHeaderCharSet());
  }
  return Cache;
}

QString TMessage::GetSubject()
{
  return DecodedHeader("Subject", FSubject);
}

QString TMessage::GetFromFull()
{
  return DecodedHeader("From", C().FFromFull);
}

QString TMessage::GetRecipientFull()
{
  return DecodedHeader("To", C().FRecipientFull);
}

QString TMessage::GetCC()
{
  // DecodedHeader fills FCC itself, so the blank is stored only when the header gave nothing.
  if (C().FCC.isEmpty() && DecodedHeader("Cc", C().FCC).isEmpty())
    C().FCC = Absent;
  return Cached(C().FCC);
}

QString TMessage::GetBCC()
{
  if (C().FBCC.isEmpty() && DecodedHeader("Bcc", C().FBCC).isEmpty())
    C().FBCC = Absent;
  return Cached(C().FBCC);
}

// A null pointer means not parsed yet, so an empty list is also kept and not parsed again. The raw
// header is parsed, not the text of GetFromFull, since decoding first could put a comma from a
// name among the separators.
const QList<TMailAddress>& TMessage::FromList()
{
  if (!C().FFromList)
    C().FFromList = std::make_unique<QList<TMailAddress>>(
      ParseMailAddresses(MailHeaders::GetHeaderValue("From", GetHeaders().Lines(), 0), GetHeaderCharSet()));
  return *C().FFromList;
}

const QList<TMailAddress>& TMessage::ToList()
{
  if (!C().FToList)
    C().FToList = std::make_unique<QList<TMailAddress>>(
      ParseMailAddresses(MailHeaders::GetHeaderValue("To", GetHeaders().Lines(), 0), GetHeaderCharSet()));
  return *C().FToList;
}

// Looks at FContent directly, because C() would create the content just to answer.
bool TMessage::AddressesDecoded() const
{
  return FContent && FContent->FFromList && FContent->FToList;
}

// For a stored message with neither headers nor source in memory, the given header text is used
// for the moment and removed again. What GetFrom and GetRecipient cached from it stays.
void TMessage::DecodeAddresses(const QByteArray& StoredHeaders)
{
  if (C().FHeaders.Count() == 0 && C().FSource.Count() == 0 && FSize != 0 && FIsStored && !FInSourceChange)
  {
    // As GetHeaders reads them; the lines go again once decoded, as a listed folder keeps
    // only what its columns show.
    C().FHeaders.SetTextStr(StoredHeaders);
    // The empty line keeps the count above 0, so that the headers do not look like ones that were
    // never read.
    if (C().FHeaders.Count() == 0)
      C().FHeaders.Add(QByteArray());
    GetFrom();
    GetRecipient();
    C().FHeaders.Clear();
    return;
  }
  GetFrom();
  GetRecipient();
}

QString TMessage::GetFrom()
{
  if (C().FFrom.isEmpty() && !FromList().isEmpty())
  {
    const TMailAddress& First = FromList().first();
    C().FFrom = First.Name.isEmpty() ? First.Address : First.Name;
  }
  return C().FFrom;
}

QString TMessage::GetFromAddress()
{
  if (C().FFromAddress.isEmpty() && !FromList().isEmpty())
    C().FFromAddress = FromList().first().Address;
  return C().FFromAddress;
}

// Joins the names, or the address where a name is missing. Without recipients the result is one
// blank, not an empty text, as the marker is returned as it is.
QString TMessage::GetRecipient()
{
  if (C().FRecipient.isEmpty())
  {
    QStringList Names;
    for (const TMailAddress& Address : ToList())
      Names << (Address.Name.isEmpty() ? Address.Address : Address.Name);
    C().FRecipient = Names.isEmpty() ? Absent : Names.join(QLatin1String(", "));
  }
  return C().FRecipient;
}

QString TMessage::GetRecipientAddresses()
{
  if (C().FRecipientAddresses.isEmpty())
  {
    QStringList Addresses;
    for (const TMailAddress& Address : ToList())
      Addresses << Address.Address;
    C().FRecipientAddresses = Addresses.join(u',');
  }
  return C().FRecipientAddresses;
}

// Address is left untouched when the result is false.
bool TMessage::GetFirstRecipient(TMailAddress& Address)
{
  if (ToList().isEmpty())
    return false;
  Address = ToList().first();
  return true;
}

// Maps 1 to 5 onto 3, 2, 0, -1 and -2, with 0 as normal. Only the first character counts: "1
// (Highest)" gives 3, while a word such as "urgent" is taken as 3 and gives 0.
int TMessage::GetPriority()
{
  QString Value = GetHeaderValue("X-Priority");
  if (Value.isEmpty())
    Value = GetHeaderValue("Priority");
  Value = Value.trimmed();
  int Digit = 3;
  if (!Value.isEmpty() && Value[0] >= u'1' && Value[0] <= u'5')
    Digit = Value[0].digitValue();
  static const int Scale[] = {0, 3, 2, 0, -1, -2};
  return Scale[Digit];
}

void TMessage::SetMessageStatus(TMessageStatus Value)
{
  if (Value == FMessageStatus)
    return;
  FMessageStatus = Value;
  Touch();
}

void TMessage::SetUnread(bool Value)
{
  if (Value == FUnread)
    return;
  FUnread = Value;
  Touch();
  // A receipt is asked for only when an unread message becomes read, has a sending time, had no
  // receipt yet and carries the header requesting one. FMDNSent is not set here; that is left to
  // SetMDNSent.
  if (!Value && !FSent.IsNone() && !FMDNSent && !GetHeaderValue("Disposition-Notification-To").isEmpty() &&
      GetMessageList()->OnMDNToBeSent)
    GetMessageList()->OnMDNToBeSent(*this);
}

void TMessage::SetSize(int32_t Value)
{
  if (Value == FSize)
    return;
  FSize = Value;
  Touch();
}

void TMessage::SetFlagged(bool Value)
{
  if (Value == FFlagged)
    return;
  FFlagged = Value;
  Touch();
}

void TMessage::SetPGPFlags(TPGPFlags Value)
{
  if (Value == FPGPFlags)
    return;
  FPGPFlags = Value;
  Touch();
}

void TMessage::SetMDNSent(bool Value)
{
  if (Value == FMDNSent)
    return;
  FMDNSent = Value;
  Touch();
}

void TMessage::SetHasProcessedInvite(bool Value)
{
  if (Value == FHasProcessedInvite)
    return;
  FHasProcessedInvite = Value;
  Touch();
}

// Takes the stored id, else the header's, else the item number as text, and caches whichever it
// was.
QString TMessage::GetMessageID()
{
  ReadStoredIds();
  if (Ids().FMessageID.isEmpty())
  {
    Ids().FMessageID =
      AnsiToString(MailHeaders::RemoveBrackets(MailHeaders::GetHeaderValue("Message-ID", GetHeaders().Lines(), 0)));
    if (Ids().FMessageID.isEmpty())
      Ids().FMessageID = QString::number(FidItem);
  }
  return Ids().FMessageID;
}

QString TMessage::GetInReplyTo()
{
  if (C().FInReplyTo.isEmpty())
  {
    C().FInReplyTo =
      AnsiToString(MailHeaders::RemoveBrackets(MailHeaders::GetHeaderValue("In-Reply-To", GetHeaders().Lines(), 0)));
    if (C().FInReplyTo.isEmpty())
      C().FInReplyTo = Absent;
  }
  return Cached(C().FInReplyTo);
}

// The last reference is dropped when it repeats In-Reply-To. With references a@x and b@x and
// In-Reply-To b@x, the list holds just a@x.
const QStringList& TMessage::GetReferences()
{
  if (!C().FReferences)
  {
    C().FReferences = std::make_unique<QStringList>();
    QByteArray Value = MailHeaders::GetHeaderValue("References", GetHeaders().Lines(), 0);
    // Commas, blanks and line breaks all separate ids.
    for (char& C : Value)
      if (C == ',' || C == '\t' || C == '\r' || C == '\n')
        C = ' ';
    for (const QByteArray& Piece : Value.split(' '))
      if (!Piece.isEmpty())
        *C().FReferences << AnsiToString(MailHeaders::RemoveBrackets(Piece));
    if (!C().FReferences->isEmpty() && C().FReferences->last() == GetInReplyTo())
      C().FReferences->removeLast();
  }
  return *C().FReferences;
}

// References run from the oldest message on, so the first one names the start of the thread. If
// dropping the repeated id left no references, In-Reply-To is that start.
QString TMessage::GetThreadID()
{
  ReadStoredIds();
  if (Ids().FThreadID.isEmpty())
    Ids().FThreadID = GetReferences().isEmpty() ? GetInReplyTo() : GetReferences().first();
  return Ids().FThreadID;
}

TMessageFlags TMessage::GetFlags() const
{
  TMessageFlags Flags = 0;
  if (FMessageStatus == msReply || FMessageStatus == msForward)
    Flags |= mfAnswered;
  if (FMessageStatus == msDraft)
    Flags |= mfDraft;
  if (!FUnread)
    Flags |= mfSeen;
  if (FFlagged)
    Flags |= mfFlagged;
  return Flags;
}

// This does not fully mirror GetFlags: msForward goes out as mfAnswered and comes back as msReply,
// and answered wins over draft. Going through SetUnread means that setting mfSeen can also ask for
// a receipt.
void TMessage::SetFlags(TMessageFlags Flags)
{
  SetMessageStatus(Flags & mfAnswered ? msReply : Flags & mfDraft ? msDraft : msNew);
  SetUnread(!(Flags & mfSeen));
  SetFlagged(Flags & mfFlagged);
}

// Words are separated by blanks, so blanks within a tag become "_": a read message with the tag
// "To do" gives "\Seen To_do". The final trim removes the leading blank left when there are tags
// but no flags.
QString TMessage::GetFlagsStr() const
{
  QStringList Words;
  const TMessageFlags Flags = GetFlags();
  for (int I = 0; I < 6; ++I)
    if (Flags & (1 << I))
      Words << QLatin1String(FlagNames[I]);
  QString Text = Words.join(u' ');
  const QStringList Tags = GetTagList();
  if (!Tags.isEmpty())
  {
    QStringList Keywords;
    for (QString Tag : Tags)
      Keywords << Tag.replace(u' ', u'_');
    Text += u' ' + Keywords.join(u' ');
  }
  return Text.trimmed();
}

// The text replaces the whole state: a flag it does not name is cleared, so a text without "\Seen"
// makes the message unread, and the old tags give way to the new ones. Unknown words with a
// backslash are ignored and do not become tags.
void TMessage::SetFlagsStr(const QString& Text)
{
  TMessageFlags Flags = 0;
  QStringList Tags;
  for (const QString& Piece : Text.split(u' ', Qt::SkipEmptyParts))
  {
    const QString Token = Piece.trimmed();
    if (Token.isEmpty())
      continue;
    if (Token.startsWith(u'\\'))
    {
      for (int I = 0; I < 6; ++I)
        if (Token.compare(QLatin1String(FlagNames[I]), Qt::CaseInsensitive) == 0)
          Flags |= 1 << I;
      continue;
    }
    if (Token.startsWith(u'$') || Token.startsWith(QLatin1String("DTAG")) || Token == QLatin1String("encrypted") ||
        Token == QLatin1String("system_hamon"))
      continue;
    Tags << Token;
  }
  SetFlags(Flags);
  // Tags hold no blanks here, so a keyword keeps its "_" instead of splitting in two.
  SetTags(Tags.join(u','));
}

// A parent created later than this message is refused, while equal times pass. A parent that is
// not in the list cannot be compared and is accepted.
void TMessage::SetidParent(int64_t Value)
{
  if (GetNetworkReadOnly() || Value == FidParent)
    return;
  if (Value > 0 && Value != FidItem)
  {
    const TZELKItem* Parent = FList->FindItem(Value);
    if (Parent && Parent->FCreated > FCreated)
      return;
  }
  TZELKItem::SetidParent(Value);
}

// With reversed threads the links run the other way: the first child acts as the parent, and a
// message without children gets 0.
int64_t TMessage::GetidParent() const
{
  if (!GetMessageList()->ReverseThreads)
    return FidParent;
  const TMessage* Child = const_cast<TMessage*>(this)->GetFirstChild();
  return Child ? Child->FidItem : 0;
}

TMessage* TMessage::GetFirstChild()
{
  // The list decides whether the links still hold and renews them before the field is read, so
  // FFirstChild should not be used without this check.
  if (!GetMessageList()->FirstChildValid())
    GetMessageList()->UpdateFirstChilds();
  return FFirstChild;
}

TMessage* TMessage::GetLastChild()
{
  if (!GetMessageList()->LastChildValid())
    GetMessageList()->UpdateLastChilds();
  return FLastChild;
}

// The order matters: setting the source clears the ids and works out dates and size anew, so the
// other message's values are copied after it. The source is copied as it is held in memory;
// nothing loads it here.
void TMessage::Assign(const TMessage& Message)
{
  FidFolder = Message.FidFolder;
  FidAccount = Message.FidAccount;
  // Read on first use as the source's caches are.
  TMessage& Source = const_cast<TMessage&>(Message);
  Source.ReadStoredIds();
  SetSourceText(Message.C().FSource.GetTextStr());
  SetFlagsStr(Message.GetFlagsStr());
  Ids().FCharSet = Source.Ids().FCharSet;
  FUnread = Message.FUnread;
  FSent = Message.FSent;
  FPGPFlags = Message.FPGPFlags;
  FMDNSent = Message.FMDNSent;
  Ids().FMessageID = Source.Ids().FMessageID;
  C().FInReplyTo = Message.C().FInReplyTo;
  Ids().FThreadID = Source.Ids().FThreadID;
  FSize = Message.FSize;
  TZELKItem::Assign(Message, false);
}

// True when there is more than headers, in memory or in the database. The 1 added to the header
// count stands for the empty line that ends the headers.
bool TMessage::FullLoaded()
{
  if (C().FSource.Count() > C().FHeaders.Count() + 1 || (HasAttachmentList() && GetAttachments().Count() > 0))
    return true;
  ReadStoredSizes();
  return FBodyLength > 10 || FHasAttachments;
}

void TMessage::ReadStoredSizes()
{
  if (FStoredSizesKnown)
    return;
  // Set before the query, so that a message without a row is not asked for again.
  FStoredSizesKnown = true;
  // Asks for the length instead of the body, so the text itself is not fetched. The inner select
  // gives 1 when there is at least one attachment and null when there is none.
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select char_length(Body),(select first 1 1 from AttachmentNameView A where A.idParent=idMessage) "
                   "from MessageView where idMessage=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  if (SQL.Eof())
    return;
  // A length the source gave since the load stands, as it would after a whole load.
  if (FBodyLength == 0 && !SQL.Fields(0).IsNull())
    FBodyLength = SQL.Fields(0).AsInteger();
  FHasAttachments = !SQL.Fields(1).IsNull() && SQL.Fields(1).AsInteger() > 0;
}

// Only makes room for the ids and reads nothing; call ReadStoredIds first where the stored values
// matter.
TMessage::TStoredIds& TMessage::Ids()
{
  if (!FIds)
    FIds = std::make_unique<TStoredIds>();
  return *FIds;
}

// Queries at most once per message, even when no row is found. The values overwrite the caches, so
// it has to run before those are filled or cleared in other ways.
void TMessage::ReadStoredIds()
{
  if (FStoredIdsKnown)
    return;
  FStoredIdsKnown = true;
  TSQL& SQL =
    GetDB().PrepareReadSQL(QStringLiteral("select CharSet,idMessageStr,idThread from MessageView where idMessage=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  if (!SQL.Eof())
    TakeStoredIds(SQL, 0);
}

// First is the column of the character set, with the message id and thread id right after it. A
// wider query that selects these three in this order can pass its row in and spare the message its
// own read.
void TMessage::TakeStoredIds(TFbSQL& Row, int First)
{
  FStoredIdsKnown = true;
  Ids().FCharSet = Row.Fields(First).AsString();
  Ids().FMessageID = Row.Fields(First + 1).AsString();
  Ids().FThreadID = Row.Fields(First + 2).AsString();
}

// Compares the first sender with the addresses in To, Cc and Bcc, without regard to letter case. A
// message without a sender address gives false.
bool TMessage::FromInRecipients()
{
  const QString From = GetFromAddress();
  if (From.isEmpty())
    return false;
  for (const char* Name : {"To", "Cc", "Bcc"})
    for (const TMailAddress& Address :
         ParseMailAddresses(MailHeaders::GetHeaderValue(Name, GetHeaders().Lines(), 0), GetHeaderCharSet()))
      if (Address.Address.compare(From, Qt::CaseInsensitive) == 0)
        return true;
  return false;
}

QString TMessage::GetFullText()
{
  const QString CC = GetCC();
  // The line brings its own line end, so without a Cc no empty line is left among the headers.
  const QString CcLine =
    CC.isEmpty() ? QString() : GetLangStr(CcText) + QLatin1String(": ") + CC + QLatin1String("\r\n");
  const TFormatSettings Settings = DefaultFormatSettings();
  const auto ShortDate = [&](TDateTime Value) { return DateForm(Settings.ShortDateFormat, Value, Settings); };
  QString Text;
  // A sending time that has passed is shown as sent, one still ahead as the time it is due, and
  // without any the creation date is shown. The nine values go into one arg call, so a "%1" inside
  // a subject stays as it is.
  if (!FSent.IsNone() && FSent <= Clock::Now())
    Text = QStringLiteral("%1: %2\r\n%3: %4\r\n%5%6: %7\r\n%8: %9\r\n\r\n")
             .arg(GetLangStr(FromText), GetFromFull(), GetLangStr(ToText), GetRecipientFull(), CcLine,
                  GetLangStr(SentText), ShortDate(FSent), GetLangStr(SubjectText), GetSubject());
  else
    // A message waiting to be sent shows the time it is due.
    Text = QStringLiteral("%1: %2\r\n%3: %4\r\n%5%6 %7\r\n%8: %9\r\n\r\n")
             .arg(GetLangStr(FromText), GetFromFull(), GetLangStr(ToText), GetRecipientFull(), CcLine,
                  GetLangStr(FSent.IsNone() ? DateText : ToBeSentText), ShortDate(FSent.IsNone() ? FCreated : FSent),
                  GetLangStr(SubjectText), GetSubject());
  return Text + GetBodyText();
}
