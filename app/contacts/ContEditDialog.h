#pragma once

#include "app/contacts/ContactPhoto.h"
#include "foundation/ui/AppWindowForm.h"

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <set>
#include <memory>

class IModuleHost;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QTimer;
class QToolBar;
class QToolButton;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TContTagBar;
class QPainter;
class QPushButton;
class QScrollArea;
class QSplitter;
class TContact;
class TContactField;
class TDateFieldFrame;
class TContactList;
class TContactView;
class TDB;
class TFieldFrame;
class TFieldsGrid;
class TLinksFrame;
class TFFField;
class TTagEditFrame;
class TUndoStack;
class TZELKPageControl;
class TZELKTabSheet;

// The window in which one contact is created, viewed and changed: its fields in sections
// beside its avatar (names, phones, internet addresses, postal addresses, other fields, notes).
// Saving writes the contact, its membership in the group it was opened from and its yearly
// dates in one write transaction: a failure keeps nothing of it and leaves the window open with
// what the user typed. The main window keeps one such window per contact.
class TContEditDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  // The sections of the main page, in their order.
  enum TSection
  {
    fsNames,
    fsPhones,
    fsInternet,
    fsAddresses,
    fsOther,
    fsMembership,
    fsNotes,
    SectionCount
  };
  // Rows a section holds at most.
  static constexpr int MaxSectionRows = 40;

  // idContact 0: a new contact; an id the vault does not hold: a new contact under that id.
  TContEditDialog(IModuleHost& Host, int64_t idContact, int64_t idGroup, bool Deleted, int32_t idAccount);
  ~TContEditDialog() override;

  void LanguageChanged() override;

  TContact& Contact() const;
  int64_t ContactId() const { return FidContact; }
  TFieldFrame* Section(TSection Index) const { return FFieldFrames[Index]; }
  // The section a field definition's row goes into.
  static TSection SectionOf(const TContactField& Field);
  // The row's editor of a field, null when the field has no row.
  QWidget* FieldEditor(int32_t idField) const;
  // The dial button of a phone row, null for another row.
  QPushButton* DialButton(int32_t idField) const;
  // The map button of an address block's first row, null for another row.
  QPushButton* MapButton(int32_t idBlock) const;
  // The address of a block in one line, as the map search gets it.
  QString BlockAddress(int32_t idBlock) const;
  // The label of a check-list row and its "..." button; null for another row.
  QLabel* CheckListLabel(int32_t idField) const;
  QPushButton* CheckListButton(int32_t idField) const;
  // The account and the groups of the contact, as the membership row shows them, and its
  // button that opens the membership dialog.
  QLabel* MembershipLbl = nullptr;
  QPushButton* MembershBtn = nullptr;
  // The membership dialog for the contact; FromGrid: asked from the all-fields page, whose
  // grid takes the focus again.
  void MembershBtnClick(bool FromGrid);
  // A date row's text and its calendar and reminder strip; null for another row.
  QLineEdit* DateEdit(int32_t idField) const;
  TDateFieldFrame* DateFrame(int32_t idField) const;
  // The field definitions were changed in this window: the next save stores them with the
  // contact.
  void SetFieldsChanged() { FFieldsChanged = true; }
  // Every row's value goes into the contact.
  void StoreFieldValues();
  // Stores everything (asking first when the notes are too long); false when nothing was stored.
  bool Save();
  bool Modified() const { return FModified; }
  // A photo was loaded or cleared since the contact was loaded or saved.
  bool PhotoChanged() const { return FPhotoChanged; }
  // The contact can be read but not changed here: read-only for this user on the server, or
  // ticked read-only on a vault of one user.
  bool Locked() const;

  // The all-fields page: every field of the contact in one grid, in the definitions' order.
  void UpdateAllFieldsTab();
  // Builds the grid row of a field; with OldIds (the ids in the order the values were held
  // before the definitions changed) the value comes from there.
  void SetField(const TContactField& Field, int Row, const QStringList* OldIds = nullptr);
  // Appends the grid row of a new field before the groups row.
  void AllFieldsAddField(const TContactField& Field);
  bool AllFieldsShown() const;
  // The main-page row of a field in any section, null for none.
  TFFField* FindFrameField(int32_t idField) const;
  // Adding a field, editing the field under the cursor or the whole list, deleting one: the
  // changes stay in this window's copy of the definitions until the contact is saved.
  void AddFieldBtnClick();
  void EditFieldsBtnClick();
  void DelFieldBtnClick();
  // The actions follow the user's right to edit fields, the read-only box and the page.
  void UpdateFieldActions();

  // The buttons that choose the pages, whose own tabs are hidden.
  QToolButton* MainTabBtn;
  QToolButton* SecondTabBtn;
  QToolButton* AttachmTabBtn;
  QToolButton* ReferencesTabBtn;
  void ShowPage(TZELKTabSheet* Page);
  void UpdateTabButtons();
  // The tool bar of the field commands, the tag picker and the status and read-only boxes; the
  // commands show their images only when it is short of room.
  QToolBar* TagToolBar;
  void FitToolBar();
  QAction* AddField;
  QAction* EditFields;
  TZELKPageControl* PageControl1;
  TZELKTabSheet* MainTS;
  TZELKTabSheet* AllFieldsTS;
  TFieldsGrid* PersonalSG;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* DeleteBtn;
  QPushButton* SaveAndNewBtn;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  // The notes: on the main page in NotesPan, on the all-fields page under the grid in
  // NotesAllPan, with the splitter between them.
  TTagEditFrame* NotesMem;
  QWidget* NotesPan = nullptr;
  QWidget* NotesAllPan = nullptr;
  QSplitter* Splitter1 = nullptr;
  QScrollArea* ScrollBox1;
  // The avatar beside the names, and the menu of its photo.
  QWidget* ContAvaPB = nullptr;
  QMenu* PhotoPM;
  QAction* PhotoLoadMI;
  QAction* PhotoSaveMI;
  QAction* PhotoClearMI;
  // The contact's tags under the tool bar, and the line under them on the all-fields page.
  QWidget* ForTagsPan = nullptr;
  TContTagBar* TagsPnl = nullptr;
  QWidget* TagsLine = nullptr;
  QAction* SelectTagsAC = nullptr;
  // Restarted by every change of the window's width; the tag bar is rebuilt once it runs out.
  QTimer* ResizeTimer = nullptr;
  // A tag shortcut of the main window, and a tag typed in any text of the window.
  void AddTag(const QString& TagName) override;
  void OnInputTag(const QString& Tag);
  void UpdateTags();
  void SelectTagsACExecute();
  // The attachments: the list on their page, shown instead of the strip when the user chose the
  // list for contacts; the strip at the foot of the field page that shows. Files added to a new
  // contact are written with it; a stored contact's are written at once.
  TZELKTabSheet* AttachmTS = nullptr;
  TAttachmFilesFrame* AttachmFilesFrame2 = nullptr;
  TAttachmFrame2* AttachmFilesFrame1 = nullptr;
  // The related items: the page and its panel, loaded for the contact and its e-mail addresses
  // when the page shows (LinksLoads counts the loads).
  TZELKTabSheet* ReferencesTS = nullptr;
  TLinksFrame* LinksFrame1 = nullptr;
  int LinksLoads = 0;
  // The e-mail addresses among the contact's values, lower-cased, sorted, each once, as a comma
  // text.
  QString RelatedEmails() const;
  void InitReferencesPage();
  // The photo menu's commands.
  void PhotoLoadMIClick();
  void PhotoSaveMIClick();
  void PhotoClearMIClick();

  // Answers the window leaves behind when it goes (modal use), and the undo stack of its view.
  bool* FConfirmed = nullptr;
  bool FModal = false;
  TUndoStack* FUndoStack = nullptr;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // A change the window stores with the item (the attachment frames' own ones).
  void ContactChange();
  void Load();
  void CreateControls();
  // The panel of the names section with the avatar at its right.
  QWidget* CreatePhotoPanel(QWidget* Parent, QWidget* Names);
  void CreateTagControls(QWidget* Parent);
  void CreateReferencesPage();
  void CreateAllFieldsPage();
  // The tool bar, the tag bar and the notes go to the field page that shows.
  void PersonalTSShow();
  void AllFieldsTSShow();
  // Moves them to Page and the notes into NotesHolder; false when they were there.
  bool MoveSharedControls(QWidget& Page, QWidget& NotesHolder);
  void SetTagsBottomMargin(int Margin);
  // The all-fields page keeps room for the notes below the grid when the window gets lower.
  void KeepRoomBelowGrid();
  void KeepNotesAllHeight();
  // Tab and Shift+Tab between the grid and the notes under it; whether Key was taken.
  bool PageKey(QObject* Watched, QKeyEvent& Key);
  void UpdateLinksCaption();
  void DelTagClick(const QString& Tag);
  void TagClick(const QString& Tag);
  void UpdateTagActions();
  void ContAvaPBPaint();
  void ContAvaPBMouseUp(QMouseEvent* Event);
  void PhotoPMPopup();
  void FillSections();
  TFFField* AddFrameField(const TContactField& Field, bool DefaultVisible);
  bool RowVisible(int32_t idField, bool DefaultVisible, bool Filled) const;
  QWidget* MakeEditor(const TContactField& Field, const QString& Value);
  QWidget* MakeEditorOf(const TContactField& Field, const QString& Value);
  QWidget* MakeDateEditor(const TContactField& Field, const QString& Value);
  QWidget* MakeCheckListEditor(const TContactField& Field, const QString& Value);
  void CheckListBtnClick(int32_t idField);
  void LoadMembership();
  // The two pages stay in step: a value changed on one shows on the other at once.
  void WatchMainEditor(int32_t idField, QWidget* Editor);
  void FieldChangedInMain(int32_t idField);
  void FieldChangedInAll(int32_t idField, const QString& Value);
  void ShowFieldInMain(int32_t idField);
  QString MainValue(int32_t idField) const;
  QString GridValue(const TContactField& Field, const QStringList* OldIds);
  void ConnectAllFields();
  // Opens a link of a grid cell; one to a file that is gone is offered for removal from the
  // cell's value.
  void OpenCellLink(const QString& Url, int Row);
  // The values as the definitions held them before a change, kept by field id; then taken back
  // in the definitions' new order.
  QStringList KeepValueOrder();
  void RestoreValueOrder(const QStringList& OldIds);
  // Main-page rows for the definitions as they are now: new ones added, titles and choices
  // renewed, rows of deleted fields removed, visible rows in the definitions' order.
  void RenewMainRows();
  // Takes away the main-page rows of fields no longer in use.
  void RemoveGoneRows();
  TFFField* OnCustomFieldRequest(TFieldFrame& Frame);
  void LoadGroupsRow();
  // The flat button inside the right end of a row's edit (dial, map), made on first use.
  QPushButton* RowButton(QPointer<QPushButton>& Slot, QLineEdit& Edit, const QString& Name, const QString& Glyph);
  void OnAddrFieldChange(int32_t idBlock);
  void OnTextChange(QLineEdit& Edit);
  void OnPhoneChange(QLineEdit& Edit, int32_t idField);
  void StoreFieldDefinitions();
  void PropagateReminderCategory(const TContactField& Field);
  void FillStatus();
  void StatusCBChange();
  void ReadOnlyCBClick();
  void OKBtnClick();
  void DeleteBtnClick();
  void SaveAndNewBtnClick();
  void UpdateCaption();

  IModuleHost& FHost;
  TDB& FDB;
  int64_t FidContact;
  int64_t FidGroup;
  bool FDeleted;
  int32_t FidAccount;
  bool FModified = false;
  bool FNeedNew = false;
  bool FFieldsChanged = false;
  bool FPhotoChanged = false;
  // The tool bar's width without its commands.
  int FToolBarWidth = 0;
  // The main page, and the all-fields page, showed once.
  bool FShowed = false;
  bool FAllFieldsShowed = false;
  // The membership dialog ran: its rows are what the user chose, also for a new member.
  bool FMembershipEdited = false;
  // The contact is a collected address (the membership dialog can take it into the contacts).
  bool FCollAdr = false;
  // The mouse is over the avatar, which then shows faded.
  bool FAvaHot = false;
  bool FLoading = true;
  // Set while one page writes into the other, so that the write does not come back.
  bool FDontChangeBack = false;
  // The values held before the definitions changed, by position, kept with KeepValueOrder.
  QStringList FOldPlain;
  QStringList FOldHTML;
  // Fields deleted in this window in which this contact held a value: saving stamps it.
  std::set<int32_t> FDeletedWithValue;
  // The groups of the contact, or for a new member the group it was opened from.
  QString FGroupNames;
  std::unique_ptr<TContactList> FContacts;
  // The editor's own arrangement of the rows (which show, in what order), kept apart from the
  // contact list's columns; and the visibility it held for the fields it had a column for.
  std::unique_ptr<TContactView> FView;
  std::map<int32_t, bool> FLayoutVisible;
  std::array<TFieldFrame*, SectionCount> FFieldFrames{};
  // The plain value each row showed when loaded: only a changed row is written back, so a
  // formatted value the row cannot show stays as it was.
  std::map<int32_t, QString> FLoadedValues;
  std::map<int32_t, QPointer<QPushButton>> FDialButtons;
  std::map<int32_t, QPointer<QLineEdit>> FDateEdits;
  std::map<int32_t, QPointer<QPushButton>> FMapButtons;
  std::map<int32_t, QPointer<QLabel>> FCheckLists;
  std::map<int32_t, QPointer<TDateFieldFrame>> FDateFrames;
};

// The notes' height under the all-fields grid once the splitter was moved to Proposed, snapped so
// that the grid above shows whole rows of RowStep pixels; Room is what the two share.
int SnapNotesHeight(int Room, int Proposed, int RowStep);


// The contact's window; an open one is brought to the front instead.
TContEditDialog* EditContact(IModuleHost& Host, int64_t idContact, int64_t idGroup, bool Deleted,
                             int32_t idAccount, TUndoStack* UndoStack);
// The contact edited modally; true when the user saved it.
bool EditContactModal(IModuleHost& Host, int64_t idContact, bool Deleted);
