#include "VaultDesktop.h"

#include "VaultTestSupport.h"
#include "foundation/db/Database.h"
#include "model/types/TaskList.h"

#include <QDate>
#include <cmath>
#include <map>

// The calendar view's side panel as a user meets it: the week's agenda under the month
// calendars walked with the arrows (the day headings skipped), a title typed over an item and
// taken with Enter, items dragged to another day with the X pointer and copied with Ctrl, one
// dragged onto a day of the month layout, the
// splitter dragged down (the agenda goes) and up again, and the window narrowed to 1000 pixels.
namespace
{
class CalendarAgendaOnDesktop : public TVaultDesktop
{
protected:
  // Tomorrow "Alpha" at 10:00 and "Beta" at 12:00, the day after "Gamma" at 9:00.
  void FillVault()
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TTaskList Events(DB);
    const QDate Tomorrow = QDate::currentDate().addDays(1);
    const auto Add = [&Events](const QString& Title, QDate Day, int Hour) {
      TTask* Event = Events.AddNew();
      Event->SetTitle(Title);
      Event->SetStartTime(TDateTime::FromQDate(Day, QTime(Hour, 0)));
      Event->SetEndTime(TDateTime::FromQDate(Day, QTime(Hour + 1, 0)));
    };
    Add("Alpha", Tomorrow, 10);
    Add("Beta", Tomorrow, 12);
    Add("Gamma", Tomorrow.addDays(1), 9);
    Events.Store(false, false);
  }
  // "title:days from today" of every stored event, sorted.
  QStringList Stored()
  {
    TDatabase DB;
    ZelkTest::OpenVault(DB, DataFolder() + "test.zelk");
    TTaskList Events(DB);
    Events.Load(tkEvents);
    QStringList Result;
    for (int I = 0; I < Events.Count(); ++I)
      Result << QStringLiteral("%1:%2")
                  .arg(Events.Items(I)->GetTitle())
                  .arg(QDate::currentDate().daysTo(Events.Items(I)->FStartTime.ToQDate()));
    Result.sort();
    return Result;
  }
  void StartOnCalendar(bool Dark)
  {
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(EndVault());
    FillVault();
    SetSetting("Options", "EnabledModules", "16");
    SetSetting("Calendar", "SubCalRows", ",1");
    if (Dark)
      SetSetting("Options", "Theme", "1");
    StartWithTestVault();
    ASSERT_FALSE(HasFatalFailure());
    Keys("ctrl+1");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 1"); })) << VaultLog().toStdString();
    Pause(1200);
  }
  double Scale() const { return qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble(); }
  int Px(int Value) const { return int(std::lround(Value * Scale())); }
  // The side panel's column, left of the planners.
  QRect Side() const
  {
    const QRect Client = this->Client(MainWindow());
    return QRect(Client.left() + Px(30), Client.top() + Px(100), Px(180), Client.height() - Px(140));
  }
  // The vertical centre of the selected row in the side panel: the band whose pixels differ
  // most from the panel's ground at two columns.
  // The row selected once where tells it is, looked at again as long as the program works; the
  // row the last look had when it never is.
  int SelectedRowOnce(const QString& Step, const std::function<bool(int)>& Where)
  {
    int Y = -1;
    ShotOnceShown(Step, [&](const QImage& Screen) { return Where(Y = SelectedRowY(Screen)); });
    return Y;
  }
  int SelectedRowY(const QImage& Shot) const
  {
    const QRect Area = Side();
    const QList<int> Xs = {Area.left() + Px(20), Area.left() + Px(140)};
    std::map<QRgb, int> Counts;
    for (int Y = Area.top(); Y < Area.bottom(); ++Y)
      ++Counts[Shot.pixel(Xs[0], Y)];
    const QColor Ground(std::max_element(Counts.begin(), Counts.end(), [](const auto& A, const auto& B) {
                          return A.second < B.second;
                        })->first);
    const auto Lit = [&](int Y) {
      for (int X : Xs)
      {
        const QColor Pixel(Shot.pixel(X, Y));
        // The selection colour is blue against the white or grey ground.
        if (Pixel.blue() - Pixel.red() < 60 || std::abs(Pixel.blue() - Ground.blue()) + std::abs(Pixel.red() - Ground.red()) < 60)
          return false;
      }
      return true;
    };
    for (int Y = Area.top(); Y < Area.bottom(); ++Y)
      if (Lit(Y))
      {
        int End = Y;
        while (End < Area.bottom() && Lit(End))
          ++End;
        if (End - Y >= Px(8))
          return (Y + End) / 2;
        Y = End;
      }
    return -1;
  }
  // A drag with the X pointer in small steps, Ctrl held from the middle when asked.
  void Drag(QPoint From, QPoint To, bool Ctrl) const
  {
    const auto MoveTo = [&](QPoint At, const QStringList& Then) {
      Xdotool(QStringList{"mousemove", "--sync", QString::number(At.x()), QString::number(At.y())} + Then);
    };
    MoveTo(From, {"mousedown", "1"});
    for (int Step = 1; Step <= 8; ++Step)
    {
      MoveTo(From + (To - From) * Step / 8, {});
      Pause(60);
      if (Ctrl && Step == 4)
        Xdotool({"keydown", "ctrl"});
    }
    Pause(300);
    MoveTo(To, {"mouseup", "1"});
    if (Ctrl)
      Xdotool({"keyup", "ctrl"});
    Pause(1000);
  }
};
}  // namespace

