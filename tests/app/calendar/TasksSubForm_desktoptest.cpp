#include "CalendarEditorFixture.h"
#include "DialogDriver.h"
#include "FirebirdTools.h"
#include "ScopedTimeZone.h"
#include "WeatherForecastFile.h"
#include "XInput.h"
#include "model/types/TaskOperations.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/TasksSubForm.h"
#include "app/calendar/ToDoModule.h"
#include "app/calendar/ToDosForm.h"
#include "app/calendar/WeatherPlaceDialog.h"
#include "app/shell/Theme.h"
#include "foundation/settings/AgendaParams.h"
#include "foundation/ui/NodeTree.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "services/weather/WeatherDownload.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <gtest/gtest.h>

// The day agenda in its mode of days around today under a window manager: its check boxes
// ticked and cleared with the X pointer (the vault read back with isql-fb), and, in the
// calendar view with a cached forecast, the headings' weather, its hint under the pointer and
// the weather menu reached by keys, where the place is typed. Today is Wednesday 4 March 2026.
namespace
{
class TasksSubFormOnDesktop : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    if (QGuiApplication::platformName() != "xcb")
      ZELK_SKIP_OR_FAIL_IN_CI("needs an X display (Xvfb and openbox)");
    SetUpSettings();
    Params::Agenda = TAgendaParams();
    TaskDate = TDateTime();
  }
  void TearDown() override
  {
    FAgenda.reset();
    FForm.reset();
    WaitForWeatherRequests();
    TaskDate = TDateTime();
    Params::Agenda = TAgendaParams();
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
  }

  static TTreeNode* AgendaRow(TTasksSubForm& Agenda, const std::function<bool(TTreeNode&)>& Wanted)
  {
    TTreeNode* Found = nullptr;
    Agenda.Tree()->Model().ForEachNode([&](TTreeNode& Node) {
      if (!Found && Wanted(Node))
        Found = &Node;
    });
    return Found;
  }
  static TTreeNode* ItemRow(TTasksSubForm& Agenda, const QString& Title)
  {
    return AgendaRow(Agenda, [&](TTreeNode& Node) {
      TBaseTask* Task = Agenda.TaskOf(&Node);
      return Task && Task->GetTitle() == Title;
    });
  }
  // The middle of a row's check box, where the style puts it in the row's first cell.
  static QPoint CheckBoxOf(TTasksSubForm& Agenda, TTreeNode* Node)
  {
    TNodeTree& Tree = *Agenda.Tree();
    QStyleOptionViewItem Option;
    Option.initFrom(&Tree);
    Option.rect = Tree.visualRect(Tree.Model().IndexOf(Node));
    Option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return Tree.viewport()->mapTo(
      &Agenda, Tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Option, &Tree).center());
  }
  int64_t AddScheduledToDo(const QString& Title, TDateTime Start)
  {
    TToDoList List(DB());
    TToDo* ToDo = List.AddNew();
    ToDo->SetTitle(Title);
    ToDo->SetStartTime(Start);
    ToDo->SetShowInSchedule(true);
    ToDo->Store(false);
    return ToDo->GetidItem();
  }
  // The calendar view (Ctrl+1) over a cached forecast, its side panel's agenda switched to the
  // days around today, which draw the forecast; "Dentist" today at 11:00. Null when the view or
  // the forecast did not come.
  TTasksSubForm* ShowCalendarAgendaWithForecast()
  {
    ZelkTest::UseCachedForecast(FDir);
    // Today's heading comes first, so that Home reaches it.
    Params::Agenda.DaysBefore = 0;
    OpenVault("agenda-weather.zvd");
    AddEvent("Dentist", At(3, 4, 11, 0), At(3, 4, 12, 0));
    FForm->resize(1000, 700);
    if (!ShowActive(FForm.get()))
      return nullptr;
    RunTool("xdotool", {"key", "ctrl+1"});
    TTasksForm* Form = nullptr;
    if (!SpinUntil([&] { return (Form = qobject_cast<TTasksForm*>(FForm->ActiveForm())) != nullptr; }))
      return nullptr;
    TTasksSubForm& Agenda = *Form->SubCal->TasksFrm();
    Agenda.SetSideBarDate(TDateTime());
    Agenda.UpdateData();
    return SpinUntil([&] { return !Agenda.WeatherRect(1).isEmpty(); }, 10000) ? &Agenda : nullptr;
  }
  // Closes the vault and reads it with isql-fb.
  QStringList StoredRows(const QString& Query)
  {
    FAgenda.reset();
    const QString File = DB().DatabaseName();
    FForm->DBClose(true);
    return IsqlRows(File, Query);
  }

  ZelkTest::ScopedTimeZone FZone{"UTC"};
  ZelkTest::TempDir FDir;
  std::unique_ptr<TTasksSubForm> FAgenda;
};

