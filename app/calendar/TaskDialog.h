#pragma once

#include "app/calendar/EventTimes.h"
#include "app/calendar/KeptBounds.h"
#include "app/calendar/LocationBox.h"
#include "app/calendar/ParticipantsBox.h"
#include "foundation/ui/AppWindowForm.h"
#include "model/types/Participant.h"
#include "model/types/RepeatInfo.h"

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IModuleHost;
class QCheckBox;
class QHBoxLayout;
class QKeyEvent;
class QMenu;
class TACEdit;
class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachmentList;
class TCalendarList;
class TCategoryList;
class TDB;
class TLinksFrame;
class TMyTimeCombo;
class TReminder;
class TTagEditFrame;
class TTagToolBarFrame;
class TTemplatePanelFrame;
class TTask;
class TTaskList;
class TToDoDialog;
class TUndoStack;
class TZELKItem;
class TZELKPageControl;
class TZELKTabSheet;

// What an entry point opens the event editor with.
struct TTaskDialogOpen
{
  // 0 for a new event; an id that loads nothing is a new event under that id.
  int64_t idTask = 0;
  // The series (or a single event) is edited; false: one occurrence alone.
  bool Series = true;
  bool Deleted = false;
  // idTask names a history copy.
  bool History = false;
  // Opened to answer a received invitation.
  bool Invitation = false;
  // Calendar of a new event; 0: the default one.
  int32_t idCalendar = 0;
  // Times of a new event; none: the next ten-minute mark for an hour.
  TDateTime Start;
  TDateTime End;
  bool AllDay = false;
  // Title and notes (formatted) of a new event, the item it is made from and the attachments
  // it copies (none of them owned).
  QString Subject;
  QString Body;
  TZELKItem* FromItem = nullptr;
  TAttachmentList* Attachments = nullptr;
  TUndoStack* UndoStack = nullptr;
};

// The window in which one calendar event is created, viewed or changed: its title and notes,
// its start and end with the length and all-day state, its repeat rule and its reminders, its
// attachments and related items. Opened on an occurrence of a series it edits that occurrence
// alone, or the series through its master. The main window keeps one such window per event.
class TTaskDialog : public TAppWindowForm
{
  Q_OBJECT

public:
  // A reminder row: the combo of times before the start, the advanced button and, while the
  // event has more than one reminder, the delete button.
  struct TReminderRow
  {
    QWidget* Panel = nullptr;
    QComboBox* Combo = nullptr;
    QToolButton* AdvBtn = nullptr;
    QToolButton* DelBtn = nullptr;
    TReminder* Reminder = nullptr;
  };
  static constexpr int MaxReminders = 5;
  using TParticChip = TParticipantsBox::TChip;

  TTaskDialog(IModuleHost& host, const TTaskDialogOpen& open, const QLocale& locale = QLocale());
  ~TTaskDialog() override;

  void LanguageChanged() override;
  // A tag from the main window's tag commands; nothing while the event is read-only.
  void AddTag(const QString& tag) override;

  TTask& Task() const { return *FTask; }
  int64_t TaskId() const { return FidTask; }
  TTaskRepeatInfo& RepeatInfo() const { return *FRepeatInfo; }
  // The series (or a single event) is edited.
  bool RepeatEnabled() const { return FRepeatEnabled; }
  // For an occurrence edited against its master's rule: its own start and end.
  TDateTime OwnStartTime() const { return FStartTime; }
  TDateTime OwnEndTime() const { return FEndTime; }
  TEventTimes& Times() { return FTimes; }
  const std::vector<TReminderRow>& ReminderRows() const { return FReminderRows; }
  // The changes the window holds: its fields, its reminders, its rule.
  bool Modified() const;
  bool ReminderModified() const { return FReminderModified; }
  bool RepeatModified() const { return FRepeatModified; }
  // The event can be read here but not changed.
  bool IsReadOnly() const { return FReadOnly; }
  const std::vector<TParticChip>& ParticChips() const { return ParticBox->Chips(); }
  // Copies of removed participants who were invited: saving mails them a cancellation.
  TParticipantList& ExclParticipants() const { return *FExclParticipants; }
  // The user's own addresses among the participants, with their statuses as loaded.
  const QList<QPair<QString, TParticipantStatus>>& MyPartStatuses() const { return FMyPartStatuses; }

