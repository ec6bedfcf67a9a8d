#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <atomic>
#include <functional>

#include "mail/imap/IMAPResponse.h"
#include "mail/net/MailStream.h"

struct TMimeMessage;

// A command the connection's state does not allow, or a server that answered out of turn.
ZELK_DECLARE_EXCEPTION(EIMAPStateError, EMailProtocolError)

// What the info fetches give per message.
struct TMessageInfo
{
  int32_t Number = 0;
  int32_t UID = 0;
  QString FlagsStr;
  QByteArray Headers;
  int32_t Size = 0;
  // Free for the caller.
  int32_t Tag = 0;
};
using TMessageInfoList = QList<TMessageInfo>;
inline void ClearMessageInfoList(TMessageInfoList& List)
{
  List.clear();
}

// A whole message of a set fetch, as it came.
struct TFetchedMessage
{
  qint64 UID = 0;
  QByteArray Source;
  QString FlagsStr;
};

// The most bytes a message announced at Size may come with: servers that count a line end as
// one byte announce a little less than they send.
qint64 FetchAllowance(qint64 Size);

// Called with a whole fetched message.
using TNewMessageProc = std::function<void(const QString& UID, const QByteArray& Message, const QString& FlagsStr,
                                           bool& Cancel, int MsgSize)>;

// One mailbox of a LIST answer.
struct TIMAPMailbox
{
  QString Name;
  QStringList Attributes;
  // Empty when the server has no hierarchy.
  QString Delimiter;
};

// " 5-Jan-2024 09:03:07 +0000": an internal date of IMAP for a time already in UTC.
QString DateTimeGMTToImapStr(const QDateTime& Date);
// Mailbox names on the wire: modified UTF-7, and back (a name that is not valid modified UTF-7
// comes back as its bytes).
QByteArray EncodeMailboxName(const QString& Name);
QString DecodeMailboxName(const QByteArray& Name);
// An IMAP quoted string: the bytes in double quotes with " and \ escaped. Bytes outside
// printable ASCII do not go in quotes; callers encode names first.
QByteArray QuotedIMAPString(const QByteArray& Text);
// The flags of a flag text that are atoms ("\Seen", "$Label1", "Work"), blank-separated; any
// other word ("a b)", a quote, a control byte, 8-bit text) is dropped, so a flag text can
// never end the list or the command early.
QByteArray FlagAtoms(const QString& Flags);

// An IMAP client over one connection, used by one thread. Every command line starts with a
// new tag; a command's result is its tagged completion. Mailbox names go as quoted strings of
// their modified UTF-7 and flags only as atoms, so that no name or tag text a user typed can
// add a command of its own.
class TIMAP4
{
public:
  enum TState : uint8_t
  {
    isNotAuthenticated,
    isAuthenticated,
    isSelected,
    isLoggedOut,
  };

  explicit TIMAP4(IMailStream& Stream, qint64 MaxMessageBytes = ::MaxMessageBytes());

  // The greeting: OK, PREAUTH (signed in already) or BYE (refused; throws).
  void ReadGreeting();
  QStringList Capability();
  // Whether the last capability list (asked for or sent with a response code) names Name.
  bool HasCapability(const QString& Name) const;
  // STARTTLS: needs the capability and the server's OK, then the upgrade, then CAPABILITY
  // again. Throws otherwise; nothing secret is sent before.
  void StartTLS();
  bool Login(const QString& User, const QString& Password);
  bool AuthenticatePlain(const QString& User, const QString& Password);
  // AUTHENTICATE XOAUTH2 with the initial response (base64).
  bool AuthenticateXOAuth2(const QByteArray& InitialResponse);
  bool Select(const QString& Mailbox);
  bool Examine(const QString& Mailbox);
  bool CreateMailBox(const QString& Mailbox);
  bool DeleteMailBox(const QString& Mailbox);
  bool RenameMailBox(const QString& From, const QString& To);
  bool ListMailBoxes(QList<TIMAPMailbox>& Mailboxes);
  bool ExpungeMailBox();
  // UID SEARCH with the criteria as the caller wrote them (strings in them quoted by the
  // caller); criteria with a byte outside printable ASCII are not sent.
  bool UIDSearch(const QByteArray& Criteria, QList<qint64>& UIDs);
  // The STORAGE use and limit in KiB of the mailbox's quota root; -1 where the server has none.
  bool GetQuotaRoot(const QString& Mailbox, qint64& UsedKB, qint64& LimitKB);
  bool Noop();
  void Logout();

