/*
 * Reads Graph mail folders, messages and attachments from JSON and sends message changes back. A
 * parsed message takes a baseline: no change marks, plus a copy of its addresses and categories;
 * setters then mark what differs, and GetJSON writes the marked fields and the address lists that
 * moved away from the baseline. Bodies load on demand through ReloadMessage, which parses the
 * message anew. The message owns its attachments, so pointers handed out end when an attachment is
 * deleted or the list is loaded again. Network calls go through the shared client, which also
 * signals cancelling.
 */
#include "services/graph/OCMail.h"

#include "foundation/text/MailHeaders.h"
#include "services/graph/OutlookCom.h"
#include "services/oauth/OAuthText.h"

#include <QIODevice>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

// The fields asked for when a message is stored or reloaded. ParseJSON resets first, so a field
// left out of this list comes back as its default after such a call.
const char* const OCMessageFullSelect =
  "body,categories,changeKey,createdDateTime,flag,id,importance,lastModifiedDateTime,parentFolderId,"
  "receivedDateTime,sentDateTime,subject,internetMessageHeaders,isDraft,isRead,from,sender,toRecipients,"
  "ccRecipients,bccRecipients";
const char* const OCMessageShortSelect =
  "createdDateTime,flag,id,internetMessageId,receivedDateTime,sentDateTime,subject,isRead,from,toRecipients";
// Asks for the extended property that ParseJSON reads into FSize. The spaces are already
// percent-encoded, as the text goes into the query as it stands.
const char* const OCMessageSizeExpand = "SingleValueExtendedProperties($filter=Id%20eq%20'LONG%200x0E08')";

