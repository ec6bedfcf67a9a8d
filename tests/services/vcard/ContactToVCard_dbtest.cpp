#include "services/vcard/ContactToVCard.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <map>

#include "MappedContactFields.h"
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
#include "model/types/ContactGroup.h"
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

// The card as another vault reads it: written out and parsed again.
std::unique_ptr<TCDContact> Sent(TCDContact& Card)
{
  auto Result = std::make_unique<TCDContact>(nullptr);
  Result->SetvCard(Card.GetvCard());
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
    // The name given for the card does not come back as the person's.
    TContact* Back = Contacts.AddNew();
    CopyContact(*Sent(*VCard), *Back);
    EXPECT_EQ(Back->GetFieldByID(1), Contact->GetFieldByID(1));
    EXPECT_EQ(Back->GetFieldByID(2), "");
  }
}


TEST_F(ContactToVCardTest, EveryMappedFieldComesBackInItsOwnFieldWithThePicture)
{
  // The nickname is no field of a new vault; another client's field list brings it.
  TContactFieldList& Defs = Contacts.GetFields();
  Defs.Items(Defs.TBaseFieldList::AddField(QString(), 19))->Store(false);
  TContact* Anna = NewContact(QString(), QString());
  for (const auto& [ID, Value] : MappedContactFields)
    Anna->SetFieldByID(ID, Value);
  Anna->SetFieldByID(ContactField::Birthday, FormatContactDate(EncodeDate(1990, 5, 10)));
  Anna->SetFieldByID(ContactField::Anniversary, FormatContactDate(EncodeDate(2015, 6, 6)));
  Anna->SetTags("Family, \"Sailing, Club\"");
  TPicture Picture;
  Picture.LoadFromBytes(TinyGif, "gif");
  Anna->SetPicture(&Picture);
  Anna->SetStatus(1);
  auto VCard = Card();
  CopyContact(*Anna, *VCard, 0);

  TContact* Copy = Contacts.AddNew();
  CopyContact(*Sent(*VCard), *Copy);
  for (const auto& [ID, Value] : MappedContactFields)
    EXPECT_EQ(Copy->GetFieldByID(ID), Value) << "field " << ID;
  EXPECT_EQ(Copy->GetFieldByID(ContactField::Birthday), FormatContactDate(EncodeDate(1990, 5, 10)));
  EXPECT_EQ(Copy->GetFieldByID(ContactField::Anniversary), FormatContactDate(EncodeDate(2015, 6, 6)));
  EXPECT_EQ(Copy->GetTags(), Anna->GetTags());
  EXPECT_EQ(Copy->GetStatus(), 1);
  ASSERT_TRUE(Copy->HasPicture());
  EXPECT_EQ(Copy->GetPicture().SaveToBytes(), TinyGif);
  EXPECT_FALSE(Copy->GetIsStored()) << "nothing needed the contact stored";
}

// A card of another program: its values stand for the fixed fields, wherever its groups put
// them, and an edit here rewrites them in place instead of adding a second value.
TEST_F(ContactToVCardTest, APeerCardsGroupedValuesAreReadAndEditedInPlace)
{
  auto VCard = Card("N:Muster;Anna;;;|item1.TEL;TYPE=CELL:+41 79 1|item1.X-ABLABEL:mobile|"
                    "item2.EMAIL;TYPE=INTERNET,WORK:anna@work.example|X-SOCIALPROFILE:https://social.example/anna|"
                    "GEO:47.37;8.54|IMPP:xmpp:anna@chat.example");
  TContact* Anna = Contacts.AddNew();
  CopyContact(*VCard, *Anna);
  EXPECT_EQ(Anna->GetFieldByID(ContactField::FirstName), "Anna");
  EXPECT_EQ(Anna->GetFieldByID(3), "+41 79 1");
  EXPECT_EQ(Anna->GetFieldByID(25), "anna@work.example");

  Anna->SetFieldByID(3, "+41 79 2");
  CopyContact(*Anna, *VCard, 0);
  EXPECT_EQ(Phones(*VCard), QStringList{"+41 79 2 CELL"});
  const QString Text = VCard->GetvCard();
  for (const char* Kept : {"item1.X-ABLABEL:mobile", "X-SOCIALPROFILE:https://social.example/anna",
                           "GEO:", "IMPP:xmpp:anna@chat.example", "item2.EMAIL"})
    EXPECT_NE(Text.indexOf(Kept), -1) << Kept << "\n" << Text.toStdString();
}

