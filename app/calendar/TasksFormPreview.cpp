/*
 * Builds the calendar's list layout and keeps its preview pane in step with the selected row.
 * CreateListPage makes the widgets and wires their signals; UpdateSelected then loads the text,
 * attachments and links of the item that PreviewTask finds. After loading, UpdateTabButtons and
 * UpdateTags derive the captions, tab states and tag chips from the result. FPreviewID holds the
 * id on show, so an unforced call for the same item returns early.
 */
#include "app/calendar/ItemTagChips.h"
#include "app/calendar/TasksForm.h"
#include "foundation/core/Clock.h"
#include "foundation/core/LangTexts.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/Scaling.h"
#include "model/types/BaseTask.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/views/TaskView.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/links/LinksFrame.h"
#include "relations/tags/SelectTagsDialog.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The list layout: the quick-entry line over the list, and the preview of the selected item
// under it with its text, attachments and links, the tab buttons and the item's tags.

namespace
{
constexpr int MainPageText = /*lang*/ 6082;
constexpr int AttachmentsPageText = /*lang*/ 2300;
constexpr int ReferencesPageText = /*lang*/ 243;
constexpr int ChooseTagsHint = /*lang*/ 13229;
constexpr int QuickEntryText = /*lang*/ 17656;
constexpr int TabButtonHeight = 26;
}  // namespace

