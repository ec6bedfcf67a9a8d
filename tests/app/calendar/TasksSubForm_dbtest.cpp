/*
 * Events are written to a vault, the agenda reads them on Show() or ReloadTasks(), and the tests
 * find rows by title in its tree and act on them through the agenda's own methods and menus.
 * Results are checked in the agenda's items and, where storing matters, in the database itself.
 * Rows are looked up again after an action, since a reload may replace them. StoredRows() destroys
 * the agenda and closes the vault, so it comes last in a test. Parameters, the shell hook and
 * MakeNote are shared by the whole program and have to be put back.
 */
#include "CalendarEditorFixture.h"
#include "FirebirdTools.h"
#include "app/calendar/TasksSubForm.h"
#include "app/calendar/ToDoDialog.h"
#include "app/notes/NoteEditForm.h"
#include "foundation/core/Shell.h"
#include "foundation/settings/AgendaParams.h"
#include "model/types/TaskOperations.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/NodeTree.h"
#include "model/items/UndoStack.h"
#include "model/types/Calendar.h"
#include "model/types/Category.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/views/TaskView.h"

#include <QLabel>
#include <QMenu>

// The day agenda over a vault: the rows of the coming days, ticking, the menu's commands,
// moving items to another day and the links of titles. Today is Wednesday 4 March 2026.
namespace
{
class TasksSubFormTest : public CalendarEditorTest
{
protected:
  // The agenda comes last because it is built on the form with its open vault, and its parameters
  // and texts have to be in place by then.
  void SetUp() override
  {
    SetUpSettings();
    Params::Agenda = TAgendaParams();
    FTexts = std::make_unique<TTestLanguage>(std::initializer_list<int>{956, 957, 1972, 1973, 16837},
                                             std::initializer_list<std::pair<int, const char*>>{{3257, "T3257 %d"}});
    OpenVault("agenda.zvd");
    FAgenda = std::make_unique<TTasksSubForm>(*FForm);
  }
  // FiltersLeaveItemsOut calls this by hand and the test framework calls it once more, so it must
  // work when run again or when the agenda is already gone.
  void TearDown() override
  {
    // A test's hook may refer to its own locals, so it must not outlive the test.
    SetShellOpenHook(nullptr);
    TTasksSubForm::MakeNote = nullptr;
    // The agenda holds on to the form it was built with and has to go first.
    FAgenda.reset();
    FForm.reset();
    Params::Agenda = TAgendaParams();
  }


  // The size gives the rows a place, which the menu tests need when they take a position from
  // visualRect().
  void Show()
  {
    FAgenda->resize(320, 700);
    FAgenda->UpdateData();
    Settle();
  }

  // "<day offset>:<title>" for every item row, in order.
  QStringList Rows()
  {
    QStringList Result;
    FAgenda->Tree()->Model().ForEachNode([&](TTreeNode& Node) {
      // Headings and footers have no task and are skipped. An item's parent is its day, whose
      // DataID is the offset from today: -1 is yesterday, 2 is 6 March.
      if (TBaseTask* Task = FAgenda->TaskOf(&Node))
        Result << QStringLiteral("%1:%2").arg(Node.Parent->DataID).arg(Task->GetTitle());
    });
    return Result;
  }

  // INT_MIN means any day. The first match is returned, which matters for items with a row on
  // several days, and null when there is none.
  TTreeNode* RowOf(const QString& Title, int Offset = INT_MIN)
  {
    TTreeNode* Found = nullptr;
    FAgenda->Tree()->Model().ForEachNode([&](TTreeNode& Node) {
      TBaseTask* Task = FAgenda->TaskOf(&Node);
      if (!Found && Task && Task->GetTitle() == Title && (Offset == INT_MIN || Node.Parent->DataID == Offset))
        Found = &Node;
    });
    return Found;
  }