// N gives the names whenever it holds one; FN is split only when it holds none.
TEST_F(ContactToVCardTest, TheNamesComeFromNWheneverItHoldsOne)
{
  const struct
  {
    const char* Lines;
    QString First, Last;
  } Cases[] = {
    {"FN:Lee|N:Lee;;;;", "", "Lee"},
    {"FN:Anna|N:;Anna;;;", "Anna", ""},
    {"FN:Anna Maria Berg|N:;;;;", "Anna Maria", "Berg"},
    {"FN:Anna", "Anna", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Lines);
    TContact* Contact = NewContact("Old", "Name");
    TCDContact VCard(nullptr);
    QString Text = "BEGIN:VCARD|VERSION:3.0|" + QString(Case.Lines) + "|END:VCARD|";
    VCard.SetvCard(Text.replace('|', "\r\n"));
    CopyContact(VCard, *Contact);
    EXPECT_EQ(Contact->GetFieldByID(1), Case.First);
    EXPECT_EQ(Contact->GetFieldByID(2), Case.Last);
  }
}

// Values a card no longer carries empty their fields; the flags follow the card both ways.
TEST_F(ContactToVCardTest, ADownloadEmptiesWhatTheCardLacksAndTakesItsFlags)
{
  const int32_t Boat = CustomField("Boat");
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByID(4, "+49 30 2");
  Anna->SetFieldByID(Boat, "Sea Star");
  Anna->SetStatus(1);
  Anna->SetStatusReadOnly(true);
  CopyContact(*Card("N:Berg;Anna;;;|X-ZELK-READONLY:|X-ZELK-PRIVATE:0"), *Anna);
  EXPECT_EQ(Anna->GetFieldByID(4), "");
  EXPECT_EQ(Anna->GetFieldByID(Boat), "");
  EXPECT_EQ(Anna->GetStatus(), 0);
  EXPECT_FALSE(Anna->GetStatusReadOnly());
  CopyContact(*Card("N:Berg;Anna;;;|X-ZELK-READONLY:1|X-ZELK-PRIVATE:1"), *Anna);
  EXPECT_EQ(Anna->GetStatus(), 1);
  EXPECT_TRUE(Anna->GetStatusReadOnly());
}

// Custom fields travel by the name their label gives, whatever number each vault has for them.
TEST_F(ContactToVCardTest, CustomFieldsPairByNameAndAFieldOnlyAnotherVaultKnowsStays)
{
  const int32_t Spouse = CustomField("Spouse");
  const QString Theirs = QString::number(Spouse + 500);
  const QString Unknown = QString::number(Spouse + 600);
  auto VCard =
    Card("N:Berg;Anna;;;|X-ZELK." + Theirs + ":Ben|X-ZELK-FIELD." + Theirs + ":Spouse|X-ZELK." + Unknown +
         ":Blue|X-ZELK-FIELD." + Unknown + ":Eye colour|X-ZELK-" + Unknown + ".TEL:+49 1|X-ZELK-FIELD.12:Twelve");
  TContact* Anna = Contacts.AddNew();
  CopyContact(*VCard, *Anna);
  EXPECT_EQ(Anna->GetFieldByID(Spouse), "Ben");

  Anna->SetFieldByID(Spouse, "Bert");
  CopyContact(*Anna, *VCard, 0);
  auto Other = Sent(*VCard);
  const QString Text = Other->GetvCard();
  EXPECT_NE(Text.indexOf("X-ZELK." + QString::number(Spouse) + ":Bert"), -1) << Text.toStdString();
  EXPECT_EQ(Text.indexOf(":Ben"), -1) << "the old value under the other vault's number went";
  for (const QString& Kept :
       {"X-ZELK." + Unknown + ":Blue", "X-ZELK-FIELD." + Unknown + ":Eye colour", "X-ZELK-" + Unknown + ".TEL"})
    EXPECT_NE(Text.indexOf(Kept), -1) << Kept.toStdString() << "\n" << Text.toStdString();
}

