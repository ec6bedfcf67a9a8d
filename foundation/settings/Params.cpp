#include "foundation/settings/Params.h"

#include "foundation/core/FileUtils.h"
#include "foundation/crypto/ProtectedValues.h"
#include "foundation/settings/LangStr.h"
#include "platform/desktop/PrivateFolder.h"
#include "platform/desktop/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QSysInfo>

namespace Params
{
namespace
{
QString FoldName(const QString& name)
{
  return name.toCaseFolded();
}

const QString AppFolderName = QStringLiteral("ZELK Vault");
const QString IniName = QStringLiteral("ZELKVault.ini");

// The "LastDir" default that InitDirs sets (the data folder in portable mode).
QString LastDirDefault;

// An XDG base folder: the variable when it holds an absolute path, else the default
// under the home folder.
QString XdgFolder(const char* variable, const QString& homeRelative)
{
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value))
    return IncludeTrailingPathDelimiter(value);
  return IncludeTrailingPathDelimiter(QDir::homePath() + "/" + homeRelative);
}

QScreen* Screen()
{
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

int32_t DefaultFontSize()
{
  const QScreen* screen = Screen();
  return screen && screen->logicalDotsPerInch() > 96 ? 9 : 10;
}

// Old grid colours were chosen for one theme; the default of the other theme replaces
// them, a colour the user chose stays.
int32_t ThemedColor(int32_t stored, int32_t light, int32_t dark, bool darkTheme)
{
  if (stored == dark && !darkTheme)
    return light;
  if (stored == light && darkTheme)
    return dark;
  return stored;
}

TIniFile& Ini()
{
  if (!SettingsIni)
    SettingsIni = std::make_unique<TIniFile>();
  return *SettingsIni;
}

// Protected logins ([Logins] "0", [Backup] "ZCLogin"), as read: a value that cannot be
// read here (written on another machine, or damaged) is written back unchanged as long as
// nobody enters a new login, so that moving the file does not lose it.
struct TStoredLogin
{
  QString Text;
  bool Unreadable = false;
};
QHash<QString, TStoredLogin> StoredLogins;

QString LoginKey(const QString& section, const QString& key)
{
  return FoldName(section) + u'/' + FoldName(key);
}

// Both forms keep the login and password as UTF-8 inside, so that no character of the
// server login is lost to a code page.
void ReadProtectedLogin(const QString& section, const QString& key, QString& login, QString& password)
{
  TStoredLogin stored;
  stored.Text = Ini().ReadString(section, key);
  login.clear();
  password.clear();
  DecryptLoginPass(stored.Text, login, password);
  stored.Unreadable = !stored.Text.isEmpty() && login.isEmpty() && password.isEmpty();
  StoredLogins.insert(LoginKey(section, key), stored);
}

void WriteProtectedLogin(const QString& section, const QString& key, const QString& login, const QString& password)
{
  const TStoredLogin stored = StoredLogins.value(LoginKey(section, key));
  if (login.isEmpty() && password.isEmpty())
    Ini().WriteString(section, key, stored.Unreadable ? stored.Text : QString());
  else
    Ini().WriteString(section, key, CryptString(login + u'|' + password));
}

constexpr int32_t DarkGridLines = 0x626262;
constexpr int32_t DarkAlternateLines = 0x383838;

void ReadFiles()
{
  TIniFile& ini = Ini();
  Files.RecentFiles = ReadHistory("Files");
  Files.OpenFile = ini.ReadString("Files", IsBeta ? "OpenFileBeta" : "OpenFile");
  Files.LastDir = ini.ReadString("Files", "LastDir", LastDirDefault);
  Files.LastExportDir = ini.ReadString("Files", "LastExportDir");
  Files.LastImportDir = ini.ReadString("Files", "LastImportDir");
  Files.FileClosed = ini.ReadBool("Files", "FileClosed", true);
  Files.FileNew = ini.ReadBool("Files", "FileNew", false);
  Files.DeleteOnStartup.clear();
  for (const QString& name : ini.ReadString("Files", "DeleteOnStartup").split(u','))
    if (!name.trimmed().isEmpty())
      Files.DeleteOnStartup << name.trimmed();
}

void ReadOptions()
{
  TIniFile& ini = Ini();
  TOptionsParams& o = Options;
  const TOptionsParams d;
  o.Theme = ini.ReadInteger("Options", "Theme", d.Theme);
  o.MinimizeToTray = ini.ReadBool("Options", "MinimizeToTray", d.MinimizeToTray);
  o.MinimizeOnClose = ini.ReadBool("Options", "MinimizeOnClose", d.MinimizeOnClose);
  o.AutoSaveTime = ini.ReadInteger("Options", "AutoSaveTime", d.AutoSaveTime);
  o.MinimSave = ini.ReadBool("Options", "MinimSave", d.MinimSave);
  o.LanguageFile = ini.ReadString("Options", "LanguageFile");
  if (!InitLang())
    throw ELanguageFileError("Language file not found or corrupted");
  o.RegHKErrorMessage = ini.ReadBool("Options", "RegHKErrorMessage", d.RegHKErrorMessage);
  o.CustomColors = ini.ReadString("Options", "CustomColors");
  o.AttachmIconView = ini.ReadInteger("Options", "AttachmIconView", d.AttachmIconView);
  o.SpellCheckModules = ini.ReadInteger("Options", "SpellCheckModules", d.SpellCheckModules);
  o.SpellNotActiveDict = ini.ReadString("Options", "SpellNotActiveDict");
  o.ShowGridLines = ReadBoolArray("Options", "ShowGridLines");
  o.ShowVertGridLines = ReadBoolArray("Options", "ShowVertGridLines");
  o.ShowAlternateLines = ReadBoolArray("Options", "ShowAlternateLines");
  o.HidePrivate = ReadBoolArray("Options", "HidePrivate");
  const bool dark = IsZELKDarkTheme();
  o.GridLinesColor = ThemedColor(ini.ReadInteger("Options", "GridLinesColor", d.GridLinesColor), d.GridLinesColor,
                                 DarkGridLines, dark);
  o.AlternateLinesColor = ThemedColor(ini.ReadInteger("Options", "AlternateLinesColor", d.AlternateLinesColor),
                                      d.AlternateLinesColor, DarkAlternateLines, dark);
  o.DisableTooltips = ini.ReadBool("Options", "DisableTooltips", d.DisableTooltips);
  o.DBSameUserWarning = ini.ReadBool("Options", "DBSameUserWarning", d.DBSameUserWarning);
  o.AddAttachmentByDefault = ini.ReadBool("Options", "AddAttachmentByDefault", d.AddAttachmentByDefault);
  o.PrevVersionsDays = ini.ReadInteger("Options", "PrevVersionsDays", d.PrevVersionsDays);
  o.PrevVersionsSteps = ini.ReadInteger("Options", "PrevVersionsSteps", d.PrevVersionsSteps);
  o.StoreStatistics = ini.ReadBool("Options", "StoreStatistics", d.StoreStatistics);
  o.AutoResizeColumns = ini.ReadBool("Options", "AutoResizeColumns", d.AutoResizeColumns);
  o.AnsiCodePage = ini.ReadString("Options", "AnsiCodePage", d.AnsiCodePage);
  if (o.AnsiCodePage.isEmpty())
    o.AnsiCodePage = d.AnsiCodePage;
}

void ReadMainForm()
{
  TIniFile& ini = Ini();
  const QString s = MainFormSection();
  TMainFormParams& m = MainForm;
  const TMainFormParams d;
  m.FontSize = ini.ReadInteger(s, "FontSize", DefaultFontSize());
  m.Bounds = ReadRect(s, "", 1300, 750);
  m.Maximized = ini.ReadBool(s, "Maximized", d.Maximized);
  m.ToolBar = ini.ReadBool(s, "ToolBar", d.ToolBar);
  m.StatusBar = ini.ReadBool(s, "StatusBar", d.StatusBar);
  m.SpellFormLeft = ini.ReadInteger(s, "SpellFormLeft", d.SpellFormLeft);
  m.SpellFormTop = ini.ReadInteger(s, "SpellFormTop", d.SpellFormTop);
  m.ContMembersh = ReadRect(s, "ContMembersh", 320, 400);
  m.Preview = ReadRect(s, "Preview", 800, 600);
  m.PreviewMaximized = ini.ReadBool(s, "PreviewMaximized", d.PreviewMaximized);
  m.StatThreadsColumns = ini.ReadInt64(s, "StatThreadsColumns", d.StatThreadsColumns);
  m.StatThreads = ReadRect(s, "StatThreads", 600, 200);
  m.PassHeight = ini.ReadInteger(s, "PassHeight", d.PassHeight);
  m.PassWidth = ini.ReadInteger(s, "PassWidth", d.PassWidth);
  m.PassGroupsWidth = ini.ReadInteger(s, "PassGroupsWidth", d.PassGroupsWidth);
  m.PassEdit = ReadRect(s, "PassEdit", 520, 580);
  m.PassEditMaximized = ini.ReadBool(s, "PassEditMaximized", d.PassEditMaximized);
  m.PassEditGridHeight = ini.ReadInteger(s, "PassEditGridHeight", d.PassEditGridHeight);
  m.PassTreeFormWidth = ini.ReadInteger(s, "PassTreeFormWidth", d.PassTreeFormWidth);
  m.PassTreeFormHeight = ini.ReadInteger(s, "PassTreeFormHeight", d.PassTreeFormHeight);
  m.AdvSearch = ReadRect(s, "AdvSearch", 800, 600);
  for (int i = 0; i < ModuleCount; ++i)
    m.AttRowsCount[i] = ini.ReadInteger(s, "AttRowsCount" + QString::number(i), 1);
  m.AttFullMode = ReadBoolArray(s, "AttFullMode");
  m.SelTagsTopOffset = ini.ReadInteger(s, "SelTagsTopOffset", d.SelTagsTopOffset);
  m.SelTagsLeftOffset = ini.ReadInteger(s, "SelTagsLeftOffset", d.SelTagsLeftOffset);
  m.SelTagsWidth = ini.ReadInteger(s, "SelTagsWidth", d.SelTagsWidth);
  m.SelTagsHeight = ini.ReadInteger(s, "SelTagsHeight", d.SelTagsHeight);
  m.ConnectDlg = ReadRect(s, "ConnectDlg", 360, 260);
  m.FilterWindowWidth = ini.ReadInteger(s, "FilterWindowWidth", d.FilterWindowWidth);
  m.FilterWindowHeight = ini.ReadInteger(s, "FilterWindowHeight", d.FilterWindowHeight);
  m.SynchrForm = ReadRect(s, "SynchrForm", 640, 480);
}

void ReadBackup()
{
  TIniFile& ini = Ini();
  TBackupParams& b = Backup;
  const TBackupParams d;
  b.FolderType = ini.ReadInteger("Backup", "FolderType", d.FolderType);
  b.OnlineType = ini.ReadInteger("Backup", "OnlineType", d.OnlineType);
  if (b.FolderType > 2)
  {
    // Older versions kept the cloud targets among the folder kinds.
    b.OnlineType = b.FolderType == 6 ? 0 : b.FolderType - 2;
    b.FolderType = -1;
  }
  b.Folder = ini.ReadString("Backup", "Folder");
  b.Interval = ini.ReadInteger("Backup", "Interval", d.Interval);
  b.Copies = ini.ReadInteger("Backup", "Copies", d.Copies);
  b.Error = ini.ReadBool("Backup", "Error", d.Error);
  b.UploadWarning = ini.ReadBool("Backup", "UploadWarning", d.UploadWarning);
  b.UploadError = ini.ReadString("Backup", "UploadError");
  b.GDToken = ini.ReadString("Backup", "GDToken");
  b.ODToken = ini.ReadString("Backup", "ODToken");
  b.DBToken = ini.ReadString("Backup", "DBToken");
  ReadProtectedLogin("Backup", "ZCLogin", b.ZCLogin, b.ZCPassword);
}

void ReadShortCuts()
{
  TIniFile& ini = Ini();
  Security.ClearFilesHistory = ini.ReadBool("Security", "ClearFilesHistory", false);
  ShortCuts.Enabled = ini.ReadBool("ShortCuts", "Enabled", true);
  ShortCuts.Values.Clear();
  for (const auto& [key, value] : ini.ReadSectionValues("ShortCuts"))
    if (key.compare("Enabled", Qt::CaseInsensitive) != 0)
      ShortCuts.Values.SetValue(key, value);
  for (const TShortCutRow& row : ShortCutTable)
    if (row.Id != 0 && ShortCuts.Values.Value(QString::number(row.Id)).isEmpty())
      SetShortCut(row.Id, row.Default);
}

void ReadPasswords()
{
  TIniFile& ini = Ini();
  TPasswordsParams& p = Passwords;
  const TPasswordsParams d;
  p.FindField = ini.ReadInteger("Passwords", "FindField", d.FindField);
  p.HideGroups = ini.ReadBool("Passwords", "HideGroups", d.HideGroups);
  p.ShowLetters = ini.ReadBool("Passwords", "ShowLetters", d.ShowLetters);
  p.ShowPassword = ini.ReadBool("Passwords", "ShowPassword", d.ShowPassword);
  p.SpecChars = ini.ReadString("Passwords", "SpecChars");
  if (p.SpecChars.isEmpty())
    p.SpecChars = DefaultSpecChars;
  p.Exclude = ini.ReadBool("Passwords", "Exclude", d.Exclude);
  p.Excluded = ini.ReadString("Passwords", "Excluded", d.Excluded);
  p.ShowIcon = ini.ReadBool("Passwords", "ShowIcon", d.ShowIcon);
  p.ShowPassField = ini.ReadBool("Passwords", "ShowPassField", d.ShowPassField);
  p.AutoGenerate = ini.ReadBool("Passwords", "AutoGenerate", d.AutoGenerate);
  p.PrintAll = ini.ReadBool("Passwords", "PrintAll", d.PrintAll);
  p.PrintGroups = ini.ReadBool("Passwords", "PrintGroups", d.PrintGroups);
  p.PrintEmptyFields = ini.ReadBool("Passwords", "PrintEmptyFields", d.PrintEmptyFields);
  p.PrintDate = ini.ReadBool("Passwords", "PrintDate", d.PrintDate);
  p.PrintPageNum = ini.ReadBool("Passwords", "PrintPageNum", d.PrintPageNum);
  p.ClearCBSecondsAfter = ini.ReadInteger("Passwords", "ClearCBSecondsAfter", d.ClearCBSecondsAfter);
  // Files of versions without the entry editor's own switch take both layouts vertical.
  if (ini.ValueExists("Passwords", "VertEntryMode"))
  {
    p.VerticalSplit = ini.ReadBool("Passwords", "VerticalSplit", d.VerticalSplit);
    p.VertEntryMode = ini.ReadBool("Passwords", "VertEntryMode", d.VertEntryMode);
  }
  else
    p.VerticalSplit = p.VertEntryMode = true;
  const int language = CurrentLanguage();
  const QString languageId = language >= 0 ? QString::number(Languages()[language].ID) : QString();
  p.LettersLangs = ini.ReadString("Passwords", "LettersLangs", languageId);
  p.MainToolbarOrder = ini.ReadString("Passwords", "MainToolbarOrder");
  p.MainToolbarHideText = ini.ReadBool("Passwords", "MainToolbarHideText", d.MainToolbarHideText);
  p.ShowCount = ini.ReadBool("Passwords", "ShowCount", d.ShowCount);
  p.QuickAdd = ini.ReadBool("Passwords", "QuickAdd", d.QuickAdd);
}

void ReadRest()
{
  TIniFile& ini = Ini();
  PassFind = ReadHistory("PassFind");
  PassGen.Upper = ini.ReadBool("PassGen", "Upper", true);
  PassGen.Lower = ini.ReadBool("PassGen", "Lower", true);
  PassGen.Numbers = ini.ReadBool("PassGen", "Numbers", true);
  PassGen.Special = ini.ReadBool("PassGen", "Special", true);
  PassGen.Length = ini.ReadInteger("PassGen", "Length", 10);
  Sync.FullLogs = ini.ReadBool("Sync", "FullLogs", true);
  Sync.ConflictReplace = ini.ReadBool("Sync", "ConflictReplace", false);
  SelLinks.Height = ini.ReadInteger("SelLinks", "Height", -1);
  SelLinks.Width = ini.ReadInteger("SelLinks", "Width", -1);
  SelLinks.LookInWidth = ini.ReadInteger("SelLinks", "LookInWidth", -1);
  SelLinks.Maximized = ini.ReadBool("SelLinks", "Maximized", false);
  Tags.Sort = ini.ReadBool("Tags", "Sort", false);
  Statusbar.ItemsInViewShow = ini.ReadBool("Statusbar", "ItemsInViewShow", true);
  Statusbar.SelectedInViewShow = ini.ReadBool("Statusbar", "SelectedInViewShow", true);
  Statusbar.DurationShow = ini.ReadBool("Statusbar", "DurationShow", true);
  Statusbar.OnlineStatusShow = ini.ReadBool("Statusbar", "OnlineStatusShow", true);
}

void WriteFiles()
{
  TIniFile& ini = Ini();
  if (!Security.ClearFilesHistory)
    for (int i = 0; i < std::min<int>(5, Files.RecentFiles.size()); ++i)
      ini.WriteString("Files", QString::number(i + 1), Files.RecentFiles[i]);
  ini.WriteString("Files", IsBeta ? "OpenFileBeta" : "OpenFile", Files.OpenFile);
  ini.WriteString("Files", "LastDir", Files.LastDir);
  ini.WriteString("Files", "LastExportDir", Files.LastExportDir);
  ini.WriteString("Files", "LastImportDir", Files.LastImportDir);
  ini.WriteBool("Files", "FileClosed", Files.FileClosed);
  ini.WriteBool("Files", "FileNew", Files.FileNew);
  ini.WriteString("Files", "DeleteOnStartup", Files.DeleteOnStartup.join(u','));
}

void WriteOptions()
{
  TIniFile& ini = Ini();
  const TOptionsParams& o = Options;
  ini.WriteInteger("Options", "Theme", o.Theme);
  ini.WriteBool("Options", "MinimizeToTray", o.MinimizeToTray);
  ini.WriteBool("Options", "MinimizeOnClose", o.MinimizeOnClose);
  ini.WriteInteger("Options", "AutoSaveTime", o.AutoSaveTime);
  ini.WriteBool("Options", "MinimSave", o.MinimSave);
  const int language = CurrentLanguage();
  ini.WriteString("Options", "LanguageFile", language >= 0 ? QFileInfo(Languages()[language].FileName).fileName() : QString());
  ini.WriteBool("Options", "RegHKErrorMessage", o.RegHKErrorMessage);
  ini.WriteString("Options", "CustomColors", o.CustomColors);
  ini.WriteInteger("Options", "AttachmIconView", o.AttachmIconView);
  ini.WriteInteger("Options", "SpellCheckModules", o.SpellCheckModules);
  ini.WriteString("Options", "SpellNotActiveDict", o.SpellNotActiveDict);
  WriteBoolArray("Options", "ShowGridLines", o.ShowGridLines);
  WriteBoolArray("Options", "ShowVertGridLines", o.ShowVertGridLines);
  WriteBoolArray("Options", "ShowAlternateLines", o.ShowAlternateLines);
  WriteBoolArray("Options", "HidePrivate", o.HidePrivate);
  ini.WriteInteger("Options", "GridLinesColor", o.GridLinesColor);
  ini.WriteInteger("Options", "AlternateLinesColor", o.AlternateLinesColor);
  ini.WriteBool("Options", "DisableTooltips", o.DisableTooltips);
  ini.WriteBool("Options", "DBSameUserWarning", o.DBSameUserWarning);
  ini.WriteBool("Options", "AddAttachmentByDefault", o.AddAttachmentByDefault);
  ini.WriteInteger("Options", "PrevVersionsDays", o.PrevVersionsDays);
  ini.WriteInteger("Options", "PrevVersionsSteps", o.PrevVersionsSteps);
  ini.WriteBool("Options", "StoreStatistics", o.StoreStatistics);
  ini.WriteBool("Options", "AutoResizeColumns", o.AutoResizeColumns);
  ini.WriteString("Options", "AnsiCodePage", o.AnsiCodePage);
}

void WriteMainForm()
{
  TIniFile& ini = Ini();
  const QString s = MainFormSection();
  const TMainFormParams& m = MainForm;
  ini.WriteInteger(s, "FontSize", m.FontSize);
  WriteRect(s, "", m.Bounds);
  ini.WriteBool(s, "Maximized", m.Maximized);
  ini.WriteBool(s, "ToolBar", m.ToolBar);
  ini.WriteBool(s, "StatusBar", m.StatusBar);
  ini.WriteInteger(s, "SpellFormLeft", m.SpellFormLeft);
  ini.WriteInteger(s, "SpellFormTop", m.SpellFormTop);
  WriteRect(s, "ContMembersh", m.ContMembersh);
  WriteRect(s, "Preview", m.Preview);
  ini.WriteBool(s, "PreviewMaximized", m.PreviewMaximized);
  ini.WriteInt64(s, "StatThreadsColumns", m.StatThreadsColumns);
  WriteRect(s, "StatThreads", m.StatThreads);
  ini.WriteInteger(s, "PassHeight", m.PassHeight);
  ini.WriteInteger(s, "PassWidth", m.PassWidth);
  ini.WriteInteger(s, "PassGroupsWidth", m.PassGroupsWidth);
  WriteRect(s, "PassEdit", m.PassEdit);
  ini.WriteBool(s, "PassEditMaximized", m.PassEditMaximized);
  ini.WriteInteger(s, "PassEditGridHeight", m.PassEditGridHeight);
  ini.WriteInteger(s, "PassTreeFormWidth", m.PassTreeFormWidth);
  ini.WriteInteger(s, "PassTreeFormHeight", m.PassTreeFormHeight);
  WriteRect(s, "AdvSearch", m.AdvSearch);
  for (int i = 0; i < ModuleCount; ++i)
    ini.WriteInteger(s, "AttRowsCount" + QString::number(i), m.AttRowsCount[i]);
  WriteBoolArray(s, "AttFullMode", m.AttFullMode);
  ini.WriteInteger(s, "SelTagsTopOffset", m.SelTagsTopOffset);
  ini.WriteInteger(s, "SelTagsLeftOffset", m.SelTagsLeftOffset);
  ini.WriteInteger(s, "SelTagsWidth", m.SelTagsWidth);
  ini.WriteInteger(s, "SelTagsHeight", m.SelTagsHeight);
  WriteRect(s, "ConnectDlg", m.ConnectDlg);
  ini.WriteInteger(s, "FilterWindowWidth", m.FilterWindowWidth);
  ini.WriteInteger(s, "FilterWindowHeight", m.FilterWindowHeight);
  WriteRect(s, "SynchrForm", m.SynchrForm);
}

void WriteBackup()
{
  TIniFile& ini = Ini();
  const TBackupParams& b = Backup;
  ini.WriteInteger("Backup", "FolderType", b.FolderType);
  ini.WriteInteger("Backup", "OnlineType", b.OnlineType);
  ini.WriteString("Backup", "Folder", b.Folder);
  ini.WriteInteger("Backup", "Interval", b.Interval);
  ini.WriteInteger("Backup", "Copies", b.Copies);
  ini.WriteBool("Backup", "Error", b.Error);
  ini.WriteBool("Backup", "UploadWarning", b.UploadWarning);
  ini.WriteString("Backup", "UploadError", b.UploadError);
  ini.WriteString("Backup", "GDToken", b.GDToken);
  ini.WriteString("Backup", "ODToken", b.ODToken);
  ini.WriteString("Backup", "DBToken", b.DBToken);
  WriteProtectedLogin("Backup", "ZCLogin", b.ZCLogin, b.ZCPassword);
}

void WriteShortCuts()
{
  TIniFile& ini = Ini();
  ini.WriteBool("Security", "ClearFilesHistory", Security.ClearFilesHistory);
  // Only the commands of the table are kept: ids of commands that no longer exist go.
  ini.EraseSection("ShortCuts");
  for (const TShortCutRow& row : ShortCutTable)
    if (row.Id != 0)
      ini.WriteString("ShortCuts", QString::number(row.Id), ShortCuts.Values.Value(QString::number(row.Id)));
  ini.WriteBool("ShortCuts", "Enabled", ShortCuts.Enabled);
  WriteProtectedLogin("Logins", "0", Logins.ServerUser, Logins.ServerPassword);
}

void WritePasswords()
{
  TIniFile& ini = Ini();
  const TPasswordsParams& p = Passwords;
  ini.WriteInteger("Passwords", "FindField", p.FindField);
  ini.WriteBool("Passwords", "HideGroups", p.HideGroups);
  ini.WriteBool("Passwords", "ShowLetters", p.ShowLetters);
  ini.WriteBool("Passwords", "ShowPassword", p.ShowPassword);
  ini.WriteString("Passwords", "SpecChars", p.SpecChars == DefaultSpecChars ? QString() : p.SpecChars);
  ini.WriteBool("Passwords", "Exclude", p.Exclude);
  ini.WriteString("Passwords", "Excluded", p.Excluded);
  ini.WriteBool("Passwords", "ShowIcon", p.ShowIcon);
  ini.WriteBool("Passwords", "ShowPassField", p.ShowPassField);
  ini.WriteBool("Passwords", "AutoGenerate", p.AutoGenerate);
  ini.WriteBool("Passwords", "PrintAll", p.PrintAll);
  ini.WriteBool("Passwords", "PrintGroups", p.PrintGroups);
  ini.WriteBool("Passwords", "PrintEmptyFields", p.PrintEmptyFields);
  ini.WriteBool("Passwords", "PrintDate", p.PrintDate);
  ini.WriteBool("Passwords", "PrintPageNum", p.PrintPageNum);
  ini.WriteInteger("Passwords", "ClearCBSecondsAfter", p.ClearCBSecondsAfter);
  ini.WriteBool("Passwords", "VerticalSplit", p.VerticalSplit);
  ini.WriteBool("Passwords", "VertEntryMode", p.VertEntryMode);
  ini.WriteString("Passwords", "LettersLangs", p.LettersLangs);
  ini.WriteString("Passwords", "MainToolbarOrder", p.MainToolbarOrder);
  ini.WriteBool("Passwords", "MainToolbarHideText", p.MainToolbarHideText);
  ini.WriteBool("Passwords", "ShowCount", p.ShowCount);
  ini.WriteBool("Passwords", "QuickAdd", p.QuickAdd);
}

void WriteRest()
{
  TIniFile& ini = Ini();
  WriteHistory("PassFind", PassFind, 15);
  ini.WriteBool("PassGen", "Upper", PassGen.Upper);
  ini.WriteBool("PassGen", "Lower", PassGen.Lower);
  ini.WriteBool("PassGen", "Numbers", PassGen.Numbers);
  ini.WriteBool("PassGen", "Special", PassGen.Special);
  ini.WriteInteger("PassGen", "Length", PassGen.Length);
  ini.WriteBool("Sync", "FullLogs", Sync.FullLogs);
  ini.WriteBool("Sync", "ConflictReplace", Sync.ConflictReplace);
  ini.WriteInteger("SelLinks", "Height", SelLinks.Height);
  ini.WriteInteger("SelLinks", "Width", SelLinks.Width);
  ini.WriteInteger("SelLinks", "LookInWidth", SelLinks.LookInWidth);
  ini.WriteBool("SelLinks", "Maximized", SelLinks.Maximized);
  ini.WriteBool("Tags", "Sort", Tags.Sort);
  ini.WriteBool("Statusbar", "ItemsInViewShow", Statusbar.ItemsInViewShow);
  ini.WriteBool("Statusbar", "SelectedInViewShow", Statusbar.SelectedInViewShow);
  ini.WriteBool("Statusbar", "DurationShow", Statusbar.DurationShow);
  ini.WriteBool("Statusbar", "OnlineStatusShow", Statusbar.OnlineStatusShow);
}
}