  // Selects the first row of each title. Each one is added to the selection, so the last title
  // also becomes the current row.
  void Select(const QStringList& Titles)
  {
    QItemSelectionModel* Selection = FAgenda->Tree()->selectionModel();
    Selection->clearSelection();
    for (const QString& Title : Titles)
    {
      TTreeNode* Node = RowOf(Title);
      ASSERT_NE(Node, nullptr) << Title.toStdString();
      Selection->setCurrentIndex(FAgenda->Tree()->Model().IndexOf(Node),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  // Closes the vault and reads it with isql-fb.
  QStringList StoredRows(const QString& Query)
  {
    FAgenda.reset();
    // Read before closing, because the name is needed once the form has let go of the database.
    const QString File = DB().DatabaseName();
    FForm->DBClose(true);
    return IsqlRows(File, Query);
  }

  std::unique_ptr<TTestLanguage> FTexts;
  std::unique_ptr<TTasksSubForm> FAgenda;
};

TEST_F(TasksSubFormTest, TheAgendaListsEachDayFromYesterdayOnWithItsItems)
{
  // The end is exclusive: midnight of 8 March leaves the 5th, 6th and 7th, which are offsets 1 to
  // 3.
  AddEvent("Trip", At(3, 5, 0, 0), At(3, 8, 0, 0), true);
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  // Two days ago, just outside the range, while "Later" lies well beyond its end.
  AddEvent("Before", At(3, 2, 9, 0), At(3, 2, 10, 0));
  AddEvent("Later", At(3, 20, 9, 0), At(3, 20, 10, 0));
  Show();
  // Yesterday, today and six days after; the three-day trip under each of its days.
  EXPECT_EQ(FAgenda->DayOffsets(), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Rows(), (QStringList{"0:Dentist", "1:Trip", "2:Trip", "3:Trip"}));
  int Headings = 0;
  int Footers = 0;
  FAgenda->Tree()->Model().ForEachNode([&](TTreeNode& Node) {
    // A comparison adds 1 or 0, so this counts the rows of the kind.
    Headings += Node.Kind == TTasksSubForm::HeadingKind;
    Footers += Node.Kind == TTasksSubForm::FooterKind;
  });
  EXPECT_EQ(Headings, 8) << "an empty day keeps its heading";
  EXPECT_EQ(Footers, 8);
  EXPECT_EQ(FAgenda->LoadStart(), TDateTime::FromQDate(QDate(2026, 3, 3)));
  // Exclusive as well: the last day shown is 10 March, offset 6, and loading stops at the midnight
  // after it.
  EXPECT_EQ(FAgenda->LoadEnd(), TDateTime::FromQDate(QDate(2026, 3, 11)));
  EXPECT_TRUE(FAgenda->EmptyText().isEmpty());
}

TEST_F(TasksSubFormTest, OnlyShownWeekdaysCountWhenTheOptionIsOn)
{
  // Monday to Friday: from Wednesday, the day before is Tuesday and seven days reach the
  // Thursday after next.
  Params::Calendar.VisibleWeekDays = 0x1F;
  // The mask alone changes nothing here; this option makes the agenda leave the other days out.
  Params::Agenda.OnlyVisibleWeekDays = true;
  AddEvent("Saturday", At(3, 7, 9, 0), At(3, 7, 10, 0));
  AddEvent("Monday", At(3, 9, 9, 0), At(3, 9, 10, 0));
  Show();
  // Offsets 3 and 4 are Saturday and Sunday. The seven days from today are therefore 0, 1, 2, 5,
  // 6, 7 and 8, ending on Thursday 12 March.
  EXPECT_EQ(FAgenda->DayOffsets(), (std::vector<int>{-1, 0, 1, 2, 5, 6, 7, 8}));
  // The Saturday event lies within the dates but has no day to stand under.
  EXPECT_EQ(Rows(), QStringList{"5:Monday"});
}

TEST_F(TasksSubFormTest, FiltersLeaveItemsOut)
{
  const struct
  {
    const char* Name;
    // Changes the stored data through a list of its own, so the agenda sees it only after the
    // reload.
    std::function<void(TDB&, int64_t)> Apply;
  } Cases[] = {
    {"calendar not selected",
     [](TDB& DB, int64_t) {
       TCalendarList Calendars(DB);
       Calendars.LoadAll();
       ASSERT_GT(Calendars.Count(), 0);
       Calendars.Items(0)->SetSelected(false);
       Calendars.Items(0)->Store(false);
     }},
    {"private while private items are hidden",
     [](TDB& DB, int64_t ID) {
       TTaskList List(DB);
       List.Load(QString::number(ID));
       List.Items(0)->SetStatus(1);
       List.Items(0)->Store(false);
       // Both are needed: the item marked private and the option that hides such items.
       Params::Options.HidePrivate[Params::mCalendar] = true;
     }},
    {"completed while completed items are hidden",
     [](TDB& DB, int64_t ID) {
       TTaskList List(DB);
       List.Load(QString::number(ID));
       List.Items(0)->SetCompletion(100);
       List.Items(0)->Store(false);
       Params::Agenda.HideCompleted = true;
     }},
  };
  for (const auto& Case : Cases)
  {
    // Each case gets a new vault and agenda, so one case's filter cannot hide the next case's
    // item.
    TearDown();
    SetUp();
    const int64_t ID = AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
    Show();
    // The row has to be there first; otherwise the empty list after the reload would prove
    // nothing.
    ASSERT_EQ(Rows(), QStringList{"0:Dentist"}) << Case.Name;
    Case.Apply(DB(), ID);
    FAgenda->ReloadTasks();
    EXPECT_TRUE(Rows().isEmpty()) << Case.Name;
    // TearDown() puts back the agenda's parameters but not this option.
    Params::Options.HidePrivate[Params::mCalendar] = false;
  }
}

TEST_F(TasksSubFormTest, WeekModeWithoutItemsSaysSoForSevenDays)
{
  AddEvent("Past", At(3, 4, 8, 0), At(3, 4, 9, 0));
  // Giving the agenda a date puts it in week mode, and this is done before the first read.
  FAgenda->SetSideBarDate(TDateTime::FromQDate(QDate(2026, 3, 4)));
  Show();
  // An item that has ended is not listed in week mode.
  EXPECT_TRUE(Rows().isEmpty());
  // The text's %d is filled with the number of days.
  EXPECT_EQ(FAgenda->EmptyText(), "T3257 7");
  EXPECT_EQ(FAgenda->EmptyLbl->text(), "T3257 7");
  EXPECT_FALSE(FAgenda->EmptyLbl->isHidden());
  AddEvent("Soon", At(3, 6, 8, 0), At(3, 6, 9, 0));
  FAgenda->ReloadTasks();
  // The new item brings the row and also takes the message away, both as text and as label.
  EXPECT_EQ(Rows(), QStringList{"2:Soon"});
  EXPECT_TRUE(FAgenda->EmptyText().isEmpty());
  EXPECT_TRUE(FAgenda->EmptyLbl->isHidden());
}

TEST_F(TasksSubFormTest, TheArrowMarksTheFirstItemNeitherEndedNorCompleted)
{
  AddEvent("Ended", At(3, 4, 8, 0), At(3, 4, 9, 0));
  // Its time has not passed, so only completion can make the arrow skip it.
  const int64_t Done = AddEvent("Done", At(3, 4, 11, 0), At(3, 4, 12, 0));
  AddEvent("Next", At(3, 4, 13, 0), At(3, 4, 14, 0));
  AddEvent("After", At(3, 5, 13, 0), At(3, 5, 14, 0));
  {
    // Done before the first Show(), so the agenda reads the item as completed and needs no reload.
    TTaskList List(DB());
    List.Load(QString::number(Done));
    List.Items(0)->SetCompletion(100);
    List.Items(0)->Store(false);
  }
  Show();
  ASSERT_NE(FAgenda->ArrowNode(), nullptr);
  EXPECT_EQ(FAgenda->TaskOf(FAgenda->ArrowNode())->GetTitle(), "Next");
}

TEST_F(TasksSubFormTest, TickingStoresCompletionAndAReadOnlyItemRefusesIt)
{
  const int64_t ID = AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  AddEvent("Locked", At(3, 4, 11, 0), At(3, 4, 12, 0));
  Show();
  TTreeModel& Model = FAgenda->Tree()->Model();
  // Goes through the model's check state, the way a click on the tick box does.
  ASSERT_TRUE(Model.setData(Model.IndexOf(RowOf("Dentist")), Qt::Checked, Qt::CheckStateRole));
  Settle();
  EXPECT_EQ(FAgenda->TaskOf(RowOf("Dentist"))->FCompletion, 100);
  {
    // A second list reads the database, which shows that the tick was stored and not just set in
    // the agenda's item.
    TTaskList List(DB());
    List.Load(QString::number(ID));
    EXPECT_EQ(List.Items(0)->FCompletion, 100);
  }
  ASSERT_TRUE(Model.setData(Model.IndexOf(RowOf("Dentist")), Qt::Unchecked, Qt::CheckStateRole));
  Settle();
  // A double click just after the tick is the tick's, not an edit.
  FAgenda->RowDoubleClicked(RowOf("Dentist"));
  EXPECT_EQ(FForm->FindItemWindow(ID), nullptr);
  TBaseTask* Locked = FAgenda->TaskOf(RowOf("Locked"));
  // Set on the agenda's own item, then stored and read again, so that the refusal rests on what
  // the vault holds.
  Locked->SetStatusReadOnly(true);
  Locked->Store(false);
  FAgenda->ReloadTasks();
  EXPECT_FALSE(FAgenda->SetChecked(*FAgenda->TaskOf(RowOf("Locked")), true));
  // An item without a tick is stored as -1, both after unticking and when it was never ticked.
  EXPECT_EQ(StoredRows("select Title, Completion from Tasks order by Title;"),
            (QStringList{"Dentist -1", "Locked -1"}));
}

TEST_F(TasksSubFormTest, PriorityRecordsNoUndoWhileCategoryStatusAndReadOnlyDo)
{
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  TCategoryList Categories(DB());
  TCategory* Category = Categories.AddNew();
  Category->SetName("Work");
  // Stored before Show() so that the category menu can offer it. The list stays alive because
  // Category is used until the end.
  Categories.Store(false);
  Show();
  TUndoStack& Undo = *FAgenda->GetUndoStack();
  // Selects the row again and prepares the menu each time, since the previous command may have
  // changed rows and entries. False means that no enabled entry carries the tag.
  const auto Run = [&](QMenu* Menu, int Tag) {
    Select({"Dentist"});
    FAgenda->PrepareMenu(FAgenda->Tree()->visualRect(FAgenda->Tree()->Model().IndexOf(RowOf("Dentist"))).center());
    for (QAction* Action : Menu->actions())
      if (ActionTag(Action) == Tag && !Action->isSeparator() && Action->isEnabled())
      {
        Action->trigger();
        Settle();
        // Leaves the loop at once, because the command may have rebuilt the menu whose actions are
        // being walked.
        return true;
      }
    return false;
  };
  // Everything is measured against this count: priority leaves it as it is, and the other three
  // add one group each.
  const int Before = Undo.UndoGroupCount();
  ASSERT_TRUE(Run(FAgenda->PriorityMI, 2));
  EXPECT_EQ(FAgenda->TaskOf(RowOf("Dentist"))->FPriority, 2);
  EXPECT_EQ(Undo.UndoGroupCount(), Before) << "priority";
  ASSERT_TRUE(Run(FAgenda->CategoryMI, Category->FidCategory));
  EXPECT_EQ(FAgenda->TaskOf(RowOf("Dentist"))->GetCategory().FidCategory, Category->FidCategory);
  EXPECT_EQ(Undo.UndoGroupCount(), Before + 1) << "category";
  ASSERT_TRUE(Run(FAgenda->StatusMI, 1));
  EXPECT_EQ(FAgenda->TaskOf(RowOf("Dentist"))->GetStatus(), 1);
  EXPECT_EQ(Undo.UndoGroupCount(), Before + 2) << "status";
  Select({"Dentist"});
  FAgenda->ReadOnlyMI->trigger();
  Settle();
  EXPECT_TRUE(FAgenda->TaskOf(RowOf("Dentist"))->GetStatusReadOnly());
  EXPECT_EQ(Undo.UndoGroupCount(), Before + 3) << "read-only";
}

TEST_F(TasksSubFormTest, ACtrlDropStoresACopyAndAPlainDropMoves)
{
  const int64_t Dentist = AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 30));
  const int64_t Gym = AddEvent("Gym", At(3, 4, 18, 0), At(3, 4, 19, 0));
  Show();
  // The last argument asks for a copy. Only the day changes: the copy on 6 March also runs from
  // 9:00 to 10:30, which the query at the end confirms.
  ASSERT_TRUE(FAgenda->DropOnDay({Dentist}, TDateTime::FromQDate(QDate(2026, 3, 6)), true));
  EXPECT_EQ(Rows(), (QStringList{"0:Dentist", "0:Gym", "2:Dentist"}));
  ASSERT_TRUE(FAgenda->DropOnDay({Gym}, TDateTime::FromQDate(QDate(2026, 3, 5)), false));
  EXPECT_EQ(Rows(), (QStringList{"0:Dentist", "1:Gym", "2:Dentist"}));
  EXPECT_EQ(StoredRows("select Title, extract(day from StartTime), extract(hour from StartTime), extract(minute from "
                       "EndTime) from Tasks order by StartTime;"),
            (QStringList{"Dentist 4 9 30", "Gym 5 18 0", "Dentist 6 9 30"}));
}

TEST_F(TasksSubFormTest, ACancelledSeriesQuestionLeavesEveryDroppedItemWhereItWas)
{
  AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  AddDailySeries("Standup");
  Show();
  // The single event moves first, inside the drop's transaction; the occurrence then asks.
  const int64_t Dentist = FAgenda->TaskOf(RowOf("Dentist"))->GetidItem();
  // The series has a row on several days, so the offset picks today's occurrence.
  const int64_t Standup = FAgenda->TaskOf(RowOf("Standup", 0))->GetidItem();
  // -1 answers the series question with cancel.
  FPrompt.ChoiceAnswers = {-1};
  // The order of the ids matters: the single event has already moved when the question comes, so
  // cancelling has something to undo.
  EXPECT_FALSE(FAgenda->DropOnDay({Dentist, Standup}, TDateTime::FromQDate(QDate(2026, 3, 9)), false));
  EXPECT_EQ(FPrompt.ChoiceTexts.size(), 1);
  EXPECT_TRUE(RowOf("Dentist", 0)) << "the list shows what is stored";
  // The database is checked too, since the rows alone could have been put back without the stored
  // date.
  EXPECT_EQ(StoredRows("select Title, extract(day from StartTime) from Tasks where Title='Dentist';"),
            QStringList{"Dentist 4"});
}

TEST_F(TasksSubFormTest, ADoubleClickEditsAnItemOrAddsAnEventOnTheDay)
{
  const int64_t ID = AddEvent("Dentist", At(3, 4, 9, 0), At(3, 4, 10, 0));
  Show();
  TTreeNode* Row = RowOf("Dentist");
  // Makes the row current as a real double click would, before the handler is called directly.
  FAgenda->Tree()->selectionModel()->setCurrentIndex(FAgenda->Tree()->Model().IndexOf(Row),
                                                      QItemSelectionModel::ClearAndSelect);
  FAgenda->RowDoubleClicked(Row);
  Settle();
  QWidget* Editor = FForm->FindItemWindow(ID);
  ASSERT_NE(Editor, nullptr);
  Editor->close();
  Settle();
  // The footer of the day after tomorrow.
  TTreeNode* Footer = nullptr;
  // A footer's DataID is its day's offset, so 2 means 6 March.
  FAgenda->Tree()->Model().ForEachNode([&](TTreeNode& Node) {
    if (Node.Kind == TTasksSubForm::FooterKind && Node.DataID == 2)
      Footer = &Node;
  });
  ASSERT_NE(Footer, nullptr);
  FAgenda->RowDoubleClicked(Footer);
  Settle();
  TTaskDialog* Added = nullptr;
  // The new event has no known id to search by, so the visible windows are searched for its
  // editor.
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Dialog = qobject_cast<TTaskDialog*>(Window); Dialog && Dialog->isVisible())
      Added = Dialog;
  ASSERT_NE(Added, nullptr);
  // The start is the bare date of the footer's day, without a time.
  EXPECT_EQ(Added->Task().FStartTime, TDateTime::FromQDate(QDate(2026, 3, 6)));
  Added->close();
  Settle();
}

TEST_F(TasksSubFormTest, ConvertingOneEventOpensTheToDoEditorAndSeveralAreStoredAndCounted)
{
  for (const char* Title : {"One", "Two", "Three"})
    AddEvent(Title, At(3, 5, 9, 0), At(3, 5, 10, 0));
  Show();
  Select({"One"});
  // A single event opens an editor to be completed by hand, so no message appears and nothing is
  // stored yet.
  FAgenda->ConvertToToDos();
  Settle();
  TToDoDialog* Opened = nullptr;
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (auto* Dialog = qobject_cast<TToDoDialog*>(Window); Dialog && Dialog->isVisible())
      Opened = Dialog;
  ASSERT_NE(Opened, nullptr);
  Opened->close();
  Settle();
  EXPECT_TRUE(FPrompt.Messages.isEmpty());
  Select({"One", "Two", "Three"});
  FAgenda->ConvertToToDos();
  Settle();
  ASSERT_EQ(FPrompt.Messages.size(), 1);
  // One message reports all three, with the count after the second text.
  EXPECT_TRUE(FPrompt.Messages[0].startsWith("T1972\nT1973 3")) << FPrompt.Messages[0].toStdString();
  // Three and not four: the editor closed above left no to-do behind.
  EXPECT_EQ(StoredRows("select count(*) from ToDos where Status<>-1;"), QStringList{"3"});
}

TEST_F(TasksSubFormTest, TitleLinksOpenAtOnceOnlyForWebMailPhoneAndItemLinks)
{
  const int64_t ID = AddEvent("Call", At(3, 4, 9, 0), At(3, 4, 10, 0));
  Show();
  QStringList Opened;
  // Catches what would be opened and reports success, so the test starts no program.
  SetShellOpenHook([&Opened](const QString& Name) {
    Opened << Name;
    return true;
  });
  const struct
  {
    const char* Url;
    // True for local paths and shares, which can start a program or open a file.
    bool Asks;
  } Cases[] = {
    {"https://example.com/a", false},
    {"http://example.com", false},
    {"mailto:ann@example.com", false},
    {"tel:+4930123", false},
    {"zelk://item/5", false},
    {"/usr/bin/xterm", true},
    {"file:///etc/passwd", true},
    {"smb://server/share", true},
  };
  TBaseTask& Task = *static_cast<TBaseTask*>(FAgenda->View().GetTasks().FindItem(ID));
  for (const auto& Case : Cases)
  {
    Opened.clear();
    FPrompt.Messages.clear();
    // Answering no means a link that asks must open nothing, so exactly one of question and
    // opening happens for each link.
    FPrompt.MessageAnswers = {IDNO};
    FAgenda->OpenTitleLink(Task, Case.Url);
    EXPECT_EQ(FPrompt.Messages.size(), Case.Asks ? 1 : 0) << Case.Url;
    EXPECT_EQ(Opened.size(), Case.Asks ? 0 : 1) << Case.Url;
  }
  // The comma and the full stop belong to the sentence and are cut off the links.
  EXPECT_EQ(TTasksSubForm::TitleLinks("Call https://example.com/x, or /home/ann/plan.txt."),
            (QStringList{"https://example.com/x", "/home/ann/plan.txt"}));
}
}  // namespace