namespace
{
// The shared numbers of a cloud run's field list, by field id.
class TFieldNumbers : public ICardFieldIDs
{
public:
  explicit TFieldNumbers(std::map<int32_t, int32_t> ToCard) : FToCard(std::move(ToCard)) {}
  int32_t CardOf(int32_t idField) const override
  {
    const auto Found = FToCard.find(idField);
    return Found == FToCard.end() ? 0 : Found->second;
  }
  int32_t FieldOf(int32_t Number) const override
  {
    for (const auto& [Field, Card] : FToCard)
      if (Card == Number)
        return Field;
    return 0;
  }

private:
  std::map<int32_t, int32_t> FToCard;
};
}

// Each vault picks its fields' ids at random: another vault's Hobby may have this vault's Spouse's
// id. Numbered by the shared list, neither value takes the other's place.
TEST_F(ContactToVCardTest, SharedNumbersKeepTwoVaultsFieldsOfOneIdApart)
{
  const int32_t Spouse = CustomField("Spouse");
  const int32_t Hobby = CustomField("Hobby");
  const QString Clash = QString::number(Spouse);
  const TFieldNumbers Numbers({{Spouse, Spouse + 7}, {Hobby, Spouse}});
  auto VCard = Card("N:Berg;Anna;;;|X-ZELK." + Clash + ":Chess|X-ZELK-FIELD." + Clash +
                    ":Hobby|X-ZELK.4242:42|X-ZELK-FIELD.4242:Shoe size|X-ZELK-4242.TEL:+49 1");
  TContact* Anna = Contacts.AddNew();
  CopyContact(*VCard, *Anna, &Numbers);
  EXPECT_EQ(Anna->GetFieldByID(Hobby), "Chess");
  EXPECT_EQ(Anna->GetFieldByID(Spouse), "");

  Anna->SetFieldByID(Spouse, "Ben");
  CopyContact(*Anna, *VCard, 0, &Numbers);
  const QString Text = Sent(*VCard)->GetvCard();
  for (const QString& Line : {"X-ZELK." + Clash + ":Chess", "X-ZELK." + QString::number(Spouse + 7) + ":Ben",
                              QString("X-ZELK.4242:42"), QString("X-ZELK-4242.TEL")})
    EXPECT_NE(Text.indexOf(Line), -1) << Line.toStdString() << "\n" << Text.toStdString();

  TContact* Back = Contacts.AddNew();
  CopyContact(*Sent(*VCard), *Back, &Numbers);
  EXPECT_EQ(Back->GetFieldByID(Spouse), "Ben");
  EXPECT_EQ(Back->GetFieldByID(Hobby), "Chess");

  // A field that leaves the contact leaves the card; the unknown one stays.
  Anna->SetFieldByID(Hobby, QString());
  CopyContact(*Anna, *VCard, 0, &Numbers);
  const QString After = Sent(*VCard)->GetvCard();
  EXPECT_EQ(After.indexOf(":Chess"), -1) << After.toStdString();
  EXPECT_NE(After.indexOf("X-ZELK.4242:42"), -1) << After.toStdString();
}

