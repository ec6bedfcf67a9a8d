#pragma once

#include <QString>

#include "LoopbackRequestServer.h"

namespace ZelkTest
{
// The requests of a run through the relay Via: the whole listings (PROPFIND of depth 1, or a
// report of the changes since no token), the reports of the changes since a token, and every
// resource the run read by name.
struct TDavRunRequests
{
  explicit TDavRunRequests(const LoopbackRequestServer& Via)
  {
    // Each as it was answered: the first try without credentials draws the server's challenge.
    for (const TLoopbackRequest& Request : Via.Requests())
    {
      if (Request.Header("Authorization").isEmpty())
        continue;
      const bool Report = Request.Method == "REPORT" && Request.Body.contains("sync-collection");
      const bool Whole = Report && Request.Body.contains("<D:sync-token></D:sync-token>");
      Listings += (Request.Method == "PROPFIND" && Request.Header("Depth") == "1") || Whole;
      Reports += Report && !Whole;
      if (Request.Method == "REPORT" && Request.Body.contains("calendar-multiget"))
        Read += QString::fromUtf8(Request.Body);
    }
  }
  int Listings = 0;
  int Reports = 0;
  QString Read;
};
}
