// A message in the vault: its row, its compressed content columns, its address index and the
// listing of a reply in its parent's folder.
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/db/StatementCloser.h"
#include "model/mail/UpdateMessagesThread.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/MailHeaders.h"
#include "foundation/text/StringUtils.h"
#include "model/items/Attachment.h"
#include "model/items/BlobCompression.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailText.h"
#include "model/mail/Message.h"
#include "model/mail/MessageList.h"
#include "model/items/StreamString.h"
#include "model/items/StreamValue.h"
#include "model/types/Category.h"

#include <QBuffer>
#include <algorithm>
#include <map>

namespace
{
// Store leaves the source of a message with exactly this content type uncut, so the parts of the
// report stay in it.
const QByteArray ReadReceipt = "multipart/report; report-type=disposition-notification";

// 0 stays 0 both ways: no date is no date in either zone.
TDateTime ToUTC(TDateTime Local)
{
  // FCreated, FSent and FReceived pass through here on their way to the row and through ToLocal on
  // the way back; FLastChanged is converted in neither direction.
  return Local.IsNone() ? Local : LocalDateTimeToUTC(Local);
}

TDateTime ToLocal(TDateTime UTC)
{
  return UTC.IsNone() ? UTC : UTCToLocalDateTime(UTC);
}

// UTF-8 of Text cut to at most Bytes without splitting a character.
QByteArray CutUtf8(const QString& Text, int Bytes)
{
  QByteArray Utf8 = Text.toUtf8();
  if (Utf8.size() <= Bytes)
    return Utf8;
  // Steps back over continuation bytes: "aé" is 61 C3 A9, so a limit of 2 points at A9, moves to
  // C3 and cuts there, leaving "a".
  qsizetype End = Bytes;
  while (End > 0 && (static_cast<unsigned char>(Utf8[End]) & 0xC0) == 0x80)
    --End;
  Utf8.truncate(End);
  return Utf8;
}

QString CutText(const QString& Text, int Bytes)
{
  return QString::fromUtf8(CutUtf8(Text, Bytes));
}

// Lines each followed by CR LF.
QByteArray JoinLines(const QList<QByteArray>& Lines)
{
  qsizetype Size = 0;
  for (const QByteArray& Line : Lines)
    Size += Line.size() + 2;
  QByteArray Text;
  Text.reserve(Size);
  for (const QByteArray& Line : Lines)
    Text.append(Line).append("\r\n");
  return Text;
}

// The body: the source without its header lines and the empty line after them.
QList<QByteArray> BodyLines(QList<QByteArray> Source)
{
  qsizetype Skip = 0;
  while (Skip < Source.size() && !Source[Skip].isEmpty())
    ++Skip;
  // The lines "A: 1", "", "Hi" give Skip 1 and lose two lines, leaving "Hi". Without an empty line
  // Skip equals the size, and qMin keeps the erase inside the list: the body is then empty.
  Source.erase(Source.begin(), Source.begin() + qMin(Skip + 1, Source.size()));
  return Source;
}

QByteArray Deflated(QByteArray Text)
{
  QBuffer Source(&Text);
  Source.open(QIODevice::ReadOnly);
  QByteArray Result;
  Compress(Source, Result, 0);
  return Result;
}

// Text deflated into Param, or taken from what was deflated ahead when it is the same text;
// NULL for none.
void StoreDeflated(const QByteArray& Text, const QList<std::pair<QByteArray, QByteArray>>& Ahead, TFbVar& Param)
{
  if (Text.isEmpty())
  {
    Param.Clear();
    return;
  }
  // The whole text is compared, so a form made before the text changed is passed over and the text
  // is deflated afresh.
  for (const auto& [Plain, Packed] : Ahead)
    if (Plain == Text)
    {
      Param.SetAsBytes(Packed);
      return;
    }
  Param.SetAsBytes(Deflated(Text));
}

// The id stands last, and the other columns have the same order in all four statements, so
// StoreToSQL can fill any of them by position: 0 to 18 are the row, 19 to 21 the content of the
// full forms. A new column has to go into all four and into StoreToSQL.
const QString FullInsert = QStringLiteral(
  "insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,Subject,Sent,Received,Status,Unread,"
  "MsgSize,CharSet,Flagged,Tags,PGPFlags,MDNSent,idMessageStr,idThread,Category,Headers,Body,BodyText,idMessage) "
  "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19,:P20,:P21,:P22)");
const QString FullUpdate = QStringLiteral(
  "update MessageView set idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,LastChanged=:P4,Subject=:P5,Sent=:P6,"
  "Received=:P7,Status=:P8,Unread=:P9,MsgSize=:P10,CharSet=:P11,Flagged=:P12,Tags=:P13,PGPFlags=:P14,MDNSent=:P15,"
  "idMessageStr=:P16,idThread=:P17,Category=:P18,Headers=:P19,Body=:P20,BodyText=:P21 where idMessage=:P22");
// Leaves the content columns alone, so a change of flag or folder does not need the source in
// memory.
const QString RowUpdate = QStringLiteral(
  "update MessageView set idParent=:P0,idFolder=:P1,idAccount=:P2,Created=:P3,LastChanged=:P4,Subject=:P5,Sent=:P6,"
  "Received=:P7,Status=:P8,Unread=:P9,MsgSize=:P10,CharSet=:P11,Flagged=:P12,Tags=:P13,PGPFlags=:P14,MDNSent=:P15,"
  "idMessageStr=:P16,idThread=:P17,Category=:P18 where idMessage=:P19");
const QString RowInsert = QStringLiteral(
  "insert into MessageView (idParent,idFolder,idAccount,Created,LastChanged,Subject,Sent,Received,Status,Unread,"
  "MsgSize,CharSet,Flagged,Tags,PGPFlags,MDNSent,idMessageStr,idThread,Category,idMessage) "
  "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13,:P14,:P15,:P16,:P17,:P18,:P19)");
}