// A formatted value of the vault's own text field goes beside its plain one and comes back
// formatted; a value that is plain again takes the formatted one off the card, while one under a
// number this vault does not know stays; and a card whose plain value another program changed
// alone keeps that value instead of the formatted one left behind.
TEST_F(ContactToVCardTest, AFormattedOwnTextFieldTravelsBesideItsPlainValue)
{
  const int32_t Hobby = CustomField("Hobby");
  const QString N = QString::number(Hobby);
  const auto AsItIs = [](const QString& HTML) { return HTML; };
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByIDHTML(Hobby, "<b>ski</b>, sail; <i>chess</i>");
  ASSERT_TRUE(HasFormattedValue(*Anna, Hobby));
  auto VCard = Card("N:Berg;Anna;;;|X-ZELK-HTML.4242:<i>another vault's</i>");
  CopyContact(*Anna, *VCard, 0);
  CopyCustomHTMLToCard(*Anna, *VCard, nullptr, AsItIs);
  {
    auto Other = Sent(*VCard);
    TContact* Back = Contacts.AddNew();
    CopyContact(*Other, *Back);
    CopyCustomHTMLToContact(*Other, *Back, nullptr, AsItIs);
    EXPECT_EQ(Back->GetFieldByID(Hobby), Anna->GetFieldByID(Hobby));
    EXPECT_EQ(Back->GetFieldByIDHTML(Hobby), Anna->GetFieldByIDHTML(Hobby));
    const QString Text = Other->GetvCard();
    EXPECT_NE(Text.indexOf("X-ZELK." + N + ":"), -1) << "the plain value for every reader\n" << Text.toStdString();
  }

  const struct
  {
    const char* What;
    QString Lines;
    QString Plain;
    bool Formatted;
  } Cases[] = {
    {"formatted and plain agree", "X-ZELK." + N + ":ski|X-ZELK-HTML." + N + ":<b>ski</b>", "ski", true},
    {"the plain value changed alone", "X-ZELK." + N + ":golf|X-ZELK-HTML." + N + ":<b>ski</b>", "golf", false},
    {"no plain value", "X-ZELK-HTML." + N + ":<b>ski</b>", "", false},
    {"a number no field has", "X-ZELK." + N + ":ski|X-ZELK-HTML.4242:<b>golf</b>", "ski", false},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.What);
    auto In = Card("N:Berg;Anna;;;|X-ZELK-FIELD." + N + ":Hobby|" + Case.Lines);
    TContact* Back = Contacts.AddNew();
    CopyContact(*In, *Back);
    CopyCustomHTMLToContact(*In, *Back, nullptr, AsItIs);
    EXPECT_EQ(Back->GetFieldByID(Hobby), Case.Plain);
    EXPECT_EQ(HasFormattedValue(*Back, Hobby), Case.Formatted);
  }

  Anna->SetFieldByID(Hobby, "chess");
  CopyContact(*Anna, *VCard, 0);
  CopyCustomHTMLToCard(*Anna, *VCard, nullptr, AsItIs);
  const QString Text = Sent(*VCard)->GetvCard();
  EXPECT_EQ(Text.indexOf("X-ZELK-HTML." + N), -1) << Text.toStdString();
  EXPECT_NE(Text.indexOf("X-ZELK-HTML.4242"), -1) << Text.toStdString();
}

// A reminder 3 days before the birthday, its message holding a blank, a ';' and a quote, reads
// back as it was, with no quotes added.
TEST_F(ContactToVCardTest, ABirthdayReminderComesBackAsItWentWithoutQuotes)
{
  const struct
  {
    int32_t Field;
    const char* Date;  // the date's line of a card
  } Cases[] = {{ContactField::Birthday, "BDAY:1990-08-20"}, {ContactField::Anniversary, "ANNIVERSARY:1990-08-20"}};
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Field);
    const QString Message = "Call \"Anna\"; bring cake";
    TContact* Anna = NewContact("Anna", "Berg");
    Anna->SetFieldByID(Case.Field, FormatContactDate(EncodeDate(1990, 8, 20)));
    Anna->Store(false);
    TContFieldReminder Reminder(DB(), Case.Field, Anna->GetidItem());
    Reminder.SetTime(EncodeDate(1990, 8, 20));
    Reminder.SetMessageText(Message);
    Reminder.SetRunProgram("/usr/bin/notify send");
    Reminder.Store(3, false, false);
    auto VCard = Card();
    CopyContact(*Anna, *VCard, 0);

    TContact* Copy = Contacts.AddNew();
    CopyContact(*Sent(*VCard), *Copy);
    ASSERT_TRUE(Copy->GetIsStored()) << "stored so that the reminder refers to it";
    TContFieldReminder Read(DB(), Case.Field, Copy->GetidItem());
    Read.Load();
    EXPECT_EQ(Read.FMessageText, Message);
    EXPECT_EQ(Read.FRunProgram, "/usr/bin/notify send");
    // The next date after 15 June 2021 is 20 August 2021.
    EXPECT_EQ(Read.GetTime(), EncodeDate(2021, 8, 17));

    // A short value is no reminder, and takes a stored one away.
    auto Short =
      Card("N:Berg;Anna;;;|" + QString(Case.Date) + "|X-ZELK-REMINDER." + QString::number(Case.Field) + ":3;0");
    CopyContact(*Short, *Copy);
    TContFieldReminder Gone(DB(), Case.Field, Copy->GetidItem());
    Gone.Load();
    EXPECT_TRUE(Gone.GetTime().IsNone());
  }
}

