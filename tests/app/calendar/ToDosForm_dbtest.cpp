/*
 * Runs the to-do view inside a main window over a Firebird vault, through its public commands, its
 * model and its widgets. A test mostly stores rows with the fixture's Store and StoreList, calls
 * View to switch to the module and load them, acts on the form, and compares the tree's rows with
 * what SQL finds. Rows stored after View stay unseen until the form reloads, so the order of these
 * calls matters. Settle stands between an action and checks that depend on work finished in the
 * event loop. StoredRows closes the vault, so it comes last in a test.
 */
#include "CalendarEditorFixture.h"
#include "DefaultShortCuts.h"
#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "app/calendar/ToDoDialog.h"
#include "app/calendar/ToDoModule.h"
#include "app/calendar/ToDosForm.h"
#include "app/calendar/TasksSubForm.h"
#include "foundation/settings/AgendaParams.h"
#include "foundation/db/DB.h"
#include "foundation/ui/NodeTree.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/RepeatInfo.h"
#include "model/types/TaskField.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "model/views/ToDoView.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// The to-do module's view in the main window: the lists and their open counts, the to-do tree,
// the quick entry, ticking, drops, the lists' commands, the refresh after a change made on
// another connection, and the find.
namespace
{
class ToDosFormTest : public CalendarEditorTest
{
protected:
  // The settings and the enabled module are in place before OpenVault installs the module into the
  // form. The default list is read last because it needs the open database.
  void SetUp() override
  {
    SetUpSettings();
    Params::Options.EnabledModules[Params::mToDo] = true;
    // The expectations see a text as T and its number, such as T17725. Text 8842 keeps a
    // placeholder, so that the number of matches can be checked too: three give "T8842 3".
    FTexts = std::make_unique<TTestLanguage>(std::initializer_list<int>{8841, 17721, 17725, 17141},
                                             std::initializer_list<std::pair<int, const char*>>{{8842, "T8842 %1"}});
    // As the program does at start: the background refresh makes its list so.
    InstallTaskItemListMakers();
    OpenVault("todos.zelk", [](TMainForm& Form) { InstallToDoModule(Form); });
    FList = GetDefaultToDoList(DB(), 0, false);
  }
  void TearDown() override
  {
    // The dialogs were opened over the main form, so they are deleted before it.
    DeleteWindowsOf<TToDoDialog>();
    FForm.reset();
  }
  std::unique_ptr<TTestLanguage> FTexts;
  int32_t FList = 0;

  // Switching the view mode makes the to-do form the active one, and UpdateData then reads the
  // rows that tests wrote past it. The form belongs to the main window, so the reference is of no
  // use once FForm is reset or its vault is closed.
  TToDosForm& View()
  {
    FForm->SetViewMode(Params::mToDo);
    auto* Form = qobject_cast<TToDosForm*>(FForm->ActiveForm());
    EXPECT_NE(Form, nullptr);
    Form->UpdateData();
    return *Form;
  }

  // A stored to-do of the list (the default one for 0).
  int64_t Store(const QString& Title, int64_t idParent = 0, TDateTime Due = TDateTime(), int32_t idList = 0,
                const std::function<void(TToDo&)>& More = {})
  {
    // The to-do is written through a list of its own on the form's connection, not through the
    // form's list. The list ends with this call, which is why callers get the id and look the row
    // up by it.
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->SetidList(idList ? idList : FList);
    if (idParent)
      ToDo->SetidParent(idParent);
    if (!Due.IsNone())
      ToDo->SetDueDate(Due);
    // Runs after the title, list, parent and due date are set and just before the write, so a test
    // can add to them or replace them.
    if (More)
      More(*ToDo);
    ToDo->Store(false);
    return ToDo->GetidItem();
  }

  int32_t StoreList(const QString& Name)
  {
    TToDoListInfoList Lists(DB());
    TTreeInfo* List = Lists.AddNew();
    List->SetName(Name);
    List->Store(false);
    return static_cast<int32_t>(List->GetidItem());
  }

