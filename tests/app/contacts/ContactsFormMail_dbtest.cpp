#include "ContactsFormFixture.h"
#include "ShellOpenRecorder.h"
#include "TestSupport.h"
#include "TestPrompt.h"
#include "model/items/Attachment.h"
#include "model/mail/MailAccount.h"
#include "model/mail/mime/MailAddress.h"
#include "model/types/ContactField.h"
#include "services/sendmail/SendMail.h"

#include <QAction>
#include <QMenu>
#include <QProcess>

// E-mail to the selected contacts: the e-mail fields their addresses are in, and one field's
// addresses handed to the compose window as recipients that stay whole; the Actions menu's
// mail, dial and convert items; the contacts sent as vCard files and made into other items.
namespace
{
class ContactsFormMailTest : public ContactsFormTest
{
protected:
  ~ContactsFormMailTest() override
  {
    SetComposeMail(nullptr);
    TContactsForm::ConvertContact = nullptr;
    Params::ResetParams();
  }
  // The first enabled fields of a kind of the contact list.
  QList<int32_t> FieldsOfType(uint8_t Type, int Count = 2)
  {
    QList<int32_t> IDs;
    TContactList Contacts(DB());
    for (int I = 0; I < Contacts.GetFields().EnabledCount() && IDs.size() < Count; ++I)
      if (Contacts.GetFields().Items(I)->GetType() == Type)
        IDs << Contacts.GetFields().Items(I)->GetidField();
    return IDs;
  }
  QList<int32_t> EmailFields() { return FieldsOfType(ftInternet); }
  QString FieldName(int32_t idField)
  {
    TContactList Contacts(DB());
    return Contacts.GetFields().Items(Contacts.GetFields().IndexOfField(idField, true))->GetName();
  }
  // The Actions menu opened: its items follow the selection.
  void PopupActions() { emit Form->ActionsMI->aboutToShow(); }
  QStringList ItemTexts(QMenu* Menu)
  {
    emit Menu->aboutToShow();
    QStringList Texts;
    for (QAction* Item : Menu->actions())
      Texts << Item->text();
    return Texts;
  }
  // Mail switched on with an account: messages go to the program's compose window.
  void AddMailAccount()
  {
    TMailAccountList Accounts(DB());
    TMailAccount* Account = Accounts.AddNew();
    Account->GetDefIdentity()->SetEmail("me@example.com");
    Account->Store(false);
    Account->GetIdentities().Store(false);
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
  AddMailAccount();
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

TEST_F(ContactsFormMailTest, TheActionsMenuOffersTheSendCommandOrASubMenuOfTheSelectionsEmailFields)
{
  const QList<int32_t> Fields = EmailFields();
  ASSERT_EQ(Fields.size(), 2);
  AddContact("Ann");
  AddContact("Bo");
  AddContact("Cy");
  SetValue("Ann", Fields[0], "ann@x.org");
  SetValue("Bo", Fields[1], "bo@y.org");
  SetValue("Cy", Fields[0], "no address");
  OpenActive();
  ContactsActive();
  const QString First = FieldName(Fields[0]);
  const QString Second = FieldName(Fields[1]);
  struct TCase
  {
    QStringList Selected;
    bool CommandShown;
    bool CommandEnabled;
    QStringList SubMenu;  // shown when not empty
  };
  const TCase Cases[] = {
    {{"Ann"}, true, true, {}},
    {{"Ann", "Cy"}, true, true, {}},
    {{"Cy"}, true, false, {}},
    {{"Ann", "Bo"}, false, false, {First, Second}},
  };
  for (const TCase& Case : Cases)
  {
    SCOPED_TRACE(Case.Selected.join(u',').toStdString());
    SelectNames(Case.Selected);
    PopupActions();
    EXPECT_EQ(Form->SendEmailMI->isVisible(), Case.CommandShown);
    EXPECT_EQ(Form->SendEmailMI->isEnabled(), Case.CommandEnabled);
    EXPECT_EQ(Form->SendMailASMI->menuAction()->isVisible(), !Case.SubMenu.isEmpty());
    if (!Case.SubMenu.isEmpty())
    {
      EXPECT_EQ(ItemTexts(Form->SendMailASMI), Case.SubMenu);
    }
  }

  // The keyboard in the find box: the command waits for the list.
  SelectNames({"Ann"});
  Form->FindCB->setFocus();
  PopupActions();
  EXPECT_FALSE(Form->SendEmailMI->isEnabled());
  EXPECT_TRUE(Form->SendEmailMI->isVisible());
}

TEST_F(ContactsFormMailTest, TheSubMenuOfOneContactNamesItsAddressesAndWritesToTheChosenField)
{
  const QList<int32_t> Fields = EmailFields();
  ASSERT_EQ(Fields.size(), 2);
  AddContact("Ann");
  SetValue("Ann", Fields[0], "ann@x.org");
  SetValue("Ann", Fields[1], "a&b@y.org");
  const Params::TScopedAllItemsEnabled MailOn;
  AddMailAccount();
  Open();
  ContactsActive();
  SelectNames({"Ann"});
  PopupActions();
  // "&" is shown, not taken for an accelerator.
  const QStringList Texts = ItemTexts(Form->SendMailASMI);
  EXPECT_EQ(Texts, (QStringList{FieldName(Fields[0]) + ": ann@x.org", FieldName(Fields[1]) + ": a&&b@y.org"}));
  QStringList Sent;
  SetComposeMail([&](const QString&, const QString&, bool, const QString& Recipients, TAttachmentList*, int64_t) {
    Sent << Recipients;
  });
  Form->SendMailASMI->actions().at(1)->trigger();
  ASSERT_EQ(Sent.size(), 1);
  const QList<TMailAddress> Recipients = ParseMailAddresses(Sent.first());
  ASSERT_EQ(Recipients.size(), 1);
  EXPECT_EQ(Recipients[0].Address, "a&b@y.org");
}

TEST_F(ContactsFormMailTest, ContactsSentAsVCardsBecomeOneFileEachThatAnotherReaderReads)
{
  AddContact("Ann");
  AddContact("Bo");
  AddContact("Cy");
  const Params::TScopedAllItemsEnabled MailOn;
  AddMailAccount();
  Open();
  ContactsActive();
  struct TMessage
  {
    QString Subject;
    bool RecipientsGiven = true;
    QStringList Names;
    QList<QByteArray> Files;
  };
  QList<TMessage> Sent;
  SetComposeMail([&](const QString& Subject, const QString&, bool RecipientsGiven, const QString&,
                     TAttachmentList* Attachments, int64_t) {
    TMessage Message{Subject, RecipientsGiven, {}, {}};
    for (int I = 0; Attachments && I < Attachments->Count(); ++I)
    {
      Message.Names << (*Attachments)[I]->GetFileName();
      Message.Files << (*Attachments)[I]->GetDataStream().data();
    }
    Sent << Message;
  });

  SelectNames({"Ann", "Bo", "Cy"});
  PopupActions();
  ASSERT_TRUE(Form->SendViaMailMI->isEnabled());
  Form->SendViaMailMI->trigger();
  ASSERT_EQ(Sent.size(), 1);
  EXPECT_EQ(Sent[0].Subject, "");
  EXPECT_FALSE(Sent[0].RecipientsGiven);
  QStringList Names = Sent[0].Names;
  Names.sort();
  EXPECT_EQ(Names, (QStringList{"Ann.vcf", "Bo.vcf", "Cy.vcf"}));
  // python3-vobject reads each file with the name it is called by.
  TempDir Dir;
  QStringList Paths;
  for (int I = 0; I < Sent[0].Files.size(); ++I)
  {
    Paths << Dir.File(Sent[0].Names[I]);
    WriteFile(Paths.last(), Sent[0].Files[I]);
  }
  QProcess Python;
  Python.start("/usr/bin/python3", QStringList{"-c",
                                      "import sys, vobject\n"
                                      "for f in sys.argv[1:]:\n"
                                      "    print(f.rsplit('/', 1)[1] + '=' + vobject.readOne(open(f, encoding='utf-8').read()).fn.value)\n"}
                            << Paths);
  ASSERT_TRUE(Python.waitForFinished(30000));
  ASSERT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString();
  QStringList Read = QString::fromUtf8(Python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
  Read.sort();
  EXPECT_EQ(Read, (QStringList{"Ann.vcf=Ann", "Bo.vcf=Bo", "Cy.vcf=Cy"}));

  // One contact: its name is the subject.
  SelectNames({"Bo"});
  Form->SendViaMailMI->trigger();
  ASSERT_EQ(Sent.size(), 2);
  EXPECT_EQ(Sent[1].Subject, "Bo");
  EXPECT_EQ(Sent[1].Names, QStringList{"Bo.vcf"});
}

TEST_F(ContactsFormMailTest, TheDialMenuListsTheFilledPhoneFieldsAndDialsTheChosenNumber)
{
  const QList<int32_t> Phones = FieldsOfType(ftPhone, 3);
  ASSERT_EQ(Phones.size(), 3);
  AddContact("Ann");
  AddContact("Bo");
  SetValue("Ann", Phones[0], "555 100");
  SetValue("Ann", Phones[2], "+49 30 1234");
  Open();
  ContactsActive();

  SelectNames({"Bo"});
  PopupActions();
  EXPECT_FALSE(Form->DialActionsSMI->menuAction()->isVisible());

  SelectNames({"Ann"});
  PopupActions();
  ASSERT_TRUE(Form->DialActionsSMI->menuAction()->isVisible());
  // The empty middle field is left out.
  EXPECT_EQ(ItemTexts(Form->DialActionsSMI),
            (QStringList{FieldName(Phones[0]) + ": 555 100", FieldName(Phones[2]) + ": +49 30 1234"}));
  TShellOpenRecorder Opened;
  Form->DialActionsSMI->actions().at(1)->trigger();
  EXPECT_EQ(Opened.Names, QStringList{"tel:+49 30 1234"});
}

TEST_F(ContactsFormMailTest, ConvertingOneContactOpensItsEditorAndSeveralAreStoredAndCounted)
{
  for (const char* Name : {"Ann", "Bo", "<b>Cy</b>"})
    AddContact(Name);
  Open();
  ContactsActive();
  struct TMade
  {
    int Type;
    QString Title;
    QString Body;
    bool Attachments;
    bool Silent;
  };
  QList<TMade> Made;
  TContactsForm::ConvertContact = [&Made](int Type, const QString& Title, const QString& Body,
                                          TAttachmentList* Attachments, bool Silent, TContact&) {
    Made << TMade{Type, Title, Body, Attachments != nullptr, Silent};
    return true;
  };
  TTestPrompt Prompt;

  // Each command shows only while its module is on.
  SelectNames({"Ann"});
  PopupActions();
  EXPECT_FALSE(Form->ConvertToASMI->menuAction()->isVisible());
  Params::Options.EnabledModules[Params::mToDo] = true;
  Params::Options.EnabledModules[Params::mNotes] = true;
  PopupActions();
  EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isVisible());
  EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isEnabled());
  EXPECT_FALSE(Form->ConvertToAppointmentMI->isVisible());
  EXPECT_TRUE(Form->ConvertToTaskMI->isVisible());
  EXPECT_TRUE(Form->ConvertToNoteMI->isVisible());

  // One contact: its editor opens (not silent), titled with a link back to it; no message.
  Form->ConvertToTaskMI->trigger();
  ASSERT_EQ(Made.size(), 1);
  EXPECT_EQ(Made[0].Type, int(itToDo));
  EXPECT_FALSE(Made[0].Silent);
  EXPECT_FALSE(Made[0].Attachments);
  EXPECT_TRUE(Made[0].Body.isEmpty());
  EXPECT_TRUE(Made[0].Title.startsWith("<a href=\"")) << Made[0].Title.toStdString();
  EXPECT_TRUE(Made[0].Title.endsWith("\">Ann</a>")) << Made[0].Title.toStdString();
  EXPECT_TRUE(Prompt.Messages.isEmpty());

  // Three as notes: stored at once with their text and files, and counted; a name is the
  // link's text, never markup.
  SelectNames({"Ann", "Bo", "<b>Cy</b>"});
  Form->ConvertToNoteMI->trigger();
  ASSERT_EQ(Made.size(), 4);
  for (int I = 1; I < 4; ++I)
  {
    EXPECT_EQ(Made[I].Type, int(itNote));
    EXPECT_TRUE(Made[I].Silent);
    EXPECT_TRUE(Made[I].Attachments);
    EXPECT_FALSE(Made[I].Body.isEmpty());
  }
  QStringList Titles;
  for (int I = 1; I < 4; ++I)
    Titles << Made[I].Title.section(u'>', 1);
  Titles.sort();
  EXPECT_EQ(Titles, (QStringList{"&lt;b&gt;Cy&lt;/b&gt;</a>", "Ann</a>", "Bo</a>"}));
  ASSERT_EQ(Prompt.Messages.size(), 1);
  EXPECT_TRUE(Prompt.Messages[0].contains(" 3 ")) << Prompt.Messages[0].toStdString();
}

TEST_F(ContactsFormMailTest, ConvertingIsDisabledForMoreThanTwentyContacts)
{
  QStringList Names;
  for (int I = 0; I < TContactsForm::MaxConverted + 1; ++I)
    AddContact(Names.emplace_back(QStringLiteral("P%1").arg(I, 2, 10, QChar(u'0'))));
  Params::Options.EnabledModules[Params::mCalendar] = true;
  Open();
  ContactsActive();
  SelectNames(Names);
  PopupActions();
  EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isVisible());
  EXPECT_FALSE(Form->ConvertToASMI->menuAction()->isEnabled());
  Names.removeLast();
  SelectNames(Names);
  PopupActions();
  EXPECT_TRUE(Form->ConvertToASMI->menuAction()->isEnabled());
}
