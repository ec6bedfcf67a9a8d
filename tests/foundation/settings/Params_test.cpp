/*
 * Takes the settings through the round of file text, InitParam, the global structures in Params,
 * SaveParam and back, and compares either the values or the raw bytes of the file. The structures
 * are shared by the whole process, so order matters: the file is written before InitParam,
 * InitParam comes before SaveParam, and a second InitParam replaces what was in memory. A
 * SettingsSandbox supplies the folders used. Further tests cover the choice of folders, start-up
 * clean-up, the command line handed on, the enabled modules, password generation and the backup
 * folder.
 */
#include "foundation/settings/Params.h"

#include "ScopedEnv.h"
#include "SettingsSandbox.h"
#include "foundation/text/WeekStart.h"
#include "foundation/core/FileUtils.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Charsets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace Params;

namespace
{
// Gives one character per module, the first for module 0. In the file the flags are digits that
// name the modules which are on, in any order and with other characters ignored: "*72*" sets
// modules 2 and 7 and prints as 00100001, "10" sets 1 and 0 and prints as 11000000.
QString Flags(const TModuleFlags& flags)
{
  QString text;
  for (bool f : flags)
    text += f ? u'1' : u'0';
  return text;
}

// Prints the right and bottom edges, while the file stores width and height: left 10 with width
// 300 is expected as 310, top 20 with height 40 as 60.
QString Rect(const TRect& r)
{
  return QString("%1,%2,%3,%4").arg(r.Left).arg(r.Top).arg(r.Right).arg(r.Bottom);
}

// Loads the settings from the given file text.
void Load(const ZelkTest::SettingsSandbox& sandbox, const QByteArray& ini)
{
  // The file has to be in place before InitParam, which reads it and replaces the values in
  // memory.
  sandbox.WriteIni(ini);
  InitParam();
}

// The [Calendar] values in the order of their keys.
QString CalendarValues()
{
  // The visible weekdays are a bit mask: 127 has all seven bits set, 31 only five. Working hours
  // are minutes from midnight, so 480 is 08:00 and 1020 is 17:00. A value out of range falls back
  // by itself: with a start of 600 and an end of 540 the start is kept and only the end returns to
  // 1020.
  return QString("%1 %2 %3 %4 %5 %6 %7-%8 %9 %10")
    .arg(Calendar.VisibleWeekDays)
    .arg(Calendar.DaysCount)
    .arg(Calendar.MonthWeeks)
    .arg(Calendar.YearMonths)
    .arg(Calendar.FirstWeekDay)
    .arg(Calendar.MiniCalendars)
    .arg(Calendar.WorkStart)
    .arg(Calendar.WorkEnd)
    .arg(Calendar.TimeScale)
    .arg(Calendar.Layout);
}

// The [ToDo] values in the order of their keys.
QString ToDoValues()
{
  return QString("%1 %2 %3 %4 %5")
    .arg(ToDo.SidebarDateMode)
    .arg(ToDo.TodayDateMode)
    .arg(ToDo.DateMode)
    .arg(ToDo.PerList)
    .arg(ToDo.SidebarHideCompleted);
}

using ZelkTest::ScopedEnv;
}

