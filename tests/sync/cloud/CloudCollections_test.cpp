/*
 * Checks, without a server, the functions that tell a sync run which collection it has, whether
 * its properties changed and whether there is anything to do. The ID comes from the address, the
 * hash from name and colour, and NeedsRun weighs saved against current state.
 */
#include <gtest/gtest.h>

#include "services/caldav/CDCollection.h"
#include "sync/cloud/CloudCollections.h"

using namespace CloudCollections;

TEST(CloudCollectionsIdTest, ACollectionIsKnownByItsLastPathSegment)
{
  const int64_t ID = GetCalendarID("http://127.0.0.1:5232/alice/work/");
  EXPECT_NE(ID, 0);
  EXPECT_EQ(GetCalendarID("http://127.0.0.1:5232/alice/work"), ID) << "one trailing slash ignored";
  EXPECT_EQ(GetCalendarID("https://other.example/dav/calendars/bob/work/"), ID) << "wherever it is served";
  EXPECT_NE(GetCalendarID("http://127.0.0.1:5232/alice/home/"), ID);
  // Zero stands for no collection, which is why the ID of a real address is checked against it
  // above.
  EXPECT_EQ(GetCalendarID(""), 0);
}

TEST(CloudCollectionsIdTest, TheHashFollowsTheNameAndTheColour)
{
  TCDCollection Work;
  Work.FName = "Work";
  Work.FCalendarColor = 0x00FF00;
  TCDCollection Renamed = Work;
  Renamed.FName = "Job";
  TCDCollection Recoloured = Work;
  Recoloured.FCalendarColor = 0x0000FF;
  TCDCollection Moved = Work;
  // The address is the only difference here, so a collection that moves keeps its hash.
  Moved.FURL = "http://127.0.0.1/elsewhere/";
  EXPECT_NE(GetCalendarHash(Renamed), GetCalendarHash(Work));
  EXPECT_NE(GetCalendarHash(Recoloured), GetCalendarHash(Work));
  EXPECT_EQ(GetCalendarHash(Moved), GetCalendarHash(Work));
}

TEST(CloudCollectionsNeedTest, ARunIsNeededForAnyChangeOnEitherSide)
{
  const TDateTime Seen(45000.5);
  const TDateTime SameMoment = Seen;
  // A TDateTime counts days, so 0.5 / 86400 is half a second; the case using it fails if times are
  // compared in whole seconds.
  const TDateTime HalfASecondLater(Seen.Value() + 0.5 / 86400);
  struct TCase
  {
    const char* What;
    QString Saved, Now;
    TDateTime Latest;
    bool Deleted;
    bool Needed;
  };
  const TCase Cases[] = {
    {"nothing changed", "u=1", "u=1", SameMoment, false, false},
    {"never synced", "", "u=1", SameMoment, false, true},
    {"another client changed the collection", "u=1", "u=2", SameMoment, false, true},
    {"a collection came", "u=1", "u=1,v=1", SameMoment, false, true},
    {"a local edit within the second after the run", "u=1", "u=1", HalfASecondLater, false, true},
    {"a local deletion", "u=1", "u=1", SameMoment, true, true},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(NeedsRun(Case.Saved, Case.Now, Case.Latest, Seen, Case.Deleted), Case.Needed) << Case.What;
}
