/*
 * Turns to-do lists and to-dos into the phone's XML elements and back, and supplies the
 * item-to-text helper that the password items use too. FromXML resets the object, then finds the
 * parent and list by id in the server, so these should be there before the to-dos that name them.
 * Store and Delete flag the item; without Batch they go on to the task push, or, for a deleted
 * item without a phone id, to its removal.
 */
#include "iPSTasks.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/CommandMessage.h"

namespace
{
QString ToCRLF(const QString& text)
{
  // Existing CR LF pairs are folded to LF first; otherwise the LF inside a pair would be replaced
  // again and leave CR CR LF.
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
}

// A lone CR too: the phone's XML reader takes it for a line break, as XML does, while ours
// keeps it; written as LF, a value reads back the same on both sides and from then on.
QString ToLF(const QString& text)
{
  // Pairs go before lone CRs, or one CR LF would become two line breaks. "a CR LF b CR c" ends as
  // "a LF b LF c".
  QString result = text;
  return result.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}
}

QString WireItemXML(const TWireItem& Item)
{
  TXMLDocument holder;
  holder.SetNodeIndentStr(QStringLiteral("  "));
  // WriteXML can only add to a parent element, so a throwaway root takes the item first.
  holder.LoadFromXML(QStringLiteral("<item/>"));
  TXMLNode& element = Item.WriteXML(*holder.DocumentElement());
  // A second document holds the item alone, which keeps the throwaway root out of the text.
  TXMLDocument document;
  document.SetNodeIndentStr(QStringLiteral("  "));
  document.ChildNodes().Insert(-1, &element);
  // The conversion runs over the finished text, so it covers the line breaks between elements as
  // well as those inside values.
  return ToLF(document.SaveToXML()).trimmed();
}

// To-do lists

void TiPSTaskList::FromXML(TXMLNode& Element)
{
  ResetWireState();
  FTitle.clear();
  SetUpdatedTime(Clock::Now());
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName();
    if (name == u"recordId")
      SetID(child->Text());
    else if (name == u"updated")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(*child, true)));
    else if (name == u"title")
      FTitle = child->Text();
  }
}

QString TiPSTaskList::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSTaskList::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddItemElement(List, QStringLiteral("taskList"), ID());
  AddValue(element, QStringLiteral("title"), FTitle);
  return element;
}

void TiPSTaskList::Store(bool Batch)
{
  // FlagStored has to run with Batch too, hence its place before !Batch.
  if (FlagStored() && !Batch)
    FiPServer.BatchStoreTasks(false);
}

void TiPSTaskList::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
  {
    FiPServer.BatchStoreTasks(false);
    return;
  }
  // Its to-dos go the same way: those the phone knows start a push, the others go at once.
  for (int i = FiPServer.TasksCount() - 1; i >= 0; --i)
    if (i < FiPServer.TasksCount() && FiPServer.GetTask(i)->List() == this)
      FiPServer.GetTask(i)->Delete(false);
  // The list goes last because its to-dos point to it through their List().
  FiPServer.RemoveTaskList(this);
}

// To-dos

int TiPSTask::GetLevel() const
{
  return ChainLevel(this, [](const TiPSTask* task) { return task->FParent; });
}

void TiPSTask::FromXML(TXMLNode& Element)
{
  ResetWireState();
  FTitle.clear();
  FParent = nullptr;
  FList = nullptr;
  // The element's mere presence means expanded, so reading starts from false although a new to-do
  // starts as true.
  FExpanded = false;
  FStartDate = FDueDate = FAlertTime = TDateTime();
  FCompletion = 0;
  FPriority = 0;
  FNotes.clear();
  // Holds only if the element brings no "updated" of its own.
  SetUpdatedTime(Clock::Now());
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName();
    if (name == u"recordId")
      SetID(child->Text());
    else if (name == u"updated")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(*child, true)));
    else if (name == u"parentId")
      FParent = FiPServer.TaskWithID(child->Text());
    else if (name == u"listId")
      FList = FiPServer.TaskListWithID(child->Text());
    else if (name == u"subject")
      FTitle = child->Text();
    else if (name == u"expanded")
      FExpanded = true;
    else if (name == u"completion")
      FCompletion = static_cast<uint8_t>(ToInteger(child->Text(), name));
    else if (name == u"priority")
      FPriority = static_cast<int32_t>(ToInteger(child->Text(), name));
    else if (name == u"notes")
      FNotes = ToCRLF(child->Text());
    else if (name == u"dateFrom")
      FStartDate = ReadTimeStamp(*child, false);
    else if (name == u"dateTo")
      FDueDate = ReadTimeStamp(*child, false);
    else if (name == u"alertTime")
      FAlertTime = UTCToLocalDateTime(ReadTimeStamp(*child, true));
  }
  // A to-do given as its own parent would loop.
  if (FParent == this)
    FParent = nullptr;
}

QString TiPSTask::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSTask::WriteXML(TXMLNode& List) const
{
  // Checked before the element is added, so a refused to-do leaves nothing half written in List.
  if (!FList)
    throw Exception(QStringLiteral("The to-do \"%1\" has no list and cannot be sent to the phone").arg(FTitle));
  TXMLNode& element = AddItemElement(List, QStringLiteral("task"), ID());
  AddValue(element, QStringLiteral("subject"), FTitle);
  AddValue(element, QStringLiteral("listId"), FList->ID());
  if (FParent)
    AddValue(element, QStringLiteral("parentId"), FParent->ID());
  if (FExpanded)
    AddValue(element, QStringLiteral("expanded"), QString());
  // A date that is not set gives no element, and FromXML then leaves it unset as well.
  if (!FStartDate.IsNone())
    AddTimeStamp(element, QStringLiteral("dateFrom"), FStartDate, false);
  if (!FDueDate.IsNone())
    AddTimeStamp(element, QStringLiteral("dateTo"), FDueDate, false);
  // The alert is kept in local time and sent as UTC, the reverse of FromXML; the start and due
  // dates pass without conversion.
  if (!FAlertTime.IsNone())
    AddTimeStamp(element, QStringLiteral("alertTime"), LocalDateTimeToUTC(FAlertTime), true);
  AddValue(element, QStringLiteral("completion"), FCompletion);
  AddValue(element, QStringLiteral("priority"), FPriority);
  // Notes of blanks alone are left out, others go untrimmed. CR LF is sent as LF, and ToCRLF
  // restores it on reading.
  if (!FNotes.trimmed().isEmpty())
    AddValue(element, QStringLiteral("notes"), ToLF(FNotes));
  return element;
}

void TiPSTask::Store(bool Batch)
{
  if (FlagStored() && !Batch)
    FiPServer.BatchStoreTasks(false);
}

void TiPSTask::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  // Only a to-do with a phone id needs the push; the phone knows nothing of the others, so they
  // just leave the server.
  if (!ID().isEmpty())
    FiPServer.BatchStoreTasks(false);
  else
    FiPServer.RemoveTask(this);
}
