#pragma once

#include "foundation/ui/AppWindowForm.h"

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QAction;
class TTagToolBarFrame;
class QComboBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QSplitter;
class QTextDocument;
class QTableWidget;
class QToolButton;
class QWidget;
class TZELKPageControl;
class TZELKTabSheet;
class TLinksFrame;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TDB;
class IModuleHost;
class TNoteIconList;
class TSiteIconFetcher;
class TPassEntry;
class TPassEntryField;
class TPassEntryFieldList;
class TPassEntryList;
class TTagBar;
class TTagEditFrame;
class TUndoStack;

// The window in which one password entry is created, viewed and changed: its fields as a grid
// of names and values (the membership line last), the formatted notes below, its tags above.
// Saving writes the entry, the field definitions the user added, renamed, removed or moved
// (shared by every entry of the vault) and, for a new entry opened from a group, its place in
// that group. The main window keeps one such window per entry.
class TPassEditDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  TPassEditDialog(IModuleHost& host, int64_t idPassEntry, int64_t idGroup, bool deleted);
  ~TPassEditDialog() override;

  void LanguageChanged() override;
  // A tag shortcut of the main window: the entry takes the tag unless it is read-only.
  void AddTag(const QString& tagName) override;

  // Set before the window is first shown.
  bool FHistory = false;
  bool FModal = false;
  TUndoStack* FUndoStack = nullptr;
  TNoteIconList* FPassIcons = nullptr;
  // A modal window's answer, written when the window goes: true for OK.
  bool* FConfirmed = nullptr;

  // The dialogs the editor opens: a field definition of the working copy (index -1 asks for a
  // new one; on OK index holds the chosen field's position) and the groups of a stored entry.
  std::function<bool(QWidget* owner, TPassEntryFieldList& fields, int& index)> OnEditField;
  std::function<bool(QWidget* owner, int64_t idItem)> OnEditMembership;

  int64_t PassEntryID() const { return FidPassEntry; }
  TPassEntry& Entry() const;
  // The links page's caption with the count of related items.
  void UpdateLinksCaption();
  TPassEntryFieldList& Fields() const { return *FFields; }
  bool Modified() const;

  // Rows and what they hold.
  int RowCount() const;
  int MembershRow() const { return FMembershRow; }
  int TitleRow() const { return FTitleRow; }
  // The row whose value is edited in the formatted-text field laid over its cell; -1 for none.
  int RowEditorRow() const;
  int FieldRow(int32_t idField) const;
  TPassEntryField* RowField(int row) const;
  QString RowName(int row) const;
  // A value as the cell holds it (the title as tag text), or the row's in-place editor.
  QString RowValue(int row) const;
  // What the cell shows: ten bullets for a masked value while reveal is off.
  QString RowDisplayText(int row) const;
  void SelectRow(int row);
  // Typing into a cell: column 0 renames the field, column 1 sets its value.
  void FieldsSetEditText(int column, int row, const QString& text);
  // A double click: on a name the row's value is copied (a secret starts the countdown that
  // empties the clipboard); on a value that is an address, it is opened.
  void FieldsDblClick(int column, int row);

  void UpdateButtons();
  // The tag picker for the entry (the toolbar's tag button).
  void SelectTagsClick();
  // The field commands with or without their texts, as the toolbar's width allows.
  void FitToolBar();
  // The link under a point of the grid's viewport: the title's own links, and any other value
  // as one link when it is an e-mail or web address; empty elsewhere.
  QString GetLinkURL(QPoint point) const;
  // The height of every row of the grid: the splitter under it stops there.
  int GridRowsHeight() const;
  // Tab (or Shift+Tab) from the grid's current row, as the window orders its stops.
  void TabFromGrid(bool next);
  bool IsEmptyFields() const;

  // Field definitions.
  void AddFieldMIClick();
  void EditFieldBtnClick();
  void DelFieldBtnClick();
  void MoveBtnClick(bool up);

  // Saving, deleting and closing.
  void OKBtnClick();
  void CancelBtnClick();
  void DeleteBtnClick();
  void SaveAndNewBtnClick();
  void MembershBtnClick();
  // The icon gallery; its site-icon button fetches the icon of the URL row's site.
  void PickIconBtnClick();
  // A changed URL of an entry without an icon fetches the site's icon by itself.
  void CheckAndFetch();
  TSiteIconFetcher* IconFetcher() const { return FIconFetcher; }
  // The plain text of the URL row; empty without one.
  QString URLText() const;
  void PassGenBtnClick();
  // Reveals or masks the current row's value when it is masked, else the password's. What is
  // revealed shows in this window only, and only until it closes.
  void MaskBtnClick();
  bool Revealed(int32_t idField) const;
  void ReadOnlyCBClick();

  // Generator seam: the password chosen in the generator dialog, empty when cancelled.
  std::function<QString(QWidget* owner, const QString& current)> OnGeneratePassword;

  QTableWidget* PersonalSG;
  // The grid above, the notes below.
  QSplitter* GridSplitter;
  TTagEditFrame* NotesMem;
  QWidget* ForTagsPan;
  TTagBar* TagsPnl;
  QWidget* IconPnl;
  QLabel* IconPB;
  QToolButton* PickIconBtn;
  QToolButton* PassGenBtn;
  QToolButton* MaskBtn;
  QWidget* FieldsBtnPan;
  QToolButton* MoveUpBtn;
  QToolButton* MoveDownBtn;
  QToolButton* DelFieldBtn;
  QToolButton* MembershBtn;
  TTagToolBarFrame* TagToolBar = nullptr;
  QAction* SelectTagsAC = nullptr;
  QPushButton* AddFieldBtn;
  QPushButton* EditFieldBtn;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* DeleteBtn;
  QPushButton* SaveAndNewBtn;
  // The entry's page and the page of its attachment list; the strip of chips under the notes
  // stands for the list unless the passwords module shows the list.
  TZELKPageControl* PassEntryEditPC;
  TZELKTabSheet* AttachmTS;
  TAttachmFilesFrame* AttachmFilesFrame2;
  TZELKTabSheet* ReferencesTS;
  TLinksFrame* LinksFrame1;
  TAttachmFrame2* AttachmFilesFrame1;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  void CreateControls();
  void FormShow();
  void BuildRows();
  int AddRow(int at, TPassEntryField* field, const QString& value);
  void UpdateMembershipRow();
  void UpdateTags();
  void UpdateIcon();
  void SetWidths();
  // The grid may be no taller than its rows; it grows by Grow pixels while that fits.
  void FitGridToRows(int grow);
  // The value cell under a point laid out as a document where the cell shows its text, and the
  // position of the character under the point in it; -1 when no link is there.
  int CellLinkPosition(QPoint point, QTextDocument& document) const;
  // The hint and cursor of the link under the pointer; a Ctrl+click on a link opens it.
  void GridMouseMove(QMouseEvent* event);
  bool GridMousePress(QMouseEvent* event);
  void PlaceCompanions();
  void FieldsSelectCell(int row);
  void CreateTEFForRow(int row);
  void FlushTEFs(int keepRow);
  // Takes in what an open cell editor or row field holds, as leaving it would.
  void TakeOpenEdits();
  void TEFChange(int row);
  void OnInputTag(const QString& tag);
  void DelTagClick(const QString& tag);
  bool EffectiveReadOnly() const;
  bool Save();
  void StoreFieldDefinitions();
  void InsertMembership();
  bool HasMembership() const;
  bool IsEmptyField(int32_t idField) const;
  void RefreshRowIndexes();
  bool CopyRowValue(int row);
  void FinishFormCreate();

  IModuleHost& FHost;
  TDB& FDB;
  int64_t FidPassEntry;
  int64_t FidGroup;
  bool FDeleted;
  std::unique_ptr<TPassEntryFieldList> FFields;
  std::unique_ptr<TPassEntryList> FPassEntries;
  std::unique_ptr<TNoteIconList> FOwnIcons;
  bool FFieldsChanged = false;
  bool FFieldsMoved = false;
  bool FModified = false;
  // The masked fields shown in clear in this window.
  QSet<int32_t> FRevealed;
  // The buttons laid over the grid beside its rows.
  QSet<QObject*> FCompanions;
  bool FURLModified = false;
  // The site-icon fetch of this window, and the URL it was last started for by itself.
  TSiteIconFetcher* FIconFetcher = nullptr;
  QString FAutoFetchedURL;
  bool FNeedNew = false;
  bool FShown = false;
  bool FSaving = false;
  // A membership row was written for a new entry that is not stored yet.
  bool FMembershipPending = false;
  int FMembershRow = -1;
  int FLoginRow = -2;
  int FTitleRow = -2;
  int FURLRow = -2;
  int FPasswordRow = -2;
  int32_t FIconIndex = -1;
  // The in-place formatted-text editors of the title and login rows while such a row is current.
  QPointer<TTagEditFrame> FRowEditor;
  int FRowEditorRow = -1;
  QString FSavedTitle;
  QStringList FUsernames;
  bool FUsernamesLoaded = false;
};

// Opens the entry's editor window, or brings forward the one already open for it. idPassEntry
// 0 asks for a new entry (in the group idGroup unless 0).
TPassEditDialog* EditPassEntry(IModuleHost& host, int64_t idPassEntry, int64_t idGroup, bool deleted,
                               TNoteIconList* icons, TUndoStack* undoStack);
// The same as a modal window; true when it closed with OK.
bool EditPassEntryModal(IModuleHost& host, int64_t idPassEntry, bool deleted, bool history, TNoteIconList* icons);
