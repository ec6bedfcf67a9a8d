#include "mail/runs/LeaveOnServer.h"

int RetrInfoFind(const std::vector<TRetrievedMessageInfo>& Records, const QString& ID)
{
  for (size_t i = Records.size(); i-- > 0;)
    if (Records[i].ID == ID)
      return int(i);
  return -1;
}

bool DeleteFromServer(int32_t LeaveMsg, TRetrievedOutcome Outcome, const QDateTime& Received, const QDateTime& Now)
{
  switch (Outcome)
  {
  case TRetrievedOutcome::Refused:
    return false;
  case TRetrievedOutcome::Filed:
    return LeaveMsg < 0;
  case TRetrievedOutcome::Known:
    if (LeaveMsg < 0)
      return true;
    return LeaveMsg > 0 && Received.isValid() && Received.addDays(LeaveMsg) < Now;
  }
  return false;
}
