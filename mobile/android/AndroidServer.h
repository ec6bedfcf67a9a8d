#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "mobile/protocol/MessageSplitter.h"
#include "platform/core/Exception.h"

class QTcpServer;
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
// after; a phone that passes a bound is disconnected while the server keeps listening.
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
  bool Active() const;
  bool ClientConnected() const;

  void SyncDone();
  void ClientReconnect();
  void ClientDisconnect();

  // Handles one whole message; false when it could not be read.
  virtual bool ParseData(const QString& Data);
  // The desktop's answer to the device information.
  virtual void SendServerInfo() = 0;
  // Parses the next queued message (the handler of thread message 2024).
  void DoParseData();
  void SendText(const QString& Text);
  // A line to OnLog and, when a log file is set, appended to it with the time.
  void LogOut(const QString& Text);
  // The computer's IPv4 addresses: interfaces that are up, loopback left out.
  QStringList GetIPList();

  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Value) { FPort = Value; }
  QString LogFileName() const { return FLogFileName; }
  void SetLogFileName(const QString& Value) { FLogFileName = Value; }
  bool FullLog() const { return FFullLog; }
  void SetFullLog(bool Value) { FFullLog = Value; }
  // The thread whose messages hand the phone's messages over; nullptr: the owner's event loop.
  void SetParseThread(TEventThread* Thread) { FParseThread = Thread; }
  void SetDeviceAccepted(bool Value);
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
  // Before the server goes: the owner's handlers are not called any more.
  void ClearHandlers();
  // Reads the message's "type" (255 when missing, 0 when not a number) and "id" (-1, 0).
  static void ReadEnvelope(TXMLNode& Command, int& Type, int& Id);

private:
  void DoClientConnect();
  void DoClientDisconnect(QTcpSocket* Socket);
  void OnClientRead(QTcpSocket* Socket);
  void ReadDeviceInfo(TXMLNode& Command);
  void Drop(QTcpSocket* Socket, const QString& Message);

  std::unique_ptr<QTcpServer> FServer;
  QPointer<QTcpSocket> FConnection;
  std::unique_ptr<TASAnnounceThread> FAnnounceThread;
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
  bool FStoringBlocked = false;
  bool FWaiting = false;
};
