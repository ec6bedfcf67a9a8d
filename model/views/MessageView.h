#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/views/View.h"

class TMailFolderView;
class TMessage;
class TMessageList;

// The view of mail messages: column names and texts, sorting flat or by conversation, the
// column to group by and the categories shown.
class TMessageView : public TView
{
public:
  // The message item type's number: the vault's message columns are kept under it, so a view
  // of another id found no columns and showed an empty list.
  static constexpr int32_t ViewID = 7;
  enum : int32_t
  {
    PriorityField = 701,
    AttachmentField = 702,
    ReadField = 703,
    FromField = 704,
    ToField = 705,
    SubjectField = 706,
    ReceivedField = 707,
    SentField = 708,
    SizeField = 709,
    DateField = 710,
    AccountField = 711,
    FlagField = 712,
    TagsField = 713,
    CategoryField = 714,
    FolderField = 790,
    FollowUpField = 797,
    BodyTextField = 799
  };

  explicit TMessageView(TDB& DB);
  ~TMessageView() override;

  QString GetFieldName(int32_t idField) const override;
  TZELKItemList& GetDataList() override;
  TMessageList& GetMessages() { return *FMessages; }
  // The folder tree whose accounts name the account and folder columns; without one those
  // columns stay empty. Not owned; it must outlive its use here.
  void SetFolderView(TMailFolderView* Value) { FFolderView = Value; }
  TMailFolderView* GetFolderView() const { return FFolderView; }
  // The folder view read its folders again: the folder column's texts are made anew.
  void ForgetFolderPaths() { FFolderPaths.clear(); }
  QString GetFieldText(TZELKItem& Item, int32_t idField, bool ExportFormat) override;
  // The account's display position among the folder view's accounts; -1 without a folder
  // view, -2 for an account it does not hold.
  int32_t GetAccountIndex(int32_t idAccount) const;
  // Flat (ViewMode 0): by the sort columns, then the newest first, then the ids. By
  // conversation: the thread level first, then the ancestors from the root down.
  int CompareItem(TZELKItem* Item1, TZELKItem* Item2) override;
  int CompareMessage(TMessage* M1, TMessage* M2);
  int ComparePaths(const std::vector<TMessage*>& Path1, const std::vector<TMessage*>& Path2);
  // The view's settings; the group-by column travels as a last sort entry "~<id>", and the
  // shown categories as the parameter "MsgShowCategories".
  void Load(int64_t idParent) override;
  void Store() override;
  void SetGroupBy(int32_t Value);
  int32_t GetGroupBy() const { return FGroupBy; }
  void SetShowCategories(const QStringList& Ids);
  const QStringList& GetShowCategories() const { return FShowCategories; }
  // The sort keys or the grouping take the sender or the recipients, which the stored rows do
  // not hold: the list reads them for every message before such a sort (ReadAddresses).
  bool SortNeedsAddresses();
  // Removes from the list (not from the vault) the messages of categories not shown.
  void DeleteCategories();

  // Each pass over the rows (a sort among them) starts with fresh thread paths: parents may
  // have changed since the last.
  int RowCount() override;
  // During a sort by conversation each row's thread path travels with the row.
  int CompareRows(int Index1, int Index2) override;
  void ExchangeRows(int Index1, int Index2) override;

  int32_t ViewMode = 0;
  int32_t LayoutViewMode = 0;

private:
  int CompareField(TMessage* M1, TMessage* M2, int32_t idField);
  TMessage* DisplayMessage(TMessage* Message);
  // The path of the message's folder below its account, without Gmail's "[Gmail]" level.
  QString FolderText(TMessage& Message);
  // The paths by folder id, made again with each pass over the rows and when the folders are
  // read again: one text a folder, not one a message.
  std::unordered_map<int32_t, QString> FFolderPaths;
  // The receiving time; with a folder view, a message of the inbox or below without one shows
  // its date instead.
  QString ReceivedText(TMessage& Message);
  // The ancestors of a message from its thread root down to itself, kept during a pass.
  const std::vector<TMessage*>& ThreadPath(TMessage* Message);

  std::unordered_map<const TMessage*, std::vector<TMessage*>> FPaths;
  std::vector<const std::vector<TMessage*>*> FRowPaths;
  // The sort keys as numbers, read again whenever the key list is another one.
  const std::vector<int32_t>& SortKeys();
  std::vector<int32_t> FKeys;
  QStringList FKeysOf;
  bool FKeysRead = false;
  std::unique_ptr<TMessageList> FMessages;
  QStringList FShowCategories;
  int32_t FGroupBy = 0;
  TMailFolderView* FFolderView = nullptr;
};
