#pragma once

#include "app/calendar/KeptBounds.h"
#include "app/calendar/MeetingSave.h"
#include "foundation/core/DateTime.h"
#include "foundation/ui/AppWindowForm.h"

#include <QLocale>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IModuleHost;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class TAssigneeFrame2;
class TParticipantList;
class TParticipantsBox;
class TLocationBox;
class TBaseField;
class TFieldsGrid;
class TTaskFieldList;
class TTemplatePanelFrame;
class TZELKPageControl;
class TZELKTabSheet;
class TTaskDialog;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachmentList;
class TCategoryList;
class TCheckDateEdit;
class TDB;
class TLinksFrame;
class TMyTimeCombo;
class TReminder;
class TTagEditFrame;
class TToDo;
class TToDoList;
class TToDoListInfoList;
class TTreeForm;
class TUndoStack;
class TZELKItem;

// What an entry point opens the to-do editor with.
struct TToDoDialogOpen
{
  // 0 for a new to-do; an id that loads nothing is a new to-do under that id. In history mode
  // the history row's id.
  int64_t idToDo = 0;
  bool Deleted = false;
  bool History = false;
  // Opened to answer a received invitation.
  bool Invitation = false;
  // List and parent of a new to-do (0: the default list, no parent).
  int32_t idList = 0;
  int64_t idParent = 0;
  // Place of a new to-do among its siblings; -1 the default. Below -1 it tells a place and a
  // completion: with k = -NewIndex - 2, the place is k / 3 + 1, and k % 3 gives 1: not started,
  // 2: done.
  int NewIndex = -1;
  // Start and due the caller chose (none: the to-do's own).
  TDateTime Start;
  TDateTime End;
  // Title and notes (formatted) of a new to-do, the item it is made from and the attachments
  // it copies (none of them owned).
  QString Subject;
  QString Body;
  TZELKItem* FromItem = nullptr;
  TAttachmentList* Attachments = nullptr;
  TUndoStack* UndoStack = nullptr;
};