  // The titles of the rows, each indented by two spaces per level, in tree order.
  static QStringList Rows(TToDosForm& Form)
  {
    // The level is the number of ancestors that have a parent themselves, which leaves out the
    // invisible root. For Socks under Pack under Trip, Pack and Trip count and the root ends the
    // loop, so the title gets four spaces.
    QStringList Result;
    Form.ToDosVT->Model().ForEachNode([&](TTreeNode& Node) {
      int Level = 0;
      for (const TTreeNode* Up = Node.Parent; Up && Up->Parent; Up = Up->Parent)
        ++Level;
      Result << QString(Level * 2, u' ') + static_cast<TToDo*>(static_cast<TZELKItem*>(Node.Item))->GetTitle();
    });
    return Result;
  }

  // Finds the row by id on each call, because a reload may rebuild the nodes and leave an earlier
  // index stale. Field 306 is the title, whose cell also carries the check box, the font and the
  // ink that the tests read.
  static QModelIndex TitleCell(TToDosForm& Form, int64_t ID)
  {
    TTreeNode* Node = Form.ToDosVT->Model().FindNode(ID);
    EXPECT_NE(Node, nullptr) << ID;
    return Form.ToDosVT->Model().IndexOf(Node, Form.View().FindFieldColumn(306));
  }

  // Reads through the form's own connection while the vault stays open, so it can be used between
  // steps, unlike StoredRows. The id fills the query's P0 parameter.
  int64_t Number(const QString& Query, int64_t ID) { return DB().ReadFieldAsInt64(Query, ID); }
  int64_t Number(const QString& Query) { return DB().ReadFieldAsInt64(Query); }

  // Closes the vault and reads it with isql-fb.
  QStringList StoredRows(const QString& Query)
  {
    // The file name is taken while the database is still open, since it is needed after the close.
    const QString File = DB().DatabaseName();
    FForm->DBClose(true);
    // A background refresh that found nothing lets its connection go from the event loop.
    Settle();
    return IsqlRows(File, Query);
  }
};
}  // namespace

TEST_F(ToDosFormTest, SubToDosShowNestedAndClosedRowsStayClosedOverARebuild)
{
  // Trip, Pack and Socks make three levels, so that both an inner row and its parent can be
  // checked for their open state.
  const int64_t Trip = Store("Trip");
  const int64_t Pack = Store("Pack", Trip);
  Store("Socks", Pack);
  Store("Later");
  TToDosForm& Form = View();
  Form.SetTreeMode(true);
  // Sorting by title makes the expected order independent of the order of storing. In tree mode it
  // orders siblings, so Later comes before Trip while Pack stays under Trip.
  Form.View().SetSortField(306);
  Form.UpdateToDos();
  EXPECT_EQ(Rows(Form), (QStringList{"Later", "Trip", "  Pack", "    Socks"}));
  const QModelIndex PackRow = Form.ToDosVT->Model().IndexOf(Form.ToDosVT->Model().FindNode(Pack));
  EXPECT_TRUE(Form.ToDosVT->isExpanded(PackRow));
  // Closes the middle row. The reload that follows has to carry this state over by to-do, which is
  // why the index is fetched again from the id afterwards.
  Form.ToDosVT->collapse(PackRow);
  Form.UpdateData();
  EXPECT_FALSE(Form.ToDosVT->isExpanded(Form.ToDosVT->Model().IndexOf(Form.ToDosVT->Model().FindNode(Pack))))
    << "a closed row stays closed";
  // Trip was never closed and must still be open, so a reload that closed everything would fail
  // here.
  EXPECT_TRUE(Form.ToDosVT->isExpanded(Form.ToDosVT->Model().IndexOf(Form.ToDosVT->Model().FindNode(Trip))));

  // Without the tree the same four to-dos form one list sorted by title, so Pack and Socks now
  // stand before their ancestor Trip.
  Form.SetTreeMode(false);
  EXPECT_EQ(Rows(Form), (QStringList{"Later", "Pack", "Socks", "Trip"})) << "flat";
}

