/*
 * Shows one to-do in a window, lets the user edit it, and writes it back to the database in a
 * single transaction. The constructor builds the controls, FormShow loads the to-do into them over
 * a connection of the window's own, and OKBtnClick moves the values back and stores them. FToDo
 * points into the list FToDos, and FShowing marks the time of loading, in which changed controls
 * do not count as edits. The same window can host an event editor in SecondPan, and
 * NewItemCBChange carries the content across in both directions. Closing goes through closeEvent,
 * which decides from FModalResult, FClosingSaved and Modified() whether to ask about unsaved
 * edits. The free functions at the end open the window for the rest of the program.
 */
#include "app/calendar/ToDoDialog.h"

#include "app/calendar/AssigneeFrame2.h"
#include "app/calendar/LocationBox.h"
#include "app/calendar/ParticipantsBox.h"
#include "app/calendar/EditorPages.h"
#include "app/calendar/HostedEditor.h"
#include "app/calendar/ItemTagChips.h"
#include "app/calendar/QuickKeys.h"
#include "app/calendar/TaskDialog.h"
#include "app/shell/ModuleHost.h"
#include "controls/ACEdit.h"
#include "controls/CheckDateEdit.h"
#include "controls/MyTimeCombo.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/ui/TreeForm.h"
#include "foundation/db/RowInUse.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/RBDialog2.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/items/Attachment.h"
#include "model/items/ItemURL.h"
#include "model/items/UndoStack.h"
#include "model/types/Category.h"
#include "model/types/Reminder.h"
#include "model/types/RepeatInfo.h"
#include "model/types/Participant.h"
#include "model/types/Task.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "platform/firebird/FbError.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/attachments/AttachmentFrames.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/dialogs/TemplatePanelFrame.h"
#include "relations/links/LinksFrame.h"
#include "services/sendmail/MeetingInvites.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>

#include <optional>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
// Numbers of language texts, looked up with GetLangStr. SetTag is given them negated.
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int DeleteText = /*lang*/ 13;
constexpr int SaveAndNewText = /*lang*/ 48;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int RestoreText = /*lang*/ 180;
constexpr int EventText = /*lang*/ 2220;
constexpr int ToDoText = /*lang*/ 2221;
constexpr int NotesHintText = /*lang*/ 926;
constexpr int TitleHintText = /*lang*/ 1983;
constexpr int OrganizerCancelledText = /*lang*/ 6195;
constexpr int CancelMeetingText = /*lang*/ 949;
constexpr int SaveChangesText = /*lang*/ 17140;
constexpr int DeleteForGoodText = /*lang*/ 17141;
constexpr int RowInUseText = /*lang*/ 17142;
constexpr int FieldsPageText = /*lang*/ 16971;
constexpr int RelatedText = /*lang*/ 243;
constexpr int AttachmentsText = /*lang*/ 2300;
constexpr int SeriesCaption = /*lang*/ 81;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int MovedSeriesText = /*lang*/ 919;
constexpr int MovedSeriesChoicesText = /*lang*/ 920;
constexpr int ShortMonthText = /*lang*/ 1821;
constexpr int CompletionText = /*lang*/ 1927;
constexpr int CategoryKeyText = /*lang*/ 877;
constexpr int LocationKeyText = /*lang*/ 1974;
constexpr int NoPriorityText = /*lang*/ 861;
constexpr int SpellingCaption = /*lang*/ 720;
constexpr int SpellCheckDoneText = /*lang*/ 733;
// The designed client size of the first editor of a run.
constexpr int DesignedWidth = 760;
constexpr int DesignedHeight = 600;
// Unscaled, as the designed size is: the constructor passes both through SPix before it sets them
// as the smallest window size.
constexpr int MinimumWidth = 560;
constexpr int MinimumHeight = 420;

// A page button of the top bar; reached with Tab, so that the pages are chosen without the
// mouse too.
QToolButton* PageButton(QWidget* parent, const char* name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

QPushButton* BarButton(QWidget* parent, const char* name)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  // With autoDefault, Enter presses the button that has the focus. Without it the key would pass
  // on to keyPressEvent, which clicks OK, so Enter on a focused Cancel would save.
  button->setAutoDefault(true);
  return button;
}

}  // namespace

// The order matters: FormShow fills the controls that CreateControls makes, and LanguageChanged
// picks captions from the to-do that FormShow loaded, such as the window title and the text of the
// delete button.
TToDoDialog::TToDoDialog(IModuleHost& host, const TToDoDialogOpen& open, const QLocale& locale)
  : TAppWindowForm(nullptr), FHost(host), FLocale(locale)
{
  // The window destroys itself once closed, so whoever opens it must not use its pointer after
  // that. A modal caller gets its answer through FResultSink instead.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("ToDoDialog");
  setMinimumSize(SPix(this, MinimumWidth), SPix(this, MinimumHeight));
  CreateControls();
  FormShow(open);
  LanguageChanged();
}

TToDoDialog::~TToDoDialog()
{
  // A hosted event editor goes first, while this window still stands.
  if (FSecondForm)
  {
    // Cut off first, so that no signal sent while the hosted editor is destroyed reaches this
    // half-destroyed window.
    disconnect(FSecondForm, nullptr, this, nullptr);
    delete FSecondForm;
    FSecondForm = nullptr;
  }
  FHost.DeleteItemWindow(this);
  // The sink is a variable of the waiting caller. It is written here because the window no longer
  // exists when that caller goes on.
  if (FResultSink)
    *FResultSink = FModalResult;
  if (FTreeForm)
    FTreeForm->close();
  // The frames were loaded from the to-do or the connection, so they finish while both still
  // exist. The lists and the connection are reset further down.
  AttachmFilesFrame2->Done();
  AttachmFilesFrame1->Done();
  AssigneeFrame2->Done();
  TemplatePanelFrame1->Done();
  LinksFrame1->Done();
  KeptBounds.RememberMaximized(this);
  FreeReminderRows();
  // What the next editor needs is read out first. That editor opens as the very last step, when
  // this window's lists and connection are gone.
  const int32_t idList = FidList;
  const int64_t idParent = FidParent;
  TUndoStack* undoStack = FUndoStack;
  IModuleHost& host = FHost;
  const bool needNew = FNeedNew;
  // The lists go before the connection they read through.
  FFields.reset();
  FToDos.reset();
  FLists.reset();
  FCategories.reset();
  FDB.reset();
  // Save and New ends here: the next to-do opens in the same list and under the same parent. The
  // index -1 asks for no place, since LoadNewToDo acts only on 0 and above or below -1.
  if (needNew)
    EditToDo(host, idList, undoStack, -1, idParent);
}

// The item's own id comes first. Before loading, and after a delete has set FToDo to null, the id
// kept in FidToDo answers.
int64_t TToDoDialog::ToDoId() const
{
  return FToDo ? FToDo->GetidItem() : FidToDo;
}

// Title and notes report edits through the modified flag of their text documents, the other
// controls through the window's own flags. FormShow and a successful save clear both kinds
// together; clearing only one would bring the close question back.
bool TToDoDialog::Modified() const
{
  return FModified || FReminderModified || FFieldsChanged || FFieldsMoved ||
         TitleEd->RichViewEdit->document()->isModified() || TextMem->RichViewEdit->document()->isModified();
}

