#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "mail/imap/IMAPResponse.h"
#include "mail/net/MailStream.h"

// The server answered -ERR where the run cannot go on (the greeting, STLS); the message holds
// the server's text.
ZELK_DECLARE_EXCEPTION(EPOP3Error, EMailProtocolError)

// A POP3 client over one connection, used by one thread. A command's result is its +OK; the
// server's text of the last answer is LastReply. Multi-line answers are read dot-unstuffed,
// and a message larger than the cap (announced or as it comes) is refused, the rest of it
// never kept.
class TPOP3
{
public:
  struct TListItem
  {
    int Number = 0;
    qint64 Size = 0;
  };
  struct TUidlItem
  {
    int Number = 0;
    QString UID;
  };

  explicit TPOP3(IMailStream& Stream, qint64 MaxMessageBytes = ::MaxMessageBytes());

  // Throws when the server does not greet with +OK.
  void ReadGreeting();
  // CAPA's list (empty when the server has no CAPA).
  QStringList Capa();
  bool HasCapability(const QString& Name) const;
  // STLS: needs the capability (asked before) and the server's +OK, then the upgrade, then
  // CAPA again. Throws otherwise; nothing secret is sent before.
  void StartTLS();
  bool Login(const QString& User, const QString& Password);
  // AUTH XOAUTH2 with the initial response (base64).
  bool AuthXOAuth2(const QByteArray& InitialResponse);
  bool Stat(int& Count, qint64& Size);
  bool List(QList<TListItem>& Items);
  bool Uidl(QList<TUidlItem>& Items);
  // The message, its lines as sent with the dots taken off. Throws EMailProtocolError beyond
  // the cap.
  bool Retrieve(int Number, QByteArray& Message);
  bool Delete(int Number);
  void Quit();

  const QByteArray& LastReply() const { return FLastReply; }

private:
  bool Command(const QByteArray& Line);
  // A multi-line answer until ".", its lines unstuffed and ended with CR LF; at most Cap bytes.
  QByteArray ReadMultiLine(qint64 Cap);
  // The lines of a listing (CAPA, LIST, UIDL).
  QList<QByteArray> ReadListing();
  // The "number word" lines of LIST or UIDL; others are left out.
  bool Numbered(const QByteArray& Verb, QList<std::pair<int, QByteArray>>& Lines);

  IMailStream& FStream;
  qint64 FMaxMessageBytes;
  QStringList FCapabilities;
  QByteArray FLastReply;
};
