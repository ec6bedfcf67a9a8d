#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "mail/FolderReadThread.h"

class TDB;

// Sender, recipients and copies of every message of a folder (TMessage::AddressLines), read
// from the stored headers in one query: the mail view's find box looks through them, and
// decoding them message by message asked the vault once per message. ShouldStop is asked before
// each row; a stopped read answers what it had.
std::unordered_map<int64_t, QString> ReadFolderAddressLines(TDB& DB, int32_t idFolder,
                                                            const std::function<bool()>& ShouldStop = {});

// ReadFolderAddressLines on a connection of its own, started when a folder is listed.
class TAddressLinesThread : public TFolderReadThread
{
  Q_OBJECT

public:
  TAddressLinesThread(TDB& DB, int32_t idFolder);
  ~TAddressLinesThread() override;

  // Read only after the thread ended; it leaves the thread's hands.
  std::unordered_map<int64_t, QString> TakeLines() { return std::move(FLines); }

protected:
  void Read(TDB& DB) override;

private:
  std::unordered_map<int64_t, QString> FLines;
};
