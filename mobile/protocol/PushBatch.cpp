/*
 * Builds the push message for one list of items and reads the phone's status for an operation.
 * AddPushOperations numbers each operation and files it in the pending table under that number;
 * the opNum that ReadStatus returns is the key to take it out again. CountPushOperations picks
 * items by the same rule, leaving errors aside.
 */
#include "PushBatch.h"

#include "CommandMessage.h"
#include "WireItem.h"
#include "foundation/text/XMLDocument.h"

void TWireItem::WriteDeleteID(TXMLNode& element) const
{
  AddValue(element, QStringLiteral("recordId"), FID);
}

TStatusReply ReadStatus(TXMLNode& status)
{
  TStatusReply reply;
  TXMLNodeList& children = status.ChildNodes();
  if (const TXMLNode* node = children.FindNode(QStringLiteral("opNum")))
    reply.OpNum = node->Text().trimmed();
  if (const TXMLNode* node = children.FindNode(QStringLiteral("code")))
  {
    bool ok = false;
    const int code = node->Text().trimmed().toInt(&ok);
    // A code that is no number reads as -1, the same as a missing one.
    reply.Code = ok ? code : -1;
  }
  if (const TXMLNode* node = children.FindNode(QStringLiteral("description")))
    reply.Description = node->Text();
  if (const TXMLNode* node = children.FindNode(QStringLiteral("recordId")))
  {
    reply.RecordID = node->Text().trimmed();
    // Tells an empty recordId from one that was not sent.
    reply.HasRecordID = true;
  }
  return reply;
}

int AddPushOperations(TXMLNode& command, const TPushList& list, bool container, bool clearErrors, int limit,
                      int64_t& opNumCounter, TPendingOperations& pending)
{
  TXMLNode& element = AddValue(command, list.ListName, QString());
  int operations = 0;
  // Backwards, because Remove takes the current item out and would shift the ones still to come.
  for (int i = list.Count() - 1; i >= 0 && operations < limit; --i)
  {
    TWireItem* item = list.At(i);
    if (clearErrors)
      item->SetError(0);
    if (item->Error() != 0)
      continue;
    if (item->Deleted())
    {
      if (item->ID().isEmpty())
      {
        // The pending table holds bare pointers, so the item leaves it before Remove frees it.
        pending.Forget(item);
        list.Remove(item);
        continue;
      }
      // The element of one item of the list: "passwordGroups" holds "passwordGroup".
      TXMLNode& deleted = AddValue(element, list.ListName.chopped(1), QString());
      AddValue(deleted, QStringLiteral("opNum"), ++opNumCounter);
      AddValue(deleted, QStringLiteral("operation"), PhoneMessage::OperationDelete);
      item->WriteDeleteID(deleted);
    }
    else if (item->Updated())
    {
      TXMLNode& changed = item->WriteXML(element);
      AddValue(changed, QStringLiteral("operation"),
               item->ID().isEmpty() ? PhoneMessage::OperationNew : PhoneMessage::OperationChanged);
      AddValue(changed, QStringLiteral("opNum"), ++opNumCounter);
    }
    else
      continue;
    // The counter was raised when opNum was written, so the key matches it: from 7, both are 8.
    pending.Add(opNumCounter, item, container);
    ++operations;
  }
  if (operations == 0)
    command.ChildNodes().Delete(list.ListName);
  return operations;
}

int CountPushOperations(const TPushList& list)
{
  int count = 0;
  for (int i = 0; i < list.Count(); ++i)
  {
    const TWireItem* item = list.At(i);
    if (item->Deleted() ? !item->ID().isEmpty() : item->Updated())
      ++count;
  }
  return count;
}
