/*
 * Turns the phone's contact groups and contacts into XML elements and back, and keeps the link
 * between the two. GetXMLDoc builds an element for sending; FromXML refills an existing object
 * from one, with AnSValues converting numbers, pictures and id lists. Membership is stored as
 * decimal contact ids in the group's FContactIDs, so a contact's membership methods edit or scan
 * groups, reached through FAnServer. Edits of that list go through SetContactIDs, which flags the
 * group, while FromXML assigns it directly. Groups and contacts share one server batch,
 * BatchStoreZELKContacts.
 */
#include "AnSContacts.h"

#include "foundation/text/Base64.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/WireItem.h"

namespace
{
// The trim serves the test alone: a value of blanks adds no element, while other text goes to
// FilterString with its outer blanks still on.
void AddText(TXMLNode& element, const QString& name, const QString& value)
{
  if (!value.trimmed().isEmpty())
    AddValue(element, name, AnSValues::FilterString(value));
}

// An empty list leaves no element at all. Otherwise the text-less element returned by AddValue
// becomes the container for the next level: list, then entry, then its type and value.
void WriteFields(TXMLNode& element, const QString& listName, const QString& name,
                 const std::vector<std::unique_ptr<TAnSZELKField>>& fields)
{
  if (fields.empty())
    return;
  TXMLNode& list = AddValue(element, listName, QString());
  for (const auto& field : fields)
  {
    TXMLNode& one = AddValue(list, name, QString());
    AddValue(one, QStringLiteral("type"), field->FieldType);
    AddValue(one, QStringLiteral("value"), AnSValues::FilterString(field->Value));
  }
}

// Appends to whatever the target list holds, so the caller clears it first. newField must return a
// reference that stays valid while the parts are filled in; a missing or unreadable type leaves 0.
template <class TNew>
void ReadFields(TXMLNode& list, const QString& name, TNew newField)
{
  for (const auto& child : list.ChildNodes())
  {
    if (child->NodeName() != name)
      continue;
    TAnSZELKField& field = newField();
    for (const auto& part : child->ChildNodes())
      if (part->NodeName() == u"type")
        field.FieldType = AnSValues::ToInt64(part->Text(), 0);
      else if (part->NodeName() == u"value")
        field.Value = part->Text();
  }
}
}

// Groups

void TAnSZELKContGroup::SetContactIDs(const QStringList& Value)
{
  // An equal list leaves the update flag as it is. Order counts in the comparison, so "1,2"
  // replaced by "2,1" is a change.
  if (Value == FContactIDs)
    return;
  FContactIDs = Value;
  SetUpdated(true);
}

TAnSZELKContGroup* TAnSZELKContGroup::GetParent() const
{
  if (FParentID == 0)
    return nullptr;
  return FAnServer.ZELKContGroupWithID(FParentID);
}

int TAnSZELKContGroup::GetLevel() const
{
  return ChainLevel(this, [](const TAnSZELKContGroup* group) { return group->GetParent(); });
}

// The optional parts are left out when empty, and parentId when it is 0, the value FromXML assumes
// without it. The contactIDs element is written even for a group with no members; ids 5 and 12
// become "5,12".
TXMLNode& TAnSZELKContGroup::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("group"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("name"), AnSValues::FilterString(Title()));
  AddText(element, QStringLiteral("notes"), FNotes);
  if (FParentID != 0)
    AddValue(element, QStringLiteral("parentId"), FParentID);
  AddValue(element, QStringLiteral("contactIDs"), FContactIDs.join(u','));
  if (!FThumbnail.isEmpty())
    AddValue(element, QStringLiteral("thumbnail"), Base64Encode(FThumbnail));
  return element;
}

