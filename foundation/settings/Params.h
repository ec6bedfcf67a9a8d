#pragma once

#include "foundation/core/ItemType.h"
#include "foundation/core/ProgramFolders.h"
#include "foundation/core/Rect.h"
#include "foundation/net/ProxySettings.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/NameValueList.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The program-wide settings: product facts, the folders of this run, every user setting
// of the settings file and the small program-wide switches that go with them.
//
// The folders of this run are in foundation/core/ProgramFolders.h, which code below the settings
// reads. The settings file is read once at start (InitParam) into the variables below, which
// the whole program reads and changes directly on the main thread; SaveParam writes them
// back. Worker threads only read them (the atomics are the ones workers read while the
// main thread may change them).
namespace Params
{
// ---------------------------------------------------------------------------------------
// Product facts

enum TProductInfoIndex
{
  piProductName,
  piModuleName,
  piWebAddress,
  piFileExt,
  piFileFilter,
  piVersion,
};
inline const QString ProductInfo[6] = {
  QStringLiteral("ZELK Vault"), QStringLiteral("ZELKVault"),    QStringLiteral("https://zelk.invalid/"),
  QStringLiteral(".zelk"),      QStringLiteral("*.zelk|*.zelk"), QStringLiteral("12.5"),
};

// ---------------------------------------------------------------------------------------
// Modules and item types

inline constexpr int ModuleCount = 8;
inline const QString ModuleNames[ModuleCount] = {
  QStringLiteral("Today"), QStringLiteral("Calendar"), QStringLiteral("ToDo"),      QStringLiteral("Notes"),
  QStringLiteral("Contacts"), QStringLiteral("Mail"), QStringLiteral("Passwords"), QStringLiteral("Trash"),
};
enum TModule
{
  mToday,
  mCalendar,
  mToDo,
  mNotes,
  mContacts,
  mMail,
  mPasswords,
  mTrash,
};
// The module of each item type; -1 for attachments, which belong to no module.
inline constexpr int ItemTypeModule[ItemTypeCount] = {
  mContacts, mContacts, mNotes, mCalendar, mToDo, -1, mNotes, mMail, mMail,
  mMail,     mPasswords, mPasswords, mNotes, mToDo, mMail, mMail, mNotes, mCalendar,
};

using TModuleFlags = std::array<bool, ModuleCount>;

// The modules this edition offers unless [Options] EnabledModules names others: passwords.
inline constexpr TModuleFlags EditionModules = {false, false, false, false, false, false, true, false};

// The item types of the enabled modules ([Options] EnabledModules); all types' code is present.
bool IsItemEnabled(TItemType itemType);
// Tests of the code every user-interface path asks IsItemEnabled for switch the other item
// types on while they run, and off again when they end.
class TScopedAllItemsEnabled
{
public:
  TScopedAllItemsEnabled();
  ~TScopedAllItemsEnabled();
  TScopedAllItemsEnabled(const TScopedAllItemsEnabled&) = delete;
  TScopedAllItemsEnabled& operator=(const TScopedAllItemsEnabled&) = delete;
};
// A module is on when [Options] EnabledModules names it (or, in the tests of all item types,
// when it has item types).
bool IsModuleEnabled(int module);

// ---------------------------------------------------------------------------------------
// Shortcuts: a 16-bit code, the low byte a virtual-key code, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt; stored in decimal.

struct TShortCutRow
{
  int32_t Id;       // command id; 0 for a group heading
  int32_t TextId;   // language text of the command's name
  uint16_t Default; // default shortcut, 0 for none
  int32_t Extra;    // only for rows without a text id (there are none)
};
inline constexpr int ShortCutCount = 44;
inline constexpr TShortCutRow ShortCutTable[ShortCutCount] = {
  {0, /*lang*/ 1500, 0, 0},              // heading
  {100, /*lang*/ 1501, 0x6053, 0},       // show or hide the main window (system-wide)
  {106, /*lang*/ 16830, 0x6050, 16384},  // new password entry (system-wide)
  {199, /*lang*/ 10476, 0x4020, 0},      // insert date and time
  {198, /*lang*/ 380, 0x2020, 0},        // insert date and time, asking
  {0, /*lang*/ 1404, 0, 0},              // heading
  {701, /*lang*/ 1502, 0x4051, 0},       // go to the find box
  {708, /*lang*/ 444, 0x6056, 0},        // paste as plain text
  {709, /*lang*/ 509, 0x0072, 0},        // find next
  {710, /*lang*/ 426, 0x404B, 0},        // insert a hyperlink
  {510, /*lang*/ 8915, 0, 0},            // show or hide the line numbers of a note's page
  {904, /*lang*/ 6830, 0x002D, 0},       // new entry
  {900, /*lang*/ 213, 0x4047, 0},        // new group
  {901, /*lang*/ 1511, 0x4048, 0},       // hide or show the group tree
  {902, /*lang*/ 6809, 0x6055, 0},       // copy the user name
  {903, /*lang*/ 6810, 0x6057, 0},       // copy the password
  {905, /*lang*/ 6831, 0xC050, 0},       // type user name and password
  {0, /*lang*/ 124, 0, 0},               // heading: contacts
  {602, /*lang*/ 212, 0x002D, 0},        // new contact
  {600, /*lang*/ 213, 0x4047, 0},        // new group
  {601, /*lang*/ 1511, 0x4048, 0},       // hide or show the group tree
  {0, /*lang*/ 127, 0, 0},               // heading: mail
  {801, /*lang*/ 6200, 0, 0},            // new message
  {802, /*lang*/ 6036, 0x4052, 0},       // reply
  {803, /*lang*/ 6019, 0x6052, 0},       // reply to all
  {804, /*lang*/ 6020, 0x404C, 0},       // forward
  {805, /*lang*/ 6258, 0x0078, 0},       // get mail
  {808, /*lang*/ 6142, 0x404A, 0},       // mark as spam, or not spam in the Spam folder
  {0, /*lang*/ 121, 0, 0},               // heading: calendar
  {1201, /*lang*/ 17645, 0x404E, 0},     // new event
  {1202, /*lang*/ 17657, 0x8025, 0},     // the period before
  {1203, /*lang*/ 17658, 0x8027, 0},     // the period after
  {1204, /*lang*/ 803, 0x8024, 0},       // today
  {1205, /*lang*/ 17640, 0x8031, 0},     // the day layout
  {1206, /*lang*/ 17641, 0x8032, 0},     // several days
  {1207, /*lang*/ 17642, 0x8033, 0},     // the week
  {1208, /*lang*/ 17643, 0x8034, 0},     // the month
  {1209, /*lang*/ 17644, 0x8035, 0},     // the year
  {1210, /*lang*/ 1948, 0x8036, 0},      // the list
  {1211, /*lang*/ 17646, 0x4048, 0},     // hide completed events and to-dos
  {0, /*lang*/ 122, 0, 0},               // heading: to-dos
  {1301, /*lang*/ 132, 0x002D, 0},       // new to-do (Ctrl+N besides)
  {1302, /*lang*/ 17724, 0x604E, 0},     // new sub-to-do
  {1303, /*lang*/ 17646, 0x4048, 0},     // hide completed to-dos
};

// The stored shortcut in force for a command (0 for none); 0 as well when respectSwitch
// is set and shortcuts are switched off.
uint16_t GetShortCut(int32_t commandId, bool respectSwitch);
void SetShortCut(int32_t commandId, uint16_t shortCut);

// ---------------------------------------------------------------------------------------
// The settings, one structure per section of the settings file, with their defaults.

// [Files]
struct TFilesParams
{
  QStringList RecentFiles;  // newest first, at most 5 stored
  QString OpenFile;         // "OpenFileBeta" in a beta build
  QString LastDir;          // portable: DataFolder by default
  QString LastExportDir;
  QString LastImportDir;
  bool FileClosed = true;
  bool FileNew = false;
  QStringList DeleteOnStartup;
};

// The default of [Passwords] "SpecChars" and "Excluded".
inline const QString DefaultSpecChars = QStringLiteral("!\"#$%&'()*+,-./:;?<=>?@[\\]^_`{|}~");
inline const QString DefaultExcluded = QStringLiteral("1Ii0Ool!|^\",.");

// [Options]
struct TOptionsParams
{
  int32_t Theme = 2;  // 0 light, 1 dark, 2 as the desktop
  bool MinimizeToTray = false;
  bool MinimizeOnClose = false;
  int32_t AutoSaveTime = 0;
  bool MinimSave = true;
  QString LanguageFile;  // full path in memory; the file stores the file name alone
  bool RegHKErrorMessage = true;
  QString CustomColors;
  int32_t AttachmIconView = 1;
  int32_t SpellCheckModules = 32767;
  QString SpellNotActiveDict;
  TModuleFlags ShowGridLines{};
  TModuleFlags ShowVertGridLines{};
  TModuleFlags ShowAlternateLines{};
  TModuleFlags HidePrivate{};
  // The modules the main window offers (written as their numbers, "6"); a text that names none
  // keeps the edition's.
  TModuleFlags EnabledModules = EditionModules;
  int32_t GridLinesColor = 0xE3E3E3;       // $00BBGGRR
  int32_t AlternateLinesColor = 0xFFEEEE;  // $00BBGGRR
  bool DisableTooltips = false;
  bool DBSameUserWarning = true;
  bool AddAttachmentByDefault = false;
  int32_t PrevVersionsDays = 90;
  int32_t PrevVersionsSteps = 0;
  // Usage statistics are sent only when the user turned them on and an endpoint is set.
  bool StoreStatistics = false;
  QString StatisticsEndpoint;
  QString InstallID;  // random, made for the first report; names this installation, nothing else
  bool AutoResizeColumns = true;
  // The code page of texts that must be bytes (password key bytes among them): UTF-8, the
  // platform's own; a vault shared with a Windows installation may need its windows-125x page.
  QString AnsiCodePage = QStringLiteral("UTF-8");
};

// The main window section "MainForm <desktop width>x<desktop height>"
struct TMainFormParams
{
  int32_t FontSize = 10;  // 9 on screens above 96 dpi
  TRect Bounds{0, 0, 1300, 750};  // centred until stored ("Left", "Top", "Width", "Height")
  bool Maximized = false;
  bool ToolBar = true;
  bool StatusBar = true;
  int32_t SpellFormLeft = 0;
  int32_t SpellFormTop = 0;
  TRect ContMembersh{0, 0, 320, 400};  // centred until stored
  TRect Preview{0, 0, 800, 600};  // centred until stored
  bool PreviewMaximized = true;
  int64_t StatThreadsColumns = 429512458460;  // 16 bits per column: 220, 240, 100, 0
  TRect StatThreads{0, 0, 600, 200};  // centred until stored
  int32_t PassHeight = 200;
  int32_t PassWidth = 400;
  int32_t PassGroupsWidth = 200;
  TRect PassEdit{0, 0, 520, 580};  // centred until stored
  bool PassEditMaximized = false;
  int32_t PassEditGridHeight = 191;
  int32_t PassTreeFormWidth = 201;
  int32_t PassTreeFormHeight = 285;
  TRect AdvSearch{0, 0, 800, 600};  // centred until stored
  std::array<int32_t, ModuleCount> AttRowsCount{1, 1, 1, 1, 1, 1, 1, 1};
  TModuleFlags AttFullMode{};
  int32_t SelTagsTopOffset = 0;
  int32_t SelTagsLeftOffset = 0;
  int32_t SelTagsWidth = 236;
  int32_t SelTagsHeight = 317;
  TRect ConnectDlg{0, 0, 360, 260};  // centred until stored
  int32_t FilterWindowWidth = 201;
  int32_t FilterWindowHeight = 290;
  TRect SynchrForm{0, 0, 640, 480};  // centred until stored
};

// [Backup]
struct TBackupParams
{
  int32_t FolderType = 0;
  int32_t OnlineType = -1;  // -1 none, 0 the maker's cloud, 1 Google Drive, 2 OneDrive, 3 Dropbox
  QString Folder;
  int32_t Interval = 24;
  int32_t Copies = 3;
  bool Error = false;
  bool UploadWarning = true;
  QString UploadError;
  QString GDToken;
  QString ODToken;
  QString DBToken;
  QString ZCLogin;     // "ZCLogin", stored protected together with the password
  QString ZCPassword;
  QString ZCServer;    // the cloud backup service's address ("https://host/"); empty: no upload
};

// [Security]
struct TSecurityParams
{
  bool ClearFilesHistory = false;
  // A master password set on a vault without one uses the legacy key form, which older
  // versions of the program read, instead of the hardened one.
  bool CompatibleVaults = false;
  // The cost of the hardened master key of new vaults, measured once on this computer
  // (0: not measured yet).
  uint32_t KeyMemory = 0;  // KiB
  uint32_t KeyIterations = 0;
};

// [ShortCuts]
struct TShortCutParams
{
  bool Enabled = true;
  TNameValueList Values{u'='};  // command id = shortcut in decimal
};

// [Logins] "0": the database server login, stored protected
struct TLoginsParams
{
  QString ServerUser;
  QString ServerPassword;
};

// [Passwords]
struct TPasswordsParams
{
  int32_t FindField = 0;
  bool HideGroups = false;
  bool ShowLetters = true;
  bool ShowPassword = false;
  QString SpecChars = DefaultSpecChars;
  bool Exclude = false;
  QString Excluded = DefaultExcluded;
  bool ShowIcon = true;
  bool ShowPassField = false;
  bool AutoGenerate = true;
  bool PrintAll = true;
  bool PrintGroups = true;
  bool PrintEmptyFields = false;
  bool PrintDate = false;
  bool PrintPageNum = false;
  int32_t ClearCBSecondsAfter = 60;
  bool VerticalSplit = true;
  bool VertEntryMode = true;
  QString LettersLangs;  // by default the decimal id of the interface language
  QString MainToolbarOrder;
  bool MainToolbarHideText = false;
  bool ShowCount = true;
  bool QuickAdd = true;
};

// [Contacts]: the contacts view's layout and choices, kept from run to run (a layout lost at
// every start is not what a user expects). Sizes of 0 take the view's designed sizes.
struct TContactsParams
{
  int32_t SplitMode = 0;  // 0 the list over the preview, 1 side by side, 3 cards side by side
  int32_t GroupsWidth = 0;
  int32_t ListWidth = 0;      // the side-by-side modes
  int32_t PreviewHeight = 0;  // the list over the preview
  bool TreeLines = false;
  bool ShowLetters = false;
  bool QuickFilterBar = false;
  // The new-contact row over the list.
  bool QuickAdd = true;
  // The quick filters: the pin keeps them over group changes, the others each ask for contacts
  // with something.
  bool QFPin = false;
  bool QFTags = false;
  bool QFAttachment = false;
  bool QFPhones = false;
  bool QFEMails = false;
  bool QFAddresses = false;
  bool ShowCount = false;
  // The groups tree is hidden.
  bool HideGroup = false;
  QString LettersLangs;
  // 0 every field, a positive field id, or a negative entry of the find box's menu.
  int32_t FindField = 0;
  QString MainToolbarOrder;
};

// [PassGen]
struct TPassGenParams
{
  bool Upper = true;
  bool Lower = true;
  bool Numbers = true;
  bool Special = true;
  int32_t Length = 10;
};

// [Sync]: read by worker threads
struct TSyncParams
{
  std::atomic<bool> FullLogs{true};
  std::atomic<bool> ConflictReplace{false};
};

// [Mail]: read by the mail threads
struct TMailParams
{
  std::atomic<bool> Offline{false};
  // A check started by the user brings the mail threads window up.
  std::atomic<bool> ShowThreadsOnCheck{true};
  // The workers of an IMAP or Graph account; never fewer than 3.
  int32_t ImapWorkers = 4;
  static constexpr int32_t MinImapWorkers = 3;
  // The largest message, literal or reply the mail clients accept, in MB. A value below 1 is
  // read as the default; above the largest the 32-bit sizes of mail can describe, as that.
  int32_t MaxMessageMB = DefaultMaxMessageMB;
  static constexpr int32_t DefaultMaxMessageMB = 100;
  static constexpr int32_t MaxMaxMessageMB = 2047;
  // The public resolver the account wizard's provider detection asks besides the machine's
  // own name servers; empty asks only the machine's.
  QString DnsPrimary = QStringLiteral("8.8.8.8");
  QString DnsSecondary = QStringLiteral("8.8.4.4");
  // Where the wizard looks up an address's servers: the mail autoconfiguration database, the
  // Office 365 autodiscover service and the mail host its answer names; empty leaves it out.
  QString AutoConfigDatabase = QStringLiteral("https://autoconfig.thunderbird.net");
  QString Office365Autodiscover = QStringLiteral("https://outlook.office365.com");
  QString Office365MailHost = QStringLiteral("outlook.office365.com");
};

// [Places]
struct TPlacesParams
{
  // The place lookups' web service, scheme and host without a path, and the program's key for
  // it; without a key no lookup goes out.
  QString Host = QStringLiteral("https://maps.googleapis.com");
  QString Key;
};

// [Weather]: the forecast of one place. The weather worker reads these and writes back
// LastModified and NextUpdate, so every access after start goes through WeatherLock().
struct TWeatherParams
{
  static constexpr double NoPlace = 999;
  bool Show = false;
  double Lat = NoPlace;
  double Lng = NoPlace;
  int32_t Units = 0;  // 1: US customary units, else metric
  QString APIs;       // "US" and "DE" switch the two national services on
  QString File;       // the cache file; empty: "Weather.json" in the data folder
  QString PlacesFile; // the place names' cache; empty: "Places.txt" in the data folder
  QString LastModified;
  double NextUpdate = 0;  // a day count: no download starts before it
  // The three services, scheme and host without a path, and the User-Agent they are sent.
  QString GeneralHost = QStringLiteral("https://api.met.no");
  QString USHost = QStringLiteral("https://api.weather.gov");
  QString DEHost = QStringLiteral("https://api.brightsky.dev");
  QString UserAgent = QStringLiteral("ZELKVault/1.0 weather@zelk.invalid");
};
std::recursive_mutex& WeatherLock();

// [SelLinks]
struct TSelLinksParams
{
  int32_t Height = -1;  // -1: the item picker keeps its designed size
  int32_t Width = -1;
  int32_t LookInWidth = -1;
  bool Maximized = false;
};

// [Tags], and the tag lists that the database keeps (not the settings file)
struct TTagsParams
{
  bool Sort = false;
  QStringList TagNames;  // sorted without regard to case, no duplicates
  TNameValueList TagColors{QChar(1)};
  TNameValueList TagShortcuts{QChar(1)};
  bool TagColorsChanged = false;
  bool TagShortcutsChanged = false;
};

// [Calendar]: the calendar view's layouts. Read values out of range fall back to these.
struct TCalendarParams
{
  // Bit 0 Monday … bit 6 Sunday: the weekdays the day and month layouts show.
  int32_t VisibleWeekDays = 127;
  // The days of the several-days layout, the weeks of the month and the months of the year.
  int32_t DaysCount = 5;
  int32_t MonthWeeks = 6;
  int32_t YearMonths = 12;
  // 0 Monday … 6 Sunday; -1 follows the locale.
  int32_t FirstWeekDay = -1;
  int32_t MiniCalendars = 2;
  // The working day in minutes from midnight, and the rows' time scale (4: 30 minutes).
  int32_t WorkStart = 8 * 60;
  int32_t WorkEnd = 17 * 60;
  int32_t TimeScale = 4;
  // The last layout: 0 day, 1 several days, 2 month, 3 year, 4 list, 10 week.
  int32_t Layout = 2;
  // The quick-entry line over the list.
  bool QuickAdd = true;
};

// [ToDo]: the to-do screens' choices that no view keeps: the date modes of the side panel, the
// today list and the to-do view, whether the view keeps its settings per to-do list (1) or one
// set for all, and whether the side panel hides completed to-dos.
struct TToDoParams
{
  int32_t SidebarDateMode = 0;
  int32_t TodayDateMode = 0;
  int32_t DateMode = 0;
  int32_t PerList = 0;
  bool SidebarHideCompleted = false;
};

// The first weekday the calendar uses: the setting, or the locale's (0 Monday … 6 Sunday).
int32_t CalendarFirstWeekDay();

// [Statusbar]
struct TStatusbarParams
{
  bool ItemsInViewShow = true;
  bool SelectedInViewShow = true;
  bool DurationShow = true;
  bool OnlineStatusShow = true;
};

// [Update]
struct TUpdateParams
{
  bool Install = false;  // read and cleared at start; there is no installer to run here
};

inline TFilesParams Files;
inline TOptionsParams Options;
inline TMainFormParams MainForm;
inline TBackupParams Backup;
inline TSecurityParams Security;
inline TShortCutParams ShortCuts;
inline TLoginsParams Logins;
inline QStringList SearchHistory;         // at most 10 stored
inline QStringList SearchReplaceHistory;  // at most 10 stored
inline QStringList PassFind;              // at most 15 stored
inline TPasswordsParams Passwords;
inline TContactsParams Contacts;
inline TPassGenParams PassGen;
inline TSyncParams Sync;
inline TMailParams Mail;
// [Proxy]: the proxy of the mail connections (Type 2 SOCKS 4, 3 SOCKS 5); the password is
// kept protected.
inline TProxySettings Proxy;
inline TPlacesParams Places;
inline TWeatherParams Weather;
inline TSelLinksParams SelLinks;
inline TTagsParams Tags;
inline TCalendarParams Calendar;
inline TToDoParams ToDo;
inline TStatusbarParams Statusbar;
inline TUpdateParams Update;

// The settings file as read, kept for the whole run so that keys the program does not
// know survive; null before InitParam.
inline std::unique_ptr<TIniFile> SettingsIni;

// ---------------------------------------------------------------------------------------
// Start-up and saving

// The program file's facts: ProgramFolder, ProgramFileDate, IsPortable, IsBeta.
void InitProgramFacts(const QString& programFilePath);
// Sets and creates the folders of this run (portable: under the program folder;
// installed: the XDG folders) and IniFileName. Does not empty the temporary folder:
// only the instance that owns it does that (EmptyTempFolder).
void InitDirs();
void EmptyTempFolder();

// The arguments start a hand-off: the first contains "/jumplist" (any case).
bool IsJumpListStart(const QStringList& arguments);
// The hand-off text: the arguments after the program joined by blanks, trimmed, outer
// double quotes removed.
QString HandOffText(const QStringList& arguments);
// Hands the text to the running instance; true when it accepted.
bool SendParams(const QStringList& arguments);

// Every setting back to its default; clears SettingsLoaded and SettingsIni.
void ResetParams();
// Reads the settings file into the variables and loads the interface language (which
// ends the program when there is none); sets SettingsLoaded last. Throws EIniFileError
// when the settings file exists but cannot be read.
void InitParam();
// Deletes the files of Files.DeleteOnStartup and empties the list.
void DeleteStartupFiles();
// Writes every setting into SettingsIni and replaces the settings file atomically.
// Does nothing before InitParam has finished. Throws EIniFileError.
void SaveParam();

// The main window section of the current desktop size.
QString MainFormSection();

// Helpers of the settings file forms, on SettingsIni.
QStringList ReadHistory(const QString& section);
void WriteHistory(const QString& section, const QStringList& list, int maxCount);
TRect ReadRect(const QString& section, const QString& prefix, int32_t defaultWidth, int32_t defaultHeight);
void WriteRect(const QString& section, const QString& prefix, const TRect& rect);
TModuleFlags ReadBoolArray(const QString& section, const QString& key);
void WriteBoolArray(const QString& section, const QString& key, const TModuleFlags& flags, int highIndex = 7);

// ---------------------------------------------------------------------------------------
// Small program-wide questions

bool ShowPrivateAll();  // no module hides private items (Mail and Trash do not count)
bool HidePrivateAll();  // every module hides them (Mail and Trash do not count)
bool HidePrivateOf(TItemType itemType);
// [Options] "Theme" is dark, or follows the desktop and the desktop is dark.
bool IsZELKDarkTheme();
// The desktop's palette is dark (light text on a dark window).
bool DarkModeIsEnabled();
QString GetComputerName();
}

// The colour of a tag ($00BBGGRR) from the registry of known tags, clNone when it has none or
// none that reads as a number. Widgets that draw tags read it without the vault's tag store.
int32_t GetTagColor(const QString& Tag);

// A new password as the settings ask for it: the [PassGen] classes and length, the special set
// and, only when "Exclude" is on, the excluded characters.
QString GeneratePassword();

// The configured backup folder when the backup folder type is above 0 and a folder is named,
// else the folder of the database file (DatabaseFolder).
QString GetBackupFolder(const QString& databaseFileName);
