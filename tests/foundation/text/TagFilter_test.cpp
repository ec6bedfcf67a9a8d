/*
 * Checks whether TagsInFilter shows an item, given its tags as comma text, a field id and filter
 * lines of the form "id=tag". Without a marker line the item is hidden only when all its tags are
 * listed. With ~INCLUDE~ one listed tag is enough to show it, and with ~AND~ it must carry every
 * listed tag.
 */
#include "foundation/text/TagFilter.h"

#include <gtest/gtest.h>

namespace
{
// Field id 7 is the tags column; lines of other fields must not count.
TEST(TagFilter, TagsInFilter)
{
  // The markers carry the field id like the tag lines do.
  const QString include = "7=~INCLUDE~";
  const QString allOf = "7=~AND~";
  // An item without tags acts as if it had one empty tag, which the line "7=" lists. Tags are
  // split by comma list rules, so "my tag,b" holds "my tag" and "b", and the filter line "7=tag"
  // matches neither.
  const struct
  {
    const char* Name;
    QString ItemTags;
    QStringList Filter;
    bool Shown;
  } cases[] = {
    {"exclude, every tag listed", "a,b", {"7=a", "7=b"}, false},
    {"exclude, one tag left", "a,b", {"7=a"}, true},
    {"exclude, case ignored for several tags", "a,B", {"7=A", "7=b"}, false},
    {"include, case ignored for several tags", "a,b", {include, "7=B"}, true},
    {"include, single tag compared exactly", "A", {include, "7=a"}, false},
    {"include, single tag equal", "a", {include, "7=a"}, true},
    {"exclude, single tag listed", "a", {"7=a"}, false},
    {"untagged, exclude", "", {"7=a"}, true},
    {"untagged, exclude lists the empty tag", "", {"7=a", "7="}, false},
    {"untagged, include", "", {include, "7=a"}, false},
    {"untagged, include lists the empty tag", "", {include, "7="}, true},
    {"all-of, every tag present", "a,b,c", {allOf, "7=a", "7=c"}, true},
    {"all-of, one missing", "a,b", {allOf, "7=a", "7=c"}, false},
    {"all-of ignores the include line", "a,b", {allOf, include, "7=A"}, true},
    {"include, none of the listed tags", "x,y", {include, "7=a"}, false},
    {"empty filter", "a", {}, true},
    {"other field's lines are not tags", "a,b", {"8=a", "8=b"}, true},
    {"quoted single tag with a blank", "\"my tag\"", {include, "7=my tag"}, true},
    {"quoted tag among several", "\"my tag\",b", {"7=my tag", "7=b"}, false},
    {"a tag with a blank is one tag", "my tag,b", {include, "7=tag"}, false},
    {"a quoted tag holding a comma", "\"x,y\",b", {"7=x,y", "7=b"}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TagsInFilter(c.ItemTags, "7", c.Filter), c.Shown) << c.Name;
}
}
