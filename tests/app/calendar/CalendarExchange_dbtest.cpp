/*
 * Sends calendar files through the import and export commands of a complete main window and checks
 * the vault, the written files and the planner views. A Python script makes the sample files and
 * reads exports back, so the program's reader and writer are not judged by each other. The fixture
 * answers in the user's place: FNextFile is the chosen file, a repeating timer confirms the target
 * dialog, and FPrompt collects the messages. These answers have to be set before a command is
 * triggered, because the command runs to its end within that call.
 */
#include "CalendarEditorFixture.h"
#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "PlannerOccurrences.h"
#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "app/calendar/CalendarExchange.h"
#include "app/calendar/RepeatTaskDialog.h"
#include "app/calendar/TaskDialog.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/ToDoModule.h"
#include "app/calendar/ToDosForm.h"
#include "app/calendar/iCalTargetDialog.h"
#include "controls/planner/DisplayItems.h"
#include "controls/planner/MonthPlanner.h"
#include "controls/planner/PlanItem.h"
#include "controls/planner/PlannerSource.h"
#include "controls/planner/WeekPlanner.h"
#include "foundation/text/DateUtils.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "services/ical/ExclusiveCheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <set>

// File > Import and File > Export of calendar files in the calendar and to-do modules, with
// the files written and read back by python3-icalendar and the occurrences the month and week
// views show compared with python3-recurring-ical-events' expansion.
namespace
{
// Runs the script with a command word ("items", "read" or "series") and its arguments, and returns
// what it printed, which the callers of "read" and "series" parse as JSON.
QByteArray RunWitness(const QStringList& Arguments)
{
  QProcess Python;
  Python.start(QStringLiteral("/usr/bin/python3"),
               QStringList{FixturePath(QStringLiteral("app/calendar/fixtures/calendar_files.py"))} + Arguments);
  // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
  // void.
  EXPECT_TRUE(Python.waitForStarted()) << "/usr/bin/python3 is missing (scripts/install-deps installs it)";
  Python.waitForFinished(60000);
  EXPECT_EQ(Python.exitCode(), 0) << Python.readAllStandardError().toStdString()
                                  << "(python3-icalendar and python3-recurring-ical-events: scripts/install-deps)";
  return Python.readAllStandardOutput();
}

class CalendarExchangeTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    // The calendar's date is the run's: every test starts from today's and leaves it so.
    TaskDate = TDateTime();
    // Set before OpenVault builds the window, since the tests use the to-do view beside the
    // calendar.
    Params::Options.EnabledModules[Params::mToDo] = true;
    // Short templates make the messages easy to compare. A number in the first list comes back as
    // "T" and that number, and the others are filled in: an import that added three events and two
    // to-dos reads "T1704", "E 3 0 0", "T 2 0 0". The item texts hold singular and plural, which
    // gives "3 events".
    FTexts = std::make_unique<TTestLanguage>(
      std::initializer_list<int>{83, 1106, 1704, 1705, 1707, 1738, 6699, 17788},
      std::initializer_list<std::pair<int, const char*>>{
        {17786, "E %d %d %d"}, {17787, "T %d %d %d"}, {17789, "W %s"}, {1050 + itTask, "event|events"},
        {1050 + itToDo, "to-do|to-dos"}});
    InstallTaskItemListMakers();
    OpenVault("exchange.zelk", [](TMainForm& Form) { InstallToDoModule(Form); });
    FCommands = FForm->findChild<TCalendarExchangeCommands*>("CalendarExchangeCommands");
    ASSERT_NE(FCommands, nullptr);
    // Replaces the file chooser: it notes whether a file was to be opened or saved and returns
    // whatever FNextFile holds at that moment.
    FCommands->OnChooseFile = [this](bool Save, const QString&, const QString&) {
      FChosen << (Save ? "save" : "open");
      return FNextFile;
    };
    AnswerTargetDialogs();
    FItems = FDir.File("items.ics");
    RunWitness({"items", FItems});
  }
  void TearDown() override
  {
    // A test's handler may capture its locals by reference, so it is removed before the next test.
    SetExclusivePrompt(nullptr);
    // The window has to go first. FForm belongs to the base class and would otherwise outlive this
    // class's members, which the OnChooseFile hook reaches through its captured pointer.
    FForm.reset();
    TaskDate = TDateTime();
  }

  // Imports the file through File > Import, the target dialog answered by Answer (OK when
  // unset); the dialogs shown are counted.
  void Import(const QString& File, const std::function<void(TiCalTargetDialog*)>& Answer = {})
  {
    // File and answer are in place before the trigger, as the import asks for both while trigger()
    // is still running. Leaving Answer out also clears the one from an earlier import.
    FNextFile = File;
    FAnswer = Answer;
    FCommands->FileImpiCalMI->trigger();
    Settle();
  }
  // Answers the target dialog while the test runs: the dialog waits in its own loop.
  void AnswerTargetDialogs()
  {
    // Looks through the top-level windows at each tick, which works because the dialog's own loop
    // keeps timers running. The connection ends with FAnswerer, so the captured pointer is not
    // used after the fixture is gone.
    QObject::connect(&FAnswerer, &QTimer::timeout, [this] {
      for (QWidget* Window : QApplication::topLevelWidgets())
        if (auto* Dialog = qobject_cast<TiCalTargetDialog*>(Window); Dialog && Dialog->isVisible())
        {
          // The OK click that follows closes the dialog, so a later tick does not find it visible
          // and count it again.
          ++FTargetDialogs;
          if (FAnswer)
            FAnswer(Dialog);
          Dialog->OKBtn->click();
        }
    });
    FAnswerer.start(5);
  }

  // An export as the menu offers it: the menu brings its items up to date as it opens.
  void Export(QAction* Item)
  {
    // Needed after a change of view, because the enabled state of the items is brought up to date
    // here and triggering a disabled action does nothing.
    FCommands->UpdateActions();
    ASSERT_TRUE(Item->isEnabled());
    Item->trigger();
  }

  int Number(const QString& Query) { return DB().ReadFieldAsInteger(Query); }
  // Joins both row counts into one string such as "3/2", so that a single comparison before and
  // after covers events and to-dos.
  QString Counts() { return QStringLiteral("%1/%2").arg(Number("select count(*) from Tasks")).arg(Number("select count(*) from ToDos")); }

  int32_t AddCalendar(const QString& Name)
  {
    TCalendarList List(DB());
    TCalendar* Calendar = List.AddNew();
    Calendar->SetName(Name);
    List.Store(false);
    // The id is read after the list was stored and while the list still holds the calendar.
    return static_cast<int32_t>(Calendar->GetidItem());
  }

  // Created in SetUp on top of the base fixture's FLanguage, and destroyed before it as a member
  // of the derived class.
  std::unique_ptr<TTestLanguage> FTexts;
  TCalendarExchangeCommands* FCommands = nullptr;
  QString FNextFile;
  QStringList FChosen;
  // Runs on over all imports of a test and is not reset between them.
  int FTargetDialogs = 0;
  std::function<void(TiCalTargetDialog*)> FAnswer;
  QTimer FAnswerer;
  TempDir FDir;
  QString FItems;
};