// Builds the widgets and their connections without touching any to-do. Handlers made here can run
// while FormShow fills the controls, which is why several of them test FShowing.
void TToDoDialog::CreateControls()
{
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The kind switch at the left of the top bar, over the to-do and a hosted event alike.
  auto* kindBar = new QHBoxLayout;
  kindBar->setContentsMargins(SPix(this, 9), SPix(this, 6), SPix(this, 9), 0);
  NewItemCB = new QComboBox(this);
  NewItemCB->setObjectName("NewItemCB");
  kindBar->addWidget(NewItemCB);
  kindBar->addSpacing(SPix(this, 15));
  QuickPrintTBI = MakeQuickPrintButton(this);
  kindBar->addWidget(QuickPrintTBI);
  connect(QuickPrintTBI, &QToolButton::clicked, this, [this] { QuickPrintTBIClick(); });
  kindBar->addStretch();
  outer->addLayout(kindBar);
  MainPan = new QWidget(this);
  MainPan->setObjectName("MainPan");
  outer->addWidget(MainPan, 1);
  SecondPan = new QWidget(this);
  SecondPan->setObjectName("SecondPan");
  auto* secondLayout = new QVBoxLayout(SecondPan);
  secondLayout->setContentsMargins(0, 0, 0, 0);
  // Whether this panel is visible tells if an event is being hosted: closing, the quick keys,
  // Ctrl+Enter and AddTag test it together with FSecondForm.
  SecondPan->hide();
  outer->addWidget(SecondPan, 1);
  // Qt sends activated only for a choice made by the user, so setting the index from code does not
  // start a switch between to-do and event.
  connect(NewItemCB, &QComboBox::activated, this, [this](int index) { NewItemCBChange(index); });
  auto* layout = new QVBoxLayout(MainPan);
  auto* topPan = new QHBoxLayout;
  TemplatePanelFrame1 = new TTemplatePanelFrame(MainPan);
  TemplatePanelFrame1->setObjectName("TemplatePanelFrame1");
  connect(TemplatePanelFrame1, &TTemplatePanelFrame::SaveClicked, this, [this] { TemplatePanelFrame1->SaveAs(); });
  topPan->addWidget(TemplatePanelFrame1);
  topPan->addStretch();
  AssignBtn = new QToolButton(MainPan);
  AssignBtn->setObjectName("AssignBtn");
  AssignBtn->setAutoRaise(true);
  SetTag(AssignBtn, -/*lang*/ 1984);
  AssignBtn->setVisible(Params::IsItemEnabled(itContact));
  topPan->addWidget(AssignBtn);
  HomeBtn = PageButton(MainPan, "HomeBtn");
  AttachmentsBtn = PageButton(MainPan, "AttachmentsBtn");
  RelatedBtn = PageButton(MainPan, "RelatedBtn");
  CustomBtn = PageButton(MainPan, "CustomBtn");
  for (QToolButton* button : {HomeBtn, AttachmentsBtn, RelatedBtn, CustomBtn})
    topPan->addWidget(button);
  layout->addLayout(topPan);

  PageControl1 = new TZELKPageControl(MainPan);
  PageControl1->setObjectName("PageControl1");
  PageControl1->SetShowCardFrame(false);
  PageControl1->SetColor(QColorToColor(palette().color(QPalette::Window)));
  ToDoTS = new TZELKTabSheet(PageControl1);
  UserFieldsTS = new TZELKTabSheet(PageControl1);
  AttachmTS = new TZELKTabSheet(PageControl1);
  ReferencesTS = new TZELKTabSheet(PageControl1);
  for (TZELKTabSheet* sheet : {ToDoTS, UserFieldsTS, AttachmTS, ReferencesTS})
    sheet->SetColor(PageControl1->Color());
  SetTag(UserFieldsTS, -FieldsPageText);
  SetTag(AttachmTS, -AttachmentsText);
  SetTag(ReferencesTS, -RelatedText);
  auto* toDoLayout = new QVBoxLayout(ToDoTS);
  toDoLayout->setContentsMargins(0, 0, 0, 0);

  CustomizedPnl = new QWidget(MainPan);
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
  toDoLayout->addWidget(CustomizedPnl);
  TagsPnl = new QWidget(ToDoTS);
  TagsPnl->setObjectName("TagsPnl");
  FTagsLayout = new QHBoxLayout(TagsPnl);
  FTagsLayout->setContentsMargins(SPix(this, 6), 0, SPix(this, 6), 0);
  FTagsLayout->setSpacing(SPix(this, 4));
  FTagsLayout->addStretch();
  TagsPnl->hide();
  toDoLayout->addWidget(TagsPnl);

  auto* panes = new QHBoxLayout;
  Panel1 = new QScrollArea(MainPan);
  Panel1->setObjectName("Panel1");
  Panel1->setWidgetResizable(true);
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Panel1->setFocusPolicy(Qt::NoFocus);
  Panel1->setWidget(CreateLeftPane());
  // The width of the scroll bar is added to the 330 scaled pixels of the pane, so the fields are
  // not squeezed when the bar appears. The horizontal bar is switched off and could not make up
  // for it.
  Panel1->setFixedWidth(SPix(this, 330) + Panel1->verticalScrollBar()->sizeHint().width());
  panes->addWidget(Panel1);

  auto* notesPan = new QVBoxLayout;
  TitleEd = new TTagEditFrame(MainPan);
  TitleEd->setObjectName("TitleEd");
  TitleEd->SetCapitalizeable(true);
  QFont titleFont = TitleEd->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
  TitleEd->setFont(titleFont);
  TitleEd->RichViewEdit->setFont(titleFont);
  // Room for a single line: the font's height, 4 scaled pixels above and below, and 4 more. A font
  // 20 pixels high gives 20 + 8 + 4 = 32 at normal scale.
  TitleEd->setFixedHeight(QFontMetrics(titleFont).height() + 2 * SPix(this, 4) + 4);
  notesPan->addWidget(TitleEd);
  TextMem = new TTagEditFrame(MainPan);
  TextMem->setObjectName("TextMem");
  TextMem->SetIsNotesTEF(true);
  TextMem->SetCapitalizeable(true);
  TextMem->SetWantTabs(false);
  TextMem->setMinimumHeight(SPix(this, 100));
  notesPan->addWidget(TextMem, 1);
  AssigneeFrame2 = new TAssigneeFrame2(MainPan);
  notesPan->addWidget(AssigneeFrame2);
  AttachmFilesFrame1 = new TAttachmFrame2(MainPan);
  AttachmFilesFrame1->SetShowEmpty(true);
  notesPan->addWidget(AttachmFilesFrame1);
  panes->addLayout(notesPan, 1);
  toDoLayout->addLayout(panes, 1);
  CreateFieldsPage();
  MakeRelationPages(*AttachmTS, *ReferencesTS, AttachmFilesFrame2, LinksFrame1, [this] { UpdateTopButtons(); });
  PageControl1->SetActivePageDefault(ToDoTS);
  PageControl1->Loaded();
  // The pages are chosen with the buttons of the top bar: the control shows no tabs.
  PageControl1->SetNoTabs(true);
  PageControl1->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(PageControl1, 1);
  connect(HomeBtn, &QToolButton::clicked, this, [this] { ShowPage(ToDoTS); });
  // A page's button shows it, or the to-do again when it shows already.
  for (const auto& [button, page] :
       {std::pair{CustomBtn, UserFieldsTS}, std::pair{AttachmentsBtn, AttachmTS}, std::pair{RelatedBtn, ReferencesTS}})
    connect(button, &QToolButton::clicked, this,
            [this, page = page] { ShowPage(PageControl1->ActivePage() == page ? ToDoTS : page); });
  ShowAttachmentsFrame(this, Params::mToDo);

  DeleteBtn = BarButton(MainPan, "DeleteBtn");
  SaveAndNewBtn = BarButton(MainPan, "SaveAndNewBtn");
  OKBtn = BarButton(MainPan, "OKBtn");
  CancelBtn = BarButton(MainPan, "CancelBtn");
  layout->addLayout(DialogLayout::ButtonRow({SaveAndNewBtn, OKBtn, CancelBtn}, DeleteBtn));
  // The result is set before saving and closing, because closeEvent asks its question only at
  // mrNone or mrCancel. A failed save sets it back to mrNone, so that a later close asks again.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    FModalResult = mrOk;
    if (OKBtnClick())
      close();
    else
      FModalResult = mrNone;
  });
  connect(SaveAndNewBtn, &QPushButton::clicked, this, [this] { SaveAndNewBtnClick(); });
  // Ctrl+Enter saves from any field, also one that takes Enter itself (a custom field's text):
  // a shortcut of the window comes before the field's own keys.
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] {
      // The keys follow what is on screen: while an event is hosted, its own OK button is pressed
      // and the hidden to-do is not saved.
      if (FSecondForm && SecondPan->isVisible())
        FSecondForm->OKBtn->click();
      else if (OKBtn->isEnabled())
        OKBtn->click();
    });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Cancel closes without the question.
    FModalResult = mrNo;
    close();
  });

  // Shared by the frames that report changes. While FormShow is loading them the report is not an
  // edit of the user and is ignored.
  const auto changed = [this] {
    if (!FShowing)
      FModified = true;
  };
  AssigneeFrame2->OnDataChange = changed;
  // The chips hide while there are none: the first assignee is chosen from the top bar.
  connect(AssignBtn, &QToolButton::clicked, this, [this] { AssigneeFrame2->AddBtnClick(); });
  AttachmFilesFrame2->OnDataChange = changed;
  AttachmFilesFrame1->OnDataChange = [this] {
    // A change in this frame counts as an unsaved edit only while its StoreInDB is off and the
    // window is not loading.
    if (!AttachmFilesFrame1->StoreInDB() && !FShowing)
      FModified = true;
  };
  // A "#tag" typed into the title or the notes tags the to-do and the to-dos loaded with it.
  for (TTagEditFrame* editor : {TitleEd, TextMem})
    connect(editor, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& tag) {
      if (!FReadOnly && FToDos)
        FToDos->AddTag(tag, QString());
    });
  // The page buttons come before the title, and the custom page's commands and grid after its
  // button: Shift+Tab from the title reaches them, whichever page shows.
  const QList<QWidget*> pages{HomeBtn,     AttachmentsBtn, RelatedBtn,   CustomBtn,
                              AddFieldBtn, EditFieldsBtn,  UserFieldsSG, TitleEd->RichViewEdit};
  // Qt links two widgets at a time, so the pairs must be set from first to last, each starting
  // where the one before ended. The eight widgets take seven calls, hence the start at 1.
  for (int i = 1; i < pages.size(); ++i)
    setTabOrder(pages[i - 1], pages[i]);
  // Tab goes from the title to the start, as a to-do is typed, then down the left pane and on
  // to the notes.
  const QList<QWidget*> chain{TitleEd->RichViewEdit,
                              DateDTP,
                              DateClearBtn,
                              TimeDTP,
                              TimeClearBtn,
                              EndDateDTP,
                              EndDateClearBtn,
                              EndTimeDTP,
                              EndTimeClearBtn,
                              ShowInSchCB,
                              FloatingCB,
                              CompletionCB,
                              CategoryCB,
                              PriorityCB,
                              LocationBox->LocationCB,
                              LocationBox->LocationBtn,
                              RepeatCB,
                              RepeatEd,
                              RepeatTypeCB,
                              RepeatAdvBtn,
                              NeverOnAfterCB,
                              ExpiresDTP,
                              OccurEd,
                              ReminderCB,
                              ReminderAddBtn,
                              ParticBox->ParticEd,
                              ParticBox->ParticBtn,
                              MoreOptBtn,
                              ListCB,
                              ParentBtn,
                              StatusCB,
                              ReadOnlyCB,
                              TextMem->RichViewEdit};
  // This chain begins with the title, where the list above ends, so the two join into one tab
  // order running from the page buttons to the notes.
  for (int i = 1; i < chain.size(); ++i)
    setTabOrder(chain[i - 1], chain[i]);
  // A control of the left pane reached by its letter scrolls into view, as one reached by Tab.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // Qt passes a null widget when the focus leaves the application. Widgets outside the left pane
    // are passed over, since the signal reports focus changes of the whole program.
    if (now && Panel1->widget()->isAncestorOf(now))
      Panel1->ensureWidgetVisible(now);
  });
  // The window's caption follows the title as it is typed and falls back to the general to-do text
  // when only blanks are left. FormShow sets the caption itself, so loading is skipped.
  connect(TitleEd->RichViewEdit, &QTextEdit::textChanged, this, [this] {
    if (!FShowing)
    {
      const QString title = TitleEd->RichViewEdit->toPlainText().trimmed();
      setWindowTitle(title.isEmpty() ? GetLangStr(ToDoText) : title);
    }
  });
}

