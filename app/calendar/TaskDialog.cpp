#include "app/calendar/TaskDialog.h"

#include "app/calendar/BracketBox.h"
#include "app/calendar/ContEmails.h"
#include "app/calendar/DayEdit.h"
#include "app/calendar/EditorPages.h"
#include "app/calendar/HostedEditor.h"
#include "app/calendar/QuickKeys.h"
#include "app/calendar/ToDoDialog.h"
#include "app/shell/ModuleHost.h"
#include "controls/ACEdit.h"
#include "controls/CheckDateEdit.h"
#include "controls/GPComboBox.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "controls/TagToolBarFrame.h"
#include "controls/ToolbarIcons.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/PickMenus.h"
#include "foundation/ui/RBDialog2.h"
#include "foundation/ui/Scaling.h"
#include "model/items/UndoStack.h"
#include "model/items/Attachment.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/Task.h"
#include "model/types/TaskList.h"
#include "model/types/ToDo.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/SelectTagsDialog.h"
#include "services/sendmail/MeetingInvites.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int RelatedText = /*lang*/ 243;
constexpr int AttachmentsText = /*lang*/ 2300;
constexpr int EventText = /*lang*/ 2220;
constexpr int SeriesCaptionText = /*lang*/ 950;
constexpr int SeriesQuestionText = /*lang*/ 951;
constexpr int ThisOccurrenceText = /*lang*/ 952;
constexpr int WholeSeriesText = /*lang*/ 953;
constexpr int TitleHintText = /*lang*/ 863;
constexpr int NotesHintText = /*lang*/ 926;
constexpr int HomePageText = /*lang*/ 16839;
constexpr int SaveChangesText = /*lang*/ 16838;
constexpr int SpellCheckDoneText = /*lang*/ 733;
constexpr int SpellingCaption = /*lang*/ 720;
constexpr int SelectTagsText = /*lang*/ 3229;
constexpr int OrganizerCancelledText = /*lang*/ 6195;
constexpr int CancelMeetingText = /*lang*/ 949;
// The designed client size of the first editor of a run.
constexpr int DesignedWidth = 784;
constexpr int DesignedHeight = 686;
constexpr int MinimumWidth = 560;
constexpr int MinimumHeight = 420;

QToolButton* PageButton(QWidget* parent, const char* name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QPushButton* BarButton(QWidget* parent, const char* name)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  // Enter on a focused button presses it, as a dialog's buttons do.
  button->setAutoDefault(true);
  return button;
}
}

TTaskDialog::TTaskDialog(IModuleHost& host, const TTaskDialogOpen& open, const QLocale& locale)
  : TAppWindowForm(nullptr), FHost(host), FDB(host.DB()), FLocale(locale)
{
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("TaskDialog");
  // The copies stand apart from the event: keeping one changes nothing on it.
  FExclParticipants = std::make_unique<TParticipantList>(nullptr);
  setMinimumSize(SPix(this, MinimumWidth), SPix(this, MinimumHeight));
  CreateControls();
  FormShow(open);
  LanguageChanged();
}

TTaskDialog::~TTaskDialog()
{
  // A hosted to-do editor goes first, while this window still stands.
  if (FSecondForm)
  {
    disconnect(FSecondForm, nullptr, this, nullptr);
    delete FSecondForm;
    FSecondForm = nullptr;
  }
  FHost.DeleteItemWindow(this);
  if (FResultSink)
    *FResultSink = FModalResult;
  AttachmFilesFrame2->Done();
  AttachmFilesFrame1->Done();
  LinksFrame1->Done();
  TemplatePanelFrame1->Done();
  KeepDurationOn = FTimes.KeepDuration;
  if (FFilled)
    KeptBounds.RememberMaximized(this);
}

bool TTaskDialog::Modified() const
{
  return FModified || FReminderModified || TitleEd->RichViewEdit->document()->isModified() ||
         TextMem->RichViewEdit->document()->isModified();
}

