/*
 * Turns mail text into what the rest of the mail code shows or stores: subjects, dates, addresses,
 * header parameters and wrapped bodies. The date readers cut the date out of a header value and
 * hand it to ParseInternetDate. FormatLinesMaxLength wraps text between a protecting and a
 * restoring pass of FontFaceNamesProtect, which walks the text with WalkFaceValues. The account
 * functions query the database, and finding the default account may also write the choice back to
 * ParamView.
 */
#include "model/mail/MailText.h"

#include "foundation/db/DB.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/text/DateUtils.h"
#include "foundation/settings/Params.h"
#include "model/items/WriteTransaction.h"
#include "model/mail/MailAccount.h"
#include "model/mail/mime/InternetDate.h"

#include <QRegularExpression>

namespace
{
enum TPrefix
{
  pNone,
  pForward,
  pReply
};

// The kind of a prefix (up to its colon) and, for a reply, its count.
TPrefix ClassifyPrefix(const QString& Prefix, int& Count)
{
  Count = 0;
  if (Prefix == QLatin1String("fw:") || Prefix == QLatin1String("fwd:"))
    return pForward;
  if (Prefix == QLatin1String("re:") || Prefix == QLatin1String("res:") || Prefix == QLatin1String("aw:"))
  {
    Count = 1;
    return pReply;
  }
  // Open is the index of the bracket: 2 after "re" or "aw", 3 after "res".
  qsizetype Open = -1;
  if (Prefix.startsWith(QLatin1String("re[")) || Prefix.startsWith(QLatin1String("aw[")))
    Open = 2;
  else if (Prefix.startsWith(QLatin1String("res[")))
    Open = 3;
  if (Open < 0 || !Prefix.endsWith(QLatin1String("]:")))
    return pNone;
  // The digits lie between the bracket and the closing "]:". For "re[12]:" Open is 2 and the size
  // 7, so two characters from index 3 give 12. Text that is no number gives 0, at which
  // ReplySubject stops stripping.
  Count = Prefix.mid(Open + 1, Prefix.size() - Open - 3).toInt();
  return pReply;
}

// Walks face="…" values; Inside gets each character of a value (with its index), Outside the
// rest, the quotes included.
template <typename F>
QString WalkFaceValues(const QString& Text, F&& Inside)
{
  QString Out;
  Out.reserve(Text.size());
  QChar Quote;
  bool In = false;
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const QChar C = Text[I];
    // A value ends only at the kind of quote that opened it; the other kind inside it is copied
    // and does not reach Inside. A value left open runs to the end of the text.
    if (C == u'"' || C == u'\'')
    {
      if (In && C == Quote)
        In = false;
      else if (!In && I >= 5 && Text.mid(I - 5, 5).compare(QLatin1String("face="), Qt::CaseInsensitive) == 0)
      {
        In = true;
        Quote = C;
      }
      Out += C;
    }
    else if (In)
      Inside(C, Out);
    else
      Out += C;
  }
  return Out;
}
}

// Cuts known prefixes off the front one by one, notes whether a forward came before the first
// reply, then puts back at most one of each kind. "Re: Fw: Hi" stays as it is, "Fw: Re[2]: Hi"
// becomes "Fw: Re: Hi", and "Fw: Hi" becomes "Re: Fw: Hi".
QString ReplySubject(const QString& Subject, bool StripOnly)
{
  // Prefixes are compared in lower case on this copy; From counts what was cut from it, so the
  // result can be taken from Subject with its own letters.
  QString W = Subject.toLower();
  qsizetype From = 0;
  int Replies = 0;
  bool AnyForward = false, ForwardFirst = false;
  for (;;)
  {
    const qsizetype Colon = W.indexOf(u':');
    // No colon (-1), or fewer than two characters before it, leaves no room for a prefix.
    if (Colon < 2)
      break;
    int Count = 0;
    const TPrefix Kind = ClassifyPrefix(W.left(Colon + 1), Count);
    if (Kind == pNone || (Kind == pReply && Count < 1))
      break;
    qsizetype Length = Colon + 1;
    while (Length < W.size() && W[Length] == u' ')
      ++Length;
    W.remove(0, Length);
    From += Length;
    Replies += Count;
    if (Kind == pForward)
    {
      if (!AnyForward && Replies == 0)
        ForwardFirst = true;
      AnyForward = true;
    }
  }
  QString Result = Subject.mid(From);
  if (StripOnly)
    return Result;
  // A forward without any reply is being answered now, so the new "Re: " goes before "Fw: ", not
  // behind it.
  if (ForwardFirst && Replies == 0)
    ForwardFirst = false;
  if (AnyForward && !ForwardFirst)
    Result.prepend(QLatin1String("Fw: "));
  Result.prepend(QLatin1String("Re: "));
  if (AnyForward && ForwardFirst)
    Result.prepend(QLatin1String("Fw: "));
  return Result;
}

