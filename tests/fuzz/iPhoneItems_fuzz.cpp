// One item element of the iPhone's contacts and calendars pages, read by its wire item: the
// first byte picks a contact, a calendar or an event. Raises only the program's errors; what
// a contact or calendar writes, once read back, is written the same from then on.
#include "FuzzSupport.h"

#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPhoneServer.h"

namespace
{
template <class T>
QString ReadBack(TiPhoneServer& server, const QString& xml)
{
  TXMLDocument document;
  document.LoadFromXML(xml);
  T item(server);
  item.FromXML(*document.DocumentElement());
  return item.GetXML();
}

template <class T>
void Check(TiPhoneServer& server, TXMLNode& element, bool roundTrip)
{
  T item(server);
  try
  {
    item.FromXML(element);
  }
  catch (const Exception&)
  {
    return;
  }
  // A value of blanks alone may not survive the first reading of the written text.
  const QString settled = ReadBack<T>(server, item.GetXML());
  const QString again = ReadBack<T>(server, settled);
  if (roundTrip)
    ZelkFuzz::CheckEqual(settled, again, "the written element reads back to itself");
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 1)
    return 0;
  TXMLDocument document;
  try
  {
    document.LoadFromXML(ZelkFuzz::Utf8(data + 1, size - 1));
  }
  catch (const Exception&)
  {
    return 0;
  }
  TXMLNode* element = document.DocumentElement();
  if (!element)
    return 0;
  static TiPhoneServer server;
  switch (data[0] % 3)
  {
  case 0: Check<TiPSContact>(server, *element, true); break;
  case 1: Check<TiPSCalendar>(server, *element, true); break;
  // Local times in a gap of the clock change move on the way back: events are only read.
  default: Check<TiPSEvent>(server, *element, false); break;
  }
  return 0;
}