TEST(Params, SettingsFileCases)
{
  // The section name holds the size of the desktop, so it is asked for at run time and joined into
  // the file texts of the cases below.
  const QByteArray mainForm = MainFormSection().toUtf8();
  struct Case
  {
    const char* What;
    QByteArray Ini;
    // A function rather than a value, because the setting can be read only after the case's own
    // file has been loaded.
    std::function<QString()> Read;
    QString Expected;
  };
  // A stored colour that equals the other theme's default gives way to the current theme's:
  // 6447714 is 0x626262, the dark grid colour, and becomes e3e3e3 in the light theme. 255 is
  // neither default and stays. The message cap ends at 2047 MB because 2047 * 1048576 = 2146435072
  // still fits a signed 32-bit size, while 2048 MB would not; zero, negative or unreadable caps
  // become 100. Fewer than three IMAP workers are raised to 3.
  const Case cases[] = {
    {"dark grid colour in the light theme", "[Options]\nTheme=0\nGridLinesColor=6447714\n",
     [] { return QString::number(Options.GridLinesColor, 16); }, "e3e3e3"},
    {"default grid colour in the dark theme", "[Options]\nTheme=1\n",
     [] { return QString::number(Options.GridLinesColor, 16); }, "626262"},
    {"own grid colour, dark", "[Options]\nTheme=1\nGridLinesColor=255\n",
     [] { return QString::number(Options.GridLinesColor); }, "255"},
    {"own grid colour, light", "[Options]\nTheme=0\nGridLinesColor=255\n",
     [] { return QString::number(Options.GridLinesColor); }, "255"},
    {"light alternate colour in the dark theme", "[Options]\nTheme=1\nAlternateLinesColor=16772846\n",
     [] { return QString::number(Options.AlternateLinesColor, 16); }, "383838"},
    {"dark alternate colour in the light theme", "[Options]\nTheme=0\nAlternateLinesColor=3684408\n",
     [] { return QString::number(Options.AlternateLinesColor, 16); }, "ffeeee"},
    {"old cloud folder type 6", "[Backup]\nFolderType=6\n",
     [] { return QString("%1/%2").arg(Backup.FolderType).arg(Backup.OnlineType); }, "-1/0"},
    {"old cloud folder type 4", "[Backup]\nFolderType=4\nOnlineType=3\n",
     [] { return QString("%1/%2").arg(Backup.FolderType).arg(Backup.OnlineType); }, "-1/2"},
    {"folder type 2 stays", "[Backup]\nFolderType=2\n",
     [] { return QString("%1/%2").arg(Backup.FolderType).arg(Backup.OnlineType); }, "2/-1"},
    {"no VertEntryMode: both vertical", "[Passwords]\nVerticalSplit=0\n",
     [] { return QString("%1/%2").arg(Passwords.VerticalSplit).arg(Passwords.VertEntryMode); }, "1/1"},
    {"VertEntryMode present", "[Passwords]\nVerticalSplit=0\nVertEntryMode=0\n",
     [] { return QString("%1/%2").arg(Passwords.VerticalSplit).arg(Passwords.VertEntryMode); }, "0/0"},
    {"empty SpecChars", "[Passwords]\nSpecChars=\n", [] { return Passwords.SpecChars; }, DefaultSpecChars},
    {"module flags *72*", "[Options]\nShowGridLines=*72*\n", [] { return Flags(Options.ShowGridLines); }, "00100001"},
    {"module flags 10", "[Options]\nHidePrivate=10\n", [] { return Flags(Options.HidePrivate); }, "11000000"},
    {"enabled modules default to the edition's", "", [] { return Flags(Options.EnabledModules); }, "00000010"},
    {"enabled modules chosen", "[Options]\nEnabledModules=64\n", [] { return Flags(Options.EnabledModules); },
     "00001010"},
    {"enabled modules naming none keep the edition's", "[Options]\nEnabledModules=x9\n",
     [] { return Flags(Options.EnabledModules); }, "00000010"},
    {"numbered list stops at an empty key", "[Files]\n1=a\n2=\n3=c\n", [] { return Files.RecentFiles.join(u';'); },
     "a"},
    {"integer that is no number", "[Options]\nAutoSaveTime=ten\n", [] { return QString::number(Options.AutoSaveTime); },
     "0"},
    {"boolean that is no number", "[Options]\nMinimSave=yes\n", [] { return QString::number(Options.MinimSave); }, "1"},
    {"64-bit columns that are no number", "[" + mainForm + "]\nStatThreadsColumns=abc\n",
     [] { return QString::number(MainForm.StatThreadsColumns); }, "429512458460"},
    {"stored rectangle", "[" + mainForm + "]\nPassEditLeft=10\nPassEditTop=20\nPassEditWidth=300\nPassEditHeight=40\n",
     [] { return Rect(MainForm.PassEdit); }, "10,20,310,60"},
    {"shortcut switch off", "[ShortCuts]\n100=123\nEnabled=0\n",
     [] {
       // The second argument says whether the Enabled switch counts. With the switch off, command
       // 100 still reports its stored key 123 when asked with false, and 0 when asked with true.
       // Command 106 is not in the file and gives the default of its table row.
       return QString("%1/%2/%3").arg(GetShortCut(100, false)).arg(GetShortCut(100, true)).arg(GetShortCut(106, false));
     },
     "123/0/24656"},
    {"letters default to the interface language", "", [] { return Passwords.LettersLangs; }, "9"},
    {"code page default", "", [] { return Options.AnsiCodePage; }, "UTF-8"},
    {"code page chosen", "[Options]\nAnsiCodePage=KOI8-U\n", [] { return Options.AnsiCodePage; }, "KOI8-U"},
    {"code page chosen is text's", "[Options]\nAnsiCodePage=KOI8-U\n", [] { return AnsiCharSet(); }, "KOI8-U"},
    {"full logs off", "[Sync]\nFullLogs=0\n", [] { return QString::number(Sync.FullLogs.load()); }, "0"},
    {"mail defaults", "",
     [] {
       return QString("%1/%2/%3").arg(Mail.Offline.load()).arg(Mail.ShowThreadsOnCheck.load()).arg(Mail.ImapWorkers);
     },
     "0/1/4"},
    {"mail chosen", "[Mail]\nOffline=1\nShowThreadsOnCheck=0\nImapWorkers=7\n",
     [] {
       // Both switches are stored opposite to their defaults, so a load that ignored the file
       // would be noticed.
       return QString("%1/%2/%3").arg(Mail.Offline.load()).arg(Mail.ShowThreadsOnCheck.load()).arg(Mail.ImapWorkers);
     },
     "1/0/7"},
    {"too few IMAP workers", "[Mail]\nImapWorkers=1\n", [] { return QString::number(Mail.ImapWorkers); }, "3"},
    {"message cap default", "", [] { return QString::number(Mail.MaxMessageMB); }, "100"},
    {"message cap chosen", "[Mail]\nMaxMessageMB=5\n", [] { return QString::number(Mail.MaxMessageMB); }, "5"},
    {"message cap of none", "[Mail]\nMaxMessageMB=0\n", [] { return QString::number(Mail.MaxMessageMB); }, "100"},
    {"message cap negative", "[Mail]\nMaxMessageMB=-20\n", [] { return QString::number(Mail.MaxMessageMB); }, "100"},
    {"message cap no number", "[Mail]\nMaxMessageMB=big\n", [] { return QString::number(Mail.MaxMessageMB); }, "100"},
    {"message cap beyond 32-bit sizes", "[Mail]\nMaxMessageMB=4096\n",
     [] { return QString::number(Mail.MaxMessageMB); }, "2047"},
    {"public resolver default", "", [] { return Mail.DnsPrimary + "/" + Mail.DnsSecondary; }, "8.8.8.8/8.8.4.4"},
    {"public resolver emptied", "[Mail]\nDnsPrimary=\nDnsSecondary=\n",
     [] { return Mail.DnsPrimary + "/" + Mail.DnsSecondary; }, "/"},
    {"autoconfiguration sources emptied", "[Mail]\nAutoConfigDatabase=\nOffice365Autodiscover=\n",
     [] { return Mail.AutoConfigDatabase + "/" + Mail.Office365Autodiscover + "/" + Mail.Office365MailHost; },
     "//outlook.office365.com"},
    {"proxy", "[Proxy]\nType=3\nServer=socks.example\nPort=1080\nUser=me\n",
     [] { return QString("%1/%2/%3/%4").arg(Proxy.ProxyType).arg(Proxy.Server).arg(Proxy.Port).arg(Proxy.User); },
     "3/socks.example/1080/me"},
    {"place lookups without a key", "", [] { return Places.Host + "/" + Places.Key; }, "https://maps.googleapis.com/"},
    {"place lookups served elsewhere", "[Places]\nHost=http://127.0.0.1:8080\nKey=k-1\n",
     [] { return Places.Host + "/" + Places.Key; }, "http://127.0.0.1:8080/k-1"},
    {"beta open file ignored in a release", "[Files]\nOpenFileBeta=/b.zelk\n", [] { return Files.OpenFile; }, ""},
    // The calendar's layouts: every weekday, five days, six weeks, a year, two mini-calendars,
    // 08:00 to 17:00 in 30-minute rows, the month.
    {"calendar defaults", "", CalendarValues, "127 5 6 12 -1 2 480-1020 4 2"},
    {"calendar as stored", "[Calendar]\nVisibleWeekDays=31\nDaysCount=3\nMonthWeeks=4\nYearMonths=6\nFirstWeekDay=6\n"
     "MiniCalendars=0\nWorkStart=420\nWorkEnd=960\nTimeScale=5\nLayout=10\n", CalendarValues, "31 3 4 6 6 0 420-960 5 10"},
    // No weekday at all would paint every day as a holiday: out-of-range values are the defaults.
    {"calendar values out of range", "[Calendar]\nVisibleWeekDays=0\nDaysCount=0\nMonthWeeks=9\nYearMonths=13\n"
     "FirstWeekDay=7\nMiniCalendars=-1\nWorkStart=600\nWorkEnd=540\nTimeScale=6\nLayout=5\n", CalendarValues,
     "127 5 6 12 -1 2 600-1020 4 2"},
    {"to-do screens' options by default", "",
     ToDoValues,
     "0 0 0 0 0"},
    {"to-do screens' options as stored",
     "[ToDo]\nSidebarDateMode=1\nTodayDateMode=2\nDateMode=3\nPerList=1\nSidebarHideCompleted=1\n",
     ToDoValues,
     "1 2 3 1 1"},
    {"first weekday of the calendar goes to the whole program", "[Calendar]\nFirstWeekDay=6\n",
     [] { return QString::number(FirstDayOfWeek) + " " + QString::number(CalendarFirstWeekDay()); }, "6 6"},
  };
  for (const Case& c : cases)
  {
    // A new sandbox for each case, since the cases with an empty file text expect nothing but
    // defaults.
    ZelkTest::SettingsSandbox sandbox;
    Load(sandbox, c.Ini);
    EXPECT_EQ(c.Read(), c.Expected) << c.What;
  }
}

