/*
 * Carries the lines and bytes of a mail protocol over a TCP or TLS connection, reached directly or
 * through a SOCKS proxy. Connect opens the channel and StartTLS can encrypt it later; the write
 * methods send, while ReadLine and ReadBytes consume FBuffer, which Fill tops up from the socket.
 * Connecting, the TLS handshake, Fill and Write wait through WaitFor, which works in short slices
 * and turns a cancel, a timeout or a lost connection into an exception. Client lines are masked
 * before they are logged, and FInAuth carries that masking across the lines of an authentication.
 */
#include "MailSocket.h"

#include "platform/http/HostRoutes.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QtEndian>
#include <mutex>

namespace
{
// No wait of a connection is longer: a cancel is seen within one slice.
constexpr int SliceMs = 100;

// Guards GExtraCa, which is shared by the connections of all threads: one may replace the list
// while another copies it for its handshake.
std::mutex GExtraLock;
QList<QSslCertificate> GExtraCa;

// Matches whole words only: "auth plain" and "AUTH" start with the word AUTH, "AUTHENTICATE" does
// not.
bool StartsWithWord(const QByteArray& Text, const char* Word)
{
  const QByteArray W(Word);
  return Text.size() >= W.size() && Text.left(W.size()).compare(W, Qt::CaseInsensitive) == 0 &&
         (Text.size() == W.size() || Text[W.size()] == ' ');
}
}

TMailSocket::TMailSocket(TMailSocketSettings Settings) : FSettings(std::move(Settings)) {}

TMailSocket::~TMailSocket()
{
  if (FSocket)
    FSocket->abort();
}

// Replaces the earlier list. Handshakes that begin later see it, since StartEncryption copies the
// list each time.
void TMailSocket::SetExtraCaCertificates(const QList<QSslCertificate>& Certificates)
{
  std::lock_guard lock(GExtraLock);
  GExtraCa = Certificates;
}

// Upper-case hex pairs with colons between them: the 32 bytes of a SHA-256 digest give 95
// characters. Trusted fingerprints have to be written in this form, though their letter case does
// not matter.
QString TMailSocket::Fingerprint(const QSslCertificate& Certificate)
{
  const QByteArray Hex = Certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
  QString Result;
  for (qsizetype i = 0; i < Hex.size(); i += 2)
  {
    if (i > 0)
      Result += u':';
    Result += QString::fromLatin1(Hex.mid(i, 2));
  }
  return Result;
}

// For "a1 LOGIN bob pw" the command is at 1 and Kept is 2, so "a1 LOGIN ***" is shown; "AUTH PLAIN
// abc" keeps two words and gives "AUTH PLAIN ***". A line that ends with its kept words, such as
// "a1 AUTHENTICATE PLAIN", comes back whole.
QString TMailSocket::MaskedClientLine(const QByteArray& Line)
{
  const QList<QByteArray> Words = Line.split(' ');
  auto IsCommand = [](const QByteArray& Word, std::initializer_list<const char*> Names) {
    for (const char* Name : Names)
      if (Word.compare(Name, Qt::CaseInsensitive) == 0)
        return true;
    return false;
  };
  const std::initializer_list<const char*> Secret{"PASS", "LOGIN"};
  const std::initializer_list<const char*> Mechanism{"AUTH", "AUTHENTICATE"};
  // An IMAP command carries a tag before its word.
  qsizetype At = 0;
  if (Words.size() > 1 && !IsCommand(Words[0], Secret) && !IsCommand(Words[0], Mechanism))
    At = 1;
  // PASS and LOGIN keep their word; AUTH and AUTHENTICATE their mechanism too.
  qsizetype Kept = IsCommand(Words[At], Secret) ? At + 1 : IsCommand(Words[At], Mechanism) ? At + 2 : -1;
  if (Kept < 0 || Kept >= Words.size())
    return QString::fromLatin1(Line);
  QByteArray Shown;
  for (qsizetype i = 0; i < Kept; ++i)
    Shown += (i > 0 ? " " : "") + Words[i];
  return QString::fromLatin1(Shown + " ***");
}

