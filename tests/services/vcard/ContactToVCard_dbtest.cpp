#include "services/vcard/ContactToVCard.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "ModelTestVault.h"
#include "TestClock.h"
#include "TestLanguage.h"
#include "TestPictures.h"
#include "VObject.h"
#include "foundation/core/Picture.h"
#include "foundation/db/ScopedAccessState.h"
#include "foundation/text/DateTexts.h"
#include "model/items/Attachment.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "services/vcard/CDContact.h"

using namespace ZelkTest;

namespace
{
QStringList Strings(const QJsonValue& Value)
{
  QStringList List;
  for (const QJsonValue& Item : Value.toArray())
    List << (Item.isArray() ? Strings(Item).join('|') : Item.toString());
  return List;
}

// A card from vCard text (lines separated by "|").
std::unique_ptr<TCDContact> Card(const QString& Lines = QString())
{
  auto Result = std::make_unique<TCDContact>(nullptr);
  if (!Lines.isEmpty())
  {
    QString Text = "BEGIN:VCARD|VERSION:3.0|FN:Old|" + Lines + "|END:VCARD";
    Result->SetvCard(Text.replace('|', "\r\n"));
  }
  return Result;
}

QStringList Phones(const TCDContact& Card)
{
  QStringList List;
  for (int I = 0; I < Card.PhoneNumbersCount(); ++I)
  {
    QStringList Words;
    for (int W = 0; W < 16; ++W)
      if (Card.GetPhoneNumber(I)->FPhoneAttributes.Contains(static_cast<TVCardPhoneAttribute>(W)))
        Words << VCardPhoneWords[W];
    List << Card.GetPhoneNumber(I)->FNumber + ' ' + Words.join(',');
  }
  return List;
}

class ContactToVCardTest : public ::testing::Test
{
protected:
  TDB& DB() { return Vault.DB(); }
  TContact* NewContact(const QString& First, const QString& Last)
  {
    TContact* Contact = Contacts.AddNew();
    Contact->SetFieldByID(ContactField::FirstName, First);
    Contact->SetFieldByID(ContactField::LastName, Last);
    return Contact;
  }
  // A custom text field of the vault; its id.
  int32_t CustomField(const QString& Name)
  {
    TContactFieldList& Defs = Contacts.GetFields();
    const int Index = Defs.AddField(Name, ftText);
    Defs.Items(Index)->Store(false);
    return Defs.Items(Index)->GetidField();
  }