namespace
{
TEST_F(TasksSubFormTest, TheTagsMenuAddsATagToEverySelectedItemOrTakesItOff)
{
  const int64_t Dentist = AddEvent("Dentist", At(3, 4, 11, 0), At(3, 4, 12, 0));
  AddEvent("Gym", At(3, 4, 18, 0), At(3, 4, 19, 0));
  {
    // The tag has to be on an item before Show(), so that the menu has "home" to offer.
    TTaskList List(DB());
    List.Load(QString::number(Dentist));
    List.Items(0)->SetTags("home");
    List.Items(0)->Store(false);
  }
  Show();
  const auto Pick = [this](const QStringList& Titles) {
    Select(Titles);
    FAgenda->PrepareMenu(FAgenda->Tree()->visualRect(FAgenda->Tree()->Model().IndexOf(RowOf(Titles.front()))).center());
    // Menu texts can hold an ampersand for the shortcut key, so it is removed before comparing.
    for (QAction* Action : FAgenda->TagsMI->actions())
      if (Action->text().remove(u'&') == "home")
      {
        Action->trigger();
        Settle();
        return true;
      }
    return false;
  };
  // Not every selected item has it: it is added to both.
  ASSERT_TRUE(Pick({"Dentist", "Gym"}));
  // The item that already had the tag must not lose it here, or the second pick would add instead
  // of remove.
  EXPECT_EQ(FAgenda->TaskOf(RowOf("Gym"))->GetTags(), "home");
  // Now both have it: it comes off both.
  ASSERT_TRUE(Pick({"Dentist", "Gym"}));
  // Without coalesce a missing value would make the whole joined text null and hide the title.
  EXPECT_EQ(StoredRows("select Title || ':' || coalesce(Tags, '') from Tasks order by Title;"), (QStringList{"Dentist:", "Gym:"}));
}
}  // namespace

