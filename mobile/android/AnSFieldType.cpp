/*
 * Exchanges the definitions of custom fields with the phone as XML. The base class does the
 * reading, writing and flagging; the derived classes differ only in the server batch that their
 * Delete and Store hand to DeleteVia and StoreVia.
 */
#include "AnSFieldType.h"

#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"

// The base constructor has to supply the id before it is shifted: 0x0000000500000009, for example,
// becomes 5.
TAnSFieldType::TAnSFieldType(TAndroidServerExt& Server) : TAnSZELKBaseItem(Server)
{
  // Field type ids are 31-bit: the upper half of the random id.
  SetID(ID() >> 32);
}

// Both 0, the parent of a new type, and -1, the parent after reading an element without one, mean
// no parent, hence the test for a positive id.
TXMLNode& TAnSFieldType::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("type"), Operation, OpNum);
  AddValue(element, QStringLiteral("name"), AnSValues::FilterString(Title()));
  AddValue(element, QStringLiteral("isDate"), QString::number(FIsDate ? 1 : 0));
  AddValue(element, QStringLiteral("section"), FSection);
  if (FParentID > 0)
    AddValue(element, QStringLiteral("parentId"), FParentID);
  return element;
}

// Defaults come first, so an absent child gives section 4, no date and no parent. Only the exact
// text "1" makes a date field.
void TAnSFieldType::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  FParentID = -1;
  SetTitle(QString());
  FSection = 4;
  FIsDate = false;
  SetStored(true);
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"parentId")
      FParentID = AnSValues::ToInt64(text, -1);
    else if (name == u"name")
      SetTitle(text);
    else if (name == u"isDate")
      FIsDate = text == u"1";
    else if (name == u"section")
      FSection = static_cast<uint8_t>(AnSValues::ToInt64(text, 4));
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
  }
}

// Batch is ignored because this class has no batch of its own to send.
void TAnSFieldType::Delete(bool)
{
  FlagDeleted();
}

void TAnSFieldType::Store(bool)
{
  FlagStored();
}

void TAnSPassFieldType::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}

void TAnSPassFieldType::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}

void TAnSTaskFieldType::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreTasks);
}

void TAnSTaskFieldType::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreTasks);
}

void TAnSZELKContFieldType::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreZELKContacts);
}

void TAnSZELKContFieldType::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreZELKContacts);
}
