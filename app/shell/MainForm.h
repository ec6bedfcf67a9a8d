#pragma once

#include <QDate>
#include <array>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/shell/ModuleHost.h"
#include "foundation/ui/SyncForm.h"
#include "model/items/SyncType.h"

class IPrompt;

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class TDateTimeKeys;
class TGlobalHotKeys;
class TDatabase;
class TItemWindows;
class TMainStatusBar;
class TModuleRegistry;
class TStatusNotices;
class TThreadParamList;
class TUndoStack;

// The program's main window: it owns the database object of the main thread and drives the
// vault's life cycle (open, new, save, save as, close, password), keeps the recent-files list
// and the caption, shows the empty window or the module area, and takes the texts a second
// start of the program hands over.
class TMainForm : public QMainWindow, public IModuleHost
{
  Q_OBJECT

public:
  // arguments: the program's command line, the program first.
  explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  QWidget* Window() override { return this; }
  TDatabase& DB() override { return *FDB; }
  bool Connected() const override;
  bool Opening() const { return FOpening; }

  // The database life cycle.
  void OpenLastDB();
  bool DBOpen(QString name);
  void DBClose(bool force);
  void DBSave();
  void DBNew(const QString& fileName);
  bool DBSaveAs();
  bool TempDBSaved();
  void DBReopen();
  bool DBCheckPassword(bool toEdit, QString* entered = nullptr) override;
  bool NewMasterPassword(QString& password, int& cryptoAlg) override;
  // fromAction: the File menu's command; any other caller gets the explanatory line too.
  void FilePassword(bool fromAction);
  // Compacts the open vault through a backup and a restore, the views and sync threads stopped
  // meanwhile; false when the engine reported an error or the user cancelled, the vault then
  // as it was.
  bool DBOptimize();
  void DBStartThreads(bool runStartup);
  void DBStopThreads();
  void ShowControls(bool value);
  // The recent-files list of the File menu keeps this many vaults.
  static constexpr int HistoryCount = 5;
  void HistoryAddFile();
  void HistoryOpen(int index);
  void UpdateFileName();
  void FileNew();
  void FileOpen();
  void FileSave();
  void FileClose();

  // A text handed over by a second start of the program; true when it was taken. What it
  // asks for runs once the sender has its answer.
  bool HandOff(const QString& text);
  void AddNewItemCommand(const TNewItemCommand& command) override;

  // Menus and commands. The module view's menus join the main menu bar when the view is made;
  // only the items of the module on screen are shown.
  void AddFormMenu(QWidget* form);
  void UpdateToolBarMenu();
  // The shortcuts of the commands, from [ShortCuts].
  void UpdateShortCuts() override;
  // The status bar's warning and the master password command's caption for a vault without a
  // master password.
  void UpdatePasswordNotice();
  // The keys that insert the date and time, in every window of the program.
  TDateTimeKeys* DateTimeKeys = nullptr;
  // Show or hide the program (command 100) and a new entry (106), from any program.
  TGlobalHotKeys* GlobalHotKeys = nullptr;
  void HotKeyActivated(int command);
  // The action list's rules: what is visible, enabled and checked now.
  void UpdateActions();
  // The module on screen while a vault is open, -1 for none.
  int ViewMode() const override { return FViewMode; }
  TSyncForm* ActiveForm() const override { return FActiveForm; }
  // Shows the module's view (a registered, enabled module; others are ignored), made on its
  // first showing, and remembers the module in the vault for its next opening.
  void SetViewMode(int module);
  std::vector<int> Modules() const override;

  // The item windows, one per item id. Other windows reach an item's editor only through here.
  void AddModule(std::unique_ptr<IModule> module) override;
  void AddItemWindow(QWidget* form, int64_t itemId) override;
  void DeleteItemWindow(QWidget* form) override;
  QWidget* FindItemWindow(int64_t itemId) const override;
  bool CheckOnline(QWidget* window) override;
  void QuickPrint(int module, const QString& idText, const QString& params, int itemType) override;
  void SetTrayNews(int module, int count, const QString& hint, std::function<void()> open) override;
  int TrayNewsCount() const { return FTrayNewsCount; }
  bool ItemWindowsCloseQuery();
  // Opens the item's editor (itemType -1: the type the id carries; id 0: a new item). A private
  // item of a module that hides private items is not opened.
  void EditItem(int itemType, bool deleted, TUndoStack* undoStack, const QString& params, int64_t itemId);
  // The same, modal; true when the user confirmed.
  bool EditItemModal(int itemType, bool deleted, const QString& params, int64_t itemId) override;
  // EditItem for each id of a comma list.
  void EditItems(const QString& ids, int itemType, TUndoStack* undoStack);
  // The item shown and selected in its view.
  void SelectRecord(int viewMode, const QString& params, int64_t itemId);
  // The first selected item of that type, 0 for none.
  int64_t GetSelected(int itemType) const override;