TEST(Params, DefaultsAndFirstRun)
{
  ZelkTest::SettingsSandbox sandbox;
  // Called without Load, so the test puts no settings file in place first. That is what makes this
  // a first run.
  InitParam();
  EXPECT_TRUE(IsFirstRun);
  EXPECT_TRUE(SettingsLoaded);
  EXPECT_EQ(GetLangStr(80), "Error");  // the language came with the settings
  EXPECT_EQ(Passwords.ClearCBSecondsAfter, 60);
  EXPECT_EQ(Passwords.Excluded.size(), 13);
  EXPECT_EQ(DefaultSpecChars.size(), 33);
  EXPECT_EQ(Options.PrevVersionsDays, 90);
  // With nothing stored, every command in the table answers with its default key, even when the
  // Enabled switch is taken into account.
  for (const TShortCutRow& row : ShortCutTable)
    EXPECT_EQ(GetShortCut(row.Id, true), row.Default) << row.Id;
  // A missing rectangle is centred on the primary screen.
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // On a 1920x1080 screen the window starts at (1920 - 1300) / 2 = 310 and (1080 - 750) / 2 = 165.
  // On a smaller screen the difference is negative and the position stops at 0, so the title bar
  // stays reachable.
  const TRect& r = MainForm.Bounds;
  EXPECT_EQ(r.Width(), 1300);
  EXPECT_EQ(r.Height(), 750);
  EXPECT_EQ(r.Left, std::max(0, (screen.width() - 1300) / 2));
  EXPECT_EQ(r.Top, std::max(0, (screen.height() - 750) / 2));
  // The section is named after the virtual desktop, which spans all screens, while the centring
  // above uses the primary screen alone. With several monitors the two sizes differ.
  EXPECT_EQ(MainFormSection(), QString("MainForm %1x%2")
                                 .arg(QGuiApplication::primaryScreen()->virtualGeometry().width())
                                 .arg(QGuiApplication::primaryScreen()->virtualGeometry().height()));
}

