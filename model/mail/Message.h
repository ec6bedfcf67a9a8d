#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>

#include "model/items/RawByteStringList.h"
#include "model/items/ZELKItem.h"
#include "model/mail/mime/MailAddress.h"
#include "model/mail/mime/MimeMessage.h"

class TCategory;
class TMessageList;

enum TMessageStatus : uint8_t
{
  msNew,
  msReply,
  msForward,
  msDraft
};

// The IMAP system flags of a message, as a bit set.
enum TMessageFlag : uint8_t
{
  mfAnswered = 1,
  mfFlagged = 2,
  mfDeleted = 4,
  mfDraft = 8,
  mfSeen = 16,
  mfRecent = 32
};
using TMessageFlags = uint8_t;

enum TPGPFlag : uint8_t
{
  pgpEncrypted = 1,
  pgpSigned = 2
};
using TPGPFlags = uint8_t;

// One e-mail message, held as its whole MIME source line by line exactly as it came; what the
// user sees (subject, addresses, dates, bodies, attachments) is read from the source on demand
// and cached until the source changes. The parsed form is built on first use.
class TMessage : public TZELKItem
{
public:
  explicit TMessage(TMessageList* List);
  // A message about to be filled from a row (no id, no user, no clock read).
  TMessage(TMessageList* List, TFromRow);
  ~TMessage() override;

  TMessageList* GetMessageList() const;
  // The longest texts the index and cache columns hold, in bytes.
  static constexpr int MaxSubjectBytes = 400;
  static constexpr int MaxIdBytes = 255;
  static constexpr int MaxCharSetBytes = 20;
  static constexpr int MaxTagsBytes = 300;

  int32_t GetidFolder() const { return FidFolder; }
  int32_t GetidAccount() const { return FidAccount; }
  void SetidFolder(int32_t Value);
  // A new account resolves the parent again (unless it is never to be resolved).
  void SetidAccount(int32_t Value);

  // The parsed source, built on first use.
  TMimeMessage& GetMsg();
  // Fetched from the vault on first use for a stored message.
  TRawByteStringList& GetSource();
  // Replaces the whole source (SourceChange follows).
  void SetSourceText(const QByteArray& Text);
  // Parses the source, makes its plain text and compresses the header, body and plain-text
  // columns ahead of a store, touching neither the vault nor the list: work a worker hands to
  // other threads, for a new message no other thread uses meanwhile. A change of the source
  // drops the parse and the text; the store takes a compressed column only where it is still
  // what the store would write.
  void PrepareAhead();
  // The source lines before the first empty one.
  TRawByteStringList& GetHeaders();

  // Decoded headers, in the header charset.
  QString GetSubject();
  QString GetFrom();  // the first From name, else its address
  QString GetFromFull();
  QString GetFromAddress();
  QString GetRecipient();  // the To names (each else its address) joined by ", "; " " when none
  QString GetRecipientFull();
  QString GetRecipientAddresses();  // joined by ","
  QString GetCC();
  QString GetBCC();
  // The sender and the recipients are decoded (GetFrom, GetRecipient answer without reading).
  bool AddressesDecoded() const;
  // Decodes them from the stored header lines given (a list reads a folder's in one query);
  // a message whose content is in memory, or that is not stored, decodes its own instead.
  void DecodeAddresses(const QByteArray& StoredHeaders);
  // The first To mailbox; false when there is none.
  bool GetFirstRecipient(TMailAddress& Address);
  // Sender, recipients and copies as GetFromFull, GetRecipientFull and GetCC decode them, one
  // line each, from stored header lines and the stored character set (empty: the headers'
  // own): for reading a whole folder's in one query without making its messages.
  static QString AddressLines(TRawByteStringList& Headers, const QString& CharSet);

  // The value of the first header Name (any case) from line Start of Lines (the headers when
  // null), unfolded, in the configured code page.
  QString GetHeaderValue(const QByteArray& Name, int Start = 0, const TRawByteStringList* Lines = nullptr);
  // Every value of the header written exactly "Name: ", continuation lines joined.
  void GetHeaderValues(const QByteArray& Name, QStringList& Values);
  QString HeaderValue(const QString& Name) { return GetHeaderValue(Name.toLatin1()); }

  // 3 highest … -2 lowest, 0 normal (from X-Priority, else Priority).
  int GetPriority();
  // Replaces every line of the header (continuations included) by one line at the end of the
  // headers, encoded words where the text needs them; the source follows.
  void SetHeaderValue(const QByteArray& Name, const QString& Value);
  void SetSubject(const QString& Value);
  // 0 highest … 4 lowest, written as X-Priority 1 … 5 (any other Priority header goes).
  void SetMailPriority(int Value);