QString GetEMail(const QString& AddressList)
{
  for (const TMailAddress& Address : ParseMailAddresses(AddressList))
    if (!Address.Address.isEmpty())
      return Address.Address;
  return {};
}

TDateTime StrInternetToLocalDateTime(const QString& Text)
{
  const QByteArray Bytes = Text.toUtf8();
  const qsizetype Comma = Bytes.indexOf(',');
  QDateTime Moment;
  // The text after the comma is tried first, which skips a weekday such as "Tue, ". If that gives
  // no date, the whole text is tried.
  if (Comma >= 0)
    Moment = ParseInternetDate(Bytes.mid(Comma + 1));
  if (!Moment.isValid())
    Moment = ParseInternetDate(Bytes);
  if (!Moment.isValid())
    return {};
  const QDateTime UTC = Moment.toUTC();
  return UTCToLocalDateTime(TDateTime::FromQDate(UTC.date(), UTC.time()));
}

TDateTime HeaderStrToDateTime(const QString& Text)
{
  QString Date = Text;
  const qsizetype Semicolon = Date.lastIndexOf(u';');
  if (Semicolon >= 0)
    Date = Date.mid(Semicolon + 1);
  else
  {
    // Without a ";" the date is found by its English month name, with letter case. Starting three
    // characters before the month takes in a two-digit day and its blank: in "on 12 Mar 2024" the
    // month is at index 6, so reading starts at index 3.
    static const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* Month : Months)
    {
      const qsizetype At = Date.indexOf(QLatin1String(Month));
      if (At >= 0)
      {
        Date = Date.mid(qMax<qsizetype>(0, At - 3));
        break;
      }
    }
  }
  return StrInternetToLocalDateTime(Date);
}

QString GetSubValue(const QString& Value, const QString& Name)
{
  QString V = Value;
  // One blank on either side of "=" is removed first, so that the name and "=" can be searched for
  // as one key.
  V.replace(QLatin1String(" ="), QLatin1String("="));
  V.replace(QLatin1String("= "), QLatin1String("="));
  const QString Key = Name.toLower() + u'=';
  qsizetype At = V.toLower().indexOf(Key);
  if (At < 0)
    return {};
  At += Key.size();
  if (At < V.size() && V[At] == u'"')
    ++At;
  qsizetype End = At;
  while (End < V.size() && V[End] != u'"' && V[End] != u';')
    ++End;
  return V.mid(At, End - At);
}

int64_t GetIdMessage(TDB& DB, const QString& MessageID, int32_t idAccount)
{
  if (MessageID.trimmed().isEmpty())
    return 0;
  TSQL& SQL = DB.PrepareReadSQL(
    QStringLiteral("select idMessage from MessageView where idMessageStr=:P0 and idAccount=:P1 and not idFolder "
                   "in(select DelFolder from MailAccountView)"));
  TStatementCloser Closer(SQL);
  // Selects get no automatic encryption: the compared id is encrypted here.
  QByteArray Key = MessageID.toUtf8();
  if (!DB.Password().isEmpty())
    DB.EncodeBuffer(Key.data(), static_cast<int>(Key.size()));
  SQL.Params(0).SetAsBytes(Key);
  SQL.Params(1).SetAsInteger(idAccount);
  SQL.ExecQuery();
  return SQL.Eof() ? -1 : SQL.Fields(0).AsInt64();
}

int32_t GetDefMailAccount(TDB& DB)
{
  return GetDefMailAccount(DB, Params::IsItemEnabled(itMessage));
}

int32_t GetDefMailAccount(TDB& DB, bool MessagesEnabled)
{
  if (!MessagesEnabled || !DB.Connected())
    return 0;
  // The stored choice counts only while its account is in MailAccountView. Otherwise an account is
  // picked below and saved, so asking for the default can write to the database.
  const int64_t Stored = DB.ReadFieldAsInt64(
    QStringLiteral("select idAccount from MailAccountView where idAccount=(select MailDefAccount from ParamView)"));
  if (Stored > 0)
    return int32_t(Stored);
  TMailAccountList Accounts(DB);
  Accounts.LoadAll();
  if (Accounts.Count() == 0)
    return 0;
  // When the shared folders are the only account, they are chosen all the same.
  int32_t Chosen = Accounts.Get(0)->GetidAccount();
  if (Chosen == TMailAccount::GlobalFoldersID && Accounts.Count() > 1)
    Chosen = Accounts.Get(1)->GetidAccount();
  TWriteTransaction Transaction(DB, false);
  DB.ExecWriteSQL(1, QStringLiteral("update ParamView set MailDefAccount=:P0"), Chosen, true);
  Transaction.Commit();
  return Chosen;
}

