/*
 * Runs a TCP server that serves one phone at a time, cuts its byte stream into whole messages and
 * answers with control texts. Bytes go from OnClientRead into FSplitter, each whole message has to
 * be admitted by FSession in HandleMessage, and the virtual ParseData then reads it. FClient marks
 * the current connection: Stop, CloseClient and the disconnected handler set it to null before
 * anything else, so that the end of a connection is handled once. DoClientDisconnect then resets
 * the session and the device fields. A phone that connects works under the small message limit
 * until SetDeviceAccepted raises it.
 */
#include "iPhoneServer.h"

#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneListenSockets.h"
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

TiPhoneServer::TiPhoneServer() : FServer(std::make_unique<TPhoneListenSockets>([this] { DoClientConnect(); }))
{
  FSplitter.SetIdleSeconds(IdleSeconds);
  // The timers are children of the listening object, which is also the context of their
  // connections, so destroying FServer ends both the timers and the callbacks that capture this.
  FBonjourTimer = new QTimer(FServer.get());
  FBonjourTimer->setInterval(BonjourInterval);
  QObject::connect(FBonjourTimer, &QTimer::timeout, FServer.get(), [this] { OnBonjourTimer(); });
  // Ticks while a phone is connected; the silence is measured by the program's clock.
  FIdleTimer = new QTimer(FServer.get());
  FIdleTimer->setInterval(1000);
  QObject::connect(FIdleTimer, &QTimer::timeout, FServer.get(), [this] { OnIdleTick(); });
}

TiPhoneServer::~TiPhoneServer()
{
  // Each step has its own try: a failed farewell must not skip Stop, and no exception may leave a
  // destructor. Virtual calls made from here reach this class's versions only, as the derived part
  // is already gone.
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
  // Stop returns early on an inactive server and may end by an exception, so a socket can still be
  // held here.
  if (FClient)
    delete FClient.data();
}

void TiPhoneServer::Start()
{
  if (Active())
    return;
  if (!FServer->Listen(FPort))
  {
    const QString text = FServer->ErrorString();
    if (FServer->Error() == QAbstractSocket::AddressInUseError)
      throw EPortInUse(text);
    throw Exception(text);
  }
  // Port 0 lets the system choose; the server then tells the one it got.
  if (FPort == 0)
    FPort = FServer->Port();
  // A half message, device fields and pending operations of an earlier run are dropped here. The
  // items stay until DoClientConnect clears them for the next phone.
  FSplitter.Clear();
  ClearDevice();
  ClearPending();
  ClearKindsPending();
  LogOut(QStringLiteral("Server started at port ") + QString::number(FPort));
  QString addresses = QStringLiteral("Local IP address(es):");
  for (const QString& address : GetIPList())
    addresses += QStringLiteral("\r\n  ") + address;
  LogOut(addresses);
  // Bonjour is optional: when the registration fails the server still listens, and the timer that
  // renews the registration is not started.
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
    // abort() emits disconnected at once. Clearing FClient and cutting the signals first keeps
    // that handler from running DoClientDisconnect in addition to the call below.
    FClient = nullptr;
    client->disconnect(FServer.get());
    client->abort();
    client->deleteLater();
    // A null socket leaves out the log line with the address; the owner's OnClientDisconnect still
    // comes.
    DoClientDisconnect(nullptr);
  }
  FServer->Close();
  // Active() is also true while paused, so a flag left set would make the next Start return
  // without opening the port.
  FPaused = false;
  ClearPending();
  ClearKindsPending();
  LogOut(QStringLiteral("Server stopped"));
  FBonjourTimer->stop();
  Withdraw();
}

bool TiPhoneServer::Active() const
{
  return FServer->IsListening() || FPaused;
}

bool TiPhoneServer::SetPaused(bool Value)
{
  // Start replaces a requested port 0 by the one obtained, so FPort is the announced port when the
  // sockets open again.
  return PhoneServer::PauseListening(*FServer, FPaused, FPort, Value);
}