// ---------------------------------------------------------------------------------------

bool IsItemEnabled(TItemType itemType)
{
  return itemType == itPassEntry || itemType == itPassGroup;
}

uint16_t GetShortCut(int32_t commandId, bool respectSwitch)
{
  if (respectSwitch && !ShortCuts.Enabled)
    return 0;
  bool ok = false;
  const uint32_t value = ShortCuts.Values.Value(QString::number(commandId)).toUInt(&ok);
  return ok && value <= 0xFFFF ? static_cast<uint16_t>(value) : 0;
}

void SetShortCut(int32_t commandId, uint16_t shortCut)
{
  ShortCuts.Values.SetValue(QString::number(commandId), QString::number(shortCut));
}

void InitProgramFacts(const QString& programFilePath)
{
  const QFileInfo program(programFilePath);
  ProgramFolder = IncludeTrailingPathDelimiter(program.absolutePath());
  ProgramFileDate = program.lastModified();
  IsPortable = QFileInfo::exists(ProgramFolder + IniName);
  const QString& version = ProductInfo[piVersion];
  IsBeta = version.contains("Beta") || version.contains("RC");
}

void InitDirs()
{
  LastDirDefault.clear();
  if (IsPortable)
  {
    SettingsFolder = ProgramFolder;
    DataFolder = ProgramFolder + "Database/";
    TempFolder = ProgramFolder + "Temp/";
    LogsFolder = SettingsFolder + "Logs/";
    LastDirDefault = DataFolder;
    QDir().mkpath(DataFolder);
    MakePrivateFolder(TempFolder);
    // The protected logins travel with the folder: their key lies beside the program.
    SetCryptKeySource({QString(), SettingsFolder + "machine.key"});
  }
  else
  {
    SettingsFolder = XdgFolder("XDG_CONFIG_HOME", ".config") + AppFolderName + "/";
    DataFolder = XdgFolder("XDG_DATA_HOME", ".local/share") + AppFolderName + "/";
    LogsFolder = XdgFolder("XDG_STATE_HOME", ".local/state") + AppFolderName + "/Logs/";
    TempFolder = PrivateFolderUnderTemp("zelkvault");
    QDir().mkpath(SettingsFolder);
    QDir().mkpath(DataFolder);
    SetCryptKeySource({QStringLiteral("/etc/machine-id"), SettingsFolder + "machine.key"});
  }
  IniFileName = SettingsFolder + IniName;
}

