#include "AndroidServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "foundation/core/Clock.h"
#include "foundation/core/EventThread.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/ServerSupport.h"

namespace
{
QString Address(const QTcpSocket* socket)
{
  bool ipv4 = false;
  const quint32 v4 = socket->peerAddress().toIPv4Address(&ipv4);
  return ipv4 ? QHostAddress(v4).toString() : socket->peerAddress().toString();
}
}

TAndroidServer::TAndroidServer() : FServer(std::make_unique<QTcpServer>())
{
  SetDeviceAccepted(false);
  QObject::connect(FServer.get(), &QTcpServer::newConnection, FServer.get(), [this] { DoClientConnect(); });
}

TAndroidServer::~TAndroidServer()
{
  ClearHandlers();
  Stop();
}

void TAndroidServer::ClearHandlers()
{
  OnLog = nullptr;
  OnClientConnect = nullptr;
  OnClientDisconnect = nullptr;
  OnClientDeactivated = nullptr;
  OnClientActivated = nullptr;
  OnInfoReceived = nullptr;
  ProcessMessages = nullptr;
  OnError = nullptr;
}

void TAndroidServer::Start(const QString& SyncDeviceUUID)
{
  if (Active())
    return;
  if (!FServer->listen(QHostAddress::Any, FPort))
    throw Exception(FServer->errorString());
  if (FPort == 0)
    FPort = FServer->serverPort();
  FVersion = 0;
  ClearPending();
  LogOut(QStringLiteral("Server started at port ") + QString::number(FPort));
  QString addresses = QStringLiteral("Local IP address(es):");
  const QStringList list = GetIPList();
  for (const QString& address : list)
    addresses += QStringLiteral("\r\n  ") + address;
  LogOut(addresses);
  FAnnounceThread = std::make_unique<TASAnnounceThread>(list, SyncDeviceUUID.trimmed(), FPort, FAnnounceSender);
}

void TAndroidServer::Stop()
{
  FAnnounceThread.reset();
  if (!Active())
    return;
  if (FConnection)
  {
    QTcpSocket* connection = FConnection;
    connection->disconnect(FServer.get());
    connection->abort();
    DoClientDisconnect(connection);
    connection->deleteLater();
  }
  FServer->close();
  ClearPending();
  LogOut(QStringLiteral("Server stopped"));
}

bool TAndroidServer::Active() const
{
  return FServer->isListening();
}

bool TAndroidServer::ClientConnected() const
{
  return FConnection && FConnection->state() == QAbstractSocket::ConnectedState;
}

void TAndroidServer::RequireClient() const
{
  if (!ClientConnected())
    throw Exception(QStringLiteral("No client connected"));
}

void TAndroidServer::SyncDone()
{
  RequireClient();
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::SyncDone));
}

void TAndroidServer::ClientReconnect()
{
  RequireClient();
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::Reconnect));
}

void TAndroidServer::ClientDisconnect()
{
  if (ClientConnected())
    SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::Disconnect));
}

void TAndroidServer::SendText(const QString& Text)
{
  if (Text.isEmpty() || !ClientConnected())
    return;
  if (FFullLog)
    LogOut(Text);
  FConnection->write(Text.trimmed().toUtf8());
  FConnection->flush();
}

void TAndroidServer::LogOut(const QString& Text)
{
  const QString text = AnSValues::ToCRLF(Text);
  if (OnLog)
    OnLog(*this, text);
  if (FLogFileName.isEmpty())
    return;
  QFile file(FLogFileName);
  if (file.open(QIODevice::Append))
    file.write((Clock::CurrentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")) + QStringLiteral("   ") +
                text + QStringLiteral("\r\n"))
                 .toUtf8());
}

QStringList TAndroidServer::GetIPList()
{
  FIPList = PhoneServer::LocalIPv4Addresses();
  return FIPList;
}

void TAndroidServer::SetDeviceAccepted(bool Value)
{
  FSplitter.SetLimit(Value ? AcceptedMessageBytes : TMessageSplitter::UnacceptedMessageBytes);
}

void TAndroidServer::WaitForStatuses()
{
  PhoneServer::WaitForStatuses(FStoringBlocked, FWaiting, ProcessMessages);
}

