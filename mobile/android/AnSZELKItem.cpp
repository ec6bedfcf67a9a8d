/*
 * Holds what the phone's items have in common: their id, the start of their XML element, their
 * additional fields and the flags that mark them as stored or deleted. A change is first flagged
 * on the item; outside a batch the server method passed in then sends it at once. Times from the
 * phone are shifted by the server's time difference on the way in.
 */
#include "AnSZELKItem.h"

#include "foundation/core/ItemID.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"

// A new item starts with a random id, so it can be referred to before SetID gives it another.
TAnSZELKBaseItem::TAnSZELKBaseItem(TAndroidServerExt& Server) : FAnServer(Server), FID(GetRandInt64()) {}

void TAnSZELKBaseItem::SetID(int64_t Value)
{
  FID = Value;
  FAnServer.ListsChanged();
}

QString TAnSZELKBaseItem::GetXML() const
{
  TXMLDocument holder;
  holder.SetNodeIndentStr(QStringLiteral("  "));
  holder.LoadFromXML(QStringLiteral("<item/>"));
  // With -1 for both, BeginElement leaves out the operation and its number, so the text holds the
  // item's content alone.
  TXMLNode& element = GetXMLDoc(*holder.DocumentElement(), -1, -1);
  TXMLDocument document;
  document.SetNodeIndentStr(QStringLiteral("  "));
  document.ChildNodes().Insert(-1, &element);
  return document.SaveToXML().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
}

TXMLNode& TAnSZELKBaseItem::BeginElement(TXMLNode& List, const QString& Name, int Operation, int64_t OpNum) const
{
  TXMLNode& element = AddValue(List, Name, QString());
  if (OpNum != -1)
    AddValue(element, QStringLiteral("opNum"), OpNum);
  if (Operation != -1)
    AddValue(element, QStringLiteral("operation"), Operation);
  AddValue(element, QStringLiteral("id"), FID);
  return element;
}

bool TAnSZELKBaseItem::FlagStored()
{
  // Deletion is final here: a later store neither marks the item as updated nor sends it.
  if (FDeleted)
    return false;
  FUpdated = true;
  FError = 0;
  return true;
}

void TAnSZELKBaseItem::FlagDeleted()
{
  FDeleted = true;
  FError = 0;
}

void TAnSZELKBaseItem::StoreVia(bool Batch, TBatchStore Send)
{
  // FlagStored stands first because it must run in a batch too, where the item is flagged but not
  // sent.
  if (FlagStored() && !Batch)
    (FAnServer.*Send)(false);
}

void TAnSZELKBaseItem::DeleteVia(bool Batch, TBatchStore Send)
{
  FlagDeleted();
  if (!Batch)
    (FAnServer.*Send)(false);
}

TDateTime TAnSZELKBaseItem::PhoneTime(const QString& Text, bool FromUTC) const
{
  const TDateTime time = AnSValues::ParseDateTime(Text);
  // UTC becomes local time before the phone's difference is added; a text with an impossible date
  // raises EConvertError from the parse.
  return (FromUTC ? UTCToLocalDateTime(time) : time) + FAnServer.TimeDiff();
}

TAnSZELKItem::TAnSZELKItem(TAndroidServerExt& Server) : TAnSZELKBaseItem(Server) {}

TAnSZELKField& TAnSZELKFieldsItem::NewAdditionalField()
{
  // Each field has its own allocation, so the returned reference stays valid while the list grows,
  // until that field is deleted.
  FAdditionalFields.push_back(std::make_unique<TAnSZELKField>());
  return *FAdditionalFields.back();
}

void TAnSZELKFieldsItem::DeleteAdditionalField(int Index)
{
  // Index must be that of an existing field, as nothing checks it; the fields after it move down
  // by one.
  FAdditionalFields.erase(FAdditionalFields.begin() + Index);
}

void TAnSZELKFieldsItem::WriteAdditionalFields(TXMLNode& Element) const
{
  if (FAdditionalFields.empty())
    return;
  TXMLNode& fields = AddValue(Element, QStringLiteral("additionalFields"), QString());
  for (const auto& field : FAdditionalFields)
  {
    TXMLNode& one = AddValue(fields, QStringLiteral("additionalField"), QString());
    AddValue(one, QStringLiteral("type"), field->FieldType);
    AddValue(one, QStringLiteral("value"), AnSValues::FilterString(field->Value));
  }
}

void TAnSZELKFieldsItem::ReadAdditionalFields(TXMLNode& Fields)
{
  for (const auto& field : Fields.ChildNodes())
  {
    if (field->NodeName() != u"additionalField")
      continue;
    // Fields are added behind those already held. Type and value may come in either order, and a
    // type that is not a number becomes 0.
    TAnSZELKField& value = NewAdditionalField();
    for (const auto& part : field->ChildNodes())
      if (part->NodeName() == u"type")
        value.FieldType = AnSValues::ToInt64(part->Text(), 0);
      else if (part->NodeName() == u"value")
        value.Value = part->Text();
  }
}