bool TiPhoneServer::ClientConnected() const
{
  // The socket may still be held while it is closing; only ConnectedState counts, so nothing is
  // sent in that interval.
  return FClient && FClient->state() == QAbstractSocket::ConnectedState;
}

void TiPhoneServer::SyncDone()
{
  // Without a phone this returns quietly, where ClientReconnect and ClientDisconnect raise; the
  // destructors rely on that.
  if (!ClientConnected())
    return;
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::SyncDone));
  // Set after the send, so a send that raises leaves it false. OnIdleTick then treats the silence
  // like that of an awaited answer.
  FRunOver = true;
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

void TiPhoneServer::Refuse(const QString& Reason)
{
  if (!FClient)
    return;
  LogOut(QStringLiteral("Connection closed: ") + Reason);
  if (ClientConnected())
  {
    // Written directly, because SendText would log the text and renew FLastActivity for a
    // connection that is about to end.
    FClient->write(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::Disconnect).toUtf8());
    FClient->flush();
  }
  CloseClient();
}

void TiPhoneServer::CloseClient()
{
  QTcpSocket* socket = FClient;
  if (!socket)
    return;
  // Cleared before the socket is closed: a read loop further up the stack compares its socket with
  // FClient and stops taking messages.
  FClient = nullptr;
  FIdleTimer->stop();
  FSplitter.Clear();
  socket->disconnect(FServer.get());
  PhoneServer::CloseSocket(socket);
  DoClientDisconnect(socket);
}

void TiPhoneServer::OnIdleTick()
{
  if (!FClient)
    return;
  // The second argument is true while an answer is awaited, a push is being stored or SyncDone was
  // sent. An empty result means there is no fault.
  const QString fault = FSession.SilenceFault(FDeviceAccepted, FSession.Expecting() || FStoringBlocked || FRunOver,
                                              FConnectedAt, FLastActivity);
  if (!fault.isEmpty())
    Fail(FClient, fault, true);
}

void TiPhoneServer::ClearItems()
{
  FContacts.clear();
  FContGroups.clear();
  // This pointer refers into FCalendars, so it is reset before the calendars are freed.
  FDefaultCalendar = nullptr;
  FEvents.clear();
  FCalendars.clear();
}

qsizetype TiPhoneServer::ItemsHeld() const
{
  // Containers count as well: 3 contacts, 1 group, 2 events and 1 calendar make 7. HandleMessage
  // checks the total after a message is parsed.
  return static_cast<qsizetype>(FContacts.size() + FContGroups.size() + FEvents.size() + FCalendars.size());
}

// HandleMessage passes the answer to the session, so a status message is judged by whether a push
// of its type has operations pending. Types unknown here give false.
bool TiPhoneServer::AwaitsStatuses(int Type) const
{
  if (Type == PhoneMessage::ContactsPush)
    return !FPendingContactOperations.IsEmpty();
  if (Type == PhoneMessage::CalendarsPush)
    return !FPendingCalendarsOperations.IsEmpty();
  return false;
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
  // Flushing passes the bytes on now, without waiting for the event loop, which the calling
  // handler may be holding up.
  FClient->flush();
  FLastActivity = Clock::CurrentDateTime();
}

void TiPhoneServer::LogOut(const QString& Text)
{
  if (!OnLog)
    return;
  QString text = Text;
  // Line ends are brought to \n first and then all to \r\n. Replacing \n directly would turn an
  // existing \r\n into \r\r\n.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  OnLog(*this, text.replace(u'\n', QStringLiteral("\r\n")));
}

QStringList TiPhoneServer::ListenAddresses() const
{
  return FServer->Addresses();
}

QStringList TiPhoneServer::GetIPList()
{
  FIPList = PhoneServer::LocalIPv4Addresses();
  return FIPList;
}