TEST_F(ToDosFormTest, FlatRowsSortedByDueHaveTheUndatedOnesLast)
{
  // Stored with the undated one first and Friday before Monday, so neither the order of storing
  // nor its reverse gives the expected rows.
  Store("None");
  Store("Friday", 0, At(3, 6, 0, 0));
  Store("Monday", 0, At(3, 2, 0, 0));
  TToDosForm& Form = View();
  Form.SetTreeMode(false);
  // Field 305 is the due date. A to-do without one sorts behind both dates instead of counting as
  // the earliest.
  Form.View().SetSortField(305);
  Form.UpdateToDos();
  EXPECT_EQ(Rows(Form), (QStringList{"Monday", "Friday", "None"}));
}

TEST_F(ToDosFormTest, TitlesTypedIntoTheQuickEntryRowAreStoredInTheChosenListOneAfterTheOther)
{
  // A second list is used because the default one would hide a quick entry that ignored the shown
  // list.
  const int32_t Home = StoreList("Home");
  TToDosForm& Form = View();
  Form.ShowList(Home);
  // The window is shown so that the entry can take the focus and the typed keys.
  FForm->show();
  Form.QuickEntryEd->setFocus();
  QTest::keyClicks(Form.QuickEntryEd, "Buy milk");
  QTest::keyClick(Form.QuickEntryEd, Qt::Key_Return);
  EXPECT_TRUE(Form.QuickEntryEd->text().isEmpty());
  // This asks the window for its focus child, not the application, so the check does not depend on
  // the window being the active one on the desktop.
  EXPECT_EQ(Form.window()->focusWidget(), Form.QuickEntryEd) << "the row keeps the focus for the next title";
  QTest::keyClicks(Form.QuickEntryEd, "Bread");
  QTest::keyClick(Form.QuickEntryEd, Qt::Key_Return);
  // Enter on an empty row stores nothing.
  QTest::keyClick(Form.QuickEntryEd, Qt::Key_Return);
  // Three presses of Enter give two rows. The tree is read here because the next check closes the
  // vault.
  EXPECT_EQ(Rows(Form).size(), 2);
  EXPECT_EQ(StoredRows(QString("select Title from ToDos where idList=%1 order by Title;").arg(Home)),
            (QStringList{"Bread", "Buy milk"}));
}

