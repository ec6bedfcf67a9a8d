#pragma once

#include <QString>
#include <cstdint>

#include "foundation/core/DateTime.h"
#include "model/mail/MailFolder.h"

// The leave-on-server bookkeeping of a POP3 account (its records, TRetrievedMessageInfo: one
// per message left on the server, by its unique id (UIDL) and the time it was received), and
// which message a receive run deletes from the server by the account's LeaveMsg days (below 0:
// once handled; 0: never; N: in the first run more than N days after it was received).

// The index of the record with that unique id, looked for from the end; -1 when none.
int RetrInfoFind(const TRetrievedMessageInfoList& Records, const QString& ID);

// What a receive run did with one message of the server.
enum class TRetrievedOutcome
{
  Known,    // received by an earlier run (a record holds its unique id)
  Filed,    // downloaded and filed by this run
  Refused,  // not stored: the server refused to send it, or it is beyond the message cap
};

// Whether the run deletes the message from the server. A message that was never stored stays,
// whatever LeaveMsg says, so that nothing is lost; Received is the record's time (Known only;
// a record without a time, 0, keeps its message).
bool DeleteFromServer(int32_t LeaveMsg, TRetrievedOutcome Outcome, TDateTime Received, TDateTime Now);
