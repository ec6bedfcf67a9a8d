/*
 * Checks how calendar events and categories turn from the phone's XML into desktop values and
 * back. Each test makes its own TAndroidServerExt, gets items from its New methods, fills them
 * through FromXML or setters, and compares both the held values and the text that GetXML writes.
 * The references and pointers stay in use only while that server lives. No phone is attached, so a
 * deletion that has to send a message ends in an exception.
 */
#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "foundation/core/DateTime.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AndroidServerExt.h"
#include "phone/ScriptedPhone.h"

using namespace ZelkTest;

namespace
{
// Returns the same item it was given, so a caller can create, fill and bind it in one expression.
// The document ends with this call, so the item has to copy whatever it keeps.
template <class T>
T& Read(T& item, const QString& xml)
{
  TXMLDocument document;
  document.LoadFromXML(xml);
  item.FromXML(*document.DocumentElement());
  return item;
}

// Each call creates another event, and all of them carry id 7. Tests that call it repeatedly must
// therefore work with the returned reference and not look the event up by its id.
TAnSZELKEvent& ReceiveEvent(TAndroidServerExt& server, const QString& children)
{
  return Read(*server.NewZELKEvent(), "<zelkEvent><id>7</id><subject>Meet</subject>" + children + "</zelkEvent>");
}

// An absent element gives "(none)", so one text column of a table can state either the value sent
// or that nothing is sent.
QString Element(const QString& xml, const QString& name)
{
  const QStringList texts = ElementTexts(xml, name);
  return texts.isEmpty() ? QStringLiteral("(none)") : texts.first();
}

// The two scales run in different orders, so no arithmetic shift will do: phone 0 to 5 are held as
// 1, 0, -1, -2, 2, 3. Numbers off the phone's scale go to its nearest end, so 9 is read as 5 and
// held as 3. A missing or unreadable priority is held as 0 and goes back as 1.
TEST(AnSZELKEvent, PrioritiesMapBetweenThePhonesScaleAndTheDesktops)
{
  TAndroidServerExt server;
  const struct
  {
    const char* Phone;
    int Desktop;
    const char* Back;
  } cases[] = {{"0", 1, "0"},  {"1", 0, "1"},  {"2", -1, "2"}, {"3", -2, "3"}, {"4", 2, "4"},
               {"5", 3, "5"},  {"", 0, "1"},   {"x", 0, "1"},  {"9", 3, "5"},  {"-4", 1, "0"}};
  for (const auto& test : cases)
  {
    // An empty row leaves the priority element out altogether instead of sending an empty one.
    const QString children = *test.Phone || QString(test.Phone) == "x"
                               ? QStringLiteral("<priority>%1</priority>").arg(test.Phone)
                               : QString();
    const TAnSZELKEvent& event = ReceiveEvent(server, children);
    EXPECT_EQ(event.Priority(), test.Desktop) << test.Phone;
    EXPECT_EQ(Element(event.GetXML(), "priority"), test.Back) << test.Phone;
  }
  // Desktop values outside the scale are taken as its nearest end.
  EXPECT_EQ(TAnSZELKEvent::PhonePriority(7), 5);
  // Here -9 is taken as -2, the lowest desktop value, which the phone calls 3.
  EXPECT_EQ(TAnSZELKEvent::PhonePriority(-9), 3);
}

TEST(AnSZELKEvent, TimedEventsAreUTCAndAllDayEndsAreHeldOneDayLater)
{
  const struct
  {
    const char* Zone;
    int LocalHour;  // of 08:00 UTC on 1 June
  } zones[] = {{"Europe/Berlin", 10}, {"America/New_York", 4}};
  for (const auto& [zone, localHour] : zones)
  {
    // The zone must be in force before any time is converted, and it ends with the loop body so
    // that the next row starts with its own.
    ScopedTimeZone scoped{zone};
    TAndroidServerExt server;
    // "allDay" after the times: the element is read whole before anything is converted.
    const TAnSZELKEvent& allDay =
      ReceiveEvent(server, "<starts>2024-06-01 00:00:00</starts><ends>2024-06-01 00:00:00</ends><allDay>1</allDay>");
    // All-day times are dates and must not be shifted by the zone. In New York, midnight UTC on 1
    // June would otherwise become 20:00 on 31 May.
    EXPECT_EQ(allDay.StartTime(), EncodeDateTime(2024, 6, 1, 0, 0, 0, 0)) << zone;
    // The phone names the last day itself, while the desktop holds the midnight after it: 1 June
    // is held as 2 June 00:00 and written back as 1 June.
    EXPECT_EQ(allDay.EndTime(), EncodeDateTime(2024, 6, 2, 0, 0, 0, 0)) << zone;
    EXPECT_EQ(Element(allDay.GetXML(), "starts"), "2024-06-01 00:00:00") << zone;
    EXPECT_EQ(Element(allDay.GetXML(), "ends"), "2024-06-01 00:00:00") << zone;
    EXPECT_EQ(Element(allDay.GetXML(), "allDay"), "1") << zone;

    const TAnSZELKEvent& timed =
      ReceiveEvent(server, "<starts>2024-06-01 08:00:00</starts><ends>2024-06-01 09:30:00</ends>"
                           "<reminderTime>2024-06-01 07:45:00</reminderTime>");
    EXPECT_EQ(timed.StartTime(), EncodeDateTime(2024, 6, 1, localHour, 0, 0, 0)) << zone;
    // The reminder is converted like the start: 07:45 UTC is 09:45 in Berlin and 03:45 in New
    // York.
    EXPECT_EQ(timed.Reminders(), std::vector<TDateTime>{EncodeDateTime(2024, 6, 1, localHour - 1, 45, 0, 0)}) << zone;
    EXPECT_EQ(Element(timed.GetXML(), "ends"), "2024-06-01 09:30:00") << zone;
    EXPECT_EQ(Element(timed.GetXML(), "reminderTime"), "2024-06-01 07:45:00") << zone;
    EXPECT_EQ(Element(timed.GetXML(), "allDay"), "(none)") << zone;
  }
}

TEST(AnSZELKEvent, TheRangeDecidesWhichEndOfTheSeriesIsSent)
{
  TAndroidServerExt server;
  const struct
  {
    TAnSZELKEventRecurrenceRange Range;
    const char* Ocurrences;
    const char* EndDate;
  } cases[] = {{TAnSZELKEventRecurrenceRange::errOcurrences, "4", "(none)"},
               {TAnSZELKEventRecurrenceRange::errByDate, "(none)", "2024-09-30"},
               {TAnSZELKEventRecurrenceRange::errNoEnd, "(none)", "(none)"}};
  for (const auto& test : cases)
  {
    TAnSZELKEvent* event = server.NewZELKEvent();
    event->SetStartTime(EncodeDateTime(2024, 6, 3, 10, 0, 0, 0));
    event->SetEndTime(EncodeDateTime(2024, 6, 3, 11, 0, 0, 0));
    event->SetRecurrenceType(1);
    event->SetRecurrenceRange(test.Range);
    // Both a count and an end date are set in every row, so the range alone can decide which of
    // them is written.
    event->SetRecurrenceOcurrences(4);
    event->SetRecurrenceEndDate(EncodeDate(2024, 9, 30));
    const QString xml = event->GetXML();
    EXPECT_EQ(Element(xml, "recOcurrences"), test.Ocurrences) << xml.toStdString();
    EXPECT_EQ(Element(xml, "recEndDate"), test.EndDate) << xml.toStdString();
    // A series without a start date starts on the event's day, and keeps it.
    EXPECT_EQ(Element(xml, "recStartDate"), "2024-06-03");
    EXPECT_EQ(event->RecurrenceStartDate(), EncodeDate(2024, 6, 3));
  }
  TAnSZELKEvent* single = server.NewZELKEvent();
  EXPECT_FALSE(single->GetXML().contains("<recurrence>"));
}

// The recDay element stands outside the recurrence element and is still read, so the children are
// found by name wherever they are.
TEST(AnSZELKEvent, TheRecurrenceIsReadWhereverItsChildrenStand)
{
  TAndroidServerExt server;
  const TAnSZELKEvent& event =
    ReceiveEvent(server, "<recurrence><recType>2</recType><recRange>1</recRange><recEndDate>2024-12-31</recEndDate>"
                         "<recWeekMask>5</recWeekMask></recurrence><recDay>9</recDay>");
  EXPECT_EQ(event.RecurrenceType(), 2);
  EXPECT_EQ(event.RecurrenceRange(), TAnSZELKEventRecurrenceRange::errByDate);
  EXPECT_EQ(event.RecurrenceEndDate(), EncodeDate(2024, 12, 31));
  EXPECT_EQ(event.RecurrenceWeekMask(), 5);
  EXPECT_EQ(event.RecurrenceDay(), 9);

  const TAnSZELKEvent& plain = ReceiveEvent(server, QString());
  EXPECT_EQ(plain.RecurrenceType(), TAnSZELKEvent::NoRecurrence);
  // A missing parent gives 0 and an unreadable one gives -1. Code that asks for a parent has to
  // treat both as none, and neither is written.
  EXPECT_EQ(plain.ParentID(), 0);
  EXPECT_EQ(plain.CategoryID(), -1);
  const QString xml = plain.GetXML();
  for (const char* name : {"idParent", "categoryId", "notes", "location", "exclusive", "tags", "attachmentIDs"})
    EXPECT_EQ(Element(xml, name), "(none)") << name;
  // A parent that is no event is none, and is not sent.
  EXPECT_EQ(ReceiveEvent(server, "<idParent>x</idParent>").ParentID(), -1);
  EXPECT_EQ(Element(ReceiveEvent(server, "<idParent>x</idParent>").GetXML(), "idParent"), "(none)");
}

// The held number has red in its lowest byte and blue in its highest: 0:128:255 becomes 0xFF8000,
// with FF for blue, 80 for green and 00 for red.
TEST(AnSZELKCategory, TheColourTravelsAsRedGreenBlue)
{
  TAndroidServerExt server;
  const struct
  {
    const char* Text;
    uint32_t Color;
  } cases[] = {{"255:0:0", 0x0000FF}, {"0:128:255", 0xFF8000}, {"0:0:0", 0}};
  for (const auto& test : cases)
  {
    const TAnSZELKCategory& category =
      Read(*server.NewZELKCategory(),
           QStringLiteral("<category><id>4</id><text>Work</text><color>%1</color></category>").arg(test.Text));
    EXPECT_EQ(category.Color(), test.Color) << test.Text;
    EXPECT_EQ(category.Title(), "Work");
    EXPECT_EQ(Element(category.GetXML(), "color"), test.Text) << test.Text;
  }
}

// An id of 0 marks an item the phone does not have, so Delete(false) drops it on the spot.
TEST(AnSZELKCategory, ItemsThePhoneNeverHadGoAtOnceWithoutAMessage)
{
  TAndroidServerExt server;  // no phone: a message would raise
  TAnSZELKCategory* category = server.NewZELKCategory();
  category->SetID(0);
  TAnSZELKEvent* event = server.NewZELKEvent();
  event->SetCategoryID(0);
  TAnSZELKEvent* other = server.NewZELKEvent();
  other->SetCategoryID(5);
  category->Delete(false);
  EXPECT_EQ(server.ZELKCategoriesCount(), 0);
  // Deleting the category also clears it from the events that used it, while the event in category
  // 5 keeps its own.
  EXPECT_EQ(event->CategoryID(), -1);
  EXPECT_EQ(other->CategoryID(), 5);

  other->SetID(0);
  other->Delete(false);
  EXPECT_EQ(server.ZELKEventsCount(), 1);
  // This event still has the id it was created with, so its deletion needs a message and throws.
  EXPECT_THROW(event->Delete(false), std::exception);
}
}