void TAnSZELKContGroup::FromXML(TXMLNode& Element)
{
  // The id starts at -1, which is also the fallback for an id text that is not a number.
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FParentID = 0;
  FThumbnail.clear();
  FContactIDs.clear();
  SetStored(true);
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"name")
      SetTitle(text);
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(text);
    else if (name == u"parentId")
      FParentID = AnSValues::ToInt64(text, 0);
    else if (name == u"thumbnail")
      FThumbnail = AnSValues::ReadPicture(text);
    else if (name == u"contactIDs")
      FContactIDs = AnSValues::SplitIDs(text);
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
  }
  // Stands after the setter calls above, so whatever they do to the flag, a group just read does
  // not count as changed.
  SetUpdated(false);
}

void TAnSZELKContGroup::Delete(bool Batch)
{
  // The flag has to be set before the batch call, which is not told which group is meant.
  FlagDeleted();
  if (!Batch && ID() != 0)
    FAnServer.BatchStoreZELKContacts(false);
}

void TAnSZELKContGroup::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreZELKContacts);
}

// Contacts

QString TAnSZELKContact::GetTitle() const
{
  // The trim drops the joining blank when one name is empty: "" and "Smith" give "Smith", not "
  // Smith".
  return (FFirstName + u' ' + FLastName).trimmed();
}

// The contact owns the field. Since the vector holds pointers, the returned reference survives
// later additions and ends when the phone is deleted or the list is cleared.
TAnSZELKField& TAnSZELKContact::NewPhone()
{
  FPhones.push_back(std::make_unique<TAnSZELKField>());
  return *FPhones.back();
}

TAnSZELKField& TAnSZELKContact::NewInternetField()
{
  FInternetFields.push_back(std::make_unique<TAnSZELKField>());
  return *FInternetFields.back();
}

TAnSZELKAddressField& TAnSZELKContact::NewAddress()
{
  FAddresses.push_back(std::make_unique<TAnSZELKAddressField>());
  return *FAddresses.back();
}

// Stores the contact's id as it is now; a later change of the id does not reach the group. The
// check keeps an id from being entered twice and spares an unchanged group the update flag.
void TAnSZELKContact::AddToGroup(TAnSZELKContGroup& Group)
{
  const QString id = QString::number(ID());
  if (!Group.FContactIDs.contains(id))
    Group.SetContactIDs(Group.FContactIDs + QStringList{id});
}

bool TAnSZELKContact::IsInGroup(const TAnSZELKContGroup& Group) const
{
  return Group.FContactIDs.contains(QString::number(ID()));
}

// A contact keeps no list of its groups, so this searches the members of each group on the server
// at every call.
int TAnSZELKContact::GroupsCount() const
{
  int count = 0;
  for (int i = 0; i < FAnServer.ZELKContGroupsCount(); ++i)
    if (IsInGroup(*FAnServer.GetZELKContGroup(i)))
      ++count;
  return count;
}

void TAnSZELKContact::RemoveFromAllGroups()
{
  const QString id = QString::number(ID());
  for (int i = 0; i < FAnServer.ZELKContGroupsCount(); ++i)
  {
    TAnSZELKContGroup& group = *FAnServer.GetZELKContGroup(i);
    if (group.FContactIDs.contains(id))
    {
      // Works on a copy because SetContactIDs compares the new list with FContactIDs: edited in
      // place, the two would be equal and the group would not be flagged. Groups without the
      // contact are skipped and stay unflagged.
      QStringList ids = group.FContactIDs;
      ids.removeAll(id);
      group.SetContactIDs(ids);
    }
  }
}