  TScopedAccessState AccessState;
  TTestClock Clock;  // 15 June 2021
  TTestLanguage Language;
  TModelTestVault Vault;
  TContactList Contacts{Vault.DB()};
};

TEST_F(ContactToVCardTest, AContactReadsBackInAnotherProgramWithItsTypedValuesAndOwnFields)
{
  const int32_t Boat = CustomField("Boat");
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByID(3, "+49 170 1");
  Anna->SetFieldByID(4, "+49 30 2");
  Anna->SetFieldByID(24, "+49 30 3");
  Anna->SetFieldByID(5, "anna@home.example");
  Anna->SetFieldByID(25, "anna@work.example");
  for (int32_t I = 0; I < 5; ++I)
    Anna->SetFieldByID(6 + I, QStringList{"Main St 1", "Berlin", "BE", "10115", "Germany"}[I]);
  Anna->SetFieldByID(Boat, "Sea Star");
  Anna->Store(false);

  auto VCard = Card();
  CopyContact(*Anna, *VCard, 0);
  const QList<QJsonObject> Rows = VObject::ReadCards({VCard->GetvCard()});
  ASSERT_EQ(Rows.size(), 1);
  const QJsonObject& Row = Rows[0];
  EXPECT_EQ(Strings(Row["n"]).mid(0, 2), (QStringList{"Berg", "Anna"}));
  EXPECT_EQ(Row["fn"].toString(), "Anna Berg");
  EXPECT_EQ(Strings(Row["tel"]), (QStringList{"+49 170 1|CELL", "+49 30 2|HOME", "+49 30 3|WORK"}));
  EXPECT_EQ(Strings(Row["email"]),
            (QStringList{"anna@home.example|HOME|INTERNET|", "anna@work.example|INTERNET|WORK|"}));
  EXPECT_EQ(Strings(Row["adr"]), (QStringList{"Main St 1|Berlin|BE|10115|Germany"}));
  const QString N = QString::number(Boat);
  EXPECT_EQ(Strings(Row["x_zelk"]), (QStringList{"X-ZELK-FIELD." + N + ":Boat", "X-ZELK." + N + ":Sea Star"}));
  EXPECT_TRUE(VCard->FToStore) << "marked for the address book's next batch store";
}

// An existing card keeps one value per field: the first match is updated, further ones go.
TEST_F(ContactToVCardTest, AnExistingCardKeepsOneValuePerFieldAndLosesWhatTheContactCleared)
{
  const struct
  {
    const char* Name;
    const char* Lines;
    std::function<void(TContact&)> Setup;
    QStringList Phones;
    QStringList EMails;
  } Cases[] = {
    {"a mobile without work mobile",
     "TEL;TYPE=CELL:1|TEL;TYPE=CELL,WORK:2|TEL;TYPE=CELL,IPHONE:3",
     [](TContact& C) { C.SetFieldByID(3, "9"); },
     {"9 CELL", "3 CELL,IPHONE"},
     {}},
    {"two home e-mails",
     "EMAIL;TYPE=INTERNET,HOME:a@x.example|EMAIL;TYPE=INTERNET,HOME:b@x.example",
     [](TContact& C) { C.SetFieldByID(5, "new@x.example"); },
     {},
     {"new@x.example"}},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TContact* Contact = NewContact("Bo", "Case");
    Case.Setup(*Contact);
    auto VCard = Card(Case.Lines);
    CopyContact(*Contact, *VCard, 0);
    EXPECT_EQ(Phones(*VCard), Case.Phones);
    QStringList EMails;
    for (int I = 0; I < VCard->EMailAddressesCount(); ++I)
      EMails << VCard->GetEMailAddress(I)->FAddress;
    EXPECT_EQ(EMails, Case.EMails);
  }
}

TEST_F(ContactToVCardTest, AClearedCustomFieldLosesItsValueAndItsLabel)
{
  const int32_t Boat = CustomField("Boat");
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByID(Boat, "Sea Star");
  auto VCard = Card();
  CopyContact(*Anna, *VCard, 0);
  ASSERT_NE(VCard->GetvCard().indexOf("X-ZELK-FIELD." + QString::number(Boat)), -1);
  Anna->SetFieldByID(Boat, QString());
  CopyContact(*Anna, *VCard, 0);
  EXPECT_EQ(VCard->GetvCard().indexOf("X-ZELK"), -1) << VCard->GetvCard().toStdString();
}

// A birthday on 10 May: the reminder's offset counts the whole days from the reminder time.
TEST_F(ContactToVCardTest, TheBirthdayReminderWritesItsOffsetInWholeDays)
{
  for (const auto& [Hour, Offset] : {std::pair{0, "3"}, std::pair{9, "2"}})
  {
    TContact* Anna = NewContact("Anna", "Berg");
    Anna->SetFieldByID(ContactField::Birthday, FormatContactDate(EncodeDate(1990, 5, 10)));
    Anna->Store(false);
    TContFieldReminder Reminder(DB(), ContactField::Birthday, Anna->GetidItem());
    Reminder.SetTime(EncodeDateTime(1990, 5, 10, Hour, 0, 0, 0));
    Reminder.Store(3, false, false);
    auto VCard = Card();
    CopyContact(*Anna, *VCard, 0);
    const TVCardField* Field = nullptr;
    for (int I = 0; I < VCard->OtherFieldsCount(); ++I)
      if (VCard->GetOtherField(I)->FFieldPrefix == "X-ZELK-REMINDER" && VCard->GetOtherField(I)->FFieldName == "15")
        Field = VCard->GetOtherField(I);
    ASSERT_NE(Field, nullptr) << Hour;
    EXPECT_EQ(Field->Value(0), Offset) << Hour;
  }
}

// Qt writes no GIF: a 1 x 1 one by hand.
const QByteArray TinyGif = QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000"
                                               "010001000002024401003b");

