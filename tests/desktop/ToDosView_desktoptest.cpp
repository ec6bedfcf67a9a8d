#include "FirebirdTools.h"
#include "VaultDesktop.h"

#include <QImage>
#include <cmath>

// The to-do module's view as a user meets it once the settings offer to-dos: reached with
// Ctrl+2, two to-dos typed into the quick-entry row, a sub-to-do made with Ctrl+Shift+N under
// the first and saved with Ctrl+Enter, the first opened with Enter and closed with Esc, the
// sub-to-do ticked with the pointer and hidden with Ctrl+H, the second to-do dragged onto the
// first, the window resized, in the light and the dark theme.
namespace
{
class ToDosViewOnDesktop : public TVaultDesktop
{
protected:
  void StartOnToDos(bool dark)
  {
    ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
    ASSERT_TRUE(EndVault());
    // To-dos (2) beside the passwords (6).
    SetSetting("Options", "EnabledModules", "26");
    if (dark)
      SetSetting("Options", "Theme", "1");
    ASSERT_NO_FATAL_FAILURE(StartWithTestVault());
    Keys("ctrl+2");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("SetViewMode 2"); })) << VaultLog().toStdString();
    Pause(1000);
  }
  double Scale() const { return qEnvironmentVariable("ZELK_DESKTOP_SCALE", "1").toDouble(); }
  int Px(int Pixels) const { return int(std::lround(Pixels * Scale())); }
  // The to-do tree's rows: right of the lists (200 pixels wide at first), under the bars, the
  // quick-entry row and the header, over the status bar.
  QRect TreeArea() const
  {
    const QRect Client = this->Client(MainWindow());
    return QRect(QPoint(Client.left() + 206, Client.top() + Px(129)),
                 QPoint(Client.right() - Px(20), Client.bottom() - Px(30)));
  }
  // The selected row: the lines whose far right end, where no column has text, differs from the
  // empty tree's (the selection colour runs across the whole row).
  struct TBand
  {
    int Top = -1;
    int Bottom = -1;
    int Middle() const { return (Top + Bottom) / 2; }
  };
  // The longest run of such lines: a thin line of a row's own (a grid line, a mark) is no
  // selection.
  TBand SelectedRow(const QImage& Empty, const QImage& Shot) const
  {
    const QRect Area = TreeArea();
    const int X = Area.right() - Px(10);
    TBand Best;
    TBand Run;
    for (int Y = Area.top(); Y <= Area.bottom() + 1; ++Y)
    {
      if (Y <= Area.bottom() && Empty.pixel(X, Y) != Shot.pixel(X, Y))
      {
        if (Run.Top < 0)
          Run.Top = Y;
        Run.Bottom = Y;
        continue;
      }
      if (Run.Top >= 0 && Run.Bottom - Run.Top > Best.Bottom - Best.Top)
        Best = Run;
      Run = TBand();
    }
    return Best;
  }
  // The first column from the left where the line differs from the empty tree's: an unselected
  // row's check box, or its arrow when it has sub-to-dos.
  int FirstInk(const QImage& Empty, const QImage& Shot, int Y) const
  {
    const QRect Area = TreeArea();
    for (int X = Area.left(); X <= Area.right(); ++X)
      if (Empty.pixel(X, Y) != Shot.pixel(X, Y))
        return X;
    return -1;
  }
  // Presses the keys in the tree, and the selected row they lead to.
  TBand SelectByKeys(const QImage& Empty, const QString& Chords, const QString& Step, QImage* Taken = nullptr)
  {
    Keys(Chords);
    Pause(400);
    const QImage Shot = this->Shot(Step);
    if (Taken)
      *Taken = Shot;
    return SelectedRow(Empty, Shot);
  }
  // The pointer out of the tree, so that no row is drawn hot.
  void PointerAway() const
  {
    const QRect Client = this->Client(MainWindow());
    Xdotool(
      {"mousemove", "--sync", QString::number(Client.left() + Px(40)), QString::number(Client.bottom() - Px(60))});
    Pause(300);
  }
  void Drag(QPoint From, QPoint To) const
  {
    const auto MoveTo = [&](QPoint At, const QStringList& Then) {
      Xdotool(QStringList{"mousemove", "--sync", QString::number(At.x()), QString::number(At.y())} + Then);
    };
    MoveTo(From, {"mousedown", "1"});
    for (int Step = 1; Step <= 8; ++Step)
    {
      MoveTo(From + (To - From) * Step / 8, {});
      Pause(60);
    }
    Pause(300);
    MoveTo(To, {"mouseup", "1"});
    Pause(800);
  }
  QStringList Stored(const QString& Query) { return ZelkTest::IsqlRows(DataFolder() + "test.zelk", Query); }

  void TypedTickedHiddenAndDragged(bool Dark)
  {
    ASSERT_NO_FATAL_FAILURE(StartOnToDos(Dark));
    const TWindow Main = MainWindow();
    PointerAway();
    const QImage Empty = Shot("empty");
    // The quick-entry row has the keys: two titles, each with Enter.
    Type("Buy milk");
    Keys("Return");
    Type("Call mum");
    Keys("Return");
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().count("To-do typed into the quick-entry row") == 2; }))
      << VaultLog().toStdString();
    Pause(500);
    Shot("typed");
    // Down goes to the first to-do; Ctrl+Shift+N makes a sub-to-do of it in the editor.
    Keys("Down");
    Pause(300);
    Keys("ctrl+shift+n");
    const TWindow Editor = WaitForActiveWindowOtherThan(Main);
    ASSERT_FALSE(Editor.isEmpty()) << VaultState().toStdString();
    Pause(800);
    Type("Skimmed");
    Shot("sub-to-do");
    Keys("ctrl+Return");
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; })) << VaultState().toStdString();
    Pause(1000);
    PointerAway();
    Shot("nested");
    // Down and Down walk to the sub-to-do and the second to-do; each, unselected, shows where its
    // check box begins: the sub-to-do's further right, under its parent.
    QImage Taken;
    const TBand Sub = SelectByKeys(Empty, "Down", "sub-selected");
    const TBand Second = SelectByKeys(Empty, "Down", "second-selected", &Taken);
    ASSERT_GT(Sub.Top, 0);
    ASSERT_GE(Second.Top, Sub.Bottom) << "the sub-to-do shows between the two to-dos";
    const int SubBox = FirstInk(Empty, Taken, Sub.Middle());
    SelectByKeys(Empty, "Up", "sub-again", &Taken);
    const int SecondBox = FirstInk(Empty, Taken, Second.Middle());
    EXPECT_GT(SubBox, SecondBox) << "the sub-to-do is indented";

    // Enter opens the focused to-do; Esc closes it.
    const TBand First = SelectByKeys(Empty, "Home", "first-selected");
    ASSERT_LE(First.Bottom, Sub.Top);
    Keys("Return");
    const TWindow Opened = WaitForActiveWindowOtherThan(Main);
    ASSERT_FALSE(Opened.isEmpty()) << VaultState().toStdString();
    Pause(800);
    Shot("opened");
    Keys("Escape");
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; })) << VaultState().toStdString();
    Pause(500);

    // The sub-to-do's check box, ticked with the pointer; Ctrl+H hides it.
    Click(QPoint(SubBox + Px(6), Sub.Middle()));
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("To-do ticked"); })) << VaultLog().toStdString();
    PointerAway();
    Shot("ticked");
    Keys("ctrl+h");
    Pause(800);
    Shot("hidden");
    const TBand Top = SelectByKeys(Empty, "Home", "top-after-hiding");
    const TBand Last = SelectByKeys(Empty, "End", "last-after-hiding");
    EXPECT_LE(std::abs((Last.Top - Top.Top) - (Sub.Top - First.Top)), 2) << "the completed sub-to-do is hidden";

    // The second to-do dragged onto the first.
    const int X = SecondBox + Px(60);
    Drag(QPoint(X, Last.Middle()), QPoint(X, Top.Middle()));
    ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("To-dos dropped under a to-do"); }))
      << VaultLog().toStdString();
    PointerAway();
    Shot("dropped");

    // Resized to 1000×700, and looked at.
    Xdotool({"windowsize", "--sync", Main, "1000", "700"});
    Pause(1000);
    Shot("resized");
    ASSERT_TRUE(EndVault());
    EXPECT_EQ(Stored("select T.Title || ' ' || coalesce(P.Title, '-') || ' ' || T.Completion from ToDos T "
                     "left join ToDos P on P.idToDo=T.idParent where T.Status=0 order by T.Title;"),
              (QStringList{"Buy milk - -1", "Call mum Buy milk -1", "Skimmed Buy milk 100"}));
  }
};
}  // namespace

TEST_F(ToDosViewOnDesktop, ToDosAreTypedNestedTickedHiddenAndDragged)
{
  TypedTickedHiddenAndDragged(false);
}

TEST_F(ToDosViewOnDesktop, TheDarkThemeDrawsTheSameSteps)
{
  TypedTickedHiddenAndDragged(true);
}