// The anniversary comes from ANNIVERSARY, else from the day number another vault wrote beside
// it; a number that is no day of the years 1 to 9999 gives none.
TEST_F(ContactToVCardTest, TheAnniversaryFallsBackToItsDayNumber)
{
  const QString Wedding = FormatContactDate(EncodeDate(2015, 6, 6));
  const QString Day = QString::number(qlonglong(EncodeDate(2015, 6, 6).Value()));
  const struct
  {
    QString Lines;
    QString Field;
  } Cases[] = {
    {"ANNIVERSARY:2015-06-06", Wedding},
    {"X-ZELK-ANNIVERSARY:" + Day, Wedding},
    {"ANNIVERSARY:2015-06-06|X-ZELK-ANNIVERSARY:1", Wedding},
    {"X-ZELK-ANNIVERSARY:99999999999", ""},
    {"X-ZELK-ANNIVERSARY:-9999999", ""},
    {"X-ZELK-ANNIVERSARY:June", ""},
    {"X-ZELK-ANNIVERSARY:0", ""},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Lines.toStdString());
    TContact* Anna = NewContact("Anna", "Berg");
    Anna->SetFieldByID(ContactField::Anniversary, "old");
    CopyContact(*Card("N:Berg;Anna;;;|" + Case.Lines), *Anna);
    EXPECT_EQ(Anna->GetFieldByID(ContactField::Anniversary), Case.Field);
  }
  // Written both ways, and taken away with the date.
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByID(ContactField::Anniversary, Wedding);
  auto VCard = Card();
  CopyContact(*Anna, *VCard, 0);
  EXPECT_EQ(VCard->GetOtherValue("X-ZELK-ANNIVERSARY"), Day);
  EXPECT_NE(VCard->GetvCard().indexOf("ANNIVERSARY;VALUE=DATE:"), -1) << VCard->GetvCard().toStdString();
  Anna->SetFieldByID(ContactField::Anniversary, QString());
  CopyContact(*Anna, *VCard, 0);
  EXPECT_EQ(VCard->GetvCard().indexOf("ANNIVERSARY"), -1) << VCard->GetvCard().toStdString();
}

// A PHOTO that is no picture leaves the contact's picture as it was; no PHOTO takes it away.
TEST_F(ContactToVCardTest, ADamagedPhotoKeepsThePictureAndAMissingOneRemovesIt)
{
  TContact* Anna = NewContact("Anna", "Berg");
  TPicture Picture;
  Picture.LoadFromBytes(TinyGif, "gif");
  Anna->SetPicture(&Picture);
  const QByteArray Cut = PngBytes(6, 4).left(30);
  CopyContact(*Card("N:Berg;Anna;;;|PHOTO;ENCODING=b;TYPE=PNG:" + QString::fromLatin1(Cut.toBase64())), *Anna);
  ASSERT_TRUE(Anna->HasPicture());
  EXPECT_EQ(Anna->GetPicture().SaveToBytes(), TinyGif);
  CopyContact(*Card("N:Berg;Anna;;;"), *Anna);
  EXPECT_FALSE(Anna->HasPicture());
}

// The pairs of one vault's items and cards, as its sync records would hold them.
class TPairs : public ICardPairs
{
public:
  void Pair(int64_t Item, const QString& Card) { Cards[Item] = Card; }
  QString CardOf(int64_t Item) const override { return Cards.contains(Item) ? Cards.at(Item) : QString(); }
  int64_t ItemOf(const QString& Card) const override
  {
    for (const auto& [Item, Paired] : Cards)
      if (Paired == Card)
        return Item;
    return 0;
  }

private:
  std::map<int64_t, QString> Cards;
};