TRawByteStringList& TMessage::GetHeaders()
{
  if (C().FHeaders.Count() == 0 && C().FSource.Count() == 0 && FSize != 0 && FIsStored && !FInSourceChange)
  {
    C().FHeaders.SetTextStr(LoadStrings(QStringLiteral("Headers")));
    // Fetched once: an empty line stands for headers that are not there.
    if (C().FHeaders.Count() == 0)
      C().FHeaders.Add(QByteArray());
  }
  return C().FHeaders;
}

TRawByteStringList& TMessage::GetSource()
{
  // GetHeaders stands last on purpose: it loads the headers, which the lines below then take
  // straight from FHeaders.
  if (C().FSource.Count() == 0 && FIsStored && FSize != 0 && !FInSourceChange && GetHeaders().Count() > 0)
  {
    // Reading from the vault is no change by the user. The flag is put back afterwards, as Store
    // writes any message that has it set.
    const bool Modified = FModified;
    // The stored body lacks the empty line that ends the headers, since BodyLines took it off; it
    // is put back here.
    const QByteArray Text = C().FHeaders.GetTextStr() + "\r\n" + LoadStrings(QStringLiteral("Body"));
    FInSourceChange = true;
    C().FSource.SetTextStr(Text);
    FInSourceChange = false;
    FModified = Modified;
  }
  return C().FSource;
}

// Column becomes part of the SQL text, as a column name cannot be a parameter, so it has to be a
// fixed name. No row, NULL and data that does not inflate give an empty result alike.
QByteArray TMessage::LoadStrings(const QString& Column)
{
  if (!FIsStored)
    return {};
  TSQL& SQL = GetDB().PrepareReadSQL(QStringLiteral("select %1 from MessageView where idMessage=:P0").arg(Column));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  if (SQL.Eof() || SQL.Fields(0).IsNull())
    return {};
  try
  {
    return InflateValue(SQL.Fields(0).AsBytes());
  }
  catch (const Exception&)
  {
    return {};
  }
}

void TMessage::Reset()
{
  C().FMsg.reset();
  if (HasAttachmentList())
    GetAttachments().Clear();
  // While this is set GetHeaders and GetSource do not read the vault, so emptying the source
  // cannot bring the stored one back.
  FInSourceChange = true;
  C().FSource.Clear();
  FInSourceChange = false;
  C().FHeaders.Clear();
  C().FBodyText.clear();
  C().FMsgAhead.reset();
  C().FDeflatedAhead.clear();
}