// The other methods here use these widgets without null checks, so this has to run before any of
// them.
void TTasksForm::CreateListPage()
{
  ListPage = new QWidget(PlannersPC);
  ListPage->setObjectName("ListPage");
  auto* Column = new QVBoxLayout(ListPage);
  Column->setContentsMargins(0, 0, 0, 0);
  Column->setSpacing(0);
  // A title typed here and taken with Enter is an event on the calendar's date.
  TasksAddNewVT = new QLineEdit(ListPage);
  TasksAddNewVT->setObjectName("TasksAddNewVT");
  TasksAddNewVT->setPlaceholderText(GetLangStr(QuickEntryText));
  TasksAddNewVT->setVisible(Params::Calendar.QuickAdd);
  connect(TasksAddNewVT, &QLineEdit::returnPressed, this, [this] { QuickEntry(); });
  Column->addWidget(TasksAddNewVT);
  auto* Split = new QSplitter(Qt::Vertical, ListPage);
  Split->setObjectName("ListSplitter");
  Split->setChildrenCollapsible(false);
  Column->addWidget(Split, 1);
  TasksVT = new QTreeWidget(Split);
  TasksVT->setObjectName("TasksVT");
  Split->addWidget(TasksVT);

  PreviewPnl = new QWidget(Split);
  PreviewPnl->setObjectName("PreviewPnl");
  auto* Preview = new QVBoxLayout(PreviewPnl);
  Preview->setContentsMargins(0, 0, 0, 0);
  Preview->setSpacing(0);
  TabBtnsPnl = new QWidget(PreviewPnl);
  TabBtnsPnl->setObjectName("TabBtnsPnl");
  auto* Row = new QHBoxLayout(TabBtnsPnl);
  Row->setContentsMargins(SPix(4), SPix(2), SPix(4), SPix(2));
  Row->setSpacing(0);
  // Pointers to the member pointers let one loop create the buttons and store each in its own
  // member.
  const std::pair<QToolButton**, const char*> Buttons[] = {
    {&MainTabBtn, "MainTabBtn"}, {&AttachmTabBtn, "AttachmTabBtn"}, {&ReferencesTabBtn, "ReferencesTabBtn"}};
  for (const auto& [Button, Name] : Buttons)
  {
    *Button = new QToolButton(TabBtnsPnl);
    (*Button)->setObjectName(Name);
    (*Button)->setCheckable(true);
    (*Button)->setAutoRaise(true);
    (*Button)->setFocusPolicy(Qt::NoFocus);
    (*Button)->setFixedHeight(SPix(TabButtonHeight));
    Row->addWidget(*Button);
  }
  Row->addStretch();
  TagsPnl = new QWidget(TabBtnsPnl);
  TagsPnl->setObjectName("TagsPnl");
  TagsRow = new QHBoxLayout(TagsPnl);
  TagsRow->setContentsMargins(0, 0, 0, 0);
  TagsRow->setSpacing(SPix(2));
  TagsRow->addStretch();
  Row->addWidget(TagsPnl);
  TagsAddBtn = new QToolButton(TabBtnsPnl);
  TagsAddBtn->setObjectName("TagsAddBtn");
  TagsAddBtn->setAutoRaise(true);
  TagsAddBtn->setFocusPolicy(Qt::NoFocus);
  TagsAddBtn->setText(QStringLiteral("#"));
  TagsAddBtn->setToolTip(GetLangStr(ChooseTagsHint));
  // The item is looked up at the click, since the selection may have changed after the page was
  // built. The chips are refilled only if SelectTags returns true.
  connect(TagsAddBtn, &QToolButton::clicked, this, [this] {
    TBaseTask* Task = PreviewTask();
    if (Task && !Task->GetReadOnly() && SelectTags(this, FDB, QCursor::pos(), *Task, true))
      UpdateTags();
  });
  Row->addWidget(TagsAddBtn);
  Preview->addWidget(TabBtnsPnl);

  PageControl1 = new QStackedWidget(PreviewPnl);
  PageControl1->setObjectName("PageControl1");
  Preview->addWidget(PageControl1, 1);
  NotesTS = new QWidget(PageControl1);
  NotesTS->setObjectName("NotesTS");
  auto* NotesLayout = new QVBoxLayout(NotesTS);
  NotesLayout->setContentsMargins(0, 0, 0, 0);
  NotesMem = new QTextBrowser(NotesTS);
  NotesMem->setObjectName("NotesMem");
  // With this off, a clicked link does not replace the item's text with the link's target.
  NotesMem->setOpenLinks(false);
  NotesLayout->addWidget(NotesMem);
  PageControl1->addWidget(NotesTS);
  AttachmTS = new QWidget(PageControl1);
  AttachmTS->setObjectName("AttachmTS");
  auto* AttachmLayout = new QVBoxLayout(AttachmTS);
  AttachmLayout->setContentsMargins(0, 0, 0, 0);
  AttachmFrame1 = new TAttachmFilesFrame(AttachmTS);
  AttachmFrame1->setObjectName("AttachmFrame1");
  // The caption passed in is ignored because UpdateTabButtons reads it from the frame again.
  AttachmFrame1->OnCaptionChange = [this](const QString&) { UpdateTabButtons(); };
  AttachmLayout->addWidget(AttachmFrame1);
  PageControl1->addWidget(AttachmTS);
  ReferencesTS = new QWidget(PageControl1);
  ReferencesTS->setObjectName("ReferencesTS");
  auto* LinksLayout = new QVBoxLayout(ReferencesTS);
  LinksLayout->setContentsMargins(0, 0, 0, 0);
  LinksFrame1 = new TLinksFrame(ReferencesTS);
  LinksFrame1->setObjectName("LinksFrame1");
  LinksFrame1->OnCountChanged = [this] { UpdateTabButtons(); };
  LinksLayout->addWidget(LinksFrame1);
  PageControl1->addWidget(ReferencesTS);
  // A click flips a checkable button by itself, so UpdateTabButtons runs afterwards and sets the
  // buttons from the current page. Clicking the tab that is already open therefore leaves it down.
  for (const auto& [Button, Page] : {std::pair{MainTabBtn, NotesTS}, std::pair{AttachmTabBtn, AttachmTS},
                                     std::pair{ReferencesTabBtn, ReferencesTS}})
    connect(Button, &QToolButton::clicked, this, [this, Page = Page] {
      PageControl1->setCurrentWidget(Page);
      UpdateTabButtons();
    });
  // Having the splitter as parent already made both widgets its panes; adding them again settles
  // the order, tree first and preview second, on which the stretch factors rely.
  Split->addWidget(PreviewPnl);
  Split->setStretchFactor(0, 3);
  Split->setStretchFactor(1, 2);
  PlannersPC->addWidget(ListPage);
}

// Gives null unless the current row is also selected and carries an id. Qt can keep a current row
// after its selection is cleared, hence the separate test.
TBaseTask* TTasksForm::PreviewTask() const
{
  QTreeWidgetItem* Row = TasksVT->currentItem();
  if (!Row || !Row->isSelected() || !Row->data(0, Qt::UserRole).isValid())
    return nullptr;
  // The static cast relies on this list holding TBaseTask objects; a null from FindItem stays
  // null.
  return static_cast<TBaseTask*>(FView->GetTasks().FindItem(Row->data(0, Qt::UserRole).toLongLong()));
}