  // Tools > Options, opened at a page (empty: the first); on OK the settings take effect.
  void ToolsOptions(const QString& page);
  // The tag shortcuts of the vault become actions that tag the selected items of the view or
  // the item of the active item window.
  void UpdateTagShortcuts() override;
  void TagActionExecute(const QString& tagName);
  QObject* TagsAL;

  // The language, theme and font size changed: every window follows.
  void LanguageChanged();
  void ThemeChanged();
  void FontSizeChanged();

  // The status bar. StatusbarText may be called from any thread.
  TMainStatusBar* StatusBar1;
  TStatusNotices& Notices() { return *FNotices; }
  void StatusbarText(const QString& text, uint32_t threadId, bool ofMail);
  void ShowAccountError(int item);
  // A user name, password or entries were just copied: the clipboard is emptied after
  // [Passwords] ClearCBSecondsAfter seconds unless something else is copied first.
  void StartClearCBTimer() override;
  // Saves when a vault is open, nothing is being opened or closed and no write is pending.
  void AutoSaveTimerTimer();
  // The first idle moment: opens a database. Then the checks of every idle moment.
  void AppIdle();
  // Minimising with [Options] MinimizeToTray puts the program in the tray: the window hides
  // (its vault saved) and only the tray icon stays; restoring brings the window back.
  void AppMinimize();
  void AppRestore();
  // A left click on the tray icon toggles the window, at most once every 2 seconds; while new
  // items are announced it brings the window back and shows them instead.
  void TrayIconClick();
  bool Minimized() const { return FMinimized; }
  // File > Exit: closing really ends the program (not only minimises).
  void Exit();
  // The session ends (the program was asked to terminate): close without minimising, without
  // asking anything and without showing any dialog; a dialog that waits is cancelled, and an
  // open under way ends first. An item window that keeps unsaved changes through every try is
  // the exception: the vault stays open under it and its question goes to the user.
  void EndSession();

  // Seams of the file dialogs and of the new-entry editor: answer the chosen name, or empty
  // for a cancelled dialog.
  std::function<QString(const QString& current)> OnChooseSaveName;
  // Given the folder the open dialog starts in.
  std::function<QString(const QString& folder)> OnChooseOpenName;
  // The sign-in to the maker's cloud service, which adds its sync profile on success.
  std::function<void()> OnCloudLogin;
  // File > the sync types the sync wizard sets up.
  std::function<void(TSyncType)> OnSyncWizard;
  // The options dialog at a page; true on OK, reopen set when the vault must be opened again.
  std::function<bool(const QString& page, bool& reopen)> OnRunOptions;

  QMenu* ImportMenu() override { return FileImpMI; }
  QMenu* ExportMenu() override { return FileExpMI; }
  void AddToolsCommand(QAction* action) override;
  void SetStatusCaption(int panel, const QString& text) override;

  QMenu* FileMI;
  QMenu* FileNewMI;
  // File > Import and File > Export: each format's commands add their items.
  QMenu* FileImpMI;
  QMenu* FileExpMI;
  QAction* CloudMI;
  std::vector<QAction*> SyncWizardMIs;
  QMenu* CloudSMI;
  QAction* CloudSignInMI;
  QAction* CloudSignOutMI;
  QAction* CloudSyncMI;
  QAction* CloudOptionsMI;
  QMenu* ViewMI;
  QMenu* ToolsMI;
  QMenu* ToolsLangMI;
  QMenu* HelpMI;
  QToolBar* TBXToolbar2;
  QAction* FileNewAction;
  QAction* FileOpenAction;
  QAction* FileSaveAction;
  QAction* FileSaveAsAction;
  QAction* FileCloseAction;
  QAction* FilePasswordAction;
  QAction* FileCompactAction;
  QAction* FileExitAction;
  QAction* FileHistory[HistoryCount];
  QAction* ViewToolBarAction;
  QAction* ViewStatusBarAction;
  QAction* GridLinesAction;
  QAction* VGridLinesAction;
  QAction* AlternateLinesAction;
  QAction* HideTagsAction;
  QAction* ViewCustomViewBarAction;
  QAction* ShowPrivateAction;
  QAction* HidePrivateAction;
  QAction* FocusSearchBoxAction;
  QAction* ToolsOptionsAction;
  QAction* HelpContentsAction;
  QAction* HelpForumAction;
  QAction* HelpMailAction;
  QAction* HelpNewsletterAction;
  QAction* AboutAction;
  QMenu* StatusPM;
  QLabel* CenterPan;
  QWidget* FormPan;
  QMenu* TrayPM;
  QSystemTrayIcon* TrayIcon;
  // The desktop shows tray icons; without one the window only minimises.
  bool TrayAvailable;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

private:
  // Command ids of [ShortCuts].
  static constexpr int ShowHideCommand = 100, HidePrivateCommand = 700, FocusSearchCommand = 701;
  static QString ProductName();