  // Named apart from the item's sharing status (GetStatus, SetStatus).
  TMessageStatus GetMessageStatus() const { return FMessageStatus; }
  void SetMessageStatus(TMessageStatus Value);
  bool GetUnread() const { return FUnread; }
  // Reading a message whose sender asked for a read receipt raises the list's OnMDNToBeSent.
  void SetUnread(bool Value);
  int32_t GetSize() const { return FSize; }
  void SetSize(int32_t Value);
  bool GetFlagged() const { return FFlagged; }
  void SetFlagged(bool Value);
  TPGPFlags GetPGPFlags() const { return FPGPFlags; }
  void SetPGPFlags(TPGPFlags Value);
  bool GetMDNSent() const { return FMDNSent; }
  void SetMDNSent(bool Value);
  bool GetHasProcessedInvite() const { return FHasProcessedInvite; }
  void SetHasProcessedInvite(bool Value);

  // The Message-ID without brackets; the item id as a number when there is none.
  QString GetMessageID();
  QString GetInReplyTo();
  const QStringList& GetReferences();
  // The first reference, else In-Reply-To.
  QString GetThreadID();

  TMessageFlags GetFlags() const;
  void SetFlags(TMessageFlags Flags);
  // The IMAP flag text and the tags as keywords ("\Seen \Flagged work home").
  QString GetFlagsStr() const;
  // IMAP flags and keywords: system flags set the state, "$…", "DTAG…", "encrypted" and
  // "system_hamon" are ignored, every other keyword is a tag.
  void SetFlagsStr(const QString& Text);

  // A message never becomes the reply of a newer message of its list.
  void SetidParent(int64_t Value) override;
  // With the list's reversed threads, the message's first child (its newest reply) stands as
  // its parent; else the stored parent.
  int64_t GetidParent() const override;
  // The newest direct reply (for reversed threads), and the latest message below a thread root.
  TMessage* GetFirstChild();
  TMessage* GetLastChild();
  // The completion percent of the open follow-up to-do; -2 when there is none.
  int32_t GetFollowUp() const { return FFollowUp; }
  // Copies a message whole; the item copy (what every item has) stays callable beside it.
  using TZELKItem::Assign;
  void Assign(const TMessage& Message);
  // The body is here: more than one line beyond the headers, a body length above 10, or
  // attachments. A message of a listed load reads its stored body length and attachment flag
  // here, once.
  bool FullLoaded();
  // The From address is among the To, Cc and Bcc addresses.
  bool FromInRecipients();
  QString GetFullText() override;

  // Charsets and bodies.
  QString GetCharset();
  QString GetHeaderCharSet();
  QString GetBodyCharSet();
  void SetCharset(const QString& Value);
  // The part to show: HTML before plain text; -1 is the message's own body (also when none).
  int GetTextPart(int Index);
  QString GetBody();
  QString GetBodyHTML();  // empty for plain mail
  QString GetBodyText();
  // The body becomes a multipart/alternative of the text and the HTML; the source follows.
  // With Related the HTML sits in a multipart/related that its inline pictures join.
  void SetBodyHTML(const QString& Html, bool Related = false);
  void SetBodyText(const QString& Text);
  bool HasTranslation(const QString& From, const QString& To) const;
  // The translations row of the stored message (MessagesTrans): detected languages, the pair
  // shown, whether the panel is hidden, and the translations. Storing writes it in a
  // transaction of its own, only for a stored message.
  void LoadTranslations();
  void StoreTranslations();
  void PutTranslation(const QString& From, const QString& To, const QString& Text);

  // Attachments: their parts become attachment items (extraction), the raw source without
  // them (stripping, DeleteAttachments), and the items written back as parts (insertion).
  void LoadAttachmentsFromMessage();
  void LoadAttachmentsToMessage();
  // The source with the attachment items put back.
  QByteArray GetSourceFull();
  qint64 GetSourceFullSize();

  // Storage in the vault (MessageView): the row fields, and with the full store the content
  // columns (header and body lines, plain text; zlib streams) after the content is prepared:
  // attachments extracted and cut out of the source, PGP flags found, the parent resolved.
  void LoadFromSQL(TFbSQL& Row) override;
  // The row fields alone.
  void Store(bool InTransaction) override;
  void Store(bool InTransaction, bool StoreMsg, bool LoadAttachments);
  // A content column of the stored message, inflated; empty when not stored or unreadable.
  QByteArray LoadStrings(const QString& Column);
  // Drops the parsed message, attachments, source, headers and plain text, to fetch them again.
  void Reset();
  // The stream form (copying, undo): after the item's own rows the folder, account, source,
  // headers, caches, times, flags, category and follow-up. Reading gives the message a new id;
  // a stream that ends early or whose counts do not fit raises EReadError and changes nothing.
  void StoreToStream(QIODevice& Stream) override;
  void LoadFromStream(QIODevice& Stream) override;
  // Made on first use: most messages have none.
  TCategory& GetCategory();
  int32_t GetidCategory() const;

