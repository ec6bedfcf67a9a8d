#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/ItemType.h"
#include "foundation/core/DateTime.h"
#include "model/items/MemoryStream.h"
#include "model/items/ObjectList.h"
#include "platform/core/Exception.h"

class QFile;
class QIODevice;
class TAttachmentList;
class TAttachmentWriters;
class TDB;
class TFbSQL;

// An attachment that cannot be taken (content beyond what an attachment holds).
ZELK_DECLARE_EXCEPTION(EAttachmentError, Exception)

// A file attached to an item (a password entry, contact, note, event, to-do, message): a row
// of ATTACHMENTS with its file name, an optional content id (the inline images of formatted
// texts and mail), its bytes in the compressed-blob form and its size, under the id of its
// item. The bytes are held in memory only when loaded.
//
// Stored file-name column: the file name; with a content id, the content id, "|" and the file
// name, or the content id alone when there is no file name. The file name is a name without
// folder, or the full path of a file that is only referenced.
class TAttachment
{
public:
  // Modified, with a new id, changed now.
  explicit TAttachment(TAttachmentList* List);
  ~TAttachment();

  TDB& GetDB() const;
  // The item the attachment belongs to, also before it is stored: its list's, else its own.
  int64_t GetParentID() const;
  const QString& GetFileName() const { return FFileName; }
  // A different name is stored and flags the attachment modified.
  void SetFileName(const QString& Value);
  // Only referenced: the file name is a full path, with a folder part.
  bool IsLinked() const { return FFileName.contains(u'/') || FFileName.contains(u'\\'); }
  // The size of the loaded bytes, or the stored size.
  int32_t GetSize();
  bool IsDataLoaded() const { return static_cast<bool>(FData); }
  // The bytes are held in a file of the private temporary folder, not in memory.
  bool IsDataInFile() const { return static_cast<bool>(FDataFile); }
  // Moves the bytes (loaded, or read from the vault) in their stored form into a new file of
  // the private temporary folder, for a copy that lives long and may be large (undo's): a
  // later store writes them from there as they are. The file goes with the last attachment
  // that shares it.
  void KeepDataInFile();
  // The bytes, read from the vault on first use.
  TMemoryStream& GetDataStream();
  // The attachment's row is in the vault.
  bool IsStored();
  // File name, content id, the bytes (dropped when the source has none loaded) and size;
  // modified. FullCopy takes the id and the modified flag too.
  void Assign(const TAttachment& Attachment, bool FullCopy);

  // The bytes become the stream's whole content; modified. Raises EAttachmentError for content
  // too large for an attachment.
  void LoadDataFromStream(QIODevice& Stream);
  // The same for content that may be large (a downloaded file): the bytes are kept in their
  // stored form in a new file of the private temporary folder, never whole in memory, and a
  // store streams them into the vault from there.
  void LoadDataKeptInFile(QIODevice& Stream);
  // The file's content, and its name part as the file name.
  void LoadDataFromFile(const QString& FileName);
  // Writes the loaded bytes, or the stored ones straight from the vault, at Stream's position.
  void StoreDataToStream(QIODevice& Stream);
  void StoreDataToAttachment(TAttachment& Attachment);
  // Decompresses the stored bytes into Stream (emptied when there are none).
  void LoadDataToStream(QIODevice& Stream);

  // Writes the bytes to a file the user chose, replacing it. FileName ending in "/" is a
  // folder: then as StoreToNewFile. A file in the private temporary folder that the attachment
  // names is copied.
  void StoreToFile(const QString& FileName);
  // Writes the bytes to a new file inside Folder under the safe last component of the
  // attachment's name ("-1", "-2" … added while the name is taken), never replacing a file, and
  // returns its path. A file left half-written by a failure is removed.
  QString StoreToNewFile(const QString& Folder);
  // Writes the new file name of a stored attachment.
  void StoreFileName();
  // Adds a file as a new row without holding it in memory.
  void StoreFromFile(const QString& FileName);
  // Replaces the stored bytes by the stream's content.
  void StoreDataFromStream(QIODevice& Stream, bool InTransaction);
  // Writes a modified attachment (insert or update, write transaction 1, its own unless
  // InTransaction). Bytes that were never loaded are kept as stored, never overwritten.
  void Store(bool InTransaction);
  // Inserts the row with its bytes on Connection, a worker's own, as a row of no item, and
  // commits it there (see TAttachmentList::WriteAhead). Nothing in the attachment changes.
  void WriteAheadOn(TDB& Connection);
  // Columns idAttachment, idParent, LastChanged, FileName, Size and optionally Data.
  void LoadFromSQL(TFbSQL& Row);
  void StoreToSQL(TFbSQL& Statement);