void TMailSocket::Log(const QString& Prefix, const QByteArray& Line)
{
  if (FSettings.OnLog)
    FSettings.OnLog(Prefix + QString::fromLatin1(Line));
}

QString TMailSocket::ServerName() const
{
  return FSettings.Host + u':' + QString::number(FSettings.Port);
}

// Only sets a mark. The thread that waits finds it at its next CheckCancel and leaves with
// EMailCancelled.
void TMailSocket::Abort()
{
  FAborted = true;
}

void TMailSocket::CheckCancel() const
{
  if (FAborted || (FCancelFlag && FCancelFlag->load()))
    throw EMailCancelled(QStringLiteral("The connection to %1 was cancelled").arg(ServerName()));
}

// Calls Slice until it returns true; Slice may wait up to the milliseconds it is given. The time
// limit is at least one second and starts anew with each call, so a long answer read in several
// Fills gets the full time for each of them.
void TMailSocket::WaitFor(const std::function<bool(int SliceMs)>& Slice, const char* What)
{
  QElapsedTimer Timer;
  Timer.start();
  const qint64 Limit = qint64(std::max(1, FSettings.TimeoutSeconds)) * 1000;
  for (;;)
  {
    CheckCancel();
    const qint64 Left = Limit - Timer.elapsed();
    if (Left <= 0)
      throw EMailSocketError(
        QStringLiteral("%1 did not answer within %2 seconds (%3)").arg(ServerName()).arg(FSettings.TimeoutSeconds).arg(What));
    if (Slice(int(std::min<qint64>(SliceMs, Left))))
      return;
    CheckCancel();
    // Looked at only after the slice has failed, so data that arrived just before the server
    // closed is still taken.
    if (FSocket->state() == QAbstractSocket::UnconnectedState)
    {
      // The fingerprint is set only when the sslErrors handler refused a certificate, which tells
      // that case from an ordinary lost connection.
      if (!FUntrustedFingerprint.isEmpty())
        throw EMailCertificateError(QStringLiteral("The certificate of %1 is not trusted (%2). Its SHA-256 fingerprint is %3.")
                                      .arg(ServerName(), FSslErrors.join(QStringLiteral("; ")), FUntrustedFingerprint));
      throw EMailSocketError(QStringLiteral("%1: %2 (%3)").arg(ServerName(), FSocket->errorString(), What));
    }
  }
}

void TMailSocket::WaitConnected(const char* What)
{
  // QAbstractSocket::waitForConnected gives the attempt up when its own time runs out, so a
  // slice of it would drop every connection that takes longer than a slice (a distant server, a
  // proxy's slow handshake). The attempt is followed in slices of an event loop instead, which
  // leave it running, and a cancel is still noticed between slices.
  WaitFor(
    [&](int Ms) {
      // Without this check a connection made between two slices would emit no further signal, and
      // the loop would run out its time for nothing.
      if (FSocket->state() == QAbstractSocket::ConnectedState)
        return true;
      QEventLoop Loop;
      QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
      QObject::connect(FSocket.get(), &QAbstractSocket::connected, &Loop, &QEventLoop::quit);
      QObject::connect(FSocket.get(), &QAbstractSocket::errorOccurred, &Loop, &QEventLoop::quit);
      // Ends at the timer or at either signal, whichever comes first. After an error the lambda
      // returns false and WaitFor reports it from the socket's state.
      Loop.exec(QEventLoop::ExcludeUserInputEvents);
      return FSocket->state() == QAbstractSocket::ConnectedState;
    },
    What);
}

