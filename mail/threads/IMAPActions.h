#pragma once

#include <QString>
#include <cstdint>

#include "mail/threads/IMAPAction.h"

class TMailAccount;

// The program's ways into an IMAP or Graph account's queue (main thread). Each asks the
// account's manager (made when there is none) and does nothing when the folder it needs is
// not synchronised with the server. Message ids are decimal, comma-separated.

// The account takes mail over IMAP or Graph, the folder is given, the program is online, and
// the folder is synchronised (sync type 1, 2 or 4), read from the account's loaded folder or,
// when that is not loaded, from the vault.
bool IsIMAPSyncEnabled(TMailAccount* Account, int32_t idFolder);

// Flags is an IMAP flag name ("\Seen") or a whole flag list; Replace sets exactly those.
void IMAPChangeFlags(TMailAccount* Account, int32_t idFolder, const QString& IDs, const QString& Flags, bool SetFlag,
                     bool ReplaceFlag);
// Both folders synchronised: the move itself. Only the destination: its sync. Only the
// source: its sync, then its expunge.
void IMAPMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, TIMAPAction Action,
                      const QString& IDs);
void IMAPMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs);
void IMAPSeenAndMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs);
void IMAPUnseenAndMoveMessages(TMailAccount* Account, int32_t idSource, int32_t idDestination, const QString& IDs);
void IMAPAppendMessage(TMailAccount* Account, int32_t idFolder, uint8_t Value, int64_t idMessage);
void IMAPLoadMessageBody(TMailAccount* Account, int32_t idFolder, int64_t idMessage);
void IMAPSyncFolder(TMailAccount* Account, int32_t idFolder);
// The server searches the folder (Criteria as IMAP SEARCH takes it) and answers the request
// (TPendingRequests) with the local ids of the messages it found; no answer when it found none.
// False when the folder is not synchronised, so no answer can come.
bool IMAPSearch(TMailAccount* Account, int32_t idFolder, const QString& Criteria, const QString& Request);
void IMAPExpunge(TMailAccount* Account, int32_t idFolder);
// Queued whatever the folder (the Graph worker asks for it).
void IMAPLoadMessageSync(TMailAccount* Account, int32_t idFolder, const QString& Text, int64_t idMessage);