  // Run-wide state: the keep-duration toggle, the end kind of the last series, the bounds and
  // maximised state of the last editor.
  static inline bool KeepDurationOn = true;
  static inline std::optional<TRepeatEndType> LastRepeatEndType;
  static inline TKeptBounds KeptBounds;
  // The more-options area stands open.
  static inline bool MoreOptionsOpen = false;
  // How invitations and cancellations go out (the event's id, the recipients, only this
  // occurrence, the cancelled participants or none); SendTasksByEMail unless replaced.
  static inline std::function<void(TDB& db, const QString& ids, const QString& recipients, bool occurrence,
                                   TParticipantList* cancel)>
    MailSender;
  // The calendar's current date follows a saved event's start (the calendar view installs it).
  static inline std::function<void(TDateTime start)> SetTaskDate;
  // The link of the last event saved with OK, for the links panel's new-item command.
  static inline QString LastSavedItemLink;

  // Switches a new event to a to-do (index 1), shown by a to-do editor inside this window, or
  // back (0): title, notes, dates, attachments and tags go across each way.
  void NewItemCBChange(int index);
  void QuickPrintTBIClick();
  // The hosted to-do editor, null while the event shows.
  TToDoDialog* SecondForm() const { return FSecondForm; }

  // Controls the tests and the scenarios reach.
  // The kind of a new item: event (0) or to-do (1).
  QComboBox* NewItemCB;
  // Asks the main window to print the stored event; disabled for a new one.
  QToolButton* QuickPrintTBI;
  // Holds a to-do editor while a new event is switched to a to-do.
  QWidget* SecondPan;
  TZELKPageControl* PageControl1;
  TZELKTabSheet* TaskTS;
  TZELKTabSheet* AttachmTS;
  TZELKTabSheet* ReferencesTS;
  QToolButton* HomeBtn;
  QToolButton* AttachmentsBtn;
  QToolButton* RelatedBtn;
  QWidget* CustomizedPnl;
  QLabel* CustomizedLbl;
  QScrollArea* Panel1;
  QDateEdit* DateDTP;
  TMyTimeCombo* TimeDTP;
  QDateEdit* EndDateDTP;
  TMyTimeCombo* EndTimeDTP;
  QComboBox* DurationCB;
  QCheckBox* AllDayCB;
  QToolButton* KeepDurationBtn;
  QWidget* KeepDurationPB;
  QWidget* RepeatPan;
  QCheckBox* RepeatCB;
  QSpinBox* RepeatEd;
  QComboBox* RepeatTypeCB;
  QPushButton* RepeatAdvBtn;
  QComboBox* NeverOnAfterCB;
  QDateEdit* ExpiresDTP;
  QSpinBox* OccurEd;
  QLabel* OccurLbl;
  // A calendar file's rule the panel cannot hold: its text, read-only, and the way to a rule of
  // the panel's own in its place.
  QLabel* RepeatRuleLbl;
  QLineEdit* RepeatRuleEd;
  QPushButton* ReplaceRuleBtn;
  QWidget* ReminderPan;
  QPushButton* ReminderAddBtn;
  TParticipantsBox* ParticBox;
  // The box's controls, under the names the rest of the window uses.
  QWidget* ParticPan;
  TACEdit* ParticEd;
  QToolButton* ParticBtn;
  QScrollArea* ParticSB;
  QComboBox* CalendarsCB;
  QComboBox* CategoryCB;
  TLocationBox* LocationBox;
  QComboBox* LocationCB;
  QToolButton* LocationBtn;
  QSlider* CompletionTB;
  QPushButton* MoreOptBtn;
  QWidget* MoreFieldsPan;
  QComboBox* PriorityCB;
  QCheckBox* ExclusiveCB;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  QCheckBox* GoogleMeetCB;
  QLineEdit* GoogleMeetEd;
  QToolButton* GoogleMeetCopyBtn;
  QToolButton* GoogleMeetJoinBtn;
  // The formatting commands of the title and the notes, with the tag picker.
  TTagToolBarFrame* TagToolBarFrame1;
  QAction* SelectTagsAC;
  TTagEditFrame* TitleEd;
  TTagEditFrame* TextMem;
  // The event templates, shown with the more options.
  TTemplatePanelFrame* TemplatePanelFrame1;
  TAttachmFrame2* AttachmFilesFrame1;
  TAttachmFilesFrame* AttachmFilesFrame2;
  TLinksFrame* LinksFrame1;
  QPushButton* DeleteBtn;
  QPushButton* SaveAndNewBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The repeat panel's handlers (the tests drive them as the controls do).
  void UpdateRepeatInfo();
  void RepeatCBClick();
  void RepeatInfoChange(bool fromUser);
  void NeverOnAfterCBChange(bool fromUser);
  void ExpiresDTPChange();
  void OccurEdChange();
  void RepeatAdvBtnClick();
  // Asks for a rule of the panel's own instead of the kept one; the kept one goes at the save.
  void ReplaceRuleBtnClick();
  // The rule dialog's rule taken: the start moves to its first date and the panel shows it.
  void RuleChosen();
  // The reminder area's.
  void UpdateReminders(bool storeTimes, bool focus);
  void ReminderAddClick();
  void ReminderDelClick(int row);
  void ReminderCBChange(int row);
  void ReminderOtherClick(int row);
  void ReminderAdvBtnClick(int row);

