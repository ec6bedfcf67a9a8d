// The calendar items' reader on any text a CalDAV server may send, as an event and as a task,
// and the writer on whatever it read: a written text read and written again gives the same text.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "services/caldav/CDCalendar.h"

namespace
{
bool Nests(const QString& text)
{
  QStringList open;
  for (const QString& line : text.split(QStringLiteral("\r\n")))
    if (line.startsWith(QStringLiteral("BEGIN:")))
      open += line.mid(6);
    else if (line.startsWith(QStringLiteral("END:")) && (open.isEmpty() || open.takeLast() != line.mid(4)))
      return false;
  return open.isEmpty();
}

template <typename T>
void RoundTrip(TCDCalendar& calendar, const QString& text)
{
  // One object throughout: a text without UID keeps the one the object made.
  T item(&calendar);
  item.SetiCal(text);
  item.SetiCal(item.GetiCal());
  const QString again = item.GetiCal();
  item.SetiCal(again);
  // Only a text whose components nest (every BEGIN closed by its END) is promised to settle:
  // the line model cannot tell where an unclosed component was meant to end.
  if (Nests(again))
    ZelkFuzz::CheckEqual(again, item.GetiCal(), "a written item writes the same text again");
  else
    item.GetiCal();
  // The setters on what was read.
  item.SetTitle(QStringLiteral("T, ;\\"));
  item.SetStartTime(EncodeDateTime(2025, 3, 1, 10, 0, 0, 0));
  if (item.GetReminderCount() > 0)
    item.SetReminder(0, item.GetReminder(0));
  item.GetiCal();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static TCDCalendar calendar;
  const QString text = ZelkFuzz::Utf8(data, size);
  RoundTrip<TCDEvent>(calendar, text);
  RoundTrip<TCDTask>(calendar, text);
  QString multiget = QStringLiteral("none");
  TCDCalendar lists;
  try
  {
    lists.ParseMultigetResponse(text, multiget, TDateTime(), true);
  }
  catch (const EXMLException&)
  {
  }
  return 0;
}
