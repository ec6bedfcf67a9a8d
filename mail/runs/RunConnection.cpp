/*
 * Ties a socket's lifetime to the thread that uses it. The constructor registers the socket with
 * the thread and connects, Disconnect closes it with a status, and the destructor takes the
 * registration back.
 */
#include "mail/runs/RunConnection.h"

#include "foundation/core/LangTexts.h"
#include "mail/NamedLog.h"
#include "mail/net/MailTrust.h"
#include "mail/threads/MailThread.h"

namespace
{
constexpr int ConnectingText = /*lang*/ 8667;
constexpr int DisconnectingText = /*lang*/ 8668;
}

TRunConnection::TRunConnection(TMailThread& Thread, TDB& DB, const QString& Host, uint16_t Port, int SSL,
                               int TimeoutSeconds)
  : FThread(Thread),
    FSocket(MailTrust::Settings(DB, Host, Port, SSL, TimeoutSeconds, false,
                                [&Thread](const std::function<void()>& Call) { return Thread.Synchronize(Call); }))
{
  // Registered before Connect, so that a cancel can reach the socket while it is still connecting.
  Thread.SetConnection(&FSocket);
  Thread.SetFStatus(GetLangStr(ConnectingText));
  MailLogAdd(Thread.FidThread, "Host: " + Host);
  try
  {
    FSocket.Connect();
  }
  catch (...)
  {
    // No destructor runs for a connection that never was: the thread lets go of it here.
    Thread.SetConnection(nullptr);
    throw;
  }
}

TRunConnection::~TRunConnection()
{
  // The socket member is destroyed after this body, so the thread has let go of the pointer by
  // then.
  FThread.SetConnection(nullptr);
}

void TRunConnection::Disconnect()
{
  FThread.SetFStatus(GetLangStr(DisconnectingText));
  FSocket.Disconnect();
}