// Force is needed when the item's content or the search text has changed but the id has not. An id
// of 0 stands for no item.
void TTasksForm::UpdateSelected(bool Force)
{
  TBaseTask* Task = FLayout == lyList ? PreviewTask() : nullptr;
  const int64_t Shown = Task ? Task->GetidItem() : 0;
  if (!Force && Shown == FPreviewID)
    return;
  FPreviewID = Shown;
  NotesMem->setEnabled(Task != nullptr);
  if (Task)
  {
    // An item without HTML shows its plain text. Escaping comes before the line breaks become
    // tags; the other way round the tags would appear as text.
    const QString Html = Task->GetTextHTML();
    NotesMem->setHtml(!Html.isEmpty() ? Html : Task->FText.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    // The words found are marked in the text.
    const QString Find = FFilter.FindText.trimmed();
    QList<QTextEdit::ExtraSelection> Marks;
    // Each search starts behind the previous match: "an" in "banana" is found at positions 1 and
    // 3, then a null cursor ends the loop. The marks are extra selections, so the document itself
    // is not changed.
    for (QTextCursor At = NotesMem->document()->find(Find); !Find.isEmpty() && !At.isNull();
         At = NotesMem->document()->find(Find, At))
    {
      QTextEdit::ExtraSelection Mark;
      Mark.cursor = At;
      Mark.format.setBackground(QColor(0xFF, 0xFF, 0x00));
      Marks << Mark;
    }
    NotesMem->setExtraSelections(Marks);
  }
  else
    NotesMem->clear();
  const bool ReadOnly = !Task || Task->GetReadOnly();
  // Both frames are loaded even without an item, and before UpdateTabButtons, which reads their
  // caption and count.
  AttachmFrame1->Load(FDB, Shown, ReadOnly, false);
  LinksFrame1->Load(Task, QString(), true, false);
  TabBtnsPnl->setVisible(Task != nullptr);
  if (!Task)
    PageControl1->setCurrentWidget(NotesTS);
  UpdateTabButtons();
  UpdateTags();
}

void TTasksForm::UpdateTabButtons()
{
  // The attachments page goes when the module shows attachments in a strip instead.
  const bool ListShown = !AttachmFrame1->isHidden();
  // isHidden reports the frame's own hidden flag, while isVisible would also be false whenever
  // another page is in front. The switch comes before the loop so that the right button ends up
  // down.
  if (!ListShown && PageControl1->currentWidget() == AttachmTS)
    PageControl1->setCurrentWidget(NotesTS);
  const int Links = LinksFrame1->Count();
  // An empty frame caption falls back to the general text. A link count of 3 appends " (3)", a
  // count of 0 nothing.
  const struct
  {
    QToolButton* Button;
    QString Caption;
    QWidget* Page;
  } Tabs[] = {
    {MainTabBtn, GetLangStr(MainPageText), NotesTS},
    {AttachmTabBtn, AttachmFrame1->Caption().isEmpty() ? GetLangStr(AttachmentsPageText) : AttachmFrame1->Caption(),
     AttachmTS},
    {ReferencesTabBtn,
     GetLangStr(ReferencesPageText) + (Links > 0 ? QStringLiteral(" (%1)").arg(Links) : QString()), ReferencesTS},
  };
  for (const auto& Tab : Tabs)
  {
    const bool Down = PageControl1->currentWidget() == Tab.Page;
    Tab.Button->setText(Tab.Caption);
    Tab.Button->setChecked(Down);
    QFont Font = Tab.Button->font();
    Font.setWeight(Down ? QFont::DemiBold : QFont::Normal);
    Tab.Button->setFont(Font);
    // The width is measured with the font just set, as the heavier weight of the open tab takes
    // more room.
    Tab.Button->setFixedWidth(QFontMetrics(Font).horizontalAdvance(Tab.Caption) +
                              SPix(Tab.Button == MainTabBtn ? 10 : 20));
  }
  AttachmTabBtn->setVisible(ListShown);
}

// Finds the item itself, so the tag button can call it alone. A read-only item still has its chips
// filled in but gets no add button.
void TTasksForm::UpdateTags()
{
  TBaseTask* Task = FLayout == lyList ? PreviewTask() : nullptr;
  if (Task)
    FillTagChips(*TagsPnl, *TagsRow, FDB, *Task, Task->GetReadOnly());
  else
    TagsPnl->hide();
  TagsAddBtn->setVisible(Task && !Task->GetReadOnly());
}

void TTasksForm::QuickEntry()
{
  // The event runs from midnight to midnight: 5 March gives 5 March 00:00 to 6 March 00:00. Any
  // time of day in TaskDate is dropped, and without a date today is used.
  const QDate Day = (TaskDate.IsNone() ? TDateTime::FromQDate(Clock::Today()) : TaskDate).ToQDate();
  if (StoreTypedEvent(TasksAddNewVT->text(), TDateTime::FromQDate(Day), TDateTime::FromQDate(Day.addDays(1)), true))
  {
    // When nothing was stored, the typed text stays in the line.
    TasksAddNewVT->clear();
    UpdateTasks();
  }
}
