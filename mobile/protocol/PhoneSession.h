#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <set>

#include "platform/core/Exception.h"

class TXMLNode;

// A phone connection sent what it may not send at this point: the server closes it.
ZELK_DECLARE_EXCEPTION(EPhoneRefused, Exception)

// What one phone connection has proved, and so what it may send. The protocol itself trusts
// whatever arrives; a vault may not. A connection starts unidentified: it may announce itself
// once (the device information) and send control messages that change nothing. The owner
// identifies it when the announced id is the paired phone's, and a page of the password kind
// verifies it with the right check text. Data pages are taken only while the desktop waits for
// them (their type was asked for and the last page has not come), statuses only while a push
// waits for them. Everything else is refused, and the server closes the connection. The state
// lives as long as the connection: a new one starts afresh.
class TPhoneSession
{
public:
  enum TState
  {
    psUnidentified,
    psIdentified,
    psVerified
  };

  // The bounds of one connection: whole messages, their bytes together, the items the server
  // holds after a page, and how long a run may last.
  static constexpr int MaxMessages = 100000;
  static constexpr int64_t MaxBytes = 1024LL * 1024 * 1024;
  static constexpr int MaxItems = 200000;
  static constexpr int MaxRunSeconds = 4 * 60 * 60;
  // Silence that ends a connection: before it is identified, and after.
  static constexpr int UnidentifiedIdleSeconds = 30;
  static constexpr int IdentifiedIdleSeconds = 120;

  // A new connection, or none.
  void Reset();
  TState State() const { return FState; }
  bool Identified() const { return FState >= psIdentified; }
  bool Verified() const { return FState >= psVerified; }
  // The owner accepted the announced device; false (and nothing changes) before the device
  // announced itself.
  bool Identify();
  // The check text of the password kind was right; false before the device was accepted.
  bool Verify();
  bool InfoReceived() const { return FInfoReceived; }
  int IdleSeconds() const { return Identified() ? IdentifiedIdleSeconds : UnidentifiedIdleSeconds; }
  // Why a connection's silence ends it now, by the program's clock; empty while it may stay. A
  // phone not accepted within 30 s of ConnectedAt goes; after that it is held to its silence
  // only while it owes an answer (Owes: a page asked for, statuses, its leaving after the run):
  // while the desktop works, or the user reviews conflicts, it waits as it should.
  QString SilenceFault(bool Accepted, bool Owes, const QDateTime& ConnectedAt, const QDateTime& LastActivity) const;

  // The desktop asked for pages of a data type; they are taken until Done.
  void Expect(int DataType) { FExpected.insert(DataType); }
  void Done(int DataType) { FExpected.erase(DataType); }
  bool Expects(int DataType) const { return FExpected.count(DataType) > 0; }
  bool Expecting() const { return !FExpected.empty(); }

  // The type and id of a command (-1 when it has none). Raises EPhoneRefused when either comes
  // twice at its top: the readers of the kinds would take the later one.
  static void ReadEnvelope(TXMLNode& Command, int& Type, int& Id);
  // The same of a whole message; raises EPhoneRefused for one that is no command.
  static void ReadEnvelope(const QString& Message, int& Type, int& Id);
  // Raises EPhoneRefused unless a message of the type and id may be handled now; StatusesAwaited
  // tells that a push of that type waits for the phone's statuses. Counts the message and its
  // bytes against the bounds.
  void Admit(int Type, int Id, bool StatusesAwaited, qsizetype Bytes);
  // Raises EPhoneRefused when the server holds more items than a connection may bring.
  static void CheckItems(qsizetype Count);

private:
  TState FState = psUnidentified;
  bool FInfoReceived = false;
  std::set<int> FExpected;
  int FMessages = 0;
  int64_t FBytes = 0;
  QDateTime FStarted;
};
