#include "mail/setup/ServerChecks.h"

#include <atomic>

#include "foundation/settings/Params.h"
#include "mail/NamedLog.h"
#include "mail/imap/IMAP4.h"
#include "mail/pop3/POP3.h"
#include "mail/runs/Outbox.h"
#include "mail/smtp/SMTP.h"

namespace ServerChecks
{
namespace
{
std::atomic<bool> NoConnectionFlag{false};

TMailSocketSettings MakeSettings(const QString& Host, int Port, int Security, int TimeoutSeconds,
                                 const TPrepare& Prepare)
{
  TMailSocketSettings Settings;
  Settings.Host = Host.trimmed();
  Settings.Port = uint16_t(std::clamp(Port, 0, 65535));
  Settings.TLS = Security >= 2 ? mtlsImplicit : Security == 1 ? mtlsExplicit : mtlsNone;
  Settings.TimeoutSeconds = TimeoutSeconds;
  Settings.Proxy = Params::Proxy;
  // The traffic goes to the mail log, credentials masked by the connection.
  Settings.OnLog = [](const QString& Line) { MailLogAdd(0, Line); };
  if (Prepare)
    Prepare(Settings);
  return Settings;
}

// A name that does not resolve means no network (or no such host): the wizard asks whether to
// go on without the test rather than call the server wrong.
void NoteUnresolved(const EMailSocketError& Error)
{
  if (Error.Message().contains(QLatin1String("Host not found"), Qt::CaseInsensitive) ||
      Error.Message().contains(QLatin1String("No internet connection"), Qt::CaseInsensitive))
    NoConnectionFlag = true;
}

// A server that takes the connection and closes it at once is still a server there.
bool ClosedByServer(const EMailSocketError& Error)
{
  return Error.Message().endsWith(QLatin1String("closed the connection"));
}
}  // namespace

bool NoConnection()
{
  return NoConnectionFlag;
}

void ClearNoConnection()
{
  NoConnectionFlag = false;
}

bool CheckIMAP(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare)
{
  ClearNoConnection();
  const bool Probe = Login.isEmpty();
  try
  {
    TMailSocket Socket(MakeSettings(Host, Port, Security, Probe ? 5 : 10, Prepare));
    Socket.Connect();
    TIMAP4 Client(Socket);
    Client.ReadGreeting();
    if (Security == 1)
    {
      Client.Capability();
      Client.StartTLS();
    }
    if (Probe)
      return true;
    const bool SignedIn = Client.Login(Login, Password);
    if (SignedIn)
      Client.Logout();
    return SignedIn;
  }
  catch (const EMailProtocolError&)
  {
    // Something answered in IMAP's form: a server, but no sign-in.
    return Probe;
  }
  catch (const EMailSocketError& Error)
  {
    NoteUnresolved(Error);
    return Probe && !NoConnectionFlag && ClosedByServer(Error);
  }
  catch (const std::exception&)
  {
    return false;
  }
}

bool CheckPOP3(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare)
{
  ClearNoConnection();
  const bool Probe = Login.isEmpty();
  QByteArray LastReply;
  try
  {
    TMailSocket Socket(MakeSettings(Host, Port, Security, Probe ? 20 : 10, Prepare));
    Socket.Connect();
    TPOP3 Client(Socket);
    try
    {
      Client.ReadGreeting();
      if (Security == 1)
      {
        Client.Capa();
        Client.StartTLS();
      }
      if (Probe)
        return true;
      const bool SignedIn = Client.Login(Login, Password);
      if (SignedIn)
        Client.Quit();
      return SignedIn;
    }
    catch (const EMailProtocolError&)
    {
      LastReply = Client.LastReply();
      throw;
    }
  }
  catch (const EMailProtocolError&)
  {
    // "-ERR busy" and the like: a POP3 server that will not serve now is still a POP3 server.
    return Probe && LastReply.startsWith("-ERR ") && !LastReply.mid(5).trimmed().isEmpty();
  }
  catch (const EMailSocketError& Error)
  {
    NoteUnresolved(Error);
    return Probe && !NoConnectionFlag && ClosedByServer(Error);
  }
  catch (const std::exception&)
  {
    return false;
  }
}

bool CheckSMTP(const QString& Host, int Port, int Security, const QString& Login, const QString& Password,
               const TPrepare& Prepare)
{
  ClearNoConnection();
  try
  {
    TMailSocket Socket(MakeSettings(Host, Port, Security, Login.isEmpty() ? 5 : 10, Prepare));
    Socket.Connect();
    TSMTP Client(Socket);
    Client.ReadGreeting();
    const QString Helo = HeloName(GetIPAddress());
    Client.Ehlo(Helo);
    if (Security == 1)
      Client.StartTLS(Helo);
    if (!Login.isEmpty())
      Client.AuthPlain(Login, Password);
    Client.Quit();
    return true;
  }
  catch (const EMailSocketError& Error)
  {
    NoteUnresolved(Error);
    return false;
  }
  catch (const std::exception&)
  {
    return false;
  }
}
}