TEST_F(ToDosFormTest, TickingCompletesAndClearingReopens)
{
  const int64_t Parent = Store("Parent");
  const int64_t Child = Store("Child", Parent);
  const int64_t Locked = Store("Locked", 0, TDateTime(), 0, [](TToDo& ToDo) { ToDo.SetStatusReadOnly(true); });
  TToDosForm& Form = View();
  Form.SetTreeMode(true);
  TTreeModel& Model = Form.ToDosVT->Model();
  // Reads the count as the user sees it, from the second column of the list tree. A missing list
  // gives "no row", so it cannot be mistaken for a count.
  const auto OpenCount = [&] {
    TTreeNode* List = Form.ListsVT->Model().FindNode(static_cast<int64_t>(FList));
    return List ? Form.ListsVT->Model().IndexOf(List, 1).data().toString() : QString("no row");
  };
  // Parent, Child and Locked are all open at the start.
  EXPECT_EQ(OpenCount(), "3");

  EXPECT_TRUE(Model.setData(TitleCell(Form, Parent), Qt::Checked, Qt::CheckStateRole));
  // The count and the stored values are read after the event loop has run, so that work the tick
  // put off is done.
  Settle();
  // Ticking Parent completes Child as well, so 3 - 2 leaves Locked as the one open to-do.
  EXPECT_EQ(OpenCount(), "1") << "the list counts the open to-dos";
  EXPECT_EQ(Number("select Completion from ToDos where idToDo=:P0", Parent), 100);
  EXPECT_EQ(Number("select count(*) from ToDos where idToDo=:P0 and Completed is not null", Parent), 1)
    << "completed is stamped";
  EXPECT_EQ(Number("select Completion from ToDos where idToDo=:P0", Child), 100) << "its sub-to-do follows";
  EXPECT_EQ(TitleCell(Form, Parent).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(TitleCell(Form, Parent).data(Qt::FontRole).value<QFont>().strikeOut()) << "a completed row is struck out";

  EXPECT_TRUE(Model.setData(TitleCell(Form, Parent), Qt::Unchecked, Qt::CheckStateRole));
  Settle();
  // Reopening puts -1 back, not 0. It is the value a to-do has that was never ticked, as the check
  // of Locked below shows.
  EXPECT_EQ(Number("select Completion from ToDos where idToDo=:P0", Parent), -1);
  EXPECT_FALSE(TitleCell(Form, Parent).data(Qt::FontRole).value<QFont>().strikeOut());

  // The model refuses by returning false, and the next check makes sure that nothing was written
  // either.
  EXPECT_FALSE(Model.setData(TitleCell(Form, Locked), Qt::Checked, Qt::CheckStateRole)) << "a read-only to-do";
  EXPECT_EQ(Number("select Completion from ToDos where idToDo=:P0", Locked), -1);
}

TEST_F(ToDosFormTest, OverdueRowsAreDrawnInThePastDueColour)
{
  // The tests' today is 4 March 2026, so 2 March is overdue and 9 March is still ahead.
  const int64_t Late = Store("Late", 0, At(3, 2, 0, 0));
  const int64_t Soon = Store("Soon", 0, At(3, 9, 0, 0));
  const int64_t Undated = Store("Undated");
  TToDosForm& Form = View();
  const QColor LateInk = TitleCell(Form, Late).data(Qt::ForegroundRole).value<QColor>();
  EXPECT_TRUE(LateInk.isValid());
  // Compares the channels instead of naming a colour, so the exact shade may change as long as it
  // stays reddish.
  EXPECT_GT(LateInk.red(), LateInk.green());
  // An invalid value leaves the ink to the palette. Rows that are not overdue must return that and
  // not a colour of their own.
  EXPECT_FALSE(TitleCell(Form, Soon).data(Qt::ForegroundRole).isValid());
  EXPECT_FALSE(TitleCell(Form, Undated).data(Qt::ForegroundRole).isValid());
}

TEST_F(ToDosFormTest, WithHideCompletedOnATickedRowLeavesAtOnce)
{
  const int64_t Done = Store("Done");
  Store("Open");
  TToDosForm& Form = View();
  // Hiding is switched on while both to-dos are open, so the row has to leave because of the tick.
  // The test makes no reload itself.
  Form.SetHideCompleted(true);
  EXPECT_TRUE(Form.View().GetHideCompleted());
  ASSERT_TRUE(Form.ToDosVT->Model().setData(TitleCell(Form, Done), Qt::Checked, Qt::CheckStateRole));
  Settle();
  EXPECT_EQ(Rows(Form), QStringList{"Open"});
  // Ctrl+H shows it again.
  Form.findChild<QAction*>("HideCompletedKeyMI")->trigger();
  EXPECT_EQ(Rows(Form).size(), 2);
}

TEST_F(ToDosFormTest, ARegeneratingToDoTickedShowsItsNextToDoAtOnce)
{
  // The rule and the due date start on the same day. With FRegenerate set, ticking one to-do
  // stores the next one as a row of its own.
  const int64_t Weekly = Store("Water plants", 0, At(3, 4, 0, 0), 0, [](TToDo& ToDo) {
    TToDoRepeatInfo& Rule = ToDo.GetRepeatInfo();
    Rule.SetStartDate(At(3, 4, 0, 0));
    Rule.SetRepeatType(rtWeekly);
    Rule.SetOccurCount(5);
    Rule.FRegenerate = 1;
  });
  TToDosForm& Form = View();
  ASSERT_TRUE(Form.ToDosVT->Model().setData(TitleCell(Form, Weekly), Qt::Checked, Qt::CheckStateRole));
  Settle();
  // Both rows have the same title, so the tree alone cannot tell the finished one from its
  // successor. The query that follows makes sure that exactly one of them is open.
  EXPECT_EQ(Rows(Form), (QStringList{"Water plants", "Water plants"}));
  EXPECT_EQ(Number("select count(*) from ToDos where Completion<100 and Title='Water plants'"), 1);
}

TEST_F(ToDosFormTest, DropsMakeSubToDosOrderRowsAndMoveToDosToAnotherList)
{
  // A, B and C start at the top level and Sub lies under C, which gives the drops both a free row
  // and one whose ancestor is being moved.
  const int64_t A = Store("A");
  const int64_t B = Store("B");
  const int64_t C = Store("C");
  const int64_t Sub = Store("Sub", C);
  const int32_t Work = StoreList("Work");
  TToDosForm& Form = View();
  // One list is shown, so that a to-do moved to Work has to disappear from the rows at the end.
  Form.ShowList(FList);
  Form.SetTreeMode(true);

  // Onto a row: under it.
  Form.DropToDos({B}, Form.ToDosVT->Model().FindNode(A), dmOnNode);
  Settle();
  EXPECT_EQ(Number("select idParent from ToDos where idToDo=:P0", B), A);
  // A to-do never goes under its own sub-to-do.
  Form.DropToDos({C}, Form.ToDosVT->Model().FindNode(Sub), dmOnNode);
  Settle();
  // Sub's parent is C, so accepting the drop would close a loop of parents. C keeps 0, which means
  // no parent.
  EXPECT_EQ(Number("select idParent from ToDos where idToDo=:P0", C), 0);

  // Between rows: the manual order follows.
  Form.DropToDos({C}, Form.ToDosVT->Model().FindNode(A), dmAbove);
  Settle();
  EXPECT_LT(Number("select ToDoIndex from ToDoUserData where idToDo=:P0", C),
            Number("select ToDoIndex from ToDoUserData where idToDo=:P0", A));
  // Rows move with what lies under them: Sub stays with C, and B with A from the first drop.
  EXPECT_EQ(Rows(Form), (QStringList{"C", "  Sub", "A", "  B"}));

  // Onto a list: with its sub-to-dos.
  Form.DropToList({C}, Work);
  Settle();
  // Only C was named in the drop. Sub must change its list too, or it would be left in a list that
  // its parent is not in.
  EXPECT_EQ(Number("select idList from ToDos where idToDo=:P0", C), Work);
  EXPECT_EQ(Number("select idList from ToDos where idToDo=:P0", Sub), Work);
  EXPECT_EQ(Rows(Form), (QStringList{"A", "  B"}));
}

TEST_F(ToDosFormTest, ANewListIsOfferedByTheEditorAndADeletedOneLeavesItsToDosInTheTrash)
{
  TToDosForm& Form = View();
  // Making a list also shows it, and that is how the test learns the new id on the next line.
  Form.NewList("Garden");
  const int32_t Garden = Form.ShownList();
  ASSERT_NE(Garden, FList);
  const int64_t Dig = Store("Dig", 0, TDateTime(), Garden);
  Store("Seed", Dig, TDateTime(), Garden);
  Form.UpdateData();
  TToDoDialog* Dialog = EditToDo(*FForm, Garden, nullptr, -1, 0);
  Settle();
  ASSERT_NE(Dialog, nullptr);
  // The editor's list box must already know a list made a moment ago in the view.
  EXPECT_GE(Dialog->ListCB->findText("Garden"), 0);
  Dialog->close();
  DeleteWindowsOf<TToDoDialog>();

  TTreeInfo* List = static_cast<TTreeInfo*>(Form.Lists().FindItem(static_cast<int64_t>(Garden)));
  ASSERT_NE(List, nullptr);
  // The answer is set before the call because DeleteList asks while it runs. The first round
  // refuses, and the list must still be stored.
  FPrompt.MessageAnswers = {IDNO};
  EXPECT_FALSE(Form.DeleteList(*List));
  EXPECT_EQ(Number("select count(*) from ToDoLists where idToDoList=:P0", Garden), 1);
  FPrompt.MessageAnswers = {IDYES};
  // The item is looked up again by id instead of using the pointer from before the refused
  // deletion.
  EXPECT_TRUE(Form.DeleteList(*static_cast<TTreeInfo*>(Form.Lists().FindItem(static_cast<int64_t>(Garden)))));
  EXPECT_TRUE(FPrompt.Messages.last().contains("17721")) << FPrompt.Messages.join('|').toStdString();
  EXPECT_EQ(Number("select count(*) from ToDoLists where idToDoList=:P0", Garden), 0);
  // The to-dos outlive their list: they keep its id, and Status 1 marks them as being in the
  // trash. Seed, the sub-to-do, goes there with Dig.
  EXPECT_EQ(StoredRows(QString("select Title || ' ' || Status from ToDos where idList=%1 order by Title;").arg(Garden)),
            (QStringList{"Dig 1", "Seed 1"}));
}

TEST_F(ToDosFormTest, AToDoCompletedOnAnotherConnectionChangesOnlyItsRowAfterTheAlert)
{
  const int64_t First = Store("First");
  Store("Second");
  TToDosForm& Form = View();
  // Taken after the first load, so that any further whole read shows up as a higher count.
  const int Loads = Form.LoadCount();
  {
    // A second connection stands for another program at work on the vault. It lives in this block
    // and is gone before the wait begins.
    TDB Other;
    Other.DBParams() = DB().DBParams();
    Other.Open(DB().DatabaseName());
    // The alerts are armed before the update, so that its event is not posted while nobody
    // listens.
    ArmEventAlerts(FForm->DB(), Other);
    // Plain SQL goes around the model, so the statement sets LastChanged itself along with the
    // completion.
    Other.ExecWriteSQL(
      1, QStringLiteral("update ToDos set Completion=100, LastChanged=current_timestamp where idToDo=%1").arg(First),
      false);
  }
  // The alert arrives at its own time, so the test waits up to ten seconds for the first merged
  // row instead of settling once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form.MergedRows() > 0; }, 10000));
  EXPECT_EQ(Form.MergedRows(), 1) << "only the changed row";
  EXPECT_EQ(Form.LoadCount(), Loads) << "nothing is read whole again";
  EXPECT_EQ(TitleCell(Form, First).data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ToDosFormTest, TheFindMatchesTitleNotesAndCustomFieldsAndTellsTheCount)
{
  // The custom field is stored first because the to-do below sets its value by the field's id.
  TTaskFieldList Fields(DB(), itToDo);
  TBaseField* Field = Fields.Items(Fields.AddNewField("Room"));
  Fields.Store(false);
  const int32_t Room = Field->GetidField();
  // Each of these three to-dos has the word in a different place: title, notes and custom field.
  // The capitals differ as well, and the search for "kitchen" must find all three.
  Store("Kitchen lamp");
  Store("Call", 0, TDateTime(), 0, [](TToDo& ToDo) { ToDo.SetText("about the kitchen tiles"); });
  Store("Paint", 0, TDateTime(), 0, [Room](TToDo& ToDo) { ToDo.SetFieldByID(Room, "Kitchen"); });
  Store("Other");
  TToDosForm& Form = View();
  const struct
  {
    const char* Text;
    int Rows;
    QString Label;
  } Cases[] = {
    {"kitchen", 3, "T8842 3"},
    {"tiles", 1, "T8842 1"},
    {"garage", 0, "T8841"},
  };
  for (const auto& Case : Cases)
  {
    // Setting the text is enough to filter. The rows and the label are read at once, without Enter
    // and without settling.
    Form.FindCB->setText(Case.Text);
    EXPECT_EQ(Rows(Form).size(), Case.Rows) << Case.Text;
    EXPECT_EQ(Form.FindLbl->text(), Case.Label) << Case.Text;
  }
  Form.FindCB->clear();
  // An emptied find brings back all four to-dos.
  EXPECT_EQ(Rows(Form).size(), 4);
}

TEST_F(ToDosFormTest, DeleteAsksOnceForSubToDosAndAlwaysBeforeDeletingForGood)
{
  const struct
  {
    const char* What;
    bool ToTrash;
    bool WithSub;
    int Answer;
    QString Asked;
    // The title and Status of each row still stored, where 1 is in the trash and 0 is not.
    // Deleting for good leaves no row at all.
    QStringList Left;
  } Cases[] = {
    {"a to-do alone goes to the trash unasked", true, false, IDYES, "", {"Plan 1"}},
    {"with a sub-to-do: asked once, both trashed", true, true, IDYES, "T17725", {"Plan 1", "Step 1"}},
    {"with a sub-to-do, No: nothing goes", true, true, IDNO, "T17725", {"Plan 0", "Step 0"}},
    {"for good: asked, both gone", false, true, IDYES, "T17141", {}},
    {"for good, No: nothing goes", false, false, IDNO, "T17141", {"Plan 0"}},
  };
  for (const auto& Case : Cases)
  {
    // Each case starts from an empty table, since both trashed and refused to-dos would otherwise
    // remain for the next one.
    DB().ExecWriteSQL(1, "delete from ToDos", false);
    const int64_t Plan = Store("Plan");
    if (Case.WithSub)
      Store("Step", Plan);
    TToDosForm& Form = View();
    Form.SetTreeMode(true);
    VTSelectNodes(*Form.ToDosVT, QString::number(Plan));
    FPrompt.Messages.clear();
    // Only Plan is selected, even where it has a sub-to-do, so Step has to follow through its
    // parent.
    FPrompt.MessageAnswers = {Case.Answer};
    Form.DeleteSelected(Case.ToTrash);
    // Compares the part before the first space, which is the text's number. What the message says
    // after it does not matter here.
    EXPECT_EQ(FPrompt.Messages.join('|').section(' ', 0, 0), Case.Asked) << Case.What;
    QStringList Left;
    TSQL& SQL = DB().ExecReadSQL("select Title, Status from ToDos order by Title");
    for (; !SQL.Eof(); SQL.Next())
      Left << SQL.Fields(0).AsString() + ' ' + QString::number(SQL.Fields(1).AsInteger());
    DB().CommitTransaction(2);
    EXPECT_EQ(Left, Case.Left) << Case.What;
  }
}

TEST_F(ToDosFormTest, CopiedToDosArePastedWithTheirSubToDosIntoTheShownList)
{
  const int64_t Trip = Store("Trip");
  Store("Pack", Trip);
  const int32_t Other = StoreList("Other");
  TToDosForm& Form = View();
  Form.ShowList(FList);
  Form.SetTreeMode(true);
  VTSelectNodes(*Form.ToDosVT, QString::number(Trip));
  // False copies and true, used further down, cuts.
  Form.CopySelected(false);
  const QMimeData* Copied = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(Copied && Copied->hasFormat(CF_TODO));
  Form.ShowList(Other);
  Form.Paste();
  EXPECT_EQ(Rows(Form), (QStringList{"Trip", "  Pack"})) << FPrompt.Messages.join('|').toStdString();
  // Trip alone was selected, so a count of 2 shows that Pack was pasted with it.
  EXPECT_EQ(Number(QString("select count(*) from ToDos where idList=%1").arg(Other)), 2);
  EXPECT_EQ(Number(QString("select count(*) from ToDos where idList=%1").arg(FList)), 2) << "the originals stay";

  // A cut leaves the copies on the clipboard and takes the originals to the trash.
  Form.ShowList(FList);
  VTSelectNodes(*Form.ToDosVT, QString::number(Trip));
  Form.CopySelected(true);
  EXPECT_TRUE(Rows(Form).isEmpty());
  // The cut to-dos keep their list and change their Status, so the trash still knows where they
  // came from.
  EXPECT_EQ(Number(QString("select count(*) from ToDos where idList=%1 and Status=1").arg(FList)), 2);
}

// The view's keys are rows of the shortcut table: a key the user gave a command is the one the
// view answers; Ctrl+N stays beside the new to-do's.
TEST_F(ToDosFormTest, TheViewsKeysComeFromTheShortcutTable)
{
  // The form from SetUp was built with the shortcuts of that time. It is dropped, and a second
  // vault is opened after the table has changed, so that the new form takes its keys from there.
  FForm.reset();
  ZelkTest::TDefaultShortCuts Defaults;
  Params::SetShortCut(1303, 0x6000 | 'H');  // hide completed: Ctrl+Shift+H
  OpenVault("keys.zelk", [](TMainForm& Form) { InstallToDoModule(Form); });
  TToDosForm& Form = View();
  // A missing action gives an empty list, so the comparison fails instead of the test crashing.
  const auto KeysOf = [&Form](const char* Name) {
    auto* Action = Form.findChild<QAction*>(Name);
    return Action ? Action->shortcuts() : QList<QKeySequence>();
  };
  // The lists are compared in order: the key from the table comes first, with the fixed Ctrl+N
  // behind it.
  EXPECT_EQ(KeysOf("NewToDoMI"),
            (QList<QKeySequence>{QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)}));
  EXPECT_EQ(KeysOf("NewSubToDoMI"), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)});
  EXPECT_EQ(KeysOf("HideCompletedKeyMI"), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)});
  Form.findChild<QAction*>("HideCompletedKeyMI")->trigger();
  EXPECT_TRUE(Form.View().GetHideCompleted());
}