TEST_F(ContactToVCardTest, APictureGoesUpAsItsOwnBytesTypedAfterItsFormatAndGoesWhenRemoved)
{
  const struct
  {
    const char* Format;
    QByteArray Bytes;
    const char* Type;
  } Cases[] = {
    {"png", PngBytes(6, 4), "PNG"},
    {"gif", TinyGif, "GIF"},
    {"bmp", ImageBytes(6, 4, "BMP"), "BMP"},
    {"jpg", ImageBytes(6, 4, "JPG"), "JPEG"},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Format);
    ASSERT_FALSE(Case.Bytes.isEmpty());
    TContact* Anna = NewContact("Anna", "Berg");
    TPicture Picture;
    Picture.LoadFromBytes(Case.Bytes, Case.Format);
    Anna->SetPicture(&Picture);
    Anna->Store(false);
    auto VCard = Card();
    CopyContact(*Anna, *VCard, 0);
    const QList<QJsonObject> Rows = VObject::ReadCards({VCard->GetvCard()});
    ASSERT_EQ(Rows.size(), 1);
    const QString Sum = QCryptographicHash::hash(Case.Bytes, QCryptographicHash::Sha256).toHex();
    EXPECT_EQ(Strings(Rows[0]["photo"]), QStringList{QString(Case.Type) + '|' + Sum});

    Anna->SetPicture(nullptr);
    CopyContact(*Anna, *VCard, 0);
    EXPECT_EQ(VCard->Photo(), nullptr);
    EXPECT_EQ(VCard->GetvCard().indexOf("PHOTO"), -1) << VCard->GetvCard().toStdString();
  }
}

// vCard 4.0 knows no ENCODING=b: a picture held as a data URI stays one.
TEST_F(ContactToVCardTest, APictureOfAVCard4CardStaysADataURI)
{
  TContact* Anna = NewContact("Anna", "Berg");
  TPicture Picture;
  Picture.LoadFromBytes(TinyGif, "gif");
  Anna->SetPicture(&Picture);
  auto VCard = std::make_unique<TCDContact>(nullptr);
  VCard->SetvCard("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Old\r\nPHOTO:data:image/png;base64," +
                  QString::fromLatin1(PngBytes(6, 4).toBase64()) + "\r\nEND:VCARD\r\n");
  CopyContact(*Anna, *VCard, 0);
  const QString Text = VCard->GetvCard();
  EXPECT_EQ(Text.indexOf("ENCODING"), -1) << Text.toStdString();
  TCDContact Read(nullptr);
  Read.SetvCard(Text);
  ASSERT_NE(Read.Photo(), nullptr) << Text.toStdString();
  EXPECT_EQ(Read.Photo()->FEncoding, TVCardEmbeddedObject::DataURI);
  EXPECT_EQ(Read.Photo()->FObjectType, "image/gif");
  EXPECT_EQ(Read.Photo()->GetData(), TinyGif);
}

// A card without FN is never stored, so a contact without a name would silently stay home.
TEST_F(ContactToVCardTest, AContactWithoutANameIsNamedAfterItsOrganisationElseItsEMail)
{
  const struct
  {
    const char* Name;
    std::map<int32_t, QString> Fields;
    QString FN;
  } Cases[] = {
    {"names win", {{1, "Anna"}, {21, "Acme"}}, "Anna"},
    {"organisation only", {{21, " Acme Ltd "}, {25, "info@acme.example"}}, "Acme Ltd"},
    {"work e-mail only", {{25, "info@acme.example"}}, "info@acme.example"},
    {"nothing to name it by", {{22, "Boss"}}, ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    TContact* Contact = NewContact(QString(), QString());
    for (const auto& [ID, Value] : Case.Fields)
      Contact->SetFieldByID(ID, Value);
    auto VCard = Card();
    CopyContact(*Contact, *VCard, 0);
    EXPECT_EQ(VCard->FFormattedName, Case.FN);
  }
}

TEST_F(ContactToVCardTest, EachContactBecomesAVcfAttachmentNamedAfterIt)
{
  NewContact("A/B:", "test")->Store(false);
  NewContact("Cleo", "Dunn")->Store(false);
  TAttachmentList Attachments(DB(), 0);
  EXPECT_EQ(ContExportvCardToAttachments(Contacts, Attachments), 2);
  ASSERT_EQ(Attachments.Count(), 2);
  EXPECT_EQ(Attachments[0]->GetFileName(), "A_B_ test.vcf");
  EXPECT_EQ(Attachments[1]->GetFileName(), "Cleo Dunn.vcf");
  const QString Text = QString::fromUtf8(Attachments[1]->GetDataStream().data());
  EXPECT_TRUE(Text.startsWith("BEGIN:VCARD")) << Text.toStdString();
  EXPECT_NE(Text.indexOf("FN:Cleo Dunn"), -1);
}
}
