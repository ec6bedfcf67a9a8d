#pragma once

#include <functional>
#include <memory>

#include "model/items/ZELKItemList.h"

class TMessage;

// The owning list of mail messages on one connection: it gives its messages their database and
// carries the events they raise. Loading rows and storing are the message storage's.
class TMessageList : public TZELKItemList
{
public:
  explicit TMessageList(TDB& DB);
  // A list freed while it loads (from a window message the load let through) ends that load.
  ~TMessageList() override;
  // Refused while the list loads.
  void Clear() override;

  TMessage* AddNew();
  TMessage* Get(int Index) const;

  // The messages of a comma text of ids (ids without a row are skipped), appended.
  void Load(const QString& IDs) override;
  // The messages of a folder; with LoadThreads also the replies of other folders the
  // conversation index lists under it. The list is emptied first. Listed (a list on screen):
  // each message reads its body's length and whether it has attachments when it is first
  // asked (FullLoaded) instead of every row reading its body, its character set, Message-ID
  // and thread id when first asked, and the open follow-ups are read in one query after the
  // rows.
  void LoadFromFolder(int32_t idFolder, bool LoadThreads, bool Listed = false);
  // The messages of an account's folders; account 2: of every inbox (with LoadThreads also the
  // conversation members listed under the combined inbox).
  void LoadFromAccount(int32_t idAccount, bool LoadThreads);
  // Deletes the message's row when it is in the list, and removes it.
  void DeleteMessage(int64_t idMessage);
  // Full store (with extraction) of every message in one transaction; with ShowStatus the
  // status display shows the progress.
  void Store(bool ShowStatus = false);
  // The folder's conversation index: the list's messages of other folders.
  void StoreConversations(int32_t idFolder);
  // Each message's follow-up completion from the open follow-up to-dos.
  void UpdateFollowUp();
  void UpdateLastChilds();
  void UpdateFirstChilds();
  // Thread level ascending, then the newest first.
  void SortByLevel(bool Desc) override;
  // Threads shown newest reply first.
  bool ReverseThreads = false;
  // Set whenever the content changes; the links are made again on the next use.
  void InvalidateThreads() { FLastChildValid = FFirstChildValid = false; }
  bool LastChildValid() const { return FLastChildValid; }
  bool FirstChildValid() const { return FFirstChildValid; }
  // Empties the list and reads a 32-bit count and that many messages in their stream form
  // (the list's StoreToStream), each with a new id. A stream that ends early or whose count
  // cannot fit raises EReadError and leaves the list as it was.
  void LoadFromStream(QIODevice& Stream);
  // Loads the stored attachments of every message and puts them into its MIME form.
  void LoadAttachments();
  // Appends one message per row of the executed select (the load fields of this list).
  void LoadFromSQL(TFbSQL& SQL) override;
  // Decodes the sender and recipients of every message that has not decoded them yet, reading
  // each folder's stored headers in one query instead of one query a message, with progress
  // once it takes a while (a sort or a grouping by either asks for them all). A message not
  // found there decodes its own. False when the list was freed meanwhile (the progress lets
  // window messages through): nothing of it may be used.
  bool ReadAddresses();
  // Each message with a category gets a copy of that category (name, colour, kind).
  void LoadCategories();
  // "select " + the load fields + ",Completion from MessageView M …" + Condition; Listed leaves
  // the body length, the attachment flag, the follow-up, the character set, the Message-ID and
  // the thread id out (null in their places).
  static QString SelectText(const QString& Condition, bool Listed = false);
  // A load for a list on screen is under way (LoadFromFolder's Listed).
  bool LoadingListed() const { return FLoadingListed; }

  std::function<void(TMessage& Message)> OnNewMessage;
  // Raised when a message that asks for a read receipt is first read.
  std::function<void(TMessage& Message)> OnMDNToBeSent;

private:
  // Runs one select that loads; a load while another runs (window messages processed in
  // between) is refused. False when the list was freed meanwhile: nothing of it may be used.
  bool RunLoad(TSQL& SQL);

  bool FLastChildValid = false;
  bool FFirstChildValid = false;
  bool FLoading = false;
  bool FLoadingListed = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Makes code that meets a message by id alone (item texts, link previews) load it as a message.
void InstallMessageItemListMaker();