TEST_F(ToDosFormTest, AToDoDroppedOnAnAgendaDayStartsThatDayAndShowsThere)
{
  // Starts from default agenda settings, so that values left by something else cannot change which
  // days and tasks it shows.
  Params::Agenda = TAgendaParams();
  const int64_t Pack = Store("Pack");
  TToDosForm& Form = View();
  TTasksSubForm Agenda(*FForm);
  Agenda.UpdateData();
  // The drop is handed a tree and no ids, so the row to be taken has to be made current first.
  Form.ToDosVT->setCurrentIndex(Form.ToDosVT->Model().IndexOf(Form.ToDosVT->Model().FindNode(Pack)));
  // The day after tomorrow (today is 4 March 2026).
  ASSERT_TRUE(Agenda.DropFromTree(Form.ToDosVT, TDateTime::FromQDate(QDate(2026, 3, 6)), false));
  QStringList Rows;
  Agenda.Tree()->Model().ForEachNode([&](TTreeNode& Node) {
    // Rows without a task, such as the day headings, are passed over. For a task the heading's
    // DataID is noted: 6 March, two days after today, has 2.
    if (TBaseTask* Task = Agenda.TaskOf(&Node))
      Rows << QStringLiteral("%1:%2").arg(Node.Parent->DataID).arg(Task->GetTitle());
  });
  EXPECT_EQ(Rows, QStringList{"2:Pack"});
  // Another tree's rows are not taken.
  EXPECT_FALSE(Agenda.DropFromTree(Form.ListsVT, TDateTime::FromQDate(QDate(2026, 3, 7)), false));
  const QString File = DB().DatabaseName();
  FForm->DBClose(true);
  // The drop must be stored and not merely drawn: the start falls on the 6th, and ShowInSch is
  // set.
  EXPECT_EQ(IsqlRows(File, QStringLiteral("select extract(day from StartTime), ShowInSch from ToDos where idToDo=%1;")
                             .arg(Pack)),
            QStringList{"6 1"});
}

