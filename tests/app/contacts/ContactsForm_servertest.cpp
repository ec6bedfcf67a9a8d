#include "app/contacts/ContactsForm.h"

#include <gtest/gtest.h>

#include "ContactsServerFixture.h"
#include "foundation/settings/LangStr.h"
#include "model/items/ItemAccess.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"

// The contacts list on a vault the Firebird server serves to two users: the status column names
// who may read a contact, the created and last-changed columns who made and changed it.
namespace
{
constexpr int MeText = 179;
constexpr int AllUsersText = 3404;

class ContactsFormServerTest : public TContactsServerSuite
{
protected:
  void SetUp() override
  {
    TContactsServerSuite::SetUp();
    OpenServed("insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,FullAccess,UserActive,FullName) "
               "values ('USER2',2,2,2,0,1,'Second User');\n"
               "commit;\n");
  }
};
}

TEST_F(ContactsFormServerTest, TheListNamesTheReadersTheCreatorAndTheLastEditor)
{
  TContactList Contacts(DB());
  const auto NewContact = [&](const QString& Name) {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(1, Name);
    Contact->Store(false);
    return Contact;
  };
  TContact* Public = NewContact("Ann");
  TContact* Shared = NewContact("Bob");
  Shared->SetAccess(2);
  Shared->Store(false);
  TContact* Private = NewContact("Cy");
  Private->SetStatus(isPrivate);
  Private->Store(false);

  TContactsForm Form(DB());
  struct TCase
  {
    TContact* Contact;
    QString Readers;
  };
  const TCase Cases[] = {
    {Public, GetLangStr(AllUsersText)},
    {Shared, QStringLiteral("Second User")},
    {Private, QString()},
  };
  for (const TCase& Case : Cases)
  {
    const QString Name = Case.Contact->GetFieldByID(1);
    EXPECT_EQ(Form.UserNames(*Case.Contact, TContactView::StatusField), Case.Readers) << Name.toStdString();
    EXPECT_EQ(Form.UserNames(*Case.Contact, TContactView::CreatedField), GetLangStr(MeText)) << Name.toStdString();
    EXPECT_EQ(Form.UserNames(*Case.Contact, TContactView::LastChangedField), GetLangStr(MeText))
      << Name.toStdString();
  }
  // Shared with everybody in the list, the status column reads the readers again.
  Shared->SetStatus(isPublic);
  Shared->Store(false);
  EXPECT_EQ(Form.UserNames(*Shared, TContactView::StatusField), GetLangStr(AllUsersText));
  // Other columns name nobody.
  EXPECT_TRUE(Form.UserNames(*Public, 1).isEmpty());
}
