#include "ContactsFormFixture.h"

#include "ShellOpenRecorder.h"
#include "app/contacts/ContactUndoKinds.h"
#include "model/items/TagStore.h"
#include "model/items/UndoStack.h"
#include "model/types/ContactField.h"

#include <QAction>
#include <QMenu>

// The contacts list's menu: which items it shows for the selection, its tag and sharing items
// acting on the writable selected contacts, and its mail, dial and convert items reaching the
// same commands as the Actions menu's.

namespace
{
class ContactsFormContactMenuTest : public ContactsFormTest
{
protected:
  ~ContactsFormContactMenuTest() override
  {
    TContactsForm::ConvertContact = nullptr;
    Params::ResetParams();
  }
  void Popup() { emit Form->ContactPM->aboutToShow(); }
  QList<int32_t> FieldsOfType(uint8_t Type, int Count)
  {
    QList<int32_t> Found;
    TContactList Contacts(DB());
    for (int I = 0; I < Contacts.GetFields().EnabledCount() && Found.size() < Count; ++I)
      if (Contacts.GetFields().Items(I)->GetType() == Type)
        Found << Contacts.GetFields().Items(I)->GetidField();
    return Found;
  }
  void Change(const QString& Name, const std::function<void(TContact&)>& Edit)
  {
    TContactList Contacts(DB());
    Contacts.Load(QString::number(IDs.at(Name)));
    Edit(*Contacts.Items(0));
    Contacts.Items(0)->Store(false);
  }
  TContact* Stored(TContactList& Contacts, const QString& Name)
  {
    Contacts.Load(QString::number(IDs.at(Name)));
    return Contacts.Items(0);
  }
  QStringList StoredTags(const QString& Name)
  {
    TContactList Contacts(DB());
    return ReadTagsText(Stored(Contacts, Name)->GetTags());
  }
  int StoredStatus(const QString& Name)
  {
    TContactList Contacts(DB());
    return Stored(Contacts, Name)->GetStatus();
  }
  QAction* TagItem(const QString& Tag)
  {
    emit Form->TagsMI->aboutToShow();
    for (QAction* Item : Form->TagsMI->actions())
      if (Item->text() == Tag)
        return Item;
    return nullptr;
  }
  void Add(const QStringList& Names)
  {
    for (const QString& Name : Names)
      AddContact(Name);
  }
};
}

TEST_F(ContactsFormContactMenuTest, ItsItemsShowForTheSelectionTheyCanActOn)
{
  const QList<int32_t> Mail = FieldsOfType(ftInternet, 2);
  const QList<int32_t> Phone = FieldsOfType(ftPhone, 1);
  ASSERT_EQ(Mail.size(), 2);
  ASSERT_EQ(Phone.size(), 1);
  Add({"Ann", "Bo", "Locked"});
  Change("Ann", [&](TContact& C) {
    C.SetFieldByID(Mail[0], "ann@x.org");
    C.SetFieldByID(Phone[0], "555 100");
  });
  Change("Bo", [&](TContact& C) { C.SetFieldByID(Mail[1], "bo@y.org"); });
  Change("Locked", [](TContact& C) { C.SetStatusReadOnly(true); });
  // Active, so that the list has the keyboard the send command waits for.
  OpenActive();
  ContactsActive();
  const struct
  {
    QStringList Rows;
    bool Shares, Dial, Properties, SendCommand, SendSubMenu;
  } Cases[] = {
    {{"Ann"}, true, true, true, true, false},
    // Read-only: no sharing or tags; no number, nothing to dial; no address, the command is
    // there but disabled.
    {{"Locked"}, false, false, true, true, false},
    // Two contacts: no properties; their addresses in two fields make the sub-menu.
    {{"Ann", "Bo"}, true, true, false, false, true},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Rows.join(u'+').toStdString());
    SelectNames(Case.Rows);
    Popup();
    EXPECT_EQ(Form->StatusMI->menuAction()->isVisible(), Case.Shares);
    EXPECT_EQ(Form->TagsMI->menuAction()->isVisible(), Case.Shares);
    EXPECT_EQ(Form->DialSMI->menuAction()->isVisible(), Case.Dial);
    EXPECT_EQ(Form->PropMI->isVisible(), Case.Properties);
    EXPECT_EQ(Form->SendMailMMI->isVisible(), Case.SendCommand);
    EXPECT_EQ(Form->SendMailSMI->menuAction()->isVisible(), Case.SendSubMenu);
    EXPECT_FALSE(Form->ConvertToSMI->menuAction()->isVisible());
  }
  SelectNames({"Locked"});
  Popup();
  EXPECT_FALSE(Form->SendMailMMI->isEnabled());

  // Converting shows while a module it makes items for is on, with only that module's item.
  Params::Options.EnabledModules[Params::mNotes] = true;
  SelectNames({"Ann"});
  Popup();
  ASSERT_TRUE(Form->ConvertToSMI->menuAction()->isVisible());
  EXPECT_TRUE(Form->ConvertToSMI->menuAction()->isEnabled());
  QStringList Shown;
  for (QAction* Item : Form->ConvertToSMI->actions())
    if (Item->isVisible())
      Shown << Item->objectName();
  EXPECT_EQ(Shown, QStringList{"ConvertToNotePMI"});
}

