// The find boxes' query language and the tag filter on any query: every term handed to
// the matcher is a whole term, with no operator left in it.
#include "FuzzSupport.h"

#include "foundation/text/SearchQuery.h"
#include "foundation/text/TagFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QString query = ZelkFuzz::Utf8(data, size);
  const QString prepared = PrepareFindText(query);

  int calls = 0;
  const auto match = [&](const QString& term) {
    ++calls;
    // The last call may be the fallback with the whole query.
    ZelkFuzz::Check(term == query.toUpper()
                      || (!term.contains(QLatin1String("&&")) && !term.contains(QLatin1String("||"))),
                    "terms hold no operator");
    return (term.size() + calls) % 3 == 0;
  };
  QuickFind(query, 0, match);

  // The tag filter reads the same text as a filter list and as an item's tags.
  const QStringList lines = query.split(u'\n');
  TagsInFilter(query, QStringLiteral("7"), lines);
  TagsInFilter(lines.value(0), QStringLiteral("7"), lines);
  ReversedPos(prepared.left(3), query.toUpper());
  return 0;
}