void TMailSocket::ConnectDirect(const QString& Host, uint16_t Port)
{
  // The connect is followed through this thread's event dispatcher (WaitConnected): a thread
  // that Qt did not start gets one here, before the socket registers with it.
  {
    QEventLoop EnsureDispatcher;
  }
  FSocket = std::make_unique<QSslSocket>();
  const TProxySettings& Proxy = FSettings.Proxy;
  // Type 2 is SOCKS 4, spoken by this class itself, and 3 or higher is SOCKS 5, left to Qt. A
  // lower type, a blank server or no port means a direct connection, where NoProxy also keeps an
  // application-wide proxy out.
  const bool UseProxy = Proxy.ProxyType >= 2 && !Proxy.Server.trimmed().isEmpty() && Proxy.Port > 0;
  if (UseProxy && Proxy.ProxyType >= 3)
  {
    // A user and password are offered only when both are set.
    const bool Login = !Proxy.User.isEmpty() && !Proxy.Password.isEmpty();
    FSocket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, Proxy.Server.trimmed(), quint16(Proxy.Port),
                                    Login ? Proxy.User : QString(), Login ? Proxy.Password : QString()));
  }
  else
    FSocket->setProxy(QNetworkProxy::NoProxy);
  // Runs during the handshake, and ignoreSslErrors has to be called before it returns, or Qt drops
  // the connection. A listed fingerprint is accepted first, then OnUntrusted is asked; a refusal
  // leaves its reasons for WaitFor to report.
  QObject::connect(FSocket.get(), &QSslSocket::sslErrors, [this](const QList<QSslError>& Errors) {
    QSslCertificate Leaf = FSocket->peerCertificate();
    // When the socket has no peer certificate, the first one carried by an error stands in. With
    // neither, nothing can be accepted, as both ways of accepting need a certificate.
    for (const QSslError& Error : Errors)
      if (Leaf.isNull() && !Error.certificate().isNull())
        Leaf = Error.certificate();
    const QString Print = Leaf.isNull() ? QStringLiteral("(none)") : Fingerprint(Leaf);
    QStringList Reasons;
    for (const QSslError& Error : Errors)
      Reasons << Error.errorString();
    if (!Leaf.isNull() && FSettings.TrustedFingerprints.contains(Print, Qt::CaseInsensitive))
    {
      FSocket->ignoreSslErrors();
      return;
    }
    if (!Leaf.isNull() && FSettings.OnUntrusted && FSettings.OnUntrusted(Print, Reasons.join(QStringLiteral("; "))))
    {
      FSocket->ignoreSslErrors();
      return;
    }
    FSslErrors = Reasons;
    FUntrustedFingerprint = Print;
  });
  if (UseProxy && Proxy.ProxyType == 2)
  {
    // The socket connects to the proxy only; once the handshake is granted, the same stream leads
    // to the mail server. WaitConnected has to come first because Write refuses a socket that is
    // not connected.
    FSocket->connectToHost(Proxy.Server.trimmed(), quint16(Proxy.Port));
    WaitConnected("connecting to the SOCKS 4 proxy");
    Socks4Handshake();
    return;
  }
  // A routed host is reached at the route's address; TLS still checks the host's own name.
  if (const auto Route = FindHostRoute(Host, Port))
    FSocket->connectToHost(Route->Address, quint16(Route->Port));
  else
    FSocket->connectToHost(Host, Port);
  WaitConnected("connecting");
}

void TMailSocket::Socks4Handshake()
{
  // SOCKS 4 carries an IPv4 address: the name is resolved here.
  QHostAddress Address(FSettings.Host);
  if (Address.isNull())
  {
    const QHostInfo Info = QHostInfo::fromName(FSettings.Host);
    for (const QHostAddress& Found : Info.addresses())
      if (Found.protocol() == QAbstractSocket::IPv4Protocol)
      {
        Address = Found;
        break;
      }
  }
  if (Address.protocol() != QAbstractSocket::IPv4Protocol)
    throw EMailSocketError(QStringLiteral("%1 has no IPv4 address for the SOCKS 4 proxy").arg(FSettings.Host));
  const TProxySettings& Proxy = FSettings.Proxy;
  // The request has room for a user but none for a password, so the password only decides whether
  // the user is sent.
  const bool Login = !Proxy.User.isEmpty() && !Proxy.Password.isEmpty();
  QByteArray Request("\x04\x01", 2);
  char Bytes[6];
  // Port and address go in network byte order, the port first: 993 becomes the bytes 03 E1,
  // followed by the four bytes of the address. The user, possibly empty, and a zero byte end the
  // request.
  qToBigEndian<quint16>(FSettings.Port, Bytes);
  qToBigEndian<quint32>(Address.toIPv4Address(), Bytes + 2);
  Request.append(Bytes, 6);
  if (Login)
    Request += Proxy.User.toUtf8();
  Request += '\0';
  Write(Request);
  // Exactly eight bytes are taken, as the reply has a fixed length and no line end. A first byte
  // of 0 and a second of 90 mean granted.
  const QByteArray Reply = ReadBytes(8);
  if (Reply[0] != 0 || quint8(Reply[1]) != 90)
    throw EMailSocketError(QStringLiteral("The SOCKS 4 proxy %1:%2 refused the connection to %3 (code %4)")
                             .arg(Proxy.Server)
                             .arg(Proxy.Port)
                             .arg(ServerName())
                             .arg(quint8(Reply[1])));
}