bool IsMailAccountPresent(TDB& DB, bool ForSending)
{
  return IsMailAccountPresent(DB, ForSending, Params::IsItemEnabled(itMessage));
}

bool IsMailAccountPresent(TDB& DB, bool ForSending, bool MessagesEnabled)
{
  if (!MessagesEnabled)
    return false;
  TMailAccountList Accounts(DB);
  Accounts.Load(GetDefMailAccount(DB, MessagesEnabled), true);
  if (Accounts.Count() == 0)
    return false;
  if (!ForSending)
    return true;
  const TMailAccount* First = Accounts.Get(0);
  return First->GetInProtocol() == 0 || First->GetSpecialFolders(mftOutbox) != 0;
}

bool IsOutboxEmpty(TDB& DB, int32_t idAccount)
{
  TMailAccountList Accounts(DB);
  Accounts.Load(idAccount, true);
  return Accounts.Count() > 0 && Accounts.Get(0)->IsOutboxEmpty();
}

// The name is left out when it merely repeats the address. With a name alone the result has no
// link and ends in a blank.
QString ToHTML(const TMailAddress& Address)
{
  // Names and addresses come from senders: escaped, they stay text.
  const QString Name = Address.Name.toHtmlEscaped();
  if (Address.Address.isEmpty())
    return Name.isEmpty() ? QString() : Name + u' ';
  const QString Mail = Address.Address.toHtmlEscaped();
  // The single argument fills both places. Escaping has also replaced double quotes, so an address
  // cannot end the href value early.
  QString Html = QStringLiteral("&lt;<a href=\"mailto:%1\">%1</a>&gt;").arg(Mail);
  if (!Address.Name.isEmpty() && Address.Name != Address.Address)
    Html.prepend(Name + u' ');
  return Html;
}

QString ToHTML(const QList<TMailAddress>& Addresses)
{
  QStringList Parts;
  for (const TMailAddress& Address : Addresses)
    Parts << ToHTML(Address);
  return Parts.join(QLatin1String(", "));
}

QString GetMIMEType(const QString& Extension)
{
  const QString Ext = Extension.toLower();
  if (Ext == QLatin1String(".jpg") || Ext == QLatin1String(".jpeg"))
    return QStringLiteral("image/jpeg");
  if (Ext == QLatin1String(".bmp") || Ext == QLatin1String(".gif") || Ext == QLatin1String(".png"))
    return QStringLiteral("image/") + Ext.mid(1);
  return {};
}

QString FontFaceNamesProtect(const QString& Text, bool Restore)
{
  return WalkFaceValues(Text, [Restore](QChar C, QString& Out) {
    // A character 1 already in the text is dropped while protecting; otherwise Restore would turn
    // it into a blank that was never there.
    const bool Special = C == u' ' || C == u'\r' || C == u'\n' || C == QChar(1);
    if (!Special)
      Out += C;
    else if (!Restore && C == u' ')
      Out += QChar(1);
    else if (Restore && C == QChar(1))
      Out += u' ';
  });
}

QString FontFaceNamesRestore(const QString& Text)
{
  return WalkFaceValues(Text, [](QChar C, QString& Out) {
    if (C != u'\r' && C != u'\n')
      Out += C;
  });
}

// With MaxLength 10, plain "hello brave world" is cut at the blank at index 5, and the remaining
// "brave world" (11 characters) again at its index 5, which gives three lines.
QString FormatLinesMaxLength(const QString& Text, bool Html, int MaxLength)
{
  // CR LF stands first in the pattern so that the pair counts as one break; taken apart it would
  // add an empty line.
  static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
  // Protecting has to come before the split, as it also removes line breaks inside font names,
  // which would otherwise be cut in two here.
  const QStringList Lines = FontFaceNamesProtect(Text, false).split(Breaks);
  QString Result;
  for (QString Line : Lines)
  {
    if (!Result.isEmpty())
      Result += QLatin1String("\r\n");
    while (Line.size() > MaxLength)
    {
      // The last blank at index 1 … MaxLength, else the first one after, else the end.
      qsizetype Break = Line.lastIndexOf(u' ', MaxLength);
      // A blank at index 0 is not taken as a break: HTML keeps the blank with the rest, so cutting
      // there would leave Line unchanged and the loop would not end.
      if (Break < 1)
        Break = Line.indexOf(u' ', MaxLength + 1);
      if (Break < 0)
        Break = Line.size();
      Result += Line.left(Break);
      // Plain text drops the blank at the break; HTML keeps it at the start of the next line.
      Line = Line.mid(Html ? Break : Break + 1);
      // When nothing is left, no line end is added here; a following source line adds its own.
      if (!Line.isEmpty())
        Result += QLatin1String("\r\n");
    }
    Result += Line;
  }
  return FontFaceNamesProtect(Result, true);
}