void TAndroidServer::DoClientConnect()
{
  while (QTcpSocket* socket = FServer->nextPendingConnection())
  {
    if (FConnection)
    {
      LogOut(QStringLiteral("Client ") + Address(socket) +
             QStringLiteral(" rejected because of existing connected client"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    FNewContactsType = false;
    FConnection = socket;
    FSplitter.Clear();
    SetDeviceAccepted(false);
    QObject::connect(socket, &QTcpSocket::channelReadyRead, FServer.get(), [this, socket] { OnClientRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, FServer.get(), [this, socket] {
      if (socket != FConnection)
        return;
      DoClientDisconnect(socket);
      socket->deleteLater();
    });
    LogOut(QStringLiteral("Client ") + Address(socket) + QStringLiteral(" connected"));
    if (OnClientConnect)
      OnClientConnect(*this);
  }
}

void TAndroidServer::DoClientDisconnect(QTcpSocket* Socket)
{
  LogOut(QStringLiteral("Client ") + Address(Socket) + QStringLiteral(" disconnected"));
  FStoringBlocked = false;
  FVersion = 0;
  FConnection = nullptr;
  if (OnClientDisconnect)
    OnClientDisconnect(*this);
}

void TAndroidServer::Drop(QTcpSocket* Socket, const QString& Message)
{
  LogOut(Message);
  if (OnError)
    OnError(*this, Message);
  if (Socket && Socket == FConnection)
    Socket->abort();
}

void TAndroidServer::OnClientRead(QTcpSocket* Socket)
{
  if (Socket != FConnection)
    return;
  try
  {
    FSplitter.Append(Socket->readAll());
    QString message;
    while (FSplitter.TakeMessage(message))
    {
      FMessages.push_back(message);
      if (FParseThread)
        FParseThread->PostThreadMessage(ParseDataMessage);
      else
        QMetaObject::invokeMethod(
          FServer.get(), [this] { DoParseData(); }, Qt::QueuedConnection);
    }
  }
  catch (const EMessageTooLarge& e)
  {
    FSplitter.Clear();
    Drop(Socket, e.Message());
  }
}

void TAndroidServer::DoParseData()
{
  if (FMessages.empty())
    return;
  const QString message = FMessages.front();
  FMessages.pop_front();
  if (FFullLog)
    LogOut(message);
  bool parsed = false;
  QString error;
  try
  {
    parsed = ParseData(message);
  }
  catch (const std::exception& e)
  {
    error = QString::fromUtf8(e.what());
    LogOut(error);
  }
  if (!parsed)
  {
    LogOut(QStringLiteral("XML Parsing error"));
    if (OnError)
      OnError(*this, error.isEmpty() ? QStringLiteral("XML Parsing error") : error);
  }
}

void TAndroidServer::ReadEnvelope(TXMLNode& Command, int& Type, int& Id)
{
  Type = 255;
  Id = -1;
  TXMLNodeList& children = Command.ChildNodes();
  if (const TXMLNode* type = children.FindNode(QStringLiteral("type")))
    Type = static_cast<int>(AnSValues::ToInt64(type->Text(), 0));
  if (const TXMLNode* id = children.FindNode(QStringLiteral("id")))
    Id = static_cast<int>(AnSValues::ToInt64(id->Text(), 0));
}

bool TAndroidServer::ParseData(const QString& Data)
{
  int type = 255, id = -1;
  try
  {
    TXMLDocument document;
    document.LoadFromXML(Data);
    TXMLNode* command = document.DocumentElement();
    if (!command || command->NodeName() != u"command")
      throw Exception(QStringLiteral("The message is no command"));
    ReadEnvelope(*command, type, id);
    if (type == PhoneMessage::Control && id == PhoneMessage::DeviceInfo)
      ReadDeviceInfo(*command);
    else if (command->ChildNodes().FindNode(QStringLiteral("newContactsType")))
      FNewContactsType = true;
  }
  catch (const std::exception& e)
  {
    LogOut(QString::fromUtf8(e.what()));
    return false;
  }
  LogOut(QStringLiteral("XML Parsed"));
  if (type != PhoneMessage::Control)
    return true;
  switch (id)
  {
  case PhoneMessage::ClientDeactivated:
    if (OnClientDeactivated)
      OnClientDeactivated(*this);
    break;
  case PhoneMessage::ClientActivated:
    if (OnClientActivated)
      OnClientActivated(*this);
    break;
  case PhoneMessage::DeviceInfo:
    SendServerInfo();
    if (OnInfoReceived)
      OnInfoReceived(*this);
    break;
  default: break;
  }
  return true;
}

void TAndroidServer::ReadDeviceInfo(TXMLNode& Command)
{
  FNewContactsType = false;
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
  bool hasNow = false;
  for (const auto& child : Command.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"UUID")
      FUUID = text;
    else if (name == u"MANUFACTURER")
      FManufacturer = text;
    else if (name == u"MODEL")
      FModel = text;
    else if (name == u"ClientID")
      FClientID = static_cast<int32_t>(AnSValues::ToInt64(text, 0));
    else if (name == u"VERSION")
      FVersion = static_cast<int32_t>(AnSValues::ToInt64(text, 0));
    else if (name == u"syncVersion")
      FSyncVersion = static_cast<int32_t>(AnSValues::ToInt64(text, 0));
    else if (name == u"newContactsType")
      FNewContactsType = true;
    else if (name == u"NOW")
    {
      hasNow = true;
      for (const auto& part : child->ChildNodes())
      {
        const QString partName = part->NodeName();
        const bool date = partName == u"day" || partName == u"month" || partName == u"year";
        const int value = static_cast<int>(AnSValues::ToInt64(part->Text(), date ? 1 : 0));
        if (partName == u"day")
          day = value;
        else if (partName == u"month")
          month = value;
        else if (partName == u"year")
          year = value;
        else if (partName == u"hour")
          hour = value;
        else if (partName == u"minute")
          minute = value;
        else if (partName == u"second")
          second = value;
        else if (partName == u"millisecond")
          msec = value;
      }
    }
  }
  if (hasNow)
    FTimeDiff = Clock::Now() - UTCToLocalDateTime(EncodeDateTime(year, month, day, hour, minute, second, msec));
}
