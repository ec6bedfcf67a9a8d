#pragma once

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "mobile/android/AnSBasicCalendars.h"
#include "mobile/android/AnSBasicContacts.h"
#include "mobile/protocol/MessageSplitter.h"
#include "mobile/protocol/PhoneSession.h"
#include "mobile/protocol/PushBatch.h"
#include "platform/core/Exception.h"

class TPhoneListenSockets;
class QTcpSocket;
class QTimer;
class TASAnnounceThread;
class TEventThread;
class TXMLNode;

// The desktop end of the Android sync: a TCP server that one phone at a time connects to, found
// by the phone through a multicast announcement. Its sockets live in the owner's thread (the
// sync thread, or the main thread for the wizard). Each whole message is queued and handed to
// DoParseData by a post: thread message 2024 to the parse thread when one is set, else a queued
// call on the owner's thread; a handler therefore never runs inside a socket event.
//
// Messages are bounded: 64 KiB until the owner accepts the device (SetDeviceAccepted) and 32 MiB
// after; a phone that passes a bound is disconnected while the server keeps listening. What a
// connection may send follows its session (TPhoneSession): a message out of turn closes it, and
// a new connection starts with nothing of the one before.
class TAndroidServer
{
public:
  using TNotifyEvent = std::function<void(TAndroidServer& Sender)>;
  using TOnLog = std::function<void(TAndroidServer& Sender, const QString& Text)>;
  using TAnSOnItemsTransfered = std::function<void(int32_t Transfered, int32_t Total, bool& Cancel)>;
  using TOnError = std::function<void(TAndroidServer& Sender, const QString& Message)>;

  // The thread message that carries a whole message to the parse thread.
  static constexpr uint32_t ParseDataMessage = 2024;
  static constexpr uint16_t DefaultPort = 21114;
  static constexpr int BatchLimit = 50;
  static constexpr qsizetype AcceptedMessageBytes = 32LL * 1024 * 1024;

  TAndroidServer();
  virtual ~TAndroidServer();
  TAndroidServer(const TAndroidServer&) = delete;
  TAndroidServer& operator=(const TAndroidServer&) = delete;

  // Opens the port and starts the announcement with the paired phone's UUID.
  virtual void Start(const QString& SyncDeviceUUID);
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
  // Closes the phone's connection once what was sent to it has left; the server listens on.
  void CloseConnection();
  // Ends the connection: the phone is told to disconnect (control message 4/6), then the socket
  // is closed whatever the phone does, and no message of it queued is handled. The reason goes
  // to the log.
  void Refuse(const QString& Reason);
  const TPhoneSession& Session() const { return FSession; }

  // Handles one whole message; false when it could not be read.
  virtual bool ParseData(const QString& Data);
  // The desktop's answer to the device information.
  virtual void SendServerInfo() = 0;

