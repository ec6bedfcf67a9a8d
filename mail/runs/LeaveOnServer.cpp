/*
 * Finds a message's record by its unique id and decides, from the run's outcome and the record's
 * age, whether the message leaves the server.
 */
#include "mail/runs/LeaveOnServer.h"

int RetrInfoFind(const TRetrievedMessageInfoList& Records, const QString& ID)
{
  for (size_t i = Records.size(); i-- > 0;)
    if (Records[i] && Records[i]->ID == ID)
      return int(i);
  return -1;
}

bool DeleteFromServer(int32_t LeaveMsg, TRetrievedOutcome Outcome, TDateTime Received, TDateTime Now)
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
    // With LeaveMsg 7, a message received at day 100.5 stays until Now is past 107.5.
    return LeaveMsg > 0 && Received.Value() != 0 && Received + LeaveMsg < Now;
  }
  return false;
}
