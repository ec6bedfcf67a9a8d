/*
 * Answers whether a contact has a phone, an e-mail or an address by testing its trimmed field
 * values, type by type.
 */
#include "model/types/ContactContents.h"

#include "foundation/text/URLScan.h"
#include "model/types/ContactList.h"

#include <functional>

namespace
{
bool AnyValue(TContact& Contact, TFieldType Type, const std::function<bool(const QString&)>& Counts)
{
  const TContactFieldList& Fields = Contact.GetContactList()->GetFields();
  // The fields in use come first in the definitions, so the same index names the definition and
  // the contact's value.
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (Fields.Items(i)->GetType() == Type && Counts(Contact.GetField(i).trimmed()))
      return true;
  return false;
}

bool NotEmpty(const QString& Value)
{
  return !Value.isEmpty();
}
}

bool HasPhone(TContact& Contact)
{
  return AnyValue(Contact, ftPhone, NotEmpty);
}

bool HasEMail(TContact& Contact)
{
  return AnyValue(Contact, ftInternet, [](const QString& Value) { return IsEmailOrWName(Value); });
}

bool HasAddress(TContact& Contact)
{
  return AnyValue(Contact, ftAddress, NotEmpty);
}
