/*
 * Loads the program's settings from an INI file into global parameter structs, checks them and
 * writes them back. The calls build on each other: InitProgramFacts finds the program folder and
 * decides on portable mode, InitDirs derives the folders and the INI name from that, and InitParam
 * resets the structs and reads the file over their defaults. The key lists are templates that take
 * a visitor, so one list serves TReader and TWriter and the two directions cannot drift apart.
 * Protected logins, range checks and conversions of older values are handled beside the lists in
 * ReadSettings and WriteSettings. SaveParam writes only after a load that ran to its end. The rest
 * are lookups on the loaded values, such as shortcuts, enabled modules and private items.
 */
#include "foundation/settings/Params.h"
#include "foundation/settings/AgendaParams.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/core/FileUtils.h"
#include "foundation/crypto/MasterKey.h"
#include "foundation/crypto/PassGenerator.h"
#include "foundation/crypto/ProtectedValues.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/Charsets.h"
#include "foundation/text/Colors.h"
#include "foundation/text/Spell.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/WeekStart.h"
#include "platform/desktop/PrivateFolder.h"
#include "platform/desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QScreen>
#include <QSysInfo>
#include <algorithm>

namespace Params
{
namespace
{
const QString AppFolderName = QStringLiteral("ZELK Vault");
// The name serves both modes, and a file of this name beside the program is what makes
// InitProgramFacts choose portable mode; renaming it would turn existing portable folders into
// installed ones.
const QString IniName = QStringLiteral("ZELKVault.ini");

// Text below the settings reads the code page and the switched-off dictionaries from these
// fields: bound as the program starts, each value has one copy.
[[maybe_unused]] const bool TextFieldsBound = [] {
  // Addresses of fields are handed over, so Options has to stay one object for the life of the
  // program: ResetParams assigns new values into it and never replaces it.
  BindAnsiCharSet(&Options.AnsiCodePage);
  BindNotActiveDictionaries(&Options.SpellNotActiveDict);
  return true;
}();

// The "LastDir" default that InitDirs sets (the data folder in portable mode).
QString LastDirDefault;

// An XDG base folder: the variable when it holds an absolute path, else the default
// under the home folder.
QString XdgFolder(const char* variable, const QString& homeRelative)
{
  const QString value = qEnvironmentVariable(variable);
  // A relative value is ignored as if unset, as the XDG rules ask. With the variable unset and a
  // home of /home/u, ".config" gives "/home/u/.config/"; the closing delimiter lets InitDirs
  // append folder names directly.
  if (!value.isEmpty() && QDir::isAbsolutePath(value))
    return IncludeTrailingPathDelimiter(value);
  return IncludeTrailingPathDelimiter(QDir::homePath() + "/" + homeRelative);
}

// Null when the program runs without a GUI application object or has no screen; each caller has a
// fallback for that.
QScreen* Screen()
{
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

int32_t DefaultFontSize()
{
  const QScreen* screen = Screen();
  // Without a screen the size is 10, the same as at 96 dpi or less.
  return screen && screen->logicalDotsPerInch() > 96 ? 9 : 10;
}

// Old grid colours were chosen for one theme; the default of the other theme replaces
// them, a colour the user chose stays.
int32_t ThemedColor(int32_t stored, int32_t light, int32_t dark, bool darkTheme)
{
  // Example for the grid lines: a stored 0x626262 read under the light theme becomes the light
  // default, and the light default read under the dark theme becomes 0x626262. Any other stored
  // value passes through.
  if (stored == dark && !darkTheme)
    return light;
  if (stored == light && darkTheme)
    return dark;
  return stored;
}

TIniFile& Ini()
{
  // Made on first use without a file name, so the read and write helpers also work before
  // InitParam has opened the real file. SaveParam sets the name before it writes to disk.
  if (!SettingsIni)
    SettingsIni = std::make_unique<TIniFile>();
  return *SettingsIni;
}

// Protected logins ([Logins] "0", [Backup] "ZCLogin"), as read: a value that cannot be
// read here (written on another machine, or damaged) is written back unchanged as long as
// nobody enters a new login, so that moving the file does not lose it.
struct TStoredLogin
{
  // The encrypted text exactly as it stood in the file, kept so that it can be written back
  // unchanged.
  QString Text;
  // Set when there was text but decrypting it gave neither a login nor a password.
  bool Unreadable = false;
};
// Filled by ReadProtectedLogin, consulted by WriteProtectedLogin and emptied by ResetParams; the
// keys come from LoginKey.
QHash<QString, TStoredLogin> StoredLogins;

QString LoginKey(const QString& section, const QString& key)
{
  // Case is folded so that differently cased names of one entry meet in the hash: "Backup" and
  // "ZCLogin" give "backup/zclogin".
  return section.toCaseFolded() + u'/' + key.toCaseFolded();
}

// Both forms keep the login and password as UTF-8 inside, so that no character of the
// server login is lost to a code page.
void ReadProtectedLogin(const QString& section, const QString& key, QString& login, QString& password)
{
  TStoredLogin stored;
  stored.Text = Ini().ReadString(section, key);
  // Both are cleared before decrypting, because the test for an unreadable value takes two empty
  // results as failure; values left from before would make a failed read look like a good one.
  login.clear();
  password.clear();
  DecryptLoginPass(stored.Text, login, password);
  // An empty text is not unreadable, there was simply no login stored.
  stored.Unreadable = !stored.Text.isEmpty() && login.isEmpty() && password.isEmpty();
  StoredLogins.insert(LoginKey(section, key), stored);
}

void WriteProtectedLogin(const QString& section, const QString& key, const QString& login, const QString& password)
{
  // An entry that was never read yields a default TStoredLogin, whose Unreadable is false, so an
  // empty login is then written as empty.
  const TStoredLogin stored = StoredLogins.value(LoginKey(section, key));
  // Two empty fields have two meanings. If the stored text could not be read, the user never saw
  // it and it goes back as it was; if it could be read, the user has removed the login and the
  // entry is emptied.
  if (login.isEmpty() && password.isEmpty())
    Ini().WriteString(section, key, stored.Unreadable ? stored.Text : QString());
  else
    Ini().WriteString(section, key, CryptString(login + u'|' + password));
}

// The dark theme's counterparts of the grid colours in TOptionsParams; ThemedColor swaps between
// the two sets.
constexpr int32_t DarkGridLines = 0x626262;
constexpr int32_t DarkAlternateLines = 0x383838;

// Reads one key of a section into a setting; the setting's current value (its default,
// after ResetParams) is the default of the key.
struct TReader
{
  // The section is fixed when the visitor is made, and the type of each field picks the overload.
  // A setting of a new type therefore needs an overload here and a matching one in TWriter.
  QString Section;
  void operator()(const QString& key, bool& value) const { value = Ini().ReadBool(Section, key, value); }
  // An atomic cannot bind to bool&, so it needs its own overload; the value is loaded for the
  // default and stored with the result.
  void operator()(const QString& key, std::atomic<bool>& value) const { value = Ini().ReadBool(Section, key, value); }
  void operator()(const QString& key, int32_t& value) const { value = Ini().ReadInteger(Section, key, value); }
  void operator()(const QString& key, int64_t& value) const { value = Ini().ReadInt64(Section, key, value); }
  void operator()(const QString& key, QString& value) const { value = Ini().ReadString(Section, key, value); }
  void operator()(const QString& key, TModuleFlags& value) const
  {
    // The key's presence is tested because an existing but empty entry means that all flags are
    // off, while a missing one must keep the default. ReadBoolArray alone returns all flags off in
    // both cases.
    if (Ini().ValueExists(Section, key))
      value = ReadBoolArray(Section, key);
  }
  // The key is a prefix for four entries: "PassEdit" reads PassEditLeft, PassEditTop,
  // PassEditWidth and PassEditHeight. Only the size of the current value serves as a default;
  // ReadRect works out the default position itself.
  void operator()(const QString& key, TRect& value) const { value = ReadRect(Section, key, value.Width(), value.Height()); }
  // Written with "." whatever the locale; a text that is no number keeps the default.
  void operator()(const QString& key, double& value) const
  {
    bool ok = false;
    const double read = Ini().ReadString(Section, key).trimmed().toDouble(&ok);
    if (ok && std::isfinite(read))
      value = read;
  }
};

// Writes one setting as a key of a section.
struct TWriter
{
  QString Section;
  void operator()(const QString& key, bool value) const { Ini().WriteBool(Section, key, value); }
  void operator()(const QString& key, const std::atomic<bool>& value) const { Ini().WriteBool(Section, key, value); }
  void operator()(const QString& key, int32_t value) const { Ini().WriteInteger(Section, key, value); }
  void operator()(const QString& key, int64_t value) const { Ini().WriteInt64(Section, key, value); }
  void operator()(const QString& key, const QString& value) const { Ini().WriteString(Section, key, value); }
  void operator()(const QString& key, const TModuleFlags& value) const { WriteBoolArray(Section, key, value); }
  void operator()(const QString& key, const TRect& value) const { WriteRect(Section, key, value); }
  // Seventeen significant digits are enough for any double to read back as the same value: 0.1 is
  // written as 0.10000000000000001. QString::number ignores the locale, which fits the reader.
  void operator()(const QString& key, double value) const { Ini().WriteString(Section, key, QString::number(value, 'g', 17)); }
};

// The keys of each section with their settings, in the order they are written. Each list
// serves reading and writing alike; the keys with rules of their own are handled beside.
template <class TVisit>
void FilesKeys(TVisit&& visit)
{
  visit(IsBeta ? "OpenFileBeta" : "OpenFile", Files.OpenFile);
  visit("LastDir", Files.LastDir);
  visit("LastExportDir", Files.LastExportDir);
  visit("LastImportDir", Files.LastImportDir);
  visit("FileClosed", Files.FileClosed);
  visit("FileNew", Files.FileNew);
}

// [Options] up to the language, which is chosen before the rest is read.
template <class TVisit>
void OptionsKeysBeforeLanguage(TVisit&& visit)
{
  visit("Theme", Options.Theme);
  visit("MinimizeToTray", Options.MinimizeToTray);
  visit("MinimizeOnClose", Options.MinimizeOnClose);
  visit("AutoSaveTime", Options.AutoSaveTime);
  visit("MinimSave", Options.MinimSave);
}

template <class TVisit>
void OptionsKeysAfterLanguage(TVisit&& visit)
{
  // These keys are read after InitLang has succeeded. "LanguageFile" itself is in neither list,
  // since it is written from the language in use and not from the field.
  visit("RegHKErrorMessage", Options.RegHKErrorMessage);
  visit("CustomColors", Options.CustomColors);
  visit("AttachmIconView", Options.AttachmIconView);
  visit("SpellCheckModules", Options.SpellCheckModules);
  visit("SpellNotActiveDict", Options.SpellNotActiveDict);
  visit("ShowGridLines", Options.ShowGridLines);
  visit("ShowVertGridLines", Options.ShowVertGridLines);
  visit("ShowAlternateLines", Options.ShowAlternateLines);
  visit("HidePrivate", Options.HidePrivate);
  visit("EnabledModules", Options.EnabledModules);
  visit("GridLinesColor", Options.GridLinesColor);
  visit("AlternateLinesColor", Options.AlternateLinesColor);
  visit("DisableTooltips", Options.DisableTooltips);
  visit("DBSameUserWarning", Options.DBSameUserWarning);
  visit("AddAttachmentByDefault", Options.AddAttachmentByDefault);
  visit("PrevVersionsDays", Options.PrevVersionsDays);
  visit("PrevVersionsSteps", Options.PrevVersionsSteps);
  visit("StoreStatistics", Options.StoreStatistics);
  visit("StatisticsEndpoint", Options.StatisticsEndpoint);
  visit("InstallID", Options.InstallID);
  visit("AutoResizeColumns", Options.AutoResizeColumns);
  visit("AnsiCodePage", Options.AnsiCodePage);
}

template <class TVisit>
void MainFormKeys(TVisit&& visit)
{
  // The lists run under the section name that MainFormSection builds from the desktop size, so
  // window sizes and positions are kept separately for each size.
  TMainFormParams& m = MainForm;
  visit("FontSize", m.FontSize);
  // The empty prefix puts the main window's own bounds under plain Left, Top, Width and Height.
  visit("", m.Bounds);
  visit("Maximized", m.Maximized);
  visit("ToolBar", m.ToolBar);
  visit("StatusBar", m.StatusBar);
  visit("SpellFormLeft", m.SpellFormLeft);
  visit("SpellFormTop", m.SpellFormTop);
  visit("ContMembersh", m.ContMembersh);
  visit("Preview", m.Preview);
  visit("PreviewMaximized", m.PreviewMaximized);
  visit("StatThreadsColumns", m.StatThreadsColumns);
  visit("StatThreads", m.StatThreads);
  visit("PassHeight", m.PassHeight);
  visit("PassWidth", m.PassWidth);
  visit("PassGroupsWidth", m.PassGroupsWidth);
  visit("PassEdit", m.PassEdit);
  visit("PassEditMaximized", m.PassEditMaximized);
  visit("PassEditGridHeight", m.PassEditGridHeight);
  visit("PassTreeFormWidth", m.PassTreeFormWidth);
  visit("PassTreeFormHeight", m.PassTreeFormHeight);
  visit("AdvSearch", m.AdvSearch);
  // One key per module, numbered from 0: AttRowsCount0, AttRowsCount1 and so on. The number is the
  // module's index, so reordering the modules would hand the stored values to other modules.
  for (int i = 0; i < ModuleCount; ++i)
    visit("AttRowsCount" + QString::number(i), m.AttRowsCount[i]);
  visit("AttFullMode", m.AttFullMode);
  visit("SelTagsTopOffset", m.SelTagsTopOffset);
  visit("SelTagsLeftOffset", m.SelTagsLeftOffset);
  visit("SelTagsWidth", m.SelTagsWidth);
  visit("SelTagsHeight", m.SelTagsHeight);
  visit("ConnectDlg", m.ConnectDlg);
  visit("FilterWindowWidth", m.FilterWindowWidth);
  visit("FilterWindowHeight", m.FilterWindowHeight);
  visit("SynchrForm", m.SynchrForm);
}

template <class TVisit>
void BackupKeys(TVisit&& visit)
{
  // The ZC login and password are left out on purpose: they go through ReadProtectedLogin and
  // WriteProtectedLogin, and listing them here would put them in the file as plain text.
  visit("FolderType", Backup.FolderType);
  visit("OnlineType", Backup.OnlineType);
  visit("Folder", Backup.Folder);
  visit("Interval", Backup.Interval);
  visit("Copies", Backup.Copies);
  visit("Error", Backup.Error);
  visit("UploadWarning", Backup.UploadWarning);
  visit("UploadError", Backup.UploadError);
  visit("GDToken", Backup.GDToken);
  visit("ODToken", Backup.ODToken);
  visit("DBToken", Backup.DBToken);
  visit("ZCServer", Backup.ZCServer);
}

// [Passwords] but "SpecChars", which is stored empty while it is the default.
template <class TVisit>
void PasswordsKeys(TVisit&& visit)
{
  TPasswordsParams& p = Passwords;
  visit("FindField", p.FindField);
  visit("HideGroups", p.HideGroups);
  visit("ShowLetters", p.ShowLetters);
  visit("ShowPassword", p.ShowPassword);
  visit("Exclude", p.Exclude);
  visit("Excluded", p.Excluded);
  visit("ShowIcon", p.ShowIcon);
  visit("ShowPassField", p.ShowPassField);
  visit("AutoGenerate", p.AutoGenerate);
  visit("PrintAll", p.PrintAll);
  visit("PrintGroups", p.PrintGroups);
  visit("PrintEmptyFields", p.PrintEmptyFields);
  visit("PrintDate", p.PrintDate);
  visit("PrintPageNum", p.PrintPageNum);
  visit("ClearCBSecondsAfter", p.ClearCBSecondsAfter);
  visit("VerticalSplit", p.VerticalSplit);
  visit("VertEntryMode", p.VertEntryMode);
  // The default is the language in use, which ReadSettings stores in the field just before it runs
  // this list.
  visit("LettersLangs", p.LettersLangs);
  visit("MainToolbarOrder", p.MainToolbarOrder);
  visit("MainToolbarHideText", p.MainToolbarHideText);
  visit("ShowCount", p.ShowCount);
  visit("QuickAdd", p.QuickAdd);
}

template <class TVisit>
void ContactsKeys(TVisit&& visit)
{
  TContactsParams& p = Contacts;
  visit("SplitMode", p.SplitMode);
  visit("GroupsWidth", p.GroupsWidth);
  visit("ListWidth", p.ListWidth);
  visit("PreviewHeight", p.PreviewHeight);
  visit("TreeLines", p.TreeLines);
  visit("ShowLetters", p.ShowLetters);
  visit("QuickFilterBar", p.QuickFilterBar);
  visit("QuickAdd", p.QuickAdd);
  visit("QFPin", p.QFPin);
  visit("QFTags", p.QFTags);
  visit("QFAttachment", p.QFAttachment);
  visit("QFPhones", p.QFPhones);
  visit("QFEMails", p.QFEMails);
  visit("QFAddresses", p.QFAddresses);
  visit("ShowCount", p.ShowCount);
  visit("HideGroup", p.HideGroup);
  visit("LettersLangs", p.LettersLangs);
  visit("FindField", p.FindField);
  visit("MainToolbarOrder", p.MainToolbarOrder);
}

// A calendar value out of its range goes back to its default: no visible weekday would leave
// the layouts without a day to show.
void CheckCalendarKeys()
{
  const TCalendarParams Defaults;
  TCalendarParams& p = Calendar;
  // Despite its name this does not move a value to the nearest bound but replaces it by the
  // fallback: a DaysCount of 20 becomes the default, not 14.
  const auto clamp = [](int32_t& value, int32_t low, int32_t high, int32_t fallback) {
    if (value < low || value > high)
      value = fallback;
  };
  // Seven bits, one for each weekday: 127 shows the whole week and 0 would show nothing.
  clamp(p.VisibleWeekDays, 1, 127, Defaults.VisibleWeekDays);
  clamp(p.DaysCount, 1, 14, Defaults.DaysCount);
  clamp(p.MonthWeeks, 1, 6, Defaults.MonthWeeks);
  clamp(p.YearMonths, 1, 12, Defaults.YearMonths);
  // The value -1 is valid and means the locale's first day, see CalendarFirstWeekDay.
  clamp(p.FirstWeekDay, -1, 6, Defaults.FirstWeekDay);
  clamp(p.MiniCalendars, 0, 6, Defaults.MiniCalendars);
  clamp(p.WorkStart, 0, 24 * 60 - 1, Defaults.WorkStart);
  // Minutes of the day. WorkStart has to be checked first because it gives the lower bound here: a
  // start of 1200 needs an end from 1201 to 1440. The fallback is raised to start + 1 as well,
  // since the default end may lie before a late start. The latest start, 1439, still leaves 1440
  // as a valid end.
  clamp(p.WorkEnd, p.WorkStart + 1, 24 * 60, std::max(Defaults.WorkEnd, p.WorkStart + 1));
  clamp(p.TimeScale, 0, 5, Defaults.TimeScale);
  // Layout 10 is valid but lies outside the run 0 to 4, so it has to bypass the range test.
  if (p.Layout != 10)
    clamp(p.Layout, 0, 4, Defaults.Layout);
  const TAgendaParams AgendaDefaults;
  clamp(Agenda.DaysBefore, 0, 60, AgendaDefaults.DaysBefore);
  clamp(Agenda.DaysAfter, 1, 60, AgendaDefaults.DaysAfter);
  clamp(Agenda.TimeDisplay, 0, 2, AgendaDefaults.TimeDisplay);
  // A derived value, so it must follow the check of FirstWeekDay above.
  FirstDayOfWeek = CalendarFirstWeekDay();
}

// The small sections after [PassFind], each with its name.
template <class TVisit>
void SmallSectionKeys(TVisit&& visit)
{
  // The visitor takes the section as its first argument because the list spans many sections; the
  // callers wrap TReader and TWriter in a lambda that builds one for each key.
  visit("PassGen", "Upper", PassGen.Upper);
  visit("PassGen", "Lower", PassGen.Lower);
  visit("PassGen", "Numbers", PassGen.Numbers);
  visit("PassGen", "Special", PassGen.Special);
  visit("PassGen", "Length", PassGen.Length);
  visit("Sync", "FullLogs", Sync.FullLogs);
  visit("Sync", "ConflictReplace", Sync.ConflictReplace);
  visit("Mail", "Offline", Mail.Offline);
  visit("Mail", "ShowThreadsOnCheck", Mail.ShowThreadsOnCheck);
  visit("Mail", "ImapWorkers", Mail.ImapWorkers);
  visit("Mail", "MaxMessageMB", Mail.MaxMessageMB);
  visit("Mail", "DnsPrimary", Mail.DnsPrimary);
  visit("Mail", "DnsSecondary", Mail.DnsSecondary);
  visit("Mail", "AutoConfigDatabase", Mail.AutoConfigDatabase);
  visit("Mail", "Office365Autodiscover", Mail.Office365Autodiscover);
  visit("Mail", "Office365MailHost", Mail.Office365MailHost);
  visit("Proxy", "Type", Proxy.ProxyType);
  visit("Proxy", "Server", Proxy.Server);
  visit("Proxy", "Port", Proxy.Port);
  // The proxy password is not listed here, as it is stored in protected form by the functions for
  // logins.
  visit("Proxy", "User", Proxy.User);
  visit("Places", "Host", Places.Host);
  visit("Places", "Key", Places.Key);
  // The Weather fields are guarded by WeatherLock, which both callers hold while the whole list
  // runs.
  visit("Weather", "Show", Weather.Show);
  visit("Weather", "Lat", Weather.Lat);
  visit("Weather", "Lng", Weather.Lng);
  visit("Weather", "Units", Weather.Units);
  visit("Weather", "APIs", Weather.APIs);
  visit("Weather", "File", Weather.File);
  visit("Weather", "PlacesFile", Weather.PlacesFile);
  visit("Weather", "LastModified", Weather.LastModified);
  visit("Weather", "NextUpdate", Weather.NextUpdate);
  visit("Weather", "GeneralHost", Weather.GeneralHost);
  visit("Weather", "USHost", Weather.USHost);
  visit("Weather", "DEHost", Weather.DEHost);
  visit("Weather", "UserAgent", Weather.UserAgent);
  visit("SelLinks", "Height", SelLinks.Height);
  visit("SelLinks", "Width", SelLinks.Width);
  visit("SelLinks", "LookInWidth", SelLinks.LookInWidth);
  visit("SelLinks", "Maximized", SelLinks.Maximized);
  visit("Tags", "Sort", Tags.Sort);
  visit("Calendar", "VisibleWeekDays", Calendar.VisibleWeekDays);
  visit("Calendar", "DaysCount", Calendar.DaysCount);
  visit("Calendar", "MonthWeeks", Calendar.MonthWeeks);
  visit("Calendar", "YearMonths", Calendar.YearMonths);
  visit("Calendar", "FirstWeekDay", Calendar.FirstWeekDay);
  visit("Calendar", "MiniCalendars", Calendar.MiniCalendars);
  visit("Calendar", "WorkStart", Calendar.WorkStart);
  visit("Calendar", "WorkEnd", Calendar.WorkEnd);
  visit("Calendar", "TimeScale", Calendar.TimeScale);
  visit("Calendar", "Layout", Calendar.Layout);
  visit("Calendar", "QuickAdd", Calendar.QuickAdd);
  // The Agenda fields share the [Calendar] section, so most of their keys carry the prefix
  // "Agenda" to keep them apart from the calendar's own.
  visit("Calendar", "AgendaDaysBefore", Agenda.DaysBefore);
  visit("Calendar", "AgendaDaysAfter", Agenda.DaysAfter);
  visit("Calendar", "AgendaVisibleWeekDays", Agenda.OnlyVisibleWeekDays);
  visit("Calendar", "AgendaTimeDisplay", Agenda.TimeDisplay);
  visit("Calendar", "AgendaStrikeOutEvents", Agenda.StrikeOutEvents);
  visit("Calendar", "AgendaStrikeOutToDos", Agenda.StrikeOutToDos);
  visit("Calendar", "AgendaPastDueColor", Agenda.PastDueColor);
  visit("Calendar", "AgendaEventCategoryColors", Agenda.EventCategoryColors);
  visit("Calendar", "AgendaToDoCategoryColors", Agenda.ToDoCategoryColors);
  visit("Calendar", "AgendaHideCompleted", Agenda.HideCompleted);
  visit("Calendar", "SubCalRows", Agenda.SubCalRows);
  visit("ToDo", "SidebarDateMode", ToDo.SidebarDateMode);
  visit("ToDo", "TodayDateMode", ToDo.TodayDateMode);
  visit("ToDo", "DateMode", ToDo.DateMode);
  visit("ToDo", "PerList", ToDo.PerList);
  visit("ToDo", "SidebarHideCompleted", ToDo.SidebarHideCompleted);
  visit("Statusbar", "ItemsInViewShow", Statusbar.ItemsInViewShow);
  visit("Statusbar", "SelectedInViewShow", Statusbar.SelectedInViewShow);
  visit("Statusbar", "DurationShow", Statusbar.DurationShow);
  visit("Statusbar", "OnlineStatusShow", Statusbar.OnlineStatusShow);
}

void ReadSettings()
{
  // Expects the structs to hold their defaults, as ResetParams leaves them, because a missing key
  // keeps the value already in the field.
  TIniFile& ini = Ini();
  Files.RecentFiles = ReadHistory("Files");
  // Set before the list is read, so that a file without "LastDir" gets the portable data folder;
  // in installed mode this is empty.
  Files.LastDir = LastDirDefault;
  FilesKeys(TReader{"Files"});
  Files.DeleteOnStartup = ReadCommaList(ini.ReadString("Files", "DeleteOnStartup"));

  OptionsKeysBeforeLanguage(TReader{"Options"});
  Options.LanguageFile = ini.ReadString("Options", "LanguageFile");
  if (!InitLang())
    throw ELanguageFileError("Language file not found or corrupted");
  OptionsKeysAfterLanguage(TReader{"Options"});
  // A window without a module would show nothing at all.
  if (std::none_of(Options.EnabledModules.begin(), Options.EnabledModules.end(), [](bool on) { return on; }))
    Options.EnabledModules = EditionModules;
  // A fresh struct supplies the light theme's colours. The theme question that follows depends on
  // Options.Theme, so this part has to come after the first list of [Options].
  const TOptionsParams d;
  const bool dark = IsZELKDarkTheme();
  Options.GridLinesColor = ThemedColor(Options.GridLinesColor, d.GridLinesColor, DarkGridLines, dark);
  Options.AlternateLinesColor = ThemedColor(Options.AlternateLinesColor, d.AlternateLinesColor, DarkAlternateLines, dark);
  // A key that is present but empty overrides the default during reading, so the default is put
  // back here.
  if (Options.AnsiCodePage.isEmpty())
    Options.AnsiCodePage = d.AnsiCodePage;

  // The default depends on the screen, so it is worked out here, before the list reads a stored
  // size over it.
  MainForm.FontSize = DefaultFontSize();
  MainFormKeys(TReader{MainFormSection()});

  BackupKeys(TReader{"Backup"});
  // Kinds 3, 4 and 5 become the online types 1, 2 and 3, and 6 becomes 0. OnlineType is taken
  // first because FolderType is then overwritten with -1, which GetBackupFolder treats as no
  // folder of its own. The next load finds -1 and leaves OnlineType alone.
  if (Backup.FolderType > 2)
  {
    // Older versions kept the cloud targets among the folder kinds.
    Backup.OnlineType = Backup.FolderType == 6 ? 0 : Backup.FolderType - 2;
    Backup.FolderType = -1;
  }
  ReadProtectedLogin("Backup", "ZCLogin", Backup.ZCLogin, Backup.ZCPassword);

  Security.ClearFilesHistory = ini.ReadBool("Security", "ClearFilesHistory", Security.ClearFilesHistory);
  Security.CompatibleVaults = ini.ReadBool("Security", "CompatibleVaults", Security.CompatibleVaults);
  // A cost below the measured default's memory is not taken from the file: it would weaken
  // every vault made from then on; nor one beyond what an open runs, which would make vaults
  // that no open accepts. It is measured again instead.
  Security.KeyMemory = static_cast<uint32_t>(std::max(0, ini.ReadInteger("Security", "KeyMemory", 0)));
  // Negative numbers are raised to 0 before the cast, for the memory as for the iterations. Cast
  // directly, -1 would become 4294967295 and pass the lower limit below.
  Security.KeyIterations = static_cast<uint32_t>(std::max(0, ini.ReadInteger("Security", "KeyIterations", 0)));
  if (Security.KeyMemory < MasterKey::DefaultMemoryKiB || Security.KeyIterations == 0 ||
      !MasterKey::TCost{Security.KeyMemory, Security.KeyIterations, 1}.Affordable())
    Security.KeyMemory = Security.KeyIterations = 0;
  // The switch shares its section with the numbered commands, so the loop that follows has to skip
  // it.
  ShortCuts.Enabled = ini.ReadBool("ShortCuts", "Enabled", true);
  for (const auto& [key, value] : ini.ReadSectionValues("ShortCuts"))
    if (key.compare("Enabled", Qt::CaseInsensitive) != 0)
      ShortCuts.Values.SetValue(key, value);
  // Commands without an entry get the table's default. A shortcut the user removed is stored as
  // "0", which is not empty, so it stays removed. Rows with id 0 stand for no command and are
  // passed over.
  for (const TShortCutRow& row : ShortCutTable)
    if (row.Id != 0 && ShortCuts.Values.Value(QString::number(row.Id)).isEmpty())
      SetShortCut(row.Id, row.Default);
  ReadProtectedLogin("Logins", "0", Logins.ServerUser, Logins.ServerPassword);
  SearchHistory = ReadHistory("SearchHistory");
  SearchReplaceHistory = ReadHistory("SearchReplaceHistory");

  const int language = CurrentLanguage();
  // Must precede the list below, which uses the field's value as the default of "LettersLangs".
  // With no current language the default is empty.
  Passwords.LettersLangs = language >= 0 ? QString::number(Languages()[language].ID) : QString();
  PasswordsKeys(TReader{"Passwords"});
  // Files of versions without the entry editor's own switch take both layouts vertical.
  if (!ini.ValueExists("Passwords", "VertEntryMode"))
    Passwords.VerticalSplit = Passwords.VertEntryMode = true;
  // WriteSettings stores an empty text while the characters are the default ones, so a changed
  // DefaultSpecChars also reaches users who never picked their own.
  Passwords.SpecChars = ini.ReadString("Passwords", "SpecChars");
  if (Passwords.SpecChars.isEmpty())
    Passwords.SpecChars = DefaultSpecChars;
  PassFind = ReadHistory("PassFind");
  ContactsKeys(TReader{"Contacts"});
  // Mode 2 is never one of the view's: the third layout is stored as 3.
  if (Contacts.SplitMode != 0 && Contacts.SplitMode != 1 && Contacts.SplitMode != 3)
    Contacts.SplitMode = 0;
  {
    std::lock_guard weatherLock(WeatherLock());
    SmallSectionKeys([](const char* section, const char* key, auto& value) { TReader{section}(key, value); });
  }
  // Runs after the calendar and agenda fields have been read, as it corrects them in place.
  CheckCalendarKeys();
  // Too few workers are raised to the minimum. For the message size the two ends differ: below 1
  // it returns to the default, above the maximum it is cut to the maximum.
  Mail.ImapWorkers = std::max(Mail.ImapWorkers, TMailParams::MinImapWorkers);
  if (Mail.MaxMessageMB < 1)
    Mail.MaxMessageMB = TMailParams::DefaultMaxMessageMB;
  Mail.MaxMessageMB = std::min(Mail.MaxMessageMB, TMailParams::MaxMaxMessageMB);
  QString proxyLogin;
  // Only the password half is used. The proxy's user name is an ordinary key, and WriteSettings
  // stores an empty login in this entry.
  ReadProtectedLogin("Proxy", "Password", proxyLogin, Proxy.Password);
}

void WriteSettings()
{
  // Fills the INI object; SaveParam then brings it to disk with UpdateFile.
  TIniFile& ini = Ini();
  // [Files] begins with the numbered recent files; its keys follow them.
  WriteHistory("Files", Security.ClearFilesHistory ? QStringList() : Files.RecentFiles, 5);
  // Has to follow WriteHistory, which erases the whole section: in the other order these keys
  // would be lost on each save.
  FilesKeys(TWriter{"Files"});
  ini.WriteString("Files", "DeleteOnStartup", StringsToCommaTextQuoted(Files.DeleteOnStartup));

  OptionsKeysBeforeLanguage(TWriter{"Options"});
  const int language = CurrentLanguage();
  // Only the file name is stored, without its folder, so the entry stays good when the program's
  // folder moves.
  ini.WriteString("Options", "LanguageFile", language >= 0 ? QFileInfo(Languages()[language].FileName).fileName() : QString());
  OptionsKeysAfterLanguage(TWriter{"Options"});

  MainFormKeys(TWriter{MainFormSection()});

  BackupKeys(TWriter{"Backup"});
  WriteProtectedLogin("Backup", "ZCLogin", Backup.ZCLogin, Backup.ZCPassword);

  ini.WriteBool("Security", "ClearFilesHistory", Security.ClearFilesHistory);
  ini.WriteBool("Security", "CompatibleVaults", Security.CompatibleVaults);
  // A pair that ReadSettings rejected is 0 and is not written.
  if (Security.KeyMemory >= MasterKey::DefaultMemoryKiB && Security.KeyIterations > 0)
  {
    ini.WriteInteger("Security", "KeyMemory", static_cast<int>(Security.KeyMemory));
    ini.WriteInteger("Security", "KeyIterations", static_cast<int>(Security.KeyIterations));
  }
  // Only the commands of the table are kept: ids of commands that no longer exist go.
  ini.EraseSection("ShortCuts");
  for (const TShortCutRow& row : ShortCutTable)
    if (row.Id != 0)
      ini.WriteString("ShortCuts", QString::number(row.Id), ShortCuts.Values.Value(QString::number(row.Id)));
  // The erase above removed this key with the rest of the section, so it must be written again
  // after it.
  ini.WriteBool("ShortCuts", "Enabled", ShortCuts.Enabled);
  WriteProtectedLogin("Logins", "0", Logins.ServerUser, Logins.ServerPassword);
  WriteHistory("SearchHistory", SearchHistory, 10);
  WriteHistory("SearchReplaceHistory", SearchReplaceHistory, 10);

  PasswordsKeys(TWriter{"Passwords"});
  // The counterpart of the default handling in ReadSettings.
  ini.WriteString("Passwords", "SpecChars", Passwords.SpecChars == DefaultSpecChars ? QString() : Passwords.SpecChars);
  WriteHistory("PassFind", PassFind, 15);
  ContactsKeys(TWriter{"Contacts"});
  {
    std::lock_guard weatherLock(WeatherLock());
    SmallSectionKeys([](const char* section, const char* key, const auto& value) { TWriter{section}(key, value); });
  }
  WriteProtectedLogin("Proxy", "Password", QString(), Proxy.Password);
}
}

// ---------------------------------------------------------------------------------------

namespace
{
// Up while a TScopedAllItemsEnabled lives; IsItemEnabled and IsModuleEnabled then look past
// modules that are switched off. Being one flag for the program, it affects other threads too,
// hence the atomic.
std::atomic<bool> AllItemsEnabled{false};
}

std::recursive_mutex& WeatherLock()
{
  // Recursive, so that code holding the lock may call something that takes it again. A local
  // static is built on first use, which makes the lock ready for callers that run during program
  // start.
  static std::recursive_mutex Lock;
  return Lock;
}

int32_t CalendarFirstWeekDay()
{
  if (Calendar.FirstWeekDay >= 0)
    return Calendar.FirstWeekDay;
  // Qt counts from Monday = 1 to Sunday = 7, the settings from Monday = 0 to Sunday = 6.
  return static_cast<int32_t>(QLocale().firstDayOfWeek()) - 1;
}

int32_t SubCalRows(int OwnerView)
{
  const QStringList Values = Agenda.SubCalRows.split(u',');
  bool Ok = false;
  // OwnerView is a position in a comma list. With "3,,-1" view 0 gives 3 and view 2 gives -1,
  // while view 1 (empty) and view 5 (beyond the end) both leave Ok false and give 2. Numbers other
  // than -1 and 1 to 12 give 2 as well.
  const int32_t Rows = OwnerView >= 0 && OwnerView < Values.size() ? Values[OwnerView].trimmed().toInt(&Ok) : 0;
  return Ok && (Rows == -1 || (Rows >= 1 && Rows <= 12)) ? Rows : 2;
}

void SetSubCalRows(int OwnerView, int32_t Rows)
{
  if (OwnerView < 0 || OwnerView > 15)
    return;
  QStringList Values = Agenda.SubCalRows.split(u',');
  // Missing positions are filled with empty entries, which SubCalRows reads as 2: setting view 2
  // to 5 in "3" gives "3,,5". The limit of 15 above keeps the list short. Rows is stored as given,
  // and the range is applied on reading.
  while (Values.size() <= OwnerView)
    Values << QString();
  Values[OwnerView] = QString::number(Rows);
  Agenda.SubCalRows = Values.join(u',');
}

bool IsItemEnabled(TItemType itemType)
{
  if (AllItemsEnabled)
    return true;
  // The item type indexes the table directly, so it must be below ItemTypeCount. A negative entry
  // means a type without a module, which counts as enabled only while AllItemsEnabled is up.
  const int module = ItemTypeModule[itemType];
  return module >= 0 && Options.EnabledModules[module];
}

TScopedAllItemsEnabled::TScopedAllItemsEnabled()
{
  AllItemsEnabled = true;
}

TScopedAllItemsEnabled::~TScopedAllItemsEnabled()
{
  AllItemsEnabled = false;
}

bool IsModuleEnabled(int module)
{
  if (module < 0 || module >= ModuleCount)
    return false;
  if (Options.EnabledModules[module])
    return true;
  // The lifted switches count only for modules that own an item type. One that appears nowhere in
  // the table stays off when its own flag is off.
  if (AllItemsEnabled)
    for (int type = 0; type < ItemTypeCount; ++type)
      if (ItemTypeModule[type] == module)
        return true;
  return false;
}

uint16_t GetShortCut(int32_t commandId, bool respectSwitch)
{
  // The result 0 means no shortcut. Passing false for respectSwitch returns the assigned keys even
  // while shortcuts are switched off.
  if (respectSwitch && !ShortCuts.Enabled)
    return 0;
  bool ok = false;
  const uint32_t value = ShortCuts.Values.Value(QString::number(commandId)).toUInt(&ok);
  // A missing entry, a text that is no number and a number above 65535 all give 0, so a damaged
  // entry is never cut down to some other key.
  return ok && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

void SetShortCut(int32_t commandId, uint16_t shortCut)
{
  // A shortcut of 0 is written as "0" and not as an empty text. SetValue would remove the line for
  // an empty value, and the next load would bring the default back.
  ShortCuts.Values.SetValue(QString::number(commandId), QString::number(shortCut));
}

void InitProgramFacts(const QString& programFilePath)
{
  const QFileInfo program(programFilePath);
  ProgramFolder = IncludeTrailingPathDelimiter(program.absolutePath());
  ProgramFileDate = program.lastModified();
  // Needs ProgramFolder from above; InitDirs and the choice of the INI file depend on the answer.
  IsPortable = QFileInfo::exists(ProgramFolder + IniName);
  const QString& version = ProductInfo[piVersion];
  IsBeta = version.contains("Beta") || version.contains("RC");
}

void InitDirs()
{
  // Cleared so that a repeated call in installed mode does not keep a portable folder from before.
  LastDirDefault.clear();
  if (IsPortable)
  {
    SettingsFolder = ProgramFolder;
    DataFolder = ProgramFolder + "Database/";
    TempFolder = ProgramFolder + "Temp/";
    // The logs folder is only named here, in both modes, and not created.
    LogsFolder = SettingsFolder + "Logs/";
    LastDirDefault = DataFolder;
    QDir().mkpath(DataFolder);
    // The folder is emptied at every start: one that is a link, or that someone else owns, is
    // refused, as in installed mode, so nobody's files are deleted through it.
    if (!MakePrivateFolder(TempFolder))
      TempFolder = PrivateFolderUnderTemp("zelkvault");
    // The protected logins travel with the folder: their key lies beside the program.
    SetCryptKeySource({QString(), SettingsFolder + "machine.key"});
  }
  else
  {
    // With a home of /home/u and no XDG variables set, the settings lie in "/home/u/.config/ZELK
    // Vault/".
    SettingsFolder = XdgFolder("XDG_CONFIG_HOME", ".config") + AppFolderName + "/";
    DataFolder = XdgFolder("XDG_DATA_HOME", ".local/share") + AppFolderName + "/";
    LogsFolder = XdgFolder("XDG_STATE_HOME", ".local/state") + AppFolderName + "/Logs/";
    TempFolder = PrivateFolderUnderTemp("zelkvault");
    QDir().mkpath(SettingsFolder);
    QDir().mkpath(DataFolder);
    // Here the machine's own id is named as well, whereas portable mode leaves that place empty so
    // that the folder can move to another computer.
    SetCryptKeySource({QStringLiteral("/etc/machine-id"), SettingsFolder + "machine.key"});
  }
  // InitParam reads this file and SaveParam writes it, so InitDirs must run before either.
  IniFileName = SettingsFolder + IniName;
}

void EmptyTempFolder()
{
  // Until InitDirs has run there is no name, and so nothing to empty.
  if (!TempFolder.isEmpty())
    EmptyFolder(TempFolder);
}

bool IsJumpListStart(const QStringList& arguments)
{
  // Only the first argument after the program's name is looked at, without regard to case.
  return arguments.size() > 1 && arguments[1].toLower().contains("/jumplist");
}

QString HandOffText(const QStringList& arguments)
{
  // The first argument is the program itself and is dropped; the rest is joined with blanks, so a
  // name split at its blanks comes together again.
  QString text = arguments.mid(1).join(u' ').trimmed();
  if (text.startsWith(u'"'))
  {
    // The text inside the first pair of double quotes; "" inside stands for one.
    QString inner;
    for (qsizetype i = 1; i < text.size(); ++i)
    {
      if (text[i] == u'"')
      {
        // Example: the text "a ""b"" c" x, with its outer quotes, yields a "b" c. A doubled quote
        // adds one quote and the extra step skips its twin; a single quote closes the text and
        // drops the x. Without a closing quote, everything to the end is taken.
        if (i + 1 < text.size() && text[i + 1] == u'"')
        {
          inner += u'"';
          ++i;
          continue;
        }
        break;
      }
      inner += text[i];
    }
    text = inner;
  }
  return text;
}

bool SendParams(const QStringList& arguments)
{
  return TSingleInstance::Send(TSingleInstance::DefaultServerName(), HandOffText(arguments));
}

void ResetParams()
{
  // Lowered first, so that SaveParam does nothing until InitParam has finished loading again.
  SettingsLoaded = false;
  IsFirstRun = false;
  // Drops the INI object with whatever was read into it; the next use of Ini makes one without a
  // file name.
  SettingsIni.reset();
  Files = TFilesParams{};
  Options = TOptionsParams{};
  MainForm = TMainFormParams{};
  Backup = TBackupParams{};
  Security = TSecurityParams{};
  ShortCuts.Enabled = true;
  ShortCuts.Values.Clear();
  Logins = TLoginsParams{};
  SearchHistory.clear();
  SearchReplaceHistory.clear();
  PassFind.clear();
  Passwords = TPasswordsParams{};
  Contacts = TContactsParams{};
  Calendar = TCalendarParams{};
  ToDo = TToDoParams{};
  // Monday, until CheckCalendarKeys derives the real value from the calendar settings.
  FirstDayOfWeek = 0;
  PassGen = TPassGenParams{};
  Sync.FullLogs = true;
  Sync.ConflictReplace = false;
  Mail.Offline = false;
  Mail.ShowThreadsOnCheck = true;
  Mail.ImapWorkers = 4;
  Mail.MaxMessageMB = TMailParams::DefaultMaxMessageMB;
  Proxy = TProxySettings{};
  Places = TPlacesParams{};
  {
    std::lock_guard weatherLock(WeatherLock());
    Weather = TWeatherParams{};
  }
  SelLinks = TSelLinksParams{};
  Tags.Sort = false;
  Tags.TagNames.clear();
  // The handlers record that the user's tag colours or shortcuts have changed.
  Tags.TagColors.OnChange = [] { Tags.TagColorsChanged = true; };
  Tags.TagShortcuts.OnChange = [] { Tags.TagShortcutsChanged = true; };
  Tags.TagColors.Clear();
  Tags.TagShortcuts.Clear();
  // Must come after the two Clear calls, which raise these flags through OnChange; otherwise a
  // fresh start would look like an edit.
  Tags.TagColorsChanged = Tags.TagShortcutsChanged = false;
  Statusbar = TStatusbarParams{};
  Update = TUpdateParams{};
  // Texts kept from an earlier file must not be written back into the one loaded next.
  StoredLogins.clear();
}

void InitParam()
{
  ResetParams();
  // Asked after ResetParams, which sets the flag to false, and before anything here can create the
  // file.
  IsFirstRun = !QFileInfo::exists(IniFileName);
  SettingsIni = std::make_unique<TIniFile>(IniFileName);
  TIniFile& ini = *SettingsIni;

  // An update installer left for this start: there is none to run on this system, so
  // the flag is only cleared, at once, so that it cannot come back.
  if (ini.ReadBool("Update", "Install", false))
  {
    // Saved right away rather than with the other settings, because ReadSettings may throw and the
    // regular save would then never happen.
    ini.WriteBool("Update", "Install", false);
    try
    {
      ini.UpdateFile();
    }
    catch (const EIniFileError&)
    {
      // A settings folder that cannot be written is reported when the settings are saved.
    }
  }

  ReadSettings();
  // Reached only if ReadSettings did not throw. After a failed language load the flag stays false,
  // so SaveParam cannot overwrite the user's file with settings that were read only in part.
  SettingsLoaded = true;
}

void DeleteStartupFiles()
{
  // Only full names are ever listed: a relative one would name a file of whatever folder
  // the program was started in.
  for (const QString& name : std::as_const(Files.DeleteOnStartup))
    if (QFileInfo(name).isAbsolute())
      QFile::remove(name);
  // Emptied whether or not a removal succeeded, so a file that could not be deleted is not tried
  // again. The INI file still holds the names until the next SaveParam.
  Files.DeleteOnStartup.clear();
}

void SaveParam()
{
  if (!SettingsLoaded)
    return;
  TIniFile& ini = Ini();
  WriteSettings();
  // The object may be one that Ini made without a name. An EIniFileError from UpdateFile is passed
  // on to the caller.
  ini.SetFileName(IniFileName);
  ini.UpdateFile();
}

QString MainFormSection()
{
  const QScreen* screen = Screen();
  // The virtual geometry spans all monitors: two of 1920x1080 side by side give "MainForm
  // 3840x1080", and no screen gives "MainForm 0x0". The name is built anew on each call, so after
  // a monitor change the save goes to another section than the load.
  const QRect desktop = screen ? screen->virtualGeometry() : QRect();
  return QString("MainForm %1x%2").arg(desktop.width()).arg(desktop.height());
}

QStringList ReadHistory(const QString& section)
{
  QStringList list;
  for (int i = 1;; ++i)
  {
    const QString value = Ini().ReadString(section, QString::number(i));
    // The first gap ends the list: with keys 1, 2 and 4 only two entries are read.
    if (value.isEmpty())
      return list;
    list << value;
  }
}

void WriteHistory(const QString& section, const QStringList& list, int maxCount)
{
  // An empty entry would end the list for the reader: it is left out, and the entries after
  // it move up. Blank entries are kept (the INI form quotes them).
  TIniFile& ini = Ini();
  // Erasing removes higher numbers left by a longer list, but also every other key of the section;
  // those have to be written afterwards.
  ini.EraseSection(section);
  int written = 0;
  for (const QString& entry : list)
  {
    // The limit counts entries written, not entries seen. The list a, empty, b gives 1=a and 2=b.
    if (written == maxCount)
      break;
    if (!entry.isEmpty())
      ini.WriteString(section, QString::number(++written), entry);
  }
}

TRect ReadRect(const QString& section, const QString& prefix, int32_t defaultWidth, int32_t defaultHeight)
{
  const TIniFile& ini = Ini();
  const QScreen* screen = Screen();
  const QSize screenSize = screen ? screen->size() : QSize();
  TRect rect;
  // The size is read before the position because the default position centres it: 800x600 on a
  // 1920x1080 screen gives Left 560 and Top 240, so Right is 1360 and Bottom 840. A window larger
  // than the screen, or no screen at all, gives 0.
  const int32_t width = ini.ReadInteger(section, prefix + "Width", defaultWidth);
  const int32_t height = ini.ReadInteger(section, prefix + "Height", defaultHeight);
  rect.Left = ini.ReadInteger(section, prefix + "Left", std::max(0, (screenSize.width() - width) / 2));
  rect.Top = ini.ReadInteger(section, prefix + "Top", std::max(0, (screenSize.height() - height) / 2));
  rect.Right = rect.Left + width;
  rect.Bottom = rect.Top + height;
  return rect;
}

void WriteRect(const QString& section, const QString& prefix, const TRect& rect)
{
  TIniFile& ini = Ini();
  ini.WriteInteger(section, prefix + "Left", rect.Left);
  ini.WriteInteger(section, prefix + "Top", rect.Top);
  // Size is stored instead of the right and bottom edges, matching what ReadRect expects.
  ini.WriteInteger(section, prefix + "Width", rect.Width());
  ini.WriteInteger(section, prefix + "Height", rect.Height());
}

TModuleFlags ReadBoolArray(const QString& section, const QString& key)
{
  const QString text = Ini().ReadString(section, key);
  TModuleFlags flags{};
  for (int i = 0; i < ModuleCount; ++i)
    flags[i] = text.contains(QChar(u'0' + i));
  return flags;
}

void WriteBoolArray(const QString& section, const QString& key, const TModuleFlags& flags, int highIndex)
{
  QString text;
  // The upper index is limited to the last module, so a larger highIndex cannot read past the
  // flags. With no flag set the text is empty, which TReader tells apart from a missing key.
  for (int i = 0; i <= std::min(highIndex, ModuleCount - 1); ++i)
    if (flags[i])
      text += QChar(u'0' + i);
  Ini().WriteString(section, key, text);
}

bool ShowPrivateAll()
{
  // True only if none of the six modules hides private items. When some do and some do not, both
  // this and HidePrivateAll are false.
  for (int m : {mToday, mCalendar, mToDo, mNotes, mContacts, mPasswords})
    if (Options.HidePrivate[m])
      return false;
  return true;
}

bool HidePrivateAll()
{
  for (int m : {mToday, mCalendar, mToDo, mNotes, mContacts, mPasswords})
    if (!Options.HidePrivate[m])
      return false;
  return true;
}

bool HidePrivateOf(TItemType itemType)
{
  // Attachments belong to no module: they show wherever their owner shows, so they are
  // hidden only where every module hides private items.
  const int module = itemType < ItemTypeCount ? ItemTypeModule[itemType] : -1;
  // Item types past the end of the table and types with a negative entry take the same path.
  return module < 0 ? HidePrivateAll() : Options.HidePrivate[module];
}

bool DarkModeIsEnabled()
{
  // A palette needs a GUI application; without one the answer is light.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return false;
  const QPalette palette = QGuiApplication::palette();
  // A theme counts as dark when its window background is darker than its window text, which needs
  // no knowledge of the desktop in use.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool IsZELKDarkTheme()
{
  // Theme 1 is dark, 2 follows the desktop, and other values are light.
  return Options.Theme == 1 || (Options.Theme == 2 && DarkModeIsEnabled());
}

QString GetComputerName()
{
  // The short host name, as long as a NetBIOS name may be.
  return QSysInfo::machineHostName().section(u'.', 0, 0).left(15);
}
}

int32_t GetTagColor(const QString& Tag)
{
  bool Ok = false;
  const int32_t Color = Params::Tags.TagColors.Value(Tag).toInt(&Ok);
  // A tag without a colour reads as an empty text, which is no number, and gives clNone just as a
  // damaged value does.
  return Ok ? Color : static_cast<int32_t>(clNone);
}

QString GeneratePassword()
{
  using namespace Params;
  // Passes the stored choices to the overload that does the work. The excluded characters count
  // only while their switch is on; otherwise an empty list is passed and the stored one is kept
  // for later.
  return GeneratePassword(PassGen.Upper, PassGen.Lower, PassGen.Numbers, PassGen.Special, Passwords.SpecChars,
                          Passwords.Exclude ? Passwords.Excluded : QString(), PassGen.Length);
}

QString GetBackupFolder(const QString& databaseFileName)
{
  // A backup folder that was never chosen is no reason to write copies into the root.
  if (Params::Backup.FolderType > 0 && !Params::Backup.Folder.trimmed().isEmpty())
    return IncludeTrailingPathDelimiter(Params::Backup.Folder);
  // Reached for folder kind 0, for the -1 that ReadSettings sets when it converts an old cloud
  // target, and for a chosen folder whose name is blank.
  return DatabaseFolder(databaseFileName);
}