  // The other fields'.
  void CategoryCBClick();
  // The session token of the place lookups of this window.
  QString PlacesSessionID() const { return LocationBox->PlacesSessionID(); }
  // The location list holds suggestions rather than the history.
  bool LocationLookupMode() const { return LocationBox->LocationLookupMode(); }
  QTimer* LocationTimer;
  void MoreOptBtnClick();
  // Saving: stores the event (or its series) as the window holds it; false when nothing was
  // stored and the window stays open (a collision, a question cancelled, a failure told).
  bool OKBtnClick(QObject* sender);
  void SaveAndNewBtnClick();
  // 0 when the time is free; -1 when a busy event of the same kind is in the way; -2 when
  // this event is busy and another of the same kind overlaps it.
  int CheckOccupied();
  // Deletes the event (asking first), or puts a trashed one back.
  void DeleteBtnClick();
  // The tag chips from the event's tags: a chip opens the tag explorer on its tag, its cross
  // (while the event can be changed) takes the tag off.
  void UpdateTags();
  // The tag picker for the event; nothing while it is read-only.
  void SelectTagsACExecute();
  QWidget* TagsPnl;
  // Both attachment frames: the event's own, or for an occurrence its series master's.
  void UpdateAttachments(bool readOnly);

protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void CreateControls();
  void FitMinimumSize();
  QWidget* CreateLeftPane();
  void CreateRepeatPanel(QVBoxLayout* pane);
  void CreateReminderPanel(QVBoxLayout* pane);
  void CreateParticipantPanel(QVBoxLayout* pane);
  void CreateFieldControls(QVBoxLayout* pane);
  void CreateMoreOptions(QVBoxLayout* pane);
  void LoadFields();
  void LoadCategoryCB();
  void UpdateMoreBtn();
  // The window holds a change of the event.
  bool ThisModified() const;
  void StoreEvent(bool timesChanged);
  void StoreSeriesFields();
  // Alt and the accelerator of the completion, category, priority or location texts: true when
  // the key was one of them and did its work.
  bool QuickKey(const QKeyEvent& key);
  void CloseSaved();
  void LoadParticipants();
  // The left pane's last control in the Tab order: the last chip's remove button, or the field.
  QWidget* LastLeftControl() const;
  void FormShow(const TTaskDialogOpen& open);
  void LoadEvent();
  void LoadNewEvent(const TTaskDialogOpen& open);
  void LoadDefaultReminder();
  void LoadOccurrenceReminder();
  void ReadOnlyCBClick();
  void ShowPage(TZELKTabSheet* page);
  void UpdateTopButtons();
  void RememberBounds();