TEST_F(CalendarAgendaOnDesktop, ArrowsTitleDragsSplitterAndNarrowWindow)
{
  ASSERT_NO_FATAL_FAILURE(StartOnCalendar(false));
  const TWindow Main = MainWindow();
  Shot("agenda");
  // Into the agenda, then up to its first item: the arrows pass over the day headings.
  const QRect Area = Side();
  // The splitter lies one calendar row under the panel's top; the first item row under it.
  const int SplitterY = Area.top() + Px(204);
  Click(QPoint(Area.left() + Px(100), SplitterY + Px(36)));
  Pause(300);
  Keys("Up Up Up Up Up");
  const int AlphaY = SelectedRowOnce("first-item", [](int Y) { return Y > 0; });
  ASSERT_GT(AlphaY, 0) << "no row selected";
  Keys("Down Down");
  const int GammaY = SelectedRowOnce("third-item", [&](int Y) { return Y > AlphaY; });
  ASSERT_GT(GammaY, AlphaY) << "Down did not reach the next day's item";
  Keys("Up");
  const int BetaY = SelectedRowOnce("second-item", [&](int Y) { return Y > AlphaY && Y < GammaY; });
  EXPECT_GT(BetaY, AlphaY);
  EXPECT_LT(BetaY, GammaY);
  EXPECT_GT(GammaY - BetaY, BetaY - AlphaY) << "a day heading lies between Beta and Gamma";
  // A letter typed over Alpha starts its title; Enter stores it.
  Keys("Up");
  Pause(300);
  Type("Zulu");
  Pause(300);
  Shot("typing");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Agenda title stored"); })) << VaultLog().toStdString();
  Pause(800);
  Shot("titled");
  // Ctrl+C copies the agenda's item, not what the window's own keys would take.
  Keys("ctrl+c");
  EXPECT_TRUE(WaitWhileWorking([&] { return Clipboard().contains("Zulu"); })) << Clipboard().toStdString();
  // Zulu dragged onto Gamma's day; then Beta, now first, copied there with Ctrl.
  Drag(QPoint(Area.left() + Px(120), AlphaY), QPoint(Area.left() + Px(120), GammaY), false);
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().count("Agenda items dropped") == 1; })) << VaultLog().toStdString();
  Shot("dragged");
  Drag(QPoint(Area.left() + Px(120), AlphaY), QPoint(Area.left() + Px(120), GammaY), true);
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().count("Agenda items dropped") == 2; })) << VaultLog().toStdString();
  Shot("copied");
  // Beta, still tomorrow's first row, dragged onto the month's cell a week from today (the month
  // layout's six week rows start with today's week): it takes that day at its own time.
  const QRect Grid = Client(Main).adjusted(Px(248), Px(122), -Px(15), -Px(28));
  const QDate Today = QDate::currentDate();
  const QPoint Cell(Grid.left() + (Today.dayOfWeek() - 1) * Grid.width() / 7 + Grid.width() / 14,
                    Grid.top() + Grid.height() / 6 + Grid.height() / 12);
  Drag(QPoint(Area.left() + Px(120), AlphaY), Cell, false);
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().count("Agenda items dropped") == 3; })) << VaultLog().toStdString();
  Shot("dropped-on-month");
  // The splitter down to the bottom, then up.
  const int Left = Area.left() + Px(100);
  Drag(QPoint(Left, SplitterY), QPoint(Left, Client(Main).bottom() - Px(30)), false);
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Side panel rows -1"); })) << VaultLog().toStdString();
  Shot("agenda-hidden");
  Drag(QPoint(Left, Client(Main).bottom() - Px(32)), QPoint(Left, SplitterY + Px(10)), false);
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Side panel rows 1"); })) << VaultLog().toStdString();
  Shot("agenda-back");
  // Narrow: one column of calendars.
  Xdotool({"windowsize", Main, QString::number(Px(1000)), QString::number(Px(700))});
  Pause(1500);
  Shot("1000x700");
  ASSERT_TRUE(EndVault());
  EXPECT_EQ(Stored(), (QStringList{"Beta:2", "Beta:7", "Gamma:2", "Zulu:2"}));
}

TEST_F(CalendarAgendaOnDesktop, TheDarkThemeShowsThePanel)
{
  ASSERT_NO_FATAL_FAILURE(StartOnCalendar(true));
  const QRect Area = Side();
  Click(QPoint(Area.left() + Px(100), Area.top() + Px(380)));
  Keys("Up Up Up Up Up");
  Shot("dark-agenda");
  EXPECT_GT(SelectedRowOnce("dark-selected", [](int Y) { return Y > 0; }), 0);
  ASSERT_TRUE(EndVault());
}