// A list renamed elsewhere (another window, a cloud run) is shown by its new name in the rows'
// list column, as in the list tree, whether the view reloads whole or hears of the lists alone.
TEST_F(ToDosFormTest, AListRenamedElsewhereIsShownByItsNewNameInTheRows)
{
  const struct
  {
    const char* Name;
    // How the form learns of the new name: by a whole reload or by the lists' event alone.
    std::function<void(TToDosForm&)> Told;
  } Cases[] = {
    {"reloaded", [](TToDosForm& Form) { Form.UpdateData(); }},
    {"lists' event", [](TToDosForm& Form) { Form.DBEvent(QStringLiteral("TODOLIST")); }},
  };
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    // Every case makes a new list, because the one before has already been renamed.
    const int32_t Errands = StoreList("Errands");
    const int64_t Milk = Store("Buy milk", 0, TDateTime(), Errands);
    TToDosForm& Form = View();
    Form.ShowList(Errands);
    // Field 319 is the list's name in a to-do row. The node is looked up on each call, since being
    // told of the change may rebuild the rows.
    const auto ListCell = [&] {
      TTreeNode* Node = Form.ToDosVT->Model().FindNode(Milk);
      EXPECT_NE(Node, nullptr);
      return Node ? Form.ToDosVT->Model().IndexOf(Node, Form.View().FindFieldColumn(319)).data().toString() : QString();
    };
    // The old name has to be on show first, or the last check would prove no change.
    ASSERT_EQ(ListCell(), "Errands");
    {
      // The rename goes through a separate set of lists, so the form's own copy still holds the
      // old name until it is told.
      TToDoListInfoList Lists(DB());
      Lists.LoadAll();
      static_cast<TTreeInfo*>(Lists.FindItem(Errands))->SetName("Shopping");
      Lists.Store(false);
    }
    Case.Told(Form);
    EXPECT_EQ(ListCell(), "Shopping");
  }
}
