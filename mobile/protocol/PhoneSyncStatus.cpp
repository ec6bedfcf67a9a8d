/*
 * Wraps the thread status calls for a phone sync: the constructor shows the entry, the destructor
 * hides it, and the static calls in between update it.
 */
#include "PhoneSyncStatus.h"

#include "foundation/core/Status.h"

const QString TPhoneSyncStatus::WaitingText = QStringLiteral("Waiting for connection...");
const QString TPhoneSyncStatus::ConnectedText = QStringLiteral("Client connected");

TPhoneSyncStatus::TPhoneSyncStatus(const QString& Title)
{
  ShowStatus(Title, 0, true);
}

TPhoneSyncStatus::~TPhoneSyncStatus()
{
  HideStatus();
}

void TPhoneSyncStatus::Waiting()
{
  StatusProgress(0, 0);
  StatusText(WaitingText);
}

void TPhoneSyncStatus::Connected()
{
  if (TStatus* entry = GetStatus(CurrentStatusThreadID()))
  {
    // A Cancel left over from the last exchange would otherwise count against the new one.
    entry->Cancel = false;
    entry->Finished = false;
  }
  StatusText(ConnectedText);
}

void TPhoneSyncStatus::SetFinished(bool Value)
{
  if (TStatus* entry = GetStatus(CurrentStatusThreadID()))
    entry->Finished = Value;
}

void TPhoneSyncStatus::StartKind(const QString& Text, int Steps)
{
  StatusText(Text);
  StatusProgressCount(Steps);
  StatusNextStep();
}

void TPhoneSyncStatus::NextStep()
{
  StatusNextStep();
}

void TPhoneSyncStatus::Transferred(int32_t Done, int32_t Total, bool& Cancel)
{
  // With a total of 0 the bar stays as it was, but Cancel is still answered.
  if (Total > 0)
    StatusProgress(Done, Total);
  Cancel = Cancelled();
}

bool TPhoneSyncStatus::Cancelled()
{
  return StatusCancelled();
}
