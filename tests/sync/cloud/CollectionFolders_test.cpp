#include <gtest/gtest.h>

#include "model/items/SyncInfo.h"
#include "sync/cloud/CollectionFolders.h"

using namespace CloudFolders;

// A record keeps its resource's address as the listing gave it; the collection's address comes
// with the list of collections, absolute and in the server's own spelling.
TEST(CollectionFoldersTest, ARecordBelongsToTheCollectionThatHoldsItsResourceDirectly)
{
  struct TCase
  {
    const char* Name;
    const char* Kept;
    const char* Collection;
    bool Holds;
  };
  const TCase Cases[] = {
    {"same path", "/dav/zelk/abc/1.ics", "http://h:8/dav/zelk/abc/", true},
    {"collection without its slash", "/dav/zelk/abc/1.ics", "http://h:8/dav/zelk/abc", true},
    {"a longer name alike", "/dav/zelk/abcd/1.ics", "http://h:8/dav/zelk/abc/", false},
    {"a collection below", "/dav/zelk/abc/sub/1.ics", "http://h:8/dav/zelk/abc/", false},
    {"another user's", "/dav/bob/abc/1.ics", "http://h:8/dav/zelk/abc/", false},
    {"encoded here, plain there", "/dav/zelk/Caf%C3%A9/1.ics", "http://h:8/dav/zelk/Café/", true},
    {"an at sign encoded or not", "/dav/zelk/a%40b/1.ics", "http://h:8/dav/zelk/a@b/", true},
    {"no address kept", "", "http://h:8/dav/zelk/abc/", false},
  };
  for (const TCase& Case : Cases)
  {
    TSyncInfo Record(nullptr);
    Record.FID2Str = QString::fromUtf8(Case.Kept);
    EXPECT_EQ(InCollection(Record, QString::fromUtf8(Case.Collection)), Case.Holds) << Case.Name;
  }
}
