#pragma once

#include "foundation/ui/AppWindowForm.h"

#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>

class IModuleHost;
class QAction;
class QCheckBox;
class QComboBox;
class QSplitter;
class QToolBar;
class QToolButton;
class QPushButton;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TContactField;
class TContactGroup;
class TContactList;
class TDB;
class TFieldsGrid;
class TGroupMembFrame;
class TLinksFrame;
class TTagEditFrame;
class TUndoStack;
class TZELKPageControl;
class TZELKTabSheet;

// The window in which one contact group is created, viewed and changed: its fields in a grid
// (the group's name first), its notes, its members, its attachments and its related items, with
// a sharing status and a read-only box. Field definitions changed here, the group, its members,
// its dates' reminders and the parent's expanded state are written in one write transaction: a
// failure keeps none of them and leaves the window open with what the user typed.
class TContGroupEditDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  // idGroup 0: a new group under idParent (0: top-level) in account idAccount (> 0: used).
  TContGroupEditDialog(IModuleHost& Host, int64_t idGroup, int64_t idParent, bool Deleted, bool History,
                       int32_t idAccount, TUndoStack* UndoStack);
  ~TContGroupEditDialog() override;

  void LanguageChanged() override;
  void AddTag(const QString& TagName) override;

  TContactGroup& Group() const;
  int64_t GroupId() const { return FidContact; }
  bool Modified() const { return FModified; }
  bool FieldsChanged() const { return FFieldsChanged; }
  // The group can be read but not changed here: a history copy, read-only for this user on the
  // server, or ticked read-only on a vault of one user.
  bool Locked() const;

  // Stores everything (asking first when the notes are too long); false when nothing was stored.
  bool Save();
  void OKBtnClick();
  void SaveAndNewBtnClick();
  void DeleteBtnClick();
  void UpdateButtons();
  void ReadOnlyCBClick();

  // The fields grid: a row per field the group shows, an address block as one row.
  void SetField(const TContactField& Field, int Row, const QStringList* OldIds = nullptr);
  void StoreFieldValue(int Row);
  // The field commands: the changes stay in this window's copy of the definitions until the
  // group is stored.
  void AddFieldBtnClick();
  void EditFieldsBtnClick();
  void DelFieldBtnClick();
  void MoveRow(int Step);
  void FieldsBtnUpdate();
  // The "#word" tags of the name row become tags of the group.
  void ScanNameForTags();
  void WatchNameEditor();
  bool IsNameEditor(const QObject* Watched) const;
  // The distinct e-mail addresses among the values, lower-cased and sorted, as a comma text.
  QString RelatedEmails() const;
  void InitReferencesPage();
  void UpdateTabButtons();

  QToolBar* TagToolBar;
  QAction* AddField;
  QAction* EditField;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  QToolButton* MainTabBtn;
  QToolButton* SecondTabBtn;
  QToolButton* AttachmTabBtn;
  QToolButton* ReferencesTabBtn;
  TZELKPageControl* ContactEditPC;
  TZELKTabSheet* PersonalTS;
  TZELKTabSheet* GroupMembTS;
  TZELKTabSheet* AttachmTS;
  TZELKTabSheet* ReferencesTS;
  QWidget* Panel2;
  QSplitter* Splitter1;
  TFieldsGrid* PersonalSG;
  TTagEditFrame* NotesMem;
  TGroupMembFrame* GroupMembFrame1;
  // The attachments: the list on their page, shown instead of the strip when the user chose the
  // list for contacts; the strip at the foot of the fields page.
  TAttachmFilesFrame* AttachmFilesFrame2;
  TAttachmFrame2* AttachmFilesFrame1;
  TLinksFrame* LinksFrame1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* SaveAndNewBtn;
  QPushButton* DeleteBtn;

  // Answers the window leaves behind when it goes (modal use), and the undo stack of its view.
  bool* FConfirmed = nullptr;
  bool FModal = false;
  bool FSaveAndNewEnabled = true;
  TUndoStack* FUndoStack = nullptr;
  int LinksLoads = 0;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // A change the window stores with the item (the attachment frames' own ones).
  void ContactChange();
  void CreateControls();
  void CreatePages();
  void Load();
  void FillGrid();
  void FillStatus();
  void ConnectGrid();
  void StatusCBChange();
  void StoreFieldDefinitions();
  // Opens the groups in the groups tree of this user.
  void ExpandGroups(std::initializer_list<int64_t> IDs);
  void NumberDisplayIndexes();
  void ShowPage(TZELKTabSheet* Page);
  void FitToolBar();
  void UpdateCaption();
  void RowValueEdited(int Row, int32_t idField, const QString& Value);
  QString StoredValue(int32_t idField) const;

  IModuleHost& FHost;
  TDB& FDB;
  int64_t FidContact;
  int64_t FidGroup;
  int32_t FidAccount;
  bool FDeleted;
  bool FHistory;
  bool FModified = false;
  bool FFieldsChanged = false;
  bool FNeedNew = false;
  bool FLoading = true;
  std::unique_ptr<TContactList> FContacts;
  // The tool bar's width before the field commands joined it.
  int FToolBarWidth = 0;
};

// The group's window; an open one is brought to the front instead. Group id 0 adds a new group
// under the parent group.
TContGroupEditDialog* EditContactGroup(IModuleHost& Host, int32_t idAccount, TUndoStack* UndoStack, bool Deleted,
                                       int64_t idGroup, int64_t idParent);
// The group edited modally; true when the user stored or deleted it.
bool EditContactGroupModal(IModuleHost& Host, bool Deleted, bool History, int64_t idGroup);