TEST(Params, MixedFileLoadsAndSavesKeepingWhatItDoesNotKnow)
{
  ZelkTest::SettingsSandbox sandbox;
  // The fixture mixes known keys with unknown sections, stray lines and bytes that are not UTF-8.
  // It is read and compared as bytes, since decoding would already change the Latin-1 characters.
  const QByteArray original = ZelkTest::ReadFile(ZelkTest::FixturePath("foundation/settings/fixtures/settings-mixed.ini"));
  Load(sandbox, original);

  EXPECT_FALSE(IsFirstRun);
  EXPECT_EQ(Files.RecentFiles, QStringList{"/home/u/a.zelk"});
  EXPECT_EQ(Files.OpenFile, "/home/u/a.zelk");
  EXPECT_FALSE(Files.FileClosed);
  EXPECT_EQ(Flags(Options.ShowGridLines), "00100001");
  EXPECT_EQ(Options.GridLinesColor, 0xE3E3E3);
  EXPECT_EQ(Backup.OnlineType, 0);
  EXPECT_EQ(GetShortCut(100, true), 24659);
  // The pending-update flag is cleared in the file at once.
  EXPECT_TRUE(ZelkTest::ReadFile(IniFileName).contains("[Update]\r\nInstall=0\r\n"));

  // One setting is changed, so that the save has to merge new values into a file whose other lines
  // must stay as they were.
  Files.RecentFiles.prepend("/home/u/new.zelk");
  SaveParam();
  const QByteArray saved = ZelkTest::ReadFile(IniFileName);
  // The saved file begins with the UTF-8 byte order mark.
  EXPECT_TRUE(saved.startsWith("\xEF\xBB\xBF"));
  // Unknown sections and keys come back byte for byte.
  EXPECT_TRUE(saved.contains("\r\n[PluginData]\r\nKey With Spaces = value = with equals\r\nLatin1=\xE9t\xE9\r\n"
                             ";a comment inside\r\nno equals sign\r\n"));
  // The blanks around an unknown value belong to it; trimming them at a save would alter a setting
  // this program does not understand.
  EXPECT_TRUE(saved.contains("\r\nFutureOption =  kept as written  \r\n"));
  // A protected value this build cannot read is written back as it was.
  EXPECT_TRUE(saved.contains("\r\nZCLogin=00FF00FF\r\n"));
  // Shortcuts of unknown commands go; the table's come with their values.
  EXPECT_FALSE(saved.contains("555="));
  EXPECT_TRUE(saved.contains("\r\n100=24659\r\n"));
  EXPECT_TRUE(saved.contains("\r\n106=24656\r\n"));
  // The default special characters are stored as an empty value.
  EXPECT_TRUE(saved.contains("\r\nSpecChars=\r\n"));

  // Reading the saved file gives the same settings and the same file again.
  InitParam();
  EXPECT_EQ(Files.RecentFiles, QStringList({"/home/u/new.zelk", "/home/u/a.zelk"}));
  EXPECT_EQ(Passwords.SpecChars, DefaultSpecChars);
  // The cloud folder type is moved to OnlineType at the first load. A load of the saved file must
  // find it already moved and leave it so.
  EXPECT_EQ(Backup.FolderType, -1);
  SaveParam();
  // A save after a load with no changes must give the same bytes. Quoting or defaults that shifted
  // a little at each round would show here.
  EXPECT_EQ(ZelkTest::ReadFile(IniFileName), saved);
}

TEST(Params, LoginsAreStoredProtected)
{
  ZelkTest::SettingsSandbox sandbox;
  InitParam();
  Backup.ZCLogin = "cloud@example.invalid";
  // The "|" here and the letters outside ASCII in the server password must come back unchanged
  // from the protected form.
  Backup.ZCPassword = "p|w";
  Logins.ServerUser = "SYSDBA";
  Logins.ServerPassword = QString::fromUtf8("Grüße");
  Proxy.Password = "proxy-secret";
  SaveParam();
  const QByteArray saved = ZelkTest::ReadFile(IniFileName);
  // The whole file is searched, not just the expected keys, so plain text written under another
  // key would be found too.
  EXPECT_FALSE(saved.contains("proxy-secret"));
  EXPECT_FALSE(saved.contains("cloud@"));
  EXPECT_FALSE(saved.contains("SYSDBA"));
  // Server user and password share the one key "0" in [Logins]. Its text holds no lower-case
  // letters.
  const QString stored = SettingsIni->ReadString("Logins", "0");
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_EQ(stored, stored.toUpper());

  // Loading again replaces the values in memory, so the comparisons below look at what the file
  // gave back.
  InitParam();
  EXPECT_EQ(Backup.ZCLogin, "cloud@example.invalid");
  EXPECT_EQ(Backup.ZCPassword, "p|w");
  EXPECT_EQ(Logins.ServerUser, "SYSDBA");
  EXPECT_EQ(Logins.ServerPassword, QString::fromUtf8("Grüße"));
  EXPECT_EQ(Proxy.Password, "proxy-secret");

  // Cleared logins are stored empty.
  Logins.ServerUser.clear();
  Logins.ServerPassword.clear();
  SaveParam();
  // With both parts cleared the key holds nothing at all, not a protected form of two empty
  // strings.
  EXPECT_EQ(SettingsIni->ReadString("Logins", "0"), "");

  // A value from another machine reads as empty, and a newly entered login replaces it.
  Load(sandbox, "[Backup]\nZCLogin=00FF00FF\n");
  EXPECT_EQ(Backup.ZCLogin, "");
  Backup.ZCLogin = "new";
  SaveParam();
  InitParam();
  // Until a new login is entered, a save writes the unreadable text back as it was. Once one is
  // set, the new value has to win over that rule.
  EXPECT_EQ(Backup.ZCLogin, "new");
}

TEST(Params, HistoriesAndOtherDesktopSizes)
{
  ZelkTest::SettingsSandbox sandbox;
  // A desktop of 1x1 stands for another machine's screen, whose section must not be touched.
  // Command 999 is not in the shortcut table, so its key is to vanish at the save.
  Load(sandbox, "[MainForm 1x1]\nFontSize=33\n[ShortCuts]\n999=5\n");
  for (int i = 0; i < 12; ++i)
  {
    SearchHistory << QString("find %1").arg(i);
    PassFind << QString("pass %1").arg(i);
  }
  for (int i = 0; i < 7; ++i)
    Files.RecentFiles << QString("/f%1.zelk").arg(i);
  // This goes to the section of the present desktop size, beside the 33 that stays under 1x1.
  MainForm.FontSize = 12;
  SaveParam();

  InitParam();
  // The lists have different limits over a save and a load: twelve searches come back as ten and
  // seven recent files as five, while all twelve password searches are kept.
  EXPECT_EQ(SearchHistory.size(), 10);
  EXPECT_EQ(PassFind.size(), 12);
  EXPECT_EQ(Files.RecentFiles.size(), 5);
  EXPECT_EQ(MainForm.FontSize, 12);
  // The section of the other desktop size is left as it was.
  EXPECT_EQ(SettingsIni->ReadInteger("MainForm 1x1", "FontSize", 0), 33);
  EXPECT_FALSE(SettingsIni->ValueExists("ShortCuts", "999"));

  // With the files history switched off the recent files are not written.
  Security.ClearFilesHistory = true;
  // The recent files are still in memory at this point. They are gone after the reload because the
  // save left them out of the file.
  SaveParam();
  InitParam();
  EXPECT_TRUE(Files.RecentFiles.isEmpty());
}