  // The date and time fields: shown from FTimes, and every change read into it first.
  void ShowTimes();
  void DateDTPChange();
  void TimeDTPChange();
  void EndDateDTPChange();
  void EndTimeDTPChange();
  void DurationCBChange(int index);
  void AllDayCBClick(bool checked);
  void KeepDurationBtnClick();
  void UpdateKeepDurationHint();
  // The start date moved: the rule follows (resetRule: it starts again from it).
  void StartDateMoved(bool resetRule);
  void FixedRemindersFollowStart();

  bool IsSingleOrMaster() const;
  bool SimpleRule() const;
  void SetReminder(TReminderRow& row);
  int RowOf(const QObject* sender) const;
  void FreeReminderRows();

  IModuleHost& FHost;
  TDB& FDB;
  QLocale FLocale;
  int64_t FidTask = 0;
  TDateTime FStartTime;
  TDateTime FEndTime;
  bool FDeleted = false;
  bool FHistory = false;
  bool FInviteProcessing = false;
  std::unique_ptr<TCalendarList> FCalendars;
  std::unique_ptr<TTaskList> FTasks;
  TTask* FTask = nullptr;
  TTaskRepeatInfo* FRepeatInfo = nullptr;
  bool FRepeatEnabled = true;
  bool FModified = false;
  bool FReminderModified = false;
  bool FRepeatModified = false;
  bool FReadOnly = false;
  // The series' rule came from a calendar file in a shape the repeat engine only approximates.
  bool FRuleReadOnly = false;
  // The kept rule was replaced: the save drops its text.
  bool FRuleReplaced = false;
  bool FShowing = true;
  // While the editor's own code sets a field, its change handler stands still.
  bool FSettingFields = false;
  // The close question's Yes is saving: the close that saving ends passes without asking.
  bool FClosingSaved = false;
  int32_t FidCategory = 0;
  std::unique_ptr<TCategoryList> FCategories;
  QHBoxLayout* FTagsLayout = nullptr;
  bool FFilled = false;
  TUndoStack* FUndoStack = nullptr;
  TEventTimes FTimes;
  std::vector<TReminderRow> FReminderRows;
  QVBoxLayout* FReminderRowsLayout = nullptr;
  QLabel* FReminderLbl = nullptr;
  std::unique_ptr<TParticipantList> FExclParticipants;
  // The vault held cancellations this event still owes.
  bool FCancellationsOwed = false;
  QList<QPair<QString, TParticipantStatus>> FMyPartStatuses;
  TModalResult* FResultSink = nullptr;
  TToDoDialog* FSecondForm = nullptr;
  // What the window shows of the event, hidden while a to-do is hosted.
  std::vector<QWidget*> FMainWidgets;

  friend bool EditTaskModal(IModuleHost& host, const TTaskDialogOpen& open);
  friend bool TaskFromOther(IModuleHost& host, const QString& subject, const QString& body,
                            TAttachmentList* attachments, bool saveAtOnce, TZELKItem* source);
};

// The series question of an occurrence: this occurrence (choice 952) or the whole series
// (953); false when cancelled, else series tells the choice.
bool TaskRecDialog(bool& series);

// The event's editor window; an open one is brought to the front instead. For an occurrence
// of a series the series question comes first; cancelled there, nothing opens.
TTaskDialog* EditTask(IModuleHost& host, TTask& event, TUndoStack* undoStack, bool deleted);
// The editor of the event by id (series: the series, else the occurrence alone).
TTaskDialog* EditTask(IModuleHost& host, TUndoStack* undoStack, bool series, bool deleted, int32_t idCalendar,
                      int64_t idTask);
// A new event with the given times.
TTaskDialog* NewTask(IModuleHost& host, bool allDay, int32_t idCalendar, TUndoStack* undoStack, TDateTime end,
                     TDateTime start);
// A new event made from another item's title, notes, attachments and tags; saveAtOnce: stored
// at once without a window (true when stored), else the window is shown (true).
bool TaskFromOther(IModuleHost& host, const QString& subject, const QString& body, TAttachmentList* attachments,
                   bool saveAtOnce, TZELKItem* source);
// The editor waited for; true when it closed with OK.
bool EditTaskModal(IModuleHost& host, const TTaskDialogOpen& open);
// The modal editor of a given event, with the series question first for an occurrence.
bool EditTaskModal(IModuleHost& host, TTask& event, bool deleted);