void TTaskDialog::CreateControls()
{
  auto* layout = new QVBoxLayout(this);
  // The page buttons at the right of the top bar.
  auto* topPan = new QHBoxLayout;
  NewItemCB = new QComboBox(this);
  NewItemCB->setObjectName("NewItemCB");
  // Chosen with the pointer: Tab runs round the event's own fields as before.
  NewItemCB->setFocusPolicy(Qt::ClickFocus);
  topPan->addWidget(NewItemCB);
  connect(NewItemCB, &QComboBox::activated, this, [this](int index) { NewItemCBChange(index); });
  topPan->addSpacing(SPix(this, 15));
  QuickPrintTBI = MakeQuickPrintButton(this);
  topPan->addWidget(QuickPrintTBI);
  connect(QuickPrintTBI, &QToolButton::clicked, this, [this] { QuickPrintTBIClick(); });
  topPan->addStretch();
  HomeBtn = PageButton(this, "HomeBtn");
  AttachmentsBtn = PageButton(this, "AttachmentsBtn");
  RelatedBtn = PageButton(this, "RelatedBtn");
  for (QToolButton* button : {HomeBtn, AttachmentsBtn, RelatedBtn})
    topPan->addWidget(button);
  layout->addLayout(topPan);

  PageControl1 = new TZELKPageControl(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->SetShowCardFrame(false);
  PageControl1->SetColor(QColorToColor(palette().color(QPalette::Window)));
  TaskTS = new TZELKTabSheet(PageControl1);
  AttachmTS = new TZELKTabSheet(PageControl1);
  ReferencesTS = new TZELKTabSheet(PageControl1);
  for (TZELKTabSheet* sheet : {TaskTS, AttachmTS, ReferencesTS})
    sheet->SetColor(PageControl1->Color());
  SetTag(AttachmTS, -AttachmentsText);
  SetTag(ReferencesTS, -RelatedText);

  auto* taskLayout = new QVBoxLayout(TaskTS);
  taskLayout->setContentsMargins(0, 0, 0, 0);
  // The rule in words, above the event while it repeats.
  CustomizedPnl = new QWidget(TaskTS);
  CustomizedPnl->setObjectName("CustomizedPnl");
  auto* customized = new QHBoxLayout(CustomizedPnl);
  customized->setContentsMargins(SPix(this, 6), 0, SPix(this, 6), 0);
  CustomizedLbl = new QLabel(CustomizedPnl);
  CustomizedLbl->setObjectName("CustomizedLbl");
  CustomizedLbl->setWordWrap(true);
  QFont labelFont = CustomizedLbl->font();
  labelFont.setPixelSize(SPix(this, 12));
  CustomizedLbl->setFont(labelFont);
  customized->addWidget(CustomizedLbl);
  CustomizedPnl->hide();
  taskLayout->addWidget(CustomizedPnl);
  // The event's tags as chips, above the panes while there are any.
  TagsPnl = new QWidget(TaskTS);
  TagsPnl->setObjectName("TagsPnl");
  FTagsLayout = new QHBoxLayout(TagsPnl);
  FTagsLayout->setContentsMargins(SPix(this, 6), 0, SPix(this, 6), 0);
  FTagsLayout->setSpacing(SPix(this, 4));
  FTagsLayout->addStretch();
  TagsPnl->hide();
  taskLayout->addWidget(TagsPnl);

  auto* panes = new QHBoxLayout;
  Panel1 = new QScrollArea(TaskTS);
  Panel1->setObjectName("Panel1");
  Panel1->setWidgetResizable(true);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Panel1->setFocusPolicy(Qt::NoFocus);
  Panel1->setWidget(CreateLeftPane());
  Panel1->setFixedWidth(SPix(this, 360) + Panel1->verticalScrollBar()->sizeHint().width());
  panes->addWidget(Panel1);

  auto* notesPan = new QVBoxLayout;
  TagToolBarFrame1 = new TTagToolBarFrame(TaskTS);
  TagToolBarFrame1->setObjectName("TagToolBarFrame1");
  // Beside the fixed left pane of a small window the buttons that do not fit go to the
  // toolbar's overflow menu; the toolbar never pushes the notes over the left pane.
  TagToolBarFrame1->setMinimumWidth(0);
  TagToolBarFrame1->setSizePolicy(QSizePolicy::Ignored, TagToolBarFrame1->sizePolicy().verticalPolicy());
  SelectTagsAC = new QAction(this);
  SelectTagsAC->setObjectName("SelectTagsAC");
  SelectTagsAC->setIcon(NoteToolbarIcon(-SelectTagsText));
  connect(SelectTagsAC, &QAction::triggered, this, [this] { SelectTagsACExecute(); });
  TagToolBarFrame1->SelectTagsBtn->setDefaultAction(SelectTagsAC);
  TagToolBarFrame1->SetItemVisible(TagToolBarFrame1->SelectTagsBtn, true);
  notesPan->addWidget(TagToolBarFrame1);
  TitleEd = new TTagEditFrame(TaskTS);
  TitleEd->setObjectName("TitleEd");
  TitleEd->SetDB(&FDB);
  TitleEd->SetCapitalizeable(true);
  QFont titleFont = TitleEd->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
  TitleEd->setFont(titleFont);
  TitleEd->RichViewEdit->setFont(titleFont);
  // One line of the larger font: the frame is a single-line field at that height.
  TitleEd->setFixedHeight(QFontMetrics(titleFont).height() + 2 * SPix(this, 4) + 4);
  notesPan->addWidget(TitleEd);
  TextMem = new TTagEditFrame(TaskTS);
  TextMem->setObjectName("TextMem");
  TextMem->SetDB(&FDB);
  TextMem->SetIsNotesTEF(true);
  TextMem->SetCapitalizeable(true);
  TextMem->SetWantTabs(false);
  TextMem->setMinimumHeight(SPix(this, 120));
  notesPan->addWidget(TextMem, 1);
  AttachmFilesFrame1 = new TAttachmFrame2(TaskTS);
  AttachmFilesFrame1->SetShowEmpty(true);
  notesPan->addWidget(AttachmFilesFrame1);
  panes->addLayout(notesPan, 1);
  taskLayout->addLayout(panes, 1);

  MakeRelationPages(*AttachmTS, *ReferencesTS, AttachmFilesFrame2, LinksFrame1, [this] { UpdateTopButtons(); });
  PageControl1->SetActivePageDefault(TaskTS);
  PageControl1->Loaded();
  // The pages are chosen with the buttons of the top bar: the control shows no tabs and takes
  // no focus.
  PageControl1->SetNoTabs(true);
  PageControl1->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(PageControl1, 1);
  AttachmFilesFrame2->OnDataChange = [this] { FModified = true; };
  AttachmFilesFrame1->OnDataChange = [this] {
    if (!AttachmFilesFrame1->StoreInDB())
      FModified = true;
  };
  ShowAttachmentsFrame(this, Params::mCalendar);

  DeleteBtn = BarButton(this, "DeleteBtn");
  SaveAndNewBtn = BarButton(this, "SaveAndNewBtn");
  OKBtn = BarButton(this, "OKBtn");
  CancelBtn = BarButton(this, "CancelBtn");
  layout->addLayout(DialogLayout::ButtonRow({SaveAndNewBtn, OKBtn, CancelBtn}, DeleteBtn));
  SecondPan = new QWidget(this);
  SecondPan->setObjectName("SecondPan");
  auto* secondLayout = new QVBoxLayout(SecondPan);
  secondLayout->setContentsMargins(0, 0, 0, 0);
  SecondPan->hide();
  layout->addWidget(SecondPan, 1);
  FMainWidgets = {HomeBtn, AttachmentsBtn, RelatedBtn, PageControl1, DeleteBtn, SaveAndNewBtn, OKBtn, CancelBtn};
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });
  connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] { SaveAndNewBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });

  connect(HomeBtn, &QToolButton::clicked, this, [this] { ShowPage(TaskTS); });
  connect(AttachmentsBtn, &QToolButton::clicked, this,
          [this] { ShowPage(PageControl1->ActivePage() == AttachmTS ? TaskTS : AttachmTS); });
  connect(RelatedBtn, &QToolButton::clicked, this,
          [this] { ShowPage(PageControl1->ActivePage() == ReferencesTS ? TaskTS : ReferencesTS); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Cancel closes without the question.
    FModalResult = mrNo;
    close();
  });
  // A "#tag" typed into the title or the notes tags the event.
  for (TTagEditFrame* editor : {TitleEd, TextMem})
    connect(editor, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) {
      if (!FReadOnly && FTask)
        FTask->AddTag(tag);
    });
  for (TTagEditFrame* editor : {TitleEd, TextMem})
    connect(editor->RichViewEdit, &QTextEdit::textChanged, this, [this] {
      if (!FShowing)
        setWindowTitle(TitleEd->RichViewEdit->toPlainText().trimmed().isEmpty()
                         ? GetLangStr(EventText)
                         : TitleEd->RichViewEdit->toPlainText().trimmed());
    });
}

