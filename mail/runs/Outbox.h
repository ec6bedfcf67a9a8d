#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/DateTime.h"

class TMailAccount;
class TMessage;
class TMessageList;
class TMailThread;
class TMailSMTPServer;
class TMailSMTPServerList;

// What a send run takes from an account's outbox: the due messages (created not after now)
// whose sender is one of the account's identities, grouped by the server that sends them (the
// identity's own, else the account's outgoing server), each server once, in the order of its
// first message. The rest stays in the outbox for a later run.
struct TOutboxBatch
{
  int32_t idServer = 0;
  std::vector<TMessage*> Messages;
};
struct TOutboxPlan
{
  std::vector<TOutboxBatch> Batches;
  int Count = 0;
  qint64 Bytes = 0;
};
TOutboxPlan PlanOutbox(TMessageList& Outbox, TMailAccount& Account, TDateTime Now);
// The start of a send run: the thread account's outbox loaded into Outbox and planned for now,
// and the thread's task and byte total from what goes. An empty plan sends nothing.
TOutboxPlan BeginOutboxRun(TMailThread& Thread, TMessageList& Outbox);

// Each server of the plan once, in order: its messages through Serve. A server whose pass
// throws keeps the messages it did not send, its error goes to OnError and the next server
// goes on, so that one failing server starves no other. Stops at the thread's cancel.
using TServeServer = std::function<void(TMailSMTPServer& Server, const std::vector<TMessage*>& Messages)>;
void ServeEachServer(TMailThread& Thread, const TOutboxPlan& Plan, TMailSMTPServerList& Servers,
                     const TServeServer& Serve, const std::function<void(const QString& Error)>& OnError);

// The windows of a folder hear that its messages changed (queued to the main thread).
void TellFolderChanged(int32_t idFolder);

// The bytes a message goes out as: its source without Bcc header lines (their addresses
// travel only in the envelope) and with the mail agent's X-Mailer header in place of any.
QByteArray OutgoingSource(const QByteArray& Source, const QString& MailAgent);
// The envelope recipients: the To, Cc and Bcc addresses, each once.
QStringList EnvelopeRecipients(TMessage& Message);
// "<product name>  v. <version>".
QString MailAgentText();
// The HELO/EHLO name of a local address: "[address]", "[127.0.0.1]" when none was found.
QString HeloName(const QString& Address);
// The first IPv4 address of the local host name, dotted; empty when the lookup fails.
QString GetIPAddress();
// Outlook.com, Microsoft 365 and Yahoo put a copy of what their SMTP servers send into the
// account's Sent folder themselves.
bool ProviderFilesSent(const QString& Host);