TEST_F(ContactsFormContactMenuTest, ATagItemAddsOrRemovesItsTagOnTheWritableSelectionAndRemoveAllClearsIt)
{
  Add({"Ann", "Bo", "Locked", "Apart"});
  Change("Ann", [](TContact& C) { C.SetTags("red"); });
  Change("Apart", [](TContact& C) { C.SetTags("red"); });
  Change("Locked", [](TContact& C) { C.SetStatusReadOnly(true); });
  Open();
  ContactsActive();
  SelectNames({"Ann", "Bo", "Locked"});
  Popup();
  // Not every selected contact carries "red": unticked, and a click adds it to the writable ones.
  QAction* Red = TagItem("red");
  ASSERT_NE(Red, nullptr);
  EXPECT_FALSE(Red->isChecked());
  Red->trigger();
  EXPECT_EQ(StoredTags("Ann"), QStringList{"red"});
  EXPECT_EQ(StoredTags("Bo"), QStringList{"red"});
  EXPECT_TRUE(StoredTags("Locked").isEmpty());
  // Both writable ones carry it now: ticked, and a click takes it from both.
  Red = TagItem("red");
  ASSERT_NE(Red, nullptr);
  EXPECT_TRUE(Red->isChecked());
  Red->trigger();
  EXPECT_TRUE(StoredTags("Ann").isEmpty());
  EXPECT_TRUE(StoredTags("Bo").isEmpty());

  TagItem("red")->trigger();
  ASSERT_EQ(StoredTags("Bo"), QStringList{"red"});
  SelectNames({"Ann"});
  Form->TagsRemoveAllMIClick();
  EXPECT_TRUE(StoredTags("Ann").isEmpty());
  // Contacts not selected keep their tags.
  EXPECT_EQ(StoredTags("Bo"), QStringList{"red"});
  EXPECT_EQ(StoredTags("Apart"), QStringList{"red"});
}

TEST_F(ContactsFormContactMenuTest, ASharingChoiceIsStoredForTheWritableSelectionAndCanBeUndone)
{
  RegisterContactUndoKinds();
  Add({"Ann", "Bo", "Locked"});
  Change("Locked", [](TContact& C) { C.SetStatusReadOnly(true); });
  Open();
  ContactsActive();
  SelectNames({"Ann", "Bo", "Locked"});
  Popup();
  const QList<QAction*> Items = Form->StatusMI->actions();
  ASSERT_GE(Items.size(), 2);
  EXPECT_TRUE(Items[0]->isChecked());
  Items[1]->trigger();
  EXPECT_EQ(StoredStatus("Ann"), 1);
  EXPECT_EQ(StoredStatus("Bo"), 1);
  EXPECT_NE(StoredStatus("Locked"), 1);
  Popup();
  EXPECT_TRUE(Form->StatusMI->actions()[1]->isChecked());
  ASSERT_NE(Form->GetUndoStack(), nullptr);
  Form->GetUndoStack()->Undo();
  EXPECT_EQ(StoredStatus("Ann"), 0);
  EXPECT_EQ(StoredStatus("Bo"), 0);
}

TEST_F(ContactsFormContactMenuTest, ItsDialAndConvertItemsReachTheirCommandsAndTheListOpensIt)
{
  const QList<int32_t> Phone = FieldsOfType(ftPhone, 1);
  ASSERT_EQ(Phone.size(), 1);
  Add({"Ann"});
  Change("Ann", [&](TContact& C) { C.SetFieldByID(Phone[0], "+49 30 1234"); });
  Params::Options.EnabledModules[Params::mToDo] = true;
  QList<int> Made;
  TContactsForm::ConvertContact = [&Made](int Type, const QString&, const QString&, TAttachmentList*, bool,
                                          TContact&) {
    Made << Type;
    return true;
  };
  Open();
  ContactsActive();
  SelectNames({"Ann"});
  Popup();
  emit Form->DialSMI->aboutToShow();
  ASSERT_EQ(Form->DialSMI->actions().size(), 1);
  TShellOpenRecorder Opened;
  Form->DialSMI->actions().at(0)->trigger();
  EXPECT_EQ(Opened.Names, QStringList{"tel:+49 30 1234"});
  Form->findChild<QAction*>("ConvertToTaskPMI")->trigger();
  EXPECT_EQ(Made, QList<int>{int(itToDo)});

  // The list asks for its menu (a right click, the Menu key): the contact menu opens.
  emit Form->ContactsVT->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(Form->ContactPM->isVisible());
  Form->ContactPM->close();
}