namespace
{
// Indexed by TOCMailFolderType, so the order must match that enum.
const char* const FolderNames[] = {"",
                                   "archive",
                                   "clutter",
                                   "conflicts",
                                   "conversationhistory",
                                   "deleteditems",
                                   "drafts",
                                   "inbox",
                                   "junkemail",
                                   "localfailures",
                                   "msgfolderroot",
                                   "outbox",
                                   "recoverableitemsdeletions",
                                   "scheduled",
                                   "searchfolders",
                                   "sentitems",
                                   "serverfailures",
                                   "syncissues"};
const char* const Importances[] = {"low", "normal", "high"};
// The position is the TOCFollowupFlagStatus value in both directions; note that "complete" stands
// before "flagged".
const char* const FlagStatuses[] = {"notFlagged", "complete", "flagged"};
constexpr qint64 UploadPiece = 4194304;
// Content up to and including this size (3 MiB) goes in one request; anything larger is sent in
// pieces through an upload session.
constexpr qint64 SinglePostLimit = 3145728;

// Parsing without exceptions turns bad text into null, so callers need just one is_object() test.
json Parse(const QByteArray& text)
{
  json value = json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  return value.is_discarded() ? json() : value;
}

// Numbers and booleans come back as their JSON text, so a caller can read 12 and "12" alike. Null,
// arrays and objects give an empty string.
QString Text(const json& object, const char* key)
{
  const auto it = object.find(key);
  if (it == object.end())
    return {};
  if (it->is_string())
    return QString::fromStdString(it->get<std::string>());
  if (it->is_number() || it->is_boolean())
    return QString::fromStdString(it->dump());
  return {};
}

// A member that is present but null counts as there; the readers called afterwards cope with that.
bool Has(const json& object, const char* key)
{
  return object.is_object() && object.find(key) != object.end();
}

bool Bool(const json& object, const char* key)
{
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Takes a JSON integer or a text holding one: "2048" gives 2048, while "1.5" or "abc" gives 0.
std::int64_t Integer(const json& object, const char* key)
{
  const auto it = object.find(key);
  if (it == object.end())
    return 0;
  if (it->is_number_integer())
    return it->get<std::int64_t>();
  bool ok = false;
  const qint64 value = Text(object, key).toLongLong(&ok);
  return ok ? value : 0;
}

QDateTime Date(const json& object, const char* key)
{
  const QString text = Text(object, key);
  if (text.isEmpty())
    return {};
  QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
  // Only a time ending in "Z" is moved to local time; another one is returned as parsed.
  return text.endsWith(QLatin1Char('Z')) ? value.toLocalTime() : value;
}

std::string Std(const QString& text)
{
  return text.toStdString();
}

// The name and address sit one level down, in "emailAddress". Whatever is missing on the way gives
// an empty address, not an error.
TOCAddress ReadAddress(const json& holder)
{
  TOCAddress address;
  if (!holder.is_object())
    return address;
  const auto it = holder.find("emailAddress");
  if (it == holder.end() || !it->is_object())
    return address;
  address.Name = Text(*it, "name");
  address.Address = Text(*it, "address");
  return address;
}

json AddressJSON(const TOCAddress& address)
{
  return json{{"emailAddress", json{{"address", Std(address.Address)}, {"name", Std(address.Name)}}}};
}

QString BodyText(const QString& content)
{
  QString text = content;
  // All breaks become LF before LF becomes CR LF, so no pair is doubled: "a\rb\r\nc" ends with
  // exactly two CR LF breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}
}

QString OCMailFolderName(TOCMailFolderType type)
{
  return QString::fromLatin1(FolderNames[type]);
}

// The reverse of OCMailFolderName, but in any letter case: "Inbox" finds "inbox". Other names,
// such as those of a user's own folders, give ocmftNoType.
TOCMailFolderType OCMailFolderTypeByName(const QString& name)
{
  for (int i = ocmftArchive; i <= ocmftSyncIssues; ++i)
    if (name.compare(QLatin1String(FolderNames[i]), Qt::CaseInsensitive) == 0)
      return TOCMailFolderType(i);
  return ocmftNoType;
}

TOCAddressList OCAddressesFromText(const QString& text)
{
  TOCAddressList list;
  for (const MailHeaders::TAddressEntry& entry : MailHeaders::ParseAddressEntries(text.toUtf8()))
    list << TOCAddress{QString::fromUtf8(entry.Name), QString::fromUtf8(entry.Address)};
  return list;
}

// Decodes the base64 id and writes its bytes as upper-case hex: "q80=" holds the bytes AB CD and
// gives "ABCD".
QString TOCItem::EntryIDHex() const
{
  return QString::fromLatin1(QByteArray::fromBase64(FEntryIDBase64.toLatin1()).toHex().toUpper());
}

// Fields are cleared before parsing, so text that is no object leaves an empty folder and not the
// previous one's data.
void TOCMailFolder::ParseJSON(const QByteArray& text)
{
  FDisplayName.clear();
  FID.clear();
  FParentFolderID.clear();
  FTotalItemCount = FChildFolderCount = FUnreadItemCount = 0;
  const json value = Parse(text);
  if (!value.is_object())
    return;
  FDisplayName = Text(value, "displayName");
  FID = Text(value, "id");
  FParentFolderID = Text(value, "parentFolderId");
  FChildFolderCount = int(Integer(value, "childFolderCount"));
  FTotalItemCount = int(Integer(value, "totalItemCount"));
  FUnreadItemCount = int(Integer(value, "unreadItemCount"));
}

// Searches the client's folder list on each call, from the end. The result is null for a folder
// without a parent id and for one whose parent is not listed.
TOCMailFolder* TOCMailFolder::ParentFolder() const
{
  if (FParentFolderID.isEmpty())
    return nullptr;
  for (int i = FOutlookCom->MailFoldersCount() - 1; i >= 0; --i)
    if (FOutlookCom->GetMailFolder(i)->ID() == FParentFolderID)
      return FOutlookCom->GetMailFolder(i);
  return nullptr;
}

// Empty when the parent is not in the client's list, even though the id is stored, so such a
// folder counts as a top one.
QString TOCMailFolder::ParentFolderID() const
{
  return ParentFolder() ? FParentFolderID : QString();
}

int TOCMailFolder::Level() const
{
  // A parent chain that loops back (a corrupt reply) ends at the number of listed folders.
  int level = 0;
  // Counts the listed ancestors: a folder whose parent is not listed has level 0, its child 1, a
  // grandchild 2. Each step is a list search, so the cost grows with depth times folder count.
  for (const TOCMailFolder* parent = ParentFolder(); parent && level < FOutlookCom->MailFoldersCount();
       parent = parent->ParentFolder())
    ++level;
  return level;
}

void TOCAttachment::ParseJSON(const QByteArray& text)
{
  *this = TOCAttachment();
  const json value = Parse(text);
  if (!value.is_object())
    return;
  FID = Text(value, "id");
  FLastModifiedDateTime = Date(value, "lastModifiedDateTime");
  FName = Text(value, "name");
  FContentType = Text(value, "contentType");
  FSize = int(Integer(value, "size"));
  FIsInline = Bool(value, "isInline");
}

// Clears the data and the baseline, but leaves FIsFullyLoaded alone. A message counts as a draft
// until a reply says otherwise.
void TOCMailMessage::Reset()
{
  FSubject.clear();
  FID.clear();
  FEntryIDBase64.clear();
  FParentFolderID.clear();
  FChangeKey.clear();
  FBodyContent.clear();
  FUniqueBodyContent.clear();
  FBodyPreview.clear();
  FInternetMessageId.clear();
  FFrom = {};
  FSender = {};
  FCreatedDateTime = FLastModifiedDateTime = FReceivedDateTime = FSentDateTime = QDateTime();
  FSize = 0;
  FBodyContentType = FUniqueBodyContentType = ocbctText;
  FImportance = 0;
  FHasAttachments = FIsDeliveryReceiptRequested = FIsRead = FIsReadReceiptRequested = false;
  FIsDraft = true;
  FIsDeleted = false;
  FFollowupFlagStatus = ffsNotFlagged;
  FCategories.clear();
  FLastCategories.clear();
  FInternetMessageHeaders.clear();
  FToRecipients.clear();
  FCcRecipients.clear();
  FBccRecipients.clear();
  FReplyTo.clear();
  FAttachments.clear();
  FChangedFields = 0;
  ResetAddresses();
}

// Writes the fields directly and not through the setters, so that reading marks nothing as
// changed. The JSON may hold a subset of the fields; the others keep their reset values.
void TOCMailMessage::ParseJSON(const QByteArray& text)
{
  Reset();
  const json value = Parse(text);
  // A removed entry of a delta reply has no more than its id to offer, so the message is flagged
  // as deleted and nothing else is read.
  if (value.is_object() && Has(value, "@removed") && Has(value, "id"))
  {
    FIsDeleted = true;
    FID = Text(value, "id");
    const int at = FID.indexOf(QStringLiteral("Messages('"));
    if (at >= 0)
    {
      // Skips the 10 characters of "Messages('", and the cut below drops the closing part:
      // "Messages('AB')" becomes "AB".
      FID = FID.mid(at + 10);
      const int end = FID.indexOf(QStringLiteral("')"));
      if (end >= 0)
        FID.truncate(end);
    }
  }
  else if (value.is_object())
  {
    FCreatedDateTime = Date(value, "createdDateTime");
    FLastModifiedDateTime = Date(value, "lastModifiedDateTime");
    FReceivedDateTime = Date(value, "receivedDateTime");
    FSentDateTime = Date(value, "sentDateTime");
    FSubject = Text(value, "subject");
    FID = Text(value, "id");
    FInternetMessageId = Text(value, "internetMessageId");
    FBodyPreview = Text(value, "bodyPreview");
    FParentFolderID = Text(value, "parentFolderId");
    FChangeKey = Text(value, "changeKey");
    if (Has(value, "from"))
      FFrom = ReadAddress(value["from"]);
    if (Has(value, "sender"))
      FSender = ReadAddress(value["sender"]);
    auto body = [&](const char* key, TOCBodyContentType& type, QString& content) {
      const auto it = value.find(key);
      if (it == value.end() || !it->is_object())
        return;
      type = Text(*it, "contentType").compare(QStringLiteral("html"), Qt::CaseInsensitive) == 0 ? ocbctHTML : ocbctText;
      content = BodyText(Text(*it, "content"));
    };
    body("body", FBodyContentType, FBodyContent);
    body("uniqueBody", FUniqueBodyContentType, FUniqueBodyContent);
    const QString importance = Text(value, "importance");
    // Position less one, so "low" gives -1 and "high" gives 1. An unknown text matches nothing and
    // leaves the 0 set by Reset.
    for (int i = 0; i < 3; ++i)
      if (importance.compare(QLatin1String(Importances[i]), Qt::CaseInsensitive) == 0)
        FImportance = i - 1;
    FHasAttachments = Bool(value, "hasAttachments");
    FIsDeliveryReceiptRequested = Bool(value, "isDeliveryReceiptRequested");
    // Tested for presence first, because Bool gives false for a missing member and would undo the
    // true set by Reset.
    if (Has(value, "isDraft"))
      FIsDraft = Bool(value, "isDraft");
    FIsRead = Bool(value, "isRead");
    FIsReadReceiptRequested = Bool(value, "isReadReceiptRequested");
    // Returns a reference, so a missing or mistyped array is looped over as an empty one. The
    // fallback is static because it must outlive the call.
    auto array = [&](const char* key) -> const json& {
      static const json none = json::array();
      const auto it = value.find(key);
      return it != value.end() && it->is_array() ? *it : none;
    };
    // Only file attachments are kept; elements of another type are passed over.
    for (const json& element : array("attachments"))
      if (element.is_object() && Text(element, "@odata.type") == QLatin1String("#microsoft.graph.fileAttachment"))
      {
        auto attachment = std::make_unique<TOCAttachment>();
        attachment->ParseJSON(QByteArray::fromStdString(element.dump()));
        FAttachments.push_back(std::move(attachment));
      }
    for (const json& element : array("singleValueExtendedProperties"))
      if (element.is_object() && Text(element, "id").toLower() == QLatin1String("long 0xe08"))
        FSize = Integer(element, "value");
    if (Has(value, "flag") && value["flag"].is_object())
    {
      const QString status = Text(value["flag"], "flagStatus");
      for (int i = 0; i < 3; ++i)
        if (status == QLatin1String(FlagStatuses[i]))
          FFollowupFlagStatus = TOCFollowupFlagStatus(i);
    }
    // Joined as "name: value", the form GetJSON splits again for a new message.
    for (const json& element : array("internetMessageHeaders"))
      if (element.is_object())
        FInternetMessageHeaders << Text(element, "name") + QStringLiteral(": ") + Text(element, "value");
    auto addresses = [&](const char* key, TOCAddressList& list) {
      for (const json& element : array(key))
        list << ReadAddress(element);
    };
    addresses("toRecipients", FToRecipients);
    addresses("ccRecipients", FCcRecipients);
    addresses("bccRecipients", FBccRecipients);
    addresses("replyTo", FReplyTo);
    for (const json& element : array("categories"))
      if (element.is_string())
        FCategories << QString::fromStdString(element.get<std::string>());
    // The text that CategoriesChanged compares with; without it the next call would take the
    // loaded categories for a change.
    FLastCategories = FCategories.join(QStringLiteral("\r\n"));
  }
  FChangedFields = 0;
  ResetAddresses();
}

// One address per line, names left out. As GetJSON compares these texts, a changed display name
// alone does not count as a change to a list, while a changed order does.
QString TOCMailMessage::EMailsText(const TOCAddressList& list)
{
  QStringList addresses;
  for (const TOCAddress& address : list)
    addresses << address.Address;
  return addresses.join(QStringLiteral("\r\n"));
}

// Takes the present addresses as the baseline, after which GetJSON writes none of them until one
// differs.
void TOCMailMessage::ResetAddresses()
{
  FParsedFrom = FFrom.Address;
  FParsedSender = FSender.Address;
  FParsedToRecipients = EMailsText(FToRecipients);
  FParsedCcRecipients = EMailsText(FCcRecipients);
  FParsedBccRecipients = EMailsText(FBccRecipients);
  FParsedReplyTo = EMailsText(FReplyTo);
}

// Builds a partial object: a field without a change mark is left out, so a PATCH does not
// overwrite it at the service. An untouched stored message gives an empty object.
QByteArray TOCMailMessage::GetJSON() const
{
  json object = json::object();
  if (FChangedFields & mmfSubject)
    object["subject"] = Std(FSubject);
  if (FChangedFields & mmfCategories)
  {
    json categories = json::array();
    for (const QString& category : FCategories)
      categories.push_back(Std(category));
    object["categories"] = categories;
  }
  // Shifts -1..1 to the positions 0..2, bounded so that an odd value cannot index outside the
  // table.
  if (FChangedFields & mmfImportance)
    object["importance"] = Importances[qBound(0, FImportance + 1, 2)];
  // Type and content share one mark and travel together, so changing either sends both.
  if (FChangedFields & mmfBody)
    object["body"] =
      json{{"contentType", FBodyContentType == ocbctHTML ? "html" : "text"}, {"content", Std(FBodyContent)}};
  if (FChangedFields & mmfFlag)
    object["flag"] = json{{"flagStatus", FlagStatuses[FFollowupFlagStatus]}};
  if (FChangedFields & mmfInternetMessageId)
    object["internetMessageId"] = Std(FInternetMessageId);
  if (FChangedFields & mmfIsDeliveryReceiptRequested)
    object["isDeliveryReceiptRequested"] = FIsDeliveryReceiptRequested;
  if (FChangedFields & mmfIsRead)
    object["isRead"] = FIsRead;
  if (FChangedFields & mmfIsReadReceiptRequested)
    object["isReadReceiptRequested"] = FIsReadReceiptRequested;
  // Headers are written only while the message has no id, that is, when it is being created or
  // sent directly.
  if (FID.isEmpty())
  {
    json headers = json::array();
    for (const QString& line : FInternetMessageHeaders)
    {
      // Splits at the first ": ", so "X-Tag: a: b" gives the name "X-Tag" and the value "a: b". A
      // line with no separator or nothing after it is skipped.
      const int colon = line.indexOf(QStringLiteral(": "));
      if (colon >= 0 && colon + 2 < line.size())
        headers.push_back(json{{"name", Std(line.left(colon))}, {"value", Std(line.mid(colon + 2))}});
    }
    if (!headers.empty())
      object["internetMessageHeaders"] = headers;
  }
  // A changed list is sent whole, not as a difference. A list that was emptied goes out as an
  // empty array, whereas an unchanged one is not mentioned.
  auto list = [&](const char* key, const TOCAddressList& addresses, const QString& parsed) {
    if (EMailsText(addresses) == parsed)
      return;
    json array = json::array();
    for (const TOCAddress& address : addresses)
      array.push_back(AddressJSON(address));
    object[key] = array;
  };
  list("toRecipients", FToRecipients, FParsedToRecipients);
  list("ccRecipients", FCcRecipients, FParsedCcRecipients);
  list("bccRecipients", FBccRecipients, FParsedBccRecipients);
  list("replyTo", FReplyTo, FParsedReplyTo);
  // Compared by address alone, as with the lists.
  if (FFrom.Address != FParsedFrom)
    object["from"] = AddressJSON(FFrom);
  if (FSender.Address != FParsedSender)
    object["sender"] = AddressJSON(FSender);
  return QByteArray::fromStdString(object.dump(2, ' ', true));
}

// An equal value returns before Touch, so assigning what is already there adds nothing to the next
// update. The simple setters below follow the same pattern.
void TOCMailMessage::SetSubject(const QString& value)
{
  if (value == FSubject)
    return;
  FSubject = value;
  Touch(mmfSubject);
}

void TOCMailMessage::SetBodyContent(const QString& value)
{
  if (value == FBodyContent)
    return;
  FBodyContent = value;
  Touch(mmfBody);
}

// Marks the body as a whole, since GetJSON sends the type along with the content.
void TOCMailMessage::SetBodyContentType(TOCBodyContentType value)
{
  if (value == FBodyContentType)
    return;
  FBodyContentType = value;
  Touch(mmfBody);
}

void TOCMailMessage::SetFollowupFlagStatus(TOCFollowupFlagStatus value)
{
  if (value == FFollowupFlagStatus)
    return;
  FFollowupFlagStatus = value;
  Touch(mmfFlag);
}

void TOCMailMessage::SetInternetMessageId(const QString& value)
{
  if (value == FInternetMessageId)
    return;
  FInternetMessageId = value;
  Touch(mmfInternetMessageId);
}

void TOCMailMessage::SetIsRead(bool value)
{
  if (value == FIsRead)
    return;
  FIsRead = value;
  Touch(mmfIsRead);
}

void TOCMailMessage::SetIsDeliveryReceiptRequested(bool value)
{
  if (value == FIsDeliveryReceiptRequested)
    return;
  FIsDeliveryReceiptRequested = value;
  Touch(mmfIsDeliveryReceiptRequested);
}

void TOCMailMessage::SetIsReadReceiptRequested(bool value)
{
  if (value == FIsReadReceiptRequested)
    return;
  FIsReadReceiptRequested = value;
  Touch(mmfIsReadReceiptRequested);
}

// Assigns without comparing first; CategoriesChanged decides whether this was a change.
void TOCMailMessage::SetCategories(const QStringList& value)
{
  FCategories = value;
  CategoriesChanged();
}

// Compares the joined text with the last one seen, and must do so before replacing it. The order
// of the categories counts: "A, B" turned into "B, A" is a change.
void TOCMailMessage::CategoriesChanged()
{
  const QString text = FCategories.join(QStringLiteral("\r\n"));
  if (text != FLastCategories)
    Touch(mmfCategories);
  FLastCategories = text;
}

// The first read may go to the network. The reload parses the message anew, which drops field
// changes not yet stored, so read the body before setting other fields. If it fails with another
// status, the text at hand is returned and the next read tries again. The three getters below work
// alike.
QString TOCMailMessage::BodyContent()
{
  if (!FIsFullyLoaded)
    ReloadMessage();
  return FBodyContent;
}

TOCBodyContentType TOCMailMessage::BodyContentType()
{
  if (!FIsFullyLoaded)
    ReloadMessage();
  return FBodyContentType;
}

QString TOCMailMessage::UniqueBodyContent()
{
  if (!FIsFullyLoaded)
    ReloadMessage();
  return FUniqueBodyContent;
}

TOCBodyContentType TOCMailMessage::UniqueBodyContentType()
{
  if (!FIsFullyLoaded)
    ReloadMessage();
  return FUniqueBodyContentType;
}

QString TOCMailMessage::MessageURL(const QString& suffix) const
{
  return FOutlookCom->GraphURL(QStringLiteral("/me/messages/") + FID + suffix);
}

namespace
{
// Store and ReloadMessage share this query, so a stored message comes back with the same fields as
// a reloaded one.
QString FullQuery()
{
  return QStringLiteral("?$select=") + QLatin1String(OCMessageFullSelect) + QStringLiteral("&$expand=") +
         QLatin1String(OCMessageSizeExpand);
}
}

// A message with an id is patched; one without is created in its parent folder, or with no folder
// named under the general messages address. The reply replaces the fields, including the id a new
// message receives.
void TOCMailMessage::Store()
{
  // Parsing the reply clears the headers, and the reply may carry none; this copy lets them be put
  // back.
  const QStringList headers = FInternetMessageHeaders;
  QByteArray reply;
  try
  {
    if (!FID.isEmpty())
      reply = FOutlookCom->StoreItem("PATCH", MessageURL(FullQuery()), GetJSON());
    else if (!FParentFolderID.isEmpty())
      reply = FOutlookCom->StoreItem("POST",
                                     FOutlookCom->GraphURL(QStringLiteral("/me/mailFolders/") + FParentFolderID +
                                                           QStringLiteral("/messages") + FullQuery()),
                                     GetJSON());
    else
      reply =
        FOutlookCom->StoreItem("POST", FOutlookCom->GraphURL(QStringLiteral("/me/messages") + FullQuery()), GetJSON());
  }
  catch (...)
  {
    if (FInternetMessageHeaders.isEmpty())
      FInternetMessageHeaders = headers;
    // Rethrown so that the caller still learns of the failure.
    throw;
  }
  if (!reply.isEmpty())
  {
    FEntryIDBase64.clear();
    ParseJSON(reply);
  }
  else
    ResetAddresses();
  // Headers that did come with the reply win over the copy.
  if (FInternetMessageHeaders.isEmpty())
    FInternetMessageHeaders = headers;
}

// A stored message is sent as the service holds it: this call carries no body, so local changes
// need a Store first. A new one is sent directly in a single request, without becoming a draft and
// without receiving an id here.
void TOCMailMessage::Send()
{
  if (!FID.isEmpty())
    FOutlookCom->Call("POST", MessageURL(QStringLiteral("/send")));
  else
  {
    // Plain joining gives valid JSON because GetJSON returns a complete object.
    const QByteArray body = "{\"message\":" + GetJSON() + ",\"saveToSentItems\":true}";
    FOutlookCom->Call("POST", FOutlookCom->GraphURL(QStringLiteral("/me/sendMail")), body,
                      "application/json; charset=UTF-8");
  }
  ResetAddresses();
}

// Needs a stored message and throws without an id. A status other than 200 leaves the fields and
// FIsFullyLoaded untouched; only a parsed answer sets the flag.
void TOCMailMessage::ReloadMessage()
{
  if (FID.isEmpty())
    throw Exception(QStringLiteral("Can not reload just created message"));
  const TOAuthAnswer answer = FOutlookCom->Call("GET", MessageURL(FullQuery()));
  if (answer.Status != 200)
    return;
  ParseJSON(answer.Body);
  FIsFullyLoaded = true;
}

void TOCMailMessage::LoadAttachments()
{
  if (FID.isEmpty())
    throw Exception(QStringLiteral("Can not load attachments of just created message"));
  // Frees the attachments held so far, so pointers to them must not be used after this call.
  FAttachments.clear();
  QString url =
    MessageURL(QStringLiteral("/attachments?$select=contentType,lastModifiedDateTime,id,isInline,name,size"));
  do
  {
    const TOAuthAnswer answer = FOutlookCom->Call("GET", url);
    // Cleared before the answer is looked at, so the loop ends unless this page names a next one.
    url.clear();
    // A failing later page ends the loading quietly; attachments from earlier pages stay in the
    // list.
    if (answer.Status != 200)
      break;
    const json value = Parse(answer.Body);
    if (!value.is_object())
      break;
    // Taken before the items, because the continue below jumps to the loop condition: a page
    // without a "value" array still leads on to the next.
    url = Text(value, "@odata.nextLink");
    const auto it = value.find("value");
    if (it == value.end() || !it->is_array())
      continue;
    for (const json& element : *it)
      if (element.is_object() && Text(element, "@odata.type") == QLatin1String("#microsoft.graph.fileAttachment"))
      {
        auto attachment = std::make_unique<TOCAttachment>();
        attachment->ParseJSON(QByteArray::fromStdString(element.dump()));
        FAttachments.push_back(std::move(attachment));
      }
  }
  while (!url.isEmpty() && !FOutlookCom->Cancelled());
}

void TOCMailMessage::DownloadAttachment(const TOCAttachment* attachment, QIODevice* stream)
{
  if (!attachment)
    throw Exception(QStringLiteral("Attachment can not be nil"));
  if (!stream)
    throw Exception(QStringLiteral("Download stream can not be nil"));
  const TOAuthAnswer answer = FOutlookCom->Call(
    "GET", MessageURL(QStringLiteral("/attachments/") + attachment->ID() + QStringLiteral("/$value")));
  // The "$value" address returns the raw content, not JSON with base64, so the body is written as
  // it is, from the stream's current position.
  stream->write(answer.Body);
}

// The attachment leaves the list only when the service confirms with 204; it is freed then, and
// the caller's pointer is dead.
void TOCMailMessage::DeleteAttachment(const TOCAttachment* attachment)
{
  if (!attachment)
    throw Exception(QStringLiteral("Attachment can not be nil"));
  const TOAuthAnswer answer =
    FOutlookCom->Call("DELETE", MessageURL(QStringLiteral("/attachments/") + attachment->ID()));
  if (answer.Status != 204)
    return;
  std::erase_if(FAttachments, [&](const auto& held) { return held.get() == attachment; });
}

// Returns the new attachment, owned by the message, or null on cancelling or an unexpected answer.
// Small content takes one POST. Larger content runs through the loop several times: create a
// session, put piece after piece, then fetch the finished attachment. The variables before the
// loop hold the stage reached.
TOCAttachment* TOCMailMessage::UploadAttachment(const QByteArray& content, const QString& name)
{
  const QByteArray json_type = "application/json; charset=UTF-8";
  QString uploadURL;
  QString location;
  QString nextRange;
  bool retried = false;
  // Takes the upload address and the first range still expected, whose member name comes in two
  // spellings. What a reply lacks keeps its earlier value.
  auto readSession = [&](const QByteArray& reply) {
    const json value = Parse(reply);
    if (!value.is_object())
      return;
    if (Has(value, "uploadUrl"))
      uploadURL = Text(value, "uploadUrl");
    for (const char* key : {"nextExpectedRanges", "NextExpectedRanges"})
    {
      const auto it = value.find(key);
      if (it != value.end() && it->is_array() && !it->empty() && it->front().is_string())
        nextRange = QString::fromStdString(it->front().get<std::string>());
    }
  };
  auto newAttachment = [&](const QByteArray& reply) {
    auto attachment = std::make_unique<TOCAttachment>();
    attachment->ParseJSON(reply);
    FAttachments.push_back(std::move(attachment));
    // The pointer stays good while the vector grows, as the vector moves the owning pointers and
    // not the attachments.
    return FAttachments.back().get();
  };
  const qint64 size = content.size();
  // The stages are tested from last to first, so a finished upload is fetched before another piece
  // or session is considered.
  for (;;)
  {
    // Tested once a round, which means a large upload can stop between pieces but not within one.
    if (FOutlookCom->Cancelled())
      return nullptr;
    if (!location.isEmpty())
    {
      const TOAuthAnswer answer = FOutlookCom->Call("GET", location, {}, {}, {}, true, retried);
      return answer.Status == 200 || answer.Status == 201 ? newAttachment(answer.Body) : nullptr;
    }
    if (!uploadURL.isEmpty() && uploadURL != QLatin1String("create"))
    {
      const int dash = nextRange.indexOf(QLatin1Char('-'));
      bool ok = false;
      // The number before the dash is the next byte wanted: "4194305-" gives 4194305. With no
      // range yet, or an unreadable one, the upload starts at 0.
      qint64 start = (dash < 0 ? nextRange : nextRange.left(dash)).toLongLong(&ok);
      if (!ok)
        start = 0;
      // The end is inclusive and never beyond the last byte. For 5000000 bytes and a start of
      // 4194305 it is 4999999, sent as "bytes 4194305-4999999/5000000" with 805695 bytes.
      qint64 end = std::min(start + UploadPiece, size - 1);
      // A range with an end of its own, as in "100-199", also limits the piece; an open one such
      // as "100-" does not.
      if (dash >= 0 && dash + 1 < nextRange.size())
      {
        const qint64 rangeEnd = nextRange.mid(dash + 1).toLongLong(&ok);
        end = std::min(end, ok ? rangeEnd : qint64(2147483647));
      }
      // Nothing left to send although no location came, or a range running backwards: the upload
      // gives up.
      if (start >= size || end < start)
        return nullptr;
      const QByteArray range = "Content-Range: bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) +
                               '/' + QByteArray::number(size);
      // The length is end - start + 1 because both ends belong to the range.
      const TOAuthAnswer answer =
        FOutlookCom->Call("PUT", uploadURL, content.mid(start, end - start + 1), {}, {range}, false, retried);
      if (answer.Status != 200 && answer.Status != 201)
        return nullptr;
      const QByteArray header = answer.Headers.value("location");
      // A location header means the content is complete. Clearing the upload address stops further
      // pieces, and the next round fetches the attachment from there.
      if (!header.isEmpty())
      {
        uploadURL.clear();
        location = QString::fromUtf8(header);
      }
      else
      {
        const QString before = nextRange;
        readSession(answer.Body);
        // An answer that moves the upload nowhere would repeat the same piece for ever.
        if (nextRange == before && answer.Body.isEmpty())
          return nullptr;
      }
      continue;
    }
    if (size <= SinglePostLimit)
    {
      // Base64 makes the content a third longer: the limit of 3145728 bytes becomes 4194304
      // characters, besides the rest of the JSON.
      const json body{{"@odata.type", "#microsoft.graph.fileAttachment"},
                      {"name", Std(name)},
                      {"contentBytes", content.toBase64().toStdString()}};
      const TOAuthAnswer answer =
        FOutlookCom->Call("POST", MessageURL(QStringLiteral("/attachments")), QByteArray::fromStdString(body.dump()),
                          json_type, {}, true, retried);
      return answer.Status == 200 || answer.Status == 201 ? newAttachment(answer.Body) : nullptr;
    }
    // A marker, not an address: it is replaced if the reply brings an upload address, and its
    // survival below shows that none came.
    uploadURL = QStringLiteral("create");
    const json body{{"attachmentItem", json{{"attachmentType", "file"}, {"name", Std(name)}, {"size", size}}}};
    const TOAuthAnswer answer =
      FOutlookCom->Call("POST", MessageURL(QStringLiteral("/attachments/createUploadSession")),
                        QByteArray::fromStdString(body.dump()), json_type, {}, true, retried);
    if (answer.Status != 200 && answer.Status != 201)
      return nullptr;
    // On success the loop goes round again, now with an upload address, and sends the first piece.
    readSession(answer.Body);
    if (uploadURL == QLatin1String("create"))
      return nullptr;  // a session without an address: nothing to upload to
  }
}
