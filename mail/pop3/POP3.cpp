/*
 * Speaks the client side of POP3 over a line stream, one command and its reply at a time. Command
 * sends a line and reduces the answer to a bool, leaving the text in FLastReply, which Stat,
 * Retrieve and AuthXOAuth2 then parse, so it must be read before the next command replaces it.
 * Multi-line answers go on through ReadMultiLine, and listings are cut from its result.
 * ReadGreeting has to come first, and Capa before StartTLS, which relies on the stored
 * capabilities.
 */
#include "mail/pop3/POP3.h"

namespace
{
// Listings are short lines; a listing of this many bytes is a hostile server's.
constexpr qint64 MaxListingBytes = 64LL * 1024 * 1024;

// Accepts digits only, zero included. A number of at most 18 digits fits a qint64, so the
// conversion cannot overflow.
bool PositiveNumber(const QByteArray& Text, qint64& Value)
{
  if (Text.isEmpty() || Text.size() > 18)
    return false;
  for (const char C : Text)
    if (C < '0' || C > '9')
      return false;
  Value = Text.toLongLong();
  return true;
}
}

TPOP3::TPOP3(IMailStream& Stream, qint64 MaxMessageBytes) : FStream(Stream), FMaxMessageBytes(MaxMessageBytes) {}

void TPOP3::ReadGreeting()
{
  FLastReply = FStream.ReadLine();
  if (!FLastReply.startsWith("+OK"))
    throw EPOP3Error(QStringLiteral("The server did not greet as a POP3 server does: %1")
                       .arg(QString::fromUtf8(FLastReply.left(200))));
}

bool TPOP3::Command(const QByteArray& Line)
{
  FStream.WriteLine(Line);
  FLastReply = FStream.ReadLine();
  if (FLastReply.startsWith("+OK"))
  {
    FLastReply = FLastReply.mid(3).trimmed();
    return true;
  }
  // An answer without -ERR stays whole, so that AuthXOAuth2 can recognise a challenge by its
  // leading +.
  FLastReply = FLastReply.startsWith("-ERR") ? FLastReply.mid(4).trimmed() : FLastReply;
  return false;
}

QByteArray TPOP3::ReadMultiLine(qint64 Cap)
{
  QByteArray Text;
  for (;;)
  {
    QByteArray Line = FStream.ReadLine();
    if (Line == ".")
      return Text;
    if (Line.startsWith('.'))
      Line.remove(0, 1);
    // The 2 counts the CR LF added below. After this throw the rest of the answer is still unread,
    // so the stream cannot serve another command.
    if (Text.size() + Line.size() + 2 > Cap)
      throw EMailProtocolError(
        QStringLiteral("The server sent more than the %1 MB a message may have").arg(Cap / (1024 * 1024)));
    Text += Line + "\r\n";
  }
}

QList<QByteArray> TPOP3::ReadListing()
{
  QList<QByteArray> Lines = ReadMultiLine(MaxListingBytes).split('\n');
  // Each line ends in CR LF, so "A\r\nB\r\n" splits into "A\r", "B\r" and an empty piece; that
  // piece goes first, then each CR. An empty listing is just the empty piece, hence no lines.
  Lines.removeLast();
  for (QByteArray& Line : Lines)
    Line.chop(1);
  return Lines;
}

QStringList TPOP3::Capa()
{
  FCapabilities.clear();
  if (!Command("CAPA"))
    return {};
  for (const QByteArray& Line : ReadListing())
    FCapabilities << QString::fromUtf8(Line);
  return FCapabilities;
}

bool TPOP3::HasCapability(const QString& Name) const
{
  // Only the first word counts: a line "SASL PLAIN" answers to SASL, not to PLAIN.
  for (const QString& Line : FCapabilities)
    if (Line.section(u' ', 0, 0).compare(Name, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void TPOP3::StartTLS()
{
  if (!HasCapability(QStringLiteral("STLS")))
    throw EPOP3Error(QStringLiteral("The server does not offer STLS; the connection stays unencrypted and is closed"));
  if (!Command("STLS"))
    throw EPOP3Error(QStringLiteral("The server refused STLS: %1").arg(QString::fromUtf8(FLastReply.left(200))));
  FStream.StartTLS();
  // What the server said before the upgrade is not to be trusted.
  Capa();
}

bool TPOP3::Login(const QString& User, const QString& Password)
{
  return Command("USER " + User.toUtf8()) && Command("PASS " + Password.toUtf8());
}

bool TPOP3::AuthXOAuth2(const QByteArray& InitialResponse)
{
  if (Command("AUTH XOAUTH2 " + InitialResponse))
    return true;
  // A challenge with the server's error (base64 JSON): an empty line ends the exchange.
  if (FLastReply.startsWith('+'))
  {
    FStream.WriteLine("");
    // Read without Command, so this reply keeps its -ERR prefix.
    FLastReply = FStream.ReadLine();
  }
  return false;
}

bool TPOP3::Stat(int& Count, qint64& Size)
{
  if (!Command("STAT"))
    return false;
  const QList<QByteArray> Words = FLastReply.split(' ');
  qint64 N = 0;
  // Size is parsed last, so a malformed answer leaves both outputs as they were.
  if (Words.size() < 2 || !PositiveNumber(Words[0], N) || N > INT32_MAX || !PositiveNumber(Words[1], Size))
    return false;
  Count = int(N);
  return true;
}

bool TPOP3::Numbered(const QByteArray& Verb, QList<std::pair<int, QByteArray>>& Lines)
{
  Lines.clear();
  if (!Command(Verb))
    return false;
  for (const QByteArray& Line : ReadListing())
  {
    const QList<QByteArray> Words = Line.split(' ');
    qint64 N = 0;
    if (Words.size() >= 2 && PositiveNumber(Words[0], N) && N <= INT32_MAX && !Words[1].isEmpty())
      Lines.append({int(N), Words[1]});
  }
  return true;
}

bool TPOP3::List(QList<TListItem>& Items)
{
  Items.clear();
  QList<std::pair<int, QByteArray>> Lines;
  if (!Numbered("LIST", Lines))
    return false;
  for (const auto& [Number, Word] : Lines)
    if (qint64 Size = 0; PositiveNumber(Word, Size))
      Items << TListItem{Number, Size};
  return true;
}

bool TPOP3::Uidl(QList<TUidlItem>& Items)
{
  Items.clear();
  QList<std::pair<int, QByteArray>> Lines;
  if (!Numbered("UIDL", Lines))
    return false;
  for (const auto& [Number, Word] : Lines)
    Items << TUidlItem{Number, QString::fromLatin1(Word)};
  return true;
}

bool TPOP3::Retrieve(int Number, QByteArray& Message)
{
  Message.clear();
  if (!Command("RETR " + QByteArray::number(Number)))
    return false;
  // "+OK 1234 octets": a size over the cap is refused before anything of it is read.
  qint64 Announced = 0;
  // A reply without a leading number, such as "+OK message follows", passes here and is held to
  // the cap while it is read.
  if (PositiveNumber(FLastReply.split(' ').value(0), Announced) && Announced > FMaxMessageBytes)
    throw EMailProtocolError(
      QStringLiteral("The server announced a message of %1 bytes, more than the %2 MB a message may have")
        .arg(Announced)
        .arg(FMaxMessageBytes / (1024 * 1024)));
  Message = ReadMultiLine(FMaxMessageBytes);
  return true;
}

bool TPOP3::Delete(int Number)
{
  // A POP3 server only marks the message here and removes it after QUIT.
  return Command("DELE " + QByteArray::number(Number));
}

void TPOP3::Quit()
{
  Command("QUIT");
}
