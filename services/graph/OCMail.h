#pragma once

#include "services/graph/OCBody.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TOutlookCom;
class QIODevice;

// The mail objects of the Graph client: folders, messages with their change set and file
// attachments. Every reader resets its object first and reads members by their exact keys.

enum TOCMailFolderType : std::uint8_t
{
  ocmftNoType,
  ocmftArchive,
  ocmftClutter,
  ocmftConflicts,
  ocmftConversationHistory,
  ocmftDeletedItems,
  ocmftDrafts,
  ocmftInbox,
  ocmftJunkEmail,
  ocmftLocalFailures,
  ocmftMsgFolderRoot,
  ocmftOutbox,
  ocmftRecoverableItemsDeletions,
  ocmftScheduled,
  ocmftSearchFolders,
  ocmftSentItems,
  ocmftServerFailures,
  ocmftSyncIssues
};
// The well-known name of a folder type ("inbox"), empty for ocmftNoType.
QString OCMailFolderName(TOCMailFolderType type);
// The type of a well-known name, case ignored; ocmftNoType for any other text.
TOCMailFolderType OCMailFolderTypeByName(const QString& name);

enum TOCFollowupFlagStatus : std::uint8_t
{
  ffsNotFlagged,
  ffsComplete,
  ffsFlagged
};

// The members a message sends on its next store.
enum TOCMailMessageField : std::uint16_t
{
  mmfBody = 1 << 0,
  mmfCategories = 1 << 1,
  mmfFlag = 1 << 2,
  mmfImportance = 1 << 3,
  mmfInferenceClassification = 1 << 4,
  mmfInternetMessageId = 1 << 5,
  mmfIsDeliveryReceiptRequested = 1 << 6,
  mmfIsRead = 1 << 7,
  mmfIsReadReceiptRequested = 1 << 8,
  mmfSubject = 1 << 9
};
using TOCMailMessageFields = std::uint16_t;

// The fields a full message read selects, and the expansion that brings the message size.
extern const char* const OCMessageFullSelect;
extern const char* const OCMessageShortSelect;
extern const char* const OCMessageSizeExpand;

// A mailbox of a message: display name and address.
struct TOCAddress
{
  QString Name;
  QString Address;
  bool operator==(const TOCAddress&) const = default;
};
using TOCAddressList = QList<TOCAddress>;
// The mailboxes of an address-list header text ("Ann <a@x.org>, b@y.org").
TOCAddressList OCAddressesFromText(const QString& text);

class TOCItem
{
public:
  virtual ~TOCItem() = default;
  QString ID() const { return FID; }
  QString EntryIDBase64() const { return FEntryIDBase64; }
  void ClearEntryID() { FEntryIDBase64.clear(); }
  // The decoded entry id as upper-case hexadecimal, empty for none.
  QString EntryIDHex() const;

protected:
  QString FID;
  QString FEntryIDBase64;
};

class TOCMailFolder : public TOCItem
{
public:
  explicit TOCMailFolder(TOutlookCom& client) : FOutlookCom(&client) {}
  // Resets the folder and reads a folder object; the type is left as it is.
  void ParseJSON(const QByteArray& text);

  QString DisplayName() const { return FDisplayName; }
  // The parent's id when the parent is listed in the client, else empty.
  QString ParentFolderID() const;
  QString RawParentFolderID() const { return FParentFolderID; }
  TOCMailFolder* ParentFolder() const;
  int Level() const;
  int ChildFolderCount() const { return FChildFolderCount; }
  int TotalItemCount() const { return FTotalItemCount; }
  int UnreadItemCount() const { return FUnreadItemCount; }
  TOCMailFolderType FolderType() const { return FFolderType; }
  void SetFolderType(TOCMailFolderType type) { FFolderType = type; }

private:
  TOutlookCom* FOutlookCom;
  QString FDisplayName;
  QString FParentFolderID;
  int FTotalItemCount = 0;
  int FChildFolderCount = 0;
  int FUnreadItemCount = 0;
  TOCMailFolderType FFolderType = ocmftNoType;
};

class TOCAttachment
{
public:
  void ParseJSON(const QByteArray& text);
  QString ID() const { return FID; }
  QString Name() const { return FName; }
  QString ContentType() const { return FContentType; }
  bool IsInline() const { return FIsInline; }
  QDateTime LastModifiedDateTime() const { return FLastModifiedDateTime; }
  int Size() const { return FSize; }

private:
  QString FName;
  QString FID;
  QString FContentType;
  bool FIsInline = false;
  QDateTime FLastModifiedDateTime;
  int FSize = 0;
};

// A message: read from the service, changed through its setters and stored back with only the
// members that changed.
class TOCMailMessage : public TOCItem
{
public:
  explicit TOCMailMessage(TOutlookCom& client) : FOutlookCom(&client) {}

  // Resets the message and reads a message object, or marks it deleted for an "@removed" entry.
  // The change set is empty afterwards, also when the text is not a message.
  void ParseJSON(const QByteArray& text);
  // The members to send: the change set, headers of a new message, changed addresses.
  QByteArray GetJSON() const;
  // PATCH with an id, else POST into the parent folder (or the mailbox); the reply is read back.
  void Store();
  // Sends a stored message by id, else the message itself through sendMail.
  void Send();
  // Reads the whole message again; throws for a message without id.
  void ReloadMessage();
  void LoadAttachments();
  void DownloadAttachment(const TOCAttachment* attachment, QIODevice* stream);
  void DeleteAttachment(const TOCAttachment* attachment);
  // Small files go in one POST; larger ones through an upload session in pieces. Returns the
  // attachment the service made (listed), or none.
  TOCAttachment* UploadAttachment(const QByteArray& content, const QString& name);

