/*
 * Reads contact folders, and reads, writes and stores contacts with their photos. Tables pair each
 * JSON key with a member pointer, and Reset, ParseJSON and GetJSON all loop over them, so one
 * table row adds a plain field to all three. Store sends the fields, reads the reply back and only
 * then sends the photo, because a new contact has no id before that. The photo and its changed
 * flag live apart from the fields and survive a reset.
 */
#include "services/graph/OCContact.h"

#include "foundation/core/Picture.h"
#include "services/graph/OCJson.h"
#include "services/graph/OutlookCom.h"

#include <QBuffer>
#include <QImageWriter>

using OCJson::json;

void TOCContactFolder::ParseJSON(const QByteArray& text)
{
  FDisplayName.clear();
  FID.clear();
  FParentFolderID.clear();
  const json value = OCJson::Parse(text);
  if (!value.is_object())
    return;
  auto member = [&](const char* key) { return OCJson::String(value, key); };
  FDisplayName = member("displayName");
  FID = member("id");
  FParentFolderID = member("parentFolderId");
}

namespace
{
// The text members, in the order they are written.
struct TTextMember
{
  const char* Key;
  // A pointer to member, applied to a contact as contact.*Field.
  QString TOCContact::*Field;
};
const TTextMember TextMembers[] = {
  {"displayName", &TOCContact::DisplayName},
  {"fileAs", &TOCContact::FileAs},
  {"givenName", &TOCContact::GivenName},
  {"initials", &TOCContact::Initials},
  {"middleName", &TOCContact::MiddleName},
  {"nickName", &TOCContact::NickName},
  {"surname", &TOCContact::Surname},
  {"title", &TOCContact::Title},
  {"yomiGivenName", &TOCContact::YomiGivenName},
  {"yomiSurname", &TOCContact::YomiSurname},
  {"yomiCompanyName", &TOCContact::YomiCompanyName},
  {"generation", &TOCContact::Generation},
  {"jobTitle", &TOCContact::JobTitle},
  {"companyName", &TOCContact::CompanyName},
  {"department", &TOCContact::Department},
  {"officeLocation", &TOCContact::OfficeLocation},
  {"profession", &TOCContact::Profession},
  {"businessHomePage", &TOCContact::BusinessHomePage},
  {"assistantName", &TOCContact::AssistantName},
  {"manager", &TOCContact::Manager},
  {"mobilePhone", &TOCContact::MobilePhone},
  {"spouseName", &TOCContact::SpouseName},
};

// List members; they are sent even when empty, which clears them on the service.
struct TListMember
{
  const char* Key;
  QStringList TOCContact::*Field;
};
const TListMember ListMembers[] = {
  {"imAddresses", &TOCContact::IMAddresses},       {"homePhones", &TOCContact::HomePhones},
  {"businessPhones", &TOCContact::BusinessPhones}, {"children", &TOCContact::Children},
  {"categories", &TOCContact::Categories},
};

// Address members, each held by a pointer whose null means the contact has no such address.
struct TAddressMember
{
  const char* Key;
  std::unique_ptr<TOCPostalAddress> TOCContact::*Field;
};
const TAddressMember AddressMembers[] = {
  {"homeAddress", &TOCContact::HomeAddress},
  {"businessAddress", &TOCContact::BusinessAddress},
  {"otherAddress", &TOCContact::OtherAddress},
};

// The parts inside each of the addresses above.
struct TAddressPart
{
  const char* Key;
  QString TOCPostalAddress::*Field;
};
const TAddressPart AddressParts[] = {
  {"countryOrRegion", &TOCPostalAddress::CountryOrRegion}, {"postalCode", &TOCPostalAddress::PostalCode},
  {"state", &TOCPostalAddress::State},                     {"city", &TOCPostalAddress::City},
  {"street", &TOCPostalAddress::Street},
};

// Null instead of leaving the key out: a PATCH keeps what it does not mention, so a field emptied
// here would otherwise keep its old value on the service.
json TextOrNull(const QString& text)
{
  return text.isEmpty() ? json(nullptr) : json(text.toStdString());
}

// Reads a service time as local time; an unreadable or empty text gives an invalid date.
QDateTime ReadDate(const QString& text)
{
  QString trimmed = text;
  const qsizetype dot = trimmed.indexOf(QLatin1Char('.'));
  if (dot > 0)
  {
    const bool utc = trimmed.endsWith(QLatin1Char('Z'));
    // QDateTime holds milliseconds, so longer fractions are cut to three digits and the zone
    // letter is put back: "2024-05-06T07:08:09.1234567Z" becomes "2024-05-06T07:08:09.123Z".
    // Without the "Z" the time would be taken as local.
    trimmed = trimmed.left(qMin(trimmed.size(), dot + 4)) + (utc ? QStringLiteral("Z") : QString());
  }
  const QDateTime value = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!value.isValid())
    return {};
  return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

// Photos come from the service: bounded and decoded before they are kept.
constexpr qint64 MaxPhotoBytes = 4 * 1024 * 1024;
}