void TiPhoneServer::SetDeviceAccepted(bool Value)
{
  // Identify runs only when acceptance is asked for and the id is not blank, owing to the
  // short-circuit.
  if (Value && (FUUID.trimmed().isEmpty() || !FSession.Identify()))
  {
    Refuse(QStringLiteral("A phone without an id cannot be accepted"));
    // Going on would set the accepted flag again for the connection that Refuse has just closed.
    return;
  }
  FDeviceAccepted = Value;
  // The limit follows the flag both ways: DoClientConnect passes false to bring the small one back
  // for a new phone.
  FSplitter.SetLimit(Value ? TMessageSplitter::MaxMessageBytes : TMessageSplitter::UnacceptedMessageBytes);
  FLastActivity = Clock::CurrentDateTime();
}

TDateTime TiPhoneServer::PhoneTimeToLocal(TDateTime UTC) const
{
  // With the desktop at 10:05 when the phone says 10:00, FTimeDiff is five minutes as a fraction
  // of a day, and a phone stamp of 09:00 local becomes 09:05.
  return UTCToLocalDateTime(UTC) + FTimeDiff;
}

void TiPhoneServer::WaitForStatuses()
{
  // The wait ends when FStoringBlocked is cleared, by the last status or by DoClientDisconnect.
  // DoClientConnect reads FWaiting to turn a new phone away while the wait unwinds.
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
  // Both calls work on the one FBonjourRef, so the old registration is released before a new one
  // is made. This runs every 120000 ms, two minutes.
  Withdraw();
  Announce();
}