  TDateTime GetCreated() const { return FCreated; }

  TDateTime FSent;
  TDateTime FReceived;
  // The translation panel's state of the stored message (LoadTranslations), kept with the
  // content: most listed messages are never opened.
  struct TTranslationState
  {
    QString FCurrTranslationFrom;
    QString FCurrTranslationTo;
    QString FDetectedLangs;
    bool FTransIsHidden = false;
  };
  TTranslationState& Translation() { return C().FTranslation; }
  bool FDoNotNotify = false;

private:
  void SourceChange();
  void StoreToSQL(TSQL& SQL, bool Full);
  void StoreEmails(bool IsNew);
  // Source lines of the parsed message as written, the caches following.
  void WriteMsgToSource();
  bool IsHtmlPart(int Index);
  // The plain text of the parsed message (its HTML part as text, else its text part).
  QString MakeBodyText();
  QString DecodedHeader(const QByteArray& Name, QString& Cache);
  const QList<TMailAddress>& FromList();
  const QList<TMailAddress>& ToList();
  QString PartText(const TMimePart& Part, const QString& CharSet) const;
  // Stamps the change and flags the message modified.
  void Touch();

  // What the message's content gives, read or decoded on first use. A listed folder holds all
  // its messages and most of them are never opened: a list keeps this only for those that were.
  struct TContent
  {
    std::unique_ptr<TMimeMessage> FMsg;
    // PrepareAhead's work: the parse GetMsg takes, and column texts with their zlib streams.
    std::unique_ptr<TMimeMessage> FMsgAhead;
    QList<std::pair<QByteArray, QByteArray>> FDeflatedAhead;
    TRawByteStringList FHeaders;
    TRawByteStringList FSource;
    QString FFrom, FFromAddress, FFromFull;
    QString FRecipient, FRecipientAddresses, FRecipientFull;
    QString FCC, FBCC;
    std::unique_ptr<QList<TMailAddress>> FFromList, FToList;
    QString FHeaderCharset;
    QString FBodyText;
    QString FInReplyTo;
    std::unique_ptr<QStringList> FReferences;
    QStringList FTranslations;
    TTranslationState FTranslation;
  };
  // Made on first use.
  TContent& C() const;

  // The stored Message-ID, character set and thread id, made on first use: a listed message
  // holds none until asked.
  struct TStoredIds
  {
    QString FMessageID;
    QString FCharSet;
    QString FThreadID;
  };
  TStoredIds& Ids();
  void ReadStoredSizes();
  // A listed load leaves the stored ids in the vault, read (and decrypted with the vault's key
  // of that moment) on first use: a folder on screen holds 50,000 of each and hardly ever asks
  // for one.
  void ReadStoredIds();
  // Takes them from three columns of a row, from First on: CharSet, idMessageStr, idThread.
  void TakeStoredIds(TFbSQL& Row, int First);

  // Ordered by size: a folder on screen holds tens of thousands of messages.
  mutable std::unique_ptr<TContent> FContent;
  std::unique_ptr<TStoredIds> FIds;
  std::unique_ptr<TCategory> FCategory;  // null while none was asked for
  TMessage* FFirstChild = nullptr;
  TMessage* FLastChild = nullptr;
  int32_t FidFolder = 0;
  int32_t FidAccount = 0;
  int32_t FSize = 0;
  int32_t FBodyLength = 0;
  int32_t FFollowUp = -2;
  TMessageStatus FMessageStatus = msDraft;
  TPGPFlags FPGPFlags = 0;
  bool FUnread = false;
  bool FStoring = false;
  // The body length and the attachment flag of the stored row are known (a listed load leaves
  // them to be read on first use).
  bool FStoredSizesKnown = true;
  // The stored ids are known (see ReadStoredIds).
  bool FStoredIdsKnown = true;
  bool FFlagged = false;
  bool FMDNSent = false;
  bool FHasProcessedInvite = false;
  bool FHasAttachments = false;
  bool FInSourceChange = false;
  bool FTransIsStored = false;
  friend class TMessageList;
};

// Copies the raw source lines from Index on into Target without the parts that are
// attachments; Index ends on the last line handled. Nested multiparts are followed without
// recursion.
void DeleteAttachments(const QList<QByteArray>& Lines, int& Index, QList<QByteArray>& Target);