TOCContact::TOCContact(TOutlookCom& client) : FOutlookCom(&client) {}

// Defined here because the header only declares TPicture, and unique_ptr needs the whole type to
// delete it.
TOCContact::~TOCContact() = default;

TOCEMailAddress& TOCContact::NewEmailAddress()
{
  if (FEMailAddresses.size() >= size_t(MaxEMailAddresses))
    throw Exception(QStringLiteral("Service does not allow more than 3 email addresses"));
  // The reference holds only until the address list changes again.
  return FEMailAddresses.emplace_back();
}

void TOCContact::DeleteEMailAddress(int Index)
{
  // Index is not checked; it must be from 0 to EMailAddressesCount() - 1.
  FEMailAddresses.erase(FEMailAddresses.begin() + Index);
}

void TOCContact::SetPhoto(const TPicture* Value)
{
  // Setting the contact's own photo again, or null when there is none, changes nothing and does
  // not mark the photo as changed.
  if (Value == FPhoto.get())
    return;
  // Built apart and moved in at the end, so an exception on the way keeps the old photo and flag.
  // An empty picture counts as null and removes the photo.
  std::unique_ptr<TPicture> photo;
  if (Value && !Value->Empty())
  {
    photo = std::make_unique<TPicture>();
    if (Value->Format() == "png")
      photo->LoadFromBytes(Value->SaveToBytes(), "png");
    else
    {
      QByteArray jpeg;
      QBuffer buffer(&jpeg);
      buffer.open(QIODevice::WriteOnly);
      QImageWriter writer(&buffer, "jpg");
      // JPEG has no transparency, so the alpha channel is dropped before writing.
      if (!writer.write(Value->Image().convertToFormat(QImage::Format_RGB32)))
        throw EInvalidGraphic(writer.errorString());
      photo->LoadFromBytes(jpeg, "jpg");
    }
  }
  FPhoto = std::move(photo);
  FPhotoChanged = true;
}

// Clears everything ParseJSON can set. The photo and its flag must stay, as Store parses the reply
// before it sends a changed photo.
void TOCContact::Reset()
{
  for (const TTextMember& member : TextMembers)
    this->*member.Field = QString();
  for (const TListMember& member : ListMembers)
    (this->*member.Field).clear();
  for (const TAddressMember& member : AddressMembers)
    (this->*member.Field).reset();
  FID.clear();
  FChangeKey.clear();
  ParentFolderID.clear();
  PersonalNotes.clear();
  FCreatedDateTime = FLastModifiedDateTime = Birthday = QDateTime();
  FIsDeleted = false;
  FEMailAddresses.clear();
}

void TOCContact::ParseJSON(const QByteArray& Text)
{
  Reset();
  const json value = OCJson::Parse(Text);
  if (!value.is_object())
    return;
  // For a removed entry just the id and the deleted mark are set; the other fields stay empty, and
  // Store then does nothing.
  if (OCJson::ReadRemovedID(value, QStringLiteral("Contacts('"), Qt::CaseSensitive, FID))
  {
    FIsDeleted = true;
    return;
  }
  for (const TTextMember& member : TextMembers)
    this->*member.Field = OCJson::String(value, member.Key);
  FID = OCJson::String(value, "id");
  FChangeKey = OCJson::String(value, "changeKey");
  ParentFolderID = OCJson::String(value, "parentFolderId");
  PersonalNotes = OCJson::String(value, "personalNotes");
  // Going through LF first gives CR LF for either kind of break; replacing LF directly would turn
  // an existing CR LF into CR CR LF.
  PersonalNotes.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  FCreatedDateTime = ReadDate(OCJson::String(value, "createdDateTime"));
  FLastModifiedDateTime = ReadDate(OCJson::String(value, "lastModifiedDateTime"));
  Birthday = ReadDate(OCJson::String(value, "birthday"));
  if (const auto mails = value.find("emailAddresses"); mails != value.end() && mails->is_array())
    for (const json& mail : *mails)
    {
      // The limit of three holds here too: a fourth address in the reply raises.
      TOCEMailAddress& address = NewEmailAddress();
      address.Name = OCJson::String(mail, "name");
      address.Address = OCJson::String(mail, "address");
    }
  // Entries that are not strings are skipped.
  for (const TListMember& member : ListMembers)
    if (const auto list = value.find(member.Key); list != value.end() && list->is_array())
      for (const json& item : *list)
        if (item.is_string())
          (this->*member.Field) << QString::fromStdString(item.get<std::string>());
  // An address the reply lacks stays null from Reset, so GetJSON does not send it.
  for (const TAddressMember& member : AddressMembers)
    if (const auto address = value.find(member.Key); address != value.end() && address->is_object())
    {
      auto read = std::make_unique<TOCPostalAddress>();
      for (const TAddressPart& part : AddressParts)
        (*read).*part.Field = OCJson::String(*address, part.Key);
      this->*member.Field = std::move(read);
    }
}

