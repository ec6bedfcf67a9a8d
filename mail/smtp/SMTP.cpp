/*
 * Speaks the client side of SMTP over a borrowed stream, which must outlive the object: each step
 * writes a command, reads the whole reply and turns an unwanted code into an ESMTPError. A session
 * runs ReadGreeting, Ehlo, StartTLS where wanted, one of the sign-ins, then Send for each message
 * and Quit. Ehlo fills the extension list that StartTLS, Envelope and Send consult, so it has to
 * come before them. Commands and replies pair up purely by order, so a reply left unread would be
 * taken for the next command's.
 */
#include "mail/smtp/SMTP.h"

#include "mail/Punycode.h"

namespace
{
// A reply of more lines than any server's EHLO list is a hostile server's.
constexpr int MaxReplyLines = 1000;

[[noreturn]] void Refused(const char* What, const TSMTPReply& Reply)
{
  throw ESMTPError(QStringLiteral("%1: %2 %3").arg(QLatin1StringView(What)).arg(Reply.Code).arg(Reply.Text()));
}
}

QString TSMTPReply::Text() const
{
  QStringList Result;
  for (const QByteArray& Line : Lines)
    Result << QString::fromUtf8(Line);
  return Result.join(u' ');
}

TSMTP::TSMTP(IMailStream& Stream, qint64 MaxMessageBytes) : FStream(Stream), FMaxMessageBytes(MaxMessageBytes) {}

// Gathers lines until one has a space, or nothing, after its code: "250-SIZE 1000" continues the
// reply, "250 HELP" or a bare "250" ends it. The text is kept from the fifth character on, here
// "SIZE 1000" and "HELP".
TSMTPReply TSMTP::Read()
{
  TSMTPReply Reply;
  for (;;)
  {
    const QByteArray Line = FStream.ReadLine();
    const bool Digits =
      Line.size() >= 3 && std::all_of(Line.begin(), Line.begin() + 3, [](char C) { return C >= '0' && C <= '9'; });
    if (!Digits || (Line.size() > 3 && Line[3] != ' ' && Line[3] != '-'))
      throw ESMTPError(QStringLiteral("The server sent no SMTP reply: %1").arg(QString::fromUtf8(Line.left(200))));
    const int Code = Line.left(3).toInt();
    if (!Reply.Lines.isEmpty() && Code != Reply.Code)
      throw ESMTPError(QStringLiteral("The server changed its reply code within a reply"));
    if (Reply.Lines.size() >= MaxReplyLines)
      throw ESMTPError(QStringLiteral("The server's reply went on beyond %1 lines").arg(MaxReplyLines));
    Reply.Code = Code;
    // A bare three-digit line adds an empty entry, so a finished reply has at least one line.
    Reply.Lines << Line.mid(4);
    if (Line.size() == 3 || Line[3] == ' ')
      return Reply;
  }
}

TSMTPReply TSMTP::Command(const QByteArray& Line)
{
  FStream.WriteLine(Line);
  return Read();
}

void TSMTP::ReadGreeting()
{
  const TSMTPReply Reply = Read();
  if (Reply.Code != 220)
    Refused("The server refused the connection", Reply);
}

void TSMTP::Ehlo(const QString& Domain)
{
  // Cleared first, so that after a fallback to HELO no extension of an earlier EHLO seems to be on
  // offer.
  FExtensions.clear();
  TSMTPReply Reply = Command("EHLO " + Domain.toUtf8());
  if (Reply.Code == 250)
  {
    for (qsizetype I = 1; I < Reply.Lines.size(); ++I)
      FExtensions << QString::fromUtf8(Reply.Lines[I]);
    return;
  }
  Reply = Command("HELO " + Domain.toUtf8());
  if (Reply.Code != 250)
    Refused("The server refused the greeting", Reply);
}

