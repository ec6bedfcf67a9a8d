#include "sync/cloud/CloudCollections.h"

#include "foundation/crypto/ContentHash.h"
#include "services/caldav/CDCalendar.h"

namespace CloudCollections
{
int64_t GetCalendarID(const QString& URL)
{
  QString Path = URL;
  if (Path.endsWith(u'/'))
    Path.chop(1);
  return GetStrHashInt64(Path.mid(Path.lastIndexOf(u'/') + 1));
}

int32_t GetCalendarHash(const TCDCollection& Collection)
{
  return static_cast<int32_t>(GetStrHashInt64(Collection.FName + u'|' + QString::number(Collection.FCalendarColor)) &
                              0xFFFFFFFF);
}

TOpenedCollection OpenSingleCollection(TCDCalendar& Root, const std::function<void(const QString&)>& Log)
{
  const QString Name = QString::fromLatin1(SingleCollectionName);
  const auto& Calendars = Root.GetCalendars();
  const TCDCollection* Found = nullptr;
  for (auto It = Calendars.rbegin(); It != Calendars.rend() && !Found; ++It)
    if ((*It)->FName == Name)
      Found = It->get();
  TOpenedCollection Result;
  if (!Found)
  {
    if (Log)
      Log(QStringLiteral("CreateCalendar"));
    Found = Root.CreateCalendar(Name, 0, clNone);
    Result.Created = true;
  }
  Result.URL = Found->FURL;
  Root.SetBaseURL(Result.URL);
  // A collection just made was listed without its CTag.
  Result.CTag = Result.Created ? Root.GetCalendarCTag() : Found->FCTag;
  return Result;
}

bool NeedsRun(const QString& SavedCTags, const QString& NewCTags, TDateTime LatestLocalChange, TDateTime LastSeen,
              bool HasDeleted)
{
  if (SavedCTags.isEmpty() || SavedCTags != NewCTags)
    return true;
  return LatestLocalChange.Value() > LastSeen.Value() || HasDeleted;
}
}
