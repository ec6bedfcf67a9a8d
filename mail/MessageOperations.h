#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TDB;
class TMailAccount;
class TMailAccountList;
class TMailFolder;
class TMessage;

// The commands on stored messages that the mail view and the message window share. Each writes
// the vault in one transaction, queues the server's side on the account's IMAP queue (nothing
// for a folder the server does not synchronise) and tells the windows of the folders that
// changed. Messages of several folders and accounts may be given at once; the account list
// must hold their accounts with their folders loaded.

// Read or unread, and the star: the row and the server's "\Seen" or "\Flagged".
void SetMessagesUnread(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, bool Unread);
void SetMessagesFlagged(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, bool Flagged);

// Delete: a message in its account's Deleted Items goes for good (its row, and "\Deleted" on
// the server's copy); any other moves there, read.
void DeleteMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages);

// Moves to the folder: into Deleted Items as Delete does; elsewhere the spam filter learns of
// the move (spam when the target is the account's Spam folder, not spam otherwise).
void MoveMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idTarget);

// Stores a copy of each message in the folder, whole with its attachments, under the
// Message-ID "<__" + the source's Message-ID + ">" so that the server's copy is told from the
// source; the sources stay as they are. The copies' ids.
std::vector<int64_t> CopyMessages(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idTarget);

// The category (0 none) of each message, row and message; the server keeps no category.
void SetMessagesCategory(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages, int32_t idCategory);

// Stores the tags the messages now hold; the server's copy gets each message's flags with its
// tags as keywords, replacing the flags it had.
void StoreMessagesTags(TMailAccountList& Accounts, const std::vector<TMessage*>& Messages);

// A template made from the message, whole with its attachments, in its account's Templates
// folder (made when the account has none): a draft, unread, under the Message-ID
// "<" + its own id + "@" + the domain of the message's From address + ">", and sent to the
// server. The template's id; 0 when the message's folder belongs to no listed account.
int64_t SaveMessageAsTemplate(TMailAccountList& Accounts, TMessage& Message);

// The folder Spam and Not spam move to for the message's folder: the account's Spam folder
// (made when the account has none) or its Inbox; 0 when the folder belongs to no listed account.
int32_t SpamTarget(TMailAccountList& Accounts, int32_t idFolder, bool Spam);

// The special type of the folder among the listed accounts' slots (0 Inbox … 7 Archive), -1
// for an ordinary folder or one not listed.
int SpecialFolderType(TMailAccountList& Accounts, int32_t idFolder);