  // Asks for the phone's contact groups and contacts (type 2), or its calendars and events
  // (type 6); the kind is emptied first. Pages with more to follow are acknowledged; after the
  // last the number received must be the number announced.
  void GetContacts();
  void GetCalendars();
  // Sends the flagged groups, then contacts (calendars, then events), 50 a message, each batch
  // after the statuses of the one before, and waits until none is pending.
  void BatchStoreContacts(bool ClearErrors);
  void BatchStoreCalendars(bool ClearErrors);
  TAnSContact* NewContact();
  TAnSContGroup* NewContGroup();
  TAnSCalendar* NewCalendar();
  TAnSEvent* NewEvent();
  int ContactsCount() const { return static_cast<int>(FContacts.size()); }
  TAnSContact* GetContact(int Index) const { return FContacts.at(Index).get(); }
  int ContGroupsCount() const { return static_cast<int>(FContGroups.size()); }
  TAnSContGroup* GetContGroup(int Index) const { return FContGroups.at(Index).get(); }
  int CalendarsCount() const { return static_cast<int>(FCalendars.size()); }
  TAnSCalendar* GetCalendar(int Index) const { return FCalendars.at(Index).get(); }
  int EventsCount() const { return static_cast<int>(FEvents.size()); }
  TAnSEvent* GetEvent(int Index) const { return FEvents.at(Index).get(); }
  TAnSCalendar* FindCalendarByID(const QString& ID) const;
  TAnSContGroup* FindContGroupByID(int32_t ID) const;
  // The phone's group of all contacts (system id "Contacts"), or none.
  TAnSContGroup* GetMyContactsGroup() const;
  // Frees an item of the first version: contacts leave a freed group, events a freed calendar.
  void RemoveBasicItem(TAnSBasicItem* Item);
  const TTransferCounts& ContactsCounts() const { return FContactsCounts; }
  const TTransferCounts& EventsCounts() const { return FEventsCounts; }
  // Parses the next queued message (the handler of thread message 2024).
  void DoParseData();
  void SendText(const QString& Text);
  // A line to OnLog and, when a log file is set, appended to it with the time.
  void LogOut(const QString& Text);
  // The computer's IPv4 addresses: interfaces that are up, loopback left out.
  QStringList GetIPList();
  // The addresses the server listens on: loopback and this computer's private ones, never a
  // public one; empty while it does not listen.
  QStringList ListenAddresses() const;

  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Value) { FPort = Value; }
  QString LogFileName() const { return FLogFileName; }
  void SetLogFileName(const QString& Value) { FLogFileName = Value; }
  bool FullLog() const { return FFullLog; }
  void SetFullLog(bool Value) { FFullLog = Value; }
  // The thread whose messages hand the phone's messages over; nullptr: the owner's event loop.
  void SetParseThread(TEventThread* Thread) { FParseThread = Thread; }
  // The owner accepts the phone as the paired device: its messages may then be large, and it may
  // answer the owner's requests. A phone that has not announced itself, or announced no id, is
  // refused instead.
  void SetDeviceAccepted(bool Value);
  bool DeviceAccepted() const { return FDeviceAccepted; }
  // How the announcement leaves; the default sends datagrams (tests record them instead).
  void SetAnnounceSender(std::function<void(const QString& Address, const QByteArray& Text)> Sender)
  {
    FAnnounceSender = std::move(Sender);
  }

  int32_t Version() const { return FVersion; }
  QString Manufacturer() const { return FManufacturer; }
  QString Model() const { return FModel; }
  QString UUID() const { return FUUID; }
  int32_t ClientID() const { return FClientID; }
  int32_t SyncVersion() const { return FSyncVersion; }
  bool NewContactsType() const { return FNewContactsType; }
  // The desktop's local clock minus the phone's, in days.
  double TimeDiff() const { return FTimeDiff; }
  bool StoringBlocked() const { return FStoringBlocked; }
  void SetStoringBlocked(bool Value) { FStoringBlocked = Value; }
  int QueuedMessages() const { return static_cast<int>(FMessages.size()); }

  TOnLog OnLog;
  TNotifyEvent OnClientConnect;
  TNotifyEvent OnClientDisconnect;
  TNotifyEvent OnClientDeactivated;
  TNotifyEvent OnClientActivated;
  TNotifyEvent OnInfoReceived;
  TNotifyEvent OnContactsReceived;
  TNotifyEvent OnCalendarsReceived;
  TNotifyEvent OnContactStatusesReceived;
  TNotifyEvent OnCalendarsStatusesReceived;
  TAnSOnItemsTransfered OnContactsReceivedCount;
  TAnSOnItemsTransfered OnEventsReceivedCount;
  TAnSOnItemsTransfered OnContactsSentCount;
  TAnSOnItemsTransfered OnEventsSentCount;
  // Called in the wait of a batch; without it the thread's event loop is pumped.
  std::function<void()> ProcessMessages;
  // A message that failed or a phone that broke a bound; the owner disconnects.
  TOnError OnError;