QStringList Members(const TCDContact& Card)
{
  QStringList List;
  for (int I = 0; I < Card.OtherFieldsCount(); ++I)
    if (Card.GetOtherField(I)->FFieldName == "X-ADDRESSBOOKSERVER-MEMBER")
      List << Card.GetOtherField(I)->Joined();
  return List;
}

class ContactGroupToVCardTest : public ContactToVCardTest
{
protected:
  TContactGroup* NewGroup(const QString& Name, int64_t idParent = 0)
  {
    auto* Group = static_cast<TContactGroup*>(Groups.AddNew());
    Group->SetFieldByID(ContactField::GroupName, Name);
    Group->FidParent = idParent;
    return Group;
  }
  // A stored contact paired with the card "u-<first name>" in the pairs.
  int64_t Member(const QString& First, TPairs* Paired)
  {
    TContact* Contact = NewContact(First, "Lee");
    Contact->Store(false);
    if (Paired)
      Paired->Pair(Contact->GetidItem(), "u-" + First.toLower());
    return Contact->GetidItem();
  }

  // The members as the vault holds them.
  static QStringList StoredMembers(TContactGroup& Group)
  {
    Group.FContactsRead = false;
    return Group.GetLoadedContacts();
  }

  TContactList Groups{Vault.DB(), 0, false, true};
};

// A parent and a child group with their values and members go up and come back into another
// vault's new groups, parents first.
TEST_F(ContactGroupToVCardTest, ATwoLevelTreeWithItsMembersAndValuesRoundTrips)
{
  TPairs A, B;
  const int64_t Anna = Member("Anna", &A), Ben = Member("Ben", &A);
  B.Pair(Anna, "u-anna");
  B.Pair(Ben, "u-ben");
  TContactGroup* Top = NewGroup("Family");
  for (const auto& [ID, Value] : std::map<int32_t, QString>{{81, "+49 30 1"},
                                                            {82, "+49 30 2"},
                                                            {83, "f@home.example"},
                                                            {84, "https://f.example/"},
                                                            {85, "Main St 1"},
                                                            {86, "Berlin"},
                                                            {87, "BE"},
                                                            {88, "10115"},
                                                            {89, "Germany"},
                                                            {99, "Sunday lunch"}})
    Top->SetFieldByID(ID, Value);
  Top->SetExpanded(true);
  Top->AddContact(QString::number(Anna));
  Top->Store(false);
  TContactGroup* Child = NewGroup("Cousins", Top->GetidItem());
  Child->FIndex = 2;
  Child->AddContact(QString::number(Ben));
  Child->Store(false);
  A.Pair(Top->GetidItem(), "g-top");
  A.Pair(Child->GetidItem(), "g-child");

  auto TopCard = Card(), ChildCard = Card();
  CopyGroup(*Top, *TopCard, A);
  CopyGroup(*Child, *ChildCard, A);
  EXPECT_EQ(Members(*TopCard), QStringList{"urn:uuid:u-anna"});
  EXPECT_EQ(TopCard->GetOtherValue("X-ADDRESSBOOKSERVER-KIND"), "group");

  TContactList Others(DB(), 0, false, true);
  auto* NewTop = static_cast<TContactGroup*>(Others.AddNew());
  CopyGroup(*Sent(*TopCard), *NewTop, B);
  NewTop->Store(false);
  B.Pair(NewTop->GetidItem(), "g-top");
  auto* NewChild = static_cast<TContactGroup*>(Others.AddNew());
  CopyGroup(*Sent(*ChildCard), *NewChild, B);
  NewChild->Store(false);

  for (int32_t ID : {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 99})
    EXPECT_EQ(NewTop->GetFieldByID(ID), Top->GetFieldByID(ID)) << "field " << ID;
  EXPECT_TRUE(NewTop->GetExpanded());
  EXPECT_EQ(NewTop->GetidParent(), 0);
  EXPECT_EQ(NewChild->GetidParent(), NewTop->GetidItem());
  EXPECT_EQ(NewChild->FIndex, 2);
  EXPECT_EQ(StoredMembers(*NewTop), QStringList{QString::number(Anna)});
  EXPECT_EQ(StoredMembers(*NewChild), QStringList{QString::number(Ben)});
}

