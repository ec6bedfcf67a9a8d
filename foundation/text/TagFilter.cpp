/*
 * Decides whether one item passes a tag filter: the lines of the given field are split into mode
 * markers and listed tags, all-of mode is tried first, and otherwise the include or exclude rule
 * runs on several tags or on a single one.
 */
#include "foundation/text/TagFilter.h"

#include "foundation/text/StringUtils.h"

namespace
{
const QLatin1String IncludeValue("~INCLUDE~");
const QLatin1String AllOfValue("~AND~");

// The item's tags as a sorted list without duplicates.
QStringList SortedTags(const QString& itemTags)
{
  QStringList tags = ReadCommaList(itemTags);
  tags.sort();
  tags.removeDuplicates();
  return tags;
}

bool HasTag(const QStringList& tags, const QString& tag)
{
  return tags.contains(tag, Qt::CaseInsensitive);
}
}

bool TagsInFilter(const QString& itemTags, const QString& fieldId, const QStringList& filter)
{
  const QString prefix = fieldId + '=';
  const bool include = filter.contains(prefix + IncludeValue);
  QStringList listed;
  for (const QString& line : filter)
    if (line.startsWith(prefix))
    {
      const QString value = line.mid(prefix.size());
      if (value != IncludeValue && value != AllOfValue)
        listed << value;
    }

  // All-of wins when the include marker is present too; with no tag listed, every item passes.
  if (filter.contains(prefix + AllOfValue))
  {
    const QStringList tags = SortedTags(itemTags);
    for (const QString& tag : listed)
      if (!HasTag(tags, tag))
        return false;
    return true;
  }
  if (filter.isEmpty())
    return !include;

  if (itemTags.contains(','))
  {
    QStringList tags = SortedTags(itemTags);
    for (const QString& tag : listed)
    {
      if (include)
      {
        if (HasTag(tags, tag))
          return true;
      }
      else
      {
        // Each listed tag is struck off the item's own, and the item is hidden once none is left:
        // "a,b" stays when only a is listed, but goes when b is listed too.
        tags.removeIf([&](const QString& t) { return t.compare(tag, Qt::CaseInsensitive) == 0; });
        if (tags.isEmpty())
          return false;
      }
    }
    return !include;
  }

  // One tag or none: compared exactly. A single tag with blanks is stored in quotes.
  const QStringList single = ReadCommaList(itemTags);
  // An empty text stays empty here, so it matches an empty listed tag.
  const QString tag = itemTags.trimmed().startsWith('"') && single.size() == 1 ? single.front() : itemTags;
  for (const QString& entry : listed)
    if (tag == entry)
      return include;
  return !include;
}
