#pragma once

#include <QByteArray>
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

// The lines as the find box looks through them: case-folded (QString::toCaseFolded) and in
// UTF-8, half the room of the decoded text for a folder's every message. A text typed into the
// find box, folded and in UTF-8 too, is in the lines exactly when it is in the decoded lines
// without regard to case.
QByteArray FindFoldedLines(const QString& Lines);

// ReadFolderAddressLines on a connection of its own, started when a folder is listed; each
// message's lines as FindFoldedLines gives them.
class TAddressLinesThread : public TFolderReadThread
{
  Q_OBJECT

public:
  TAddressLinesThread(TDB& DB, int32_t idFolder);
  ~TAddressLinesThread() override;

  // Read only after the thread ended; it leaves the thread's hands.
  std::unordered_map<int64_t, QByteArray> TakeLines() { return std::move(FLines); }

protected:
  void Read(TDB& DB) override;

private:
  std::unordered_map<int64_t, QByteArray> FLines;
};