  // Closes the window for the session's end, cancelling dialogs; tried again while something
  // (a dialog's loop, an open) keeps it from closing.
  void CloseForSessionEnd(int attempt);
  void CreateMenus();
  void CreateViewMenu();
  void CreateCloudMenu();
  // The id of the vault's profile of the maker's cloud service, 0 for none.
  int32_t CloudProfile();
  void CreateHelpMenu();
  void CreateToolBar();
  void CreateTrayIcon();
  void CreateStatusBar();
  void UpdateHistoryMenu();
  // Toggles a flag of the View menu; the view saves first and shows the change.
  void ToggleViewFlag(bool& flag);
  // The same for a per-module flag, the one of the module on screen.
  void ToggleModuleFlag(std::array<bool, 8>& flags);
  void UpdateModuleSwitcher();
  // The module the vault showed last ([ParamView] ViewMode), -1 when it cannot be read.
  int StoredViewMode();
  // The module whose windows edit items of the type, null for none.
  IModule* ModuleOf(int itemType) const;
  bool ItemAllowed(int itemType, int64_t itemId);
  void CreateViewForms();
  void DestroyViewForms();
  void FormDestroy();
  QString DatabaseName() const;
  QStringList AttachedUsers();

  QStringList FArguments;
  std::unique_ptr<TDatabase> FDB;
  std::unique_ptr<TThreadParamList> FSyncAccounts;
  std::unique_ptr<TModuleRegistry> FModules;
  std::vector<TNewItemCommand> FNewItemCommands;
  // Where the modules' new-item commands go: before these lines of File > New and the tool bar,
  // before this entry of the tray menu.
  QAction* FNewItemsEnd = nullptr;
  QAction* FNewItemsToolEnd = nullptr;
  QAction* FNewItemsTrayEnd = nullptr;
  // The views made so far while the vault is open, by module; FActiveForm is one of them.
  std::map<int, QPointer<TSyncForm>> FViews;
  // The top bars the views gave the module tool bar, by module: each shows while its view does.
  std::map<int, QPointer<QWidget>> FViewBars;
  std::map<int, QAction*> FViewBarActions;
  // A view switch is under way: a switch asked meanwhile (by a view's show or refresh) waits.
  bool FSetViewMode = false;
  // The find box's keys: command 701's and Ctrl+F while no other command or tag holds it.
  void UpdateFindKeys();
  // The find box of the view on screen, in the view or in the bar it gave the tool bar.
  QWidget* ActiveFindBox() const;
  // The line after the module switcher's commands at the top of the View menu.
  QAction* FSwitcherEnd = nullptr;
  QStackedWidget* FCentre;
  // The Tools menu's line between the modules' commands and the program's own.
  QAction* FToolsSeparator = nullptr;
  QTimer* FIdleTimer;
  QTimer* FAutoSaveTimer;
  TItemWindows* FItemWindows;
  TStatusNotices* FNotices;
  QPointer<TSyncForm> FActiveForm;
  int FViewMode = -1;
  // Tags are hidden in the module's lists for this session only.
  bool FHideTags = false;
  QDate FLastDate;
  // A vault opens, or its master password changes: nothing else may start on it meanwhile.
  bool FOpening = false;
  bool FClosing = false;
  bool FFirstIdlePending = true;
  bool FInFirstOpen = false;
  bool FExitRequested = false;
  bool FSessionEnding = false;
  // The prompt the session's end took away, given back when a question must be asked after all.
  IPrompt* FSessionPrompt = nullptr;
  // A close asked for while a vault opens (or its password changes): it runs once that has ended.
  bool FCloseAfterOpen = false;
  // Ends what FOpening marked: the actions again, and the close asked for meanwhile.
  void EndVaultWork();
  bool FDestroyed = false;
  bool FItemsChanged = false;
  bool FMinimized = false;
  bool FRestoring = false;
  bool FStartedByAutorun = false;
  qint64 FLastTrayClickTick = 0;
  // A module's announcement of new items in the tray (SetTrayNews).
  int FTrayNewsModule = -1;
  int FTrayNewsCount = 0;
  std::function<void()> FTrayNewsOpen;
};
