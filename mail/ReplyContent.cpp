/*
 * Builds the parts of a reply or forward as plain values: format choice, threading headers, quoted
 * lines, header blocks and recipients. The functions share no changing state, so they may be
 * called in any order. The text and HTML variants fill the same language texts and differ in line
 * breaks and escaping. QuoteBegin and ForwardBegin rebuild the start of what the header functions
 * produce, so a change to one side has to be made on the other.
 */
#include "mail/ReplyContent.h"

#include "foundation/core/LangTexts.h"
#include "mail/RecipientCheck.h"
#include "model/mail/MailText.h"

namespace
{
// Stands for the sender while the header is formatted, so that the text before it can be cut.
const QString SenderPlaceholder = QStringLiteral("$#$#$#$");

// A name that merely repeats the address is left out, so the address is not shown twice.
QString AddressText(const TMailAddress& Address)
{
  if (Address.Name.isEmpty() || Address.Name == Address.Address)
    return Address.Address;
  return Address.Name + QStringLiteral(" <") + Address.Address + u'>';
}

QString AddressesText(const QList<TMailAddress>& Addresses)
{
  QStringList Parts;
  for (const TMailAddress& Address : Addresses)
    Parts << AddressText(Address);
  return Parts.join(QLatin1String(", "));
}

bool SameAddress(const QString& A, const QString& B)
{
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

bool Holds(const QList<TMailAddress>& List, const QString& Address)
{
  for (const TMailAddress& Entry : List)
    if (SameAddress(Entry.Address, Address))
      return true;
  return false;
}

// Empty entries in Addresses are skipped; otherwise an unset identity would remove the recipients
// that have a name but no address.
void RemoveAddresses(QList<TMailAddress>& List, const QStringList& Addresses)
{
  List.removeIf([&Addresses](const TMailAddress& Entry) {
    for (const QString& Address : Addresses)
      if (!Address.isEmpty() && SameAddress(Entry.Address, Address))
        return true;
    return false;
  });
}

// Identities may share an address, so the first pass wants the name to match as well, case
// included; the second takes the first identity with the address alone.
int FindIdentity(const QList<TMailAddress>& Identities, const TMailAddress& Sender)
{
  if (Sender.Address.isEmpty())
    return -1;
  if (!Sender.Name.isEmpty())
    for (int I = 0; I < Identities.size(); ++I)
      if (SameAddress(Identities[I].Address, Sender.Address) && Identities[I].Name == Sender.Name)
        return I;
  for (int I = 0; I < Identities.size(); ++I)
    if (SameAddress(Identities[I].Address, Sender.Address))
      return I;
  return -1;
}

// Format needs eight "%s" in the order of this list. CopyAndDate fills one of them, so that the
// copies line disappears together with its line break when there are no copies.
QString ForwardHeader(const QString& Format, const QString& From, const QString& To, const QString& CopyAndDate,
                      const QString& Subject)
{
  return FormatText(Format, {GetLangStr(6027), GetLangStr(6001), From, GetLangStr(6002), To, CopyAndDate,
                             GetLangStr(1902), Subject});
}
}  // namespace

bool ReplyInPlainText(bool ReplyInOriginalFormat, bool ComposeInPlainText, bool SourceHasHTML, bool SourceEncrypted)
{
  if (SourceEncrypted)
    return true;
  return ReplyInOriginalFormat ? !SourceHasHTML : ComposeInPlainText;
}

TReplyThreading ReplyThreading(const QString& MessageID, const QString& References)
{
  QString Id = MessageID.trimmed();
  if (Id.isEmpty())
    return {};
  if (!Id.startsWith(u'<'))
    Id = u'<' + Id + u'>';
  // An id "id2" with References "<id1>" gives "<id2>" and "<id1> <id2>". simplified() turns the
  // line breaks of a folded header into single spaces, and trimmed() drops the leading space when
  // References is empty.
  return {Id, (References.simplified() + u' ' + Id).trimmed()};
}

QString QuoteLines(const QString& Text)
{
  if (Text.isEmpty())
    return {};
  QString Quoted;
  QStringList Lines = QString(Text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
  // "a\r\n" splits into "a" and an empty string; keeping the latter would add a lone ">" at the
  // end.
  if (Lines.size() > 1 && Lines.last().isEmpty())
    Lines.removeLast();
  for (const QString& Line : Lines)
    Quoted += u'>' + Line + QLatin1String("\r\n");
  return Quoted;
}

QString QuoteHeaderText(const QString& Date, const QString& Time, const QString& Sender)
{
  return FormatText(GetLangStr(6212), {Date, Time, Sender});
}

QString QuoteHeaderHTML(const QString& Date, const QString& Time, const QList<TMailAddress>& Sender)
{
  return FormatText(GetLangStr(6212), {Date.toHtmlEscaped(), Time.toHtmlEscaped(), ToHTML(Sender)});
}

QString QuoteBegin(const QString& Date, const QString& Time)
{
  // Formatting with a placeholder finds the sender's position wherever the language text puts it.
  const QString Header = FormatText(GetLangStr(6212), {Date, Time, SenderPlaceholder});
  return Header.left(Header.indexOf(SenderPlaceholder));
}

QString ForwardHeaderText(const TForwardHeader& Header)
{
  QString CopyAndDate;
  if (!Header.Cc.isEmpty())
    CopyAndDate = GetLangStr(6006) + QStringLiteral(": ") + AddressesText(Header.Cc) + QLatin1String("\r\n");
  CopyAndDate += GetLangStr(2505) + QStringLiteral(": ") + Header.Date;
  return ForwardHeader(QStringLiteral("----- %s -----\r\n%s: %s\r\n%s: %s\r\n%s\r\n%s: %s\r\n\r\n"),
                       AddressesText(Header.From), AddressesText(Header.To), CopyAndDate, Header.Subject);
}

QString ForwardHeaderHTML(const TForwardHeader& Header)
{
  QString CopyAndDate;
  if (!Header.Cc.isEmpty())
    CopyAndDate = GetLangStr(6006) + QStringLiteral(": ") + ToHTML(Header.Cc) + QLatin1String("<br>");
  CopyAndDate += GetLangStr(2505) + QStringLiteral(": ") + Header.Date.toHtmlEscaped();
  return ForwardHeader(QStringLiteral("----- %s -----<br>%s: %s<br>%s: %s<br>%s<br>%s: %s<br><br>"),
                       ToHTML(Header.From), ToHTML(Header.To), CopyAndDate, Header.Subject.toHtmlEscaped());
}

QString ForwardBegin()
{
  // Has to equal the first line of both formats passed to ForwardHeader.
  return FormatText(QStringLiteral("----- %s -----"), {GetLangStr(6027)});
}

TReplyRecipients ReplyRecipients(const TReplySource& Source, bool ToAll, const QList<TMailAddress>& Identities,
                                 int Selected)
{
  TReplyRecipients Reply;
  // An empty From list gives an empty address here instead of an access out of range.
  const TMailAddress Sender = Source.From.value(0);
  // A Reply-To naming only the sender's bare address would lose the sender's name.
  const bool OnlySenderAddress =
      Source.ReplyTo.size() == 1 && Source.ReplyTo[0].Name.isEmpty() && SameAddress(Source.ReplyTo[0].Address, Sender.Address);
  if (!Source.ReplyTo.isEmpty() && !OnlySenderAddress && CheckAddress(AddressesText(Source.ReplyTo), false))
    Reply.To = Source.ReplyTo;
  else if (!Sender.Address.isEmpty() || !Sender.Name.isEmpty())
    Reply.To = {Sender};
  if (!ToAll)
    return Reply;

  // Empty when Selected is not a valid index, for instance -1.
  const QString Selecting = Identities.value(Selected).Address;
  QString Own = Selecting;
  QList<TMailAddress> To = Source.To;
  Reply.Cc = Source.Cc;
  Reply.Bcc = Source.Bcc;
  if (Reply.To.size() == 1)
  {
    Reply.Identity = FindIdentity(Identities, Reply.To[0]);
    if (Reply.Identity >= 0)
    {
      // The user's own message: answer its recipients from the identity that sent it.
      Own = Identities[Reply.Identity].Address;
      // With a source from the user to Ann and Bob, To becomes Ann, and takeAt removes her from
      // the list so that only Bob goes on to the copies. If no other recipient is found, To stays
      // as it was.
      for (qsizetype I = 0; I < To.size(); ++I)
        if (!SameAddress(To[I].Address, Own))
        {
          Reply.To = {To.takeAt(I)};
          break;
        }
    }
  }
  for (const TMailAddress& Recipient : To)
    if (!SameAddress(Recipient.Address, Own))
      Reply.Cc << Recipient;

  // Nobody gets the reply twice, and the user never writes to themself.
  QStringList Excluded{Selecting, Own};
  for (const TMailAddress& Identity : Identities)
    Excluded << Identity.Address;
  // Read after the switch above, so that the final To is what gets excluded from the copies.
  for (const TMailAddress& Recipient : Reply.To)
    Excluded << Recipient.Address;
  RemoveAddresses(Reply.Cc, Excluded);
  RemoveAddresses(Reply.Bcc, Excluded);
  // Keeps the first entry of each address; the source's Cc entries come before those taken from
  // its To.
  QList<TMailAddress> Copies;
  for (const TMailAddress& Copy : Reply.Cc)
    if (!Holds(Copies, Copy.Address))
      Copies << Copy;
  Reply.Cc = Copies;
  return Reply;
}
