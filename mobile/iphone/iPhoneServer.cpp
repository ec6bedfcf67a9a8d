#include "iPhoneServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/ServerSupport.h"

namespace
{
const char ServiceType[] = "_zelk._tcp.";

QString Address(const QTcpSocket* socket)
{
  QHostAddress address = socket->peerAddress();
  bool ipv4 = false;
  const quint32 v4 = address.toIPv4Address(&ipv4);
  return ipv4 ? QHostAddress(v4).toString() : address.toString();
}
}

TiPhoneServer::TiPhoneServer() : FServer(std::make_unique<QTcpServer>())
{
  FSplitter.SetIdleSeconds(IdleSeconds);
  QObject::connect(FServer.get(), &QTcpServer::newConnection, FServer.get(), [this] { DoClientConnect(); });
  FBonjourTimer = new QTimer(FServer.get());
  FBonjourTimer->setInterval(BonjourInterval);
  QObject::connect(FBonjourTimer, &QTimer::timeout, FServer.get(), [this] { OnBonjourTimer(); });
  FAcceptTimer = new QTimer(FServer.get());
  FAcceptTimer->setSingleShot(true);
  QObject::connect(FAcceptTimer, &QTimer::timeout, FServer.get(), [this] {
    if (FClient && !FDeviceAccepted)
      Fail(FClient, QStringLiteral("The phone was not accepted in time"), true);
  });
}

TiPhoneServer::~TiPhoneServer()
{
  try
  {
    SyncDone();
  }
  catch (const std::exception&)
  {
  }
  try
  {
    Stop();
  }
  catch (const std::exception&)
  {
  }
  if (FClient)
    delete FClient.data();
}

void TiPhoneServer::Start()
{
  if (Active())
    return;
  if (!FServer->listen(QHostAddress::Any, FPort))
  {
    const QString text = FServer->errorString();
    if (FServer->serverError() == QAbstractSocket::AddressInUseError)
      throw EPortInUse(text);
    throw Exception(text);
  }
  // Port 0 lets the system choose; the server then tells the one it got.
  if (FPort == 0)
    FPort = FServer->serverPort();
  FSplitter.Clear();
  ClearDevice();
  ClearPending();
  ClearKindsPending();
  LogOut(QStringLiteral("Server started at port ") + QString::number(FPort));
  QString addresses = QStringLiteral("Local IP address(es):");
  for (const QString& address : GetIPList())
    addresses += QStringLiteral("\r\n  ") + address;
  LogOut(addresses);
  if (Announce())
  {
    LogOut(QStringLiteral("Announced by Bonjour"));
    FBonjourTimer->start();
  }
}

void TiPhoneServer::Stop()
{
  if (!Active())
    return;
  if (FClient)
  {
    QTcpSocket* client = FClient;
    FClient = nullptr;
    client->disconnect(FServer.get());
    client->abort();
    client->deleteLater();
    DoClientDisconnect(nullptr);
  }
  FServer->close();
  ClearPending();
  ClearKindsPending();
  LogOut(QStringLiteral("Server stopped"));
  FBonjourTimer->stop();
  Withdraw();
}

bool TiPhoneServer::Active() const
{
  return FServer->isListening();
}

bool TiPhoneServer::ClientConnected() const
{
  return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

void TiPhoneServer::SyncDone()
{
  if (ClientConnected())
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::SyncDone));
}

void TiPhoneServer::ClientReconnect()
{
  RequireClient();
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::Reconnect));
}

void TiPhoneServer::ClientDisconnect()
{
  RequireClient();
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::Disconnect));
}

void TiPhoneServer::RequireClient() const
{
  if (!ClientConnected())
    throw Exception(QStringLiteral("No client connected"));
}

void TiPhoneServer::SendText(const QString& Text)
{
  RequireClient();
  const QByteArray bytes = Text.trimmed().toUtf8();
  LogOut(QString::fromUtf8(bytes));
  FClient->write(bytes);
  FClient->flush();
}

void TiPhoneServer::LogOut(const QString& Text)
{
  if (!OnLog)
    return;
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  OnLog(*this, text.replace(u'\n', QStringLiteral("\r\n")));
}

QStringList TiPhoneServer::GetIPList()
{
  FIPList = PhoneServer::LocalIPv4Addresses();
  return FIPList;
}

void TiPhoneServer::SetDeviceAccepted(bool Value)
{
  FDeviceAccepted = Value;
  FSplitter.SetLimit(Value ? TMessageSplitter::MaxMessageBytes : TMessageSplitter::UnacceptedMessageBytes);
  if (Value)
    FAcceptTimer->stop();
}

TDateTime TiPhoneServer::PhoneTimeToLocal(TDateTime UTC) const
{
  return UTCToLocalDateTime(UTC) + FTimeDiff;
}

void TiPhoneServer::WaitForStatuses()
{
  PhoneServer::WaitForStatuses(FStoringBlocked, FWaiting, ProcessMessages);
}

bool TiPhoneServer::Announce()
{
  return Bonjour::Register(FBonjourRef, ServiceType, FPort) == 0;
}

void TiPhoneServer::Withdraw()
{
  Bonjour::Deallocate(FBonjourRef);
}

void TiPhoneServer::OnBonjourTimer()
{
  Withdraw();
  Announce();
}