bool TSMTP::HasExtension(const QString& Name) const
{
  // Only the first word is compared, so "SIZE 1000" answers to SIZE whatever its parameter.
  for (const QString& Line : FExtensions)
    if (Line.section(u' ', 0, 0).compare(Name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void TSMTP::StartTLS(const QString& Domain)
{
  if (!HasExtension(QStringLiteral("STARTTLS")))
    throw ESMTPError(
      QStringLiteral("The server does not offer STARTTLS; the connection stays unencrypted and is closed"));
  const TSMTPReply Reply = Command("STARTTLS");
  if (Reply.Code != 220)
    Refused("The server refused STARTTLS", Reply);
  FStream.StartTLS();
  // What the server offered before the upgrade is not to be trusted.
  Ehlo(Domain);
}

void TSMTP::AuthPlain(const QString& User, const QString& Password)
{
  // The token is an empty authorization identity, the user and the password, parted by NUL bytes:
  // "a" and "b" give the bytes 0 a 0 b, sent as "AGEAYg==".
  const QByteArray Token = ('\0' + User.toUtf8() + '\0' + Password.toUtf8()).toBase64();
  const TSMTPReply Reply = Command("AUTH PLAIN " + Token);
  if (Reply.Code != 235)
    Refused("The server refused the sign-in", Reply);
}

void TSMTP::AuthLogin(const QString& User, const QString& Password)
{
  // Each 334 asks for the next item. Any other code skips the remaining steps, so a server that
  // refuses the command or the user name is never sent the password.
  TSMTPReply Reply = Command("AUTH LOGIN");
  if (Reply.Code == 334)
    Reply = Command(User.toUtf8().toBase64());
  if (Reply.Code == 334)
    Reply = Command(Password.toUtf8().toBase64());
  if (Reply.Code != 235)
    Refused("The server refused the sign-in", Reply);
}

void TSMTP::AuthXOAuth2(const QByteArray& InitialResponse)
{
  // The response goes out as given, so the caller must have encoded it already.
  TSMTPReply Reply = Command("AUTH XOAUTH2 " + InitialResponse);
  // A challenge carries the server's error; an empty line ends the exchange.
  if (Reply.Code == 334)
    Reply = Command("");
  if (Reply.Code != 235)
    Refused("The server refused the sign-in", Reply);
}

// Utf8 is only ever set here, never cleared, so one flag passed through several calls tells
// whether any of the addresses needs SMTPUTF8.
QByteArray TSMTP::Envelope(const QString& Address, bool& Utf8) const
{
  const QByteArray Encoded = PunycodeEncodeDomain(Address.trimmed());
  // The address is spliced into a command line: a CR or LF in it would begin another command, and
  // an angle bracket would end or reopen the path.
  for (const char C : Encoded)
    if (uchar(C) < 0x20 || C == '<' || C == '>' || C == 0x7F)
      throw ESMTPError(QStringLiteral("\"%1\" is no mail address").arg(Address));
  if (AddressNeedsUTF8(Encoded))
  {
    if (!HasExtension(QStringLiteral("SMTPUTF8")))
      throw ESMTPError(QStringLiteral("The server cannot take the address \"%1\": its name before @ is not ASCII and "
                                      "the server does not offer SMTPUTF8")
                         .arg(Address));
    Utf8 = true;
  }
  return '<' + Encoded + '>';
}

void TSMTP::Send(const QString& From, const QStringList& Recipients, const QByteArray& Message,
                 const TFailedRecipient& OnFailed, const std::function<void()>& WhileWaiting)
{
  if (Message.size() > FMaxMessageBytes)
    throw ESMTPError(
      QStringLiteral("The message is larger than the %1 MB a message may have").arg(FMaxMessageBytes / (1024 * 1024)));
  // Every address is checked before anything is sent.
  bool Utf8 = false;
  const QByteArray Sender = Envelope(From, Utf8);
  QList<QByteArray> To;
  for (const QString& Recipient : Recipients)
    To << Envelope(Recipient, Utf8);
  if (To.isEmpty())
    throw ESMTPError(QStringLiteral("The message has no recipient"));

  // The declared size is that of the message before dot-stuffing.
  QByteArray Mail = "MAIL FROM:" + Sender;
  if (HasExtension(QStringLiteral("SIZE")))
    Mail += " SIZE=" + QByteArray::number(Message.size());
  if (Utf8)
    Mail += " SMTPUTF8";
  TSMTPReply Reply;
  int Accepted = 0;
  auto Recipient = [&](qsizetype I, const TSMTPReply& RcptReply) {
    if (RcptReply.Code == 250 || RcptReply.Code == 251)
      ++Accepted;
    else if (OnFailed)
      OnFailed(Recipients[I], QString::number(RcptReply.Code) + u' ' + RcptReply.Text());
  };
  if (HasExtension(QStringLiteral("PIPELINING")))
  {
    // The envelope and DATA go as one group without waiting (RFC 2920); the replies come in
    // their order.
    QList<QByteArray> Group{Mail};
    for (const QByteArray& Address : To)
      Group << "RCPT TO:" + Address;
    Group << "DATA";
    FStream.WriteLines(Group);
    // Two recipients mean four replies: MAIL, RCPT, RCPT, DATA. They are all read before any is
    // judged, or a later command would get a leftover one.
    const TSMTPReply MailReply = Read();
    QList<TSMTPReply> RcptReplies;
    for (qsizetype I = 0; I < To.size(); ++I)
      RcptReplies << Read();
    Reply = Read();
    // With the sender refused, the recipients' replies merely follow from that and are not
    // reported as failures.
    if (MailReply.Code == 250)
      for (qsizetype I = 0; I < To.size(); ++I)
        Recipient(I, RcptReplies[I]);
    // A server that would take the message's text with no sender or no recipient is not
    // given an empty message to deliver: the connection is given up instead.
    if (Reply.Code == 354 && (MailReply.Code != 250 || Accepted == 0))
      throw EMailProtocolError(QStringLiteral("The server took a message without sender or recipients"));
    if (MailReply.Code != 250)
    {
      Command("RSET");
      Refused("The server refused the sender", MailReply);
    }
    if (Accepted == 0)
    {
      Command("RSET");
      throw ESMTPError(QStringLiteral("The server refused every recipient"));
    }
    // Sender and at least one recipient stand at this point, so RSET drops the open transaction
    // before the error is thrown.
    if (Reply.Code != 354)
    {
      Command("RSET");
      Refused("The server refused the message", Reply);
    }
  }
  else
  {
    // Without pipelining each reply decides whether the next command goes out, so DATA is not sent
    // when no recipient was accepted.
    Reply = Command(Mail);
    if (Reply.Code != 250)
      Refused("The server refused the sender", Reply);
    for (qsizetype I = 0; I < To.size(); ++I)
      Recipient(I, Command("RCPT TO:" + To[I]));
    if (Accepted == 0)
    {
      Command("RSET");
      throw ESMTPError(QStringLiteral("The server refused every recipient"));
    }
    Reply = Command("DATA");
    if (Reply.Code != 354)
      Refused("The server refused the message", Reply);
  }

  // Dot-stuffing: a line that starts with "." gets another, so that none ends the message.
  QByteArray Data;
  // Room for one stuffed dot per 64 bytes, plus 5 for a closing CRLF and the ".CRLF" that ends the
  // message.
  Data.reserve(Message.size() + Message.size() / 64 + 5);
  // True at the start, so a dot that opens the message is doubled too.
  bool LineStart = true;
  for (const char C : Message)
  {
    if (LineStart && C == '.')
      Data += '.';
    Data += C;
    LineStart = C == '\n';
  }
  // The final dot must stand on a line of its own; a message that already ends in CRLF gets no
  // extra blank line.
  if (!Data.endsWith("\r\n"))
    Data += "\r\n";
  Data += ".\r\n";
  FStream.Write(Data);
  if (WhileWaiting)
    WhileWaiting();
  Reply = Read();
  if (Reply.Code != 250)
    Refused("The server refused the message", Reply);
}

void TSMTP::Reset()
{
  Command("RSET");
}

// Waits for the reply but does not check its code.
void TSMTP::Quit()
{
  Command("QUIT");
}