TEST_F(TasksSubFormOnDesktop, TheXPointerTicksAndClearsAnItemsBox)
{
  OpenVault("agenda-ticks.zvd");
  AddEvent("Dentist", At(3, 4, 11, 0), At(3, 4, 12, 0));
  AddEvent("Review", At(3, 5, 9, 0), At(3, 5, 10, 0));
  AddScheduledToDo("Call back", At(3, 4, 15, 0));
  // The agenda as a window of its own: it has no side-bar day, so it lists the days around
  // today with a box on every item.
  FAgenda = std::make_unique<TTasksSubForm>(*FForm);
  FAgenda->setWindowTitle("Agenda");
  FAgenda->resize(360, 560);
  ASSERT_FALSE(FAgenda->WeekMode());
  FAgenda->UpdateData();
  ASSERT_TRUE(ShowActive(FAgenda.get()));
  QTest::qWait(300);
  ShootWidget(FAgenda.get(), "agenda-boxes");

  // Each box clicked once: the event and the to-do are done; the event's box clicked again
  // (after the second that guards a double click) is clear.
  for (const char* Title : {"Dentist", "Call back"})
  {
    ClickWidget(FAgenda.get(), CheckBoxOf(*FAgenda, ItemRow(*FAgenda, Title)));
    ASSERT_TRUE(SpinUntil([&] {
      TTreeNode* Row = ItemRow(*FAgenda, Title);
      return Row && FAgenda->TaskOf(Row)->FCompletion == 100;
    }))
      << Title << " not ticked";
  }
  QTest::qWait(300);
  ShootWidget(FAgenda.get(), "agenda-ticked");
  FClock.Advance(2000);
  ClickWidget(FAgenda.get(), CheckBoxOf(*FAgenda, ItemRow(*FAgenda, "Dentist")));
  ASSERT_TRUE(SpinUntil([&] { return FAgenda->TaskOf(ItemRow(*FAgenda, "Dentist"))->FCompletion == -1; }))
    << "the second click did not clear the box";
  EXPECT_EQ(FAgenda->TaskOf(ItemRow(*FAgenda, "Review"))->FCompletion, -1) << "a box nobody clicked changed";
  EXPECT_EQ(FAgenda->TaskOf(ItemRow(*FAgenda, "Call back"))->FCompletion, 100) << "a box nobody clicked changed";

  EXPECT_EQ(StoredRows("select Title, Completion from Tasks union all select Title, Completion from ToDos order by 1;"),
            (QStringList{"Call back 100", "Dentist -1", "Review -1"}));
}

TEST_F(TasksSubFormOnDesktop, TheHeadingsWeatherItsHintAndTheWeatherMenuByKeys)
{
  TTasksSubForm* Shown = ShowCalendarAgendaWithForecast();
  ASSERT_NE(Shown, nullptr);
  TTasksSubForm& Agenda = *Shown;
  QTest::qWait(300);
  ShootWidget(FForm.get(), "agenda-weather");
  // Today's heading is wider: the temperature stands left of its icon.
  EXPECT_GT(Agenda.WeatherRect(0).width(), Agenda.WeatherRect(1).width());

  // The pointer resting on tomorrow's icon shows its day (16 °C at 15:00) and night (18 °C at
  // 03:00) temperatures.
  RunTool("xdotool", MoveTo(Agenda.Tree()->viewport(), Agenda.WeatherRect(1).center()));
  ASSERT_TRUE(SpinUntil([] { return QToolTip::isVisible(); })) << "no hint over the icon";
  EXPECT_TRUE(QToolTip::text().contains("16") && QToolTip::text().contains("18")) << QToolTip::text().toStdString();

  // Into the agenda by its first item, Home to today's heading, the menu key: the weather
  // menu; Down twice and Enter open the place, typed there and taken with Enter. The menu and
  // the dialog run loops of their own, so they are answered from within them.
  QString MenuName;
  WhenShown<QMenu>([&](QMenu* Menu) {
    MenuName = Menu->objectName();
    QTest::qWait(200);
    ShootWidget(Menu, "agenda-weather-menu");
    RunTool("xdotool", {"key", "--delay", "100", "Down", "Down", "Return"});
  });
  bool Typed = false;
  WhenShown<TWeatherPlaceDialog>([&](TWeatherPlaceDialog* Dialog) {
    if (!SpinUntil(
          [&] { return Dialog->isActiveWindow() && (Dialog->LatEdit->hasFocus() || Dialog->LngEdit->hasFocus()); },
          8000))
    {
      Dialog->reject();
      return;
    }
    if (Dialog->LngEdit->hasFocus())
      RunTool("xdotool", {"key", "shift+Tab"});
    RunTool("xdotool", {"key", "ctrl+a"});
    RunTool("xdotool", {"type", "--delay", "40", "48.1374"});
    RunTool("xdotool", {"key", "Tab", "ctrl+a"});
    RunTool("xdotool", {"type", "--delay", "40", "11.5755"});
    QTest::qWait(200);
    ShootWidget(Dialog, "agenda-weather-place");
    Typed = true;
    RunTool("xdotool", {"key", "Return"});
  });
  TNodeTree& Tree = *Agenda.Tree();
  ClickWidget(Tree.viewport(), Tree.visualRect(Tree.Model().IndexOf(ItemRow(Agenda, "Dentist"))).center());
  RunTool("xdotool", {"key", "--delay", "100", "Home", "Menu"});
  ASSERT_TRUE(SpinUntil([] { return Params::Weather.Lat == 48.1374; }, 20000))
    << "menu " << MenuName.toStdString() << ", typed " << Typed;
  EXPECT_EQ(MenuName, "WeatherPM");
  EXPECT_TRUE(SpinUntil([] { return QApplication::activeModalWidget() == nullptr; })) << "Enter left the dialog open";
  std::lock_guard Lock(Params::WeatherLock());
  EXPECT_DOUBLE_EQ(Params::Weather.Lng, 11.5755);
}

