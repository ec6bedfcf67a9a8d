/*
 * Keeps name and value pairs in order and converts them to and from text with one pair per line.
 * Names are found by a linear search without regard to case, and the first match wins. Methods
 * that modify the list end by calling Changed.
 */
#include "foundation/settings/NameValueList.h"

int TNameValueList::IndexOfName(const QString& name) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].first.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TNameValueList::Value(const QString& name) const
{
  const int i = IndexOfName(name);
  return i < 0 ? QString() : FItems[i].second;
}

void TNameValueList::SetValue(const QString& name, const QString& value)
{
  const int i = IndexOfName(name);
  // An empty value removes the pair. Delete calls Changed itself, and removing an unknown name
  // reports no change.
  if (value.isEmpty())
  {
    if (i >= 0)
      Delete(i);
    return;
  }
  if (i >= 0)
    FItems[i].second = value;
  else
    FItems.emplace_back(name, value);
  Changed();
}

void TNameValueList::SetLine(int index, const QString& name, const QString& value)
{
  FItems.at(index) = {name, value};
  Changed();
}

void TNameValueList::Delete(int index)
{
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TNameValueList::Clear()
{
  FItems.clear();
  Changed();
}

QString TNameValueList::Text() const
{
  QStringList lines;
  for (const auto& [name, value] : FItems)
    lines << name + FSeparator + value;
  return lines.join(u'\n');
}

void TNameValueList::SetText(const QString& text)
{
  FItems.clear();
  for (QString line : text.split(u'\n', Qt::SkipEmptyParts))
  {
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.isEmpty())
      continue;
    // Splits at the first separator, so later ones belong to the value. A line without one becomes
    // a name with an empty value.
    const qsizetype at = line.indexOf(FSeparator);
    if (at < 0)
      FItems.emplace_back(line, QString());
    else
      FItems.emplace_back(line.left(at), line.mid(at + 1));
  }
  Changed();
}