protected:
  void RequireClient() const;
  // Sets the storing-blocked flag and pumps until it is cleared, unless a wait is in progress.
  void WaitForStatuses();
  int64_t NextOpNum() { return ++FOpNumCounter; }
  virtual void ClearPending() {}
  // Frees every item received or made for the phone (a new connection).
  virtual void ClearItems();
  // The items the server holds, of every kind.
  virtual qsizetype ItemsHeld() const;
  // Whether a batch of the type waits for the phone's statuses.
  virtual bool AwaitsStatuses(int Type) const;
  // Whether a page of the type carries the check text that proves the phone's master password:
  // the only data a phone may send before that proof.
  virtual bool ProvesPhone(int Type) const;
  TPhoneSession& SessionRef() { return FSession; }
  // Before the server goes: the owner's handlers are not called any more.
  void ClearHandlers();
  // Reads the message's "type" (255 when missing, 0 when not a number) and "id" (-1, 0).
  static void ReadEnvelope(TXMLNode& Command, int& Type, int& Id);

private:
  // Announces the server on the computer's addresses from now until it stops or pauses.
  void StartAnnouncing();
  void DoClientConnect();
  void DoClientDisconnect(QTcpSocket* Socket);
  void OnClientRead(QTcpSocket* Socket);
  // Admits one whole message by the session, then parses it; raises EPhoneRefused.
  void HandleMessage(const QString& Message);
  void OnIdleTick();
  void ReadDeviceInfo(TXMLNode& Command);
  using TBasicPending = TPendingOperationsOf<TAnSBasicItem>;
  // Reads the items of a page (types 1 and 5) or the statuses of a batch (3 and 7); false when a
  // progress handler cancelled.
  bool ReadBasicItems(TXMLNode& Command, int Type);
  void ProcessBasicStatus(TBasicPending& Pending, TXMLNode& Status, bool Contacts);
  // The containers, then the items, of one batch; the number of operations, and whether the
  // items were reached.
  template <class TContainer, class TItem>
  void BatchStoreBasic(bool ClearErrors, int Type, std::vector<std::unique_ptr<TContainer>>& Containers,
                       const QString& ContainersName, std::vector<std::unique_ptr<TItem>>& Items,
                       const QString& ItemsName, TBasicPending& Pending, TTransferCounts& Counts,
                       TAnSOnItemsTransfered& SentCount);
  void Drop(QTcpSocket* Socket, const QString& Message);

  std::vector<std::unique_ptr<TAnSContact>> FContacts;
  // The aggregated contacts kept, by id: a set, so that a long list costs no square time.
  QSet<int32_t> FAddedContactIDs;
  std::vector<std::unique_ptr<TAnSContGroup>> FContGroups;
  std::vector<std::unique_ptr<TAnSEvent>> FEvents;
  std::vector<std::unique_ptr<TAnSCalendar>> FCalendars;
  TBasicPending FPendingContactOperations;
  TBasicPending FPendingCalendarsOperations;
  TTransferCounts FContactsCounts;
  TTransferCounts FEventsCounts;
  std::unique_ptr<TPhoneListenSockets> FServer;
  bool FPaused = false;
  QPointer<QTcpSocket> FConnection;
  std::unique_ptr<TASAnnounceThread> FAnnounceThread;
  QString FAnnounceUUID;
  std::function<void(const QString& Address, const QByteArray& Text)> FAnnounceSender;
  TEventThread* FParseThread = nullptr;
  uint16_t FPort = DefaultPort;
  QString FLogFileName;
  bool FFullLog = false;
  QStringList FIPList;
  int32_t FVersion = 0;
  QString FManufacturer;
  QString FModel;
  QString FUUID;
  int32_t FClientID = 0;
  bool FNewContactsType = false;
  int32_t FSyncVersion = 0;
  double FTimeDiff = 0;
  int64_t FOpNumCounter = 0;
  TMessageSplitter FSplitter;
  std::deque<QString> FMessages;
  TPhoneSession FSession;
  bool FDeviceAccepted = false;
  // SyncDone was sent: the phone has nothing left to do but leave.
  bool FRunOver = false;
  QDateTime FConnectedAt;
  // The last bytes either way.
  QDateTime FLastActivity;
  QTimer* FIdleTimer = nullptr;  // owned by FServer
  bool FStoringBlocked = false;
  bool FWaiting = false;
};
