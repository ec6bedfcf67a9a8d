#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"
#include "model/types/TaskOperations.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <cmath>

// The calendar's view as a user meets it once the settings offer the calendar: a vault of
// 2,000 events over two years reached with Ctrl+1, the layouts switched by Alt+1 to Alt+6, an
// event typed into a day of the month and opened with Enter, copied to the next day and the
// copy deleted by the keys, the next month and a day of a mini-calendar, the window resized and
// maximised, and the dark theme.
namespace
{
class CalendarViewOnDesktop : public TVaultDesktop
{
protected:
  // Events around today, one in every eight hours over two years, an hour long; a fifth of them
  // whole days.
  void FillVault()
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TTaskList Events(DB);
    const QDate First = QDate::currentDate().addYears(-1);
    for (int I = 0; I < 2000; ++I)
    {
      TTask* Event = Events.AddNew();
      const TDateTime Start = TDateTime::FromQDate(First.addDays(I * 365 / 1000), QTime(8 + (I % 3) * 3, 0));
      Event->SetTitle(QStringLiteral("Meeting %1").arg(I));
      if (I % 5 == 0)
      {
        Event->SetAllDay(true);
        Event->SetStartTime(TDateTime(std::floor(Start.Value())));
        Event->SetEndTime(TDateTime(std::floor(Start.Value()) + 1));
      }
      else
      {
        Event->SetStartTime(Start);
        Event->SetEndTime(Start + 1.0 / 24);
      }
    }
    Events.Store(false, false);
  }
  // The titles stored as Title, not in the trash.
  int Stored(const QString& Title)
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TTaskList Events(DB);
    Events.Load(tkEvents);
    int Count = 0;
    for (int I = 0; I < Events.Count(); ++I)
      Count += Events.Items(I)->GetTitle() == Title ? 1 : 0;
    return Count;
  }
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  void StartOnCalendar(bool dark)
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    FillVault();
    SetSetting("Options", "EnabledModules", "16");
    if (dark)
      SetSetting("Options", "Theme", "1");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    Keys("ctrl+1");
    ASSERT_TRUE(WaitWhileWorking([&] { return Shown(1) > 0; })) << VaultLog().toStdString();
    Pause(1000);
  }
  // The calendar's area right of the mini-calendars, under the bars.
  QRect PlannerRect() const
  {
    const QRect client = Client(MainWindow());
    return {client.left() + client.width() / 3, client.top() + client.height() / 4, client.width() / 2,
            client.height() / 2};
  }
  QImage PlannerArea(const QImage& shot) const { return shot.copy(PlannerRect()); }
  // The screen once the planner shows another picture than in Before, looked at again as long
  // as the program works.
  QImage PlannerOnceChanged(const QString& step, const QImage& before)
  {
    const QImage was = PlannerArea(before);
    return ShotOnceShown(step, [&](const QImage& shot) { return PlannerArea(shot) != was; });
  }
  void EveryLayout(const QString& prefix)
  {
    const char* const Names[] = {"day", "days", "week", "month", "year", "list"};
    for (int I = 0; I < 6; ++I)
    {
      Keys(QStringLiteral("alt+%1").arg(I + 1));
      Pause(800);
      Shot(prefix + Names[I]);
    }
  }
};
}

TEST_F(CalendarViewOnDesktop, LayoutsByKeysAnEventTypedOpenedCopiedAndDeleted)
{
  ASSERT_NO_FATAL_FAILURE(StartOnCalendar(false));
  const TWindow Main = MainWindow();
  EveryLayout("");
  // The month: two days on from today, "Dentist" typed and taken with Enter.
  Keys("alt+4");
  Pause(800);
  Keys("Right Right");
  Pause(300);
  Type("Dentist");
  Pause(300);
  Shot("typing");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Event typed into the calendar"); })) << VaultLog().toStdString();
  Pause(800);
  Shot("typed");
  // Enter opens the new event's editor; Esc closes it unchanged.
  Keys("Return");
  const TWindow Editor = WaitForActiveWindowOtherThan(Main);
  ASSERT_NE(Editor, Main) << VaultState().toStdString();
  Pause(800);
  Shot("editor");
  Keys("Escape");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; })) << VaultState().toStdString();
  // Copied, pasted on the next day, and the copy (selected after the paste) deleted.
  Keys("ctrl+c");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard().contains("Dentist"); })) << Clipboard().toStdString();
  Keys("Right");
  Pause(300);
  Keys("ctrl+v");
  Pause(1200);
  Shot("pasted");
  Keys("Delete");
  const TWindow Question = WaitForActiveWindowOtherThan(Main);
  ASSERT_NE(Question, Main) << "Del asks first";
  Shot("delete-question");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; }));
  Pause(800);
  Shot("deleted");
  // The next month, then a day of the second mini-calendar.
  const QImage Before = ShotOnceSettled("before-next", PlannerRect());
  Keys("alt+Right");
  const QImage Next = PlannerOnceChanged("next-month", Before);
  EXPECT_NE(PlannerArea(Next), PlannerArea(Before)) << "Alt+Right left the month as it was";
  const double Scale = qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble();
  const QRect Client = this->Client(Main);
  Keys("alt+1");
  // The day's layout painted to its end: the month's gone, and two looks alike.
  const QImage Day = ShotOnceSettled("day-before-click", PlannerRect(), Next);
  Click(Client.topLeft() + QPoint(int(std::lround(120 * Scale)), int(std::lround(200 * Scale))));
  EXPECT_NE(PlannerArea(PlannerOnceChanged("mini-calendar-day", Day)), PlannerArea(Day))
    << "the day clicked did not show";
  // Resized, then maximised.
  Xdotool({"windowsize", Main, "1000", "700"});
  Pause(1500);
  EveryLayout("1000x700-");
  Xdotool({"windowsize", Main, "100%", "100%"});
  Pause(1500);
  Shot("maximised");
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(Stored("Dentist"), 1) << "the typed event stays, its copy went";
}

