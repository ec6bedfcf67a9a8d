#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "mail/FolderReadThread.h"

class TDB;

// Searching the bodies of a folder's messages for a text the user typed, beside the list's own
// filter on subjects and addresses, which reads nothing more from the vault.

// The messages of the folder whose stored text holds Text, ignoring case, in the order read.
// The text is the one the vault keeps for showing (the HTML body turned into text); a message
// stored without it is searched in its stored body as it stands. ShouldStop is asked before each
// row; Progress gets the rows read and the folder's count now and then.
std::vector<int64_t> SearchMessageBodies(TDB& DB, int32_t idFolder, const QString& Text,
                                         const std::function<bool()>& ShouldStop = {},
                                         const std::function<void(int Done, int Total)>& Progress = {});

// The server-side search for the same text: TEXT and the text as a quoted string. Empty when the
// text cannot travel as one (a line break or another control character, a character outside
// ASCII), so that nothing the user typed becomes a command of its own.
QByteArray IMAPTextCriteria(const QString& Text);

// SearchMessageBodies on a connection of its own; Progress arrives queued on the main thread
// like Finished.
class TBodySearchThread : public TFolderReadThread
{
  Q_OBJECT

public:
  TBodySearchThread(TDB& DB, int32_t idFolder, const QString& Text);
  ~TBodySearchThread() override;

  const QString& Text() const { return FText; }
  // Read only after Finished.
  const std::vector<int64_t>& Found() const { return FFound; }

signals:
  void Progress(int Done, int Total);

protected:
  void Read(TDB& DB) override;

private:
  const QString FText;
  std::vector<int64_t> FFound;
};
