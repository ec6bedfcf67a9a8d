/*
 * Sends one batch request in a loop that keeps the decoded answer, returns an error text or sleeps
 * and asks again, and parses only after the loop, so an exception from parse reaches the caller.
 */
#include "services/caldav/CalDAVMultiget.h"

QString CalDAVMultiget(TDavConnection& connection, const QString& url, const QByteArray& body,
                       const TCalDAVSleeper& sleep, const std::function<void(const QString& response)>& parse,
                       const std::atomic<bool>* cancel)
{
  constexpr int MaxRetries = 5;
  constexpr int PauseMs = 1000;
  QString response;
  for (int retries = 0;; ++retries)
  {
    try
    {
      response = QString::fromUtf8(
          connection.Request("REPORT", url, {"Content-Type: application/xml; charset=utf-8"}, body).Body);
      break;
    }
    catch (const EDavCancelled& e)
    {
      return e.Message();
    }
    catch (const EDavProtocolError& e)
    {
      // The sixth failure comes at retries 5 and returns its message; other statuses return theirs
      // at once.
      if (retries >= MaxRetries || (e.Status() != 503 && e.Status() != 401))
        return e.Message();
    }
    catch (const EDavError& e)
    {
      // No status: the server did not answer.
      if (retries >= MaxRetries)
        return e.Message();
    }
    if (cancel && *cancel)
      return {};
    sleep(PauseMs);
  }
  if (!(cancel && *cancel))
    parse(response);
  return {};
}
