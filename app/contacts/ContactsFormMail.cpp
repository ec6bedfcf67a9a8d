#include "app/contacts/ContactsForm.h"

#include "foundation/text/URLScan.h"
#include "model/items/ItemUtils.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "services/sendmail/SendMail.h"

// Writing e-mail to the selected contacts: the addresses of one e-mail field of each.

namespace
{
// One recipient as the compose window and the desktop's mail program read a list of them: the
// name always quoted, so that a name holding a comma ("Doe, John") stays one recipient.
QString RecipientText(const QString& Name, const QString& Address)
{
  const QString Trimmed = Name.trimmed();
  if (Trimmed.isEmpty())
    return Address;
  QString Quoted = Trimmed;
  Quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  return QStringLiteral("\"%1\" <%2>").arg(Quoted, Address.trimmed());
}
}

QList<TContact*> TContactsForm::SelectedContactsForMail() const
{
  QList<TContact*> Selected;
  for (const QString& ID : SplitIDs(GetContactsSelection(false)))
    if (auto* Contact = static_cast<TContact*>(ShownContactList().FindItem(ID.toLongLong())))
      Selected << Contact;
  return Selected;
}

QList<int32_t> TContactsForm::EmailFieldIDsInSelection() const
{
  QList<int32_t> IDs;
  const TContactFieldList& Fields = ShownContactList().GetFields();
  for (TContact* Contact : SelectedContactsForMail())
    for (int I = 0; I < Fields.EnabledCount(); ++I)
    {
      const TContactField& Field = *Fields.Items(I);
      if (Field.GetType() == ftInternet && !IDs.contains(Field.GetidField()) &&
          IsEmail(Contact->GetFieldByID(Field.GetidField()).trimmed()))
        IDs << Field.GetidField();
    }
  return IDs;
}

QString TContactsForm::GetSelectedContactsEmails(int32_t idField) const
{
  QStringList Entries;
  const TContactFieldList& Fields = ShownContactList().GetFields();
  if (Fields.IndexOfField(idField, true) < 0)
    return QString();
  for (TContact* Contact : SelectedContactsForMail())
  {
    const QString Address = Contact->GetFieldByID(idField).trimmed();
    if (IsEmail(Address))
      Entries << RecipientText(Contact->FSubject, Address);
  }
  return Entries.join(QStringLiteral(", "));
}

void TContactsForm::SendEmailToField(int32_t idField)
{
  const QString Recipients = GetSelectedContactsEmails(idField);
  if (!Recipients.isEmpty())
    SendMail(&FDB, QString(), QString(), Recipients, 0);
}

void TContactsForm::SendEmailMIClick()
{
  // With addresses in several e-mail fields the user chooses the field from the sub-menu.
  const QList<int32_t> IDs = EmailFieldIDsInSelection();
  if (IDs.size() == 1)
    SendEmailToField(IDs.first());
}