// Opens the connection, loads or creates the to-do, then fills the controls from it. An exception
// is logged and shown, after which the steps below the try still run, so FShowing is turned off
// again and the edit flags are cleared in either case.
void TToDoDialog::FormShow(const TToDoDialogOpen& open)
{
  FShowing = true;
  FidToDo = open.idToDo;
  FidList = open.idList;
  FidParent = open.idParent;
  FNewIndex = open.NewIndex;
  FDeleted = open.Deleted;
  FHistory = open.History;
  FInviteProcessing = open.Invitation;
  FUndoStack = open.UndoStack;
  // Applied while FShowing is on, so the move and resize events this causes are not remembered as
  // the user's choice.
  KeptBounds.Apply(this, DesignedWidth, DesignedHeight);
  try
  {
    // A connection of the window's own: its writes wait a bounded time for a row another
    // connection holds, and report it rather than freeze the window.
    FDB = CreateDB(FHost.DB());
    for (int idTR : {1, 2})
    {
      // Done for both write transactions. A wait already in the list is removed first, so that the
      // option stands once, next to its lock_timeout, which Firebird counts in seconds.
      QStringList& options = FDB->GetWriteTR(idTR).Params;
      options.removeAll(QStringLiteral("wait"));
      options << QStringLiteral("wait") << QStringLiteral("lock_timeout=%1").arg(LockTimeout);
    }
    TitleEd->SetDB(FDB.get());
    TextMem->SetDB(FDB.get());
    FCategories = std::make_unique<TCategoryList>(*FDB);
    FToDos = std::make_unique<TToDoList>(*FDB, FDeleted);
    // With History set, the id is handed to LoadHistory instead of Load. An id of 0 loads nothing
    // and leads to a new to-do.
    if (FidToDo != 0)
    {
      if (FHistory)
        FToDos->LoadHistory(static_cast<int32_t>(FidToDo));
      else
        FToDos->Load(QString::number(FidToDo));
    }
    // Only a new to-do may become an event.
    NewItemCB->setEnabled(FToDos->Count() == 0);
    NewItemCB->setVisible(FToDos->Count() == 0 && Params::IsItemEnabled(itTask));
    QuickPrintTBI->setEnabled(FToDos->Count() > 0);
    // Reached for id 0, but also when an id was given and nothing was found under it.
    if (FToDos->Count() == 0)
      LoadNewToDo(open);
    if (FUndoStack)
      FUndoStack->RegisterList(*FToDos);
    // The edited to-do must be the first item. LoadNewToDo keeps to this by adding the new to-do
    // before it loads the parent into the same list.
    FToDo = FToDos->Items(0);
    // The children join the list that OKBtnClick stores as a whole.
    FToDos->LoadChilds(FToDo->GetidItem(), 0, true);
    // A changed tag on any item of the list makes the window modified, but the chips show only the
    // edited to-do's tags and are redrawn for it alone.
    FToDos->OnTagsChange = [this](TZELKItem& item) {
      if (!FShowing)
        FModified = true;
      if (&item == FToDo)
        UpdateTags();
    };
    if (!FToDo->GetTitle().isEmpty())
      setWindowTitle(FToDo->GetTitle());
    if (FToDo->IsRepeating())
    {
      FToDo->GetRepeatInfo().Load();
      // Kept apart from the rule itself, which follows the dates on screen. AskSeriesChoice needs
      // the day as it was stored to tell whether the to-do was moved; without a rule this stays
      // unset and no question comes.
      FStoredRuleStart = FToDo->GetRepeatInfo().GetStartDate();
    }
    RepeatCB->setChecked(FToDo->IsRepeating());
    TitleEd->SetText(FToDo->GetTitleHTML());
    TextMem->SetText(FToDo->GetTextHTML());
    LoadStatusCB();
    LoadDates(open);
    {
      const QSignalBlocker readOnly(ReadOnlyCB);
      ReadOnlyCB->setChecked(FToDo->GetStatusReadOnly());
    }
    {
      const QSignalBlocker priority(PriorityCB);
      // The box lists the highest priority first: 3 goes to index 0, and 0 to index 3. Values
      // outside 0 to 3 show as the nearest end. TakeValues turns the index back with the same
      // subtraction.
      PriorityCB->setCurrentIndex(std::clamp(3 - FToDo->FPriority, 0, 3));
    }
    {
      const QSignalBlocker completion(CompletionCB);
      // A negative completion means that none is set and shows a text in place of a number; 40
      // shows as 40%.
      CompletionCB->setEditText(FToDo->FCompletion < 0 ? GetLangStr(/*lang*/ 899)
                                                       : QStringLiteral("%1%").arg(FToDo->FCompletion));
    }
    LoadCategoryCB();
    LocationBox->Load(FToDo->FLocation);
    {
      const QSignalBlocker reminder(ReminderCB);
      // The first reminder decides: a to-do whose first reminder has no time opens with the box
      // unticked.
      ReminderCB->setChecked(FToDo->GetReminders().Count() > 0 && !FToDo->GetReminders().Items(0)->GetTime().IsNone());
    }
    StartTimeCBClick();
    EndTimeCBClick();
    {
      const QSignalBlocker floating(FloatingCB);
      FloatingCB->setChecked(FToDo->GetFloating());
    }
    UpdateReminders(true);
    AssigneeFrame2->Load(FToDo, false);
    // The user's own answers as loaded. OKBtnClick hands them to Ask and reads them afresh after
    // each store.
    FMyPartStatuses = TMeetingSave::MyStatuses(*FDB, *FToDo);
    TMeetingSave(*FDB, *FToDo, *FExclParticipants).LoadPendingCancellations(FCancellationsOwed);
    ParticBox->UpdateParticipants();
    {
      const QSignalBlocker expires(ExpiresDTP);
      ExpiresDTP->setDate(Clock::Today());
    }
    FExpiresSet = true;
    FIgnoreRepeatChanges = false;
    UpdateRepeatInfo();
    ReminderCBClick();
    ReminderPan->setEnabled(!FDeleted);
    LoadListCB();
    // From here on the to-do's own parent counts, not the one asked for when opening. TakeValues
    // writes this field back, and Save and New opens the next to-do under it.
    FidParent = FToDo->GetidParent();
    UpdateParent();
    if (open.FromItem)
      FToDo->SetTags(open.FromItem->GetTags());
    // Registered under the to-do's id, so that EditToDo finds this window and brings it up instead
    // of opening a second one.
    FHost.AddItemWindow(this, FToDo->GetidItem());
    LoadFields();
    TemplatePanelFrame1->Load(*FDB, ttToDo, FReadOnly, false);
    ReadOnlyCBClick();
    FRepeatModified = false;
    LinksFrame1->Load(FToDo, QString(), true, false);
  }
  catch (const std::exception& error)
  {
    LogAdd(QStringLiteral("To-do editor: %1").arg(QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // Filling the controls may have set these flags and marked the documents as changed. They are
  // cleared last, so Modified() starts out false and answers only for what the user does.
  FModified = false;
  FReminderModified = false;
  FStartDateChanged = false;
  TitleEd->RichViewEdit->document()->setModified(false);
  TextMem->RichViewEdit->document()->setModified(false);
  TitleEd->RichViewEdit->setFocus();
  TitleEd->RichViewEdit->selectAll();
  FShowing = false;
}

// Prepares the item for a window without a stored to-do: the list or parent, the place, and the
// content taken from an event, a message or another item. Nothing is written to the database here;
// that waits for OKBtnClick.
void TToDoDialog::LoadNewToDo(const TToDoDialogOpen& open)
{
  TToDo* toDo = FToDos->AddNew();
  // An id given by the caller is kept even though nothing was loaded for it. Otherwise the new
  // item's own id is taken over, so FidToDo is right in both cases.
  if (FidToDo != 0)
    toDo->SetidItem(FidToDo);
  FidToDo = toDo->GetidItem();
  // The cast gives null both without a source and for a source that is not an event, so times and
  // location are copied from events only.
  if (auto* event = dynamic_cast<TTask*>(open.FromItem))
  {
    toDo->SetStartTime(event->FStartTime);
    toDo->SetEndTime(event->FEndTime);
    toDo->SetLocation(event->FLocation);
  }
  if (FidParent == 0)
    toDo->SetidList(FidList != 0 ? FidList : GetDefaultToDoList(*FDB, 0, false));
  else
  {
    // The count shows whether the parent was found. With one item before and two after, the parent
    // is the last, at index 1; an unchanged count means it did not load, and no parent or category
    // is set.
    const int before = FToDos->Count();
    FToDos->Load(QString::number(FidParent));
    if (FToDos->Count() > before)
    {
      TToDo* parent = FToDos->Items(FToDos->Count() - 1);
      FToDos->LoadChilds(FidParent, toDo->GetidItem(), false);
      toDo->SetidParent(FidParent);
      toDo->GetCategory().Assign(&parent->GetCategory(), false);
    }
  }
  if (FNewIndex >= 0)
    toDo->SetIndex(FNewIndex);
  else if (FNewIndex < -1)
  {
    // Below -1 the caller tells a place and a completion at once.
    const int k = -FNewIndex - 2;
    // Each place takes three numbers, one for each choice of completion. For -6, k is 4: place 4 /
    // 3 + 1 = 2, and the remainder 1 sets completion 0. For -7 the place is again 2 and the
    // remainder 2 sets 100; a remainder of 0, as for -2, leaves the completion alone.
    toDo->SetIndex(k / 3 + 1);
    if (k % 3 == 1)
      toDo->SetCompletion(0);
    else if (k % 3 == 2)
      toDo->SetCompletion(100);
  }
  if (!open.Subject.isEmpty())
    toDo->SetTitleHTML(open.Subject);
  if (!open.Body.isEmpty())
    toDo->SetTextHTML(open.Body);
  if (open.Attachments)
  {
    // An empty list may simply not have been loaded yet, so it is loaded before its files are gone
    // through.
    if (open.Attachments->Count() == 0)
      open.Attachments->Load(true);
    // A message's inline pictures belong to its body; its other files become the to-do's.
    for (int i = 0; i < open.Attachments->Count(); ++i)
      if (TAttachment* attachment = open.Attachments->Get(i); attachment->FCID.isEmpty())
        toDo->GetAttachments().AddNew()->Assign(*attachment, false);
  }
  // A new rule starts with the kind of ending last stored from an editor, which OKBtnClick keeps
  // in LastRepeatEndType.
  toDo->GetRepeatInfo().SetRepeatEndType(static_cast<TRepeatEndType>(LastRepeatEndType));
}

void TToDoDialog::UpdateAttachments(bool readOnly)
{
  AttachmFilesFrame2->Load(*FToDo, readOnly, false);
  AttachmFilesFrame1->Load(*FToDo, readOnly, false);
}

void TToDoDialog::RememberBounds()
{
  // Moves and sizes made while loading come from the program, so only later ones are kept.
  if (!FShowing)
    KeptBounds.Remember(this);
}

void TToDoDialog::resizeEvent(QResizeEvent* event)
{
  TAppWindowForm::resizeEvent(event);
  RememberBounds();
}

void TToDoDialog::moveEvent(QMoveEvent* event)
{
  TAppWindowForm::moveEvent(event);
  RememberBounds();
}

// Decides in three steps: a hosted event is closed first, a close already settled by FClosingSaved
// passes, and otherwise the user may be asked. An ignored event keeps the window open with its
// edits.
void TToDoDialog::closeEvent(QCloseEvent* event)
{
  // Hosting an event: its editor answers the close, with its own question.
  if (FSecondForm && SecondPan->isVisible() && !FClosingSaved)
  {
    // The QPointer becomes null if the editor is destroyed by its close. An editor still alive
    // afterwards has refused, and this window then stays open as well.
    QPointer<TTaskDialog> hosted = FSecondForm;
    hosted->close();
    if (hosted)
    {
      event->ignore();
      return;
    }
  }
  if (FClosingSaved)
  {
    TAppWindowForm::closeEvent(event);
    return;
  }
  // The question comes only for a close without a decision, as from the title bar or Escape, with
  // unsaved edits and a window that is not read-only. OK has set mrOk and the Cancel button mrNo,
  // so both pass without it.
  if (CloseAsked(event, (FModalResult == mrNone || FModalResult == mrCancel) && Modified() && !FReadOnly,
                 GetLangStr(SaveChangesText), GetLangStr(QuestionCaption), [this] {
                   // Set during the save, so that a close arriving in the meantime passes straight
                   // through and does not ask a second time.
                   FClosingSaved = true;
                   const bool saved = OKBtnClick();
                   FClosingSaved = false;
                   return saved;
                 }))
    TAppWindowForm::closeEvent(event);
}

// Returns true only when the key was used, and event() then stops there. A hosted event gets its
// letters untouched, as the to-do's fields are hidden behind it.
bool TToDoDialog::QuickKey(const QKeyEvent& key)
{
  const int letter = AltLetter(key);
  if (letter == 0 || (FSecondForm && SecondPan->isVisible()))
    return false;
  if (letter == AcceleratorKey(CompletionText))
  {
    if (!CompletionCB->isEnabled())
      return false;
    // Switches between done and not begun: 40% becomes 100%, and pressing again gives 0. The
    // earlier percentage is not restored.
    CompletionCB->setEditText(CompletionCB->currentText().trimmed() == u"100%" ? QStringLiteral("0")
                                                                               : QStringLiteral("100%"));
    FModified = true;
    return true;
  }
  return FocusByAccelerator(
    letter, {{CategoryKeyText, CategoryCB}, {NoPriorityText, PriorityCB}, {LocationKeyText, LocationBox->LocationCB}});
}

bool TToDoDialog::event(QEvent* event)
{
  // Before any button's accelerator: the quick keys of the fields come first.
  if (TakeQuickKey(*event, [this](const QKeyEvent& key) { return QuickKey(key); }))
    return true;
  return TAppWindowForm::event(event);
}

// Handles the keys that the focused control did not use up.
void TToDoDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->key() == Qt::Key_Escape)
  {
    // The location's list takes the key to close itself; the window stays.
    if (LocationBox->DroppedDown())
      return;
    // Unlike the Cancel button's mrNo, mrCancel lets closeEvent ask about unsaved edits, so Escape
    // alone does not throw them away.
    FModalResult = mrCancel;
    close();
    return;
  }
  if (event->key() == Qt::Key_F7)
  {
    // The title, then the notes; told once both ran to their end.
    if (TitleEd->SpellCheck() && TextMem->SpellCheck())
      PromptMessageBox(GetLangStr(SpellCheckDoneText), GetLangStr(SpellingCaption), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // The modifiers are compared as a whole: with Shift or Alt held as well, the key goes on to the
  // base class.
  if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier)
  {
    TextMem->FindExecute();
    return;
  }
  // Enter saves from anywhere but the notes, where it has to start a new line. With Ctrl held it
  // saves from there too.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (!TextMem->RichViewEdit->hasFocus() || (event->modifiers() & Qt::ControlModifier)))
  {
    OKBtn->click();
    return;
  }
  TAppWindowForm::keyPressEvent(event);
}

// Copies the controls into FToDo in memory and stores nothing. OKBtnClick needs this before Store,
// and NewItemCBChange before it builds an event from the to-do. A reminder's moment is its row's
// date at midnight plus the time of day, found by taking the time's own date off: 09:30 adds
// 34,200,000 milliseconds whatever date the time box holds.
void TToDoDialog::TakeValues()
{
  TToDo& toDo = *FToDo;
  toDo.SetTitleHTML(TitleEd->GetText());
  toDo.SetTextHTML(TextMem->GetText());
  toDo.SetStartTime(PickedStart());
  toDo.SetEndTime(PickedEnd());
  toDo.SetShowInSchedule(ShowInSchCB->isChecked());
  toDo.SetFloating(FloatingCB->isChecked());
  toDo.SetPriority(3 - PriorityCB->currentIndex());
  toDo.SetLocation(LocationBox->Text());
  toDo.SetCompletion(GetCompletion());
  // Only the first two entries are written as a status. With any other index, the status and the
  // defaults for new items stay as they are.
  if (const int status = StatusCB->currentIndex(); status == 0 || status == 1)
  {
    toDo.SetStatus(static_cast<uint8_t>(status));
    // On a server the choice becomes the default of the next new items.
    if (Access::IsNetworked)
    {
      Access::DefReadAccess = toDo.FReadAccess;
      Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
    }
  }
  toDo.SetStatusReadOnly(ReadOnlyCB->isChecked());
  // An entry with the number 0, or no entry at all, names no list, and the to-do keeps the one it
  // has.
  if (ListCB->currentIndex() >= 0 && ListCB->currentData().toInt() != 0)
    toDo.SetidList(ListCB->currentData().toInt());
  toDo.SetidParent(FidParent);
  // The reminders take their rows' times; without reminders none stays.
  for (TReminderRow& row : FReminderRows)
    if (ReminderCB->isChecked())
      row.Reminder->SetTime(TDateTime::FromMSecs(TDateTime::FromQDate(row.Date->date()).ToMSecs() +
                                                 row.Time->Time().ToMSecs() -
                                                 TDateTime::FromQDate(row.Time->Time().ToQDate()).ToMSecs()));
    else
      row.Reminder->SetTime(TDateTime());
  // Unticking the box ends the repetition. After SplitFromSeries the box is unticked too, but
  // FToDo is then the single copy with an empty rule, so the series keeps its own.
  if (!RepeatCB->isChecked() && toDo.IsRepeating())
    toDo.GetRepeatInfo().Delete(false);
}

// False means that the user cancelled, and the save stops. Otherwise choice is -1 when there was
// nothing to ask, 0 to split this to-do off, and another value to store it with its series.
bool TToDoDialog::AskSeriesChoice(int& choice)
{
  choice = -1;
  // The rule on screen follows the dates as they change: the day asked about is the stored one.
  const TDateTime ruleStart = FStoredRuleStart;
  if (!FStartDateChanged || !RepeatCB->isChecked() || ruleStart.IsNone())
    return true;
  // The due date counts when it is set, else the start date. Only whole days are compared, so a
  // new time on the same day brings no question.
  const QDate moved = EndDateDTP->Checked() ? EndDateDTP->date() : DateDTP->date();
  if (TDateTime::FromQDate(moved) == TDateTime::FromQDate(ruleStart.ToQDate()))
    return true;
  choice = 0;
  if (!RBDialog2(GetLangStr(SeriesCaption), GetLangStr(MovedSeriesText), GetLangStr(MovedSeriesChoicesText), false,
                 choice))
    return false;
  // Only the last two digits count as the choice: 100 would mean 0, and 101 would mean 1.
  choice %= 100;
  return true;
}

// Makes the edited to-do an item of its own, apart from its series. The window must then point to
// the copy everywhere: FToDo, FidToDo, the reminder rows and the frames are all moved over, since
// a reference left behind would put later edits into the series.
void TToDoDialog::SplitFromSeries()
{
  // The stored to-do keeps its series as the vault holds it: whatever the window changed in it
  // goes to the new one, with its participants, tags, assignees, files, links and sharing.
  TToDo* series = FToDo;
  TToDo* single = FToDos->AddNew();
  single->Assign(*series, false);
  {
    // Assign copied the repeat rule too. An empty rule made for the copy replaces it, so the
    // single to-do does not repeat.
    const TToDoRepeatInfo none(single);
    single->GetRepeatInfo().Assign(none);
  }
  // Copied as text, the assignees are not yet written for the new to-do: set afresh, they are.
  const QString assignees = series->GetAssignees().Text();
  single->GetAssignees().Clear();
  single->GetAssignees().SetText(assignees);
  // The reminder rows take the copy's reminders: the series' go with it.
  TReminderList& reminders = single->GetReminders();
  // Rows and reminders are matched by position. With three rows and two copied reminders, the
  // third row gets a new one, so no row is left with a reminder of the series.
  for (size_t i = 0; i < FReminderRows.size(); ++i)
    FReminderRows[i].Reminder = static_cast<int>(i) < reminders.Count() ? reminders.Items(static_cast<int>(i))
                                                                        : reminders.AddNew();
  FToDo = single;
  FidToDo = single->GetidItem();
  AssigneeFrame2->Done();
  LinksFrame1->Done();
  AssigneeFrame2->Load(FToDo, false);
  ParticBox->UpdateParticipants();
  LinksFrame1->Load(FToDo, QString(), true, false);
  UpdateAttachments(FReadOnly);
  // OKBtnClick stores the whole list. With the series taken out of it, that store does not write
  // the window's edits into the series.
  FToDos->DropFromList(FToDos->IndexOfItem(series->GetidItem()));
  // The window now holds a to-do of its own: a save tried again after a failure asks nothing
  // and gives it no rule.
  FStoredRuleStart = TDateTime();
  // Blocked, so that unticking here does not run the handlers meant for a click by the user.
  const QSignalBlocker blocker(RepeatCB);
  RepeatCB->setChecked(false);
}

// The replies go first, while the to-do and its participants still exist, and the frames let go
// before the item is deleted. Afterwards FToDo is null, so the caller has to return without using
// it.
void TToDoDialog::DeleteDeclined(TMeetingSave& meeting)
{
  meeting.SendReplies(false);
  FToDo->GetParticipants().Clear();
  AssigneeFrame2->Done();
  LinksFrame1->Done();
  FToDos->DeleteItem(FToDo, false, nullptr, false);
  FToDo = nullptr;
}

// Returns true when the window may close: after a store, when there is nothing to store, or when a
// declined to-do was removed. False leaves the window open with its edits. The questions come
// first, then the values are taken and stored in one transaction, and mails follow only after the
// commit.
bool TToDoDialog::OKBtnClick()
{
  // The key belonged to an open list.
  if (LocationBox->DroppedDown() || ParticBox->ParticEd->DropDown())
    return false;
  // Nothing can be stored from here, and true lets the window close without a message.
  if (FReadOnly || FHistory)
    return true;
  // Every question comes before anything is written: a question cancelled leaves the vault and
  // the window as they were.
  if (RepeatCB->isChecked() && FRepeatModified && FToDo->HasRepeatInfo())
    if (const TToDoRepeatInfo& rule = FToDo->GetRepeatInfo(); rule.GetRepeatType() == rtMonthly1 && rule.GetDay() > 28)
      PromptMessageBox(FormatText(GetLangStr(ShortMonthText), {QString::number(rule.GetDay())}),
                       GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
  int seriesChoice = -1;
  if (!AskSeriesChoice(seriesChoice))
    return false;
  // Declared outside the try because the second try uses it again to send mails after the store.
  // It is filled inside the first, where a failure is caught and shown.
  std::optional<TMeetingSave> meeting;
  try
  {
    // False for a to-do not stored before, however much was typed. Only changes to a stored one
    // reset its invitations, and Ask is told the same.
    const bool changedStored = FToDo->GetIsStored() && Modified();
    if (changedStored)
      TMeetingSave::ResetInvitations(*FToDo);
    meeting.emplace(*FDB, *FToDo, *FExclParticipants);
    if (!meeting->Ask(FMyPartStatuses, FInviteProcessing, changedStored, SendToDoInvites))
      return false;
    if (meeting->DeclinedEverywhere)
    {
      // Declined on every address of the user: the to-do leaves the list.
      DeleteDeclined(*meeting);
      // FToDo is null by now, so the steps below must not run. With FClosingSaved on, closeEvent
      // lets the window go without looking for unsaved edits.
      FModified = false;
      FClosingSaved = true;
      return true;
    }
    if (seriesChoice == 0)
    {
      SplitFromSeries();
      // The helper was made for the series. It has to be pointed to the new to-do, or the replies
      // and mails would be worked out from the wrong item.
      meeting->SetItem(*FToDo);
    }
    // A to-do just split off has no rule to store, even if the box was ticked when the save began.
    const bool repeat = RepeatCB->isChecked() && seriesChoice != 0;
    TMeetingSave::LinkContacts(*FDB, *FToDo);
    TakeValues();
    // The field definitions, the values and the to-dos go in one transaction: a failure leaves
    // the vault as it was and the window with every edit.
    FDB->StartTransaction(1);
    try
    {
      // Changed definitions are written ahead of the values entered under them, inside the same
      // transaction.
      if (FFieldsChanged || FFieldsMoved)
        StoreFieldDefinitions();
      for (int row = 0; row < UserFieldsSG->FieldRowCount(); ++row)
        StoreFieldValue(row);
      // The rule starts on the start date, or on the due date when no start is set: with Monday as
      // start and Wednesday as due date, it begins on Monday.
      if (repeat)
        FToDo->GetRepeatInfo().SetStartDate(
          TDateTime::FromQDate(DateDTP->Checked() ? DateDTP->date() : EndDateDTP->date()));
      FToDos->Store(true);
      if (repeat)
      {
        TToDoRepeatInfo& rule = FToDo->GetRepeatInfo();
        // Stored after the to-do it belongs to, and before the commit, so the two are kept or lost
        // together.
        rule.Store(true);
        LastRepeatEndType = rule.GetRepeatEndType();
      }
      FDB->CommitTransaction(1);
    }
    catch (...)
    {
      // Undoes the whole save and leaves no transaction open, so the user can try again. The
      // exception goes on to the handlers below, which show the message and return false.
      FDB->RollbackTransaction(1);
      throw;
    }
  }
  catch (const EFbError& error)
  {
    LogAdd(QStringLiteral("To-do editor: %1").arg(error.Message()));
    // The bounded wait set in FormShow ends in an error when another connection holds the row.
    // That case gets a text of its own instead of the database's message.
    PromptMessageBox(IsRowInUse(error) ? GetLangStr(RowInUseText) : error.Message(), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONWARNING);
    return false;
  }
  catch (const std::exception& error)
  {
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  // Stored: what the save owes others follows, each failure told without undoing the store.
  try
  {
    meeting->SendReplies(false);
    meeting->SendMails(FHost, this, TTaskDialog::MailSender, false, QStringLiteral("To-do editor"));
    meeting->StorePendingCancellations(FCancellationsOwed);
    LocationBox->RememberLocation();
  }
  catch (const std::exception& error)
  {
    // Only reported: the to-do is already committed, so the method still returns true and the
    // window may close.
    LogAdd(QStringLiteral("To-do editor: %1").arg(QString::fromUtf8(error.what())));
    PromptMessageBox(QString::fromUtf8(error.what()), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  // The answers just stored become the ones the next save from this window is compared with.
  FMyPartStatuses = TMeetingSave::MyStatuses(*FDB, *FToDo);
  // A window that made this to-do for the related-items panel links it through this.
  ItemLinkStored(FToDo->GetItemLink());
  FModified = false;
  FReminderModified = false;
  FRepeatModified = false;
  FFieldsChanged = false;
  FFieldsMoved = false;
  TitleEd->RichViewEdit->document()->setModified(false);
  TextMem->RichViewEdit->document()->setModified(false);
  // Registered again because a split gives the window a to-do with another id.
  FHost.AddItemWindow(this, FToDo->GetidItem());
  return true;
}

void TToDoDialog::UpdateTags()
{
  // FToDo is null once the to-do was deleted, and there are no tags to show then.
  if (FToDo)
    FillTagChips(*TagsPnl, *FTagsLayout, *FDB, *FToDo, FReadOnly);
}

void TToDoDialog::AddTag(const QString& tag)
{
  // The box on screen counts at once, even if its change has not been saved yet.
  if (ReadOnlyCB->isChecked() || FReadOnly)
    return;
  // The tag goes to the editor the user sees: the hosted event if there is one, otherwise the
  // to-dos loaded in this window.
  if (FSecondForm && SecondPan->isVisible())
    FSecondForm->AddTag(tag);
  else if (FToDos)
    FToDos->AddTag(tag, QString());
}

void TToDoDialog::SaveAndNewBtnClick()
{
  FModalResult = mrOk;
  if (!OKBtnClick())
  {
    FModalResult = mrNone;
    return;
  }
  // Only noted here. The destructor opens the next editor, once this window has closed and let go
  // of its connection.
  FNeedNew = true;
  close();
}

// Restores a to-do opened as deleted, and otherwise deletes it after a question. One never stored
// has no row to remove, so nothing happens and the window stays. Declining the question or a
// database error also leaves the window open.
void TToDoDialog::DeleteBtnClick()
{
  if (!FToDo || !FToDo->GetIsStored())
    return;
  try
  {
    if (FDeleted)
      UndeleteToDos(*FDB, QString::number(FToDo->GetidItem()), 0);
    else
    {
      // The vault keeps no deleted to-do to take back: the user is asked first.
      if (PromptMessageBox(GetLangStr(DeleteForGoodText).replace(QLatin1String("%s"), FToDo->GetTitle()),
                           GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
      // The invited participants are offered a cancellation.
      CheckAndCancelTask(*FToDo, false, false);
      FToDo->SetStatusReadOnly(ReadOnlyCB->isChecked());
      // The list lets the item go: the window keeps no pointer to it.
      AssigneeFrame2->Done();
      LinksFrame1->Done();
      FToDos->DeleteItem(FToDo, false, nullptr, false);
      FToDo = nullptr;
    }
  }
  catch (const EFbError& error)
  {
    PromptMessageBox(IsRowInUse(error) ? GetLangStr(RowInUseText) : error.Message(), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONWARNING);
    return;
  }
  // The window goes without its close question; a modal caller reads the button's result.
  FModalResult = mrOk;
  FClosingSaved = true;
  close();
}

// Called at the end of the constructor, once FormShow has run. FToDo may be null here, so each use
// of it is tested first.
void TToDoDialog::LanguageChanged()
{
  TAppWindowForm::LanguageChanged();
  LocationBox->LanguageChanged();
  const QString title = FToDo ? FToDo->GetTitle() : QString();
  setWindowTitle(title.isEmpty() ? GetLangStr(ToDoText) : title);
  for (TMyTimeCombo* combo : {TimeDTP, EndTimeDTP})
  {
    combo->SetHoursText(GetLangStr(/*lang*/ 902));
    combo->SetMinutesText(GetLangStr(/*lang*/ 903));
    combo->OKString = GetLangStr(OKText);
    combo->NowString = GetLangStr(/*lang*/ 63);
  }
  for (TCheckDateEdit* picker : {DateDTP, EndDateDTP})
    picker->SetNoneText(GetLangStr(/*lang*/ 899));
  TitleEd->SetTextHint(GetLangStr(TitleHintText));
  TextMem->SetTextHint(GetLangStr(NotesHintText));
  OKBtn->setText(GetLangStr(OKText));
  CancelBtn->setText(GetLangStr(CancelText));
  SaveAndNewBtn->setText(GetLangStr(SaveAndNewText));
  QString deleteCaption = GetLangStr(FDeleted ? RestoreText : DeleteText);
  // A meeting's delete says what else it does: it answers the organizer's cancellation, or
  // offers to cancel the invitations.
  bool meeting = true;
  // The order of the tests matters: a meeting cancelled by its organizer gets that caption even if
  // CheckTaskInvited would be true as well. A to-do opened as deleted fails both tests and keeps
  // the restore text.
  if (!FDeleted && FToDo && FToDo->HasParticipantList() && FToDo->GetOrganizerCancelled())
    deleteCaption = GetLangStr(OrganizerCancelledText);
  else if (!FDeleted && FToDo && CheckTaskInvited(FToDo, false))
    deleteCaption = GetLangStr(CancelMeetingText);
  else
    meeting = false;
  DeleteBtn->setText(deleteCaption);
  // The meeting captions replace a short word, so the button is widened to the text plus 20 scaled
  // pixels.
  if (meeting)
    DeleteBtn->setMinimumWidth(DeleteBtn->fontMetrics().horizontalAdvance(deleteCaption) + SPix(this, 20));
  {
    // Clearing and refilling change the current index, so signals are held back. The order of the
    // entries is fixed: NewItemCBChange takes 0 for the event and 1 for the to-do.
    const QSignalBlocker blocker(NewItemCB);
    NewItemCB->clear();
    NewItemCB->addItem(GetLangStr(EventText));
    NewItemCB->addItem(GetLangStr(ToDoText));
    NewItemCB->setCurrentIndex(1);
  }
  AttachmFilesFrame2->LanguageChanged();
  AttachmFilesFrame1->LanguageChanged();
  AssigneeFrame2->LanguageChanged();
  LinksFrame1->LanguageChanged();
  TemplatePanelFrame1->LanguageChanged();
  UserFieldsSG->SetPlaceholders(GetLangStr(/*lang*/ 1987), GetLangStr(/*lang*/ 1988));
  RepeatAdvBtn->setToolTip(GetLangStr(/*lang*/ 1123));
  UpdateMoreBtn();
  UpdateTopButtons();
}

// ---------------------------------------------------------------------------------------------
// Entry points

namespace
{
// Nobody has to delete the returned window, since it does so itself when closed. The pointer is
// good only until then.
TToDoDialog* ShowEditor(IModuleHost& host, const TToDoDialogOpen& open)
{
  auto* dialog = new TToDoDialog(host, open);
  dialog->Show();
  return dialog;
}
}  // namespace

// An id of 0 opens a new to-do with the given times. If the to-do already has a window, that one
// is brought up as it stands, and the times, the undo stack and the deleted flag are not used.
TToDoDialog* EditToDo(IModuleHost& host, int64_t idToDo, TDateTime start, TDateTime end, TUndoStack* undoStack,
                      bool deleted)
{
  if (idToDo != 0)
    if (auto* open = qobject_cast<TToDoDialog*>(host.FindItemWindow(idToDo)))
    {
      open->Show();
      return open;
    }
  TToDoDialogOpen open;
  open.idToDo = idToDo;
  open.Start = start;
  open.End = end;
  open.UndoStack = undoStack;
  open.Deleted = deleted;
  return ShowEditor(host, open);
}

// Opens a new to-do in a list or under a parent; with a parent, LoadNewToDo does not set the list.
// Besides a plain place from 0 up, newIndex can carry place and completion together below -1, and
// -1 leaves both open.
TToDoDialog* EditToDo(IModuleHost& host, int32_t idList, TUndoStack* undoStack, int newIndex, int64_t idParent)
{
  TToDoDialogOpen open;
  open.idList = idList;
  open.UndoStack = undoStack;
  open.NewIndex = newIndex;
  open.idParent = idParent;
  return ShowEditor(host, open);
}

// Waits until the window is gone. True stands for mrOk, which the delete button sets as well as
// OK, so a caller should not take it as proof that the to-do still exists.
bool EditToDoModal(IModuleHost& host, const TToDoDialogOpen& open)
{
  auto* dialog = new TToDoDialog(host, open);
  // Save and New would open a further editor from the destructor, one that this call does not wait
  // for.
  dialog->SaveAndNewBtn->setEnabled(false);
  TAppWindowForm::TModalResult result = TAppWindowForm::mrNone;
  // The dialog must not be touched after ShowAndWait, because it deletes itself on closing. Its
  // destructor writes the result into this local variable, which outlives it.
  dialog->FResultSink = &result;
  dialog->ShowAndWait();
  return result == TAppWindowForm::mrOk;
}

// Makes a new to-do from the content of another item. When silent, the result tells whether it was
// stored; otherwise true only means that the window is open, and the user may still cancel.
bool ToDoFromOther(IModuleHost& host, const QString& subject, const QString& body, TAttachmentList* attachments,
                   bool silent, TZELKItem* source)
{
  TToDoDialogOpen open;
  open.Subject = subject;
  open.Body = body;
  open.Attachments = attachments;
  open.FromItem = source;
  auto* dialog = new TToDoDialog(host, open);
  dialog->SaveAndNewBtn->setEnabled(false);
  if (!silent)
  {
    dialog->Show();
    return true;
  }
  // Stored as loaded, the window never shown.
  dialog->FModalResult = TAppWindowForm::mrOk;
  const bool stored = dialog->OKBtnClick();
  // Never shown and never closed, the window does not delete itself, so it is deleted here. The
  // outcome was read before.
  delete dialog;
  return stored;
}

// ---------------------------------------------------------------------------------------------
// Hosting an event editor

void TToDoDialog::QuickPrintTBIClick()
{
  FHost.QuickPrint(Params::mToDo, QString::number(FidToDo), QString(), itToDo);
}

// Index 0 turns the to-do into a hosted event, and index 1 brings the event's content back.
// Choosing the kind already on screen changes nothing, as the visibility of SecondPan is tested in
// both branches.
void TToDoDialog::NewItemCBChange(int index)
{
  const QSignalBlocker blocker(NewItemCB);
  NewItemCB->setCurrentIndex(index);
  if (index == 0 && !SecondPan->isVisible())
  {
    // A fresh event editor from what the to-do holds now.
    TakeValues();
    TTaskDialogOpen open;
    open.Subject = TitleEd->GetText();
    open.Body = TextMem->GetText();
    open.Start = PickedStart();
    open.End = PickedEnd();
    // A to-do may have only a due date, which then serves as the start of the event.
    if (open.Start.IsNone())
      open.Start = open.End;
    // All day when neither end has a time of day: each is unset or falls on midnight. A start at
    // 0:00 with no due date is all day, while a due time of 14:00, which is 50,400,000
    // milliseconds into the day, is not.
    open.AllDay = (open.Start.IsNone() || TEventTimes::MSecOfDay(open.Start) == 0) &&
                  (open.End.IsNone() || TEventTimes::MSecOfDay(open.End) == 0);
    open.Attachments = &FToDo->GetAttachments();
    open.UndoStack = FUndoStack;
    // The function making the editor refers to the local open, so it must run within this call.
    // FSecondForm is passed along and has to be set on return, since the next lines use it.
    HostEditor(this, SecondPan, FSecondForm, FClosingSaved, [&] { return new TTaskDialog(FHost, open); });
    // This window's kind box serves both: the hosted editor's own would stand under it.
    FSecondForm->NewItemCB->hide();
    FSecondForm->QuickPrintTBI->hide();
    // The open data has no tags filled in, so they are set on the event afterwards and its chips
    // drawn again.
    FSecondForm->Task().SetTags(FToDo->GetTags());
    FSecondForm->UpdateTags();
    // The to-do's controls are only hidden and keep their contents, ready for a switch back.
    MainPan->hide();
    SecondPan->show();
    FSecondForm->show();
    setWindowTitle(GetLangStr(EventText));
    FSecondForm->TitleEd->RichViewEdit->setFocus();
    return;
  }
  if (index == 1 && SecondPan->isVisible() && FSecondForm)
  {
    // The event's title, notes, dates, attachments and tags come back to the to-do.
    TTaskDialog* event = FSecondForm;
    TitleEd->SetText(event->TitleEd->GetText());
    TextMem->SetText(event->TextMem->GetText());
    const TEventTimes& times = event->Times();
    const TDateTime start = times.GetStartTime();
    const TDateTime end = times.GetEndTime();
    {
      // Held back while the dates are half set. StartTimeCBClick and EndTimeCBClick are called
      // further down, once all four fields hold their new values.
      const QSignalBlocker startBlocker(DateDTP), dueBlocker(EndDateDTP);
      DateDTP->SetChecked(true);
      DateDTP->setDate(start.ToQDate());
      EndDateDTP->SetChecked(true);
      // An all-day event ends at the midnight after its last day, so one lasting just Monday has
      // its end on Tuesday and becomes due on Monday. With clock times the end's own day is right.
      EndDateDTP->setDate((times.AllDay ? end - 1 : end).ToQDate());
    }
    if (times.AllDay)
    {
      TimeDTP->SetNone();
      EndTimeDTP->SetNone();
    }
    else
    {
      TimeDTP->SetTime(start);
      EndTimeDTP->SetTime(end);
    }
    // Files and tags are taken over while the event still exists; it is deleted a few lines
    // further on.
    CarryAttachments(FToDo->GetAttachments(), event->Task().GetAttachments());
    FToDo->SetTags(event->Task().GetTags());
    // Cleared before the delete, so that code running meanwhile, and later the destructor, does
    // not find an editor that is going or gone.
    FSecondForm = nullptr;
    SecondPan->hide();
    MainPan->show();
    delete event;
    StartTimeCBClick();
    EndTimeCBClick();
    UpdateAttachments(FReadOnly);
    // The to-do now holds what came from the event, so closing has to ask even if the user typed
    // nothing after the switch.
    FModified = true;
    setWindowTitle(TitleEd->RichViewEdit->toPlainText().trimmed().isEmpty()
                     ? GetLangStr(ToDoText)
                     : TitleEd->RichViewEdit->toPlainText().trimmed());
    TitleEd->RichViewEdit->setFocus();
  }
}