  // AppendMsgNoEncodeFromStream with the message as the MIME writer writes it, headers and body.
  bool AppendMsg(const QString& AMBName, const TMimeMessage& Msg, const QString& AFlagsStr, const QDateTime& ADateTime);
  bool AppendMsgNoEncodeFromStream(const QString& AMBName, const QByteArray& Message, const QString& AFlagsStr,
                                   const QDateTime& ADateTime);
  // Adds (SetFlags) or removes the flags.
  bool UIDStoreFlags(const QString& AMsgUID, const QString& Flags, bool SetFlags);
  // Replaces the flag set.
  bool UIDStoreFlags(const QString& AMsgUID, const QString& Flags);
  bool UIDCopyMsg(const QString& AMsgUID, const QString& AMBName);
  // MOVE where the server offers it; otherwise COPY, and only after a successful copy the
  // source is flagged \Deleted.
  bool UIDMoveMsg(const QString& AMsgUID, const QString& AMBName);
  bool UIDRetrieveMsg(const QString& AMsgUID, const TNewMessageProc& NewMessageProc);
  // The size the server announces for each message of the set (RFC822.SIZE), by UID.
  bool UIDRetrieveMsgSizes(const QString& AMsgUID, QHash<qint64, qint64>& Sizes);
  // The whole messages of the set with their flags, in one command: Sizes holds the size
  // announced for each message asked for, and the answer may take what FetchAllowance gives
  // those sizes and no more. A message beyond its allowance, one not asked for or sent twice,
  // and an answer that goes on past the whole throw EMailProtocolError, and the connection is
  // of no further use. Messages arrives in the server's order; those that came before a NO are
  // whole and stay in it.
  bool UIDRetrieveMsgSet(const QString& AMsgUID, const QHash<qint64, qint64>& Sizes,
                         QList<TFetchedMessage>& Messages);
  QByteArray UIDRetrieveMsgBody(const QString& AMsgUID);
  bool UIDRetrieveMsgsInfo(const QString& AMsgUID, TMessageInfoList& MessageInfoList, bool LoadHeaders,
                           bool LoadDeleted);
  bool RetrieveAllMsgInfo(TMessageInfoList& MessageInfoList);
  // Waits in IDLE for a change of the selected mailbox (a message came, went or changed): true
  // then. Ends IDLE with DONE itself when Stop is set (checked every 100 ms) or after
  // TimeoutMs, false then; false too when the server ended IDLE or the connection.
  bool Idle(const std::atomic<bool>* Stop = nullptr, int TimeoutMs = 900000);

  TState State() const { return FState; }
  // The largest message this client reads.
  qint64 MaxMessageSize() const { return FMaxMessageBytes; }
  // The UIDVALIDITY of the selected mailbox; 0 when the server sent none.
  qint64 UIDValidity() const { return FUIDValidity; }
  // The completion of the last command.
  const TIMAPResponse& LastCompletion() const { return FLast; }
  // The EXISTS count of the selected mailbox as the select reported it; -1 when none came.
  qint64 Exists() const { return FExists; }
  // The COPYUID or APPENDUID response codes of the last copy, move or append ("COPYUID 7 3 12"),
  // in the order they came, with the completion or before it (a MOVE's); none when none came.
  const QList<QByteArray>& UIDPlusCodes() const { return FUIDPlusCodes; }

private:
  using TOnUntagged = std::function<void(const TIMAPResponse&)>;
  // Writes the command with a new tag and reads until its completion; untagged responses go
  // to OnUntagged one by one as they come, so that a long answer is never held whole. A
  // continuation ends the wait too: Continuation tells, and the caller goes on.
  TIMAPResponse Command(const QByteArray& Line, const TOnUntagged& OnUntagged = {}, bool* Continuation = nullptr);
  // Reads until the completion of the command tagged FTag (or a continuation, as above). An
  // answer broken off (a failure reading it or handling a response of it) leaves the client
  // logged out: the rest of that answer would be read as the next command's.
  TIMAPResponse Complete(const TOnUntagged& OnUntagged, bool* Continuation);
  TIMAPResponse ReadCompletion(const TOnUntagged& OnUntagged, bool* Continuation);
  void Take(const TIMAPResponse& Untagged);
  void Require(TState Least, const char* What) const;
  bool SelectAs(const char* Verb, const QString& Mailbox);
  bool Store(const QString& AMsgUID, const QByteArray& Items, const QString& Flags);
  bool Authenticate(const QByteArray& Mechanism, const QByteArray& Response);
  // Ends IDLE; a connection that fails here is of no further use.
  void EndIdle();

  IMailStream& FStream;
  qint64 FMaxMessageBytes;
  TIMAPResponseReader FReader;
  TState FState = isNotAuthenticated;
  int FNextTag = 1;
  QByteArray FTag;
  QStringList FCapabilities;
  qint64 FUIDValidity = 0;
  qint64 FExists = -1;
  QList<QByteArray> FUIDPlusCodes;
  TIMAPResponse FLast;
};