QByteArray TOCContact::GetJSON() const
{
  json object;
  for (const TTextMember& member : TextMembers)
    object[member.Key] = TextOrNull(this->*member.Field);
  // A copy, since replace changes the text in place and the contact keeps its CR LF.
  QString notes = PersonalNotes;
  object["personalNotes"] = TextOrNull(notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The counterpart of ReadDate: midnight on 1990-05-06 at UTC+2 is sent as "1990-05-05T22:00:00Z"
  // and reads back as the same local time.
  object["birthday"] = Birthday.isValid()
                         ? json(Birthday.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "Z")
                         : json(nullptr);
  json mails = json::array();
  for (const TOCEMailAddress& mail : FEMailAddresses)
    mails.push_back({{"name", mail.Name.toStdString()}, {"address", mail.Address.toStdString()}});
  object["emailAddresses"] = mails;
  for (const TListMember& member : ListMembers)
  {
    json list = json::array();
    for (const QString& item : this->*member.Field)
      list.push_back(item.toStdString());
    object[member.Key] = list;
  }
  // Unlike the texts, a null address is left out and not sent as null. Within an address, empty
  // parts go as empty strings.
  for (const TAddressMember& member : AddressMembers)
    if (const TOCPostalAddress* address = (this->*member.Field).get())
    {
      json parts = json::object();
      for (const TAddressPart& part : AddressParts)
        parts[part.Key] = ((*address).*part.Field).toStdString();
      object[member.Key] = parts;
    }
  // The last argument escapes non-ASCII characters, so the body is plain ASCII.
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}

void TOCContact::Store()
{
  if (FIsDeleted)
    return;
  TOutlookCom& client = *FOutlookCom;
  QByteArray reply;
  // An id means update. Otherwise the contact is created in its parent folder, or in the default
  // one when the folder id is empty or blank.
  if (!FID.isEmpty())
    reply = client.StoreItem("PATCH", client.GraphURL(QStringLiteral("/me/contacts/") + FID), GetJSON());
  else if (!ParentFolderID.trimmed().isEmpty())
    reply = client.StoreItem(
      "POST", client.GraphURL(QStringLiteral("/me/contactfolders/") + ParentFolderID + QStringLiteral("/contacts")),
      GetJSON());
  else
    reply = client.StoreItem("POST", client.GraphURL(QStringLiteral("/me/contacts")), GetJSON());
  // Reading the reply leaves the photo alone: a changed one goes to the id the reply gave.
  if (!reply.isEmpty())
    ParseJSON(reply);
  // If this raises, the fields are already stored and the flag is still set, so the next Store
  // sends the photo again.
  StorePhoto();
}

void TOCContact::LoadPhoto()
{
  if (FID.isEmpty())
    return;
  TOutlookCom& client = *FOutlookCom;
  TOAuthAnswer answer;
  // A 404 can arrive as either exception type and means there is no photo; other errors go on to
  // the caller with their type kept.
  try
  {
    answer = client.Call("GET", client.GraphURL(QStringLiteral("/me/contacts/") + FID + QStringLiteral("/photo/$value")));
  }
  catch (const EOCServiceError& e)
  {
    if (e.Status() == 404)
      return;
    throw;
  }
  catch (const EHttpProtocolError& e)
  {
    if (e.Status() == 404)
      return;
    throw;
  }
  // Parameters are cut off and case is ignored: "Image/JPEG; charset=x" gives "image/jpeg".
  const QByteArray type = answer.ContentType.toLower().split(';').first().trimmed();
  const QByteArray format = type == "image/jpg" || type == "image/jpeg" ? "jpg" : type == "image/png" ? "png" : "";
  // The old photo goes before the checks, so a photo that is too large or cannot be decoded leaves
  // the contact without one.
  FPhoto.reset();
  if (!format.isEmpty())
  {
    // Checked before decoding; exactly 4194304 bytes still pass.
    if (answer.Body.size() > MaxPhotoBytes)
      throw EPictureTooLarge(QStringLiteral("The contact's photo is larger than %1 bytes.").arg(MaxPhotoBytes));
    auto photo = std::make_unique<TPicture>();
    photo->LoadFromBytes(answer.Body, format);
    FPhoto = std::move(photo);
  }
  // The photo now matches the service, so StorePhoto has nothing to send. A photo set but not yet
  // stored is lost here.
  FPhotoChanged = false;
}

// Needs an id, as the address is built from it; Store calls this after reading the reply.
void TOCContact::StorePhoto()
{
  if (!FPhotoChanged)
    return;
  TOutlookCom& client = *FOutlookCom;
  // A removed photo is sent as a PUT with an empty body and no type.
  const QByteArray body = FPhoto ? FPhoto->SaveToBytes() : QByteArray();
  const QByteArray type = !FPhoto ? QByteArray() : FPhoto->Format() == "png" ? "image/png" : "image/jpg";
  client.Call("PUT", client.GraphURL(QStringLiteral("/me/contacts/") + FID + QStringLiteral("/photo/$value")), body,
              type);
  // Reached only when the call did not raise, so a failed upload stays marked for the next try.
  FPhotoChanged = false;
}