// Members merge as sets: what one side cannot pair stays, what it pairs follows that side.
TEST_F(ContactGroupToVCardTest, AMemberOneSideCannotPairStaysAMember)
{
  TPairs Here;
  const int64_t Anna = Member("Anna", &Here), Ben = Member("Ben", &Here), Dora = Member("Dora", &Here);
  const int64_t Cleo = Member("Cleo", nullptr);  // not uploaded yet
  TContactGroup* Group = NewGroup("Team");
  Group->AddContact(QString::number(Ben));
  Group->AddContact(QString::number(Cleo));
  Group->Store(false);

  // Up: another vault's X stays, Anna (left the group here) goes, Ben joins, Cleo has no card.
  auto VCard = Card("X-ADDRESSBOOKSERVER-KIND:group|X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:u-x|"
                    "X-ADDRESSBOOKSERVER-MEMBER:URN:UUID:u-anna");
  CopyGroup(*Group, *VCard, Here);
  EXPECT_EQ(Members(*VCard), (QStringList{"urn:uuid:u-x", "urn:uuid:u-ben"}));

  // Down: Cleo stays, Dora (not on the card) goes, Anna joins, X is not here and is skipped.
  Group->AddContact(QString::number(Dora));
  Group->StoreContacts(false);
  CopyGroup(*Card("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:u-ben|X-ADDRESSBOOKSERVER-MEMBER:u-anna|"
                  "X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:u-x"),
            *Group, Here);
  // The members go with the group's store, as every other value of the copy.
  Group->Store(false);
  QStringList Expected{QString::number(Anna), QString::number(Ben), QString::number(Cleo)};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(StoredMembers(*Group), Expected);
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

// The vault holds a control character of a name as a blank: a name that begins or ends with one
// comes back from its card as it is held, not trimmed.
TEST_F(ContactToVCardTest, ANameHeldWithLeadingOrTrailingBlanksComesBackAsHeld)
{
  for (const QString& Last : {QString("\x01 Berg"), QString(" Berg"), QString("Berg "), QString("\tBerg")})
  {
    SCOPED_TRACE(Last.toStdString());
    TContact* Contact = NewContact("Anna", Last);
    TCDContact VCard(nullptr);
    CopyContact(*Contact, VCard, 0);
    TContact* Back = NewContact("Old", "Name");
    CopyContact(*Sent(VCard), *Back);
    EXPECT_EQ(Back->GetFieldByID(2), Contact->GetFieldByID(2));
    EXPECT_EQ(Back->GetFieldByID(1), "Anna");
  }
}

// A ";" inside a value of the vault's own lines is escaped, as servers write such a line back
// whatever they were sent; a line split at it by an older writer reads the same.
TEST_F(ContactToVCardTest, ASemicolonInOwnValuesComesBackAsWritten)
{
  const int32_t Hobby = CustomField("Hobby");
  TContact* Anna = NewContact("Anna", "Berg");
  Anna->SetFieldByID(Hobby, "ski; sail");
  auto VCard = Card();
  CopyContact(*Anna, *VCard, 0);
  const QString Text = VCard->GetvCard();
  EXPECT_NE(Text.indexOf("ski\\; sail"), -1) << Text.toStdString();

  const QString Number = QString::number(Hobby);
  const struct
  {
    QString Line;
  } Cases[] = {
    {"X-ZELK." + Number + ":ski\\; sail"},  // escaped, as sent or as a server rewrote it
    {"X-ZELK." + Number + ":ski; sail"},    // split at the ";" by an older writer
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Line.toStdString());
    TContact* Back = Contacts.AddNew();
    CopyContact(*Card("N:Berg;Anna;;;|X-ZELK-FIELD." + Number + ":Hobby|" + Case.Line), *Back);
    EXPECT_EQ(Back->GetFieldByID(Hobby), "ski; sail");
  }
  // Through a writer and a reader again, nothing is added.
  TContact* Again = Contacts.AddNew();
  CopyContact(*Sent(*VCard), *Again);
  EXPECT_EQ(Again->GetFieldByID(Hobby), "ski; sail");
}