TEST_F(CalendarExchangeTest, TheCommandsJoinTheFileMenusAndFollowTheModuleOnScreen)
{
  QStringList Imports;
  for (QAction* Action : FForm->ImportMenu()->actions())
    Imports << Action->objectName();
  EXPECT_TRUE(Imports.contains("FileImpiCalMI")) << Imports.join(',').toStdString();
  FForm->SetViewMode(Params::mCalendar);
  // Changing the view alone is not enough: the items are looked at after an explicit update, as
  // when the menu opens.
  FCommands->UpdateActions();
  EXPECT_TRUE(FCommands->FileExpTasksiCalMI->isEnabled());
  EXPECT_FALSE(FCommands->FileExpToDosiCalMI->isEnabled());
  FForm->SetViewMode(Params::mToDo);
  FCommands->UpdateActions();
  EXPECT_FALSE(FCommands->FileExpTasksiCalMI->isEnabled());
  EXPECT_TRUE(FCommands->FileExpToDosiCalMI->isEnabled());
  // Without the two modules the items are not offered.
  Params::Options.EnabledModules[Params::mCalendar] = false;
  Params::Options.EnabledModules[Params::mToDo] = false;
  FCommands->UpdateActions();
  EXPECT_FALSE(FCommands->FileImpiCalMI->isVisible());
  EXPECT_FALSE(FCommands->FileExpTasksiCalMI->isVisible());
  EXPECT_FALSE(FCommands->FileExpToDosiCalMI->isVisible());
}

