#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TContactView;
class TMailAccountList;
class TMessage;
class TMessageView;
class TDB;
class TPassEntryView;
class TSearchView;
class TTaskView;
class TToDoView;
class TView;
class TZELKItem;

// The columns of lists that mix items of every kind (the related-items panel, the item picker):
// the common columns 1001 to 1099, and every module column shifted by ModuleShift, so that one
// caption, text and comparison routine serves every kind. Each owner keeps its own views, loaded
// for its own parent (panel or picker), so its layouts stay apart from the module windows'.
class TAllItemsColumns
{
public:
  static constexpr int32_t ModuleShift = 2100;
  static constexpr int32_t StandardFields[] = {1001, 1002, 1003, 1004, 1005, 1006, 1008, 1010};
  // What a masked value shows.
  static inline const QString MaskedText = QStringLiteral("********");

  // idParent: TView::LinksPanelParent for the panel, TView::ItemPickerParent for the picker.
  TAllItemsColumns(TDB& db, int64_t idParent);
  ~TAllItemsColumns();
  TAllItemsColumns(const TAllItemsColumns&) = delete;
  TAllItemsColumns& operator=(const TAllItemsColumns&) = delete;

  // A module view's column id as its all-items id (view ids as TView::GetidView).
  static int32_t GetFieldID(int32_t idView, int32_t idField);
  // A message's location: "\" account, folder path and name, every "\[gmail]" segment removed
  // whatever its letter case.
  static QString MailLocation(const QString& account, const QString& folderPath, const QString& folderName);

  TContactView& GetContactView();
  TTaskView& GetTasksView();
  TToDoView& GetToDosView();
  TPassEntryView& GetPassView();
  TMessageView& GetMailsView();
  // Every mail account with its folders, read once: they name the location of messages.
  TMailAccountList& GetMailAccounts();
  // Where an item lies: for a message its account and folder path without any "\[gmail]"
  // segment (empty when its folder is not found), for other kinds their own location.
  QString Location(TZELKItem& item);
  TSearchView& GetAllItemsView();

  // Each takes the shifted id (all-items id − ModuleShift): a fixed range, or a column of the view.
  bool FieldIsOfContacts(int32_t idField);
  bool FieldIsOfToDos(int32_t idField);
  bool FieldIsOfPasswords(int32_t idField);

  QString GetAllItemsFieldName(int32_t id);
  // Empty when the item has no value for the column. Every masked field of a password entry
  // shows masked, user-defined ones too.
  QString GetAllItemsFieldText(TZELKItem& item, int32_t id);
  // By one module column (signed key, negative descending): items of the column's module come
  // first in both directions; items of other modules are equal.
  int CompareAllItemsItem(TZELKItem* item1, TZELKItem* item2, int32_t key);
  // The list's order by the all-items view's sort keys. Without keys the panel sorts by type,
  // subject and creation, the picker keeps the order the rows came in (0).
  int CompareNodes(TZELKItem* item1, TZELKItem* item2);

private:
  QString PassText(TZELKItem& item, int32_t idField);
  QString MessageText(TMessage& message, int32_t id);

  TDB& FDB;
  int64_t FidParent;
  std::unique_ptr<TContactView> FContactView;
  std::unique_ptr<TTaskView> FTasksView;
  std::unique_ptr<TToDoView> FToDosView;
  std::unique_ptr<TPassEntryView> FPassView;
  std::unique_ptr<TSearchView> FAllItemsView;
  std::unique_ptr<TMessageView> FMailsView;
  std::unique_ptr<TMailAccountList> FMailAccounts;
};