void TiPhoneServer::DoClientConnect()
{
  while (QTcpSocket* socket = FServer->nextPendingConnection())
  {
    if (FClient)
    {
      // The refused connection never reaches the disconnect handling: the phone that is
      // connected keeps its state.
      LogOut(QStringLiteral("Client ") + Address(socket) +
             QStringLiteral(" rejected because of existing connected client"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    FClient = socket;
    FSplitter.Clear();
    SetDeviceAccepted(false);
    FConnectedAt = Clock::CurrentDateTime();
    FAcceptTimer->start(AcceptSeconds * 1000);
    // channelReadyRead, unlike readyRead, also comes while a read of the same socket waits
    // for statuses further up the stack.
    QObject::connect(socket, &QTcpSocket::channelReadyRead, FServer.get(), [this, socket] { OnClientRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, FServer.get(), [this, socket] {
      if (socket != FClient)
        return;
      FClient = nullptr;
      DoClientDisconnect(socket);
      socket->deleteLater();
    });
    if (OnClientConnect)
      OnClientConnect(*this);
    LogOut(QStringLiteral("Client ") + Address(socket) + QStringLiteral(" connected"));
  }
}

void TiPhoneServer::DoClientDisconnect(QTcpSocket* Socket)
{
  FStoringBlocked = false;
  FAcceptTimer->stop();
  ClearDevice();
  if (OnClientDisconnect)
    OnClientDisconnect(*this);
  if (Socket)
    LogOut(QStringLiteral("Client ") + Address(Socket) + QStringLiteral(" disconnected"));
}

void TiPhoneServer::ClearDevice()
{
  FDeviceName.clear();
  FUUID.clear();
  FiOSVersion.clear();
  FSyncVersion = 0;
  FDeviceAccepted = false;
}

bool TiPhoneServer::AcceptTimeOver() const
{
  return !FDeviceAccepted && FConnectedAt.isValid() && FConnectedAt.secsTo(Clock::CurrentDateTime()) >= AcceptSeconds;
}

void TiPhoneServer::Fail(QTcpSocket* Socket, const QString& Message, bool Drop)
{
  if (Drop)
    LogOut(Message);
  if (OnError)
    OnError(*this, Message);
  // The owner's handler disconnects; a phone that broke a bound goes in any case.
  if ((Drop || !OnError) && Socket && Socket == FClient)
    Socket->abort();
}

void TiPhoneServer::OnClientRead(QTcpSocket* Socket)
{
  QPointer<QTcpSocket> socket(Socket);
  if (socket != FClient)
    return;
  try
  {
    if (AcceptTimeOver())
      throw EMessageTooLarge(QStringLiteral("The phone was not accepted in time"));
    FSplitter.Append(socket->readAll());
    QString message;
    // One message at a time: a message handled inside a wait further down takes the next one
    // from the same buffer, so the order holds.
    while (socket && socket == FClient && FSplitter.TakeMessage(message))
    {
      LogOut(QStringLiteral("Received:\r\n") + message);
      if (!ParseData(message))
      {
        LogOut(QStringLiteral("XML Parsing error"));
        throw Exception(QStringLiteral("XML Parsing error"));
      }
    }
  }
  catch (const EMessageTooLarge& e)
  {
    FSplitter.Clear();
    Fail(socket, e.Message(), true);
  }
  catch (const std::exception& e)
  {
    // A parse error is in the log already; what the extension raised is not.
    const QString message = QString::fromUtf8(e.what());
    if (message != u"XML Parsing error")
      LogOut(message);
    Fail(socket, message, false);
  }
}

bool TiPhoneServer::ParseData(const QString& Text)
{
  try
  {
    TXMLDocument document;
    document.LoadFromXML(Text);
    TXMLNode* command = document.DocumentElement();
    if (!command || command->NodeName() != u"command")
      return true;
    int type = -1;
    for (const auto& child : command->ChildNodes())
    {
      if (child->NodeType() != ntElement)
        continue;
      const QString name = child->NodeName();
      if (name == u"type")
      {
        type = static_cast<int>(ToInteger(child->Text(), name));
        if (IsKindMessage(type))
        {
          ParseKindMessage(*command, type);
          return true;
        }
      }
      else if (name == u"id" && type == PhoneMessage::Control)
      {
        // A control message ends with its code; the device information is taken by name.
        switch (ToInteger(child->Text(), name))
        {
        case PhoneMessage::ClientDeactivated:
          LogOut(QStringLiteral("Client deactivated"));
          if (OnClientDeactivated)
            OnClientDeactivated(*this);
          break;
        case PhoneMessage::ClientActivated:
          LogOut(QStringLiteral("Client activated"));
          if (OnClientActivated)
            OnClientActivated(*this);
          break;
        case PhoneMessage::DeviceInfo:
          ReadDeviceInfo(*command);
          if (OnInfoReceived)
            OnInfoReceived(*this);
          break;
        default: break;
        }
        return true;
      }
    }
    LogOut(QStringLiteral("XML Parsed"));
    return true;
  }
  catch (const std::exception& e)
  {
    LogOut(QString::fromUtf8(e.what()));
    return false;
  }
}

void TiPhoneServer::ReadDeviceInfo(TXMLNode& Command)
{
  TXMLNodeList& fields = Command.ChildNodes();
  TXMLNode* now = fields.FindNode(QStringLiteral("NOW"));
  if (!now)
    throw Exception(QStringLiteral("\"NOW\" is missing"));
  const int32_t syncVersion = static_cast<int32_t>(ChildInteger(Command, QStringLiteral("syncVersion")));
  const TDateTime phoneNow = UTCToLocalDateTime(ReadTimeStamp(*now, true));
  auto text = [&fields](const char* name) {
    const TXMLNode* node = fields.FindNode(QString::fromLatin1(name));
    return node ? node->Text() : QString();
  };
  FUUID = text("UUID");
  FDeviceName = text("name");
  FiOSVersion = text("systemVersion");
  FSyncVersion = syncVersion;
  FTimeDiff = Clock::Now() - phoneNow;
}