// The window in which one to-do is created, viewed or changed: its title and notes, start and
// due, whether it shows in the schedule and floats, its priority, completion, category, list,
// parent, sharing and read-only state, its reminders and repeat rule, its assignees,
// attachments and related items. It reads and writes through a connection of its own, whose
// writes never wait long for a row another connection holds. The main window keeps one such
// window per to-do.
class TToDoDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  // A reminder row: the date and time the reminder goes off, the advanced button and, while
  // the to-do has more than one reminder, the delete button.
  struct TReminderRow
  {
    QWidget* Panel = nullptr;
    QDateEdit* Date = nullptr;
    TMyTimeCombo* Time = nullptr;
    QToolButton* AdvBtn = nullptr;
    QToolButton* DelBtn = nullptr;
    TReminder* Reminder = nullptr;
  };
  static constexpr int MaxReminders = 5;
  // How long a write of this window waits for a row another connection holds, in seconds.
  static inline int LockTimeout = 3;

  TToDoDialog(IModuleHost& host, const TToDoDialogOpen& open, const QLocale& locale = QLocale());
  ~TToDoDialog() override;

  void LanguageChanged() override;
  // The main window's tag command: the to-do and the to-dos loaded with it take the tag, or a
  // hosted event does; nothing while the to-do is read-only.
  void AddTag(const QString& tag) override;
  void UpdateTags();

  TToDo& ToDo() const { return *FToDo; }
  TDB& DB() const { return *FDB; }
  int64_t ToDoId() const;
  bool Modified() const;
  bool ReminderModified() const { return FReminderModified; }
  bool RepeatModified() const { return FRepeatModified; }
  bool IsReadOnly() const { return FReadOnly; }
  const std::vector<TReminderRow>& ReminderRows() const { return FReminderRows; }
  // Copies of removed participants who were invited: saving mails them a cancellation.
  TParticipantList& ExclParticipants() const { return *FExclParticipants; }
  const TMeetingSave::TStatuses& MyPartStatuses() const { return FMyPartStatuses; }
  // The completion typed or chosen: -1 when none or not a number.
  int GetCompletion() const;
  // The parent to-do the window will store, 0 for none.
  int64_t ParentId() const { return FidParent; }

  // Run-wide state: the bounds of the last to-do editor, whether it was maximised, whether
  // the more-options area stands open and the end kind of the last repeating to-do saved.
  static inline TKeptBounds KeptBounds;
  static inline bool MoreOptionsOpen = false;
  static inline int LastRepeatEndType = 0;
  // How long the parent picker's closing click keeps the button from opening it again.
  static constexpr int ParentReopenGuardMs = 500;

  // Controls the tests and the scenarios reach.
  QWidget* MainPan;
  // The to-do's page and its custom fields' page, chosen by the buttons of the top bar.
  TZELKPageControl* PageControl1;
  TZELKTabSheet* ToDoTS;
  TZELKTabSheet* UserFieldsTS;
  TZELKTabSheet* AttachmTS;
  TZELKTabSheet* ReferencesTS;
  QToolButton* HomeBtn;
  QToolButton* AttachmentsBtn;
  QToolButton* RelatedBtn;
  QToolButton* CustomBtn;
  // The custom fields: a row per field to-dos have, hidden while there is none.
  TFieldsGrid* UserFieldsSG;
  QToolButton* AddFieldBtn;
  QToolButton* EditFieldsBtn;
  // Holds an event editor while a new to-do is switched to an event.
  QWidget* SecondPan;
  // The kind of the new item: event (0) or to-do (1); on the window's top, above both panes.
  QComboBox* NewItemCB;
  // Asks the main window to print the stored to-do; disabled for a new one.
  QToolButton* QuickPrintTBI;
  // Opens the contact picker of the assignee chips, while contacts are offered.
  QToolButton* AssignBtn;
  // The to-do templates; its save button saves one, choosing one changes nothing here.
  TTemplatePanelFrame* TemplatePanelFrame1;
  QWidget* CustomizedPnl;
  QLabel* CustomizedLbl;
  // The to-do's tags as chips above its panes while it has any.
  QWidget* TagsPnl;
  QScrollArea* Panel1;
  TCheckDateEdit* DateDTP;
  TMyTimeCombo* TimeDTP;
  QToolButton* DateClearBtn;
  QToolButton* TimeClearBtn;
  TCheckDateEdit* EndDateDTP;
  TMyTimeCombo* EndTimeDTP;
  QToolButton* EndDateClearBtn;
  QToolButton* EndTimeClearBtn;
  QCheckBox* ShowInSchCB;
  QCheckBox* FloatingCB;
  QComboBox* PriorityCB;
  QComboBox* CategoryCB;
  QComboBox* CompletionCB;
  QWidget* RepeatPan;
  QCheckBox* RepeatCB;
  QSpinBox* RepeatEd;
  QComboBox* RepeatTypeCB;
  QPushButton* RepeatAdvBtn;
  QComboBox* NeverOnAfterCB;
  QDateEdit* ExpiresDTP;
  QSpinBox* OccurEd;
  QLabel* OccurLbl;
  QWidget* ReminderPan;
  QCheckBox* ReminderCB;
  QPushButton* ReminderAddBtn;
  QPushButton* MoreOptBtn;
  QWidget* MoreFieldsPan;
  QComboBox* ListCB;
  QPushButton* ParentBtn;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  TTagEditFrame* TitleEd;
  TTagEditFrame* TextMem;
  TAssigneeFrame2* AssigneeFrame2;
  TParticipantsBox* ParticBox;
  TLocationBox* LocationBox;
  TAttachmFrame2* AttachmFilesFrame1;
  TAttachmFilesFrame* AttachmFilesFrame2;
  TLinksFrame* LinksFrame1;
  QPushButton* DeleteBtn;
  QPushButton* SaveAndNewBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The dates' handlers (the tests drive them as the controls do).
  void TimeDTPChange();
  void EndDateDTPChange();
  void EndTimeDTPChange();
  void StartTimeCBClick();
  void EndTimeCBClick();
  void DateClearBtnClick();
  void EndDateClearBtnClick();
  void TimeClearBtnClick();
  void EndTimeClearBtnClick();
  // The property controls'.
  void CompletionCBExit();
  void CategoryCBClick();
  void ReadOnlyCBClick();
  // The sharing choice: shared with chosen users gives the to-do the default read mask.
  void StatusCBChange();
  void ListCBSelect();
  void ParentBtnClick();
  void UpdateParent();
  void MoreOptBtnClick();
  // The reminders'.
  void UpdateReminders(bool storeRows);
  void UpdateRemindersTime();
  void ReminderCBClick();
  void ReminderAddClick();
  void ReminderDelClick(int row);
  void ReminderChange(int row);
  // The repeat panel's; fromUser: a control made the change.
  void RepeatCBClick();
  void RepeatInfoChange();
  void NeverOnAfterCBChange(bool fromUser);
  void ExpiresDTPChange();
  void OccurEdChange();
  void RepeatAdvBtnClick();
  void UpdateRepeatInfo();

  // The custom fields' page and its commands on the field definitions. The definitions are
  // edited in the window's copy and reach the vault with the to-do.
  void ShowPage(TZELKTabSheet* page);
  void AddFieldMIClick();
  void EditFieldsBtnClick();
  void DelFieldBtnClick();
  TTaskFieldList& Fields() const { return *FFields; }
  bool FieldsChanged() const { return FFieldsChanged || FFieldsMoved; }

  // Stores the to-do as the window holds it; false when nothing was stored and the window stays
  // open (a row another connection holds, a failure told).
  bool OKBtnClick();
  void SaveAndNewBtnClick();
  // Deletes the to-do once the user agreed (a deleted to-do cannot be taken back), or puts a
  // trashed one back.
  void DeleteBtnClick();
  // Both attachment frames, from the to-do.
  void UpdateAttachments(bool readOnly);

  // Switches a new to-do to an event (index 0), shown by an event editor inside this window,
  // or back (1): title, notes, dates, attachments and tags go across each way.
  void NewItemCBChange(int index);
  void QuickPrintTBIClick();
  // The hosted event editor, null while the to-do shows.
  TTaskDialog* SecondForm() const { return FSecondForm; }

  // The parent picker as it stands open, null when closed.
  TTreeForm* ParentPicker() const { return FTreeForm; }

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  void CreateControls();
  QWidget* CreateLeftPane();
  void CreateRepeatPanel(QVBoxLayout* pane);
  void CreateReminderPanel(QVBoxLayout* pane);
  void CreateMoreOptions(QVBoxLayout* pane);
  void CreateParticipantPanel(QVBoxLayout* pane);
  void CreateFieldsPage();
  void ConnectFieldsGrid();
  void LoadFields();
  // Fills a row (-1: a new last row) with the field and the value given.
  void SetField(const TBaseField& field, int row, const QString& value);
  // The value the to-do holds for the field, as its row shows it.
  QString StoredFieldValue(int32_t idField) const;
  // The value a row shows, as its row is filled again with it.
  QString RowValue(int row) const;
  void StoreFieldValue(int row);
  void UpdateFieldsPage();
  void UpdateFieldsButtons();
  void UpdateTopButtons();
  // The list's definitions become the window's copy, every loaded to-do keeping its values;
  // those the copy lost leave the vault. In the caller's transaction.
  void StoreFieldDefinitions();
  void FormShow(const TToDoDialogOpen& open);
  void LoadNewToDo(const TToDoDialogOpen& open);
  void LoadDates(const TToDoDialogOpen& open);
  void LoadCategoryCB();
  void LoadStatusCB();
  void LoadListCB();
  void UpdateMoreBtn();
  void TreeFormClose();
  void RememberBounds();
  // The start and due as the pickers show them (none while a picker is unchecked).
  TDateTime PickedStart() const;
  TDateTime PickedEnd() const;
  bool SimpleRule() const;
  // The question when the dates of a stored repeating to-do moved: 0 this to-do alone (it leaves
  // its series as a new to-do), 1 the series starts on the new day; -1 when not asked. False
  // when cancelled.
  bool AskSeriesChoice(int& choice);
  void SplitFromSeries();
  // Alt and the accelerator of the completion (done or not), category or priority label: true
  // when the key was one of them and did its work.
  bool QuickKey(const QKeyEvent& key);
  // Writes the window's values into the to-do.
  void TakeValues();
  // Every participant known as a contact is linked to the to-do.
  void LinkParticipantContacts();
  // The to-do was declined on every address of the user: it goes, its replies sent.
  void DeleteDeclined(TMeetingSave& meeting);
  int RowOf(const QObject* sender) const;
  void FreeReminderRows();

  IModuleHost& FHost;
  std::unique_ptr<TDB> FDB;
  // Copies of removed participants who were invited: saving mails them a cancellation.
  std::unique_ptr<TParticipantList> FExclParticipants;
  // The user's own addresses among the participants, with their statuses as loaded.
  TMeetingSave::TStatuses FMyPartStatuses;
  // The vault held cancellations this to-do still owes.
  bool FCancellationsOwed = false;
  QLocale FLocale;
  int64_t FidToDo = 0;
  int64_t FidParent = 0;
  int32_t FidList = 0;
  int FNewIndex = -1;
  bool FDeleted = false;
  bool FHistory = false;
  bool FInviteProcessing = false;
  TUndoStack* FUndoStack = nullptr;
  std::unique_ptr<TCategoryList> FCategories;
  std::unique_ptr<TToDoList> FToDos;
  std::unique_ptr<TToDoListInfoList> FLists;
  // The window's copy of the to-dos' field definitions.
  std::unique_ptr<TTaskFieldList> FFields;
  bool FFieldsChanged = false;
  bool FFieldsMoved = false;
  TToDo* FToDo = nullptr;
  bool FModified = false;
  bool FReminderModified = false;
  bool FRepeatModified = false;
  bool FIgnoreRepeatChanges = true;
  bool FIgnoreReminderChanges = false;
  bool FShowing = true;
  bool FReadOnly = false;
  // The expiry field was set by the load path: the repeat handlers act from then on.
  bool FExpiresSet = false;
  bool FStartDateChanged = false;
  // The start day of the stored to-do's rule, none for a to-do without one.
  TDateTime FStoredRuleStart;
  bool FNeedNew = false;
  // The close question's Yes is saving: the close that saving ends passes without asking.
  bool FClosingSaved = false;
  // Due minus start in milliseconds while both are set; -1 until first known.
  int64_t FDurationMs = -1;
  TDateTime FStartTime;
  TDateTime FEndTime;
  TTreeForm* FTreeForm = nullptr;
  TTaskDialog* FSecondForm = nullptr;
  qint64 FTreeClosedTick = 0;
  std::vector<TReminderRow> FReminderRows;
  QVBoxLayout* FReminderRowsLayout = nullptr;
  QHBoxLayout* FTagsLayout = nullptr;
  QWidget* FMoreArea = nullptr;
  TModalResult* FResultSink = nullptr;

  friend bool EditToDoModal(IModuleHost& host, const TToDoDialogOpen& open);
  friend bool ToDoFromOther(IModuleHost& host, const QString& subject, const QString& body,
                            TAttachmentList* attachments, bool silent, TZELKItem* source);
};

// The to-do's editor window; an open one is brought to the front instead. Start and due (none:
// the to-do's own) preset the pickers.
TToDoDialog* EditToDo(IModuleHost& host, int64_t idToDo, TDateTime start, TDateTime end, TUndoStack* undoStack,
                      bool deleted);
// A new to-do in a list, under a parent, at a place among its siblings.
TToDoDialog* EditToDo(IModuleHost& host, int32_t idList, TUndoStack* undoStack, int newIndex, int64_t idParent);
// The editor waited for (trash, history copy, invitation); true when it closed with OK.
bool EditToDoModal(IModuleHost& host, const TToDoDialogOpen& open);
// A new to-do made from another item's title, notes and attachments; silent: stored at once
// without a window (true when stored), else the window is shown (true).
bool ToDoFromOther(IModuleHost& host, const QString& subject, const QString& body, TAttachmentList* attachments,
                   bool silent, TZELKItem* source);