QWidget* TTaskDialog::CreateLeftPane()
{
  auto* pane = new QWidget;
  pane->setObjectName("LeftPane");
  auto* column = new QVBoxLayout(pane);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(SPix(this, 6));
  DateDTP = new TDayEdit(pane);
  DateDTP->setObjectName("DateDTP");
  TimeDTP = new TMyTimeCombo(pane);
  TimeDTP->setObjectName("TimeDTP");
  EndDateDTP = new TDayEdit(pane);
  EndDateDTP->setObjectName("EndDateDTP");
  EndTimeDTP = new TMyTimeCombo(pane);
  EndTimeDTP->setObjectName("EndTimeDTP");
  KeepDurationBtn = new QToolButton(pane);
  KeepDurationBtn->setObjectName("KeepDurationBtn");
  KeepDurationBtn->setCheckable(true);
  KeepDurationBtn->setText(QString(QChar(0x21D5)));
  DurationCB = new QComboBox(pane);
  DurationCB->setObjectName("DurationCB");
  AllDayCB = NewLangCheckBox(pane, "AllDayCB", /*lang*/ 887);
  grid->addWidget(NewLangLabel(pane, /*lang*/ 878, DateDTP), 0, 0);
  grid->addWidget(DateDTP, 0, 1);
  grid->addWidget(TimeDTP, 0, 2);
  KeepDurationPB = new TBracketBox(pane);
  KeepDurationPB->setObjectName("KeepDurationPB");
  grid->addWidget(KeepDurationPB, 0, 3, 2, 1);
  grid->addWidget(KeepDurationBtn, 0, 4, 2, 1);
  grid->addWidget(NewLangLabel(pane, /*lang*/ 879, EndDateDTP), 1, 0);
  grid->addWidget(EndDateDTP, 1, 1);
  grid->addWidget(EndTimeDTP, 1, 2);
  grid->addWidget(NewLangLabel(pane, /*lang*/ 839, DurationCB), 2, 0);
  grid->addWidget(DurationCB, 2, 1);
  grid->addWidget(AllDayCB, 2, 2, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  column->addLayout(grid);
  CreateFieldControls(column);
  CreateRepeatPanel(column);
  CreateReminderPanel(column);
  CreateParticipantPanel(column);
  CreateMoreOptions(column);
  column->addStretch();

  connect(DateDTP, &QDateEdit::dateChanged, this, [this] { DateDTPChange(); });
  TimeDTP->OnChange = [this] { TimeDTPChange(); };
  connect(EndDateDTP, &QDateEdit::dateChanged, this, [this] { EndDateDTPChange(); });
  EndTimeDTP->OnChange = [this] { EndTimeDTPChange(); };
  connect(DurationCB, &QComboBox::activated, this, [this](int index) { DurationCBChange(index); });
  connect(AllDayCB, &QCheckBox::clicked, this, [this](bool checked) { AllDayCBClick(checked); });
  connect(KeepDurationBtn, &QToolButton::clicked, this, [this] { KeepDurationBtnClick(); });
  return pane;
}

void TTaskDialog::FormShow(const TTaskDialogOpen& open)
{
  FShowing = true;
  FidTask = open.idTask;
  FDeleted = open.Deleted;
  FHistory = open.History;
  FInviteProcessing = open.Invitation;
  FRepeatEnabled = open.Series;
  FUndoStack = open.UndoStack;
  // The bounds the last editor of the run had, kept on the screen; the designed size before.
  KeptBounds.Apply(this, DesignedWidth, DesignedHeight);
  UpdateDTPFormat(this);
  FTimes.KeepDuration = KeepDurationOn;
  FTimes.OnStartDate = [this](bool resetRule) { StartDateMoved(resetRule); };
  FTimes.OnStartMoved = [this] { FixedRemindersFollowStart(); };
  FTimes.OnRebuildReminders = [this] { UpdateReminders(true, false); };
  FTimes.OnModified = [this] {
    if (!FShowing)
      FModified = true;
  };
  try
  {
    FCalendars = std::make_unique<TCalendarList>(FDB);
    FCalendars->LoadAccount(1);
    FCategories = std::make_unique<TCategoryList>(FDB);
    FTasks = std::make_unique<TTaskList>(FDB, FDeleted);
    FTasks->SetCalendars(FCalendars.get());
    if (FidTask != 0)
    {
      if (FHistory)
        FTasks->LoadHistory(static_cast<int32_t>(FidTask));
      else
        FTasks->Load(QString::number(FidTask));
    }
    // Only a new event may become a to-do, while the settings offer to-dos.
    NewItemCB->setVisible(FTasks->Count() == 0 && Params::IsItemEnabled(itToDo));
    QuickPrintTBI->setEnabled(FTasks->Count() > 0);
    if (FTasks->Count() > 0)
      LoadEvent();
    else
      LoadNewEvent(open);
    if (FUndoStack)
      FUndoStack->RegisterList(*FTasks);
    FTasks->OnTagsChange = [this](TZELKItem&) {
      if (!FShowing)
        FModified = true;
      UpdateTags();
    };
    FTask = FTasks->Items(0);
    if (!FRepeatInfo)
      FRepeatInfo = &FTask->GetRepeatInfo();
    if (!FTask->GetTitle().isEmpty())
      setWindowTitle(FTask->GetTitle());

    // The repeat panel: live in series mode, ticked for a series.
    {
      const QSignalBlocker blocker(ExpiresDTP);
      ExpiresDTP->setDate(Clock::Today());
    }
    RepeatCB->setEnabled(FRepeatEnabled);
    RepeatCB->setChecked(FTask->GetRepeating() == 1);
    if (FTask->GetRepeating() != 0 && FRepeatInfo == &FTask->GetRepeatInfo())
      FRepeatInfo->Load();
    FRuleReadOnly = FTask->GetRepeating() != 0 && FTask->RepeatRuleReadOnly();
    FRuleReplaced = false;
    // An occurrence's rule read alone is the fields' approximation: the series' kept rule
    // gives the days, so that a save writes the series on them again.
    if (FRuleReadOnly)
      FRepeatInfo->SetRuleText(FTask->GetSeriesRepeatRuleText());

    // An event without a start starts at the next ten-minute mark, for an hour.
    if (FTask->FStartTime.IsNone())
    {
      const TDateTime start = TEventTimes::NextTenMinuteStep(Clock::Now());
      FTask->FStartTime = start;
      FTask->FEndTime = start + 1.0 / 24;
    }
    FTimes.Load(FTask->FStartTime, FTask->FEndTime, FTask->GetAllDay());
    FFilled = true;
    ShowTimes();
    UpdateRepeatInfo();
    NeverOnAfterCBChange(false);

    TitleEd->SetText(FTask->GetTitleHTML());
    TextMem->SetText(FTask->GetTextHTML());
    LoadFields();
    UpdateTags();
    if (!FTask->GetIsStored())
      LoadDefaultReminder();
    if (FTask->GetidParent() != 0 && FTask->FRepeating != 2)
      LoadOccurrenceReminder();
    ReminderPan->setEnabled(!FDeleted);
    UpdateReminders(false, false);
    LoadParticipants();
    // The event templates; a new event that was given no texts takes the default one.
    TemplatePanelFrame1->Load(FDB, ttTask, FTask->GetStatusReadOnly() || FTask->GetNetworkReadOnly(),
                              !FTask->GetIsStored() && open.Subject.isEmpty() && open.Body.isEmpty());

    FHost.AddItemWindow(this, FTask->GetidItem());
    ReadOnlyCBClick();
    LinksFrame1->Load(FTask, QString(), false, false);
  }
  catch (const std::exception& error)
  {
    // The window stays usable with what was filled; the failure is told.
    LogAdd(QStringLiteral("Event editor: %1").arg(QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  FModified = false;
  FReminderModified = false;
  FRepeatModified = false;
  TitleEd->RichViewEdit->document()->setModified(false);
  TextMem->RichViewEdit->document()->setModified(false);
  UpdateTopButtons();
  TitleEd->RichViewEdit->setFocus();
  TitleEd->RichViewEdit->selectAll();
  FShowing = false;
  FTimes.Showing = false;
}

void TTaskDialog::LoadEvent()
{
  FTask = FTasks->Items(0);
  // An occurrence opened for its series gives way to its master, or, when the master was
  // changed on its own, is edited against the master's rule.
  if (FRepeatEnabled && FTask->GetRepeating() != 0 && FTask->GetidParent() != FTask->GetidItem())
  {
    FTasks->Load(QString::number(FTask->GetidParent()));
    if (FTasks->Count() == 2)
    {
      TTask* master = FTasks->Items(1);
      if (master->FRepeating != 1)
      {
        FStartTime = FTask->FStartTime;
        FEndTime = FTask->FEndTime;
        const double startOfDay = FTask->FStartTime.Value() - std::floor(FTask->FStartTime.Value());
        const double endDays = std::floor(FTask->FEndTime.Value()) - std::floor(FTask->FStartTime.Value());
        const double endOfDay = FTask->FEndTime.Value() - std::floor(FTask->FEndTime.Value());
        const TDateTime masterDay(std::floor(master->FStartTime.Value()));
        FTask->FStartTime = masterDay + startOfDay;
        FTask->FEndTime = masterDay + endDays + endOfDay;
        FTask->FRepeating = 1;
        FRepeatInfo = &master->GetRepeatInfo();
        FRepeatInfo->Load();
      }
      else
      {
        FTasks->Extract(0);
        FTasks->Items(0)->FCompletion = -1;
      }
    }
  }
  FTask = FTasks->Items(0);
}

void TTaskDialog::LoadNewEvent(const TTaskDialogOpen& open)
{
  TTask* event = FTasks->AddNew();
  FRepeatEnabled = true;
  if (FidTask != 0)
    event->SetidItem(FidTask);
  FidTask = event->GetidItem();
  event->FAllDay = open.AllDay;
  event->FStartTime = open.Start;
  event->FEndTime = open.End;
  if (open.idCalendar != 0)
    event->SetidCalendar(open.idCalendar);
  if (auto* toDo = dynamic_cast<TToDo*>(open.FromItem))
  {
    event->FStartTime = !toDo->FStartTime.IsNone() ? toDo->FStartTime : toDo->GetDueDate();
    event->FEndTime = !toDo->GetDueDate().IsNone() ? toDo->GetDueDate() : event->FStartTime + 1.0 / 24;
    event->SetLocation(toDo->FLocation);
  }
  if (!open.Subject.isEmpty())
    event->SetTitleHTML(open.Subject);
  if (!open.Body.isEmpty())
    event->SetTextHTML(open.Body);
  if (open.Attachments)
  {
    if (open.Attachments->Count() == 0)
      open.Attachments->Load(true);
    // Files kept in the vault are copied; links to files stay with their item.
    for (int i = 0; i < open.Attachments->Count(); ++i)
      if (TAttachment* attachment = open.Attachments->Get(i); !attachment->IsLinked())
        event->GetAttachments().AddNew()->Assign(*attachment, false);
  }
  // The item it is made from lends its tags.
  if (open.FromItem)
    event->SetTags(open.FromItem->GetTags());
  if (LastRepeatEndType)
    event->GetRepeatInfo().SetRepeatEndType(*LastRepeatEndType);
}

void TTaskDialog::LoadDefaultReminder()
{
  // The event's calendar (its list's default one for a new event) tells how long before; a
  // calendar without a default (no row, or none set) gives no reminder.
  const int32_t idCalendar = FTask->GetidCalendar();
  const int index = FCalendars->IndexOfItem(idCalendar);
  const int minutes =
    index >= 0 ? FCalendars->Items(index)->FReminderMinutesBefore
               : FDB.ReadFieldAsInteger(
                   QStringLiteral("select coalesce(max(Reminder),-1) from CalendarFullView where idCalendar=:P0"),
                   idCalendar);
  if (minutes < 0)
    return;
  TReminderList& reminders = FTask->GetReminders();
  TReminder* reminder = reminders.Count() > 0 ? reminders.Items(0) : reminders.AddNew();
  reminder->SetTime(TEventTimes::ReminderTime(FTimes.GetStartTime(), int64_t(minutes) * 60));
}

void TTaskDialog::LoadOccurrenceReminder()
{
  // The series' reminder is the master's own: a changed occurrence may hold another.
  TReminderList& reminders = FTask->GetReminders();
  const int64_t idMaster = FTask->GetidParent();
  TDateTime masterStart, masterShow;
  int64_t idReminder = 0;
  {
    TSQL& sql = FDB.PrepareReadSQL(QStringLiteral(
      "select first 1 StartTime,ShowTime,idReminder from TaskFullView where idTask=:P0 and ShowTime is not null "
      "order by ShowTime desc"));
    TStatementCloser closer(sql);
    sql.Params(0).SetAsInt64(idMaster);
    sql.ExecQuery();
    if (!sql.Eof())
    {
      masterStart = AsDateTime(sql.Fields(0));
      masterShow = AsDateTime(sql.Fields(1));
      idReminder = sql.Fields(2).AsInt64();
    }
  }
  if (idReminder == 0)
  {
    if (reminders.Count() > 0)
      reminders.Items(0)->SetTime(TDateTime());
    return;
  }
  TReminder* reminder = reminders.Count() > 0 ? reminders.Items(0) : reminders.AddNew();
  reminder->SetTime(
    TEventTimes::ReminderTime(FTimes.GetStartTime(), TEventTimes::SecondsBefore(masterStart, masterShow)));
  TSQL& sql = FDB.PrepareReadSQL(QStringLiteral(
    "select SoundType,SoundFile,MessageType,MessageText,RunProgram from ReminderEditView where idReminder=:P0"));
  TStatementCloser closer(sql);
  sql.Params(0).SetAsInt64(idReminder);
  sql.ExecQuery();
  if (sql.Eof())
    return;
  reminder->SetSoundType(static_cast<int8_t>(sql.Fields(0).AsInteger()));
  reminder->SetSoundFile(sql.Fields(1).AsString());
  reminder->SetMessageType(static_cast<int8_t>(sql.Fields(2).AsInteger()));
  reminder->SetMessageText(sql.Fields(3).AsString());
  reminder->SetRunProgram(sql.Fields(4).AsString());
}

void TTaskDialog::ReadOnlyCBClick()
{
  FReadOnly = FTask->GetNetworkReadOnly() || (ReadOnlyCB->isChecked() && !Access::MultiUser) || FHistory;
  // The more-options area stays open to take the read-only box off again.
  for (QWidget* child : Panel1->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != MoreOptBtn && child != MoreFieldsPan)
      child->setEnabled(!FReadOnly && !(FDeleted && (child == ReminderPan || child == ParticPan)));
  // The map button inside the location box follows the pane as its neighbours do: it stays
  // where Tab reaches it while the event can be changed.
  LocationBtn->setEnabled(!FReadOnly);
  for (QWidget* control : {static_cast<QWidget*>(PriorityCB), static_cast<QWidget*>(ExclusiveCB),
                           static_cast<QWidget*>(StatusCB), static_cast<QWidget*>(GoogleMeetCB)})
    control->setEnabled(!FReadOnly);
  GoogleMeetEd->setEnabled(!FReadOnly && GoogleMeetCB->isChecked());
  ReadOnlyCB->setEnabled(!FTask->GetNetworkReadOnly() && !FHistory);
  DeleteBtn->setEnabled(FTask->GetIsStored() && (!FReadOnly || FDeleted) && !FHistory);
  OKBtn->setEnabled(!FHistory);
  SaveAndNewBtn->setEnabled(SaveAndNewBtn->isEnabled() && !FHistory);
  UpdateAttachments(FReadOnly);
  LinksFrame1->SetReadOnly(FReadOnly);
  TitleEd->RichViewEdit->setReadOnly(FReadOnly);
  TextMem->RichViewEdit->setReadOnly(FReadOnly);
  TemplatePanelFrame1->setEnabled(!FReadOnly);
  SelectTagsAC->setEnabled(!FReadOnly);
  if (!FReadOnly)
    UpdateRepeatInfo();
}

void TTaskDialog::UpdateAttachments(bool readOnly)
{
  // A series shares its master's attachments: an occurrence shows those.
  if (FTask->GetIsStored() && FTask->GetidParent() != 0 && FTask->GetidParent() != FTask->GetidItem())
  {
    AttachmFilesFrame2->Load(FDB, FTask->GetidParent(), readOnly, false);
    AttachmFilesFrame1->Load(FDB, FTask->GetidParent(), readOnly, false);
    return;
  }
  AttachmFilesFrame2->Load(*FTask, readOnly, false);
  AttachmFilesFrame1->Load(*FTask, readOnly, false);
}

void TTaskDialog::ShowPage(TZELKTabSheet* page)
{
  PageControl1->SetActivePage(page);
  UpdateTopButtons();
}

void TTaskDialog::UpdateTopButtons()
{
  AttachmentsBtn->setVisible(AttachmFilesFrame2->isVisibleTo(AttachmTS) || !AttachmFilesFrame1->isVisibleTo(TaskTS));
  AttachmentsBtn->setText(AttachmFilesFrame2->Caption());
  RelatedBtn->setText(GetLangStr(RelatedText) +
                      (LinksFrame1->Count() > 0 ? QStringLiteral(" (%1)").arg(LinksFrame1->Count()) : QString()));
  HomeBtn->setText(GetLangStr(HomePageText));
  HomeBtn->setChecked(PageControl1->ActivePage() == TaskTS);
  AttachmentsBtn->setChecked(PageControl1->ActivePage() == AttachmTS);
  RelatedBtn->setChecked(PageControl1->ActivePage() == ReferencesTS);
}

void TTaskDialog::RememberBounds()
{
  // Kept while the window is shown normally and has room on the screen.
  if (FFilled && !FShowing)
    KeptBounds.Remember(this);
}

void TTaskDialog::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  RememberBounds();
}

void TTaskDialog::showEvent(QShowEvent* event)
{
  TAppWindowForm::showEvent(event);
  FitMinimumSize();
}

void TTaskDialog::FitMinimumSize()
{
  // Never narrower than the fixed left pane beside what the notes pane needs with the texts of
  // this language: at a large scale the designed minimum would let the notes cover the left
  // pane. Shown, the layout has its sizes already.
  setMinimumSize(QSize(SPix(this, MinimumWidth), SPix(this, MinimumHeight)).expandedTo(layout()->minimumSize()));
}

void TTaskDialog::moveEvent(QMoveEvent* event)
{
  TAppWindowForm::moveEvent(event);
  RememberBounds();
}

void TTaskDialog::closeEvent(QCloseEvent* event)
{
  // Hosting a to-do: its editor answers the close, with its own question.
  if (FSecondForm && SecondPan->isVisible() && !FClosingSaved)
  {
    // Its editor goes once it has closed, and takes this window along.
    FSecondForm->close();
    event->ignore();
    return;
  }
  // Yes saves as OK does; a save that cannot go through (a collision) keeps the window open.
  if (FClosingSaved)
  {
    TAppWindowForm::closeEvent(event);
    return;
  }
  if (CloseAsked(event, (FModalResult == mrNone || FModalResult == mrCancel) && Modified() && !FReadOnly,
                 GetLangStr(SaveChangesText), GetLangStr(QuestionCaption), [this] {
                   FClosingSaved = true;
                   const bool saved = OKBtnClick(this);
                   FClosingSaved = false;
                   return saved;
                 }))
    TAppWindowForm::closeEvent(event);
}

bool TTaskDialog::event(QEvent* event)
{
  // Before any button's accelerator: the quick keys of the fields come first.
  if (TakeQuickKey(*event, [this](const QKeyEvent& key) { return QuickKey(key); }))
    return true;
  return TAppWindowForm::event(event);
}

void TTaskDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape)
  {
    if (static_cast<TGPComboBox*>(LocationCB)->DroppedDown())
      return;
    FModalResult = mrCancel;
    close();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
  {
    // In the notes Enter is a line break and Ctrl+Enter saves; the related items' find field
    // keeps its Enter.
    const bool inNotes = TextMem->RichViewEdit->hasFocus();
    if ((!inNotes || (event->modifiers() & Qt::ControlModifier)) && !LinksFrame1->isAncestorOf(focusWidget()))
    {
      OKBtnClick(OKBtn);
      return;
    }
  }
  if (event->key() == Qt::Key_F7)
  {
    if (TitleEd->SpellCheck() && TextMem->SpellCheck())
      PromptMessageBox(GetLangStr(SpellCheckDoneText), GetLangStr(SpellingCaption), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier)
  {
    TextMem->FindExecute();
    return;
  }
  TAppWindowForm::keyPressEvent(event);
}

bool TTaskDialog::focusNextPrevChild(bool next)
{
  // Tab goes from the left pane's last control to the title, from the title to the notes and
  // from the notes to the first button that can take it; Shift+Tab back the same way.
  QWidget* focused = focusWidget();
  QWidget* lastLeft = LastLeftControl();
  QWidget* title = TitleEd->RichViewEdit;
  QWidget* notes = TextMem->RichViewEdit;
  QWidget* firstButton = nullptr;
  for (QPushButton* button : {DeleteBtn, SaveAndNewBtn, OKBtn, CancelBtn})
    if (!firstButton && button->isEnabled())
      firstButton = button;
  QWidget* target = nullptr;
  if (next && focused == lastLeft)
    target = title;
  else if (next && focused == title)
    target = notes;
  else if (next && focused == notes)
    target = firstButton;
  else if (!next && focused == notes)
    target = title;
  else if (!next && focused == title)
    target = lastLeft;
  else if (!next && focused == firstButton)
    target = notes;
  if (target && target->isEnabled())
  {
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return TAppWindowForm::focusNextPrevChild(next);
}

void TTaskDialog::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  const QString title = FTask ? FTask->GetTitle() : QString();
  setWindowTitle(title.isEmpty() ? GetLangStr(EventText) : title);
  {
    const QSignalBlocker blocker(NewItemCB);
    NewItemCB->clear();
    NewItemCB->addItem(GetLangStr(EventText));
    NewItemCB->addItem(GetLangStr(/*lang*/ 2221));
    NewItemCB->setCurrentIndex(FSecondForm && SecondPan->isVisible() ? 1 : 0);
  }
  for (TMyTimeCombo* combo : {TimeDTP, EndTimeDTP})
  {
    combo->SetHoursText(GetLangStr(/*lang*/ 902));
    combo->SetMinutesText(GetLangStr(/*lang*/ 903));
    combo->OKString = GetLangStr(OKText);
    combo->NowString = GetLangStr(/*lang*/ 63);
  }
  TitleEd->SetTextHint(GetLangStr(TitleHintText));
  TextMem->SetTextHint(GetLangStr(NotesHintText));
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  // A meeting's delete says what else it does: it answers the organizer's cancellation, or
  // offers to cancel the invitations.
  QString deleteCaption = GetLangStr(FDeleted ? RestoreText : DeleteText);
  bool meeting = true;
  if (!FDeleted && FTask && FTask->GetIsStored() && FTask->HasParticipantList() && FTask->GetOrganizerCancelled())
    deleteCaption = GetLangStr(OrganizerCancelledText);
  else if (!FDeleted && FTask && FTask->GetIsStored() && CheckTaskInvited(FTask, false))
    deleteCaption = GetLangStr(CancelMeetingText);
  else
    meeting = false;
  DeleteBtn->setText(deleteCaption);
  DeleteBtn->setMinimumWidth(
    meeting ? DeleteBtn->fontMetrics().horizontalAdvance(deleteCaption) + SPix(this, 20) : 0);
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  LinksFrame1->LanguageChanged();
  TemplatePanelFrame1->LanguageChanged();
  SelectTagsAC->setText(GetLangStr(SelectTagsText));
  SelectTagsAC->setToolTip(GetLangStr(SelectTagsText));
  RepeatAdvBtn->setToolTip(GetLangStr(/*lang*/ 1123));
  UpdateKeepDurationHint();
  UpdateTopButtons();
  if (isVisible())
    FitMinimumSize();
  if (FFilled)
  {
    ShowTimes();
    UpdateRepeatInfo();
    for (TReminderRow& row : FReminderRows)
      SetReminder(row);
  }
}

bool TaskRecDialog(bool& series)
{
  int choice = 0;
  if (!RBDialog2(GetLangStr(SeriesCaptionText), GetLangStr(SeriesQuestionText),
                 GetLangStr(ThisOccurrenceText) + u'\n' + GetLangStr(WholeSeriesText), false, choice))
    return false;
  series = choice % 100 == 1;
  return true;
}

namespace
{
// A new editor window shown in front.
TTaskDialog* ShowEditor(IModuleHost& host, const TTaskDialogOpen& open)
{
  auto* dialog = new TTaskDialog(host, open);
  dialog->Show();
  return dialog;
}
}

TTaskDialog* EditTask(IModuleHost& host, TUndoStack* undoStack, bool series, bool deleted, int32_t idCalendar,
                      int64_t idTask)
{
  if (idTask != 0)
    if (auto* open = qobject_cast<TTaskDialog*>(host.FindItemWindow(idTask)))
    {
      open->Show();
      return open;
    }
  TTaskDialogOpen open;
  open.idTask = idTask;
  open.Series = series;
  open.Deleted = deleted;
  open.idCalendar = idCalendar;
  open.UndoStack = undoStack;
  return ShowEditor(host, open);
}

TTaskDialog* EditTask(IModuleHost& host, TTask& event, TUndoStack* undoStack, bool deleted)
{
  bool series = true;
  if (event.GetRepeating() >= 1 && !TaskRecDialog(series))
    return nullptr;
  return EditTask(host, undoStack, series, deleted, 0, event.GetidItem());
}

TTaskDialog* NewTask(IModuleHost& host, bool allDay, int32_t idCalendar, TUndoStack* undoStack, TDateTime end,
                     TDateTime start)
{
  TTaskDialogOpen open;
  open.AllDay = allDay;
  open.idCalendar = idCalendar;
  open.UndoStack = undoStack;
  open.Start = start;
  open.End = end;
  return ShowEditor(host, open);
}

bool TaskFromOther(IModuleHost& host, const QString& subject, const QString& body, TAttachmentList* attachments,
                   bool saveAtOnce, TZELKItem* source)
{
  TTaskDialogOpen open;
  open.Subject = subject;
  open.Body = body;
  open.Attachments = attachments;
  open.FromItem = source;
  auto* dialog = new TTaskDialog(host, open);
  dialog->SaveAndNewBtn->setEnabled(false);
  if (!saveAtOnce)
  {
    dialog->Show();
    return true;
  }
  // Stored as loaded, the window never shown; saving closes it, which may already free it.
  const QPointer<TTaskDialog> guard(dialog);
  dialog->FModalResult = TAppWindowForm::mrOk;
  const bool stored = dialog->OKBtnClick(nullptr);
  delete guard.data();
  return stored;
}

bool EditTaskModal(IModuleHost& host, const TTaskDialogOpen& open)
{
  auto* dialog = new TTaskDialog(host, open);
  dialog->SaveAndNewBtn->setEnabled(false);
  // The result is left behind as the window frees itself.
  TAppWindowForm::TModalResult result = TAppWindowForm::mrNone;
  dialog->FResultSink = &result;
  dialog->ShowAndWait();
  return result == TAppWindowForm::mrOk;
}

bool EditTaskModal(IModuleHost& host, TTask& event, bool deleted)
{
  bool series = true;
  if (event.GetRepeating() >= 1 && !TaskRecDialog(series))
    return false;
  TTaskDialogOpen open;
  open.idTask = event.GetidItem();
  open.Series = series;
  open.Deleted = deleted;
  return EditTaskModal(host, open);
}

// ---------------------------------------------------------------------------------------------
// Hosting a to-do editor

void TTaskDialog::QuickPrintTBIClick()
{
  // Print style 4: the one-event layout.
  FHost.QuickPrint(Params::mCalendar, QString::number(FidTask), QStringLiteral("4"), itTask);
}

void TTaskDialog::NewItemCBChange(int index)
{
  const QSignalBlocker blocker(NewItemCB);
  NewItemCB->setCurrentIndex(index);
  if (index == 1 && !SecondPan->isVisible())
  {
    // A fresh to-do editor from what the event holds now.
    TToDoDialogOpen open;
    open.Subject = TitleEd->GetText();
    open.Body = TextMem->GetText();
    open.Start = FTimes.GetStartTime();
    // An all-day event's stored end is the midnight after its last day, the to-do's due day.
    open.End = FTimes.AllDay ? FTimes.GetEndTime() - 1 : FTimes.GetEndTime();
    open.Attachments = &FTask->GetAttachments();
    open.UndoStack = FUndoStack;
    HostEditor(this, SecondPan, FSecondForm, FClosingSaved, [&] { return new TToDoDialog(FHost, open); });
    FSecondForm->NewItemCB->hide();
    FSecondForm->QuickPrintTBI->hide();
    FSecondForm->ToDo().SetTags(FTask->GetTags());
    for (QWidget* widget : FMainWidgets)
      widget->hide();
    SecondPan->show();
    FSecondForm->show();
    setWindowTitle(GetLangStr(/*lang*/ 2221));
    FSecondForm->TitleEd->RichViewEdit->setFocus();
    return;
  }
  if (index == 0 && SecondPan->isVisible() && FSecondForm)
  {
    // The to-do's title, notes, dates, attachments and tags come back to the event.
    TToDoDialog* toDo = FSecondForm;
    TitleEd->SetText(toDo->TitleEd->GetText());
    TextMem->SetText(toDo->TextMem->GetText());
    const TDateTime start = toDo->DateDTP->Checked() ? TDateTime::FromQDate(toDo->DateDTP->date()) : TDateTime();
    TToDo& carried = toDo->ToDo();
    CarryAttachments(FTask->GetAttachments(), carried.GetAttachments());
    FTask->SetTags(carried.GetTags());
    const bool allDay = (toDo->TimeDTP->IsNone() || !toDo->DateDTP->Checked()) &&
                        (toDo->EndTimeDTP->IsNone() || !toDo->EndDateDTP->Checked());
    const TDateTime dueDay = toDo->EndDateDTP->Checked() ? TDateTime::FromQDate(toDo->EndDateDTP->date()) : start;
    const TDateTime first = start.IsNone() ? dueDay : start;
    const TDateTime startAt =
      first.IsNone()
        ? FTimes.GetStartTime()
        : TEventTimes::DayAt(first.ToQDate(),
                             allDay || toDo->TimeDTP->IsNone() ? 0 : TEventTimes::MSecOfDay(toDo->TimeDTP->Time()));
    TDateTime endAt = dueDay.IsNone()
                        ? startAt
                        : TEventTimes::DayAt(dueDay.ToQDate(), allDay || toDo->EndTimeDTP->IsNone()
                                                                 ? 0
                                                                 : TEventTimes::MSecOfDay(toDo->EndTimeDTP->Time()));
    if (allDay)
      endAt = endAt + 1;
    FSecondForm = nullptr;
    SecondPan->hide();
    for (QWidget* widget : FMainWidgets)
      widget->show();
    delete toDo;
    FTimes.Load(startAt, endAt, allDay);
    ShowTimes();
    UpdateAttachments(FReadOnly);
    UpdateTags();
    FModified = true;
    setWindowTitle(TitleEd->RichViewEdit->toPlainText().trimmed().isEmpty()
                     ? GetLangStr(EventText)
                     : TitleEd->RichViewEdit->toPlainText().trimmed());
    TitleEd->RichViewEdit->setFocus();
  }
}
