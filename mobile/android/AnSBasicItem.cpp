/*
 * Supplies what the items share: the start of their XML element, their text form and the flags of
 * Store.
 */
#include "AnSBasicItem.h"

#include "foundation/text/XMLDocument.h"
#include "mobile/protocol/CommandMessage.h"

QString TAnSBasicItem::GetXML() const
{
  TXMLDocument holder;
  holder.SetNodeIndentStr(QStringLiteral("  "));
  holder.LoadFromXML(QStringLiteral("<item/>"));
  // The values 255 and -1 make BeginElement leave out operation and opNum. A second document then
  // takes the element, so the helper root "item" stays out of the text.
  TXMLNode& element = GetXMLDoc(*holder.DocumentElement(), 255, -1);
  TXMLDocument document;
  document.SetNodeIndentStr(QStringLiteral("  "));
  document.ChildNodes().Insert(-1, &element);
  return document.SaveToXML().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

TXMLNode& TAnSBasicItem::BeginElement(TXMLNode& List, const QString& Name, int Operation, int64_t OpNum) const
{
  TXMLNode& element = AddValue(List, Name, QString());
  if (Operation != 255)
    AddValue(element, QStringLiteral("operation"), Operation);
  if (OpNum != -1)
    AddValue(element, QStringLiteral("opNum"), OpNum);
  return element;
}

bool TAnSBasicItem::FlagStored()
{
  if (FDeleted)
    return false;
  FUpdated = true;
  FError = 0;
  return true;
}