void TiPhoneServer::DoClientConnect()
{
  // Several connections may be waiting behind one notification, so the queue is emptied; each
  // further one is then refused below.
  while (QTcpSocket* socket = FServer->NextPendingConnection())
  {
    // A phone syncs from the local network only: a peer from a public address is no phone of
    // this computer's.
    if (!PhoneServer::MayConnect(socket->peerAddress()))
    {
      LogOut(QStringLiteral("Client ") + Address(socket) + QStringLiteral(" refused: not on a private network"));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A handler of the connection before may still be unwinding from its wait: it holds items
    // of that connection, which the new one would free.
    if (FClient || FWaiting)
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
    FSession.Reset();
    FRunOver = false;
    ClearPending();
    ClearKindsPending();
    ClearItems();
    // Passing false cannot lead to a refusal; it sets the small message limit and the flag
    // together.
    SetDeviceAccepted(false);
    FConnectedAt = FLastActivity = Clock::CurrentDateTime();
    FIdleTimer->start();
    // channelReadyRead, unlike readyRead, also comes while a read of the same socket waits
    // for statuses further up the stack.
    QObject::connect(socket, &QTcpSocket::channelReadyRead, FServer.get(), [this, socket] { OnClientRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, FServer.get(), [this, socket] {
      // A late signal of an earlier socket must not end the connection that followed it.
      if (socket != FClient)
        return;
      FClient = nullptr;
      FIdleTimer->stop();
      DoClientDisconnect(socket);
      // Deleted later, because the socket is still emitting this signal and DoClientDisconnect
      // reads its address for the log.
      socket->deleteLater();
    });
    if (OnClientConnect)
      OnClientConnect(*this);
    LogOut(QStringLiteral("Client ") + Address(socket) + QStringLiteral(" connected"));
  }
}

void TiPhoneServer::DoClientDisconnect(QTcpSocket* Socket)
{
  // No status can arrive any more, so the flag is cleared to let a push that is waiting return.
  FStoringBlocked = false;
  FSession.Reset();
  // Cleared before the owner is told, so a handler of OnClientDisconnect already reads empty
  // device fields.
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
  // The bound is inclusive: at exactly 30 seconds the time is over. OnClientRead asks this when
  // bytes arrive, while OnIdleTick watches a phone that sends nothing.
  return !FDeviceAccepted && FConnectedAt.isValid() && FConnectedAt.secsTo(Clock::CurrentDateTime()) >= AcceptSeconds;
}

void TiPhoneServer::Fail(QTcpSocket* Socket, const QString& Message, bool Drop)
{
  if (Drop)
    LogOut(Message);
  // The handler may close the connection itself, which is why the socket is compared with FClient
  // only afterwards.
  if (OnError)
    OnError(*this, Message);
  // The owner's handler closes the connection; a phone that broke a bound goes in any case.
  if ((Drop || !OnError) && Socket && Socket == FClient)
    Refuse(Message);
}

void TiPhoneServer::OnClientRead(QTcpSocket* Socket)
{
  // A handler may end the connection and the socket with it, so the loop below tests this guarded
  // pointer before each message.
  QPointer<QTcpSocket> socket(Socket);
  if (socket != FClient)
    return;
  try
  {
    // Raised as EMessageTooLarge to share the branch that empties the buffer and drops the phone
    // even when the owner has a handler.
    if (AcceptTimeOver())
      throw EMessageTooLarge(QStringLiteral("The phone was not accepted in time"));
    FSplitter.Append(socket->readAll());
    FLastActivity = Clock::CurrentDateTime();
    QString message;
    // One message at a time: a message handled inside a wait further down takes the next one
    // from the same buffer, so the order holds.
    while (socket && socket == FClient && FSplitter.TakeMessage(message))
    {
      LogOut(QStringLiteral("Received:\r\n") + message);
      HandleMessage(message);
    }
  }
  catch (const EMessageTooLarge& e)
  {
    FSplitter.Clear();
    Fail(socket, e.Message(), true);
  }
  catch (const EPhoneRefused& e)
  {
    // This path does not call OnError; the owner learns of it through OnClientDisconnect.
    if (socket == FClient)
      Refuse(e.Message());
  }
  catch (const std::exception& e)
  {
    // A parse error is in the log already; what the extension raised is not.
    const QString message = QString::fromUtf8(e.what());
    // Matches the text HandleMessage raises, which it has already logged. The two strings must
    // stay equal or the line appears twice.
    if (message != u"XML Parsing error")
      LogOut(message);
    Fail(socket, message, false);
  }
}

void TiPhoneServer::HandleMessage(const QString& Message)
{
  int type = -1, id = -1;
  TPhoneSession::ReadEnvelope(Message, type, id);
  FSession.Admit(type, id, AwaitsStatuses(type), Message.size());
  // The phone proves itself by the check text of a password page before anything else of the
  // vault is merged, changed or deleted from what it sends.
  if ((type == PhoneMessage::ContactsData || type == PhoneMessage::CalendarsData || type == PhoneMessage::TasksData) &&
      !FSession.Verified())
    throw EPhoneRefused(QStringLiteral("Message type %1 before the phone proved its master password").arg(type));
  // The copy shares its characters with Message, so ReadWhole can recognise the text by its
  // address and size without comparing it. The guard empties it on an exception too.
  FHandled = Message;
  const auto handled = qScopeGuard([this] { FHandled.clear(); });
  if (!ParseData(Message))
  {
    LogOut(QStringLiteral("XML Parsing error"));
    throw Exception(QStringLiteral("XML Parsing error"));
  }
  // Checked after parsing, since the number of items a message adds is known only then.
  TPhoneSession::CheckItems(ItemsHeld());
}

bool TiPhoneServer::ParseData(const QString& Text)
{
  try
  {
    TXMLDocument document;
    document.LoadFromXML(Text);
    TXMLNode* command = document.DocumentElement();
    // A document with another root is ignored and still counts as read.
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
        // A kind message is handed over whole as soon as its type is known, so elements before and
        // after the type are available to it.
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
    // Also catches what an owner's callback raised above; the false makes HandleMessage raise its
    // parsing error.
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
  // The reads that can raise come before the first field is set, so a faulty message leaves the
  // device data as it was.
  const int32_t syncVersion = static_cast<int32_t>(ChildInteger(Command, QStringLiteral("syncVersion")));
  const TDateTime phoneNow = UTCToLocalDateTime(ReadTimeStamp(*now, true));
  auto text = [&fields](const char* name) {
    const TXMLNode* node = fields.FindNode(QString::fromLatin1(name));
    // A missing element reads as empty; with an empty UUID, SetDeviceAccepted refuses the phone.
    return node ? node->Text() : QString();
  };
  FUUID = text("UUID");
  FDeviceName = text("name");
  FiOSVersion = text("systemVersion");
  FSyncVersion = syncVersion;
  FTimeDiff = Clock::Now() - phoneNow;
}
