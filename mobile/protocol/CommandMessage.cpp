/*
 * Builds the XML messages for the phone and reads numbers and time stamps back from XML elements.
 * A message starts as a document whose root holds the type and id; callers append their content
 * under Command() with AddValue, AddTimeStamp and AddItemElement, and Text() then serialises the
 * whole. Reading goes through ChildInteger and ToInteger, which raise an exception for a missing
 * or malformed number instead of giving a default.
 */
#include "CommandMessage.h"

#include "foundation/core/DateTime.h"
#include "foundation/text/XMLDocument.h"

namespace
{
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
}

TCommandMessage::TCommandMessage(int type, int id) : FDocument(std::make_unique<TXMLDocument>())
{
  FDocument->SetNodeIndentStr(QStringLiteral("  "));
  FDocument->LoadFromXML(Declaration + QStringLiteral("<command/>"));
  AddValue(Command(), QStringLiteral("type"), type);
  AddValue(Command(), QStringLiteral("id"), id);
}

TCommandMessage::~TCommandMessage() = default;

TXMLNode& TCommandMessage::Command()
{
  return *FDocument->DocumentElement();
}

QString TCommandMessage::Text() const
{
  // The document writes its top-level nodes without breaks between them; the declaration
  // stands on its own line.
  // The document writes its top-level nodes without line breaks of their own: the declaration
  // and the root's start tag get theirs here.
  QString text = FDocument->SaveToXML();
  const QString root = QStringLiteral("<command>");
  // The root's line break goes in before the declaration's: an insertion at the front would shift
  // the position found here.
  const qsizetype at = text.indexOf(root);
  if (at >= 0 && text.mid(at + root.size(), 2) != u"\r\n")
    text.insert(at + root.size(), QStringLiteral("\r\n"));
  if (text.startsWith(Declaration))
    text.insert(Declaration.size(), QStringLiteral("\r\n"));
  return text.trimmed();
}

QString TCommandMessage::ControlText(int type, int id)
{
  return Declaration +
         QStringLiteral("\r\n<command>\r\n  <type>%1</type>\r\n  <id>%2</id>\r\n</command>").arg(type).arg(id);
}

TXMLNode& AddValue(TXMLNode& parent, const QString& name, const QString& value)
{
  TXMLNode* node = parent.AddChild(name);
  // An empty value adds no text, which AddTimeStamp and AddItemElement use to make an element that
  // only holds children.
  if (!value.isEmpty())
    node->SetText(value);
  return *node;
}

TXMLNode& AddValue(TXMLNode& parent, const QString& name, int64_t value)
{
  return AddValue(parent, name, QString::number(value));
}

int64_t ToInteger(const QString& text, const QString& what)
{
  bool ok = false;
  // Spaces around the number are accepted, so " 12 " gives 12. Empty text, "12a" and a value
  // beyond 64 bits all clear the flag and raise, with at most 40 characters of the text quoted.
  const int64_t value = text.trimmed().toLongLong(&ok);
  if (!ok)
    throw Exception(QStringLiteral("\"%1\" is not a number: %2").arg(what, text.left(40)));
  return value;
}

int64_t ChildInteger(TXMLNode& parent, const QString& name)
{
  const TXMLNode* child = parent.ChildNodes().FindNode(name);
  if (!child)
    throw Exception(QStringLiteral("\"%1\" is missing").arg(name));
  return ToInteger(child->Text(), name);
}

TDateTime ReadTimeStamp(TXMLNode& element, bool withTime)
{
  // Every item of a page has its time stamps: the names are not made anew for each.
  auto part = [&element](const QString& name) { return static_cast<int>(ChildInteger(element, name)); };
  const int year = part(QStringLiteral("year")), month = part(QStringLiteral("month")),
            day = part(QStringLiteral("day"));
  return withTime ? EncodeDateTime(year, month, day, part(QStringLiteral("hour")), part(QStringLiteral("minute")),
                                   part(QStringLiteral("second")), 0)
                  : EncodeDateTime(year, month, day, 0, 0, 0, 0);
}

void AddTimeStamp(TXMLNode& parent, const QString& name, TDateTime value, bool withTime)
{
  // The parts are written as plain decimals without leading zeros, and the milliseconds are
  // dropped: 14:07:09.500 gives hour 14, minute 7 and second 9.
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  TXMLNode& element = AddValue(parent, name, QString());
  AddValue(element, QStringLiteral("year"), year);
  AddValue(element, QStringLiteral("month"), month);
  AddValue(element, QStringLiteral("day"), day);
  if (!withTime)
    return;
  AddValue(element, QStringLiteral("hour"), hour);
  AddValue(element, QStringLiteral("minute"), minute);
  AddValue(element, QStringLiteral("second"), second);
}

TXMLNode& AddItemElement(TXMLNode& list, const QString& name, const QString& id)
{
  TXMLNode& element = AddValue(list, name, QString());
  // An item without an id gets no "recordId" element at all, rather than an empty one.
  if (!id.isEmpty())
    AddValue(element, QStringLiteral("recordId"), id);
  return element;
}