  // Stream form (little-endian): file name and content id as stream strings, a 32-bit byte
  // count L (0 without bytes), L bytes, the 32-bit size. An attachment read from a stream keeps
  // its own new id; the file name, which comes from outside, is reduced to a safe name.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream, bool ForceData);

  // Calendar files among the attachments (".ics", ".ical", ".ifb", ".icalendar", ".vcs"):
  // a meeting request naming the address among its attendees ("_any_": any request), a
  // cancellation naming it, a reply (FReplyAttendee: its one attendee address, or empty).
  bool IsCalendarFile() const;
  bool IsInviteFor(const QString& EMail);
  bool IsCancelFor(const QString& EMail);
  bool IsReply();

  TAttachmentList* FList;
  bool FModified = true;
  int64_t FidAttachment;
  int64_t FidParent = 0;
  TDateTime FLastChanged;
  QString FFileName;
  QString FCID;  // "cid:…" of an inline object; empty for an ordinary attachment
  std::unique_ptr<TMemoryStream> FData;
  // The file that holds the bytes in their stored form instead of FData (KeepDataInFile);
  // shared by copies.
  std::shared_ptr<const QString> FDataFile;
  int32_t FSize = 0;
  bool FInviteAccepted = false;
  QString FInviteEMail;
  QString FReplyAttendee;
  QString FInviteUserName;

private:
  QString StoredFileName() const;
  // The bytes into a file opened for writing.
  void WriteToFile(QFile& File);
  // Binds the row's values (the bytes only WithData) and runs Statement.
  void WriteRow(TFbSQL& Statement, bool WithData);
  // The same under Parent, leaving the attachment unchanged.
  void BindAndRun(TFbSQL& Statement, bool WithData, int64_t Parent);
  QStringList CalendarLines();
};

// The attachments of one item, or any selection of them (idParent 0).
class TAttachmentList : public TObjectList<TAttachment>
{
public:
  TAttachmentList(TDB& DB, int64_t idParent);
  // Waits for writers StartWriteAhead started and removes the rows no store took.
  ~TAttachmentList() override;

  TAttachment* AddNew();
  int IndexOfItem(int64_t ID) const;
  TAttachment* FindItem(int64_t ID) const;
  // The last attachment whose file name or content id is Name, or whose "cid:" + id is.
  int IndexOfItem(const QString& Name) const;
  int IndexOfAttachment(const QString& FileName, int32_t Size) const;
  TAttachment* GetInviteFor(const QString& EMail);
  TAttachment* GetCancelFor(const QString& EMail);
  TAttachment* GetReply();
  // The attachments without a content id.
  int RealAttachmentsCount() const;

  // Each load empties the list first. With LoadData the bytes are read too.
  void Load(bool LoadData);
  void Load(int32_t MaxSize, bool LoadData);
  // The attachments of the live items of a type; for events and to-dos narrowed to the
  // calendars or lists of an account when idAccount is not 0.
  void Load(TItemType ItemType, int32_t idAccount);
  void Load(const QString& IDs);
  void LoadAll(bool IncludeDeleted);
  // The attachments of the whole vault that a "cid:" reference names (any case), without their
  // bytes: those whose content id it is, and the one whose own id follows "cid:". Found by
  // the stored name's start, so a vault with many attachments is not read through.
  void LoadByContentID(const QString& Location);

  // Deletes the row (write transaction 1, its own unless InTransaction) and the attachment.
  void Delete(int Index, bool InTransaction);
  void DeleteItem(bool InTransaction, int64_t ID);
  void Assign(const TAttachmentList& Attachments, bool FullCopy, bool Adding);
  // Stores every attachment in one write transaction (its own unless InTransaction); with
  // ShowStatus the status display shows the progress. When one fails, those written before it
  // count as modified again, as the transaction that held them goes back.
  void Store(bool InTransaction, bool ShowStatus);

