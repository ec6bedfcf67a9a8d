#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class TMailFolderList;

// The order in which a folder-tree sync queues the syncs of an account's folders: the Inbox
// and everything below it first, then the Outbox, Sent, Deleted, Drafts, Templates, Spam and
// Archive with theirs, then every other folder by its path.
namespace Mail
{
// A folder's place in the sweep.
struct TSweepKey
{
  // The special-folder number (0 to 7) of the folder's topmost special ancestor, or 9.
  int HighType = 9;
  // The folder's own special-folder number, or 9.
  int Type = 9;
  QString Path;
};

// Paths compare as text with the letters a to z taken as capitals, as the program has always
// ordered them: "Work" goes before "[Gmail]".
bool SweepBefore(const TSweepKey& A, const TSweepKey& B);

// A folder of sync type 1 (headers), 2 (whole messages) or 4 (headers and some bodies) is
// synchronised with the server; -1, 0 and 3 are not.
bool IsSynchronisedFolder(int32_t SyncType);

// The ids of the synchronised folders of the list in sweep order. Gmail's own roots ("[Gmail]",
// "[Google Mail]" and an "INBOX" beneath one) hold no messages of their own and are left out.
std::vector<int32_t> SweepOrder(TMailFolderList& Folders);
}  // namespace Mail
