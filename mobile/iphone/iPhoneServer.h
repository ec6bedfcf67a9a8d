#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/core/DateTime.h"
#include "mobile/iphone/Bonjour.h"
#include "mobile/iphone/iPSCalendars.h"
#include "mobile/iphone/iPSContacts.h"
#include "mobile/protocol/MessageSplitter.h"
#include "mobile/protocol/PhoneSession.h"
#include "mobile/protocol/PushBatch.h"
#include "platform/core/Exception.h"

class TPhoneListenSockets;
class QTcpSocket;
class QTimer;
class TXMLNode;

// The listening port is taken by another program.
ZELK_DECLARE_EXCEPTION(EPortInUse, Exception)

// The desktop end of the iPhone sync: a TCP server that one phone at a time connects to,
// announced through Bonjour, speaking the phone command protocol. Its owner (the sync engine
// or the sync wizard) makes it on the thread whose event loop serves it: every socket event,
// the timers and every call of the owner run there. A push waits for the phone's statuses by
// pumping that loop (ProcessMessages), so the reply is handled inside the wait.
//
// Messages are bounded: 64 KiB until the owner accepts the device (SetDeviceAccepted) and
// 8 MiB after; a phone that is not accepted within 30 s, or passes a bound, is disconnected
// while the server keeps listening. What a connection may send follows its session
// (TPhoneSession): a message out of turn closes it, and a new connection starts with nothing
// of the one before.
class TiPhoneServer
{
public:
  using TNotifyEvent = std::function<void(TiPhoneServer& Sender)>;
  using TiPSOnLog = std::function<void(TiPhoneServer& Sender, const QString& Text)>;
  using TiPSOnItemsTransfered = std::function<void(int32_t Transfered, int32_t Total, bool& Cancel)>;
  using TiPSOnError = std::function<void(TiPhoneServer& Sender, const QString& Message)>;

  static constexpr int BonjourInterval = 120000;
  static constexpr int AcceptSeconds = 30;
  static constexpr int IdleSeconds = 60;
  static constexpr int PushLimit = 20;

  TiPhoneServer();
  virtual ~TiPhoneServer();
  TiPhoneServer(const TiPhoneServer&) = delete;
  TiPhoneServer& operator=(const TiPhoneServer&) = delete;

  // Opens the port and announces the server; nothing when it is open. Raises EPortInUse when
  // another program holds the port, Exception for other socket errors.
  virtual void Start();
  void Stop();
  // Started, listening or paused.
  bool Active() const;
  // Closes the listening socket while Value holds and opens it again after; the phone already
  // connected stays. Returns whether the server listens afterwards.
  bool SetPaused(bool Value);
  bool ClientConnected() const;

  void SyncDone();
  void ClientReconnect();
  void ClientDisconnect();
  // Ends the connection: the phone is told to disconnect (control message 4/6), then the socket
  // is closed whatever the phone does. The reason goes to the log.
  void Refuse(const QString& Reason);
  const TPhoneSession& Session() const { return FSession; }

