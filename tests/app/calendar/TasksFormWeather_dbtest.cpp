#include "CalendarEditorFixture.h"
#include "ScopedTimeZone.h"
#include "TestSupport.h"
#include "WeatherForecastFile.h"
#include "app/calendar/SubCalFrame.h"
#include "app/calendar/TasksForm.h"
#include "app/calendar/TasksSubForm.h"
#include "controls/planner/DayPlanner.h"
#include "controls/planner/MonthPlanner.h"
#include "foundation/core/Clock.h"
#include "foundation/ui/NodeTree.h"
#include "app/calendar/WeatherPlaceDialog.h"
#include "services/weather/WeatherDownload.h"
#include "DialogDriver.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// The forecast in the calendar's view: the cached forecast of the [Weather] place read when the
// view comes up (offline, so nothing goes out), its pictures on the planners' captions and the
// agenda's headings, the hint's values, and the agenda's weather menu.
namespace
{
class TasksFormWeatherTest : public CalendarEditorTest
{
protected:
  void SetUp() override
  {
    SetUpSettings();
    TaskDate = TDateTime();
    ZelkTest::UseCachedForecast(FDir);
    OpenVault("weather.zvd");
  }
  void TearDown() override
  {
    TaskDate = TDateTime();
    FForm.reset();
    WaitForWeatherRequests();
    Params::Mail.Offline = false;
    std::lock_guard Lock(Params::WeatherLock());
    Params::Weather = Params::TWeatherParams{};
  }

  TTasksForm& View()
  {
    FForm->SetViewMode(Params::mCalendar);
    auto* Form = qobject_cast<TTasksForm*>(FForm->ActiveForm());
    EXPECT_NE(Form, nullptr);
    Form->UpdateData();
    return *Form;
  }
  // Runs the events until the planners have the forecast's pictures, or not at all.
  static bool WaitForIcons(TTasksForm& Form, bool Wanted)
  {
    const TDateTime Tomorrow = TDateTime::FromQDate(Clock::Today().addDays(1));
    QDeadlineTimer Deadline(10000);
    while ((Form.MonthViewMP->WeatherIcon(Tomorrow) != nullptr) != Wanted && !Deadline.hasExpired())
    {
      WaitForWeatherRequests();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return (Form.MonthViewMP->WeatherIcon(Tomorrow) != nullptr) == Wanted;
  }

  ZelkTest::ScopedTimeZone FZone{"UTC"};
  ZelkTest::TempDir FDir;
};

TEST_F(TasksFormWeatherTest, TheCachedForecastShowsOnThePlannersAndTheAgenda)
{
  TTasksForm& Form = View();
  ASSERT_TRUE(WaitForIcons(Form, true));
  const TDateTime Today = TDateTime::FromQDate(Clock::Today());
  for (TSPBasePlanner* Planner : {static_cast<TSPBasePlanner*>(Form.DayViewDP), static_cast<TSPBasePlanner*>(Form.MonthViewMP)})
  {
    EXPECT_NE(Planner->WeatherIcon(Today), nullptr);
    EXPECT_NE(Planner->WeatherIcon(Today + 2), nullptr);
    // The forecast ends on the third day.
    EXPECT_EQ(Planner->WeatherIcon(Today + 3), nullptr);
    EXPECT_EQ(Planner->WeatherIcon(Today - 1), nullptr);
  }

  // The agenda, in its mode of days around today (the side panel shows it as a week, which
  // has no weather), draws the days from today on with their pictures, today with its
  // temperature.
  TTasksSubForm& Agenda = *Form.SubCal->TasksFrm();
  Agenda.SetSideBarDate(TDateTime());
  Agenda.UpdateData();
  Agenda.resize(400, 600);
  Agenda.grab().save(ZelkTest::ArtifactPath("agenda-weather.png"));
  const QRect TodayIcon = Agenda.WeatherRect(0);
  const QRect TomorrowIcon = Agenda.WeatherRect(1);
  EXPECT_FALSE(TomorrowIcon.isEmpty());
  // Today's rectangle takes the temperature left of the icon too.
  EXPECT_GT(TodayIcon.width(), TomorrowIcon.width());

  // The hint's values of tomorrow: 15:00 and 03:00 of the day after.
  const std::optional<TDayForecast> Hint = Form.OnForecast(Today + 1);
  ASSERT_TRUE(Hint);
  EXPECT_EQ(Hint->DayTemperature, 16);
  EXPECT_EQ(Hint->NightTemperature, 18);
  EXPECT_FALSE(Form.OnForecast(Today + 5));
}

TEST_F(TasksFormWeatherTest, TheWeatherMenuSwitchesTheForecastOffAndOn)
{
  TTasksForm& Form = View();
  ASSERT_TRUE(WaitForIcons(Form, true));
  QMenu& Menu = *Form.SubCal->TasksFrm()->WeatherPM;
  QStringList Names;
  for (QAction* Action : Menu.actions())
    Names << (Action->menu() ? Action->menu()->objectName() : Action->objectName());
  EXPECT_EQ(Names, QStringList({"WeatherShowMI", "WeatherPlaceMI", "WeatherUnitsMI"}));
  auto* Show = Menu.findChild<QAction*>("WeatherShowMI");
  ASSERT_NE(Show, nullptr);
  emit Menu.aboutToShow();
  EXPECT_TRUE(Show->isChecked());

  Show->trigger();
  EXPECT_FALSE(Params::Weather.Show);
  EXPECT_TRUE(WaitForIcons(Form, false));
  Show->trigger();
  EXPECT_TRUE(WaitForIcons(Form, true));

  // US units are asked of the services at the next request.
  auto* USUnits = Menu.findChild<QAction*>("WeatherUSUnitsMI");
  ASSERT_NE(USUnits, nullptr);
  USUnits->trigger();
  EXPECT_EQ(Params::Weather.Units, 1);
  EXPECT_EQ(Params::Weather.NextUpdate, 0);
}

TEST_F(TasksFormWeatherTest, TheMenuKeyOnAHeadingOpensTheWeatherMenuWhereThePlaceChanges)
{
  TTasksForm& Form = View();
  ASSERT_TRUE(WaitForIcons(Form, true));
  TTasksSubForm& Agenda = *Form.SubCal->TasksFrm();
  Agenda.SetSideBarDate(TDateTime());
  Agenda.UpdateData();
  // Today's heading gets the focus, as the arrow keys would give it.
  TTreeNode* Heading = nullptr;
  Agenda.TasksVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (!Heading && Node.Kind == TTasksSubForm::HeadingKind && Node.DataID == 0)
      Heading = &Node;
  });
  ASSERT_NE(Heading, nullptr);
  Agenda.TasksVT->setCurrentIndex(Agenda.TasksVT->Model().IndexOf(Heading));