TEST_F(CalendarExchangeTest, AFilesEventsAndToDosGoToTheChosenTargetsAndASecondImportAddsNothing)
{
  const int32_t Work = AddCalendar("Work");
  TToDoListInfoList Lists(DB());
  TTreeInfo* Errands = Lists.AddNew();
  Errands->SetName("Errands");
  // Stored before the import, so that the target dialog can offer the list by its name.
  Lists.Store(false);
  const QString Before = Counts();
  Import(FItems, [](TiCalTargetDialog* Dialog) {
    EXPECT_TRUE(Dialog->CalendarCB->isVisibleTo(Dialog));
    EXPECT_TRUE(Dialog->ListCB->isVisibleTo(Dialog));
    // Chosen by text, so the test does not depend on the order in which the calendars are listed.
    Dialog->CalendarCB->setCurrentIndex(Dialog->CalendarCB->findText("Work"));
    Dialog->ListCB->setCurrentIndex(Dialog->ListCB->findText("Errands"));
  });
  EXPECT_EQ(FChosen, QStringList{"open"});
  EXPECT_EQ(FTargetDialogs, 1);
  ASSERT_FALSE(FPrompt.Messages.isEmpty());
  EXPECT_EQ(FPrompt.Messages.last(), "T1704\r\nE 3 0 0\r\nT 2 0 0");
  EXPECT_EQ(Number(QStringLiteral("select count(*) from Tasks where Calendar=%1").arg(Work)), 3);
  EXPECT_EQ(Number(QStringLiteral("select count(*) from ToDos where idList=%1").arg(Errands->GetidItem())), 2);
  const QString After = Counts();
  EXPECT_NE(After, Before);

  // The same file again: what it made is found by its UIDs and nothing is added.
  Import(FItems, [](TiCalTargetDialog* Dialog) {
    Dialog->CalendarCB->setCurrentIndex(Dialog->CalendarCB->findText("Work"));
    Dialog->ListCB->setCurrentIndex(Dialog->ListCB->findText("Errands"));
  });
  // Just the first number of each line is compared, the one that was 3 for events and 2 for to-dos
  // in the first import.
  EXPECT_TRUE(FPrompt.Messages.last().startsWith("T1704\r\nE 0 ")) << FPrompt.Messages.last().toStdString();
  EXPECT_TRUE(FPrompt.Messages.last().contains("\r\nT 0 ")) << FPrompt.Messages.last().toStdString();
  // The name is fetched while the database is open. After the close the rows are counted again
  // from the file and joined in the form of Counts(), so rows that had not been committed would
  // show as a difference.
  const QString File = DB().DatabaseName();
  FForm->DBClose(true);
  EXPECT_EQ(IsqlRows(File, "select count(*) from Tasks;").join(',') + "/" +
              IsqlRows(File, "select count(*) from ToDos;").join(','),
            After);
}

TEST_F(CalendarExchangeTest, CancelInTheBusyTimeQuestionKeepsNothingOfTheFile)
{
  // A busy event at the time of the file's first event.
  TTaskList Busy(DB());
  TTask* Task = Busy.AddNew();
  Task->SetTitle("Busy");
  Task->SetStartTime(At(3, 10, 8, 30));
  Task->SetEndTime(At(3, 10, 11, 0));
  Task->SetExclusive(true);
  Task->Store(false);
  int Asked = 0;
  // Cancel is to end the whole import, not just skip the one event, which is why the question is
  // expected once. The single conflict is the event stored above.
  SetExclusivePrompt([&Asked](TTask&, const std::vector<TTask*>& Conflicts) {
    ++Asked;
    EXPECT_EQ(Conflicts.size(), 1u);
    return int(erCancel);
  });
  // Taken after the busy event was stored, so that event is part of both counts.
  const QString Before = Counts();
  Import(FItems);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(FPrompt.Messages.last(), "T1738");
  EXPECT_EQ(Counts(), Before) << "no event and no to-do of the file";
}

