/*
 * Runs the desktop's end of a sync with one Android phone: it listens on a port, announces itself
 * to the network, admits a single connection and exchanges XML commands over it. Received bytes
 * pass through OnClientRead into FSplitter, whole messages wait in FMessages, and DoParseData
 * hands them one at a time to HandleMessage, which checks the session before ParseData acts on the
 * content. GetContacts and GetCalendars fill the item lists, which the server owns; the batch
 * stores send changed items back and match the phone's statuses to them by operation number. Start
 * comes first, and requests need a connected client.
 */
#include "AndroidServer.h"

#include <QFile>
#include <algorithm>
#include <QTcpSocket>
#include <QTimer>

#include "foundation/core/Clock.h"
#include "foundation/core/EventThread.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/ASAnnounceThread.h"
#include "mobile/android/AnSValues.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneListenSockets.h"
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

// The timer is a child of FServer and FServer is also the context of its connection, so both end
// with it and no tick reaches a server whose socket side is gone.
TAndroidServer::TAndroidServer() : FServer(std::make_unique<TPhoneListenSockets>([this] { DoClientConnect(); }))
{
  SetDeviceAccepted(false);
  // Ticks while a phone is connected; the silence is measured by the program's clock.
  FIdleTimer = new QTimer(FServer.get());
  FIdleTimer->setInterval(1000);
  QObject::connect(FIdleTimer, &QTimer::timeout, FServer.get(), [this] { OnIdleTick(); });
}

// The handlers go first: Stop logs and reports a disconnect, and those calls must not reach an
// owner that may be half destroyed itself.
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
  OnContactsReceived = nullptr;
  OnCalendarsReceived = nullptr;
  OnContactStatusesReceived = nullptr;
  OnCalendarsStatusesReceived = nullptr;
  OnContactsReceivedCount = nullptr;
  OnEventsReceivedCount = nullptr;
  OnContactsSentCount = nullptr;
  OnEventsSentCount = nullptr;
  ProcessMessages = nullptr;
  OnError = nullptr;
}

// Does nothing while the server is active, paused included, so a different SyncDeviceUUID takes
// effect only after Stop. Throws when the port cannot be opened.
void TAndroidServer::Start(const QString& SyncDeviceUUID)
{
  if (Active())
    return;
  if (!FServer->Listen(FPort))
    throw Exception(FServer->ErrorString());
  // With port 0 the system picks a free one. It is kept in FPort, so the announcement can name it
  // and a later Start asks for the same port again.
  if (FPort == 0)
    FPort = FServer->Port();
  FVersion = 0;
  FPendingContactOperations.Clear();
  FPendingCalendarsOperations.Clear();
  ClearPending();
  LogOut(QStringLiteral("Server started at port ") + QString::number(FPort));
  QString addresses = QStringLiteral("Local IP address(es):");
  const QStringList list = GetIPList();
  for (const QString& address : list)
    addresses += QStringLiteral("\r\n  ") + address;
  LogOut(addresses);
  FAnnounceUUID = SyncDeviceUUID.trimmed();
  FAnnounceThread = std::make_unique<TASAnnounceThread>(list, FAnnounceUUID, FPort, FAnnounceSender);
}

// The announcement ends even when the server is not active; the rest is skipped then.
void TAndroidServer::Stop()
{
  FAnnounceThread.reset();
  if (!Active())
    return;
  if (FConnection)
  {
    QTcpSocket* connection = FConnection;
    // abort() emits disconnected at once. Without cutting the signals first, the lambda of
    // DoClientConnect would run DoClientDisconnect too, and the owner would hear of the same
    // disconnect twice.
    connection->disconnect(FServer.get());
    connection->abort();
    DoClientDisconnect(connection);
    // Freed later by the event loop, since Stop may be running inside a signal of this very
    // socket.
    connection->deleteLater();
  }
  FServer->Close();
  FPaused = false;
  FPendingContactOperations.Clear();
  FPendingCalendarsOperations.Clear();
  ClearPending();
  LogOut(QStringLiteral("Server stopped"));
}

// A paused server counts as active although it does not listen: Start leaves it alone and Stop
// still cleans it up.
bool TAndroidServer::Active() const
{
  return FServer->IsListening() || FPaused;
}