  QString Opened;
  WhenShown<QMenu>([&](QMenu* Menu) {
    Opened = Menu->objectName();
    QAction* Place = Menu->findChild<QAction*>("WeatherPlaceMI");
    Menu->close();
    if (Place)
      QTimer::singleShot(0, Place, &QAction::trigger);
  });
  WhenShown<TWeatherPlaceDialog>([](TWeatherPlaceDialog* Dialog) {
    Dialog->LatEdit->selectAll();
    QTest::keyClicks(Dialog->LatEdit, "48.1374");
    Dialog->LngEdit->selectAll();
    QTest::keyClicks(Dialog->LngEdit, "11.5755");
    QTest::mouseClick(Dialog->OKBtn, Qt::LeftButton);
  });
  QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), Agenda.TasksVT->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Agenda.TasksVT, &Key);
  ASSERT_TRUE(QTest::qWaitFor([] { return Params::Weather.Lat == 48.1374; }, 10000)) << Opened.toStdString();
  EXPECT_EQ(Opened, "WeatherPM");
  EXPECT_EQ(Params::Weather.Lng, 11.5755);
  // The cached forecast was the other place's: it goes, and offline nothing replaces it.
  EXPECT_FALSE(QFile::exists(FDir.File("weather.json")));
  EXPECT_TRUE(WaitForIcons(Form, false));
}

TEST_F(TasksFormWeatherTest, TheMenuKeyOnAnItemOrAPastHeadingOpensTheItemsMenu)
{
  TTasksForm& Form = View();
  ASSERT_TRUE(WaitForIcons(Form, true));
  TTasksSubForm& Agenda = *Form.SubCal->TasksFrm();
  Agenda.SetSideBarDate(TDateTime());
  Agenda.UpdateData();
  TTreeNode* Yesterday = nullptr;
  Agenda.TasksVT->Model().ForEachNode([&](TTreeNode& Node) {
    if (!Yesterday && Node.Kind == TTasksSubForm::HeadingKind && Node.DataID == -1)
      Yesterday = &Node;
  });
  ASSERT_NE(Yesterday, nullptr);
  Agenda.TasksVT->setCurrentIndex(Agenda.TasksVT->Model().IndexOf(Yesterday));
  QString Opened;
  WhenShown<QMenu>([&](QMenu* Menu) {
    Opened = Menu->objectName();
    Menu->close();
  });
  QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(5, 5), Agenda.TasksVT->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Agenda.TasksVT, &Key);
  EXPECT_EQ(Opened, "TaskPM");
}
}
