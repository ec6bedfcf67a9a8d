/*
 * Plays the phone's end of a sync over a real loopback socket, on the caller's thread. Bytes from
 * the desktop reach Read through the readyRead signal, are cut at each closing command tag, kept
 * in FReceived and then handed to OnMessage, so an answer can go out from inside the handler.
 * Nothing arrives unless the event loop runs, which Settle sees to. The static builders only
 * produce message text and touch no connection.
 */
#include "ScriptedPhone.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

#include "TestSupport.h"

namespace ZelkTest
{
TScriptedPhone::TScriptedPhone() : FSocket(std::make_unique<QTcpSocket>())
{
  QObject::connect(FSocket.get(), &QTcpSocket::readyRead, FSocket.get(), [this] { Read(); });
  // FClosed is set once and never cleared, so after a disconnect Connected stays false even if
  // Connect is called again.
  QObject::connect(FSocket.get(), &QTcpSocket::disconnected, FSocket.get(), [this] { FClosed = true; });
}

TScriptedPhone::~TScriptedPhone()
{
  // Aborting here, while all members still exist, lets the disconnected handler write FClosed;
  // left to the socket's own destruction, the signal would come after FClosed is gone.
  FSocket->abort();
}

bool TScriptedPhone::Connect(uint16_t port)
{
  FSocket->connectToHost(QStringLiteral("127.0.0.1"), port);
  // This state only says that the client side is connected; the Settle that follows gives the
  // server time to take the connection.
  const bool connected = WaitUntil([this] { return FSocket->state() == QAbstractSocket::ConnectedState; }, 5000);
  Settle();
  return connected;
}

void TScriptedPhone::Disconnect()
{
  FSocket->disconnectFromHost();
  Settle();
}

bool TScriptedPhone::Connected() const
{
  return FSocket->state() == QAbstractSocket::ConnectedState && !FClosed;
}

bool TScriptedPhone::WaitForDisconnect(int milliseconds)
{
  // A socket that never connected is also in the unconnected state, so the wait then succeeds at
  // once.
  return WaitUntil([this] { return FClosed || FSocket->state() == QAbstractSocket::UnconnectedState; }, milliseconds);
}

void TScriptedPhone::SendBytes(const QByteArray& bytes)
{
  FSocket->write(bytes);
  FSocket->flush();
}

void TScriptedPhone::SendInPieces(const QByteArray& bytes, int pieceSize)
{
  // The step must be above 0 or the loop never ends. The last piece may be shorter: 10 bytes in
  // pieces of 4 go out as 4, 4 and 2.
  for (qsizetype i = 0; i < bytes.size(); i += pieceSize)
  {
    SendBytes(bytes.mid(i, pieceSize));
    FSocket->waitForBytesWritten(1000);
    // The server reads each piece on its own.
    Settle(2);
  }
}

void TScriptedPhone::Settle(int milliseconds)
{
  QElapsedTimer timer;
  timer.start();
  // Runs for the full time even when nothing happens, so each call costs its whole duration.
  while (timer.elapsed() < milliseconds)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool TScriptedPhone::WaitForMessages(int count, int milliseconds)
{
  return WaitUntil([this, count] { return FReceived.size() >= count; }, milliseconds);
}

void TScriptedPhone::Read()
{
  FBuffer += FSocket->readAll();
  const QByteArray end = QByteArrayLiteral("</command>");
  for (qsizetype at = FBuffer.indexOf(end); at >= 0; at = FBuffer.indexOf(end))
  {
    // Decoding waits for the end tag, so a multi-byte character split between two reads is whole
    // again here. Text before the command, such as an XML declaration, stays in the message.
    const QString message = QString::fromUtf8(FBuffer.left(at + end.size())).trimmed();
    // The message leaves the buffer before OnMessage runs, since a handler that runs the event
    // loop can enter Read again and must not find it a second time.
    FBuffer.remove(0, at + end.size());
    FReceived << message;
    if (OnMessage)
      OnMessage(message);
  }
}

void TScriptedPhone::AnswerPushes(const QString& prefix)
{
  OnMessage = [this, prefix](const QString& message) {
    const int type = ElementTexts(message, QStringLiteral("type")).value(0).toInt();
    std::vector<TStatus> statuses;
    // A message without an opNum, such as a plain request, gets no reply. With the prefix "r",
    // opNum 5 is answered with the phone id "r5".
    for (const QString& opNum : ElementTexts(message, QStringLiteral("opNum")))
      statuses.push_back({opNum, QStringLiteral("0"), prefix + opNum});
    if (!statuses.empty())
      Send(Statuses(type, statuses));
  };
}

QString TScriptedPhone::DeviceInfo(const QString& uuid, const QDateTime& nowUTC, const QString& name)
{
  const QDateTime utc = nowUTC.toUTC();
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<command><type>4</type><id>3</id>"
                        "<UUID>%1</UUID><name>%2</name><systemVersion>17.4</systemVersion><syncVersion>3</syncVersion>"
                        "<NOW><hour>%3</hour><minute>%4</minute><second>%5</second><day>%6</day><month>%7</month>"
                        "<year>%8</year></NOW></command>")
    .arg(uuid, name)
    .arg(utc.time().hour())
    .arg(utc.time().minute())
    .arg(utc.time().second())
    .arg(utc.date().day())
    .arg(utc.date().month())
    .arg(utc.date().year());
}

QString TScriptedPhone::Control(int id)
{
  return QStringLiteral("<command><type>4</type><id>%1</id></command>").arg(id);
}

QString TScriptedPhone::Statuses(int type, const std::vector<TStatus>& statuses)
{
  QString text = QStringLiteral("<command><type>%1</type><id>0</id><statuses>").arg(type);
  for (const TStatus& status : statuses)
  {
    text += QStringLiteral("<status><opNum>%1</opNum>").arg(status.OpNum);
    if (!status.Code.isEmpty())
      text += QStringLiteral("<code>%1</code>").arg(status.Code);
    if (!status.RecordID.isEmpty())
      text += QStringLiteral("<recordId>%1</recordId>").arg(status.RecordID);
    text += QStringLiteral("</status>");
  }
  return text + QStringLiteral("</statuses></command>");
}

QString TScriptedPhone::Fixture(const QString& name)
{
  QFile file(SourcePath(QStringLiteral("tests/mobile/phone/fixtures/") + name));
  // An unreadable fixture gives an empty text, not a failure, so the caller has to notice it.
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  return QString::fromUtf8(file.readAll());
}

QStringList ElementTexts(const QString& message, const QString& name)
{
  QStringList texts;
  // Matches only elements without attributes or child elements, and leaves entities undecoded. The
  // name goes into the pattern unescaped, so it must hold no regular expression characters.
  const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
  for (const QRegularExpressionMatch& match : element.globalMatch(message))
    texts << match.captured(1);
  return texts;
}
}