TEST_F(CalendarViewOnDesktop, TheDarkThemeShowsEveryLayout)
{
  ASSERT_NO_FATAL_FAILURE(StartOnCalendar(true));
  EveryLayout("dark-");
  ASSERT_TRUE(EndVault());
}

// The event clipboard between two runs of the program on two homes, as between two computers'
// sessions sharing a display: the events the first copied are read by another program (xclip),
// offered again by it, and pasted by the second run into its own vault.
TEST_F(CalendarViewOnDesktop, EventsCopiedByOneRunArePastedByAnother)
{
  ASSERT_NO_FATAL_FAILURE(StartOnCalendar(false));
  Keys("alt+4");
  Pause(800);
  Type("Dentist");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Event typed into the calendar"); }));
  Pause(500);
  Keys("ctrl+c");
  Pause(800);
  const QString Format = QString::fromLatin1(CF_TASK.toLatin1());
  QProcess Targets;
  Targets.setProcessEnvironment(Environment());
  Targets.start("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
  ASSERT_TRUE(Targets.waitForFinished(5000));
  const QStringList Offered = QString::fromUtf8(Targets.readAllStandardOutput()).split('\n');
  EXPECT_TRUE(Offered.contains(Format)) << Offered.join(' ').toStdString();
  EXPECT_TRUE(Offered.contains("text/plain") || Offered.contains("UTF8_STRING"))
      << "another program reads the events as text too: " << Offered.join(' ').toStdString();
  QProcess Read;
  Read.setProcessEnvironment(Environment());
  Read.start("xclip", {"-o", "-selection", "clipboard", "-t", Format});
  ASSERT_TRUE(Read.waitForFinished(5000));
  const QByteArray Events = Read.readAllStandardOutput();
  ASSERT_FALSE(Events.isEmpty()) << "the copied events are not on the clipboard as " << Format.toStdString();

  UseAnotherHome();
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "16");
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  // The other program holds the events now; it serves them until another copy replaces them.
  QProcess Offer;
  Offer.setProcessEnvironment(Environment());
  Offer.start("xclip", {"-i", "-selection", "clipboard", "-t", Format});
  ASSERT_TRUE(Offer.waitForStarted(5000));
  Offer.write(Events);
  Offer.closeWriteChannel();
  ASSERT_TRUE(Offer.waitForFinished(5000));
  Keys("ctrl+1");
  ASSERT_TRUE(WaitWhileWorking([&] { return Shown(1) > 0; })) << VaultLog().toStdString();
  Pause(800);
  Keys("alt+4");
  Pause(500);
  Keys("Right");
  Keys("ctrl+v");
  Pause(1500);
  Shot("pasted-in-another-run");
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(Stored("Dentist"), 1) << "the second vault holds the pasted event";
  // The paste made the new vault's calendar, named as the program's language names a new one.
  QFile Language(ZelkTest::SourcePath("resources/Languages/English.lng"));
  ASSERT_TRUE(Language.open(QIODevice::ReadOnly));
  QString CalendarWord;
  for (const QByteArray& Line : Language.readAll().split('\n'))
    if (Line.startsWith("121="))
      CalendarWord = QString::fromUtf8(Line.mid(4)).trimmed();
  ASSERT_FALSE(CalendarWord.isEmpty());
  TDatabase DB;
  ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
  TCalendarList Calendars(DB);
  Calendars.LoadAll();
  QStringList Names;
  for (int I = 0; I < Calendars.Count(); ++I)
    Names << Calendars.Items(I)->GetName();
  EXPECT_TRUE(Names.contains(CalendarWord + QStringLiteral(" 1"))) << Names.join('|').toStdString();
}
