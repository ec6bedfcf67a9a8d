#pragma once

#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Tells Android phones on the local network where the desktop's sync server listens: every
// 3 seconds, one datagram per local IPv4 address to the multicast group 224.15.1.80, port
// 10101, each leaving through the interface of its address. Runs from its creation until it is
// destroyed (or stopped), which takes at most one wait of 500 ms.
class TASAnnounceThread : public QThread
{
public:
  static constexpr const char* Group = "224.15.1.80";
  static constexpr uint16_t GroupPort = 10101;
  static constexpr int WaitMilliseconds = 500;
  static constexpr int Waits = 6;

  // Sends one announcement from a local address; the default one is a UDP socket bound to the
  // address, with the group's membership and the outgoing interface set on it.
  using TSender = std::function<void(const QString& Address, const QByteArray& Text)>;

  // The sender of every announcement made without one of its own; nullptr: datagrams. Tests
  // install a silent one before any server starts, so that no datagram leaves the machine.
  static void SetDefaultSender(TSender Sender);
  static TSender DefaultSender();

  // Copies the address list and starts at once; without a sender, the default one.
  TASAnnounceThread(const QStringList& IPList, const QString& UUID, uint16_t Port, TSender Sender = nullptr);
  ~TASAnnounceThread() override;

  void Stop();

  // "<address>:<port> <name>", followed by "$UUID$<uuid>" for a paired phone.
  static QString AnnouncementText(const QString& Address, uint16_t Port, const QString& Name, const QString& UUID);
  // The computer's name as phones show it: at most 15 characters.
  static QString GetCompName();

protected:
  void run() override;

private:
  const QStringList FIPList;
  const QString FUUID;
  const uint16_t FPort;
  TSender FSender;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FStopping = false;
};
