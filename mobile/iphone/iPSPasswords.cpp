/*
 * Reads password groups and entries from the phone's XML elements and writes them back,
 * deciphering and enciphering their texts with the server's master password on the way. Parents
 * and groups are looked up by id in the server while an element is read, and nothing here returns
 * to them later, so a group should be in the server before the items that name it. Store and
 * Delete flag the item; without Batch they go on to the password push, or, for a deleted item
 * without a phone id, to its removal.
 */
#include "iPSPasswords.h"

#include "foundation/core/Clock.h"
#include "foundation/text/DateUtils.h"
#include "foundation/text/XMLDocument.h"
#include "mobile/iphone/iPhoneServerExt.h"
#include "mobile/protocol/CommandMessage.h"
#include "mobile/protocol/PhoneCipher.h"

namespace
{
// An enciphered field; with Always it is written also when empty.
void AddSecret(TXMLNode& element, const char* name, const QString& value, const QString& masterPassword, bool always)
{
  // Without always an empty value gives no element; FromXML clears its fields first, so the
  // missing element reads back as empty.
  if (always || !value.isEmpty())
    AddValue(element, QString::fromLatin1(name), PhoneCipher::Encrypt(masterPassword, value));
}

}

// Password groups

TiPSPassGroup::TiPSPassGroup(TiPhoneServerExt& Server) : FiPServer(Server)
{
  SetUpdatedTime(Clock::Now());
}

int TiPSPassGroup::GetLevel() const
{
  // A group without a parent gives 0, its child 1, the child's child 2.
  return ChainLevel(this, [](const TiPSPassGroup* group) { return group->FParent; });
}

void TiPSPassGroup::FromXML(TXMLNode& Element)
{
  // An element without parentId must not leave the old parent in place, so everything is reset
  // before reading.
  ResetWireState();
  FTitle.clear();
  FParent = nullptr;
  SetUpdatedTime(Clock::Now());
  const QString master = FiPServer.MasterPassword();
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName();
    if (name == u"recordId")
      SetID(child->Text());
    else if (name == u"updated")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(*child, true)));
    else if (name == u"parentId")
      FParent = FiPServer.PassGroupWithID(child->Text());
    else if (name == u"title")
      FTitle = PhoneCipher::Decrypt(master, child->Text());
  }
  // Only a group named as its own parent is caught here; a longer loop stays and is left to
  // GetLevel.
  if (FParent == this)
    FParent = nullptr;
}

QString TiPSPassGroup::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSPassGroup::WriteXML(TXMLNode& List) const
{
  TXMLNode& element = AddItemElement(List, QStringLiteral("passwordGroup"), ID());
  AddSecret(element, "title", FTitle, FiPServer.MasterPassword(), true);
  if (FParent)
    AddValue(element, QStringLiteral("parentId"), FParent->ID());
  return element;
}

void TiPSPassGroup::Store(bool Batch)
{
  // FlagStored stands first so that it runs with Batch too; behind !Batch it would be skipped.
  if (FlagStored() && !Batch)
    FiPServer.BatchStorePasswords(false);
}

void TiPSPassGroup::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  // A group with a phone id stays in the server here, because its deletion has to travel in the
  // push.
  if (!ID().isEmpty())
  {
    FiPServer.BatchStorePasswords(false);
    return;
  }
  // Deleting an entry can shrink the list, so the walk runs downwards and tests the index again:
  // if five entries become two at i = 4, the indexes 3 and 2 are passed over.
  for (int i = FiPServer.PasswordsCount() - 1; i >= 0; --i)
    if (i < FiPServer.PasswordsCount() && FiPServer.GetPassword(i)->Group() == this)
      FiPServer.GetPassword(i)->Delete(false);
  FiPServer.RemovePassGroup(this);
}

// Password entries

TiPSPassword::TiPSPassword(TiPhoneServerExt& Server) : FiPServer(Server)
{
  SetUpdatedTime(Clock::Now());
}

void TiPSPassword::FromXML(TXMLNode& Element)
{
  ResetWireState();
  FTitle.clear();
  FNotes.clear();
  FPassword.clear();
  FURL.clear();
  FUsername.clear();
  FGroup = nullptr;
  SetUpdatedTime(Clock::Now());
  const QString master = FiPServer.MasterPassword();
  for (const auto& child : Element.ChildNodes())
  {
    const QString name = child->NodeName();
    if (name == u"recordId")
      SetID(child->Text());
    else if (name == u"updated")
      SetUpdatedTime(FiPServer.PhoneTimeToLocal(ReadTimeStamp(*child, true)));
    else if (name == u"groupId")
      FGroup = FiPServer.PassGroupWithID(child->Text());
    else if (name == u"title")
      FTitle = PhoneCipher::Decrypt(master, child->Text());
    else if (name == u"password")
      FPassword = PhoneCipher::Decrypt(master, child->Text());
    else if (name == u"username")
      FUsername = PhoneCipher::Decrypt(master, child->Text());
    else if (name == u"url")
      FURL = PhoneCipher::Decrypt(master, child->Text());
    else if (name == u"notes")
      FNotes = PhoneCipher::Decrypt(master, child->Text());
  }
}

QString TiPSPassword::GetXML() const
{
  return WireItemXML(*this);
}

TXMLNode& TiPSPassword::WriteXML(TXMLNode& List) const
{
  const QString master = FiPServer.MasterPassword();
  TXMLNode& element = AddItemElement(List, QStringLiteral("password"), ID());
  AddSecret(element, "title", FTitle, master, true);
  if (FGroup)
    AddValue(element, QStringLiteral("groupId"), FGroup->ID());
  // These four are left out when empty, while the title is written in any case.
  AddSecret(element, "notes", FNotes, master, false);
  AddSecret(element, "password", FPassword, master, false);
  AddSecret(element, "username", FUsername, master, false);
  AddSecret(element, "url", FURL, master, false);
  return element;
}

void TiPSPassword::Store(bool Batch)
{
  if (FlagStored() && !Batch)
    FiPServer.BatchStorePasswords(false);
}

void TiPSPassword::Delete(bool Batch)
{
  FlagDeleted();
  if (Batch)
    return;
  if (!ID().isEmpty())
    FiPServer.BatchStorePasswords(false);
  else
    FiPServer.RemovePassword(this);
}