// Returns whether the server listens afterwards, which is not simply the opposite of Value. An
// announcement that is already running is kept.
bool TAndroidServer::SetPaused(bool Value)
{
  const bool Listening = PhoneServer::PauseListening(*FServer, FPaused, FPort, Value);
  // The announcement names the paired phone's id: a server that listens to nobody tells
  // nobody where it is.
  if (!Listening)
    FAnnounceThread.reset();
  else if (!FAnnounceThread)
    StartAnnouncing();
  return Listening;
}

// Reads the local addresses anew, as they may have changed since Start, but keeps the id that
// Start was given.
void TAndroidServer::StartAnnouncing()
{
  FAnnounceThread = std::make_unique<TASAnnounceThread>(GetIPList(), FAnnounceUUID, FPort, FAnnounceSender);
}

// FConnection alone is not enough: it stays set while a socket is closing, until the disconnected
// signal has been handled.
bool TAndroidServer::ClientConnected() const
{
  return FConnection && FConnection->state() == QAbstractSocket::ConnectedState;
}

void TAndroidServer::RequireClient() const
{
  if (!ClientConnected())
    throw Exception(QStringLiteral("No client connected"));
}

// Marks the run as over once the message is written. From then on OnIdleTick passes true for its
// second argument, just as it does while an answer is expected; the next connection resets the
// mark.
void TAndroidServer::SyncDone()
{
  RequireClient();
  SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::SyncDone));
  FRunOver = true;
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

// Closes from this side without telling the phone; Refuse sends the farewell first. Calls of
// DoParseData that are still queued find FMessages empty and return.
void TAndroidServer::CloseConnection()
{
  QTcpSocket* socket = FConnection;
  if (!socket)
    return;
  FMessages.clear();
  FSplitter.Clear();
  // Signals are cut before closing, so that DoClientDisconnect runs once, from here, and not from
  // the disconnected handler as well.
  socket->disconnect(FServer.get());
  PhoneServer::CloseSocket(socket);
  DoClientDisconnect(socket);
}

// The farewell must precede CloseConnection, because SendText drops text when there is no
// connection. A second call finds FConnection null and does nothing.
void TAndroidServer::Refuse(const QString& Reason)
{
  if (!FConnection)
    return;
  LogOut(QStringLiteral("Connection closed: ") + Reason);
  ClientDisconnect();
  CloseConnection();
}

// An empty fault means the silence is still acceptable. The state passed along tells a phone that
// owes an answer, or whose run is over, from one that is merely quiet.
void TAndroidServer::OnIdleTick()
{
  if (!FConnection)
    return;
  const QString fault = FSession.SilenceFault(FDeviceAccepted, FSession.Expecting() || FStoringBlocked || FRunOver,
                                              FConnectedAt, FLastActivity);
  if (!fault.isEmpty())
    Drop(FConnection, fault);
}

// Pending operations point at these items without owning them, so they have to be cleared before,
// as DoClientConnect does. Contacts go before their groups and events before their calendars,
// since they refer to them.
void TAndroidServer::ClearItems()
{
  FContacts.clear();
  FAddedContactIDs.clear();
  FContGroups.clear();
  FEvents.clear();
  FCalendars.clear();
}

qsizetype TAndroidServer::ItemsHeld() const
{
  return static_cast<qsizetype>(FContacts.size() + FContGroups.size() + FEvents.size() + FCalendars.size());
}

// A push message from the phone carries statuses for operations sent earlier, so it is awaited
// only while operations of that kind are open. HandleMessage gives the answer to the session's
// admission check.
bool TAndroidServer::AwaitsStatuses(int Type) const
{
  if (Type == PhoneMessage::ContactsPush)
    return !FPendingContactOperations.IsEmpty();
  if (Type == PhoneMessage::CalendarsPush)
    return !FPendingCalendarsOperations.IsEmpty();
  return false;
}

bool TAndroidServer::ProvesPhone(int) const
{
  // The first protocol version's kinds carry no check text.
  return false;
}

