#include "services/vcard/ContactToVCard.h"

#include <QBuffer>
#include <cmath>

#include "foundation/core/FileUtils.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/URLScan.h"
#include "model/items/Attachment.h"
#include "model/types/Contact.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "services/vcard/CDContact.h"

namespace
{
constexpr int ExportingContactsText = /*lang*/ 1020;
const QString ZelkGroup = QStringLiteral("X-ZELK");
const QString ReminderGroup = QStringLiteral("X-ZELK-REMINDER");
const QString LabelGroup = QStringLiteral("X-ZELK-FIELD");

bool SameGroup(const QString& A, const QString& B)
{
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Which values of a list a field owns: by kind among the values without group, or by group.
struct TPhoneKind
{
  TVCardPhoneAttributes Required;
  TVCardPhoneAttributes Excluded;
  QString Group;
};

bool Matches(const TVCardPhoneNumber& Phone, const TPhoneKind& Kind)
{
  for (int A = tpaHome; A <= tpaiPhone; ++A)
  {
    const auto Attribute = static_cast<TVCardPhoneAttribute>(A);
    if (Kind.Required.Contains(Attribute) && !Phone.FPhoneAttributes.Contains(Attribute))
      return false;
    if (Kind.Group.isEmpty() && Kind.Excluded.Contains(Attribute) && Phone.FPhoneAttributes.Contains(Attribute))
      return false;
  }
  return Kind.Group.isEmpty() ? Phone.FFieldPrefix.isEmpty() : SameGroup(Phone.FFieldPrefix, Kind.Group);
}

// The setter family: an empty text deletes every match; otherwise the first match takes the
// text (a new value when there is none) and every further match is deleted.
template <typename FCount, typename FMatches, typename FDelete, typename FNew, typename FSet>
void SetValue(const QString& Text, FCount Count, FMatches IsMatch, FDelete Delete, FNew New, FSet Set)
{
  int First = -1;
  for (int I = Count() - 1; I >= 0; --I)
    if (IsMatch(I))
    {
      if (First >= 0)
        Delete(First);
      First = I;
    }
  // Only the first match is left now (every later one went).
  if (Text.isEmpty())
  {
    if (First >= 0)
      Delete(First);
    return;
  }
  Set(First >= 0 ? First : New());
}

void SetPhone(TCDContact& Card, const TPhoneKind& Kind, const QString& Number)
{
  SetValue(
    Number, [&] { return Card.PhoneNumbersCount(); }, [&](int I) { return Matches(*Card.GetPhoneNumber(I), Kind); },
    [&](int I) { Card.DeletePhoneNumber(I); },
    [&] {
      TVCardPhoneNumber* Phone = Card.NewPhoneNumber();
      Phone->FPhoneAttributes = Kind.Required;
      Phone->FFieldPrefix = Kind.Group;
      return Card.PhoneNumbersCount() - 1;
    },
    [&](int I) { Card.GetPhoneNumber(I)->FNumber = Number; });
}

// By type (Group empty) or by group.
void SetEmail(TCDContact& Card, TVCardEMailType Type, const QString& Group, const QString& Address)
{
  SetValue(
    Address, [&] { return Card.EMailAddressesCount(); },
    [&](int I) {
      const TVCardEMailAddress& Mail = *Card.GetEMailAddress(I);
      return Group.isEmpty() ? Mail.FFieldPrefix.isEmpty() && Mail.FEMailTypes.Contains(Type)
                             : SameGroup(Mail.FFieldPrefix, Group);
    },
    [&](int I) { Card.DeleteEMailAddress(I); },
    [&] {
      TVCardEMailAddress* Mail = Card.NewEmailAddress();
      Mail->FEMailTypes = Group.isEmpty() ? TVCardEMailTypes{ematInternet, Type} : TVCardEMailTypes{ematInternet};
      Mail->FFieldPrefix = Group;
      return Card.EMailAddressesCount() - 1;
    },
    [&](int I) { Card.GetEMailAddress(I)->FAddress = Address; });
}

void SetURL(TCDContact& Card, TVCardURLType Type, const QString& Group, const QString& URL)
{
  SetValue(
    URL, [&] { return Card.URLsCount(); },
    [&](int I) {
      const TVCardURL& Item = *Card.GetURL(I);
      return Group.isEmpty() ? Item.FFieldPrefix.isEmpty() && Item.FURLType == Type
                             : SameGroup(Item.FFieldPrefix, Group);
    },
    [&](int I) { Card.DeleteURL(I); },
    [&] {
      TVCardURL* Item = Card.NewURL();
      Item->FURLType = Group.isEmpty() ? Type : utOther;
      Item->FFieldPrefix = Group;
      return Card.URLsCount() - 1;
    },
    [&](int I) { Card.GetURL(I)->FURL = URL; });
}

void SetIM(TCDContact& Card, TVCardOCIMServiseType Service, const QString& Handle)
{
  SetValue(
    Handle, [&] { return Card.IMsCount(); }, [&](int I) { return Card.GetIM(I)->FOCIMServiceType == Service; },
    [&](int I) { Card.DeleteIM(I); },
    [&] {
      Card.NewIM()->FOCIMServiceType = Service;
      return Card.IMsCount() - 1;
    },
    [&](int I) { Card.GetIM(I)->FValue = Handle; });
}

// Five consecutive fields (street, city, region, postal code, country) as one address.
void SetAddress(TCDContact& Card, TContact& Contact, TVCardAddressAttribute Attribute, int32_t FirstField)
{
  QStringList Parts;
  for (int32_t I = 0; I < 5; ++I)
    Parts << Contact.GetFieldByID(FirstField + I);
  const QString Joined = Parts.join(QString());
  SetValue(
    Joined, [&] { return Card.AddressesCount(); },
    [&](int I) { return Card.GetAddress(I)->FAddressAttributes.Contains(Attribute); },
    [&](int I) { Card.DeleteAddress(I); },
    [&] {
      Card.NewAddress()->FAddressAttributes = TVCardAddressAttributes{Attribute};
      return Card.AddressesCount() - 1;
    },
    [&](int I) {
      TVCardAddress& Address = *Card.GetAddress(I);
      Address.FStreetAddress = Parts[0];
      Address.FCity = Parts[1];
      Address.FRegion = Parts[2];
      Address.FPostalCode = Parts[3];
      Address.FCountry = Parts[4];
    });
}

// An "other" property Group.Name: set to the values, or removed when they are empty.
void SetGroupValue(TCDContact& Card, const QString& Group, const QString& Name, const QStringList& Values)
{
  Card.DeleteOtherFields(Group, Name.toUpper());
  if (Values.join(QString()).isEmpty())
    return;
  TVCardField* Field = Card.NewOtherField(Group + u'.' + Name + u':');
  Field->FValues = Values;
}

QString ToValueStr(bool Flag)
{
  return Flag ? QStringLiteral("1") : QString();
}

// A reminder item is quoted when empty or when it holds a blank, a control character, ';' or
// a double quote (inner quotes doubled).
QString ReminderItem(const QString& Item)
{
  bool Quote = Item.isEmpty();
  for (const QChar C : Item)
    Quote = Quote || C == u' ' || C < u' ' || C == u';' || C == u'"';
  return Quote ? u'"' + QString(Item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : Item;
}

// The reminder of a date field as "X-ZELK-REMINDER.<Label>": its offset in days before the
// next anniversary, then its sound, message and program.
void CopyContactReminder(TContact& Contact, TCDContact& Card, int32_t idField, int32_t Label)
{
  const QString Name = QString::number(Label);
  TContFieldReminder Reminder(Contact.GetDB(), idField, Contact.GetidItem());
  if (Contact.GetIsStored())
    Reminder.Load();
  const TDateTime Date = ZELKStrToDateDef(Contact.GetFieldByID(idField), TDateTime());
  const TDateTime Time = Reminder.GetTime();
  if (Date.IsNone() || Time.IsNone())
  {
    SetGroupValue(Card, ReminderGroup, Name, {});
    return;
  }
  int Y, M, D, TimeYear, TM, TD;
  DecodeDate(Date, Y, M, D);
  DecodeDate(Time, TimeYear, TM, TD);
  // The first anniversary not before the reminder time, and the whole days up to it.
  TDateTime Anniversary;
  for (int Year = TimeYear; Anniversary.IsNone(); ++Year)
    if (const TDateTime Candidate = EncodeDate(Year, M, std::min(D, DaysInAMonth(Year, M)));
        Candidate.Value() >= Time.Value())
      Anniversary = Candidate;
  const int Offset = static_cast<int>(std::floor(Anniversary.Value() - Time.Value()));
  SetGroupValue(Card, ReminderGroup, Name,
                {ReminderItem(QString::number(std::max(Offset, 0))), ReminderItem(QString::number(Reminder.FSoundType)),
                 ReminderItem(Reminder.FSoundFile), ReminderItem(QString::number(Reminder.FMessageType)),
                 ReminderItem(Reminder.FMessageText), ReminderItem(Reminder.FRunProgram)});
}

// The field a numbered "X-ZELK…" property stands for: the contact field whose name its label
// "X-ZELK-FIELD.<n>" holds.
bool FindFieldID(TCDContact& Card, TContact& Contact, const QString& Number, int32_t& idField)
{
  for (int I = 0; I < Card.OtherFieldsCount(); ++I)
  {
    const TVCardField& Label = *Card.GetOtherField(I);
    if (!SameGroup(Label.FFieldPrefix, LabelGroup) || Label.FFieldName != Number)
      continue;
    const QString Name = Label.Joined().trimmed();
    TContactFieldList& Defs = Contact.GetFieldDefs();
    for (int F = 0; F < Defs.Count(); ++F)
      if (Defs.Items(F)->GetName() == Name)
      {
        idField = Defs.Items(F)->GetidField();
        return true;
      }
  }
  return false;
}

void CopyCustomFields(TContact& Contact, TCDContact& Card)
{
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
  {
    const TContactField& Def = *Defs.Items(F);
    const int32_t ID = Def.GetidField();
    if (ID < 1000 || !Def.GetEnabled())
      continue;
    const QString Number = QString::number(ID);
    const QString Group = ZelkGroup + u'-' + Number;
    const QString Value = Contact.GetFieldByID(ID);
    if (Def.GetType() == ftPhone)
      SetPhone(Card, {{}, {}, Group}, Value);
    else if (IsEmail(Value))
      SetEmail(Card, ematInternet, Group, Value);
    else
      SetGroupValue(Card, ZelkGroup, Number, {Value});
    if (Def.GetType() == ftDate)
      CopyContactReminder(Contact, Card, ID, ID);
    SetGroupValue(Card, LabelGroup, Number, {Value.isEmpty() ? QString() : Def.GetName()});
  }
}

// Numbered "X-ZELK…" values whose field the contact no longer has (or no longer fills) go.
void CleanUp(TContact& Contact, TCDContact& Card)
{
  const auto Gone = [&](const QString& Number) {
    bool IsNumber = false;
    const int32_t Named = Number.toInt(&IsNumber);
    if (!IsNumber || Named <= 0)
      return false;
    int32_t ID = 0;
    if (Named < 1000)
      return false;  // a fixed field's reminder (the birthday's) is written above
    return !FindFieldID(Card, Contact, Number, ID) || Contact.GetFieldByID(ID).isEmpty();
  };
  for (int I = Card.OtherFieldsCount() - 1; I >= 0; --I)
  {
    const TVCardField& Field = *Card.GetOtherField(I);
    if ((SameGroup(Field.FFieldPrefix, ZelkGroup) || SameGroup(Field.FFieldPrefix, ReminderGroup)) &&
        Gone(Field.FFieldName))
      Card.DeleteOtherField(I);
  }
  const auto GroupNumber = [](const QString& Prefix) {
    return Prefix.startsWith(ZelkGroup + u'-', Qt::CaseInsensitive) ? Prefix.mid(ZelkGroup.size() + 1) : QString();
  };
  for (int I = Card.PhoneNumbersCount() - 1; I >= 0; --I)
    if (Gone(GroupNumber(Card.GetPhoneNumber(I)->FFieldPrefix)))
      Card.DeletePhoneNumber(I);
  for (int I = Card.EMailAddressesCount() - 1; I >= 0; --I)
    if (Gone(GroupNumber(Card.GetEMailAddress(I)->FFieldPrefix)))
      Card.DeleteEMailAddress(I);
  // Labels last: the clean-up above reads them.
  for (int I = Card.OtherFieldsCount() - 1; I >= 0; --I)
  {
    const TVCardField& Field = *Card.GetOtherField(I);
    if (SameGroup(Field.FFieldPrefix, LabelGroup) && Gone(Field.FFieldName))
      Card.DeleteOtherField(I);
  }
}
}

void CopyContact(TContact& Contact, TCDContact& Card, int SyncType)
{
  (void)SyncType;
  const auto Field = [&Contact](int32_t ID) { return Contact.GetFieldByID(ID); };
  Card.FFirstName = Field(1);
  Card.FLastName = Field(2);
  Card.FFormattedName = (Field(1) + u' ' + Field(2)).trimmed();
  // A card without FN is never stored, so a contact known only by its company or address
  // would silently stay out of the address book.
  for (const int32_t Fallback : {21, 5, 25, 49, 18})
    if (Card.FFormattedName.isEmpty())
      Card.FFormattedName = Field(Fallback).trimmed();

  using P = TVCardPhoneAttribute;
  const struct
  {
    int32_t ID;
    TPhoneKind Kind;
  } Phones[] = {
    {3, {{P::tpaCellular}, {P::tpaWork, P::tpaiPhone}, {}}},
    {4, {{P::tpaHome}, {P::tpaFax, P::tpaCellular}, {}}},
    {23, {{P::tpaWork, P::tpaFax}, {}, {}}},
    {24, {{P::tpaWork}, {P::tpaFax, P::tpaCellular}, {}}},
    {32, {{P::tpaWork, P::tpaCellular}, {}, {}}},
    {38, {{P::tpaHome, P::tpaFax}, {}, {}}},
    {39, {{P::tpaCar}, {}, {}}},
    {40, {{}, {}, QStringLiteral("X-ZELK-RADIO")}},
    {41, {{}, {}, QStringLiteral("X-ZELK-HOME2")}},
    {42, {{P::tpaPager}, {}, {}}},
    {50, {{}, {}, QStringLiteral("X-ZELK-OTHER")}},
    {56, {{}, {}, QStringLiteral("X-ZELK-COMPANY")}},
    {57, {{}, {}, QStringLiteral("X-ZELK-PRIMARY")}},
    {58, {{P::tpaFax}, {}, QStringLiteral("X-ZELK-OTHER")}},
    {59, {{}, {}, QStringLiteral("X-ZELK-ASSISTANT")}},
  };
  for (const auto& Phone : Phones)
    SetPhone(Card, Phone.Kind, Field(Phone.ID));

  SetEmail(Card, ematHome, {}, Field(5));
  SetEmail(Card, ematWork, {}, Field(25));
  SetEmail(Card, ematOther, {}, Field(49));
  SetEmail(Card, ematInternet, QStringLiteral("X-ZELK-MOBILE"), Field(18));

  SetAddress(Card, Contact, tatHome, 6);
  SetAddress(Card, Contact, tatWork, 27);
  SetAddress(Card, Contact, tatOther, 44);

  SetURL(Card, utOther, ZelkGroup, Field(14));
  SetURL(Card, utWork, {}, Field(26));
  SetURL(Card, utHome, {}, Field(51));
  SetURL(Card, utOther, {}, Field(52));
  SetURL(Card, utOther, QStringLiteral("X-ZELK-FTP"), Field(53));
  SetURL(Card, utOther, QStringLiteral("X-ZELK-BLOG"), Field(54));
  SetURL(Card, utOther, QStringLiteral("X-ZELK-PROFILE"), Field(55));

  Card.FBirthDay = ZELKStrToDateDef(Field(15), TDateTime());
  Card.FOtherNames = Field(16);
  Card.SetOtherValue(QStringLiteral("X-ZELK-MAIDENNAME"), Field(17));
  Card.FOrganization = Field(21);
  Card.FTitle = Field(22);
  Card.FDivisions = Field(37);
  Card.SetOtherValue(QStringLiteral("X-ZELK-OFFICELOCATION"), Field(43));
  Card.FNotes = Field(99);

  const std::pair<int32_t, TVCardOCIMServiseType> IMs[] = {{11, imstICQ},   {12, imstMSN},      {13, imstAIM},
                                                           {33, imstYahoo}, {34, imstGaduGadu}, {35, imstJabber},
                                                           {36, imstSkype}};
  for (const auto& [ID, Service] : IMs)
    SetIM(Card, Service, Field(ID));

  Card.FCategories = Contact.GetGroupNames().replace(QStringLiteral(", "), QStringLiteral(","));
  Card.SetOtherValue(QStringLiteral("X-ZELK-PRIVATE"), ToValueStr(Contact.GetStatus() == 1));
  Card.SetOtherValue(QStringLiteral("X-ZELK-READONLY"), ToValueStr(Contact.GetReadOnly()));
  CopyContactReminder(Contact, Card, 15, 15);
  CopyCustomFields(Contact, Card);
  CleanUp(Contact, Card);
  CopyContactPictureToCDContact(Contact, Card);
  Card.Store(true);
}

void CopyContactPictureToCDContact(TContact& Contact, TCDContact& Card)
{
  if (!Contact.HasPicture() || Contact.GetPicture().Empty())
  {
    Card.SetPhoto(nullptr);
    return;
  }
  const TPicture& Picture = Contact.GetPicture();
  // Readers trust the type over the bytes; a GIF labelled JPEG shows as broken elsewhere.
  const QByteArray& Format = Picture.Format();
  const QString Type = Format == "png"   ? QStringLiteral("PNG")
                       : Format == "gif" ? QStringLiteral("GIF")
                       : Format == "bmp" ? QStringLiteral("BMP")
                                         : QStringLiteral("JPEG");
  if (!Card.Photo())
    Card.SetPhoto(std::make_unique<TVCardEmbeddedObject>(&Card));
  TVCardEmbeddedObject& Photo = *Card.Photo();
  Photo.FObjectURL.clear();
  // A vCard 4.0 card read with a data URI keeps that form, which is the only one it allows.
  if (Photo.FEncoding == TVCardEmbeddedObject::DataURI)
    Photo.FObjectType = QStringLiteral("image/") + Type.toLower();
  else
  {
    Photo.FEncoding = QStringLiteral("b");
    Photo.FObjectType = Type;
  }
  Photo.SetData(Picture.SaveToBytes());
}

int ContExportvCardToAttachments(TContactList& Contacts, TAttachmentList& Attachments)
{
  TStatusText Status(QString(), GetLangStr(ExportingContactsText), true);
  for (int I = 0; I < Contacts.Count(); ++I)
  {
    TContact& Contact = *static_cast<TContact*>(Contacts.Get(I));
    TCDContact Card(nullptr);
    CopyContact(Contact, Card, 0);
    QBuffer Data;
    Data.setData(Card.GetvCard().toUtf8());
    Data.open(QIODevice::ReadOnly);
    TAttachment* Attachment = Attachments.AddNew();
    Attachment->SetFileName(ConvertToFileName(Contact.GetShortText()) + QStringLiteral(".vcf"));
    Attachment->LoadDataFromStream(Data);
    TAttachmentList& Own = Contact.GetAttachments();
    Own.Load(true);
    for (int A = 0; A < Own.Count(); ++A)
      Attachments.AddNew()->Assign(*Own[A], true);
    StatusProgress(I + 1, Contacts.Count());
    if (StatusCancelled())
      return -1;
  }
  return Contacts.Count();
}