TXMLNode& TAnSZELKContact::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("contact"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddText(element, QStringLiteral("firstName"), FFirstName);
  AddText(element, QStringLiteral("lastName"), FLastName);
  AddText(element, QStringLiteral("middleName"), FMiddleName);
  AddText(element, QStringLiteral("nickName"), FNickName);
  AddText(element, QStringLiteral("company"), FCompany);
  AddText(element, QStringLiteral("notes"), FNotes);
  if (!FThumbnail.isEmpty())
    AddValue(element, QStringLiteral("thumbnail"), Base64Encode(FThumbnail));
  WriteFields(element, QStringLiteral("phones"), QStringLiteral("phone"), FPhones);
  WriteFields(element, QStringLiteral("internetFields"), QStringLiteral("internetField"), FInternetFields);
  // Addresses have several text parts instead of one value, so WriteFields does not fit them. The
  // type is written even when 0, the text parts only when not blank.
  if (!FAddresses.empty())
  {
    TXMLNode& list = AddValue(element, QStringLiteral("addresses"), QString());
    for (const auto& address : FAddresses)
    {
      TXMLNode& one = AddValue(list, QStringLiteral("address"), QString());
      AddValue(one, QStringLiteral("type"), address->FieldType);
      AddText(one, QStringLiteral("street"), address->Street);
      AddText(one, QStringLiteral("city"), address->City);
      AddText(one, QStringLiteral("state"), address->State);
      AddText(one, QStringLiteral("zip"), address->ZIP);
      AddText(one, QStringLiteral("country"), address->Country);
    }
  }
  WriteAdditionalFields(element);
  if (!FAttachmentIDs.isEmpty())
    AddValue(element, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
  AddText(element, QStringLiteral("tags"), FTags);
  return element;
}

void TAnSZELKContact::FromXML(TXMLNode& Element)
{
  // The lists must be emptied first because reading appends: a contact with two phones read twice
  // would otherwise end up with four. The plain fields are reset for a similar reason, as a child
  // absent from the element would leave the old value standing.
  FPhones.clear();
  FInternetFields.clear();
  FAddresses.clear();
  FAdditionalFields.clear();
  ReadID(-1);
  SetIndex(0);
  FFirstName.clear();
  FLastName.clear();
  FMiddleName.clear();
  FNickName.clear();
  FCompany.clear();
  FNotes.clear();
  FThumbnail.clear();
  FAttachmentIDs.clear();
  FTags.clear();
  SetStored(true);
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"firstName")
      FFirstName = text;
    else if (name == u"lastName")
      FLastName = text;
    else if (name == u"middleName")
      FMiddleName = text;
    else if (name == u"nickName")
      FNickName = text;
    else if (name == u"company")
      FCompany = text;
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(text);
    else if (name == u"thumbnail")
      FThumbnail = AnSValues::ReadPicture(text);
    else if (name == u"phones")
      ReadFields(*child, QStringLiteral("phone"), [this]() -> TAnSZELKField& { return NewPhone(); });
    else if (name == u"internetFields")
      ReadFields(*child, QStringLiteral("internetField"), [this]() -> TAnSZELKField& { return NewInternetField(); });
    else if (name == u"additionalFields")
      ReadAdditionalFields(*child);
    else if (name == u"addresses")
      for (const auto& one : child->ChildNodes())
      {
        // Tested before NewAddress, so a foreign node in the list does not leave an empty address
        // behind.
        if (one->NodeName() != u"address")
          continue;
        TAnSZELKAddressField& address = NewAddress();
        for (const auto& part : one->ChildNodes())
        {
          // Parts may come in any order; one that is absent keeps the default of a new address, 0
          // for the type and empty text for the rest.
          const QString partName = part->NodeName(), value = part->Text();
          if (partName == u"type")
            address.FieldType = AnSValues::ToInt64(value, 0);
          else if (partName == u"street")
            address.Street = AnSValues::ToCRLF(value);
          else if (partName == u"city")
            address.City = value;
          else if (partName == u"state")
            address.State = value;
          else if (partName == u"zip")
            address.ZIP = value;
          else if (partName == u"country")
            address.Country = value;
        }
      }
    else if (name == u"lastChanged")
      SetUpdatedTime(PhoneTime(text, true));
    else if (name == u"attachmentIDs")
      FAttachmentIDs = AnSValues::SplitIDs(text);
    else if (name == u"tags")
      FTags = text;
  }
}

// DeleteVia receives the batch as a member pointer, the same one the groups use, so contacts and
// groups are sent together.
void TAnSZELKContact::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStoreZELKContacts);
}

void TAnSZELKContact::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStoreZELKContacts);
}