// Text is dropped silently without a connection; callers that need to know call RequireClient
// first.
void TAndroidServer::SendText(const QString& Text)
{
  if (Text.isEmpty() || !ClientConnected())
    return;
  if (FFullLog)
    LogOut(Text);
  FConnection->write(Text.trimmed().toUtf8());
  FConnection->flush();
  // Sending counts as activity too, so the silence is measured from the last traffic in either
  // direction.
  FLastActivity = Clock::CurrentDateTime();
}

// The file is opened and closed for each entry, so nothing stays locked between entries. If it
// cannot be opened the entry is lost to the file, but OnLog has had it already.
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

QStringList TAndroidServer::ListenAddresses() const
{
  return FServer->Addresses();
}

QStringList TAndroidServer::GetIPList()
{
  FIPList = PhoneServer::LocalIPv4Addresses();
  return FIPList;
}

// Acceptance needs an id from the device info and the session's consent; otherwise the connection
// is closed and FDeviceAccepted is not set here. The flag also selects the size limit for
// messages: an unaccepted phone gets UnacceptedMessageBytes, an accepted one AcceptedMessageBytes.
// The silence is measured afresh from this moment.
void TAndroidServer::SetDeviceAccepted(bool Value)
{
  if (Value && (FUUID.trimmed().isEmpty() || !FSession.Identify()))
  {
    Refuse(QStringLiteral("A phone without an id cannot be accepted"));
    return;
  }
  FDeviceAccepted = Value;
  FSplitter.SetLimit(Value ? AcceptedMessageBytes : TMessageSplitter::UnacceptedMessageBytes);
  FLastActivity = Clock::CurrentDateTime();
}

// Waits for the phone's answer to a batch. FStoringBlocked is cleared in ParseData when no
// operation is open any more and in DoClientDisconnect when the phone is gone; FWaiting makes
// DoClientConnect turn away new phones meanwhile.
void TAndroidServer::WaitForStatuses()
{
  PhoneServer::WaitForStatuses(FStoringBlocked, FWaiting, ProcessMessages);
}