// What the INI form cannot hold plainly is quoted: blanks at either end of a value, blank
// entries of a list (which once ended it); an empty entry is left out.
TEST(Params, ListsAndValuesReadBackAsSaved)
{
  ZelkTest::SettingsSandbox sandbox;
  Load(sandbox, "");
  // A numbered list ends at its first empty key, so the empty entry is skipped and the following
  // ones move up, while the single blank has to be quoted to survive. The last entry brings its
  // own quotes, which must not be taken for the quoting of the file.
  SearchHistory = {"a", " ", "", "b", "!@# ", "\"quoted\""};
  Passwords.SpecChars = "!@# ";
  Files.OpenFile = " /data/lead.zelk";
  ToDo.DateMode = 2;
  ToDo.PerList = 1;
  ToDo.SidebarHideCompleted = true;
  SaveParam();

  // The structure is reset first, so the values checked below can come only from the file.
  ToDo = TToDoParams{};
  InitParam();
  EXPECT_EQ(ToDo.DateMode, 2) << "the to-do screens' choices outlast the run";
  EXPECT_EQ(ToDo.PerList, 1);
  EXPECT_TRUE(ToDo.SidebarHideCompleted);
  EXPECT_EQ(SearchHistory, (QStringList{"a", " ", "b", "!@# ", "\"quoted\""}));
  EXPECT_EQ(Passwords.SpecChars, "!@# ");
  EXPECT_EQ(Files.OpenFile, " /data/lead.zelk");
}

// The note editor's hyperlink and line-number commands are configurable like the others: the
// hyperlink has its default key, and a key the user gives either survives a save and a load
// (keys of commands outside the table are dropped at a save).
TEST(Params, NoteEditorCommandKeysSurviveASave)
{
  ZelkTest::SettingsSandbox sandbox;
  Load(sandbox, "");
  // 710 is the hyperlink command with its default key; 510 is the line-number command, where 0
  // means that no key is set.
  EXPECT_EQ(GetShortCut(710, false), 0x404B);
  EXPECT_EQ(GetShortCut(510, false), 0);
  SetShortCut(510, 0xC04C);
  // A key other than the default, so that a load which fell back to the table would fail the test.
  SetShortCut(710, 0x6048);
  SaveParam();

  InitParam();
  EXPECT_EQ(GetShortCut(510, false), 0xC04C);
  EXPECT_EQ(GetShortCut(710, false), 0x6048);
}

// The files to delete at the next start are comma text: a name with a comma stays one name.
TEST(Params, FilesToDeleteAtStartKeepTheirNames)
{
  ZelkTest::SettingsSandbox sandbox;
  Load(sandbox, "");
  // Blanks and commas both occur in file names. Split at its comma, the first entry would turn
  // into two wrong names, one of them the relative "b.tmp".
  Files.DeleteOnStartup = {sandbox.Path("data/a,b.tmp"), sandbox.Path("data/c d.tmp")};
  SaveParam();
  // Copied because InitParam fills Files anew and would otherwise be compared with itself.
  const QStringList deleteOnStartup = Files.DeleteOnStartup;
  InitParam();
  EXPECT_EQ(Files.DeleteOnStartup, deleteOnStartup);

  // Only the listed file goes; nothing is taken relative to the working folder.
  ZelkTest::WriteFile(sandbox.Path("data/a,b.tmp"), "x");
  ZelkTest::WriteFile(sandbox.Path("data/b.tmp"), "keep");
  const QString previous = QDir::currentPath();
  // Makes "b.tmp" resolve to an existing file, so that a deletion relative to the working folder
  // would really hit it.
  ASSERT_TRUE(QDir::setCurrent(sandbox.Path("data")));
  Files.DeleteOnStartup << "b.tmp";
  DeleteStartupFiles();
  // The working folder belongs to the whole process, so it is put back before the checks and
  // before the sandbox ends.
  QDir::setCurrent(previous);
  EXPECT_FALSE(QFileInfo::exists(sandbox.Path("data/a,b.tmp")));
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path("data/b.tmp")));
}

TEST(Params, SaveNeedsLoadedSettings)
{
  ZelkTest::SettingsSandbox sandbox;
  // InitParam has not run, so there is nothing loaded to save and no file may appear. Otherwise a
  // program that stopped early could write bare defaults over the user's settings.
  SaveParam();
  EXPECT_FALSE(QFileInfo::exists(IniFileName));
}

TEST(Params, FailedSaveKeepsThePreviousFile)
{
  ZelkTest::SettingsSandbox sandbox;
  const QByteArray original = "[Options]\nTheme=1\n";
  Load(sandbox, original);
  Options.Theme = 0;
  // Long entries bring the saved text well over the 200 bytes allowed below.
  for (int i = 0; i < 200; ++i)
    SearchHistory << QString(100, u'x');

  // The disk "fills up" after 200 bytes: the write fails half done.
  struct rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write returns an error instead, which is what SaveParam must report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, since a process without privileges could
  // not raise it again afterwards.
  small.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // EXPECT rather than ASSERT: the test has to go on after a failure, or the limit and the signal
  // handler would stay changed for the tests that follow.
  EXPECT_THROW(SaveParam(), EIniFileError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ZelkTest::ReadFile(IniFileName), original);
  // Hidden files are listed too, so a half-written temporary file left beside the settings would
  // be noticed.
  EXPECT_EQ(QDir(sandbox.Path("settings")).entryList(QDir::Files | QDir::Hidden), QStringList{"ZELKVault.ini"});
}

