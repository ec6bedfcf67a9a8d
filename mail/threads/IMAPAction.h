#pragma once

#include <QString>
#include <cstdint>

// The actions of an IMAP or Graph account's queue, in their order.
enum TIMAPAction : uint8_t
{
  acSyncFolders,
  acSyncFolder,
  acChangeFlags,
  acMoveMessages,
  acSeenAndMoveMessages,
  acUnseenAndMoveMessages,
  acAppendMessage,
  acLoadMessageBody,
  acSearch,
  acExpunge,
  acNone,
  acRename,
  acIdle,
  acGetQuota,
  acLoadMessage,
  acLoadMessageSync,
};

// One queued piece of work, copied by value into the worker that takes it.
struct TIMAPActionData
{
  TIMAPAction Action = acNone;
  // The local folder worked on; 0 for the account-wide actions.
  int32_t idFolder = 0;
  // Comma-separated decimal message ids, or other text of the action.
  QString ID;
  // The destination folder id of a move, the flag names of a flag change ...
  QString Data1;
  // "1", "0" or "-1" of a flag change; "1" for the folder sync that sends the outbox.
  QString Data2;

  bool operator==(const TIMAPActionData&) const = default;
};
