/*
 * Builds the phone's XML elements for password entries and their groups, and fills the objects
 * from such elements again. Which entry belongs to which group is held only in the groups' id
 * lists, so an entry searches those lists to learn its groups and joins or leaves one through
 * SetPasswordIDs, which flags the group. Reading starts from defaults, so a missing title, id list
 * or secret comes out empty and not with an older value.
 */
#include "AnSPasswords.h"

#include "foundation/text/XMLDocument.h"
#include "mobile/android/AnSValues.h"
#include "mobile/android/AndroidServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"
#include "mobile/protocol/WireItem.h"

// Groups

void TAnSPassGroup::SetPasswordIDs(const QStringList& Value)
{
  // The comparison minds order: going from 1,2 to 2,1 is a change and flags the group, while
  // setting the same list again leaves the flag as it was.
  if (Value == FPasswordIDs)
    return;
  FPasswordIDs = Value;
  SetUpdated(true);
}

TAnSPassGroup* TAnSPassGroup::GetParent() const
{
  if (FParentID == 0)
    return nullptr;
  return FAnServer.PassGroupWithID(FParentID);
}

int TAnSPassGroup::GetLevel() const
{
  return ChainLevel(this, [](const TAnSPassGroup* group) { return group->GetParent(); });
}

TXMLNode& TAnSPassGroup::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  TXMLNode& element = BeginElement(List, QStringLiteral("group"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("name"), AnSValues::FilterString(Title()));
  if (FParentID != 0)
    AddValue(element, QStringLiteral("parentId"), FParentID);
  // Added even for an empty list, so a group that has lost its last entry still carries the
  // element.
  AddValue(element, QStringLiteral("passwordIDs"), FPasswordIDs.join(u','));
  return element;
}

void TAnSPassGroup::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FParentID = 0;
  FPasswordIDs.clear();
  SetStored(true);
  // Children may come in any order. The ids are assigned straight to the field, since
  // SetPasswordIDs would flag the group for what the phone itself sent.
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"name")
      SetTitle(text);
    else if (name == u"passwordIDs")
      FPasswordIDs = AnSValues::SplitIDs(text);
    else if (name == u"parentId")
      FParentID = AnSValues::ToInt64(text, 0);
    else if (name == u"lastModified")
      SetUpdatedTime(PhoneTime(text, false));
  }
  // Stands after the setters, so the group ends up unflagged whichever of them ran.
  SetUpdated(false);
}

void TAnSPassGroup::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}

void TAnSPassGroup::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}

// Entries

void TAnSPassword::AddToGroup(TAnSPassGroup& Group)
{
  // Ids are compared as decimal text, the form the group keeps. Entry 42 turns the list 7 into
  // 7,42; a second call finds it and neither doubles the id nor flags the group.
  const QString id = QString::number(ID());
  if (!Group.FPasswordIDs.contains(id))
    Group.SetPasswordIDs(Group.FPasswordIDs + QStringList{id});
}

bool TAnSPassword::IsInGroup(const TAnSPassGroup& Group) const
{
  return Group.FPasswordIDs.contains(QString::number(ID()));
}

int TAnSPassword::GroupsCount() const
{
  int count = 0;
  for (int i = 0; i < FAnServer.PassGroupsCount(); ++i)
    if (IsInGroup(*FAnServer.GetPassGroup(i)))
      ++count;
  return count;
}

void TAnSPassword::RemoveFromAllGroups()
{
  const QString id = QString::number(ID());
  for (int i = 0; i < FAnServer.PassGroupsCount(); ++i)
  {
    TAnSPassGroup& group = *FAnServer.GetPassGroup(i);
    if (group.FPasswordIDs.contains(id))
    {
      // The id is removed from a copy, because SetPasswordIDs compares with the list in place:
      // changed directly, both would be equal and the group would not be flagged. Groups without
      // the entry are left alone.
      QStringList ids = group.FPasswordIDs;
      ids.removeAll(id);
      group.SetPasswordIDs(ids);
    }
  }
}

TXMLNode& TAnSPassword::GetXMLDoc(TXMLNode& List, int Operation, int64_t OpNum) const
{
  const QString master = FAnServer.MasterPassword();
  TXMLNode& element = BeginElement(List, QStringLiteral("password"), Operation, OpNum);
  AddValue(element, QStringLiteral("index"), Index());
  AddValue(element, QStringLiteral("title"), AnSValues::FilterString(Title()));
  const std::pair<const char*, const QString*> secrets[] = {
    {"username", &FUsername}, {"password", &FPassword}, {"url", &FURL}, {"notes", &FNotes}};
  // A value of spaces alone is left out, and FromXML takes a missing one as empty. Any other is
  // enciphered untrimmed, so spaces around a password are kept.
  for (const auto& [name, value] : secrets)
    if (!value->trimmed().isEmpty())
      AddValue(element, QString::fromLatin1(name), PhoneCipher::Encrypt(master, *value));
  WriteAdditionalFields(element);
  if (!FAttachmentIDs.isEmpty())
    AddValue(element, QStringLiteral("attachmentIDs"), FAttachmentIDs.join(u','));
  if (!FTags.trimmed().isEmpty())
    AddValue(element, QStringLiteral("tags"), FTags);
  return element;
}

void TAnSPassword::FromXML(TXMLNode& Element)
{
  ReadID(-1);
  SetIndex(0);
  SetTitle(QString());
  FUsername.clear();
  FPassword.clear();
  FURL.clear();
  FNotes.clear();
  FAdditionalFields.clear();
  FAttachmentIDs.clear();
  FTags.clear();
  SetStored(true);
  const QString master = FAnServer.MasterPassword();
  // Secrets are deciphered with the master password GetXMLDoc enciphers with. The notes' line ends
  // can be converted only after that, on the clear text.
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName(), text = child->Text();
    if (name == u"id")
      ReadID(AnSValues::ToInt64(text, -1));
    else if (name == u"index")
      SetIndex(static_cast<int32_t>(AnSValues::ToInt64(text, 0)));
    else if (name == u"title")
      SetTitle(text.trimmed());
    else if (name == u"username")
      FUsername = PhoneCipher::Decrypt(master, text);
    else if (name == u"password")
      FPassword = PhoneCipher::Decrypt(master, text);
    else if (name == u"url")
      FURL = PhoneCipher::Decrypt(master, text);
    else if (name == u"notes")
      FNotes = AnSValues::ToCRLF(PhoneCipher::Decrypt(master, text));
    else if (name == u"lastModified")
      SetUpdatedTime(PhoneTime(text, false));
    else if (name == u"attachmentIDs")
      FAttachmentIDs = AnSValues::SplitIDs(text);
    else if (name == u"tags")
      FTags = text;
    else if (name == u"additionalFields")
      ReadAdditionalFields(*child);
  }
}

void TAnSPassword::Delete(bool Batch)
{
  DeleteVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}

void TAnSPassword::Store(bool Batch)
{
  StoreVia(Batch, &TAndroidServerExt::BatchStorePasswords);
}