  // Handles one whole message; false when it could not be read.
  virtual bool ParseData(const QString& Text);
  // Trims the text and writes it as UTF-8 to the connected phone.
  void SendText(const QString& Text);
  void LogOut(const QString& Text);
  // The computer's IPv4 addresses: interfaces that are up, loopback left out.
  QStringList GetIPList();
  // The addresses the server listens on: loopback and this computer's private ones, never a
  // public one; empty while it does not listen.
  QStringList ListenAddresses() const;

  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Value) { FPort = Value; }
  QString DeviceName() const { return FDeviceName; }
  QString UUID() const { return FUUID; }
  QString iOSVersion() const { return FiOSVersion; }
  int32_t SyncVersion() const { return FSyncVersion; }
  // The desktop's local clock minus the phone's, in days.
  double TimeDiff() const { return FTimeDiff; }
  bool StoringBlocked() const { return FStoringBlocked; }
  void SetStoringBlocked(bool Value) { FStoringBlocked = Value; }
  // The owner accepts the phone as the paired device: its messages may then be large, and it
  // may answer the owner's requests. A phone that has not announced itself, or announced no id,
  // is refused instead.
  void SetDeviceAccepted(bool Value);
  bool DeviceAccepted() const { return FDeviceAccepted; }
  // The next opNum is one more.
  int64_t OpNumCounter() const { return FOpNumCounter; }

  // A time stamp the phone sent (UTC) in desktop local time, corrected by the clock difference.
  TDateTime PhoneTimeToLocal(TDateTime UTC) const;

  // The contacts and calendars kinds (iPhoneServerKinds.cpp): the pulls empty the kind's
  // lists and ask the phone; a push sends the changed and deleted items, groups and calendars
  // first, at most PushLimit operations a message, and waits for the phone's statuses.
  void GetContacts();
  void GetCalendars(TDateTime StartDate, TDateTime EndDate, bool ShowRecurrences);
  void BatchStoreContacts(bool ClearErrors);
  void BatchStoreCalendars(bool ClearErrors);

  int ContactsCount() const { return static_cast<int>(FContacts.size()); }
  TiPSContact* GetContact(int Index) const { return FContacts.at(Index).get(); }
  TiPSContact* NewContact();
  int ContGroupsCount() const { return static_cast<int>(FContGroups.size()); }
  TiPSContGroup* GetContGroup(int Index) const { return FContGroups.at(Index).get(); }
  TiPSContGroup* NewContGroup();
  int CalendarsCount() const { return static_cast<int>(FCalendars.size()); }
  TiPSCalendar* GetCalendar(int Index) const { return FCalendars.at(Index).get(); }
  TiPSCalendar* NewCalendar();
  int EventsCount() const { return static_cast<int>(FEvents.size()); }
  TiPSEvent* GetEvent(int Index) const { return FEvents.at(Index).get(); }
  // A new event starts in the default calendar.
  TiPSEvent* NewEvent();
  TiPSCalendar* FindCalendarByID(const QString& ID) const;
  TiPSContGroup* FindContGroupByID(int32_t ID) const;
  // The calendar the phone declared its default; none after it was deleted.
  TiPSCalendar* DefaultCalendar() const { return FDefaultCalendar; }
  void SetDefaultCalendar(TiPSCalendar* Value) { FDefaultCalendar = Value; }
  // Take an item out of its list and free it; nothing refers to it afterwards (contacts leave
  // a removed group, events a removed calendar, pending operations let go of it).
  void RemoveContact(TiPSContact* Contact);
  void RemoveContGroup(TiPSContGroup* Group);
  void RemoveCalendar(TiPSCalendar* Calendar);
  void RemoveEvent(TiPSEvent* Event);
  const TTransferCounts& ContactsCounts() const { return FContactsCounts; }
  const TTransferCounts& EventsCounts() const { return FEventsCounts; }
  int PendingContactsCount() const { return FPendingContactOperations.Count(); }
  int PendingCalendarsCount() const { return FPendingCalendarsOperations.Count(); }

  TNotifyEvent OnContactsReceived;
  TiPSOnItemsTransfered OnContactsReceivedCount;
  TiPSOnItemsTransfered OnContactsSentCount;
  TNotifyEvent OnContactStatusesReceived;
  TNotifyEvent OnCalendarsReceived;
  TiPSOnItemsTransfered OnEventsReceivedCount;
  TiPSOnItemsTransfered OnEventsSentCount;
  TNotifyEvent OnCalendarsStatusesReceived;

  TiPSOnLog OnLog;
  TNotifyEvent OnClientConnect;
  TNotifyEvent OnClientDisconnect;
  TNotifyEvent OnClientDeactivated;
  TNotifyEvent OnClientActivated;
  TNotifyEvent OnInfoReceived;
  // Called in the wait of a push; without it the thread's event loop is pumped.
  std::function<void()> ProcessMessages;
  // A message that failed or a phone that broke a bound; the owner disconnects. Without a
  // handler the server drops the connection itself.
  TiPSOnError OnError;