void TMailSocket::StartEncryption()
{
  QSslConfiguration Config = QSslConfiguration::defaultConfiguration();
  Config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // The system's store is read once per process: reading it took a fifth of a second per
  // connection, more than the rest of a short session.
  static const QList<QSslCertificate> SystemAuthorities = QSslConfiguration::systemCaCertificates();
  QList<QSslCertificate> Authorities = SystemAuthorities;
  {
    std::lock_guard lock(GExtraLock);
    Authorities += GExtraCa;
  }
  Config.setCaCertificates(Authorities);
  FSocket->setSslConfiguration(Config);
  // Without this Qt would check the certificate against the name it connected to, which is the
  // proxy's or the route's address in those cases.
  FSocket->setPeerVerifyName(FSettings.Host);
  // Leftovers of an earlier refusal would make WaitFor report a plain connection loss as a
  // certificate error.
  FSslErrors.clear();
  FUntrustedFingerprint.clear();
  FSocket->startClientEncryption();
  WaitFor([&](int Ms) { return FSocket->isEncrypted() || FSocket->waitForEncrypted(Ms); }, "TLS handshake");
  FBuffer.clear();
}

// With implicit TLS it returns after the handshake. In the other modes the connection is still
// plain, and the caller uses StartTLS once the server has agreed to it.
void TMailSocket::Connect()
{
  ConnectDirect(FSettings.Host, FSettings.Port);
  if (FSettings.TLS == mtlsImplicit)
    StartEncryption();
}

// Call it after reading the server's go-ahead line and before sending anything else. On a
// connection that is already encrypted it does nothing.
void TMailSocket::StartTLS()
{
  if (!FSocket)
    throw EMailSocketError(QStringLiteral("%1: not connected").arg(ServerName()));
  // Bytes after the go-ahead came in plain text from whoever sits on the line: read later as
  // the protected server's answers they would steer the client.
  if (!FSocket->isEncrypted() && (!FBuffer.isEmpty() || FSocket->bytesAvailable() > 0))
    throw EMailSocketError(QStringLiteral("%1 sent data before the encryption began").arg(ServerName()));
  if (!FSocket->isEncrypted())
    StartEncryption();
}

bool TMailSocket::Encrypted() const
{
  return FSocket && FSocket->isEncrypted();
}