void TMessage::LoadFromSQL(TFbSQL& Row)
{
  FidItem = Row.Fields(0).AsInt64();
  FidParent = Row.Fields(1).AsInt64();
  FidFolder = Row.Fields(2).AsInteger();
  FidAccount = Row.Fields(3).AsInteger();
  FCreated = ToLocal(AsDateTime(Row.Fields(4)));
  FSubject = Row.Fields(5).AsUTF8String();
  // Control characters become blanks one for one, so the subject stays on a single line: "a", CR,
  // LF, "b" turns into "a", two blanks, "b".
  for (QChar& C : FSubject)
    if (C.unicode() < 32)
      C = u' ';
  FLastChanged = AsDateTime(Row.Fields(6));
  FSent = ToLocal(AsDateTime(Row.Fields(7)));
  FReceived = ToLocal(AsDateTime(Row.Fields(8)));
  const int32_t Status = Row.Fields(9).AsInteger();
  // Two values share the column: the low byte is the status, the next one tells of a processed
  // invitation. 258 is status 2 with the invitation processed; StoreToSQL adds the 256 again.
  FMessageStatus = TMessageStatus(Status & 0xFF);
  FHasProcessedInvite = ((Status >> 8) & 0xFF) == 1;
  FUnread = Row.Fields(10).AsInteger() == 1;
  FSize = Row.Fields(11).AsInteger();
  // In a listed row these columns are null because they were not selected. Taking them would pass
  // for empty ids, so they are marked as unknown instead.
  FStoredIdsKnown = !GetMessageList()->LoadingListed();
  if (FStoredIdsKnown)
  {
    Ids().FCharSet = Row.Fields(12).AsString();
    Ids().FMessageID = Row.Fields(18).AsString();
    Ids().FThreadID = Row.Fields(19).AsString();
  }
  FBodyLength = Row.Fields(13).IsNull() ? 0 : Row.Fields(13).AsInteger();
  FFlagged = Row.Fields(14).AsInteger() == 1;
  FTags = Row.Fields(15).AsUTF8String();
  FPGPFlags = TPGPFlags(Row.Fields(16).AsInteger());
  FMDNSent = Row.Fields(17).AsInteger() == 1;
  // A zero id is written just when a category object is already there, so that one from an earlier
  // row does not survive.
  if (const int32_t idCategory = Row.Fields(20).AsInteger(); idCategory != 0 || FCategory)
    GetCategory().FidCategory = idCategory;
  FHasAttachments = !Row.Fields(21).IsNull() && Row.Fields(21).AsInteger() > 0;
  FFollowUp = Row.FieldCount() > 22 && !Row.Fields(22).IsNull() ? Row.Fields(22).AsInteger() : -2;
  FStoredSizesKnown = !GetMessageList()->LoadingListed();
  FModified = false;
  FIsStored = true;
  GetMessageList()->InvalidateThreads();
}

void TMessage::StoreToSQL(TSQL& SQL, bool Full)
{
  // Without this a listed message would write its unread, empty character set, Message-ID and
  // thread id over the stored ones.
  ReadStoredIds();
  SQL.Params(0).SetAsInt64(FidParent);
  SQL.Params(1).SetAsInteger(FidFolder);
  SQL.Params(2).SetAsInteger(FidAccount);
  SetAsDateTime(SQL.Params(3), ToUTC(FCreated));
  SetAsDateTime(SQL.Params(4), FLastChanged);
  // Index and cache columns are cut at a character; the headers keep the whole text.
  SQL.Params(5).SetAsBytes(CutUtf8(FSubject, MaxSubjectBytes));
  SetAsDateTime(SQL.Params(6), ToUTC(FSent));
  SetAsDateTime(SQL.Params(7), ToUTC(FReceived));
  SQL.Params(8).SetAsInteger(FMessageStatus + (FHasProcessedInvite ? 256 : 0));
  SQL.Params(9).SetAsInteger(FUnread ? 1 : 0);
  SQL.Params(10).SetAsInteger(FSize);
  SQL.Params(11).SetAsBytes(CutUtf8(Ids().FCharSet, MaxCharSetBytes));
  SQL.Params(12).SetAsInteger(FFlagged ? 1 : 0);
  SQL.Params(13).SetAsUTF8String(FTags);
  SQL.Params(14).SetAsInteger(FPGPFlags);
  SQL.Params(15).SetAsInteger(FMDNSent ? 1 : 0);
  SQL.Params(16).SetAsBytes(CutUtf8(Ids().FMessageID, MaxIdBytes));
  SQL.Params(17).SetAsBytes(CutUtf8(Ids().FThreadID, MaxIdBytes));
  SQL.Params(18).SetAsInteger(GetidCategory());
  int Last = 19;
  if (Full)
  {
    const auto& Ahead = C().FDeflatedAhead;
    StoreDeflated(JoinLines(C().FHeaders.Lines()), Ahead, SQL.Params(19));
    StoreDeflated(JoinLines(BodyLines(C().FSource.Lines())), Ahead, SQL.Params(20));
    StoreDeflated(C().FBodyText.toUtf8(), Ahead, SQL.Params(21));
    Last = 22;
  }
  // The id is the last parameter: 19 in the short statements, 22 in the full ones.
  SQL.Params(Last).SetAsInt64(FidItem);
  SQL.ExecQuery();
  FModified = false;
}