TEST_F(TasksSubFormOnDesktop, TheDarkThemeDrawsTheWeatherAndATickedBox)
{
  ApplyTheme(*qApp, true);
  struct TLightAgain
  {
    ~TLightAgain() { ApplyTheme(*qApp, false); }
  } LightAgain;
  TTasksSubForm* Agenda = ShowCalendarAgendaWithForecast();
  ASSERT_NE(Agenda, nullptr);
  TTreeNode* Dentist = ItemRow(*Agenda, "Dentist");
  ASSERT_NE(Dentist, nullptr);
  ClickWidget(Agenda, CheckBoxOf(*Agenda, Dentist));
  ASSERT_TRUE(SpinUntil([&] { return Agenda->TaskOf(ItemRow(*Agenda, "Dentist"))->FCompletion == 100; }));
  QTest::qWait(300);
  ShootWidget(FForm.get(), "agenda-weather-dark");
  EXPECT_FALSE(Agenda->WeatherRect(0).isEmpty());
}

// The main window never shows the to-do module beside an agenda; two windows of this program
// do: the module's to-do tree dragged with the X pointer onto an agenda day of another window.
TEST_F(TasksSubFormOnDesktop, AToDoDraggedFromTheToDoModuleOntoAnAgendaDayStartsThatDay)
{
  Params::Options.EnabledModules[Params::mToDo] = true;
  InstallTaskItemListMakers();
  FForm = std::make_unique<TPrintRecordingForm>(QStringList{"zelkvault"});
  InstallCalendarModule(*FForm);
  InstallToDoModule(*FForm);
  FForm->AppIdle();
  ASSERT_TRUE(FForm->DBOpen(CopyOfNewVault(FSandbox.Path("data/agenda-drop.zvd"))));
  TToDoList ToDos(DB());
  TToDo* Pack = ToDos.AddNew();
  Pack->SetTitle("Pack");
  Pack->Store(false);
  const int64_t PackID = Pack->GetidItem();

  FForm->setGeometry(20, 40, 620, 560);
  ASSERT_TRUE(ShowActive(FForm.get()));
  RunTool("xdotool", {"key", "ctrl+2"});
  TToDosForm* Module = nullptr;
  ASSERT_TRUE(SpinUntil([&] {
    Module = qobject_cast<TToDosForm*>(FForm->ActiveForm());
    return Module && Module->ToDosVT->Model().FindNode(PackID);
  }))
    << "Ctrl+2 did not show the to-do";
  FAgenda = std::make_unique<TTasksSubForm>(*FForm);
  FAgenda->setWindowTitle("Agenda");
  FAgenda->setGeometry(680, 40, 340, 560);
  FAgenda->UpdateData();
  ASSERT_TRUE(ShowActive(FAgenda.get()));
  QTest::qWait(300);

  // Pressed on the to-do's title, carried over to the other window and let go over the
  // heading of the day after tomorrow (today is 4 March 2026).
  TNodeTree& From = *Module->ToDosVT;
  const QPoint Start = From.visualRect(From.Model().IndexOf(From.Model().FindNode(PackID))).center();
  TTreeNode* Heading =
    AgendaRow(*FAgenda, [](TTreeNode& Node) { return Node.Kind == TTasksSubForm::HeadingKind && Node.DataID == 2; });
  ASSERT_NE(Heading, nullptr);
  TNodeTree& To = *FAgenda->Tree();
  const QPoint Target = To.visualRect(To.Model().IndexOf(Heading)).center();
  ASSERT_TRUE(DragServing(From.viewport(), Start, To.viewport(), Target));
  ASSERT_TRUE(SpinUntil([&] { return ItemRow(*FAgenda, "Pack") != nullptr; }, 8000))
    << "the drop did not reach the agenda";
  EXPECT_EQ(ItemRow(*FAgenda, "Pack")->Parent->DataID, 2);
  QTest::qWait(300);
  ShootWidget(FAgenda.get(), "agenda-todo-dropped");

  EXPECT_EQ(
    StoredRows(QStringLiteral("select extract(day from StartTime), ShowInSch from ToDos where idToDo=%1;").arg(PackID)),
    QStringList{"6 1"});
}
}  // namespace