// Takes connections until none is pending, as one call may stand for several. State of the
// previous phone is reset here, before the new socket's signals are connected, so its first
// message meets a fresh session.
void TAndroidServer::DoClientConnect()
{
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
    if (FConnection || FWaiting)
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
    FMessages.clear();
    FSession.Reset();
    FRunOver = false;
    FUUID.clear();
    // Before ClearItems, because the operations point at the items it frees.
    FPendingContactOperations.Clear();
    FPendingCalendarsOperations.Clear();
    ClearPending();
    ClearItems();
    SetDeviceAccepted(false);
    FConnectedAt = FLastActivity = Clock::CurrentDateTime();
    FIdleTimer->start();
    QObject::connect(socket, &QTcpSocket::channelReadyRead, FServer.get(), [this, socket] { OnClientRead(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, FServer.get(), [this, socket] {
      // A late signal of an earlier socket must not end the present connection.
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

// Shared end of a connection, however it came about. The items stay in memory until the next
// connection or request, because a handler unwinding from a wait may still use them. The
// connection state is reset before OnClientDisconnect, so the handler already sees no client.
void TAndroidServer::DoClientDisconnect(QTcpSocket* Socket)
{
  LogOut(QStringLiteral("Client ") + Address(Socket) + QStringLiteral(" disconnected"));
  FStoringBlocked = false;
  FVersion = 0;
  FConnection = nullptr;
  FMessages.clear();
  FSession.Reset();
  FDeviceAccepted = false;
  FIdleTimer->stop();
  if (OnClientDisconnect)
    OnClientDisconnect(*this);
}

// Refuse with a report to OnError before it. The handler may close the connection itself, hence
// the comparison with FConnection afterwards: a socket that is no longer current is left alone.
void TAndroidServer::Drop(QTcpSocket* Socket, const QString& Message)
{
  LogOut(Message);
  if (OnError)
    OnError(*this, Message);
  if (Socket && Socket == FConnection)
    Refuse(Message);
}

// Only collects messages; parsing is queued, because handling one may wait for further statuses,
// and those arrive through this method. Bytes of an incomplete message stay in the splitter until
// the rest comes, but already count as activity.
void TAndroidServer::OnClientRead(QTcpSocket* Socket)
{
  if (Socket != FConnection)
    return;
  try
  {
    FSplitter.Append(Socket->readAll());
    FLastActivity = Clock::CurrentDateTime();
    QString message;
    while (FSplitter.TakeMessage(message))
    {
      // One call is posted for each message and DoParseData takes one, so the two stay in step:
      // three messages in one read give three queue entries and three calls, in order.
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
  // Closing the connection empties the queue but not the calls already posted.
  if (FMessages.empty())
    return;
  const QString message = FMessages.front();
  // Taken out before it is handled: the handling may wait and let events run, and a nested call
  // must find the next message here, not the same one.
  FMessages.pop_front();
  if (FFullLog)
    LogOut(message);
  bool parsed = false;
  QString error;
  try
  {
    HandleMessage(message);
    parsed = true;
  }
  catch (const EPhoneRefused& e)
  {
    Refuse(e.Message());
    return;
  }
  catch (const std::exception& e)
  {
    error = QString::fromUtf8(e.what());
    LogOut(error);
  }
  if (!parsed)
  {
    LogOut(QStringLiteral("XML Parsing error"));
    const QString text = error.isEmpty() ? QStringLiteral("XML Parsing error") : error;
    if (OnError)
      OnError(*this, text);
    else
      Refuse(text);
  }
}

// The order is the point: type and id are read from the raw text and admitted by the session
// before the document is parsed. A failure at a step throws to DoParseData, and the later steps do
// not run.
void TAndroidServer::HandleMessage(const QString& Message)
{
  if (!FConnection)
    return;
  int type = -1, id = -1;
  TPhoneSession::ReadEnvelope(Message, type, id);
  FSession.Admit(type, id, AwaitsStatuses(type), Message.size());
  // The phone proves itself by the check text of a password page before anything else it sends
  // is read: nothing of the vault is merged, changed or deleted from a phone that did not.
  if (type != PhoneMessage::Control && !FSession.Verified() && !ProvesPhone(type))
    throw EPhoneRefused(QStringLiteral("Message type %1 before the phone proved its master password").arg(type));
  if (!ParseData(Message))
    throw Exception(QStringLiteral("XML Parsing error"));
  // Checked after merging, against the items of all lists together, so that many small messages
  // are limited as well as one large one.
  TPhoneSession::CheckItems(ItemsHeld());
}

// Without the elements the type stays 255 and the id -1, values that no branch of ParseData acts
// on.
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

// First reads the message into the items, then reacts to it. Only a failure while reading gives
// false; exceptions from the second part, such as differing counts or a lost client, go on to the
// caller.
bool TAndroidServer::ParseData(const QString& Data)
{
  int type = 255, id = -1;
  bool cancel = false;
  try
  {
    TXMLDocument document;
    document.LoadFromXML(Data);
    TXMLNode* command = document.DocumentElement();
    if (!command || command->NodeName() != u"command")
      throw Exception(QStringLiteral("The message is no command"));
    ReadEnvelope(*command, type, id);
    // A command other than the device info can switch the new contacts type on but not off; it is
    // reset by the next device info or connection.
    if (type == PhoneMessage::Control && id == PhoneMessage::DeviceInfo)
      ReadDeviceInfo(*command);
    else if (command->ChildNodes().FindNode(QStringLiteral("newContactsType")))
      FNewContactsType = true;
    if (type == PhoneMessage::ContactsData || type == PhoneMessage::ContactsPush ||
        type == PhoneMessage::CalendarsData || type == PhoneMessage::CalendarsPush)
      cancel = !ReadBasicItems(*command, type);
  }
  catch (const std::exception& e)
  {
    LogOut(QString::fromUtf8(e.what()));
    return false;
  }
  LogOut(QStringLiteral("XML Parsed"));
  if (type == PhoneMessage::ContactsData || type == PhoneMessage::CalendarsData)
  {
    const bool contacts = type == PhoneMessage::ContactsData;
    // Id 1 says that more items follow. The phone waits to be asked, so the next part is requested
    // with 1, where GetContacts and GetCalendars began with 0.
    const bool more = id == 1;
    if (!more || cancel)
    {
      FSession.Done(type);
      const TTransferCounts& counts = contacts ? FContactsCounts : FEventsCounts;
      if (counts.Transfered != counts.Total)
        throw Exception(QStringLiteral("Transfered and received numbers of items do not match!"));
      TNotifyEvent& received = contacts ? OnContactsReceived : OnCalendarsReceived;
      if (received)
        received(*this);
    }
    if (cancel)
      SendText(TCommandMessage::ControlText(PhoneMessage::Control, PhoneMessage::CancelTransfer));
    else if (more)
    {
      RequireClient();
      SendText(TCommandMessage::ControlText(contacts ? PhoneMessage::ContactsRequest : PhoneMessage::CalendarsRequest, 1));
    }
    return true;
  }
  if (type == PhoneMessage::ContactsPush || type == PhoneMessage::CalendarsPush)
  {
    // Each status message triggers the next batch. Errors are not cleared here: an item the phone
    // refused is skipped, otherwise it would be sent again and again. The store is over when the
    // call leaves no operation open.
    const bool contacts = type == PhoneMessage::ContactsPush;
    if (contacts)
      BatchStoreContacts(false);
    else
      BatchStoreCalendars(false);
    if ((contacts ? FPendingContactOperations : FPendingCalendarsOperations).IsEmpty())
    {
      FStoringBlocked = false;
      TNotifyEvent& statuses = contacts ? OnContactStatusesReceived : OnCalendarsStatusesReceived;
      if (statuses)
        statuses(*this);
    }
    return true;
  }
  // Other kinds have been read without error and need no reaction here.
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
    // The reply goes out first, so whatever the handler sends follows it.
    SendServerInfo();
    if (OnInfoReceived)
      OnInfoReceived(*this);
    break;
  default: break;
  }
  return true;
}

// An element the phone leaves out keeps the earlier value; only FNewContactsType is reset, as its
// mere presence is the value.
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
        // A missing or unreadable day, month or year becomes 1 and a time part 0, because a date
        // has no day or month 0.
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
  // How far the desktop's clock is ahead of the phone's. If the phone says 10:00 UTC while the
  // desktop's clock stands at 10:02 UTC, the difference is plus two minutes; the time the message
  // took on its way is included. Without NOW the old value stays.
  if (hasNow)
    FTimeDiff = Clock::Now() - UTCToLocalDateTime(EncodeDateTime(year, month, day, hour, minute, second, msec));
}

// The first version's contacts and calendars

void TAndroidServer::GetContacts()
{
  FPendingContactOperations.Clear();
  FContacts.clear();
  FAddedContactIDs.clear();
  FContGroups.clear();
  FContactsCounts = {};
  RequireClient();
  // Announced to the session before the request leaves, so the answer is expected when it comes.
  FSession.Expect(PhoneMessage::ContactsData);
  SendText(TCommandMessage::ControlText(PhoneMessage::ContactsRequest, 0));
}

// Works as GetContacts does. Events are freed before the calendars they refer to.
void TAndroidServer::GetCalendars()
{
  FPendingCalendarsOperations.Clear();
  FEvents.clear();
  FCalendars.clear();
  FEventsCounts = {};
  RequireClient();
  FSession.Expect(PhoneMessage::CalendarsData);
  SendText(TCommandMessage::ControlText(PhoneMessage::CalendarsRequest, 0));
}

// The server owns the item. The pointer survives growth of the list, since that moves only the
// owning pointers, and ends with RemoveBasicItem or when the list is cleared.
TAnSContact* TAndroidServer::NewContact()
{
  return FContacts.emplace_back(std::make_unique<TAnSContact>(*this)).get();
}

TAnSContGroup* TAndroidServer::NewContGroup()
{
  return FContGroups.emplace_back(std::make_unique<TAnSContGroup>(*this)).get();
}

TAnSCalendar* TAndroidServer::NewCalendar()
{
  return FCalendars.emplace_back(std::make_unique<TAnSCalendar>(*this)).get();
}

TAnSEvent* TAndroidServer::NewEvent()
{
  return FEvents.emplace_back(std::make_unique<TAnSEvent>(*this)).get();
}

TAnSCalendar* TAndroidServer::FindCalendarByID(const QString& ID) const
{
  for (const auto& calendar : FCalendars)
    if (calendar->ID() == ID)
      return calendar.get();
  return nullptr;
}

// Groups the phone has not confirmed yet have id 0, so a search for 0 finds the first of those.
// Null when there is no match.
TAnSContGroup* TAndroidServer::FindContGroupByID(int32_t ID) const
{
  for (const auto& group : FContGroups)
    if (group->ID() == ID)
      return group.get();
  return nullptr;
}

// Recognised by its system id and not by its title, which users and languages change. Null when
// the phone sent no such group.
TAnSContGroup* TAndroidServer::GetMyContactsGroup() const
{
  for (const auto& group : FContGroups)
    if (group->SystemID() == u"Contacts")
      return group.get();
  return nullptr;
}

// Item is freed here and the caller's pointer is dead afterwards. Whatever refers to it is
// released first: open operations, contacts in the group, events of the calendar.
void TAndroidServer::RemoveBasicItem(TAnSBasicItem* Item)
{
  FPendingContactOperations.Forget(Item);
  FPendingCalendarsOperations.Forget(Item);
  auto erase = [Item](auto& list) {
    return std::erase_if(list, [Item](const auto& p) { return p.get() == Item; }) > 0;
  };
  if (auto* group = dynamic_cast<TAnSContGroup*>(Item))
    for (const auto& contact : FContacts)
      contact->RemoveFromGroup(group);
  if (auto* calendar = dynamic_cast<TAnSCalendar*>(Item))
    for (const auto& event : FEvents)
      if (event->Calendar() == calendar)
        event->ForgetCalendar();
  // An item is in one list, so the chain stops at the first that gave it up.
  erase(FContacts) || erase(FContGroups) || erase(FEvents) || erase(FCalendars);
}

// Serves both data and push messages of either kind; elements it does not know are searched for
// known ones inside. Returns false when the receiving handler asked to cancel, which leaves the
// rest unread.
bool TAndroidServer::ReadBasicItems(TXMLNode& Command, int Type)
{
  const bool contacts = Type == PhoneMessage::ContactsData || Type == PhoneMessage::ContactsPush;
  TTransferCounts& counts = contacts ? FContactsCounts : FEventsCounts;
  TAnSOnItemsTransfered& receivedCount = contacts ? OnContactsReceivedCount : OnEventsReceivedCount;
  bool cancel = false;
  // Document order, without recursion on the input's depth; an item is read whole.
  std::vector<TXMLNode*> stack;
  auto pushChildren = [&stack](TXMLNode& parent) {
    const size_t at = stack.size();
    for (const auto& child : parent.ChildNodes())
      stack.push_back(child.get());
    // The stack gives back the last entry first. Children A, B, C are stored as C, B, A, so A is
    // read next, and its own children come before B.
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
  };
  pushChildren(Command);
  while (!stack.empty() && !cancel)
  {
    TXMLNode& node = *stack.back();
    stack.pop_back();
    if (node.NodeType() != ntElement)
      continue;
    const QString name = node.NodeName();
    const bool data = Type == PhoneMessage::ContactsData || Type == PhoneMessage::CalendarsData;
    // Starts the tally that ParseData compares at the end of the transfer.
    if (data && name == u"count")
    {
      counts.Total = static_cast<int32_t>(AnSValues::ToInt64(node.Text(), 0));
      counts.Transfered = 0;
      continue;
    }
    if (!data && name == u"status")
    {
      // A status that cannot be processed is logged and passed over, so the ones after it still
      // count.
      try
      {
        ProcessBasicStatus(contacts ? FPendingContactOperations : FPendingCalendarsOperations, node, contacts);
      }
      catch (const std::exception& e)
      {
        LogOut(QString::fromUtf8(e.what()));
      }
      continue;
    }
    if (data && contacts && name == u"group")
    {
      NewContGroup()->FromXML(node);
      continue;
    }
    if (data && !contacts && name == u"calendar")
    {
      NewCalendar()->FromXML(node);
      continue;
    }
    if (data && (contacts ? name == u"contact" : name == u"event"))
    {
      if (contacts)
      {
        TAnSContact* contact = NewContact();
        contact->FromXML(node);
        // Only the first raw contact of an aggregated contact stays.
        const int32_t aggregated = contact->ContactID();
        if (FAddedContactIDs.contains(aggregated))
        {
          // The contact just read is the last one, and it is freed here, which is why its id was
          // copied. It does not count as transferred: contacts with the aggregated ids 7, 7, 8 and
          // 9 give 3, not 4.
          FContacts.pop_back();
          continue;
        }
        FAddedContactIDs.insert(aggregated);
      }
      else
        NewEvent()->FromXML(node);
      ++counts.Transfered;
      if (receivedCount)
        receivedCount(counts.Transfered, counts.Total, cancel);
      continue;
    }
    pushChildren(node);
  }
  return !cancel;
}

// Applies the phone's verdict on one operation to its item. A status without a code keeps -1 and
// so counts as an error. The opNum is turned into a number and back, so its text has the same form
// as a written number.
void TAndroidServer::ProcessBasicStatus(TBasicPending& Pending, TXMLNode& Status, bool Contacts)
{
  QString opNum, id;
  int32_t code = -1, contactID = -1;
  for (const auto& child : Status.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text().trimmed();
    if (name == u"opNum")
      opNum = QString::number(AnSValues::ToInt64(text, 0));
    else if (name == u"code")
      code = static_cast<int32_t>(AnSValues::ToInt64(text, -1));
    else if (name == u"id")
      id = text;
    else if (name == u"contactId")
      contactID = static_cast<int32_t>(AnSValues::ToInt64(text, -1));
  }
  TBasicPending::TOperation operation;
  // A status for an operation that is not open changes nothing.
  if (!Pending.Take(opNum, operation))
    return;
  TAnSBasicItem* item = operation.Item;
  if (code != 0)
  {
    item->SetError(code);
    return;
  }
  // A deleted item stays in memory until the phone has confirmed the deletion; now it is freed, so
  // nothing below may touch it.
  if (item->Deleted())
  {
    RemoveBasicItem(item);
    return;
  }
  if (!item->Updated())
    return;
  // Contacts and groups have numeric ids, calendars and events keep theirs as text.
  const int32_t number = Contacts ? static_cast<int32_t>(AnSValues::ToInt64(id, -1)) : 0;
  if (auto* contact = dynamic_cast<TAnSContact*>(item))
  {
    // The aggregated id is taken from any confirmation that brings one, whereas the contact's own
    // id is set only while it is 0.
    if (contactID != -1)
      contact->SetContactID(contactID);
    if (contact->ID() == 0 && number != -1)
      contact->SetID(number);
  }
  else if (auto* group = dynamic_cast<TAnSContGroup*>(item))
  {
    if (group->ID() == 0 && number != -1)
      group->SetID(number);
  }
  else if (auto* event = dynamic_cast<TAnSEvent*>(item))
  {
    if (!id.isEmpty())
      event->SetID(id);
  }
  else if (auto* calendar = dynamic_cast<TAnSCalendar*>(item); calendar && calendar->ID().isEmpty())
    calendar->SetID(id);
  // A new item the phone confirmed without an id keeps its flag and is not sent again in this
  // store: sending it anew would only be confirmed the same way.
  if (!item->HasID())
    item->SetError(NoRecordIDError);
  else
    item->SetUpdated(false);
}

// Sends one batch. Items go only in a pass that wrote no container, so the phone has answered for
// new groups or calendars before their members are sent. With one new group and two changed
// contacts, the first pass sends the group; its status makes ParseData call again, which sends the
// contacts; the pass after that finds nothing and sends nothing.
template <class TContainer, class TItem>
void TAndroidServer::BatchStoreBasic(bool ClearErrors, int Type, std::vector<std::unique_ptr<TContainer>>& Containers,
                                     const QString& ContainersName, std::vector<std::unique_ptr<TItem>>& Items,
                                     const QString& ItemsName, TBasicPending& Pending, TTransferCounts& Counts,
                                     TAnSOnItemsTransfered& SentCount)
{
  RequireClient();
  // Operations the phone left unanswered are forgotten. Their items still carry their flags and
  // are picked up again.
  Pending.Clear();
  if (ClearErrors)
  {
    Counts.Transfered = 0;
    // Only items enter the progress figures, not their groups or calendars.
    Counts.Total = static_cast<int32_t>(
      std::count_if(Items.begin(), Items.end(), [](const auto& i) { return i->Deleted() || i->Updated(); }));
  }
  TCommandMessage message(Type, 0);
  // From the last to the first, at most BatchLimit; a deleted item the phone never had goes.
  auto addList = [&](auto& list, const QString& listName, auto writeDeleted) {
    TXMLNode& element = AddValue(message.Command(), listName, QString());
    int operations = 0;
    // Counting down keeps the index valid when RemoveBasicItem shortens the list: removing entry 3
    // of 0 to 4 moves 4 to 3, and the loop goes on with 2. Entries skipped do not use up the
    // limit.
    for (int i = static_cast<int>(list.size()) - 1; i >= 0 && operations < BatchLimit; --i)
    {
      auto* item = list[i].get();
      if (ClearErrors)
        item->SetError(0);
      if (item->Error() != 0)
        continue;
      if (item->Deleted() && !item->HasID())
      {
        RemoveBasicItem(item);
        continue;
      }
      if (!item->Deleted() && !item->Updated())
        continue;
      const int64_t opNum = NextOpNum();
      if (item->Deleted())
      {
        // The list name without its last letter names the element: "contacts" gives "contact". A
        // deletion carries just the ids, not the content.
        TXMLNode& deleted = AddValue(element, listName.chopped(1), QString());
        AddValue(deleted, QStringLiteral("opNum"), opNum);
        AddValue(deleted, QStringLiteral("operation"), PhoneMessage::OperationDelete);
        writeDeleted(deleted, *item);
      }
      else
        item->GetXMLDoc(element, item->HasID() ? PhoneMessage::OperationChanged : PhoneMessage::OperationNew, opNum);
      // Recorded before the message is sent, so that its status can find the item.
      Pending.Add(opNum, item, false);
      ++operations;
    }
    return operations;
  };
  auto writeID = [](TXMLNode& element, const auto& item) { AddValue(element, QStringLiteral("id"), item.ID()); };
  int operations = addList(Containers, ContainersName, writeID);
  if (operations == 0)
  {
    // The empty container list is taken out again, so the message holds just the items.
    message.Command().ChildNodes().Delete(ContainersName);
    operations = addList(Items, ItemsName, [&writeID](TXMLNode& element, const TItem& item) {
      writeID(element, item);
      // Decided at compile time, because events have no such members. Without contactId the
      // deletion names the raw contact alone.
      if constexpr (std::is_same_v<TItem, TAnSContact>)
        if (!item.DeleteRawOnly())
          AddValue(element, QStringLiteral("contactId"), item.ContactID());
    });
    Counts.Transfered += operations;
    bool cancel = false;
    // Reported before sending, with this batch already included. A cancel forgets the operations
    // and sends nothing; the items keep their flags for a later store.
    if (SentCount)
      SentCount(Counts.Transfered, Counts.Total, cancel);
    if (cancel)
    {
      Pending.Clear();
      return;
    }
  }
  if (operations == 0)
    return;
  SendText(message.Text());
  WaitForStatuses();
}

// Groups are the containers here, so they travel before the contacts. Throws without a client;
// otherwise it waits for the statuses if something was sent.
void TAndroidServer::BatchStoreContacts(bool ClearErrors)
{
  BatchStoreBasic(ClearErrors, PhoneMessage::ContactsPush, FContGroups, QStringLiteral("groups"), FContacts,
                  QStringLiteral("contacts"), FPendingContactOperations, FContactsCounts, OnContactsSentCount);
}

// The same for calendars and their events, with separate pending operations and counts, so the two
// kinds do not disturb each other.
void TAndroidServer::BatchStoreCalendars(bool ClearErrors)
{
  BatchStoreBasic(ClearErrors, PhoneMessage::CalendarsPush, FCalendars, QStringLiteral("calendars"), FEvents,
                  QStringLiteral("events"), FPendingCalendarsOperations, FEventsCounts, OnEventsSentCount);
}
