#include "services/vcard/ContactToVCard.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "foundation/core/FileUtils.h"
#include "foundation/core/Picture.h"
#include "foundation/core/StatusDisplay.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/DateTexts.h"
#include "foundation/text/HTMLText.h"
#include "foundation/text/URLScan.h"
#include "model/items/Attachment.h"
#include "model/types/Contact.h"
#include "model/types/ContactGroup.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/types/Reminder.h"
#include "services/vcard/CDContact.h"
#include "services/vcard/VCardText.h"

namespace
{
constexpr int ExportingContactsText = /*lang*/ 1020;
const QString ZelkGroup = QStringLiteral("X-ZELK");
const QString ReminderGroup = QStringLiteral("X-ZELK-REMINDER");
const QString LabelGroup = QStringLiteral("X-ZELK-FIELD");
// A custom text field's formatted value, beside its plain one in the "X-ZELK" group.
const QString HTMLGroup = QStringLiteral("X-ZELK-HTML");

bool SameGroup(const QString& A, const QString& B)
{
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Groups of other programs (such as "item1") only tie a value to its label: such values still
// stand for the fixed fields, while the vault's own groups name a field of their own.
bool IsOwnGroup(const QString& Prefix)
{
  return Prefix.startsWith(ZelkGroup + u'-', Qt::CaseInsensitive);
}

// Which values of a list a field owns: by kind among the values without group, or by group.
struct TPhoneKind
{
  TVCardPhoneAttributes Required;
  TVCardPhoneAttributes Excluded;
  QString Group;
};

// The fixed fields and the values that stand for them, read and written alike.
using P = TVCardPhoneAttribute;
const struct
{
  int32_t ID;
  TPhoneKind Kind;
} PhoneFields[] = {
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

const struct
{
  int32_t ID;
  TVCardEMailType Type;
  QString Group;
} EmailFields[] = {
  {5, ematHome, {}},
  {25, ematWork, {}},
  {49, ematOther, {}},
  {18, ematInternet, QStringLiteral("X-ZELK-MOBILE")},
};

// The first of five fields: street, city, region, postal code, country.
const std::pair<TVCardAddressAttribute, int32_t> AddressFields[] = {{tatHome, 6}, {tatWork, 27}, {tatOther, 44}};

const struct
{
  int32_t ID;
  TVCardURLType Type;
  QString Group;
} URLFields[] = {
  {14, utOther, ZelkGroup},
  {26, utWork, {}},
  {51, utHome, {}},
  {52, utOther, {}},
  {53, utOther, QStringLiteral("X-ZELK-FTP")},
  {54, utOther, QStringLiteral("X-ZELK-BLOG")},
  {55, utOther, QStringLiteral("X-ZELK-PROFILE")},
};

const std::pair<int32_t, TVCardOCIMServiseType> IMFields[] = {
  {11, imstICQ},     {12, imstMSN},   {13, imstAIM},      {33, imstYahoo},  {34, imstGaduGadu},
  {35, imstJabber}, {36, imstSkype}, {61, imstFacebook}, {62, imstTwitter}};

const std::pair<int32_t, QString> OwnValueFields[] = {{17, QStringLiteral("X-ZELK-MAIDENNAME")},
                                                      {43, QStringLiteral("X-ZELK-OFFICELOCATION")},
                                                      {63, QStringLiteral("X-ZELK-LINKEDIN")}};
// The anniversary as its day number too, for clients whose vCard 3.0 drops ANNIVERSARY.
const QString AnniversaryDay = QStringLiteral("X-ZELK-ANNIVERSARY");
const QString TagsProperty = QStringLiteral("X-ZELK-TAGS");

// The anniversary of a card: ANNIVERSARY, else the day number of its private copy when that is
// a day of the years 1 to 9999 (any other text names no date).
TDateTime CardAnniversary(const TCDContact& Card)
{
  if (!Card.FAnniversary.IsNone())
    return Card.FAnniversary;
  bool IsNumber = false;
  const qlonglong Day = Card.GetOtherValue(AnniversaryDay).trimmed().toLongLong(&IsNumber);
  constexpr qlonglong FirstDay = -693593;  // 1 January of the year 1
  constexpr qlonglong LastDay = 2958465;   // 31 December 9999
  return IsNumber && Day != 0 && Day >= FirstDay && Day <= LastDay ? TDateTime(double(Day)) : TDateTime();
}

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
  return Kind.Group.isEmpty() ? !IsOwnGroup(Phone.FFieldPrefix) : SameGroup(Phone.FFieldPrefix, Kind.Group);
}

bool MatchesEmail(const TVCardEMailAddress& Mail, TVCardEMailType Type, const QString& Group)
{
  return Group.isEmpty() ? !IsOwnGroup(Mail.FFieldPrefix) && Mail.FEMailTypes.Contains(Type)
                         : SameGroup(Mail.FFieldPrefix, Group);
}

bool MatchesURL(const TVCardURL& Item, TVCardURLType Type, const QString& Group)
{
  return Group.isEmpty() ? Item.FFieldPrefix.isEmpty() && Item.FURLType == Type : SameGroup(Item.FFieldPrefix, Group);
}

bool MatchesAddress(const TVCardAddress& Address, TVCardAddressAttribute Attribute)
{
  return !IsOwnGroup(Address.FFieldPrefix) && Address.FAddressAttributes.Contains(Attribute);
}

template <typename FCount, typename FMatches>
int FirstMatch(FCount Count, FMatches IsMatch)
{
  for (int I = 0; I < Count(); ++I)
    if (IsMatch(I))
      return I;
  return -1;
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
    [&](int I) { return MatchesEmail(*Card.GetEMailAddress(I), Type, Group); },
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
    URL, [&] { return Card.URLsCount(); }, [&](int I) { return MatchesURL(*Card.GetURL(I), Type, Group); },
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
    [&](int I) { return MatchesAddress(*Card.GetAddress(I), Attribute); }, [&](int I) { Card.DeleteAddress(I); },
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

// The items of a reminder value. Older versions wrote the items through the delimited join and
// its quotes; a quoted item is read with its quotes taken off and its doubled quotes single.
QStringList SplitReminderItems(const TVCardField& Field)
{
  const QString Text = Field.Joined().replace(QStringLiteral("\\;"), QStringLiteral(";"));
  QStringList Items;
  QString Item;
  bool Quoted = false;
  for (qsizetype I = 0; I < Text.size(); ++I)
  {
    const QChar C = Text[I];
    if (Quoted && C == u'"')
    {
      if (I + 1 < Text.size() && Text[I + 1] == u'"')
        Item += Text[++I];
      else
        Quoted = false;
    }
    else if (!Quoted && C == u'"' && Item.isEmpty())
      Quoted = true;
    else if (!Quoted && C == u';')
      Items << std::exchange(Item, QString());
    else
      Item += C;
  }
  Items << Item;
  return Items;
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

// The local field of a number a card names: a fixed field's own number, else the field its
// label names.
bool ReadFieldID(TCDContact& Card, TContact& Contact, const QString& Number, int32_t& idField,
                 const ICardFieldIDs* IDs)
{
  bool IsNumber = false;
  const int32_t Named = Number.toInt(&IsNumber);
  if (!IsNumber || Named <= 0)
    return false;
  if (Named < 1000)
  {
    idField = Named;
    return Named == ContactField::Birthday || Named == ContactField::Anniversary;
  }
  if (!IDs)
    return FindFieldID(Card, Contact, Number, idField);
  // The numbers of the vaults' shared field list: one that names no field here belongs to a
  // field this vault does not have.
  idField = IDs->FieldOf(Named);
  return idField != 0;
}

// The number a card gives the vault's own field idField; 0 while it has none.
int32_t CardNumber(int32_t idField, const ICardFieldIDs* IDs)
{
  return IDs ? IDs->CardOf(idField) : idField;
}

// The reminder "X-ZELK-REMINDER.<n>" (the Index-th other property) onto the date field: its
// offset, sound, message and program, or no reminder when the field holds no date or the value
// is short.
void CopyContactReminder(TCDContact& Card, TContact& Contact, int Index, int32_t idField)
{
  const QStringList Items = SplitReminderItems(*Card.GetOtherField(Index));
  const TDateTime Date = ZELKStrToDateDef(Contact.GetFieldByID(idField), TDateTime());
  int DaysBefore = 0;
  if (!Date.IsNone() && Items.size() > 5 && !Contact.GetIsStored())
    Contact.Store(false);  // the reminder refers to the contact by its id
  TContFieldReminder Reminder(Contact.GetDB(), idField, Contact.GetidItem());
  if (!Date.IsNone() && Items.size() > 5)
  {
    DaysBefore = std::max(Items[0].toInt(), 0);
    Reminder.SetTime(Date);
    Reminder.SetSoundType(static_cast<int8_t>(Items[1].toInt()));
    Reminder.SetSoundFile(Items[2]);
    Reminder.SetMessageType(static_cast<int8_t>(Items[3].toInt()));
    Reminder.SetMessageText(Items[4]);
    Reminder.SetRunProgram(Items[5]);
  }
  if (Contact.GetIsStored())
    Reminder.Store(DaysBefore, false, false);
}

// Custom values of the card, each onto the field its label names; a custom field the card does
// not carry is emptied, as a fixed one is.
void CopyCustomFieldsToContact(TCDContact& Card, TContact& Contact, const ICardFieldIDs* IDs)
{
  std::map<int32_t, QString> Values;
  const auto GroupNumber = [](const QString& Prefix) {
    return IsOwnGroup(Prefix) ? Prefix.mid(ZelkGroup.size() + 1) : QString();
  };
  int32_t ID = 0;
  for (int I = 0; I < Card.OtherFieldsCount(); ++I)
  {
    const TVCardField& Field = *Card.GetOtherField(I);
    if (SameGroup(Field.FFieldPrefix, ZelkGroup) && ReadFieldID(Card, Contact, Field.FFieldName, ID, IDs) && ID >= 1000)
      Values.try_emplace(ID, CardDAV::UnescapeComponent(Field.Joined()).trimmed());
  }
  for (int I = 0; I < Card.PhoneNumbersCount(); ++I)
    if (const TVCardPhoneNumber& Phone = *Card.GetPhoneNumber(I);
        ReadFieldID(Card, Contact, GroupNumber(Phone.FFieldPrefix), ID, IDs) && ID >= 1000)
      Values.try_emplace(ID, Phone.FNumber);
  for (int I = 0; I < Card.EMailAddressesCount(); ++I)
    if (const TVCardEMailAddress& Mail = *Card.GetEMailAddress(I);
        ReadFieldID(Card, Contact, GroupNumber(Mail.FFieldPrefix), ID, IDs) && ID >= 1000)
      Values.try_emplace(ID, Mail.FAddress);
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
    if (const TContactField& Def = *Defs.Items(F); Def.GetidField() >= 1000 && Def.GetEnabled())
    {
      const auto Found = Values.find(Def.GetidField());
      Contact.SetFieldByID(Def.GetidField(), Found == Values.end() ? QString() : Found->second);
    }
}

// The card's PHOTO as the contact's picture; a PHOTO that does not decode is logged and leaves
// the picture as it was, and a card without one takes the picture away.
void CopyPictureToContact(TCDContact& Card, TContact& Contact)
{
  if (!Card.Photo())
  {
    if (Contact.HasPicture())
      Contact.SetPicture(nullptr);
    return;
  }
  try
  {
    QByteArray Data = Card.Photo()->GetData();
    if (Contact.HasPicture() && Contact.GetPicture().SaveToBytes() == Data)
      return;
    QBuffer Stream(&Data);
    Stream.open(QIODevice::ReadOnly);
    TPicture Picture;
    PictureLoadFromStream(Picture, Stream);
    Contact.SetPicture(Picture.Empty() ? nullptr : &Picture);
  }
  catch (const std::exception& Error)
  {
    LogAdd(QStringLiteral("SetPictureError ") + Card.GetID() + QStringLiteral(": ") + QString::fromUtf8(Error.what()));
  }
}

void CopyCustomFields(TContact& Contact, TCDContact& Card, bool Reminders, const ICardFieldIDs* IDs)
{
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
  {
    const TContactField& Def = *Defs.Items(F);
    const int32_t ID = Def.GetidField();
    const int32_t Numbered = CardNumber(ID, IDs);
    if (ID < 1000 || !Def.GetEnabled() || Numbered == 0)
      continue;
    const QString Number = QString::number(Numbered);
    const QString Group = ZelkGroup + u'-' + Number;
    const QString Value = Contact.GetFieldByID(ID);
    if (Def.GetType() == ftPhone)
      SetPhone(Card, {{}, {}, Group}, Value);
    else if (IsEmail(Value))
      SetEmail(Card, ematInternet, Group, Value);
    else
      SetGroupValue(Card, ZelkGroup, Number, {CardDAV::EscapeComponent(Value)});
    if (Reminders && Def.GetType() == ftDate)
      CopyContactReminder(Contact, Card, ID, Numbered);
    SetGroupValue(Card, LabelGroup, Number, {Value.isEmpty() ? QString() : Def.GetName()});
  }
}

// Numbered "X-ZELK…" values of a field this vault knows go when the contact no longer fills it,
// or when they carry it under another vault's number (it was just written under this one's).
// A field this vault does not know belongs to another vault and stays.
void CleanUp(TContact& Contact, TCDContact& Card, const ICardFieldIDs* IDs)
{
  const auto Gone = [&](const QString& Number) {
    bool IsNumber = false;
    const int32_t Named = Number.toInt(&IsNumber);
    if (!IsNumber || Named < 1000)
      return false;  // a fixed field's reminder (the birthday's) is written above
    int32_t ID = 0;
    if (IDs)
      return ReadFieldID(Card, Contact, Number, ID, IDs) && Contact.GetFieldByID(ID).isEmpty();
    return FindFieldID(Card, Contact, Number, ID) && (ID != Named || Contact.GetFieldByID(ID).isEmpty());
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

namespace
{
// What contacts and groups carry alike: the notes, the private and read-only flags and the
// custom fields (with their date reminders for contacts).
void CopySharedToCard(TContact& Contact, TCDContact& Card, bool Reminders, const ICardFieldIDs* IDs)
{
  Card.FNotes = Contact.GetFieldByID(ContactField::Notes);
  Card.SetOtherValue(QStringLiteral("X-ZELK-PRIVATE"), ToValueStr(Contact.GetStatus() == 1));
  Card.SetOtherValue(QStringLiteral("X-ZELK-READONLY"), ToValueStr(Contact.GetReadOnly()));
  Card.SetOtherValue(TagsProperty, Contact.GetTags());
  CopyCustomFields(Contact, Card, Reminders, IDs);
  CleanUp(Contact, Card, IDs);
}

void CopySharedToContact(TCDContact& Card, TContact& Contact, const ICardFieldIDs* IDs)
{
  // The card model reads a line break as CR LF; the vault's texts break lines with LF alone, and
  // a note read otherwise would count as changed at every run.
  Contact.SetFieldByID(ContactField::Notes, QString(Card.FNotes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  if (Card.GetOtherValue(QStringLiteral("X-ZELK-PRIVATE")) == u"1")
    Contact.SetStatus(1);
  else if (Contact.GetStatus() == 1)
    Contact.SetStatus(0);
  Contact.SetStatusReadOnly(Card.GetOtherValue(QStringLiteral("X-ZELK-READONLY")) == u"1");
  Contact.SetTags(Card.GetOtherValue(TagsProperty));
  CopyCustomFieldsToContact(Card, Contact, IDs);
}
}

void CopyContact(TContact& Contact, TCDContact& Card, int SyncType, const ICardFieldIDs* IDs)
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

  for (const auto& Phone : PhoneFields)
    SetPhone(Card, Phone.Kind, Field(Phone.ID));
  for (const auto& Mail : EmailFields)
    SetEmail(Card, Mail.Type, Mail.Group, Field(Mail.ID));
  for (const auto& [Attribute, First] : AddressFields)
    SetAddress(Card, Contact, Attribute, First);
  for (const auto& Item : URLFields)
    SetURL(Card, Item.Type, Item.Group, Field(Item.ID));
  for (const auto& [ID, Service] : IMFields)
    SetIM(Card, Service, Field(ID));
  for (const auto& [ID, Name] : OwnValueFields)
    Card.SetOtherValue(Name, Field(ID));

  Card.FBirthDay = ZELKStrToDateDef(Field(15), TDateTime());
  Card.FAnniversary = ZELKStrToDateDef(Field(ContactField::Anniversary), TDateTime());
  Card.SetOtherValue(AnniversaryDay,
                     Card.FAnniversary.IsNone() ? QString() : QString::number(qlonglong(Card.FAnniversary.Value())));
  Card.FNickNames = Field(19);
  Card.FOtherNames = Field(16);
  Card.FOrganization = Field(21);
  Card.FTitle = Field(22);
  Card.FDivisions = Field(37);

  Card.FCategories = Contact.GetGroupNames().replace(QStringLiteral(", "), QStringLiteral(","));
  CopyContactReminder(Contact, Card, ContactField::Birthday, ContactField::Birthday);
  CopyContactReminder(Contact, Card, ContactField::Anniversary, ContactField::Anniversary);
  CopySharedToCard(Contact, Card, true, IDs);
  CopyContactPictureToCDContact(Contact, Card);
  Card.Store(true);
}

void CopyContact(TCDContact& Card, TContact& Contact, const ICardFieldIDs* IDs, bool Reminders)
{
  const auto Set = [&Contact](int32_t ID, const QString& Value) { Contact.SetFieldByID(ID, Value); };
  // A card named after its organisation or an e-mail address (as an upload names a contact
  // without a name) gives the contact no name: the name would otherwise come back as a person's.
  bool NamedAfterValue = !Card.FFormattedName.isEmpty() && Card.FFormattedName == Card.FOrganization.trimmed();
  for (int I = 0; I < Card.EMailAddressesCount(); ++I)
    NamedAfterValue = NamedAfterValue || Card.FFormattedName == Card.GetEMailAddress(I)->FAddress.trimmed();
  // N names the person exactly when it holds a name, so that a last name alone does not come
  // back as the first name too; FN is split only when N is empty.
  Set(1, Card.FFirstName);
  Set(2, Card.FLastName);
  if (Card.FFirstName.isEmpty() && Card.FLastName.isEmpty() && !NamedAfterValue)
    Contact.SetFullName(Card.FFormattedName);

  for (const auto& Phone : PhoneFields)
  {
    const int I = FirstMatch([&] { return Card.PhoneNumbersCount(); },
                             [&](int P) { return Matches(*Card.GetPhoneNumber(P), Phone.Kind); });
    Set(Phone.ID, I >= 0 ? Card.GetPhoneNumber(I)->FNumber : QString());
  }
  for (const auto& Mail : EmailFields)
  {
    const int I = FirstMatch([&] { return Card.EMailAddressesCount(); },
                             [&](int E) { return MatchesEmail(*Card.GetEMailAddress(E), Mail.Type, Mail.Group); });
    Set(Mail.ID, I >= 0 ? Card.GetEMailAddress(I)->FAddress : QString());
  }
  for (const auto& [Attribute, First] : AddressFields)
  {
    int I = FirstMatch([&] { return Card.AddressesCount(); },
                       [&, Attribute = Attribute](int A) { return MatchesAddress(*Card.GetAddress(A), Attribute); });
    if (I < 0 && Attribute == tatOther)
      I =
        FirstMatch([&] { return Card.AddressesCount(); },
                   [&](int A) { return SameGroup(Card.GetAddress(A)->FFieldPrefix, QStringLiteral("X-ZELK-OTHER")); });
    const TVCardAddress* Address = I >= 0 ? Card.GetAddress(I) : nullptr;
    const QString Parts[] = {Address ? Address->FStreetAddress : QString(), Address ? Address->FCity : QString(),
                             Address ? Address->FRegion : QString(), Address ? Address->FPostalCode : QString(),
                             Address ? Address->FCountry : QString()};
    for (int32_t P = 0; P < 5; ++P)
      Set(First + P, Parts[P]);
  }
  for (const auto& Item : URLFields)
  {
    const int I = FirstMatch([&] { return Card.URLsCount(); },
                             [&](int U) { return MatchesURL(*Card.GetURL(U), Item.Type, Item.Group); });
    Set(Item.ID, I >= 0 ? Card.GetURL(I)->FURL : QString());
  }
  for (const auto& [ID, Service] : IMFields)
  {
    const int I = FirstMatch([&] { return Card.IMsCount(); },
                             [&, Service = Service](int M) { return Card.GetIM(M)->FOCIMServiceType == Service; });
    Set(ID, I >= 0 ? Card.GetIM(I)->FValue : QString());
  }
  for (const auto& [ID, Name] : OwnValueFields)
    Set(ID, Card.GetOtherValue(Name));

  Set(15, Card.FBirthDay.IsNone() ? QString() : FormatContactDate(Card.FBirthDay));
  const TDateTime Anniversary = CardAnniversary(Card);
  Set(ContactField::Anniversary, Anniversary.IsNone() ? QString() : FormatContactDate(Anniversary));
  Set(16, Card.FOtherNames);
  Set(19, Card.FNickNames);
  Set(21, Card.FOrganization);
  Set(22, Card.FTitle);
  Set(37, Card.FDivisions);
  CopySharedToContact(Card, Contact, IDs);
  CopyPictureToContact(Card, Contact);
  // Reminders last: one may need the contact stored, with every value read above.
  for (int I = 0; Reminders && I < Card.OtherFieldsCount(); ++I)
  {
    const TVCardField& Field = *Card.GetOtherField(I);
    int32_t ID = 0;
    if (SameGroup(Field.FFieldPrefix, ReminderGroup) && ReadFieldID(Card, Contact, Field.FFieldName, ID, IDs))
      CopyContactReminder(Card, Contact, I, ID);
  }
}

bool HasFormattedValue(TContact& Contact, int32_t idField)
{
  const QString HTML = Contact.GetFieldByIDHTML(idField);
  return !HTML.isEmpty() && HTML != TextToHTML(Contact.GetFieldByID(idField));
}

void CopyCustomHTMLToCard(TContact& Contact, TCDContact& Card, const ICardFieldIDs* IDs,
                          const std::function<QString(const QString&)>& Links)
{
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int F = 0; F < Defs.Count(); ++F)
  {
    const TContactField& Def = *Defs.Items(F);
    const int32_t ID = Def.GetidField();
    const int32_t Numbered = CardNumber(ID, IDs);
    if (ID < 1000 || !Def.GetEnabled() || Numbered == 0 || Def.GetType() != ftText)
      continue;
    const bool Formatted = HasFormattedValue(Contact, ID);
    SetGroupValue(Card, HTMLGroup, QString::number(Numbered),
                  {Formatted ? CardDAV::EscapeComponent(Links(Contact.GetFieldByIDHTML(ID))) : QString()});
  }
}

void CopyCustomHTMLToContact(TCDContact& Card, TContact& Contact, const ICardFieldIDs* IDs,
                             const std::function<QString(const QString&)>& Links)
{
  TContactFieldList& Defs = Contact.GetFieldDefs();
  for (int I = 0; I < Card.OtherFieldsCount(); ++I)
  {
    const TVCardField& Field = *Card.GetOtherField(I);
    int32_t ID = 0;
    if (!SameGroup(Field.FFieldPrefix, HTMLGroup) || !ReadFieldID(Card, Contact, Field.FFieldName, ID, IDs) ||
        ID < 1000)
      continue;
    const int Index = Defs.IndexOfField(ID);
    if (Index < 0 || !Defs.Items(Index)->GetEnabled() || Defs.Items(Index)->GetType() != ftText)
      continue;
    const QString Plain = Contact.GetFieldByID(ID);
    if (Plain.isEmpty())
      continue;
    Contact.SetFieldByIDHTML(ID, Links(CardDAV::UnescapeComponent(Field.Joined()).trimmed()));
    // Another program may have changed the plain value alone: the HTML left behind no longer
    // holds it, and the plain value is what the card says.
    if (Contact.GetFieldByID(ID).trimmed() != Plain.trimmed())
      Contact.SetFieldByID(ID, Plain);
  }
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

namespace
{
const QString MemberName = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER");
const QString MemberPrefix = QStringLiteral("urn:uuid:");

bool IsMemberLine(const TVCardField& Field)
{
  return Field.FFieldPrefix.isEmpty() && Field.FFieldName.compare(MemberName, Qt::CaseInsensitive) == 0;
}
}

QStringList CardMembers(const TCDContact& Card)
{
  QStringList IDs;
  for (int I = 0; I < Card.OtherFieldsCount(); ++I)
    if (const TVCardField& Field = *Card.GetOtherField(I); IsMemberLine(Field))
    {
      QString ID = Field.Joined().trimmed();
      if (ID.startsWith(MemberPrefix, Qt::CaseInsensitive))
        ID = ID.mid(MemberPrefix.size());
      if (!ID.isEmpty() && !IDs.contains(ID))
        IDs << ID;
    }
  return IDs;
}

void CopyGroup(TContactGroup& Group, TCDContact& Card, const ICardPairs& Pairs, const ICardFieldIDs* IDs)
{
  const auto Field = [&Group](int32_t ID) { return Group.GetFieldByID(ID); };
  Card.FFormattedName = Field(ContactField::GroupName).trimmed();
  if (Card.FFormattedName.isEmpty())
    Card.FFormattedName = Field(83).trimmed();  // else the card would never be stored
  Card.SetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND"), QStringLiteral("group"));
  SetPhone(Card, PhoneFields[1].Kind, Field(81));  // home, as a contact's field 4
  SetPhone(Card, PhoneFields[5].Kind, Field(82));  // home fax, as a contact's field 38
  SetEmail(Card, ematHome, {}, Field(83));
  SetURL(Card, utHome, {}, Field(84));
  SetAddress(Card, Group, tatHome, 85);
  const QString Parent = Group.GetidParent() ? Pairs.CardOf(Group.GetidParent()) : QString();
  Card.SetOtherValue(QStringLiteral("X-ZELK-IDPARENT"), Parent);
  Card.SetOtherValue(QStringLiteral("X-ZELK-INDEX"), Group.FIndex ? QString::number(Group.FIndex) : QString());
  Card.SetOtherValue(QStringLiteral("X-ZELK-EXPANDED"), ToValueStr(Group.GetExpanded()));
  CopySharedToCard(Group, Card, false, IDs);

  // The card's members this vault cannot pair belong to contacts it does not have yet; those
  // it can pair follow the group here.
  QStringList Members;
  for (const QString& ID : CardMembers(Card))
    if (!Pairs.ItemOf(ID))
      Members << ID;
  for (const QString& Member : Group.GetLoadedContacts())
    if (const QString ID = Pairs.CardOf(Member.toLongLong()); !ID.isEmpty() && !Members.contains(ID))
      Members << ID;
  for (int I = Card.OtherFieldsCount() - 1; I >= 0; --I)
    if (IsMemberLine(*Card.GetOtherField(I)))
      Card.DeleteOtherField(I);
  for (const QString& ID : Members)
    Card.NewOtherField(MemberName + u':')->FValues = QStringList{MemberPrefix + ID};
  Card.Store(true);
}

void CopyGroup(TCDContact& Card, TContactGroup& Group, const ICardPairs& Pairs, const ICardFieldIDs* IDs)
{
  const auto Set = [&Group](int32_t ID, const QString& Value) { Group.SetFieldByID(ID, Value); };
  Set(ContactField::GroupName, Card.FFormattedName);
  const auto Phone = [&](const TPhoneKind& Kind) {
    const int I = FirstMatch([&] { return Card.PhoneNumbersCount(); },
                             [&](int P) { return Matches(*Card.GetPhoneNumber(P), Kind); });
    return I >= 0 ? Card.GetPhoneNumber(I)->FNumber : QString();
  };
  Set(81, Phone(PhoneFields[1].Kind));
  Set(82, Phone(PhoneFields[5].Kind));
  const int Mail = FirstMatch([&] { return Card.EMailAddressesCount(); },
                              [&](int E) { return MatchesEmail(*Card.GetEMailAddress(E), ematHome, {}); });
  Set(83, Mail >= 0 ? Card.GetEMailAddress(Mail)->FAddress : QString());
  const int URL =
    FirstMatch([&] { return Card.URLsCount(); }, [&](int U) { return MatchesURL(*Card.GetURL(U), utHome, {}); });
  Set(84, URL >= 0 ? Card.GetURL(URL)->FURL : QString());
  const int Address = FirstMatch([&] { return Card.AddressesCount(); },
                                 [&](int A) { return MatchesAddress(*Card.GetAddress(A), tatHome); });
  const TVCardAddress* Found = Address >= 0 ? Card.GetAddress(Address) : nullptr;
  Set(85, Found ? Found->FStreetAddress : QString());
  Set(86, Found ? Found->FCity : QString());
  Set(87, Found ? Found->FRegion : QString());
  Set(88, Found ? Found->FPostalCode : QString());
  Set(89, Found ? Found->FCountry : QString());

  const QString Parent = Card.GetOtherValue(QStringLiteral("X-ZELK-IDPARENT")).trimmed();
  Group.SetidParent(Parent.isEmpty() ? 0 : Pairs.ItemOf(Parent));
  Group.SetIndex(Card.GetOtherValue(QStringLiteral("X-ZELK-INDEX")).toInt());
  Group.SetExpanded(Card.GetOtherValue(QStringLiteral("X-ZELK-EXPANDED")) == u"1");
  CopySharedToContact(Card, Group, IDs);

  // Members whose contacts have no card yet could not be on it, so they stay; the rest are the
  // card's members this vault has.
  QStringList Members;
  for (const QString& Member : Group.GetLoadedContacts())
    if (Pairs.CardOf(Member.toLongLong()).isEmpty())
      Members << Member;
  for (const QString& ID : CardMembers(Card))
    if (const int64_t Item = Pairs.ItemOf(ID); Item && !Members.contains(QString::number(Item)))
      Members << QString::number(Item);
  std::sort(Members.begin(), Members.end());
  if (Members == Group.GetLoadedContacts())
    return;
  // The members are written with the group's store, inside the caller's transaction: a merge
  // stores its groups at once, and a write of their own would end its transaction.
  for (const QString& Member : QStringList(Group.GetLoadedContacts()))
    if (!Members.contains(Member))
      Group.DeleteContact(Member);
  for (const QString& Member : Members)
    Group.AddContact(Member);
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