// Does the costly part of a store beforehand: the parse, the deflated columns and, where it can,
// the plain text. Needs the source in memory and changes nothing in the vault.
void TMessage::PrepareAhead()
{
  TContent& Content = C();
  Content.FMsgAhead = std::make_unique<TMimeMessage>(TMimeMessage::Read(Content.FSource.Lines()));
  Content.FDeflatedAhead.clear();
  // Joined exactly as StoreToSQL joins them, or StoreDeflated would not recognise the texts. If
  // Store cuts attachments out of the source, the body differs and is deflated again.
  for (const QByteArray& Text : {JoinLines(Content.FHeaders.Lines()), JoinLines(BodyLines(Content.FSource.Lines()))})
    if (!Text.isEmpty())
      Content.FDeflatedAhead.append({Text, Deflated(Text)});
  // The plain text as GetBodyText makes it from this parse, where that asks nothing of the
  // vault: a message with body lines of a new message. The parse stays the one GetMsg takes,
  // so the store still sees a message not parsed before it and cuts its attachments out.
  if (Content.FBodyText.isEmpty() && !Content.FMsg && Content.FSource.Count() > Content.FHeaders.Count() + 1 &&
      FStoredIdsKnown && Content.FTranslations.isEmpty())
  {
    // Gives the parse back to FMsgAhead when the block is left, also when MakeBodyText throws.
    struct TLent
    {
      TContent& Content;
      ~TLent() { Content.FMsgAhead = std::move(Content.FMsg); }
    } Lent{Content};
    Content.FMsg = std::move(Content.FMsgAhead);
    Content.FBodyText = MakeBodyText();
  }
  if (const QByteArray Text = Content.FBodyText.toUtf8(); !Text.isEmpty())
    Content.FDeflatedAhead.append({Text, Deflated(Text)});
}

void TMessage::Store(bool InTransaction)
{
  Store(InTransaction, false, false);
}