TEST(Params, InstalledAndPortableFolders)
{
  ZelkTest::SettingsSandbox sandbox;
  // The three variables point the user's folders into the sandbox: settings go under config, the
  // database under data and the logs under state. They must be set before InitDirs looks for the
  // folders.
  const ScopedEnv config("XDG_CONFIG_HOME", sandbox.Path("xdg/config"));
  const ScopedEnv data("XDG_DATA_HOME", sandbox.Path("xdg/data"));
  const ScopedEnv state("XDG_STATE_HOME", sandbox.Path("xdg/state"));
  const QString program = sandbox.Path("program/zelkvault");
  ZelkTest::WriteFile(program, "");

  // InitProgramFacts and InitDirs run in this order and before InitParam, which needs IniFileName.
  // No settings file lies beside the program yet, so the run counts as installed.
  InitProgramFacts(program);
  InitDirs();
  EXPECT_FALSE(IsPortable);
  EXPECT_FALSE(IsBeta);
  EXPECT_EQ(ProgramFolder, sandbox.Path("program/"));
  EXPECT_EQ(SettingsFolder, sandbox.Path("xdg/config/ZELK Vault/"));
  EXPECT_EQ(IniFileName, sandbox.Path("xdg/config/ZELK Vault/ZELKVault.ini"));
  EXPECT_EQ(DataFolder, sandbox.Path("xdg/data/ZELK Vault/"));
  EXPECT_EQ(LogsFolder, sandbox.Path("xdg/state/ZELK Vault/Logs/"));
  EXPECT_TRUE(QFileInfo(SettingsFolder).isDir());
  EXPECT_TRUE(QFileInfo(DataFolder).isDir());
  struct stat info{};
  ASSERT_EQ(::stat(QFile::encodeName(TempFolder).constData(), &info), 0);
  // The mask takes the file type out of st_mode. What remains must be 0700: temporary files may be
  // reached by their owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(TempFolder.endsWith(u'/'));
  InitParam();
  SaveParam();
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path("xdg/config/ZELK Vault/ZELKVault.ini")));
  EXPECT_EQ(Files.LastDir, "");

  // A settings file beside the program makes the run portable.
  ZelkTest::WriteFile(sandbox.Path("program/ZELKVault.ini"), "[Options]\nTheme=1\n");
  ZelkTest::WriteFile(sandbox.Path("program/Temp/left-over.tmp"), "x");
  // Both calls are repeated because the choice between portable and installed follows from the
  // files present when they run.
  InitProgramFacts(program);
  InitDirs();
  EXPECT_TRUE(IsPortable);
  EXPECT_EQ(SettingsFolder, sandbox.Path("program/"));
  EXPECT_EQ(IniFileName, sandbox.Path("program/ZELKVault.ini"));
  EXPECT_EQ(DataFolder, sandbox.Path("program/Database/"));
  EXPECT_EQ(TempFolder, sandbox.Path("program/Temp/"));
  EXPECT_EQ(LogsFolder, sandbox.Path("program/Logs/"));
  EXPECT_TRUE(QFileInfo(DataFolder).isDir());
  InitParam();
  EXPECT_EQ(Options.Theme, 1);
  // A portable run starts in its own data folder, while the installed run above left the last
  // folder empty.
  EXPECT_EQ(Files.LastDir, DataFolder);
  // The instance that owns the temporary folder empties it.
  EmptyTempFolder();
  // Hidden entries count as well, since QDir leaves them out unless asked.
  EXPECT_TRUE(QDir(TempFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(Params, APortableTemporaryFolderThatIsALinkIsRefused)
{
  ZelkTest::SettingsSandbox sandbox;
  const QString program = sandbox.Path("program/zelkvault");
  ZelkTest::WriteFile(program, "");
  ZelkTest::WriteFile(sandbox.Path("program/ZELKVault.ini"), "");
  ZelkTest::WriteFile(sandbox.Path("documents/keep.txt"), "x");
  ZelkTest::WriteFile(sandbox.Path("documents/sub/keep.txt"), "x");
  // A symbolic link in the place of the temporary folder. Emptying the folder through it would
  // delete the documents it points to.
  ASSERT_TRUE(QFile::link(sandbox.Path("documents"), sandbox.Path("program/Temp")));
  // The folder taken instead lies under the system's temporary folder: this test's own.
  QDir().mkpath(sandbox.Path("system-temp"));
  // Set before InitDirs, which looks for the system's temporary folder when it refuses the link.
  const ScopedEnv systemTemp("TMPDIR", sandbox.Path("system-temp"));
  InitProgramFacts(program);
  InitDirs();
  ASSERT_TRUE(IsPortable);
  EXPECT_TRUE(TempFolder.startsWith(sandbox.Path("system-temp/"))) << TempFolder.toStdString();
  EmptyTempFolder();
  // One file lies directly in the linked folder and one a level deeper, so both a flat and a
  // recursive deletion would show.
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path("documents/keep.txt")));
  EXPECT_TRUE(QFileInfo::exists(sandbox.Path("documents/sub/keep.txt")));
  // The private folder in its place is ours alone.
  struct stat info{};
  // lstat does not follow a link, so S_ISDIR holds only for a real folder. cleanPath takes off the
  // trailing slash, with which the system would follow the link after all.
  ASSERT_EQ(::lstat(QFile::encodeName(QDir::cleanPath(TempFolder)).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Params, StartupFilesAndHandOffText)
{
  ZelkTest::SettingsSandbox sandbox;
  ZelkTest::WriteFile(sandbox.Path("data/old one.tmp"), "x");
  // The name holds a blank and is not quoted, as a hand-edited file might have it. It must still
  // be read as one name.
  Load(sandbox, QByteArray("[Files]\nDeleteOnStartup=") + sandbox.Path("data/old one.tmp").toUtf8() + "\n");
  DeleteStartupFiles();
  EXPECT_FALSE(QFileInfo::exists(sandbox.Path("data/old one.tmp")));
  // The list is emptied once it has been worked through, so the next start does not look for the
  // same files again.
  EXPECT_TRUE(Files.DeleteOnStartup.isEmpty());

  struct Case
  {
    QStringList Arguments;
    bool JumpList;
    const char* Text;
  };
  // The program's own name is left out and the other arguments are joined with blanks. An argument
  // that opens with a quote is read up to its closing quote: doubled quotes inside become one and
  // the rest after it is dropped, so " rest" is missing in the third case. It is a jump list start
  // only when the first argument begins with /jumplist, in upper or lower case; as a second
  // argument it does not count.
  const Case cases[] = {
    {{"zelkvault", "/jumplist newpassword"}, true, "/jumplist newpassword"},
    {{"zelkvault", "/JumpList", "newpassword"}, true, "/JumpList newpassword"},
    {{"zelkvault", "\"/jumplist say \"\"hi\"\"\" rest"}, true, "/jumplist say \"hi\""},
    {{"zelkvault", "  /jumplist  "}, true, "/jumplist"},
    {{"zelkvault", "/autorun"}, false, "/autorun"},
    {{"zelkvault", "/home/u/a.zelk", "/jumplist"}, false, "/home/u/a.zelk /jumplist"},
    {{"zelkvault"}, false, ""},
  };
  for (const Case& c : cases)
  {
    EXPECT_EQ(IsJumpListStart(c.Arguments), c.JumpList) << c.Arguments.join(' ').toStdString();
    EXPECT_EQ(HandOffText(c.Arguments), c.Text) << c.Arguments.join(' ').toStdString();
  }
}

TEST(Params, ItemTypesModulesAndTags)
{
  ZelkTest::SettingsSandbox sandbox;
  // No file is loaded here, so these are the edition's defaults: item types 10 and 11 and the
  // passwords module alone.
  for (int t = 0; t < ItemTypeCount; ++t)
    EXPECT_EQ(IsItemEnabled(TItemType(t)), t == 10 || t == 11) << t;
  for (int m = 0; m < ModuleCount; ++m)
    EXPECT_EQ(IsModuleEnabled(m), m == mPasswords) << m;
  EXPECT_EQ(ItemTypeModule[itPassEntry], mPasswords);
  EXPECT_EQ(ModuleNames[ItemTypeModule[itCalendar]], "Calendar");

  // Mail and Trash do not count for the all-or-nothing questions.
  EXPECT_TRUE(ShowPrivateAll());
  Options.HidePrivate[mMail] = Options.HidePrivate[mTrash] = true;
  EXPECT_TRUE(ShowPrivateAll());
  EXPECT_FALSE(HidePrivateAll());
  // Now passwords is the only counted module still shown, which is enough to keep HidePrivateAll()
  // false.
  for (int m : {mToday, mCalendar, mToDo, mNotes, mContacts})
    Options.HidePrivate[m] = true;
  EXPECT_FALSE(HidePrivateAll());
  EXPECT_FALSE(HidePrivateOf(itPassEntry));
  EXPECT_FALSE(HidePrivateOf(itAttachment));
  Options.HidePrivate[mPasswords] = true;
  // Mail and trash are shown again, yet the answer turns to true with the passwords module, as
  // those two are not counted.
  Options.HidePrivate[mMail] = Options.HidePrivate[mTrash] = false;
  EXPECT_TRUE(HidePrivateAll());
  EXPECT_FALSE(ShowPrivateAll());
  EXPECT_TRUE(HidePrivateOf(itPassGroup));
  EXPECT_FALSE(HidePrivateOf(itMessage));
  // For attachments the answer agrees with HidePrivateAll() at both points: false while passwords
  // were still shown, true now, although mail is visible.
  EXPECT_TRUE(HidePrivateOf(itAttachment));

  // Tag names may hold "="; any change marks the list for storing.
  EXPECT_FALSE(Tags.TagColorsChanged);
  Tags.TagColors.SetValue("a=b", "255");
  EXPECT_TRUE(Tags.TagColorsChanged);
  EXPECT_FALSE(Tags.TagShortcutsChanged);
  // Names are found without regard to case.
  EXPECT_EQ(Tags.TagColors.Value("A=B"), "255");
  // Name and value are separated by the character with code 1 instead of "=", which is why a name
  // may contain "=".
  EXPECT_EQ(Tags.TagColors.Text(), QString("a=b") + QChar(1) + "255");
  // Lines end with "\r\n", and the one after the last entry must not add an empty third line to
  // the count.
  Tags.TagShortcuts.SetText(QString("x") + QChar(1) + "16449\r\ny=z" + QChar(1) + "1\r\n");
  EXPECT_TRUE(Tags.TagShortcutsChanged);
  EXPECT_EQ(Tags.TagShortcuts.Count(), 2);
  EXPECT_EQ(Tags.TagShortcuts.Value("x"), "16449");
  EXPECT_EQ(Tags.TagShortcuts.Value("y=z"), "1");
  Tags.TagShortcuts.SetValue("x", "");  // an empty value removes the line
  EXPECT_EQ(Tags.TagShortcuts.IndexOfName("x"), -1);

  Options.Theme = 1;
  EXPECT_TRUE(IsZELKDarkTheme());
  Options.Theme = 0;
  EXPECT_FALSE(IsZELKDarkTheme());
  Options.Theme = 2;
  // Theme 2 follows the desktop, so the result is compared with what the system reports and not
  // with a fixed value.
  EXPECT_EQ(IsZELKDarkTheme(), DarkModeIsEnabled());
}

// The enabled modules decide which item types the program offers; a module without item types
// (today, trash) is enabled by itself, and the tests of every item type see every module that
// has some.
TEST(Params, EnabledModulesDecideTheItemTypesOffered)
{
  ZelkTest::SettingsSandbox sandbox;
  // The digits name today, contacts and trash. A stored choice replaces the edition's modules and
  // does not add to them, so passwords are off here.
  Load(sandbox, "[Options]\nEnabledModules=047\n");
  for (int t = 0; t < ItemTypeCount; ++t)
    EXPECT_EQ(IsItemEnabled(TItemType(t)), ItemTypeModule[t] == mContacts) << t;
  for (int m = 0; m < ModuleCount; ++m)
    EXPECT_EQ(IsModuleEnabled(m), m == mToday || m == mContacts || m == mTrash) << m;
  {
    // Switches everything on for this block only. The check after the closing brace shows that the
    // user's choice is in force again.
    TScopedAllItemsEnabled all;
    EXPECT_TRUE(IsItemEnabled(itPassEntry));
    EXPECT_TRUE(IsModuleEnabled(mMail));
  }
  EXPECT_FALSE(IsItemEnabled(itPassEntry));
  SaveParam();
  // Saved after the override has ended, so the file holds the user's digits and not the full set.
  EXPECT_TRUE(ZelkTest::ReadFile(IniFileName).contains("EnabledModules=047"));
}

// The measured cost of hardened master keys is kept, and a file cannot lower it below the
// default memory: such a value is measured again instead.
TEST(Params, TheMasterKeyCostAndTheCompatibleFormReadBackAndAreNotWeakened)
{
  ZelkTest::SettingsSandbox sandbox;
  struct Case
  {
    const char* Ini;
    uint32_t Memory, Iterations;
    bool Compatible;
  };
  // Memory and iterations stand or fall together: one unusable value sets both to 0, which means
  // not measured yet. That is why zero iterations also discard a memory of 65536. The negative
  // memory has to be refused as well, since -5 taken as an unsigned 32-bit number would be
  // 4294967291 and pass any lower limit.
  const Case Cases[] = {
    {"", 0, 0, false},
    {"[Security]\nKeyMemory=65536\nKeyIterations=4\nCompatibleVaults=1\n", 65536, 4, true},
    {"[Security]\nKeyMemory=262144\nKeyIterations=2\n", 262144, 2, false},
    {"[Security]\nKeyMemory=64\nKeyIterations=1\n", 0, 0, false},
    {"[Security]\nKeyMemory=65536\nKeyIterations=0\n", 0, 0, false},
    {"[Security]\nKeyMemory=-5\nKeyIterations=3\n", 0, 0, false},
  };
  for (const Case& C : Cases)
  {
    // Adds the file text to failure messages, as the checks below do not name the case.
    SCOPED_TRACE(C.Ini);
    Load(sandbox, C.Ini);
    EXPECT_EQ(Security.KeyMemory, C.Memory);
    EXPECT_EQ(Security.KeyIterations, C.Iterations);
    EXPECT_EQ(Security.CompatibleVaults, C.Compatible);
  }
  Security.KeyMemory = 131072;
  Security.KeyIterations = 3;
  Security.CompatibleVaults = true;
  SaveParam();
  InitParam();
  EXPECT_EQ(Security.KeyMemory, 131072u);
  EXPECT_EQ(Security.KeyIterations, 3u);
  EXPECT_TRUE(Security.CompatibleVaults);
}

TEST(Params, TheGeneratorSettingsGiveClassesLengthAndExclusionsOnlyWhenSwitchedOn)
{
  ZelkTest::SettingsSandbox sandbox;
  const auto hasAny = [](const QString& password, const QString& set) {
    return std::any_of(password.begin(), password.end(), [&set](QChar c) { return set.contains(c); });
  };
  // Switches on capital letters and digits and sets a length of 12; small letters and special
  // characters stay off.
  Params::PassGen = {true, false, true, false, 12};
  // Takes all digits and every capital but Z out of the 36 possible characters. Only Z is left, so
  // the password is known in advance although it is generated at random.
  Params::Passwords.Excluded = "ABCDEFGHIJKLMNOPQRSTUVWXY0123456789";
  Params::Passwords.Exclude = true;
  // Repeated because a single random password could miss the excluded characters by luck.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(GeneratePassword(), QString(12, u'Z'));

  Params::Passwords.Exclude = false;
  // Without the exclusion those characters are allowed but not required in a given password, so
  // one appearance in 200 tries is enough and ends the loop.
  bool sawExcluded = false;
  for (int i = 0; i < 200 && !sawExcluded; ++i)
  {
    const QString password = GeneratePassword();
    ASSERT_EQ(password.size(), 12);
    // The classes that are switched off must not appear in any password, whatever the exclusion
    // says.
    ASSERT_FALSE(hasAny(password, QStringLiteral("abcdefghijklmnopqrstuvwxyz") + DefaultSpecChars));
    sawExcluded = hasAny(password, Params::Passwords.Excluded);
  }
  EXPECT_TRUE(sawExcluded);
}

// The vault's own folder, absolute also for a bare or relative name, unless a backup folder is
// both chosen and named.
TEST(Params, TheBackupFolderIsTheChosenOneOnlyWhenNamed)
{
  ZelkTest::SettingsSandbox sandbox;
  // Relative vault names are resolved against the working folder, so the expected paths are built
  // from it, with the closing slash the results carry.
  const QString cwd = IncludeTrailingPathDelimiter(QDir::currentPath());
  const struct
  {
    // 0 means the vault's own folder, even when another folder is named. With 1 or 2 the named
    // folder is used, unless its name is empty or only blanks.
    int FolderType;
    const char* Folder;
    const char* Vault;
    // The result ends with exactly one slash, whether or not the chosen folder was given with one.
    // A vault on a server keeps its "server:" prefix and is not taken as relative to the working
    // folder.
    QString Expected;
  } backupCases[] = {
    {0, "", "/home/u/vaults/my.zelk", "/home/u/vaults/"},
    {0, "/mnt/backup", "/home/u/vaults/my.zelk", "/home/u/vaults/"},
    {1, "/mnt/backup", "/home/u/vaults/my.zelk", "/mnt/backup/"},
    {2, "/mnt/backup/", "/home/u/vaults/my.zelk", "/mnt/backup/"},
    {1, "", "/home/u/vaults/my.zelk", "/home/u/vaults/"},
    {1, "  ", "/home/u/vaults/my.zelk", "/home/u/vaults/"},
    {0, "", "my.zelk", cwd},
    {0, "", "sub/my.zelk", cwd + "sub/"},
    {0, "", "server:/srv/vaults/my.zelk", "server:/srv/vaults/"},
  };
  for (const auto& c : backupCases)
  {
    // GetBackupFolder receives only the vault name and reads the rest from the global settings, so
    // both fields are set anew for each case.
    Params::Backup.FolderType = c.FolderType;
    Params::Backup.Folder = c.Folder;
    EXPECT_EQ(GetBackupFolder(c.Vault), c.Expected) << c.FolderType << " '" << c.Folder << "' " << c.Vault;
  }
}
