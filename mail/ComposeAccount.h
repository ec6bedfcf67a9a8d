#pragma once

#include <cstdint>

class TDB;

// Whether a message may be composed with the account: an IMAP account keeps what it sends in
// its Outbox folder until the send run takes it, so without one the user is told (text 6066)
// and refused. Any other account, or an id that names none, is allowed.
bool CheckAccount(TDB& DB, int32_t idAccount);