void TMessage::Store(bool InTransaction, bool StoreMsg, bool LoadAttachments)
{
  if (!FModified)
    return;
  // StoreToSQL cuts the subject and the ids but writes the tags whole, so their length is checked
  // here, before anything has changed.
  if (FTags.toUtf8().size() > MaxTagsBytes)
    throw Exception(QStringLiteral("The tags of a message are too long to be stored."));
  TDB& DB = GetDB();
  if (StoreMsg)
  {
    FStoring = true;
    // True when the message was not parsed before, so that the GetMsg below does it; it has to be
    // taken ahead of that call. Attachments are cut out of the source just in that case.
    const bool Parsed = !C().FMsg;
    GetMsg();
    // Extraction runs when there are no attachments yet and the source has at least two lines
    // beyond the headers and the empty line.
    if (LoadAttachments && !(HasAttachmentList() && GetAttachments().Count() > 0) &&
        GetSource().Count() >= GetHeaders().Count() + 3)
      LoadAttachmentsFromMessage();
    if (Parsed && HasAttachmentList() && GetAttachments().Count() > 0 && GetMsg().ContentType != ReadReceipt)
    {
      QList<QByteArray> Stripped;
      int Index = 0;
      DeleteAttachments(C().FSource.Lines(), Index, Stripped);
      C().FSource.SetTextStr(Stripped.join("\r\n") + "\r\n");
    }
    FPGPFlags = 0;
    // A text kept from earlier may no longer fit the message, so a stored one gets it anew. A new
    // message keeps what PrepareAhead made.
    if (FIsStored)
    {
      C().FBodyText.clear();
      GetBodyText();
    }
    // The reference keeps the returned text alive, which First below points into.
    const QString& Text = GetBodyText();
    // Just the first line is looked at, up to a CR or LF, so a PGP block quoted further down sets
    // no flag.
    const QStringView First =
      QStringView(Text).left(std::find_if(Text.begin(), Text.end(), [](QChar Ch) { return Ch == u'\r' || Ch == u'\n'; }) -
                             Text.begin());
    if (First.contains(QLatin1String("BEGIN PGP MESSAGE")))
      FPGPFlags = pgpEncrypted;
    if (First.contains(QLatin1String("BEGIN PGP SIGNED MESSAGE")))
      FPGPFlags |= pgpSigned;
    if (FidParent == -1)
    {
      // The column holds ids cut to MaxIdBytes, so the id looked for is cut the same way; a longer
      // one would otherwise never match.
      FidParent = GetIdMessage(DB, CutText(GetInReplyTo(), MaxIdBytes), FidAccount);
      FLastChanged = Clock::Now();
    }
    FStoring = false;
  }
  FSubject = GetSubject();
  // The results are dropped: the calls are made for the ids they leave in Ids(), which StoreToSQL
  // reads.
  GetMessageID();
  GetThreadID();
  // Taken now because FIsStored is set before the end, where the event still needs to know.
  const bool IsNew = !FIsStored;
  // Large attachments are written before the message's own transaction, which takes them in.
  TAttachmentWriteAhead Ahead(HasAttachmentList() && !InTransaction ? &GetAttachments() : nullptr);
  TWriteTransaction Transaction(DB, InTransaction);
  if (StoreMsg)
  {
    StoreToSQL(DB.PrepareWriteSQL(1, IsNew ? FullInsert : FullUpdate), true);
    StoreEmails(IsNew);
    // A new reply kept in another folder is listed under its parent's folder, where LoadFromFolder
    // finds it with LoadThreads. A reply in folder 7 to a message in folder 3 adds its id with
    // idParent 3.
    if (IsNew && GetidParent() > 0)
    {
      const int64_t ParentFolder =
        DB.ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), GetidParent());
      if (ParentFolder >= 1 && ParentFolder != FidFolder)
      {
        TSQL& Index = DB.PrepareWriteSQL(1, QStringLiteral("insert into IndexView(idItem,idParent) values(:P0,:P1)"));
        Index.Params(0).SetAsInt64(FidItem);
        Index.Params(1).SetAsInt64(ParentFolder);
        Index.ExecQuery();
      }
    }
  }
  else
  {
    TSQL& Update = DB.PrepareWriteSQL(1, RowUpdate);
    StoreToSQL(Update, false);
    // No row was there to update, so one is inserted, without the content columns.
    if (Update.RowsAffected() == 0)
      StoreToSQL(DB.PrepareWriteSQL(1, RowInsert), false);
  }
  if (HasAttachmentList())
    GetAttachments().Store(true, false);
  Transaction.Commit();
  Ahead.Committed();
  FIsStored = true;
  C().FDeflatedAhead.clear();
  // Raised after the commit, so a handler finds the message in the vault.
  if (IsNew && StoreMsg && GetMessageList()->OnNewMessage)
    GetMessageList()->OnNewMessage(*this);
}

void TMessage::StoreEmails(bool IsNew)
{
  TDB& DB = GetDB();
  // A stored message has its addresses replaced as a whole. The delete and the inserts run inside
  // the transaction of Store.
  if (!IsNew)
    DB.ExecWriteSQL(1, QStringLiteral("delete from MessageEmailView where idMessage=:P0"), FidItem, true);
  // The address index follows the rules of the vault's rebuild of it: one implementation.
  QMap<QByteArray, int> Emails;
  static const char* const Headers[] = {"From", "To", "Cc", "Bcc"};
  // The position in Headers is the EmailType written below: 0 From, 1 To, 2 Cc, 3 Bcc. The map is
  // keyed by address, so one that stands in several headers gets a single row.
  for (int Type = 0; Type < 4; ++Type)
    TUpdateMessagesThread::GetEmails(MailHeaders::GetHeaderValue(Headers[Type], GetHeaders().Lines(), 0), Emails, Type);
  TSQL& Insert = DB.PrepareWriteSQL(1, QStringLiteral("insert into MessageEmailView (idMessage,Email,EmailType) "
                                                      "values(:P0,:P1,:P2)"));
  for (auto It = Emails.cbegin(); It != Emails.cend(); ++It)
  {
    Insert.Params(0).SetAsInt64(FidItem);
    Insert.Params(1).SetAsBytes(It.key());
    Insert.Params(2).SetAsInteger(It.value());
    Insert.ExecQuery();
  }
}

