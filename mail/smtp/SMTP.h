#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "mail/imap/IMAPResponse.h"
#include "mail/net/MailStream.h"

// The server refused what the run needs (greeting, STARTTLS, sign-in, sender, every recipient,
// the message); the message holds the server's reply.
ZELK_DECLARE_EXCEPTION(ESMTPError, EMailProtocolError)

// One reply: its code and the text of each line.
struct TSMTPReply
{
  int Code = 0;
  QList<QByteArray> Lines;
  QString Text() const;
};

// An SMTP client over one connection, used by one thread. Recipient domains go in Punycode;
// a mailbox name that is not ASCII needs the server's SMTPUTF8. The message is sent
// dot-stuffed; Bcc addresses are the caller's to keep out of it.
class TSMTP
{
public:
  // Called for each recipient the server refused, with the server's reply.
  using TFailedRecipient = std::function<void(const QString& Address, const QString& Reply)>;

  explicit TSMTP(IMailStream& Stream, qint64 MaxMessageBytes = ::MaxMessageBytes());

  // Throws unless the server greets with 220.
  void ReadGreeting();
  // EHLO, or HELO where the server does not know EHLO; the extensions offered are kept.
  void Ehlo(const QString& Domain);
  bool HasExtension(const QString& Name) const;
  // STARTTLS: needs the extension and the server's 220, then the upgrade, then EHLO again.
  // Throws otherwise; nothing secret is sent before.
  void StartTLS(const QString& Domain);
  // Throw ESMTPError with the server's reply when refused.
  void AuthPlain(const QString& User, const QString& Password);
  void AuthLogin(const QString& User, const QString& Password);
  void AuthXOAuth2(const QByteArray& InitialResponse);
  // One message to the recipients: refused ones go to OnFailed; throws when the sender, every
  // recipient or the message is refused. WhileWaiting runs once the message's text is written,
  // while the server takes it, before its reply is read.
  void Send(const QString& From, const QStringList& Recipients, const QByteArray& Message,
            const TFailedRecipient& OnFailed, const std::function<void()>& WhileWaiting = {});
  // RSET: a refused message leaves no transaction open for the next one.
  void Reset();
  void Quit();

private:
  TSMTPReply Read();
  TSMTPReply Command(const QByteArray& Line);
  // The address as the envelope carries it; throws when it needs SMTPUTF8 the server lacks.
  QByteArray Envelope(const QString& Address, bool& Utf8) const;

  IMailStream& FStream;
  qint64 FMaxMessageBytes;
  QStringList FExtensions;
};