void EmptyTempFolder()
{
  if (!TempFolder.isEmpty())
    EmptyFolder(TempFolder);
}

bool IsJumpListStart(const QStringList& arguments)
{
  return arguments.size() > 1 && arguments[1].toLower().contains("/jumplist");
}

QString HandOffText(const QStringList& arguments)
{
  QString text = arguments.mid(1).join(u' ').trimmed();
  if (text.startsWith(u'"'))
  {
    // The text inside the first pair of double quotes; "" inside stands for one.
    QString inner;
    for (qsizetype i = 1; i < text.size(); ++i)
    {
      if (text[i] == u'"')
      {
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
  SettingsLoaded = false;
  IsFirstRun = false;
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
  PassGen = TPassGenParams{};
  Sync.FullLogs = true;
  Sync.ConflictReplace = false;
  SelLinks = TSelLinksParams{};
  Tags.Sort = false;
  Tags.TagNames.clear();
  Tags.TagColors.OnChange = [] { Tags.TagColorsChanged = true; };
  Tags.TagShortcuts.OnChange = [] { Tags.TagShortcutsChanged = true; };
  Tags.TagColors.Clear();
  Tags.TagShortcuts.Clear();
  Tags.TagColorsChanged = Tags.TagShortcutsChanged = false;
  Statusbar = TStatusbarParams{};
  Update = TUpdateParams{};
  StoredLogins.clear();
}

void InitParam()
{
  ResetParams();
  IsFirstRun = !QFileInfo::exists(IniFileName);
  SettingsIni = std::make_unique<TIniFile>(IniFileName);
  TIniFile& ini = *SettingsIni;

  // An update installer left for this start: there is none to run on this system, so
  // the flag is only cleared, at once, so that it cannot come back.
  if (ini.ReadBool("Update", "Install", false))
  {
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

  ReadFiles();
  ReadOptions();
  ReadMainForm();
  ReadBackup();
  ReadShortCuts();
  ReadProtectedLogin("Logins", "0", Logins.ServerUser, Logins.ServerPassword);
  SearchHistory = ReadHistory("SearchHistory");
  SearchReplaceHistory = ReadHistory("SearchReplaceHistory");
  ReadPasswords();
  ReadRest();
  SettingsLoaded = true;
}

void DeleteStartupFiles()
{
  for (const QString& name : std::as_const(Files.DeleteOnStartup))
    QFile::remove(name);
  Files.DeleteOnStartup.clear();
}

void SaveParam()
{
  if (!SettingsLoaded)
    return;
  TIniFile& ini = Ini();
  ini.EraseSection("Files");
  WriteFiles();
  WriteOptions();
  WriteMainForm();
  WriteBackup();
  WriteShortCuts();
  WriteHistory("SearchHistory", SearchHistory, 10);
  WriteHistory("SearchReplaceHistory", SearchReplaceHistory, 10);
  WritePasswords();
  WriteRest();
  ini.SetFileName(IniFileName);
  ini.UpdateFile();
}

QString MainFormSection()
{
  const QScreen* screen = Screen();
  const QRect desktop = screen ? screen->virtualGeometry() : QRect();
  return QString("MainForm %1x%2").arg(desktop.width()).arg(desktop.height());
}

QStringList ReadHistory(const QString& section)
{
  QStringList list;
  for (int i = 1;; ++i)
  {
    const QString value = Ini().ReadString(section, QString::number(i));
    if (value.isEmpty())
      return list;
    list << value;
  }
}

void WriteHistory(const QString& section, const QStringList& list, int maxCount)
{
  TIniFile& ini = Ini();
  ini.EraseSection(section);
  for (int i = 0; i < std::min<int>(maxCount, list.size()); ++i)
    ini.WriteString(section, QString::number(i + 1), list[i]);
}

TRect ReadRect(const QString& section, const QString& prefix, int32_t defaultWidth, int32_t defaultHeight)
{
  const TIniFile& ini = Ini();
  const QScreen* screen = Screen();
  const QSize screenSize = screen ? screen->size() : QSize();
  TRect rect;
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
  for (int i = 0; i <= std::min(highIndex, ModuleCount - 1); ++i)
    if (flags[i])
      text += QChar(u'0' + i);
  Ini().WriteString(section, key, text);
}

bool ShowPrivateAll()
{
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
  return module < 0 ? HidePrivateAll() : Options.HidePrivate[module];
}

bool DarkModeIsEnabled()
{
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return false;
  const QPalette palette = QGuiApplication::palette();
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool IsZELKDarkTheme()
{
  return Options.Theme == 1 || (Options.Theme == 2 && DarkModeIsEnabled());
}

QString GetComputerName()
{
  // The short host name, as long as a NetBIOS name may be.
  return QSysInfo::machineHostName().section(u'.', 0, 0).left(15);
}
}
