/*
 * Turns vCard text into an editable contact and back. SetvCard brings the text to whole lines and
 * ReadField sorts each one: a property the model understands fills its members and keeps its field
 * in FVCardFields, the rest waits in FOtherFields to be written again. GetvCard puts the model's
 * values back into the kept fields, so their place and other parameters survive, while WriteItems
 * rebuilds the repeatable lines from their lists. Insertions rely on END being the last entry of
 * FVCardFields. Store and Delete either mark the contact for a batch or call the address book at
 * once.
 */
#include "services/vcard/CDContact.h"

#include "foundation/core/Clock.h"
#include "foundation/text/Base64.h"
#include "foundation/text/DateUtils.h"
#include "services/ical/iCalCodecs.h"
#include "services/vcard/VCardText.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace
{
// Commas and spaces separate alike and empty pieces are dropped, so "HOME, VOICE" gives "HOME" and
// "VOICE".
QStringList SplitTypeWords(const QString& types)
{
  QStringList words;
  qsizetype start = 0;
  // Runs one step past the end so that the last word is closed by the same branch as the others.
  // The size test stands first in the condition and keeps types[i] in range.
  for (qsizetype i = 0; i <= types.size(); ++i)
    if (i == types.size() || types[i] == u',' || types[i] == u' ')
    {
      if (i > start)
        words += types.mid(start, i - start);
      start = i + 1;
    }
  return words;
}

// Lines split at CR LF, a lone CR or a lone LF.
QStringList SplitLines(const QString& text)
{
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i] == u'\r' || text[i] == u'\n')
    {
      lines += text.mid(start, i - start);
      // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        ++i;
      start = i + 1;
    }
  // The rest is added even when it is empty, so the result has at least one entry: "a" with a line
  // break gives "a" and "".
  lines += text.mid(start);
  return lines;
}

// Adds the enum value whose index in words matches a TYPE word, so the table must keep the order
// of the enum. Unknown words are passed over, empty table entries match nothing, and what the set
// already holds stays.
template <typename E, size_t N>
void ReadTypeWords(const QString& types, const char* const (&words)[N], TVCardSet<E>& set)
{
  for (const QString& word : SplitTypeWords(types))
    for (size_t i = 0; i < N; ++i)
      if (words[i][0] && word.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
        set.Include(static_cast<E>(i));
}

// The reverse of ReadTypeWords. The words come out in the order of the table, not in the order of
// the text that was read.
template <typename E, size_t N>
QString WriteTypeWords(const TVCardSet<E>& set, const char* const (&words)[N], bool lowerCase)
{
  QStringList result;
  for (size_t i = 0; i < N; ++i)
    if (set.Contains(static_cast<E>(i)))
      result += lowerCase ? QString::fromLatin1(words[i]).toLower() : QString::fromLatin1(words[i]);
  return result.join(u',');
}

// The first word of the TYPE value that is one of the words (index), or -1.
template <size_t N>
int FirstTypeWord(const QString& types, const char* const (&words)[N])
{
  for (const QString& word : SplitTypeWords(types))
    for (size_t i = 0; i < N; ++i)
      if (words[i][0] && word.compare(QLatin1String(words[i]), Qt::CaseInsensitive) == 0)
        return static_cast<int>(i);
  return -1;
}

// Whitespace alone counts as blank, so the setters that ask this remove a property whose value is
// just spaces.
bool IsBlank(const QString& text)
{
  return text.trimmed().isEmpty();
}

// A date without a year ("--0203", "--02-03"): that day of the year 1900, which stands for a date
// without year in the vault; none for any other text.
TDateTime ReadYearlessDate(const QString& text)
{
  const QString t = text.trimmed();
  if (!t.startsWith(QLatin1String("--")))
    return TDateTime();
  QString digits = t.mid(2);
  // Brings "--02-03" to the same four digits as "--0203"; a hyphen at another place makes the test
  // below fail.
  if (digits.size() == 5 && digits[2] == u'-')
    digits.remove(2, 1);
  if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
    return TDateTime();
  // Four digits need not be a day: "--1340" asks for month 13, which isValid rejects.
  const QDate date(1900, digits.left(2).toInt(), digits.mid(2).toInt());
  return date.isValid() ? TDateTime::FromQDate(date) : TDateTime();
}

// The yearless form is tried first, then the iCalendar reader. When the result is none, ReadField
// keeps a non-blank line as it came.
TDateTime ReadDate(const QString& text)
{
  if (const TDateTime yearless = ReadYearlessDate(text); !yearless.IsNone())
    return yearless;
  return iCalObj::iCalDateToDateTime(text, false);
}

// The extras of a TEL or EMAIL line: every parameter but TYPE, and whether TYPE was there.
TVCardLineExtras ReadExtras(const TVCardField& field)
{
  TVCardLineExtras extras;
  extras.FTypeGiven = field.HasAttribute(QStringLiteral("TYPE"));
  // TYPE is left out because WriteItems builds it anew from the attribute set. CHARSET is left out
  // too, so the rewritten line does not carry it.
  for (const auto& parameter : field.FAttributes)
    if (parameter.first != u"TYPE" && parameter.first != u"CHARSET")
      extras.FParameters += parameter;
  return extras;
}

// Puts the parameters kept by ReadExtras on the new field WriteItems builds, because the field
// they were read from has been deleted by then.
void WriteExtras(TVCardField& field, const TVCardLineExtras& extras)
{
  for (const auto& [name, value] : extras.FParameters)
    field.SetAttribute(name, value);
}

// A structured value's component as the model holds it: its escaped ";" unescaped.
QString Component(const TVCardField& field, qsizetype index)
{
  return field.Value(index).replace(QStringLiteral("\\;"), QStringLiteral(";"));
}

// A data URI (RFC 2397), the inline form of vCard 4.0: its media type and bytes; false for
// any other text.
bool ReadDataURI(const QString& text, QString& mediaType, QByteArray& data)
{
  if (!text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
    return false;
  // The first comma ends the header; later ones belong to the data.
  const qsizetype comma = text.indexOf(u',');
  if (comma < 0)
    return false;
  // 5 is the length of "data:" and the 7 below that of ";base64". In "data:image/png;base64,AAAA"
  // the comma is at 21, the header is the 16 characters "image/png;base64", and the media type
  // left after the cut is "image/png".
  QString header = text.mid(5, comma - 5);
  const bool base64 = header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive);
  if (base64)
    header.chop(7);
  // Further parameters of the header are not kept, and a header without a media type gives an
  // empty one.
  mediaType = header.section(u';', 0, 0);
  const QByteArray payload = text.mid(comma + 1).toLatin1();
  data = base64 ? QByteArray::fromBase64(payload) : QByteArray::fromPercentEncoding(payload);
  return true;
}

QString Types(const TVCardField& field)
{
  return field.Attribute(QStringLiteral("TYPE"));
}

bool IsPreferred(const TVCardField& field)
{
  // A search in the upper-cased TYPE value, so neither the case of the word nor its place among
  // the others matters.
  return Types(field).toUpper().contains(QLatin1String("PREF"));
}

// Sets prefix and name directly instead of parsing a line; the caller adds parameters and values
// before it hands the field to a list.
std::unique_ptr<TVCardField> NewField(const QString& prefix, const QString& name)
{
  auto field = std::make_unique<TVCardField>();
  field->FFieldPrefix = prefix;
  field->FFieldName = name;
  return field;
}

// Erases and frees the entry at index of an owning list.
template <typename T>
void EraseAt(std::vector<std::unique_ptr<T>>& list, int index)
{
  // The index must name an existing entry, as the iterator arithmetic does not check it.
  list.erase(list.begin() + index);
}

QString EscapeSemicolons(const QString& text)
{
  return CardDAV::EscapeComponent(text);
}

// The date and time text is followed directly by a random number of one to ten digits.
QString NewUID()
{
  // One generator for every contact of the process, seeded once: contacts made in the same
  // clock tick still get distinct UIDs.
  return DateTimeTovCardDate(true, Clock::Now()) + QString::number(QRandomGenerator::global()->bounded(2147483647));
}
}

