#include "ContactsFormFixture.h"
#include "model/mail/MailAccount.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactField.h"
#include "services/sendmail/SendMail.h"

// E-mail to the selected contacts: the e-mail fields their addresses are in, and one field's
// addresses handed to the compose window as recipients that stay whole.
namespace
{
class ContactsFormMailTest : public ContactsFormTest
{
protected:
  ~ContactsFormMailTest() override { SetComposeMail(nullptr); }
  // Two enabled e-mail fields of the contact list.
  QList<int32_t> EmailFields()
  {
    QList<int32_t> IDs;
    TContactList Contacts(DB());
    for (int I = 0; I < Contacts.GetFields().EnabledCount() && IDs.size() < 2; ++I)
      if (Contacts.GetFields().Items(I)->GetType() == ftInternet)
        IDs << Contacts.GetFields().Items(I)->GetidField();
    return IDs;
  }
  void SetValue(const QString& Name, int32_t idField, const QString& Value)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at(Name)));
    Contacts.Items(0)->SetFieldByID(idField, Value);
    Contacts.Items(0)->Store(false);
  }
};
}

TEST_F(ContactsFormMailTest, OneFieldsAddressesReachTheComposeWindowAsWholeRecipients)
{
  const QList<int32_t> Fields = EmailFields();
  ASSERT_EQ(Fields.size(), 2);
  AddContact("Doe, John");
  AddContact("Bo");
  AddContact("Cy");
  AddContact("Di");
  SetValue("Doe, John", Fields[0], "j@x.org");
  SetValue("Bo", Fields[0], "b@y.org");
  SetValue("Cy", Fields[0], "no address here");
  SetValue("Di", Fields[1], "d@z.org");
  // Mail switched on with an account: the message goes to the program's compose window.
  const Params::TScopedAllItemsEnabled MailOn;
  {
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->GetDefIdentity()->SetEmail("me@example.com");
    Account->Store(false);
    Account->GetIdentities().Store(false);
  }
  Open();
  ContactsActive();
  QStringList Sent;
  SetComposeMail([&](const QString&, const QString&, bool, const QString& Recipients, TAttachmentList*, int64_t) {
    Sent << Recipients;
  });

  // Two fields hold addresses: the command leaves the choice to the sub-menu.
  SelectNames({"Doe, John", "Bo", "Cy", "Di"});
  EXPECT_EQ(Form->EmailFieldIDsInSelection(), Fields);
  Form->SendEmailMIClick();
  EXPECT_TRUE(Sent.isEmpty());

  // One field: written to at once; a value that is no address and a contact without one are
  // left out, and a name with a comma stays one recipient.
  SelectNames({"Doe, John", "Bo", "Cy"});
  EXPECT_EQ(Form->EmailFieldIDsInSelection(), QList<int32_t>{Fields[0]});
  Form->SendEmailMIClick();
  ASSERT_EQ(Sent.size(), 1);
  const QList<TMailAddress> Recipients = ParseMailAddresses(Sent.first());
  ASSERT_EQ(Recipients.size(), 2) << Sent.first().toStdString();
  QStringList Names;
  for (const TMailAddress& Recipient : Recipients)
    Names << Recipient.Name + " <" + Recipient.Address + ">";
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"Bo <b@y.org>", "Doe, John <j@x.org>"}));

  // Nothing is sent for a selection without addresses in the field.
  SelectNames({"Cy"});
  Form->SendEmailToField(Fields[0]);
  EXPECT_EQ(Sent.size(), 1);
}
