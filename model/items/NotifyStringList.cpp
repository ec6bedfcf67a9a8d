/*
 * Keeps a list of text lines and calls OnChange after a change to them. The name and value methods
 * work on the same lines, splitting each at its first "=", and SetValue goes through Put, Add or
 * Delete, which do the notifying. LoadText alone replaces the lines silently.
 */
#include "model/items/NotifyStringList.h"

#include "foundation/text/StringUtils.h"

void TNotifyStringList::Changed()
{
  if (OnChange)
    OnChange();
}

void TNotifyStringList::Put(int Index, const QString& Line)
{
  if (FLines.at(Index) == Line)
    return;
  FLines[Index] = Line;
  Changed();
}

int TNotifyStringList::Add(const QString& Line)
{
  FLines << Line;
  Changed();
  return Count() - 1;
}

void TNotifyStringList::Delete(int Index)
{
  FLines.removeAt(Index);
  Changed();
}

void TNotifyStringList::Clear()
{
  if (FLines.isEmpty())
    return;
  FLines.clear();
  Changed();
}

int TNotifyStringList::IndexOfName(const QString& Name) const
{
  for (int I = 0; I < Count(); ++I)
  {
    const qsizetype At = FLines[I].indexOf('=');
    if (At >= 0 && QStringView(FLines[I]).left(At).compare(Name, Qt::CaseInsensitive) == 0)
      return I;
  }
  return -1;
}

QString TNotifyStringList::Name(int Index) const
{
  const QString& Line = Get(Index);
  const qsizetype At = Line.indexOf('=');
  return At < 0 ? QString() : Line.left(At);
}

QString TNotifyStringList::Value(const QString& Name) const
{
  const int I = IndexOfName(Name);
  // Only the first "=" separates: the line "a=b=c" has the name "a" and the value "b=c".
  return I < 0 ? QString() : FLines[I].mid(FLines[I].indexOf('=') + 1);
}

void TNotifyStringList::SetValue(const QString& Name, const QString& Value)
{
  // An existing line keeps its own spelling of the name: setting "KEY" to "2" turns "Key=1" into
  // "Key=2".
  const int I = IndexOfName(Name);
  if (Value.isEmpty())
  {
    if (I >= 0)
      Delete(I);
  }
  else if (I >= 0)
    Put(I, this->Name(I) + '=' + Value);
  else
    Add(Name + '=' + Value);
}

QString TNotifyStringList::Text() const
{
  return LinesToText(FLines);
}

void TNotifyStringList::SetText(const QString& Text)
{
  FLines = TextToLines(Text);
  // Notifies even when the new text equals the old one, unlike Put.
  Changed();
}

void TNotifyStringList::LoadText(const QString& Text)
{
  FLines = TextToLines(Text);
}