protected:
  // "No client connected" unless a phone is connected.
  void RequireClient() const;
  void ClearReceiveBuffer() { FSplitter.Clear(); }
  // Sets the storing-blocked flag and pumps until it is cleared, unless a wait is already in
  // progress (a nested batch store sends and returns).
  void WaitForStatuses();
  int64_t NextOpNum() { return ++FOpNumCounter; }
  int64_t& OpNumCounterRef() { return FOpNumCounter; }
  // Sends the next message of a kind's push and waits for its statuses: the containers first,
  // the items once no container is left, at most PushLimit operations. The sent count grows in
  // the item phase, and with CountContainers in the container phase too.
  void BatchStoreKind(int Type, const TPushList& Containers, const TPushList& Items, TPendingOperations& Pending,
                      TTransferCounts& Counts, const TiPSOnItemsTransfered& OnSentCount, bool ClearErrors,
                      bool CountContainers);
  // Empties the pending operations of every kind (start, stop).
  virtual void ClearPending() {}
  // Frees every item received or made for the phone (a new connection).
  virtual void ClearItems();
  // The items the server holds, of every kind.
  virtual qsizetype ItemsHeld() const;
  // Whether a push of the type waits for the phone's statuses.
  virtual bool AwaitsStatuses(int Type) const;
  TPhoneSession& SessionRef() { return FSession; }
  // Whether Text is the very message being handled, which was read whole for its envelope: it
  // reads as a document, and need not be read whole again.
  bool ReadWhole(const QString& Text) const
  {
    return !Text.isNull() && Text.constData() == FHandled.constData() && Text.size() == FHandled.size();
  }

private:
  void DoClientConnect();
  void DoClientDisconnect(QTcpSocket* Socket);
  void OnClientRead(QTcpSocket* Socket);
  // Admits one whole message by the session, then parses it; raises EPhoneRefused.
  void HandleMessage(const QString& Message);
  void OnIdleTick();
  void CloseClient();
  void OnBonjourTimer();
  void ReadDeviceInfo(TXMLNode& Command);
  void ClearDevice();
  bool Announce();
  void Withdraw();
  // Reports a failure to the owner; with Drop (a bound was broken) the connection goes too.
  void Fail(QTcpSocket* Socket, const QString& Message, bool Drop);
  bool AcceptTimeOver() const;
  // A message of the contacts or calendars kinds (types 1, 3, 5, 7).
  static bool IsKindMessage(int Type);
  void ParseKindMessage(TXMLNode& Command, int Type);
  void HandleContactStatus(TXMLNode& Status);
  void HandleCalendarStatus(TXMLNode& Status);
  void ClearKindsPending();

  std::vector<std::unique_ptr<TiPSContact>> FContacts;
  std::vector<std::unique_ptr<TiPSContGroup>> FContGroups;
  std::vector<std::unique_ptr<TiPSEvent>> FEvents;
  std::vector<std::unique_ptr<TiPSCalendar>> FCalendars;
  TiPSCalendar* FDefaultCalendar = nullptr;
  TPendingOperations FPendingContactOperations;
  TPendingOperations FPendingCalendarsOperations;
  TTransferCounts FContactsCounts;
  TTransferCounts FEventsCounts;
  std::unique_ptr<TPhoneListenSockets> FServer;
  bool FPaused = false;
  QPointer<QTcpSocket> FClient;
  QTimer* FBonjourTimer = nullptr;  // owned by FServer
  QTimer* FIdleTimer = nullptr;     // owned by FServer
  Bonjour::TServiceRef FBonjourRef = nullptr;
  uint16_t FPort = 0;
  QStringList FIPList;
  QString FDeviceName;
  QString FUUID;
  QString FiOSVersion;
  int32_t FSyncVersion = 0;
  double FTimeDiff = 0;
  int64_t FOpNumCounter = 0;
  TMessageSplitter FSplitter;
  QDateTime FConnectedAt;
  // The last bytes either way.
  QDateTime FLastActivity;
  TPhoneSession FSession;
  // The message being handled, once its envelope was read (shared, so its text cannot change).
  QString FHandled;
  // SyncDone was sent: the phone has nothing left to do but leave.
  bool FRunOver = false;
  bool FDeviceAccepted = false;
  bool FStoringBlocked = false;
  bool FWaiting = false;
};
