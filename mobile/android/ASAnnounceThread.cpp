/*
 * Announces a server's address, port and name by multicast from a thread of its own. The
 * constructor picks the sender and starts the thread; run sends one text per address, then sleeps
 * in short waits until the next round. Stop and run share FStopping under FLock, with FWake to cut
 * a wait short. A separate lock guards the process-wide default sender.
 */
#include "ASAnnounceThread.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUdpSocket>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
// A datagram socket bound to one local address whose multicasts leave through that address's
// interface, as a member of the group there.
std::unique_ptr<QUdpSocket> MakeSocket(const QString& address, uint16_t port)
{
  auto socket = std::make_unique<QUdpSocket>();
  if (!socket->bind(QHostAddress(address), port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
    return nullptr;
  const int fd = static_cast<int>(socket->socketDescriptor());
  in_addr local{};
  local.s_addr = htonl(QHostAddress(address).toIPv4Address());
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof(local));
  ip_mreq membership{};
  membership.imr_multiaddr.s_addr = htonl(QHostAddress(QString::fromLatin1(TASAnnounceThread::Group)).toIPv4Address());
  membership.imr_interface = local;
  setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));
  return socket;
}
}

namespace
{
std::mutex DefaultLock;
TASAnnounceThread::TSender DefaultSenderValue;
}

void TASAnnounceThread::SetDefaultSender(TSender Sender)
{
  std::lock_guard<std::mutex> lock(DefaultLock);
  DefaultSenderValue = std::move(Sender);
}

TASAnnounceThread::TSender TASAnnounceThread::DefaultSender()
{
  // Returned as a copy, so the sender is later called without this lock held.
  std::lock_guard<std::mutex> lock(DefaultLock);
  return DefaultSenderValue;
}

TASAnnounceThread::TASAnnounceThread(const QStringList& IPList, const QString& UUID, uint16_t Port, TSender Sender)
  : FIPList(IPList), FUUID(UUID.trimmed()), FPort(Port), FSender(Sender ? std::move(Sender) : DefaultSender())
{
  start();
}

TASAnnounceThread::~TASAnnounceThread()
{
  // The thread uses the members, so it has to end before they are destroyed.
  Stop();
}

void TASAnnounceThread::Stop()
{
  {
    // Set under the lock, or run could test the flag, miss the notification and sleep its wait
    // out.
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  wait();
}

QString TASAnnounceThread::AnnouncementText(const QString& Address, uint16_t Port, const QString& Name,
                                            const QString& UUID)
{
  QString text = Address + u':' + QString::number(Port) + u' ' + Name;
  if (!UUID.isEmpty())
    text += QStringLiteral("$UUID$") + UUID;
  return text;
}

QString TASAnnounceThread::GetCompName()
{
  return QSysInfo::machineHostName().left(15);
}

void TASAnnounceThread::run()
{
  const QString name = GetCompName();
  // The sockets belong to this thread: made, used and destroyed within run. Declared before send,
  // whose lambda refers to them.
  std::map<QString, std::unique_ptr<QUdpSocket>> sockets;
  TSender send = FSender;
  if (!send)
    send = [this, &sockets](const QString& address, const QByteArray& text) {
      // A failed bind leaves a null entry, so the next round tries that address again.
      auto& socket = sockets[address];
      if (!socket)
        socket = MakeSocket(address, FPort);
      if (socket)
        socket->writeDatagram(text, QHostAddress(QString::fromLatin1(Group)), GroupPort);
    };
  std::unique_lock<std::mutex> lock(FLock);
  while (!FStopping)
  {
    // Sending happens unlocked, so Stop can set its flag meanwhile; it is seen once the round is
    // over.
    lock.unlock();
    for (const QString& address : FIPList)
      send(address, AnnouncementText(address, FPort, name, FUUID).toUtf8());
    lock.lock();
    // 6 waits of 500 ms make the 3 seconds between rounds.
    for (int i = 0; i < Waits && !FStopping; ++i)
      FWake.wait_for(lock, std::chrono::milliseconds(WaitMilliseconds), [this] { return FStopping; });
  }
}