bool TMailSocket::Connected() const
{
  return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

// Asks for an orderly close, allows it one slice and then drops whatever is left, so a silent
// server cannot hold the caller up.
void TMailSocket::Disconnect()
{
  if (!FSocket)
    return;
  FSocket->disconnectFromHost();
  if (FSocket->state() != QAbstractSocket::UnconnectedState)
    FSocket->waitForDisconnected(SliceMs);
  FSocket->abort();
}

QSslCertificate TMailSocket::PeerCertificate() const
{
  return FSocket ? FSocket->peerCertificate() : QSslCertificate();
}

void TMailSocket::Fill()
{
  WaitFor(
    [&](int Ms) {
      // Bytes that have already arrived are checked for first, because waitForReadyRead waits for
      // new ones and could time out beside them.
      if (FSocket->bytesAvailable() == 0 && !FSocket->waitForReadyRead(Ms))
        return false;
      FBuffer += FSocket->readAll();
      return true;
    },
    "reading");
}

// Returns the next line without its LF or CRLF; whatever came behind it stays in FBuffer for the
// next read.
QByteArray TMailSocket::ReadLine()
{
  for (;;)
  {
    const qsizetype End = FBuffer.indexOf('\n');
    // With a limit of 1000, a line end at index 999 passes and one at 1000 is refused; without a
    // line end, 1000 buffered bytes are refused. This bounds what a server can make the buffer
    // hold.
    if (End >= 0 && End < FSettings.MaxLineLength)
    {
      QByteArray Line = FBuffer.left(End);
      FBuffer.remove(0, End + 1);
      if (Line.endsWith('\r'))
        Line.chop(1);
      Log(QStringLiteral("S: "), Line);
      // A final answer ends the credentials of an authentication.
      if (!Line.startsWith('+') && !Line.startsWith("334"))
        FInAuth = false;
      return Line;
    }
    if (End >= FSettings.MaxLineLength || (End < 0 && FBuffer.size() >= FSettings.MaxLineLength))
      throw EMailSocketError(QStringLiteral("%1 sent a line longer than %2 bytes").arg(ServerName()).arg(FSettings.MaxLineLength));
    Fill();
  }
}

// Waits once, for up to Ms, and outside the time limit of WaitFor, so a quiet server is no error
// here: false means no complete line yet. The line stays in FBuffer for ReadLine, as does a part
// of one.
bool TMailSocket::WaitForLine(int Ms)
{
  CheckCancel();
  // A full buffer without a line end is for ReadLine to refuse.
  if (FBuffer.contains('\n') || FBuffer.size() >= FSettings.MaxLineLength)
    return true;
  if (!FSocket)
    throw EMailSocketError(QStringLiteral("%1: not connected").arg(ServerName()));
  if (FSocket->bytesAvailable() > 0 || FSocket->waitForReadyRead(Ms))
    FBuffer += FSocket->readAll();
  else if (FSocket->state() == QAbstractSocket::UnconnectedState)
    throw EMailSocketError(QStringLiteral("%1 closed the connection").arg(ServerName()));
  CheckCancel();
  return FBuffer.contains('\n') || FBuffer.size() >= FSettings.MaxLineLength;
}

// Takes exactly Count bytes, line ends included. They are not logged, and MaxLineLength does not
// apply.
QByteArray TMailSocket::ReadBytes(qsizetype Count)
{
  while (FBuffer.size() < Count)
    Fill();
  QByteArray Result = FBuffer.left(Count);
  FBuffer.remove(0, Count);
  return Result;
}

// Returns when the socket's write buffer is empty, which does not mean that the server has
// received or accepted the data.
void TMailSocket::Write(const QByteArray& Data)
{
  CheckCancel();
  if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
    throw EMailSocketError(QStringLiteral("%1: the connection is closed").arg(ServerName()));
  FSocket->write(Data);
  WaitFor([&](int Ms) { return FSocket->bytesToWrite() == 0 || FSocket->waitForBytesWritten(Ms); }, "writing");
}

// The text to show is chosen before FInAuth is set, so the line that starts an authentication
// still shows its mechanism and the lines after it appear as "***". ReadLine clears the mark at
// the first answer that starts with neither "+" nor "334".
void TMailSocket::LogClientLine(const QByteArray& Line)
{
  const QString Shown = FInAuth ? QStringLiteral("***") : MaskedClientLine(Line);
  if (FSettings.OnLog)
    FSettings.OnLog(QStringLiteral("C: ") + Shown);
  // The answers to the server's challenges until its final answer are credentials.
  const qsizetype Blank = Line.indexOf(' ');
  if (StartsWithWord(Line, "AUTH") || (Blank > 0 && StartsWithWord(Line.mid(Blank + 1), "AUTHENTICATE")))
    FInAuth = true;
}

void TMailSocket::WriteLine(const QByteArray& Line)
{
  LogClientLine(Line);
  Write(Line + "\r\n");
}

// Sends all lines with one write and one wait, though each is logged by itself. An AUTH line masks
// those that follow it in the same batch.
void TMailSocket::WriteLines(const QList<QByteArray>& Lines)
{
  QByteArray Data;
  for (const QByteArray& Line : Lines)
  {
    LogClientLine(Line);
    Data += Line + "\r\n";
  }
  Write(Data);
}