  QString Subject() const { return FSubject; }
  void SetSubject(const QString& value);
  QString BodyContent();
  TOCBodyContentType BodyContentType();
  void SetBodyContent(const QString& value);
  void SetBodyContentType(TOCBodyContentType value);
  QString UniqueBodyContent();
  TOCBodyContentType UniqueBodyContentType();
  TOCFollowupFlagStatus FollowupFlagStatus() const { return FFollowupFlagStatus; }
  void SetFollowupFlagStatus(TOCFollowupFlagStatus value);
  QString InternetMessageId() const { return FInternetMessageId; }
  void SetInternetMessageId(const QString& value);
  bool IsRead() const { return FIsRead; }
  void SetIsRead(bool value);
  bool IsDeliveryReceiptRequested() const { return FIsDeliveryReceiptRequested; }
  void SetIsDeliveryReceiptRequested(bool value);
  bool IsReadReceiptRequested() const { return FIsReadReceiptRequested; }
  void SetIsReadReceiptRequested(bool value);
  // The categories; SetCategories runs the change check as every change of the list does.
  QStringList Categories() const { return FCategories; }
  void SetCategories(const QStringList& value);
  // Header lines "Name: value".
  QStringList& InternetMessageHeaders() { return FInternetMessageHeaders; }
  TOCAddress& From() { return FFrom; }
  TOCAddress& Sender() { return FSender; }
  TOCAddressList& ToRecipients() { return FToRecipients; }
  TOCAddressList& CcRecipients() { return FCcRecipients; }
  TOCAddressList& BccRecipients() { return FBccRecipients; }
  TOCAddressList& ReplyTo() { return FReplyTo; }

  QString ChangeKey() const { return FChangeKey; }
  QString ParentFolderID() const { return FParentFolderID; }
  void SetParentFolderID(const QString& value) { FParentFolderID = value; }
  QDateTime CreatedDateTime() const { return FCreatedDateTime; }
  QDateTime LastModifiedDateTime() const { return FLastModifiedDateTime; }
  QDateTime ReceivedDateTime() const { return FReceivedDateTime; }
  QDateTime SentDateTime() const { return FSentDateTime; }
  QString BodyPreview() const { return FBodyPreview; }
  bool HasAttachments() const { return FHasAttachments; }
  bool IsDraft() const { return FIsDraft; }
  int Importance() const { return FImportance; }
  std::int64_t Size() const { return FSize; }
  bool IsFullyLoaded() const { return FIsFullyLoaded; }
  void SetFullyLoaded(bool value) { FIsFullyLoaded = value; }
  bool IsDeleted() const { return FIsDeleted; }
  TOCMailMessageFields ChangedFields() const { return FChangedFields; }
  int AttachmentsCount() const { return int(FAttachments.size()); }
  TOCAttachment* Attachments(int index) const { return FAttachments[size_t(index)].get(); }

  // The addresses of a list without names, joined by CR LF.
  static QString EMailsText(const TOCAddressList& list);
  // The addresses as read or stored become the current ones.
  void ResetAddresses();

private:
  void Reset();
  void CategoriesChanged();
  void Touch(TOCMailMessageField field) { FChangedFields |= field; }
  QString MessageURL(const QString& suffix) const;

  TOutlookCom* FOutlookCom;
  QString FSubject;
  QString FChangeKey;
  QDateTime FCreatedDateTime;
  QDateTime FLastModifiedDateTime;
  QString FBodyContent;
  TOCBodyContentType FBodyContentType = ocbctText;
  int FImportance = 0;
  QString FParentFolderID;
  QStringList FCategories;
  std::vector<std::unique_ptr<TOCAttachment>> FAttachments;
  bool FHasAttachments = false;
  QDateTime FReceivedDateTime;
  QDateTime FSentDateTime;
  QString FBodyPreview;
  TOCFollowupFlagStatus FFollowupFlagStatus = ffsNotFlagged;
  QString FInternetMessageId;
  QStringList FInternetMessageHeaders;
  bool FIsDeliveryReceiptRequested = false;
  bool FIsDraft = true;
  bool FIsReadReceiptRequested = false;
  bool FIsRead = false;
  TOCBodyContentType FUniqueBodyContentType = ocbctText;
  QString FUniqueBodyContent;
  TOCAddress FFrom;
  TOCAddress FSender;
  TOCAddressList FCcRecipients;
  TOCAddressList FBccRecipients;
  TOCAddressList FToRecipients;
  TOCAddressList FReplyTo;
  bool FIsFullyLoaded = false;
  TOCMailMessageFields FChangedFields = 0;
  std::int64_t FSize = 0;
  QString FLastCategories;
  QString FParsedFrom;
  QString FParsedSender;
  QString FParsedCcRecipients;
  QString FParsedBccRecipients;
  QString FParsedToRecipients;
  QString FParsedReplyTo;
  bool FIsDeleted = false;
};
