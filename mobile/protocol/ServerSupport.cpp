#include "ServerSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkInterface>

QStringList PhoneServer::LocalIPv4Addresses()
{
  QStringList addresses;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
  {
    const auto flags = interface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
        addresses << entry.ip().toString();
  }
  return addresses;
}

void PhoneServer::WaitForStatuses(bool& Blocked, bool& Waiting, const std::function<void()>& ProcessMessages)
{
  if (Waiting)
    return;
  Waiting = true;
  Blocked = true;
  try
  {
    while (Blocked)
      if (ProcessMessages)
        ProcessMessages();
      else
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  catch (...)
  {
    Waiting = false;
    throw;
  }
  Waiting = false;
}