  // Writes the bytes of the new attachments of WriteAheadMinSize bytes or more before the
  // transaction that stores the item, when there are two or more: each is written on a thread
  // and a connection of its own and committed there as a row of no item (TAttachmentWriters).
  // The disk's waits for each page written then overlap instead of following one another, and
  // each of them is as safe as any committed row. Store moves them to their item inside the
  // item's transaction, so the item and its attachments still arrive together, or not at all:
  // EndWriteAhead(false) removes them again. When any fails, those it wrote are removed and
  // Store writes them itself. Rows left by a program that ended in between are removed by a
  // later WriteAhead once they are a day old (younger ones may be another user's store under
  // way).
  // First it waits for the writers StartWriteAhead started and takes each row they wrote whose
  // attachment is still in the list, still new and holds the same bytes; the rows of the others
  // (removed, or their bytes replaced) are removed, and the store writes those files itself.
  void WriteAhead();
  // After the item's transaction: Committed forgets the rows written ahead; otherwise they are
  // removed (in a transaction of their own, after the item's went back) and every attachment
  // modified before WriteAhead counts as modified again. Never raises.
  void EndWriteAhead(bool Committed);
  // Starts writing the new attachments of WriteAheadMinSize bytes or more that are not being
  // written yet, a single one too, and returns at once: an item's editor calls it as files are
  // attached, so that the disk's work is done before the user stores the item, whose WriteAhead
  // takes the rows. The writers share the attachments' bytes, so these may change or go
  // meanwhile. Never raises: what it does not start, the store writes.
  void StartWriteAhead();
  // Waits for the writers StartWriteAhead started; what they wrote waits for the store.
  void WaitWriteAhead();
  // Waits for those writers and removes the rows they wrote that no store took (the item's
  // editor closes without storing it). Never raises.
  void DropWriteAhead();
  bool IsWrittenAhead(int64_t idAttachment) const;
  // What an attachment must hold to be written ahead.
  static constexpr qint64 WriteAheadMinSize = 256 * 1024;
  // The parent of the rows written ahead: no item has a negative id.
  static constexpr int64_t WrittenAheadParent = -1;

  // A 32-bit count, then each attachment. Reading replaces the list; a malformed stream
  // raises EReadError and keeps it.
  void LoadFromStream(QIODevice& Stream);
  void StoreToStream(QIODevice& Stream, bool ForceData);
  // Replaces the attachments by Other's, which is left empty.
  void TakeOver(TAttachmentList& Other);

  TDB& FDB;
  int64_t FidParent;
  QString FLoadFields = QStringLiteral("idAttachment,idParent,LastChanged,FileName,Size");

private:
  // The attachments written ahead, and those modified when WriteAhead began.
  std::vector<int64_t> FWrittenAhead;
  std::vector<int64_t> FModifiedBeforeWriteAhead;
  // The writers StartWriteAhead started, and their rows no store has taken yet.
  std::unique_ptr<TAttachmentWriters> FWriters;
  // Empties the list and adds one attachment per row of SQLText, P0 (and P1) bound by Bind.
  template <typename F>
  void LoadRows(const QString& SQLText, F&& Bind);
};

// WriteAhead for the time of an item's store (nothing without a list): EndWriteAhead when it
// ends, committed or not. Made before the item's write transaction, so that a failed store has
// gone back before the rows written ahead are removed.
class TAttachmentWriteAhead
{
public:
  explicit TAttachmentWriteAhead(TAttachmentList* List) : FList(List)
  {
    if (FList)
      FList->WriteAhead();
  }
  ~TAttachmentWriteAhead()
  {
    if (FList)
      FList->EndWriteAhead(FCommitted);
  }
  TAttachmentWriteAhead(const TAttachmentWriteAhead&) = delete;
  TAttachmentWriteAhead& operator=(const TAttachmentWriteAhead&) = delete;
  void Committed() { FCommitted = true; }

private:
  TAttachmentList* FList;
  bool FCommitted = false;
};

// The last component of a file name from outside (a stream, a peer, a message), made safe to
// create inside a chosen folder: no folder part, no leading dot (no hidden file, no ".."), no
// character a file name cannot hold, no control that reorders how it reads, no device name
// ("con" becomes "_con"), and at most 247 UTF-8 bytes, cut in the stem so the extension stays.
// Never empty.
QString SafeAttachmentFileName(const QString& FileName);