// Fetches the bytes of a linked object at the first call and keeps them for later ones; the
// download also replaces FObjectType with the content type it reports. While the data is still
// empty, each call tries again. Without a contact or an address book there is nothing to ask and
// the data stays empty. The reference points into this object and lives no longer than it does.
const QByteArray& TVCardEmbeddedObject::GetData()
{
  if (FData.isEmpty() && !FObjectURL.isEmpty() && FContact && FContact->Addressbook())
  {
    QString contentType;
    FData = FContact->Addressbook()->DownloadObject(FObjectURL, contentType);
    FObjectType = contentType;
  }
  return FData;
}

// Builds a new contact through the same path as one that is read: parsing a minimal card leaves
// BEGIN, VERSION, UID, FN, N and END in FVCardFields for GetvCard to fill. The UID is made first,
// because the address and the text both contain it; SetvCard clears the member and the UID line
// sets it again.
TCDContact::TCDContact(ICDContactOwner* addressbook) : FAddressbook(addressbook)
{
  FUID = NewUID();
  FHRef = (addressbook ? addressbook->ContactBaseURL() : QString()) + FUID + QStringLiteral(".vcf");
  SetvCard(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:") + FUID + QStringLiteral("\r\nFN:\r\nN:;;;;\r\nEND:VCARD\r\n"));
  // SetvCard marks the contact as stored, which a newly made one is not, so the mark has to be
  // taken back after it.
  FStored = false;
}

TCDContact::~TCDContact() = default;

// Empties the model and both field lists before another text is read. The address, the
// modification stamp from outside the card, the batch marks and the address book are kept, since
// they do not come from the text. Pointers to fields and entries handed out earlier are dead
// afterwards.
void TCDContact::Clear()
{
  FVCardFields.clear();
  FOtherFields.clear();
  FAddresses.clear();
  FAddressLabels.clear();
  FPhoneNumbers.clear();
  FEMailAddresses.clear();
  FURLs.clear();
  FIMs.clear();
  FPhoto.reset();
  FKey.reset();
  FSound.reset();
  FLogo.reset();
  for (QString* text : {&FUID, &FFirstName, &FLastName, &FOtherNames, &FPrefix, &FSuffix, &FFormattedName,
                        &FSortString, &FNickNames, &FNotes, &FCategories, &FEMailProgram, &FClassification,
                        &FProductID, &FVCardVersion, &FDivisions, &FRole, &FTitle, &FOrganization, &FTimeZoneStr,
                        &FLatitude, &FLongitude})
    text->clear();
  FLastRevised = FBirthDay = FAnniversary = TDateTime();
  FYearlessTexts.clear();
}

// Works in a fixed order: split, drop blank lines, unfold, join soft breaks, read the fields.
// Unfolding has to precede the soft breaks, because a folded header may have its colon or its
// ENCODING parameter on a continuation line.
void TCDContact::SetvCard(const QString& value)
{
  Clear();
  QStringList lines = SplitLines(value);
  // Goes backwards so that a removal does not shift lines still to be visited. Lines of whitespace
  // go before the unfolding, which would otherwise take them for continuations.
  for (qsizetype i = lines.size() - 1; i >= 1; --i)
    if (IsBlank(lines[i]))
      lines.removeAt(i);
  // From the end up, so that a run of continuations gathers: of "NOTE:ab", " cd" and " ef" the
  // last two become " cdef" first, then all is "NOTE:abcdef". One leading space or tab is the fold
  // mark and is cut; further ones are text.
  for (qsizetype i = lines.size() - 1; i >= 1; --i)
    if (lines[i].startsWith(u' ') || lines[i].startsWith(u'\t'))
    {
      lines[i - 1] += QStringView(lines[i]).mid(1);
      lines.removeAt(i);
    }
  // Soft line breaks of quoted-printable values (vCard 2.1): only such a value continues on
  // the next line; a base64 value that ends in "=" does not.
  for (qsizetype i = 0; i < lines.size(); ++i)
  {
    const qsizetype colon = lines[i].indexOf(u':');
    if (colon < 0)
      continue;
    // A parameter of its own, not text that happens to hold the words.
    const QStringList parameters = lines[i].left(colon).split(u';');
    // Skips the property name in front of the first ";". The split gives at least one entry, so
    // begin() + 1 is in range for a line without parameters too.
    if (!std::any_of(parameters.begin() + 1, parameters.end(), [](const QString& p)
                     { return p.trimmed().compare(QLatin1String("ENCODING=QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0; }))
      continue;
    // The "=" is the break mark and is cut before the next line is joined: a value "ab=" followed
    // by "cd" becomes "abcd". The test repeats because the joined line may end in "=" as well; on
    // the last line the "=" stays.
    while (lines[i].endsWith(u'=') && i + 1 < lines.size())
    {
      lines[i].chop(1);
      lines[i] += lines[i + 1];
      lines.removeAt(i + 1);
    }
  }
  const auto Is = [](const QString& line, QLatin1StringView text) {
    return line.trimmed().compare(text, Qt::CaseInsensitive) == 0;
  };
  QStringList content = lines;
  content.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
  // True for exactly one complete card: the outermost non-blank lines are the frame and no other
  // BEGIN or END lies between them. The fields are read in either case, so a text cut short still
  // fills the model, but with FWhole false.
  FWhole = content.size() >= 2 && Is(content.first(), QLatin1StringView("BEGIN:VCARD")) &&
           Is(content.last(), QLatin1StringView("END:VCARD")) &&
           std::none_of(content.begin() + 1, content.end() - 1, [&](const QString& line) {
             return Is(line, QLatin1StringView("BEGIN:VCARD")) || Is(line, QLatin1StringView("END:VCARD"));
           });
  for (const QString& line : lines)
    ReadField(std::make_unique<TVCardField>(line));
  FStored = true;
}

// Tells four forms apart, in this order: a data URI without ENCODING, a reference marked
// VALUE=uri, base64, and plain text. The order matters, since the last branch takes whatever is
// left.
std::unique_ptr<TVCardEmbeddedObject> TCDContact::ParseEmbeddedObject(const TVCardField& field)
{
  auto object = std::make_unique<TVCardEmbeddedObject>(this);
  object->FObjectType = Types(field);
  // The ";" inside a data URI has split the value into components, so the joined text is examined.
  // When ReadDataURI returns false it has changed neither argument, and the TYPE set above still
  // holds.
  if (!field.HasAttribute(QStringLiteral("ENCODING")) &&
      ReadDataURI(field.Joined(), object->FObjectType, object->FData))
  {
    object->FEncoding = TVCardEmbeddedObject::DataURI;
    return object;
  }
  if (field.HasAttribute(QStringLiteral("ENCODING")))
  {
    object->FEncoding = field.Attribute(QStringLiteral("ENCODING"));
    // Brings "BASE64", as vCard 2.1 has it, to the "b" of vCard 3.0, so that both take the same
    // way from here on.
    if (object->FEncoding.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0)
      object->FEncoding = QStringLiteral("b");
  }
  if (field.Attribute(QStringLiteral("VALUE")).compare(QLatin1String("uri"), Qt::CaseInsensitive) == 0)
  {
    // The field holds an address and no data, so no encoding applies; GetData loads the bytes when
    // they are asked for.
    object->FEncoding.clear();
    object->FObjectURL = field.Value(0);
    return object;
  }
  if (object->FEncoding.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0)
  {
    QBuffer buffer;
    DecodeBase64(field.Joined(), buffer);
    object->FData = buffer.data();
  }
  else
    object->FData = field.Joined().toUtf8();  // kept as text, written back as it came
  return object;
}

// Takes over the field and files it at the end, depending on mapped. The tables pair a property
// name with the member it fills. A single-valued property that occurs again overwrites the earlier
// value, so the last one counts, while ADR, LABEL, TEL, EMAIL, URL and IMPP add an entry per line.
void TCDContact::ReadField(std::unique_ptr<TVCardField> field)
{
  const TVCardField& f = *field;
  const QString& name = f.FFieldName;
  const QString joined = f.Joined();
  // A text value: its ";" were escaped, so the components join back to one text.
  const QString text = QString(joined).replace(QStringLiteral("\\;"), QStringLiteral(";"));
  static const std::pair<QStringView, QString TCDContact::*> Texts[] = {
    {u"UID", &TCDContact::FUID},
    {u"PRODID", &TCDContact::FProductID},
    {u"CLASS", &TCDContact::FClassification},
    {u"MAILER", &TCDContact::FEMailProgram},
    {u"NOTE", &TCDContact::FNotes},
    {u"FN", &TCDContact::FFormattedName},
    {u"NICKNAME", &TCDContact::FNickNames},
    {u"TITLE", &TCDContact::FTitle},
    {u"ROLE", &TCDContact::FRole},
    {u"SORT-STRING", &TCDContact::FSortString}};
  static const std::pair<QStringView, TDateTime TCDContact::*> Dates[] = {
    {u"REV", &TCDContact::FLastRevised}, {u"BDAY", &TCDContact::FBirthDay}, {u"ANNIVERSARY", &TCDContact::FAnniversary}};
  static const std::pair<QStringView, std::unique_ptr<TVCardEmbeddedObject> TCDContact::*> Objects[] = {
    {u"PHOTO", &TCDContact::FPhoto}, {u"LOGO", &TCDContact::FLogo}, {u"SOUND", &TCDContact::FSound}, {u"KEY", &TCDContact::FKey}};
  bool mapped = true;
  const auto isName = [&name](const auto& entry) { return name == entry.first; };
  if (const auto* t = std::find_if(std::begin(Texts), std::end(Texts), isName); t != std::end(Texts))
    this->*(t->second) = text;
  else if (const auto* d = std::find_if(std::begin(Dates), std::end(Dates), isName); d != std::end(Dates))
  {
    // A date without a year ("--0203") is read as one of the year 1900 and written back as it
    // came while it is unchanged; a time with an offset or a text stays as it came.
    this->*(d->second) = ReadDate(f.Value(0));
    // A blank value counts as understood, as there is nothing to preserve. A text that gave no
    // date makes the field unmapped, so it goes to FOtherFields and outlives the deletion in
    // GetvCard.
    mapped = !(this->*(d->second)).IsNone() || IsBlank(f.Value(0));
    if (!ReadYearlessDate(f.Value(0)).IsNone())
      FYearlessTexts[name] = f.Value(0);
  }
  else if (const auto* o = std::find_if(std::begin(Objects), std::end(Objects), isName); o != std::end(Objects))
    this->*(o->second) = ParseEmbeddedObject(f);
  else if (name == u"VERSION")
    FVCardVersion = f.Value(0);
  else if (name == u"CATEGORIES")
    FCategories = f.Value(0);
  else if (name == u"TZ")
    FTimeZoneStr = f.Value(0);
  else if (name == u"N")
  {
    // "Doe;Ann;Lee May;Dr.;" gives the last name "Doe", the first name "Ann", the other names
    // "Lee,May" and the prefix "Dr."; GetvCard turns the comma back into a space.
    FLastName = Component(f, 0);
    FFirstName = Component(f, 1);
    FOtherNames = Component(f, 2).replace(u' ', u',');
    FPrefix = Component(f, 3);
    FSuffix = Component(f, 4);
  }
  else if (name == u"ORG")
  {
    // "Firm;Sales;East" gives the organization "Firm" and the divisions "Sales,East", which
    // GetvCard splits at the comma again.
    FOrganization = f.Value(0);
    FDivisions = f.Value(1);
    for (qsizetype i = 2; i < f.FValues.size(); ++i)
      FDivisions += u',' + f.FValues[i];
  }
  // vCard 3.0's "lat;lon"; the "geo:" URI of vCard 4.0 stays as it came.
  else if (name == u"GEO" && !f.Value(0).startsWith(QLatin1String("geo:"), Qt::CaseInsensitive))
  {
    FLatitude = f.Value(0);
    FLongitude = f.Value(1);
    // Servers that take GEO for a text write the pair as one component, its ";" escaped.
    if (FLongitude.isEmpty() && FLatitude.contains(QLatin1String("\\;")))
    {
      // The longitude must be cut out first, because the next line shortens the text it comes
      // from. From the pair 48.1 and 11.5 this takes 11.5, then leaves 48.1.
      FLongitude = FLatitude.section(QLatin1String("\\;"), 1);
      FLatitude = FLatitude.section(QLatin1String("\\;"), 0, 0);
    }
  }
  else if (name == u"ADR" || name == u"LABEL")
    ReadAddress(f, joined);
  else if (name == u"TEL")
    ReadPhone(f, joined);
  else if (name == u"EMAIL")
    ReadEMail(f, joined);
  else if (name == u"URL")
    ReadURL(f, joined);
  else if (name == u"IMPP")
    ReadIM(f, joined);
  else if (name != u"BEGIN" && name != u"END")
    mapped = false;
  (mapped ? FVCardFields : FOtherFields).push_back(std::move(field));
}

// Serves ADR and LABEL, which share their TYPE words and differ in the list they go to and in how
// the value is kept.
void TCDContact::ReadAddress(const TVCardField& f, const QString& joined)
{
  const QString& name = f.FFieldName;
  TVCardAddressAttributes attributes;
  ReadTypeWords(Types(f), VCardAddressWords, attributes);
  // Without a known TYPE word the default holds, as without TYPE (an empty set would be
  // written without TYPE and read back as the default).
  if (attributes.IsEmpty())
    attributes.Include(tatHome);
  // Reads back the mark that WriteItems sets for tatOther; it is added to whatever the TYPE words
  // gave.
  if (f.Attribute(QStringLiteral("X-SERVICE-TYPE")).compare(QLatin1String("other"), Qt::CaseInsensitive) == 0)
    attributes.Include(tatOther);
  if (name == u"ADR")
  {
    auto& a = *FAddresses.emplace_back(std::make_unique<TVCardAddress>());
    a.FFieldPrefix = f.FFieldPrefix;
    a.FAddressAttributes = attributes;
    // The components go by position, and WriteItems must list the seven in this same order.
    a.FPOBox = f.Value(0);
    a.FExtendedAddress = f.Value(1);
    a.FStreetAddress = f.Value(2);
    a.FCity = f.Value(3);
    a.FRegion = f.Value(4);
    a.FPostalCode = f.Value(5);
    a.FCountry = f.Value(6);
  }
  else
  {
    auto& l = *FAddressLabels.emplace_back(std::make_unique<TVCardAddressLabel>());
    l.FFieldPrefix = f.FFieldPrefix;
    l.FAddressAttributes = attributes;
    // The label stays one text with its ";" in it; WriteItems splits it there again, as it does
    // for numbers, mail addresses and URLs.
    l.FMailingLabel = joined;
  }
}

void TCDContact::ReadPhone(const TVCardField& f, const QString& joined)
{
  auto& p = *FPhoneNumbers.emplace_back(std::make_unique<TVCardPhoneNumber>());
  p.FFieldPrefix = f.FFieldPrefix;
  ReadTypeWords(Types(f), VCardPhoneWords, p.FPhoneAttributes);
  // A number without a known TYPE word counts as home. The extras record whether TYPE was present
  // at all, so that WriteItems need not add one to a line that had none.
  if (p.FPhoneAttributes.IsEmpty())
    p.FPhoneAttributes.Include(tpaHome);
  p.FExtras = ReadExtras(f);
  p.FNumber = joined;
}

void TCDContact::ReadEMail(const TVCardField& f, const QString& joined)
{
  auto& e = *FEMailAddresses.emplace_back(std::make_unique<TVCardEMailAddress>());
  e.FFieldPrefix = f.FFieldPrefix;
  // Starts from an empty set, so that the test further down sees nothing but what the TYPE words
  // gave.
  e.FEMailTypes = {};
  if (f.HasAttribute(QStringLiteral("TYPE")))
  {
    e.FPreferred = IsPreferred(f);
    ReadTypeWords(Types(f), VCardEMailWords, e.FEMailTypes);
  }
  // Covers both a line without TYPE and one whose words are all unknown.
  if (e.FEMailTypes.IsEmpty())
    e.FEMailTypes.Include(ematInternet);
  e.FExtras = ReadExtras(f);
  e.FAddress = joined;
}

void TCDContact::ReadURL(const TVCardField& f, const QString& joined)
{
  auto& u = *FURLs.emplace_back(std::make_unique<TVCardURL>());
  u.FFieldPrefix = f.FFieldPrefix;
  if (f.HasAttribute(QStringLiteral("TYPE")))
  {
    u.FPreferred = IsPreferred(f);
    // A URL has a single type, so the first known word decides; without one the member keeps its
    // initial value.
    const int type = FirstTypeWord(Types(f), VCardURLWords);
    if (type >= 0)
      u.FURLType = static_cast<TVCardURLType>(type);
  }
  u.FURL = joined;
}

void TCDContact::ReadIM(const TVCardField& f, const QString& joined)
{
  auto& im = *FIMs.emplace_back(std::make_unique<TVCardIM>());
  im.FFieldPrefix = f.FFieldPrefix;
  if (f.HasAttribute(QStringLiteral("TYPE")))
  {
    im.FPreferred = IsPreferred(f);
    const int type = FirstTypeWord(Types(f), VCardIMWords);
    if (type >= 0)
      im.FIMType = static_cast<TVCardIMType>(type);
  }
  im.FValue = joined;
  const qsizetype colon = im.FValue.indexOf(u':');
  // Splits only with text on both sides of the colon: "xmpp:ann" gives the protocol "xmpp" and the
  // value "ann", while "ann:" and ":ann" stay whole.
  if (colon > 0 && colon < im.FValue.size() - 1)
  {
    im.FProtocol = im.FValue.left(colon);
    im.FValue = im.FValue.mid(colon + 1);
  }
  const QString service = f.Attribute(QStringLiteral("X-SERVICE-TYPE"));
  // The index of the matching word becomes the enum value, so table and enum must keep the same
  // order. Entry 0 is not tried, and without a match the member keeps its initial value.
  for (int i = 1; i < 15; ++i)
    if (service.compare(QLatin1String(VCardIMServiceWords[i]), Qt::CaseInsensitive) == 0)
      im.FOCIMServiceType = static_cast<TVCardOCIMServiseType>(i);
}

// Finds or creates the field that a property is written to, so an existing line keeps its place
// and its parameters. FVCardFields owns the result; the pointer survives changes of the vector as
// long as the field itself stays in it.
TVCardField* TCDContact::FieldWithName(const QString& fieldName)
{
  for (auto it = FVCardFields.begin(); it != FVCardFields.end(); ++it)
    if ((*it)->FFieldName == fieldName)
    {
      // The model holds one value of the property: later lines of the same name would contradict
      // the one written (reading takes the last) and are dropped.
      TVCardField* first = it->get();
      FVCardFields.erase(std::remove_if(it + 1, FVCardFields.end(), [&](const auto& f) { return f->FFieldName == fieldName; }),
                         FVCardFields.end());
      return first;
    }
  auto field = std::make_unique<TVCardField>(fieldName + u':');
  // A new field goes in front of the last one, which is END once GetvCard has completed the frame.
  const auto before = FVCardFields.empty() ? FVCardFields.end() : FVCardFields.end() - 1;
  return FVCardFields.insert(before, std::move(field))->get();
}

// Searches both lists, because the lines of one group can be parted: "item1.TEL" is mapped, while
// its label line lies in FOtherFields.
TVCardField* TCDContact::FieldWithPrefix(const QString& prefix) const
{
  for (const auto* list : {&FVCardFields, &FOtherFields})
    for (const auto& field : *list)
      if (field->FFieldPrefix == prefix)
        return field.get();
  return nullptr;
}

// Gives the lowest free number: with item1 and item3 in use it returns item2. Nothing is reserved,
// so a second call returns the same prefix until a field that uses it is in one of the lists.
QString TCDContact::NewFieldPrefix() const
{
  for (int n = 1;; ++n)
  {
    const QString prefix = QStringLiteral("item") + QString::number(n);
    if (!FieldWithPrefix(prefix))
      return prefix;
  }
}

// Leaves FOtherFields alone, so a line of the same name that the model could not read stays in the
// card.
void TCDContact::DeleteFieldsWithName(const QString& fieldName)
{
  std::erase_if(FVCardFields, [&](const auto& field) { return field->FFieldName == fieldName; });
}

// Stores the value without escaping it. With delimited, "a;b" becomes two components; without it,
// the text is cut at line breaks and "a;b" stays one. A blank value removes the property.
void TCDContact::SetSimpleFieldValue(const QString& fieldName, const QString& value, bool delimited)
{
  if (IsBlank(value))
    DeleteFieldsWithName(fieldName);
  else
    FieldWithName(fieldName)->FValues =
        delimited ? value.split(u';') : SplitLines(value);
}

// The counterpart of the text branch in ReadField: the value is escaped and stored as one
// component, so that a ";" in a note does not divide it.
void TCDContact::SetTextFieldValue(const QString& fieldName, const QString& value)
{
  if (IsBlank(value))
    DeleteFieldsWithName(fieldName);
  else
    FieldWithName(fieldName)->FValues = QStringList{EscapeSemicolons(value)};
}

// Writes the object in the form its encoding and address call for, mirroring ParseEmbeddedObject;
// a null object removes the property.
void TCDContact::SetEmbeddedObjectField(const QString& fieldName, const TVCardEmbeddedObject* object)
{
  if (!object)
  {
    DeleteFieldsWithName(fieldName);
    return;
  }
  TVCardField& field = *FieldWithName(fieldName);
  // The URI names the media type and the encoding itself, so both parameters have to go. The data
  // is written as base64 even if it came percent-encoded.
  if (object->FEncoding == TVCardEmbeddedObject::DataURI)
  {
    field.RemoveAttribute(QStringLiteral("ENCODING"));
    field.RemoveAttribute(QStringLiteral("TYPE"));
    field.FValues = QStringList{QStringLiteral("data:") + object->FObjectType + QStringLiteral(";base64,") +
                                QString::fromLatin1(object->FData.toBase64())};
  }
  else if (!IsBlank(object->FObjectURL))
  {
    // Comes before the test for base64, and also holds after GetData has loaded the bytes: the
    // card keeps the address and does not take in the data.
    field.RemoveAttribute(QStringLiteral("ENCODING"));
    field.SetAttribute(QStringLiteral("VALUE"), QStringLiteral("uri"));
    field.FValues = QStringList{object->FObjectURL};
  }
  else if (object->FEncoding.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0 ||
           object->FEncoding.compare(QLatin1String("base64"), Qt::CaseInsensitive) == 0)
  {
    field.SetAttribute(QStringLiteral("ENCODING"), QStringLiteral("b"));
    if (!IsBlank(object->FObjectType))
      field.SetAttribute(QStringLiteral("TYPE"), object->FObjectType);
    field.FValues = QStringList{QString::fromLatin1(object->FData.toBase64())};
  }
  else
    field.FValues = QString::fromUtf8(object->FData).split(u';');
}

// Returns the first match, ignoring case. The pointer belongs to FOtherFields and ends with the
// field.
TVCardField* TCDContact::GetOtherFieldByName(const QString& name) const
{
  // A field without a value is not written back, so it does not count as there.
  for (const auto& field : FOtherFields)
    if (field->FFieldName.compare(name, Qt::CaseInsensitive) == 0 && !IsBlank(field->FValues.join(QString())))
      return field.get();
  return nullptr;
}

// A missing property and one without a value both give an empty text, so callers cannot tell them
// apart.
QString TCDContact::GetOtherValue(const QString& name) const
{
  const TVCardField* field = GetOtherFieldByName(name);
  return field ? CardDAV::UnescapeComponent(field->Joined()).trimmed() : QString();
}

// An empty value deletes the field found, any other replaces its value or adds a field at the end
// of the list.
void TCDContact::SetOtherValue(const QString& name, const QString& value)
{
  TVCardField* field = GetOtherFieldByName(name);
  if (value.isEmpty())
  {
    // Compared by address and not by name, so that further fields of the same name stay.
    if (field)
      std::erase_if(FOtherFields, [&](const auto& f) { return f.get() == field; });
    return;
  }
  if (!field)
    field = NewOtherField(name + u':');
  field->FValues = QStringList{EscapeSemicolons(value)};
}

// Expects a whole content line, as SetOtherValue passes it with the name and a colon. The list
// keeps ownership of the field returned.
TVCardField* TCDContact::NewOtherField(const QString& vText)
{
  return FOtherFields.emplace_back(std::make_unique<TVCardField>(vText)).get();
}

void TCDContact::DeleteOtherFields(const QString& prefix, const QString& name)
{
  // Without a prefix a label line cannot be assigned to an entry; going on would delete each
  // unprefixed line of that name.
  if (prefix.isEmpty())
    return;
  std::erase_if(FOtherFields, [&](const auto& f) { return f->FFieldPrefix == prefix && f->FFieldName == name; });
}

// The UID follows the file name of a new address and so agrees with GetID. Setting the same
// address again changes nothing, which leaves a UID read from the card in place.
void TCDContact::SetHRef(const QString& value)
{
  if (value == FHRef)
    return;
  FHRef = value;
  FUID = FileNameOnly(value);
}

// Comes from the address and not from the UID property, which can differ after SetvCard has read a
// text.
QString TCDContact::GetID() const
{
  return FileNameOnly(FHRef);
}

// The stamp kept apart from the card takes precedence; without one, the card's own REV date is
// used.
TDateTime TCDContact::GetLastModified() const
{
  return FLastModified.IsNone() ? FLastRevised : FLastModified;
}

TDateTime TCDContact::GetLastModifiedLocal() const
{
  return UTCToLocalDateTime(GetLastModified());
}

// A contact without a formatted name is passed over, with no mark and no error. In batch mode just
// the marks are set: storing and deleting exclude each other, so the later call wins, and the
// error of an earlier attempt is cleared. Otherwise the address book stores it right away; without
// an address book nothing happens.
void TCDContact::Store(bool batch)
{
  if (FFormattedName.isEmpty())
    return;
  if (batch)
  {
    FToStore = true;
    FToDelete = false;
    FStoreError.clear();
  }
  else if (FAddressbook)
    FAddressbook->StoreContact(*this);
}

// Works like Store but asks for no formatted name. After a direct delete through an address book,
// neither the contact nor a pointer into it may be used.
void TCDContact::Delete(bool batch)
{
  if (batch)
  {
    FToDelete = true;
    FToStore = false;
    FStoreError.clear();
  }
  else if (FAddressbook)
    FAddressbook->DeleteContact(*this);  // frees this contact
}

// The contact owns the new entry. Its address stays the same while the list grows, because the
// list holds pointers, and it ends with the matching Delete method or with Clear. The entry
// becomes a line when GetvCard runs; the other New methods for model lists work alike.
TVCardAddress* TCDContact::NewAddress()
{
  return FAddresses.emplace_back(std::make_unique<TVCardAddress>()).get();
}

TVCardAddressLabel* TCDContact::NewAddressLabel()
{
  return FAddressLabels.emplace_back(std::make_unique<TVCardAddressLabel>()).get();
}

TVCardPhoneNumber* TCDContact::NewPhoneNumber()
{
  return FPhoneNumbers.emplace_back(std::make_unique<TVCardPhoneNumber>()).get();
}

TVCardEMailAddress* TCDContact::NewEmailAddress()
{
  return FEMailAddresses.emplace_back(std::make_unique<TVCardEMailAddress>()).get();
}

TVCardURL* TCDContact::NewURL()
{
  return FURLs.emplace_back(std::make_unique<TVCardURL>()).get();
}

TVCardIM* TCDContact::NewIM()
{
  return FIMs.emplace_back(std::make_unique<TVCardIM>()).get();
}

void TCDContact::DeleteAddress(int index)
{
  // The label line of the group goes with the entry, or it would stay in FOtherFields with nothing
  // to name. It must go first, since its prefix is read from the entry; at() throws for a wrong
  // index before anything has changed.
  DeleteOtherFields(FAddresses.at(index)->FFieldPrefix, QStringLiteral("X-ABLABEL"));
  EraseAt(FAddresses, index);
}

void TCDContact::DeleteAddressLabel(int index)
{
  EraseAt(FAddressLabels, index);
}

void TCDContact::DeletePhoneNumber(int index)
{
  DeleteOtherFields(FPhoneNumbers.at(index)->FFieldPrefix, QStringLiteral("X-ABLABEL"));
  EraseAt(FPhoneNumbers, index);
}

void TCDContact::DeleteEMailAddress(int index)
{
  EraseAt(FEMailAddresses, index);
}

void TCDContact::DeleteURL(int index)
{
  DeleteOtherFields(FURLs.at(index)->FFieldPrefix, QStringLiteral("X-ABLABEL"));
  EraseAt(FURLs, index);
}

void TCDContact::DeleteIM(int index)
{
  EraseAt(FIMs, index);
}

void TCDContact::DeleteOtherField(int index)
{
  EraseAt(FOtherFields, index);
}

// Deletes the repeatable lines and builds them again from the model lists, so they end up grouped,
// from ADR to IMPP, whatever their order was. What the model does not hold is not written, which
// is why TEL and EMAIL entries carry their extras.
void TCDContact::WriteItems()
{
  // Needs END as the last entry; GetvCard ensures it before the call, and the deletions below do
  // not touch it.
  const auto insert = [this](std::unique_ptr<TVCardField> field)
  { FVCardFields.insert(FVCardFields.end() - 1, std::move(field)); };
  const auto setTypes = [](TVCardField& field, const QString& types)
  {
    if (!types.isEmpty())
      field.SetAttribute(QStringLiteral("TYPE"), types);
  };
  for (const char* name : {"ADR", "LABEL", "TEL", "EMAIL", "URL", "IMPP"})
    DeleteFieldsWithName(QString::fromLatin1(name));
  for (const auto& a : FAddresses)
  {
    auto field = NewField(a->FFieldPrefix, QStringLiteral("ADR"));
    setTypes(*field, WriteTypeWords(a->FAddressAttributes, VCardAddressWords, true));
    if (a->FAddressAttributes.Contains(tatOther))
      field->SetAttribute(QStringLiteral("X-SERVICE-TYPE"), QStringLiteral("other"));
    field->FValues = {a->FPOBox, a->FExtendedAddress, a->FStreetAddress, a->FCity,
                      a->FRegion, a->FPostalCode,      a->FCountry};
    insert(std::move(field));
  }
  for (const auto& l : FAddressLabels)
  {
    auto field = NewField(l->FFieldPrefix, QStringLiteral("LABEL"));
    setTypes(*field, WriteTypeWords(l->FAddressAttributes, VCardAddressWords, false));
    if (l->FAddressAttributes.Contains(tatOther))
      field->SetAttribute(QStringLiteral("X-SERVICE-TYPE"), QStringLiteral("other"));
    field->FValues = l->FMailingLabel.split(u';');
    insert(std::move(field));
  }
  for (const auto& p : FPhoneNumbers)
  {
    auto field = NewField(p->FFieldPrefix, QStringLiteral("TEL"));
    // "TEL:123" is read as home but had no TYPE, so it is written without one again. A TYPE that
    // was there, or any set other than plain home, is written.
    if (p->FExtras.FTypeGiven || p->FPhoneAttributes != TVCardPhoneAttributes{tpaHome})
      setTypes(*field, WriteTypeWords(p->FPhoneAttributes, VCardPhoneWords, true));
    WriteExtras(*field, p->FExtras);
    field->FValues = p->FNumber.split(u';');
    insert(std::move(field));
  }
  for (const auto& e : FEMailAddresses)
  {
    auto field = NewField(e->FFieldPrefix, QStringLiteral("EMAIL"));
    QString types = WriteTypeWords(e->FEMailTypes, VCardEMailWords, true);
    // The preference is a flag beside the type set, so its word is added separately.
    if (e->FPreferred)
      types += types.isEmpty() ? QStringLiteral("pref") : QStringLiteral(",pref");
    // The lone internet default is left unwritten if the line had no TYPE, as with phones, but a
    // preferred address needs TYPE to carry the mark.
    if (e->FExtras.FTypeGiven || e->FPreferred || e->FEMailTypes != TVCardEMailTypes{ematInternet})
      setTypes(*field, types);
    WriteExtras(*field, e->FExtras);
    field->FValues = e->FAddress.split(u';');
    insert(std::move(field));
  }
  for (const auto& u : FURLs)
  {
    auto field = NewField(u->FFieldPrefix, QStringLiteral("URL"));
    setTypes(*field, QString::fromLatin1(VCardURLWords[u->FURLType]).toLower() +
                         (u->FPreferred ? QStringLiteral(",PREF") : QString()));
    field->FValues = u->FURL.split(u';');
    insert(std::move(field));
  }
  for (const auto& im : FIMs)
  {
    auto field = NewField(im->FFieldPrefix, QStringLiteral("IMPP"));
    if (im->FIMType != imtNone)
      setTypes(*field, QString::fromLatin1(VCardIMWords[im->FIMType]).toLower() +
                           (im->FPreferred ? QStringLiteral(",PREF") : QString()));
    else if (im->FPreferred)
      setTypes(*field, QStringLiteral("PREF"));
    QString value = im->FValue;
    // A known service puts its own scheme in front and FProtocol is not used. Otherwise the
    // protocol that ReadIM split off returns, so "xmpp:ann" comes out as it went in.
    if (im->FOCIMServiceType != imstNone)
    {
      field->SetAttribute(QStringLiteral("X-SERVICE-TYPE"), QString::fromLatin1(VCardIMServiceWords[im->FOCIMServiceType]));
      value = QString::fromLatin1(VCardIMServiceSchemes[im->FOCIMServiceType]) + u':' + value;
    }
    else if (!im->FProtocol.isEmpty())
      value = im->FProtocol + u':' + value;
    field->FValues = value.split(u';');
    insert(std::move(field));
  }
}

// Updates the kept fields from the model before it writes them, so a call changes the contact's
// field lists. The frame has to be complete first, because FieldWithName and WriteItems insert
// before the last field.
QString TCDContact::GetvCard()
{
  // A contact read from a text without lines has no frame to write into.
  if (FVCardFields.empty())
  {
    FVCardFields.push_back(std::make_unique<TVCardField>(QStringLiteral("BEGIN:VCARD")));
    FVCardFields.push_back(std::make_unique<TVCardField>(QStringLiteral("END:VCARD")));
    if (IsBlank(FVCardVersion))
      FVCardVersion = QStringLiteral("3.0");
  }
  // A text read without its END line is closed: new fields go before END, and END comes last.
  if (FVCardFields.back()->FFieldName != u"END")
    FVCardFields.push_back(std::make_unique<TVCardField>(QStringLiteral("END:VCARD")));
  SetTextFieldValue(QStringLiteral("UID"), FUID);
  // FN and N are set directly, so their fields stay in the list with a blank value too, where
  // SetTextFieldValue would delete them.
  FieldWithName(QStringLiteral("FN"))->FValues = QStringList{EscapeSemicolons(FFormattedName)};
  TVCardField& n = *FieldWithName(QStringLiteral("N"));
  // A group has no name parts, so N repeats the formatted name, divided at its ";".
  if (GetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")) == u"group")
    n.FValues = FFormattedName.split(u';');
  else
    n.FValues = {EscapeSemicolons(FLastName), EscapeSemicolons(FFirstName),
                 EscapeSemicolons(QString(FOtherNames).replace(u',', u' ')), EscapeSemicolons(FPrefix),
                 EscapeSemicolons(FSuffix)};
  SetTextFieldValue(QStringLiteral("SORT-STRING"), FSortString);
  SetTextFieldValue(QStringLiteral("NICKNAME"), FNickNames);
  SetSimpleFieldValue(QStringLiteral("VERSION"), FVCardVersion, false);
  SetTextFieldValue(QStringLiteral("PRODID"), FProductID);
  SetTextFieldValue(QStringLiteral("CLASS"), FClassification);
  // Serves BDAY and ANNIVERSARY. REV is not set from the model; its field is written as it was
  // read.
  const auto setDate = [this](const QString& name, TDateTime value)
  {
    if (value.IsNone())
    {
      // Removes just the mapped field; a date text that could not be read lies in FOtherFields and
      // is still written.
      DeleteFieldsWithName(name);
      return;
    }
    // A date read without a year stays in the form it came in while the date is the same.
    if (const auto kept = FYearlessTexts.find(name); kept != FYearlessTexts.end() && ReadYearlessDate(kept->second) == value)
    {
      FieldWithName(name)->FValues = QStringList{kept->second};
      return;
    }
    // A date the model now holds replaces one it kept as it came.
    std::erase_if(FOtherFields, [&name](const auto& field) { return field->FFieldName == name; });
    TVCardField& field = *FieldWithName(name);
    // Cuts off the time of day, the fraction of the value, since the line is marked as a plain
    // date.
    const int64_t day = static_cast<int64_t>(value.Value());
    field.SetAttribute(QStringLiteral("VALUE"), QStringLiteral("DATE"));
    // vCard 4.0 knows only the basic form of a date (RFC 6350 4.3.1), and it has a form without
    // the year, which the vault's year 1900 means.
    const bool v4 = FVCardVersion == u"4.0";
    const QString text = DateTimeTovCardDate(v4, TDateTime(static_cast<double>(day)));
    // In version 4.0 the third of February 1900 is "19000203"; dropping the first four characters
    // gives "--0203". Other versions write the year 1900 out.
    field.FValues = QStringList{v4 && text.startsWith(QLatin1String("1900")) ? QStringLiteral("--") + text.mid(4) : text};
  };
  setDate(QStringLiteral("BDAY"), FBirthDay);
  setDate(QStringLiteral("ANNIVERSARY"), FAnniversary);
  SetTextFieldValue(QStringLiteral("MAILER"), FEMailProgram);
  SetSimpleFieldValue(QStringLiteral("CATEGORIES"), FCategories, false);
  SetTextFieldValue(QStringLiteral("NOTE"), FNotes);
  // One of the two parts is enough to keep the line; divisions "Sales,East" become two components
  // after the organization.
  if (!IsBlank(FOrganization) || !IsBlank(FDivisions))
    FieldWithName(QStringLiteral("ORG"))->FValues = QStringList{FOrganization} + FDivisions.split(u',');
  else
    DeleteFieldsWithName(QStringLiteral("ORG"));
  SetTextFieldValue(QStringLiteral("TITLE"), FTitle);
  SetTextFieldValue(QStringLiteral("ROLE"), FRole);
  SetSimpleFieldValue(QStringLiteral("TZ"), FTimeZoneStr, false);
  // Both coordinates are needed, otherwise the field goes. A "geo:" URI is not affected, as it
  // lies in FOtherFields.
  if (!IsBlank(FLatitude) && !IsBlank(FLongitude))
    FieldWithName(QStringLiteral("GEO"))->FValues = {FLatitude, FLongitude};
  else
    DeleteFieldsWithName(QStringLiteral("GEO"));
  SetEmbeddedObjectField(QStringLiteral("PHOTO"), FPhoto.get());
  SetEmbeddedObjectField(QStringLiteral("LOGO"), FLogo.get());
  SetEmbeddedObjectField(QStringLiteral("SOUND"), FSound.get());
  SetEmbeddedObjectField(QStringLiteral("KEY"), FKey.get());
  // Comes after the single properties, so the rebuilt lines stand between them and END.
  WriteItems();

  QString result;
  const auto write = [&result](const TVCardField& field)
  {
    // A field that yields no text is skipped and leaves no blank line behind.
    const QString line = field.GetvText();
    if (!line.isEmpty())
      result += FoldContentLine(line);
  };
  // Stops short of END, so that the other fields below still land inside the card.
  for (size_t i = 0; i + 1 < FVCardFields.size(); ++i)
    write(*FVCardFields[i]);
  for (const auto& field : FOtherFields)
    write(*field);
  if (const QString last = FVCardFields.back()->GetvText(); !last.isEmpty())
    result += last + QStringLiteral("\r\n");
  return result;
}