// The order and widths of the fields are the format: LoadFromStream reads the same sequence, so a
// change has to be made in both.
void TMessage::StoreToStream(QIODevice& Stream)
{
  ReadStoredIds();
  TZELKItem::StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, FidFolder);
  StoreValueToStream<int32_t>(Stream, FidAccount);
  // Source and headers as text of single bytes, a character each.
  StoreStrToStream(Stream, QString::fromLatin1(GetSource().GetTextStr()));
  StoreStrToStream(Stream, QString::fromLatin1(GetHeaders().GetTextStr()));
  StoreStrToStream(Stream, C().FFrom);
  StoreStrToStream(Stream, C().FRecipient);
  StoreDateTimeToStream(Stream, FSent.Value());
  StoreDateTimeToStream(Stream, FReceived.Value());
  StoreValueToStream<uint8_t>(Stream, FMessageStatus);
  StoreValueToStream<uint8_t>(Stream, FUnread ? 1 : 0);
  StoreValueToStream<int32_t>(Stream, FSize);
  StoreStrToStream(Stream, Ids().FCharSet);
  StoreStrToStream(Stream, C().FBodyText);
  StoreValueToStream<uint8_t>(Stream, FFlagged ? 1 : 0);
  StoreStrToStream(Stream, FTags);
  StoreValueToStream<uint8_t>(Stream, FMDNSent ? 1 : 0);
  StoreStrToStream(Stream, Ids().FMessageID);
  StoreStrToStream(Stream, Ids().FThreadID);
  StoreStrToStream(Stream, C().FInReplyTo);
  QString References;
  if (C().FReferences)
    for (const QString& Reference : *C().FReferences)
      References += Reference + QLatin1String("\r\n");
  StoreStrToStream(Stream, References);
  GetCategory().StoreToStream(Stream);
  StoreValueToStream<int32_t>(Stream, FFollowUp);
}

void TMessage::LoadFromStream(QIODevice& Stream)
{
  TStreamRows Rows = ReadStreamRows(Stream);
  const int32_t Folder = LoadValueFromStream<int32_t>(Stream);
  const int32_t Account = LoadValueFromStream<int32_t>(Stream);
  const QString Source = LoadStrFromStream(Stream);
  const QString Headers = LoadStrFromStream(Stream);
  const QString From = LoadStrFromStream(Stream);
  const QString Recipient = LoadStrFromStream(Stream);
  const double Sent = LoadDateTimeFromStream(Stream);
  const double Received = LoadDateTimeFromStream(Stream);
  const uint8_t Status = LoadValueFromStream<uint8_t>(Stream);
  const bool Unread = LoadValueFromStream<uint8_t>(Stream) != 0;
  const int32_t Size = LoadValueFromStream<int32_t>(Stream);
  const QString CharSet = LoadStrFromStream(Stream);
  const QString BodyText = LoadStrFromStream(Stream);
  const bool Flagged = LoadValueFromStream<uint8_t>(Stream) != 0;
  const QString Tags = LoadStrFromStream(Stream);
  const bool MDNSent = LoadValueFromStream<uint8_t>(Stream) != 0;
  const QString MessageID = LoadStrFromStream(Stream);
  const QString ThreadID = LoadStrFromStream(Stream);
  const QString InReplyTo = LoadStrFromStream(Stream);
  const QString References = LoadStrFromStream(Stream);
  TCategory Category(nullptr);
  Category.LoadFromStream(Stream);
  const int32_t FollowUp = LoadValueFromStream<int32_t>(Stream);
  // The byte is unsigned, so the upper bound is enough. It is checked while the message is still
  // untouched.
  if (Status > msDraft)
    throw EReadError(QStringLiteral("The stream holds an unknown message status."));

  // All of it read: taken over now, so a bad stream changes nothing.
  // The source first: what it derives gives way to the fields read.
  SetSourceText(Source.toLatin1());
  TakeStreamRows(Rows);
  SetidItem(CreateID(itMessage));
  FidFolder = Folder;
  FidAccount = Account;
  C().FHeaders.SetTextStr(Headers.toLatin1());
  C().FFrom = From;
  C().FRecipient = Recipient;
  FSent = TDateTime(Sent);
  FReceived = TDateTime(Received);
  FMessageStatus = TMessageStatus(Status);
  FUnread = Unread;
  FSize = Size;
  Ids().FCharSet = CharSet;
  // The ids came with the stream; marked as known, they are not replaced by those of a row, as
  // ReadAddresses would do.
  FStoredIdsKnown = true;
  C().FBodyText = BodyText;
  FFlagged = Flagged;
  FTags = Tags;
  FMDNSent = MDNSent;
  Ids().FMessageID = MessageID;
  Ids().FThreadID = ThreadID;
  C().FInReplyTo = InReplyTo;
  C().FReferences.reset();
  if (!References.isEmpty())
    C().FReferences = std::make_unique<QStringList>(References.split(QLatin1String("\r\n"), Qt::SkipEmptyParts));
  GetCategory().Assign(&Category, false);
  FFollowUp = FollowUp;
  // The message has a new id and no row in this vault, so a full Store inserts it, and the getters
  // do not look for stored content.
  FIsStored = false;
}

