#include "VaultDesktop.h"

#include "FirebirdTools.h"

#include <QDate>
#include <QFile>

// Calendar files as a user takes them in and sends them out: File > Import reached by the keys,
// the file's path typed into the file dialog, the target dialog and the report closed with
// Enter, the events shown in the month; then an event typed into the month and File > Export
// of that selection, the file's name typed.
namespace
{
class CalendarFilesOnDesktop : public TVaultDesktop
{
protected:
  // Three events in the days after today and two to-dos, as another program writes them.
  QString WriteCalendarFile()
  {
    const QString Path = Home() + "/planning.ics";
    QByteArray Text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Witness//EN\r\n";
    const QDate Today = QDate::currentDate();
    for (int I = 0; I < 3; ++I)
    {
      const QString Day = Today.addDays(I + 1).toString("yyyyMMdd");
      Text += QStringLiteral("BEGIN:VEVENT\r\nUID:planning-%1@example.com\r\nDTSTAMP:20260101T000000Z\r\n"
                             "SUMMARY:Planning %1\r\nDTSTART;TZID=Europe/Berlin:%2T%3\r\n"
                             "DTEND;TZID=Europe/Berlin:%2T%4\r\nEND:VEVENT\r\n")
                .arg(I)
                .arg(Day)
                .arg((9 + I) * 10000, 6, 10, QLatin1Char('0'))
                .arg((10 + I) * 10000, 6, 10, QLatin1Char('0'))
                .toUtf8();
    }
    for (int I = 0; I < 2; ++I)
      Text += QStringLiteral("BEGIN:VTODO\r\nUID:planning-todo-%1@example.com\r\nDTSTAMP:20260101T000000Z\r\n"
                             "SUMMARY:Prepare %1\r\nDUE:%2T170000Z\r\nEND:VTODO\r\n")
                .arg(I)
                .arg(Today.addDays(5 + I).toString("yyyyMMdd"))
                .toUtf8();
    Text += "END:VCALENDAR\r\n";
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly) && File.write(Text) == Text.size());
    return Path;
  }
  int Shown(int module) const { return VaultLog().count(QStringLiteral("SetViewMode %1").arg(module)); }
  // File, then its submenu by the letter underlined in its name (Import, Export): the rows
  // above them change with the modules. Its first row is chosen; Down and Up come back to it.
  void FileSubmenu(const QString& Letter, const QString& Name)
  {
    Keys("alt+f");
    Pause(400);
    Keys(Letter);
    Pause(400);
    Keys("Down Up");
    Shot(Name + "-menu");
    Keys("Return");
  }
  // The dialog that opened over the window, answered with Enter after its shot.
  void EnterIn(const TWindow& Over, const QString& Name)
  {
    const TWindow Dialog = WaitForActiveWindowOtherThan(Over);
    ASSERT_FALSE(Dialog.isEmpty() || Dialog == Over) << "no " << Name.toStdString() << "; " << VaultState().toStdString();
    Pause(500);
    Shot(Name);
    Keys("Return");
    ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() != Dialog; })) << Name.toStdString() << " stays open";
  }
  // Types the path into the file dialog that opened over the window.
  TWindow TypeIntoFileDialog(const TWindow& Over, const QString& Path, const QString& Name)
  {
    const TWindow Files = WaitForActiveWindowOtherThan(Over);
    EXPECT_FALSE(Files.isEmpty() || Files == Over) << "no file dialog; " << VaultState().toStdString();
    Pause(600);
    Shot(Name);
    Type(Path);
    Keys("Return");
    return Files;
  }
};
}

TEST_F(CalendarFilesOnDesktop, AFileIsImportedByKeysShownInTheMonthAndATypedEventExported)
{
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(EndVault());
  SetSetting("Options", "EnabledModules", "126");
  const QString File = WriteCalendarFile();
  StartWithTestVault();
  ASSERT_FALSE(HasFatalFailure());
  const TWindow Main = MainWindow();
  Keys("ctrl+1");
  ASSERT_TRUE(WaitWhileWorking([&] { return Shown(1) > 0; })) << VaultLog().toStdString();
  Keys("alt+4");
  Pause(800);

  FileSubmenu("i", "import");
  const TWindow Files = TypeIntoFileDialog(Main, File, "import-file-dialog");
  ASSERT_NO_FATAL_FAILURE(EnterIn(Files, "import-target"));
  ASSERT_NO_FATAL_FAILURE(EnterIn(Main, "import-report"));
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; })) << VaultState().toStdString();
  Pause(800);
  Shot("month-imported");

  // A new event typed into the chosen day is selected; File > Export takes it alone.
  Type("Send the plan");
  Keys("Return");
  ASSERT_TRUE(WaitWhileWorking([&] { return VaultLog().contains("Event typed into the calendar"); })) << VaultLog().toStdString();
  Pause(800);
  const QString Exported = Home() + "/selected.ics";
  FileSubmenu("e", "export");
  const TWindow Save = TypeIntoFileDialog(Main, Exported, "export-file-dialog");
  ASSERT_NO_FATAL_FAILURE(EnterIn(Save, "export-report"));
  ASSERT_TRUE(WaitWhileWorking([&] { return ActiveWindow() == Main; })) << VaultState().toStdString();
  ShrinkThenMaximise(Main);

  ASSERT_TRUE(EndVault());
  EXPECT_EQ(ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from Tasks where Title starting 'Planning';"),
            QStringList{"3"});
  EXPECT_EQ(ZelkTest::IsqlRows(DataFolder() + "test.zelk", "select count(*) from ToDos where Title starting 'Prepare';"),
            QStringList{"2"});
  QFile Written(Exported);
  ASSERT_TRUE(Written.open(QIODevice::ReadOnly)) << "no exported file";
  const QByteArray Text = Written.readAll();
  EXPECT_EQ(Text.count("BEGIN:VEVENT"), 1) << Text.toStdString();
  EXPECT_TRUE(Text.contains("SUMMARY:Send the plan")) << Text.toStdString();
}