namespace
{
TEST_F(TasksSubFormTest, ReadingTheDaysAgainKeepsTheFocusedItem)
{
  AddEvent("Dentist", At(3, 4, 11, 0), At(3, 4, 12, 0));
  AddEvent("Gym", At(3, 4, 18, 0), At(3, 4, 19, 0));
  Show();
  Select({"Gym"});
  // Another window stores an event: the agenda reads its days again.
  AddEvent("Lunch", At(3, 5, 12, 0), At(3, 5, 13, 0));
  // The reload may build new rows, so the focus has to be found again by item and not by position.
  FAgenda->ReloadTasks();
  EXPECT_EQ(Rows(), (QStringList{"0:Dentist", "0:Gym", "1:Lunch"}));
  ASSERT_NE(FAgenda->FocusedTask(), nullptr);
  EXPECT_EQ(FAgenda->FocusedTask()->GetTitle(), "Gym");
  // The selection follows the focus: it is this one id and nothing from the row that came before.
  EXPECT_EQ(FAgenda->GetSelection(false), QString::number(FAgenda->FocusedTask()->GetidItem()));
}
}  // namespace

namespace
{
TEST_F(TasksSubFormTest, SeveralItemsConvertedToNotesAreStoredAtOnce)
{
  // The note command depends on the notes module being enabled.
  Params::Options.EnabledModules[Params::mNotes] = true;
  // The agenda makes notes only through this function, and TearDown() clears it. Silent is passed
  // on so that several notes are stored without opening an editor for each.
  TTasksSubForm::MakeNote = [](IModuleHost& Host, const QString& Title, const QString& Body, TBaseTask& Source,
                               bool Silent) {
    return NoteFromMessage(Host, Title.toHtmlEscaped(), Body, nullptr, Silent, &Source, QString(), false);
  };
  for (const char* Title : {"One", "Two", "Three"})
    AddEvent(Title, At(3, 5, 9, 0), At(3, 5, 10, 0));
  Show();
  Select({"One", "Two", "Three"});
  // Preparing the menu decides whether the command is shown and enabled for the selection, so it
  // comes after Select() and before the checks.
  FAgenda->PrepareMenu(FAgenda->Tree()->visualRect(FAgenda->Tree()->Model().IndexOf(RowOf("One"))).center());
  ASSERT_TRUE(FAgenda->SaveNote->isVisible());
  ASSERT_TRUE(FAgenda->SaveNote->isEnabled());
  FAgenda->SaveNote->trigger();
  Settle();
  // Sorted by title, hence "Three" before "Two"; there is one note for each event.
  EXPECT_EQ(StoredRows("select Title from Notes order by Title;"), (QStringList{"One", "Three", "Two"}));
}
}  // namespace
