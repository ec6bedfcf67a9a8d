#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TXMLDocument;
class TXMLNode;

// The message types of the phone command protocol. A pull pairs the desktop's request with
// the phone's data pages; a push uses one type both ways (the store message and the phone's
// statuses).
namespace PhoneMessage
{
enum : int
{
  ContactsData = 1,
  ContactsRequest = 2,
  ContactsPush = 3,
  Control = 4,
  CalendarsData = 5,
  CalendarsRequest = 6,
  CalendarsPush = 7,
  TasksData = 8,
  TasksRequest = 9,
  TasksPush = 10,
  PasswordsData = 11,
  PasswordsRequest = 12,
  PasswordsPush = 13,
};

// The codes of control messages (type 4).
enum : int
{
  ClientDeactivated = 0,
  ClientActivated = 1,
  SyncDone = 2,
  DeviceInfo = 3,
  Reconnect = 4,
  CancelTransfer = 5,
  Disconnect = 6,
  ServerInfo = 7,
};

// Operations of a push.
enum : int
{
  OperationNew = 0,
  OperationChanged = 1,
  OperationDelete = 2,
};
}

// One message the desktop sends: the declaration, then "command" with "type" and "id", then
// the content elements the caller appends. Its text is the document's own serialisation (two
// spaces a level, CR LF line breaks), so a message without content is exactly the control form.
class TCommandMessage
{
public:
  TCommandMessage(int type, int id);
  ~TCommandMessage();

  TXMLNode& Command();
  QString Text() const;

  // The text of a message without content.
  static QString ControlText(int type, int id);

private:
  std::unique_ptr<TXMLDocument> FDocument;
};

// Appends an element with a text value; numbers in decimal.
TXMLNode& AddValue(TXMLNode& parent, const QString& name, const QString& value);
TXMLNode& AddValue(TXMLNode& parent, const QString& name, int64_t value);

// A child's text read as a decimal integer; raises when the child is missing or not a number.
int64_t ChildInteger(TXMLNode& parent, const QString& name);
// A text read as a decimal integer; raises when it is not one.
int64_t ToInteger(const QString& text, const QString& what);

class TDateTime;
// A time stamp element: "year", "month", "day" and, with time, "hour", "minute", "second".
// Reading raises when a part is missing or not a number, or the date is impossible.
TDateTime ReadTimeStamp(TXMLNode& element, bool withTime);
void AddTimeStamp(TXMLNode& parent, const QString& name, TDateTime value, bool withTime);
// An item's element in a list, beginning with its "recordId" when the phone knows it.
TXMLNode& AddItemElement(TXMLNode& list, const QString& name, const QString& id);