TEST_F(CalendarExchangeTest, AFileThatIsNoWholeCalendarIsRefusedAndChangesNothing)
{
  QFile Items(FItems);
  ASSERT_TRUE(Items.open(QIODevice::ReadOnly));
  const QByteArray Whole = Items.readAll();
  // Most cases are cut from the valid file, so each is broken in one way. The 12 in the fourth
  // case is the 10 characters of "END:VEVENT" and the 2 of its line break. The last case works on
  // a copy, because replace() changes the array it is called on.
  const struct
  {
    const char* Name;
    QByteArray Bytes;
  } Cases[] = {
    {"cut in an event", Whole.left(Whole.indexOf("END:VEVENT"))},
    {"a text file", "Dear Bea,\r\nsee you on Monday.\r\n"},
    {"empty", ""},
    {"an event without its calendar", Whole.mid(Whole.indexOf("BEGIN:VEVENT"),
                                                 Whole.indexOf("END:VEVENT") + 12 - Whole.indexOf("BEGIN:VEVENT"))},
    {"a component that ends as another", QByteArray(Whole).replace("END:VTODO", "END:VEVENT")},
  };
  const QString Before = Counts();
  for (const auto& Case : Cases)
  {
    SCOPED_TRACE(Case.Name);
    const QString File = FDir.File(QStringLiteral("bad.ics"));
    WriteFile(File, Case.Bytes);
    // Cleared for each case, so that the list must hold exactly one message and an earlier refusal
    // cannot pass for this one.
    FPrompt.Messages.clear();
    Import(File);
    EXPECT_EQ(FPrompt.Messages, QStringList{"T1106"});
    // The file is refused before the user is asked for a target.
    EXPECT_EQ(FTargetDialogs, 0);
    EXPECT_EQ(Counts(), Before);
  }
  // A whole calendar without events or to-dos says so.
  WriteFile(FDir.File(QStringLiteral("none.ics")), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
  FPrompt.Messages.clear();
  Import(FDir.File(QStringLiteral("none.ics")));
  EXPECT_EQ(FPrompt.Messages, QStringList{"T6699"});
}

TEST_F(CalendarExchangeTest, TheSelectedEventsElseTheShownOnesAndAListsToDosExportAsTheWitnessReadsThem)
{
  Import(FItems);
  // Set before the calendar view opens, so that the month it shows is March 2026, where the file's
  // three events lie.
  TaskDate = At(3, 10, 9, 0);
  FForm->SetViewMode(Params::mCalendar);
  auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
  ASSERT_NE(Form, nullptr);
  Form->SetLayout(TTasksForm::lyMonth);
  Form->UpdateData();
  Settle();
  ASSERT_EQ(Form->Source().Count(), 3);
  // Another event the month shows, outside the selection.
  TTaskList More(DB());
  TTask* Other = More.AddNew();
  Other->SetTitle("Other");
  Other->SetStartTime(At(3, 16, 9, 0));
  Other->SetEndTime(At(3, 16, 10, 0));
  Other->Store(false);
  Form->UpdateData();
  Settle();
  QStringList Selected;
  for (int I = 0; I < Form->Source().Count(); ++I)
    if (Form->Source().Items(I)->Title() != "Other")
    {
      Form->MonthViewMP->AddToSelected(Form->Source().Items(I));
      // The ids are kept as strings because an exported UID is expected to be the event's id in
      // the vault.
      Selected << QString::number(static_cast<TBaseTask*>(Form->Source().Items(I)->Data())->GetidItem());
    }
  ASSERT_EQ(Selected.size(), 3);

  const auto Exported = [&](const QString& File) {
    return QJsonDocument::fromJson(RunWitness({"read", File})).object();
  };
  // An existing file is replaced whole.
  FNextFile = FDir.File(QStringLiteral("selected.ics"));
  // Far longer than the export, so a writer that merely wrote over the beginning would leave a
  // tail of x behind.
  WriteFile(FNextFile, QByteArray(100000, 'x'));
  Export(FCommands->FileExpTasksiCalMI);
  QStringList UIDs;
  for (const QJsonValue& UID : Exported(FNextFile)["events"].toArray())
    UIDs << UID.toString();
  // Both lists are sorted as strings, so the order of the events in the file does not matter.
  UIDs.sort();
  Selected.sort();
  EXPECT_EQ(UIDs, Selected);
  EXPECT_EQ(FPrompt.Messages.last(), "T1705\r\nT1707 3 events");

  // Nothing selected: the events the month shows.
  Form->MonthViewMP->ClearSelected();
  FNextFile = FDir.File(QStringLiteral("shown.ics"));
  Export(FCommands->FileExpTasksiCalMI);
  // The three imported events and "Other", which was left out of the selection before.
  EXPECT_EQ(Exported(FNextFile)["events"].toArray().size(), 4);

  // A folder that cannot be written to: an error, and no file.
  FNextFile = FDir.File(QStringLiteral("missing/folder/events.ics"));
  Export(FCommands->FileExpTasksiCalMI);
  EXPECT_TRUE(FPrompt.Messages.last().startsWith("W ")) << FPrompt.Messages.last().toStdString();
  EXPECT_FALSE(QFile::exists(FNextFile));

  // The to-do view's list: its to-dos with their due times.
  FForm->SetViewMode(Params::mToDo);
  auto* ToDos = qobject_cast<TToDosForm*>(FForm->ActiveForm());
  ASSERT_NE(ToDos, nullptr);
  ToDos->UpdateData();
  Settle();
  FNextFile = FDir.File(QStringLiteral("todos.ics"));
  Export(FCommands->FileExpToDosiCalMI);
  QStringList Due;
  // The script gives each to-do as an array, with the due time as its second element.
  for (const QJsonValue& ToDo : Exported(FNextFile)["todos"].toArray())
    Due << ToDo.toArray()[1].toString();
  Due.sort();
  // The Z marks UTC, so the expected texts do not depend on the time zone the test runs in.
  EXPECT_EQ(Due, QStringList({"20260320T160000Z", "20260321T160000Z"}));
  EXPECT_EQ(FPrompt.Messages.last(), "T1705\r\nT1707 2 to-dos");
}

TEST_F(CalendarExchangeTest, EachSeriesShowsInTheMonthAndWeekViewsAtTheWitnessOccurrencesInEitherZone)
{
  // The answer maps the name of each series file, without its extension, to its occurrences
  // between the two dates. The same range is used below to load the stored events.
  const QJsonObject Witness =
    QJsonDocument::fromJson(RunWitness({"series", FDir.Path(), "20260101", "20370101"})).object();
  ASSERT_EQ(Witness.size(), 6);
  for (const char* Zone : {"Europe/Berlin", "America/New_York"})
  {
    ScopedTimeZone InZone(Zone);
    for (const QString& Name : Witness.keys())
    {
      SCOPED_TRACE(std::string(Zone) + " " + Name.toStdString());
      QStringList Expected;
      for (const QJsonValue& Occurrence : Witness[Name].toArray())
        Expected << Occurrence.toString();
      // Leaves the series imported next as the only one in the vault; the previous one would
      // otherwise show in the same periods.
      DB().ExecWriteSQL(1, QStringLiteral("delete from Tasks"), false);
      Import(FDir.File(Name + ".ics"));
      ASSERT_TRUE(FPrompt.Messages.last().startsWith("T1704")) << FPrompt.Messages.last().toStdString();
      FForm->SetViewMode(Params::mCalendar);
      auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
      ASSERT_NE(Form, nullptr);
      // The months and weeks of the witness's occurrences and of every one the vault holds:
      // an occurrence the witness does not know shows in a period visited too.
      std::set<QDate> Days;
      for (const QString& Occurrence : Expected)
        Days.insert(QDate::fromString(Occurrence.left(8), "yyyyMMdd"));
      TTaskList Stored(DB());
      // Adds the days of the stored occurrences to those of the witness, so that one made by
      // mistake is visited and fails the comparison.
      Stored.LoadTimeInterval(At(1, 1, 0, 0), EncodeDateTime(2037, 1, 1, 0, 0, 0, 0), tkEvents);
      for (int I = 0; I < Stored.Count(); ++I)
        Days.insert(Stored.Items(I)->FStartTime.ToQDate());
      for (const int Layout : {int(TTasksForm::lyMonth), int(TTasksForm::lyWeek)})
      {
        const bool Month = Layout == TTasksForm::lyMonth;
        std::set<QDate> Periods;
        // Reduces each day to the first of its month or the Monday of its week, and the set drops
        // repeats. Wednesday 4 March 2026 has day number 3, so 1 - 3 = -2 leads to Monday 2 March.
        // The week view is later given the Monday plus two days, a date well inside the week.
        for (const QDate& Day : Days)
          Periods.insert(Month ? QDate(Day.year(), Day.month(), 1) : Day.addDays(1 - Day.dayOfWeek()));
        QStringList Shown;
        QStringList Twice;
        for (const QDate& Period : Periods)
        {
          Form->SetLayout(Layout);
          // The month view's six weeks begin with the week of the date it is given.
          Form->ShowDate(TDateTime::FromQDate(Period.addDays(Month ? 0 : 2)));
          Settle();
          TSPDayRowsPlanner& Planner =
            Month ? static_cast<TSPDayRowsPlanner&>(*Form->MonthViewMP) : *Form->WeekViewWP;
          // Each period counts what starts in it: the month view's leading and trailing weeks
          // belong to the months beside it.
          const TDateTime From = Month ? TDateTime::FromQDate(Period) : Form->ShownStart();
          // For March the count runs from 1 March to 1 April. An occurrence on 1 April may also
          // appear in the last rows of March's view, and without this limit it would be collected
          // for both months.
          const TDateTime To = Month ? TDateTime::FromQDate(Period.addMonths(1)) : Form->ShownEnd();
          Shown << PlannerOccurrences(Planner, From, To, Twice);
        }
        // The periods add to one list, which is sorted as text here. Expected is compared as it
        // came, so the script has to deliver its occurrences in that same order.
        Shown.sort();
        EXPECT_EQ(Shown, Expected) << (Month ? "month" : "week");
        EXPECT_TRUE(Twice.isEmpty()) << Twice.join(',').toStdString();
      }
    }
  }
}

// A rule the repeat panel cannot hold shows in the editor as the file wrote it, read-only; the
// editor offers a rule of its own in its place, and the save then drops the kept one.
TEST_F(CalendarExchangeTest, AKeptRuleShowsReadOnlyInTheEditorUntilTheUserReplacesIt)
{
  RunWitness({"series", FDir.Path(), "20260101", "20270101"});
  Import(FDir.File("last-workday.ics"));
  // The master of a series is the row whose parent is itself.
  const int64_t Master = DB().ReadFieldAsInt64("select idTask from Tasks where idTask=idParent");
  const QString Kept =
    DB().ReadFieldAsUTF8String(QStringLiteral("select RepeatRule from Tasks where idTask=:P0"), Master);
  // Fatal, because the rest of the test means nothing unless the file's rule was kept as text.
  ASSERT_TRUE(Kept.contains("BYSETPOS=-1")) << Kept.toStdString();
  const auto Occurrences = [&] { return Number("select count(*) from Tasks where idParent<>0"); };
  // The master has its own id as parent and so is counted too: one master and four further
  // occurrences.
  ASSERT_EQ(Occurrences(), 5);

  // The order matters: the first pass leaves the rule in the vault for the second, which then
  // removes it.
  for (const bool Replace : {false, true})
  {
    SCOPED_TRACE(Replace ? "replaced" : "kept");
    TTaskDialog* Dialog = EditTask(*FForm, nullptr, true, false, 0, Master);
    ASSERT_NE(Dialog, nullptr);
    Settle();
    EXPECT_TRUE(Dialog->RepeatRuleEd->isVisibleTo(Dialog));
    EXPECT_TRUE(Dialog->RepeatRuleEd->isReadOnly());
    EXPECT_EQ(Dialog->RepeatRuleEd->text(), Kept);
    // The panel's own controls are locked while the kept rule applies, so the replace button is
    // the way to a new rule.
    EXPECT_FALSE(Dialog->RepeatTypeCB->isEnabled());
    EXPECT_FALSE(Dialog->RepeatAdvBtn->isEnabled());
    ASSERT_TRUE(Dialog->ReplaceRuleBtn->isEnabled());
    // The rule dialog starts from the panel's reading; Cancel there keeps the file's rule.
    WhenShown<TRepeatTaskDialog>([Replace](TRepeatTaskDialog* Rule) {
      if (Replace)
        Rule->OKBtn->click();
      else
        Rule->reject();
    });
    // The answer to the rule dialog is queued above, since this click waits until that dialog is
    // closed.
    Dialog->ReplaceRuleBtn->click();
    Settle();
    EXPECT_EQ(Dialog->RepeatRuleEd->isVisibleTo(Dialog), !Replace);
    EXPECT_EQ(Dialog->RepeatAdvBtn->isEnabled(), Replace);
    // The editor is saved in both passes. The first thereby shows that an ordinary save writes the
    // kept rule back unchanged, the second that a replaced rule leaves the field empty.
    Dialog->OKBtn->click();
    Settle();
    EXPECT_EQ(DB().ReadFieldAsUTF8String(QStringLiteral("select RepeatRule from Tasks where idTask=:P0"), Master),
              Replace ? QString() : Kept);
  }
}
}  // namespace