void TMessage::LoadTranslations()
{
  C().FTranslation.FDetectedLangs.clear();
  C().FTranslation.FCurrTranslationFrom.clear();
  C().FTranslation.FCurrTranslationTo.clear();
  C().FTranslations.clear();
  TSQL& SQL = GetDB().PrepareReadSQL(
    QStringLiteral("select detected,curtrans,hidden,translations from MessagesTrans where idMessage=:P0"));
  TStatementCloser Closer(SQL);
  SQL.Params(0).SetAsInt64(FidItem);
  SQL.ExecQuery();
  if (SQL.Eof())
    return;
  // Set when a row exists; StoreTranslations chooses between update and insert by it.
  FTransIsStored = true;
  C().FTranslation.FDetectedLangs = SQL.Fields(0).AsString();
  const QString Pair = SQL.Fields(1).AsString();
  // Splits at the first underscore: "en_de" gives "en" and "de". Without one both names stay empty
  // and no translation is current.
  const qsizetype Bar = Pair.indexOf(u'_');
  if (Bar >= 0)
  {
    C().FTranslation.FCurrTranslationFrom = Pair.left(Bar);
    C().FTranslation.FCurrTranslationTo = Pair.mid(Bar + 1);
  }
  C().FTranslation.FTransIsHidden = SQL.Fields(2).AsInteger() == 1;
  C().FTranslations = CommaTextToStrings(QString::fromUtf8(SQL.Fields(3).AsBytes()));
}

void TMessage::StoreTranslations()
{
  if (!FIsStored)
    return;
  TDB& DB = GetDB();
  TWriteTransaction Transaction(DB, false);
  // Both statements take the same parameters in the same order, with the id last, so one block
  // fills either.
  TSQL& SQL = DB.PrepareWriteSQL(
    1, FTransIsStored ? QStringLiteral("update MessagesTrans set detected=:P0,curtrans=:P1,hidden=:P2,translations=:P3 "
                                       "where idMessage=:P4")
                      : QStringLiteral("insert into MessagesTrans (detected,curtrans,hidden,translations,idMessage) "
                                       "values(:P0,:P1,:P2,:P3,:P4)"));
  SQL.Params(0).SetAsBytes(CutUtf8(C().FTranslation.FDetectedLangs, 255));
  // With no current translation this writes just "_", which LoadTranslations splits into two empty
  // names again.
  SQL.Params(1).SetAsBytes(
    CutUtf8(C().FTranslation.FCurrTranslationFrom + u'_' + C().FTranslation.FCurrTranslationTo, 20));
  SQL.Params(2).SetAsInteger(C().FTranslation.FTransIsHidden ? 1 : 0);
  SQL.Params(3).SetAsBytes(StringsToCommaTextQuoted(C().FTranslations).toUtf8());
  SQL.Params(4).SetAsInt64(FidItem);
  SQL.ExecQuery();
  Transaction.Commit();
  // Set after the commit, so a failed insert is tried as an insert the next time.
  FTransIsStored = true;
}
