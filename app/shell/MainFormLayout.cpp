/*
 * Builds the window's commands as QAction objects and hangs them in the menu bar, tool bar, status
 * bar menu and tray menu. CreateMenus has to run before CreateToolBar, which reuses its File
 * actions, and it calls the cloud, View and Help builders itself at the points where their results
 * are needed. Click handlers read the window's members only when they run, so a View command may
 * refer to a bar that is built later. What can change between two openings of a menu, such as the
 * cloud profile or the status menu's check marks, is refreshed in aboutToShow handlers. Separators
 * kept in members mark the places where further commands are inserted.
 */
#include "app/shell/MainForm.h"

#include "app/shell/AboutForm.h"
#include "app/shell/AppIcon.h"
#include "app/shell/HelpLinks.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/StatusNotices.h"
#include "foundation/core/Shell.h"
#include "foundation/core/StockIcon.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MenuItems.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/ThreadsStatForm.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>

// The main window's menus, tool bar, tray icon and status bar: made once, translated by tags.

namespace
{
// The ids are positive here and are negated when they become tags: ExitText, 109, is stored as
// -109. GetLangStr takes the positive id, as the tray's about item does.
constexpr int FileMenuText = /*lang*/ 100;
constexpr int NewMenuText = /*lang*/ 101;
constexpr int OpenText = /*lang*/ 102;
constexpr int SaveText = /*lang*/ 103;
constexpr int SaveAsText = /*lang*/ 104;
constexpr int CloseText = /*lang*/ 41;
constexpr int PasswordText = /*lang*/ 106;
constexpr int CompactText = /*lang*/ 2418;
constexpr int ImportMenuText = /*lang*/ 107;
constexpr int ExportMenuText = /*lang*/ 108;
constexpr int ExitText = /*lang*/ 109;
constexpr int NewDatabaseText = /*lang*/ 3208;
constexpr int ViewMenuText = /*lang*/ 120;
constexpr int ToolBarText = /*lang*/ 3249;
constexpr int StatusBarText = /*lang*/ 3200;
constexpr int ToolsMenuText = /*lang*/ 155;
constexpr int LanguageMenuText = /*lang*/ 158;
constexpr int GridLinesText = /*lang*/ 1451;
constexpr int VGridLinesText = /*lang*/ 1459;
constexpr int AlternateLinesText = /*lang*/ 1522;
constexpr int CustomViewBarText = /*lang*/ 3240;
constexpr int ShowPrivateText = /*lang*/ 3239;
constexpr int OptionsText = /*lang*/ 156;
constexpr int HelpMenuText = /*lang*/ 42;
constexpr int HelpContentsText = /*lang*/ 161;
constexpr int SupportForumText = /*lang*/ 3215;
constexpr int MailSupportText = /*lang*/ 162;
constexpr int NewsletterText = /*lang*/ 169;
constexpr int AboutText = /*lang*/ 167;
constexpr int HideStatusBarText = /*lang*/ 1840;
constexpr int ItemsInViewText = /*lang*/ 1841;
constexpr int SelectedInViewText = /*lang*/ 1842;
constexpr int CloudSignInText = /*lang*/ 2624;
constexpr int CloudSignOutText = /*lang*/ 2625;
constexpr int CloudSyncText = /*lang*/ 1205;
constexpr int RestoreText = /*lang*/ 180;
constexpr int MinimizeText = /*lang*/ 181;
constexpr int TrayAboutText = /*lang*/ 182;
// The group indexes of the general menus, which module menus join or replace.
constexpr int FileGroup = 0, ViewGroup = 2, ToolsGroup = 6, HelpGroup = 7;
// The parent both owns the action and is the context of the connection, so the handler can no
// longer run once the parent is gone. No text is set here, only the tag that stands for it, and
// the caller still has to add the action to a menu or widget.
QAction* NewAction(QObject* parent, int text, const std::function<void()>& run)
{
  auto* action = new QAction(parent);
  SetTag(action, -text);
  QObject::connect(action, &QAction::triggered, parent, run);
  return action;
}
// The parent given here is what deletes the menu, because QMenu and QMenuBar do not take ownership
// in addMenu. The caller still has to add it where it should appear.
QMenu* NewMenu(QWidget* parent, const char* name, int text)
{
  auto* menu = new QMenu(parent);
  menu->setObjectName(name);
  SetTag(menu, -text);
  return menu;
}
}  // namespace

void TMainForm::CreateMenus()
{
  FileMI = NewMenu(this, "FileMI", FileMenuText);
  // The general menus use 0, 2, 6 and 7, so 1 and 3 to 5 are left free between them.
  SetActionGroupIndex(FileMI->menuAction(), FileGroup);
  FileNewMI = NewMenu(FileMI, "FileNewMI", NewMenuText);
  FileNewAction = NewAction(this, NewDatabaseText, [this] { FileNew(); });
  FileNewAction->setObjectName("FileNew");
  FileNewAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  // The modules' new items go before this line (AddNewItemCommand).
  FNewItemsEnd = FileNewMI->addSeparator();
  FileNewMI->addAction(FileNewAction);
  FileMI->addMenu(FileNewMI);
  // Called at this point because it appends to FileMI directly: the cloud and sync entries land
  // after New and before Open, which is only added further down.
  CreateCloudMenu();
  FileOpenAction = NewAction(this, OpenText, [this] { FileOpen(); });
  FileOpenAction->setObjectName("FileOpenMI");
  FileOpenAction->setShortcut(QKeySequence::Open);
  FileOpenAction->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  // FileSave turns into DBSaveAs while the vault still has a temporary file name; the Save As
  // command goes to DBSaveAs in every case.
  FileSaveAction = NewAction(this, SaveText, [this] { FileSave(); });
  FileSaveAction->setObjectName("FileSave");
  FileSaveAction->setShortcut(QKeySequence::Save);
  FileSaveAction->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  FileSaveAsAction = NewAction(this, SaveAsText, [this] { DBSaveAs(); });
  FileSaveAsAction->setObjectName("FileSaveAs");
  FileCloseAction = NewAction(this, CloseText, [this] { FileClose(); });
  FileCloseAction->setObjectName("FileClose");
  // The style's close glyph is black, which the dark theme's ground swallows; ours is a grey
  // that stands out on both.
  FileCloseAction->setIcon(StockIcon("cross1"));
  // The true says that the call comes from the menu; FilePassword passes its negation on to
  // NewPassword.
  FilePasswordAction = NewAction(this, PasswordText, [this] { FilePassword(true); });
  FilePasswordAction->setObjectName("FilePassword");
  FileCompactAction = NewAction(this, CompactText, [this] { DBOptimize(); });
  FileCompactAction->setObjectName("FileCompact");
  FileExitAction = NewAction(this, ExitText, [this] { Exit(); });
  FileExitAction->setObjectName("FileExit");
  FileMI->addAction(FileOpenAction);
  FileMI->addAction(FileSaveAction);
  FileMI->addAction(FileSaveAsAction);
  FileMI->addAction(FileCloseAction);
  FileMI->addSeparator();
  FileMI->addAction(FilePasswordAction);
  FileMI->addAction(FileCompactAction);
  FileMI->addSeparator();
  FileImpMI = NewMenu(FileMI, "FileImpMI", ImportMenuText);
  FileExpMI = NewMenu(FileMI, "FileExpMI", ExportMenuText);
  FileMI->addMenu(FileImpMI);
  FileMI->addMenu(FileExpMI);
  // With an empty history the separators around the recent files become neighbours, and QMenu by
  // default draws such a run as one.
  FileMI->addSeparator();
  // All the slots are made once and stay in the menu; UpdateHistoryMenu gives them their texts and
  // hides those past the end of the list. The tag counts from 0 and the object name from 1, so the
  // first slot has tag 0, is named FileHistory1 and opens RecentFiles entry 0.
  for (int i = 0; i < HistoryCount; ++i)
  {
    FileHistory[i] = new QAction(this);
    FileHistory[i]->setObjectName(QString("FileHistory%1").arg(i + 1));
    SetActionTag(FileHistory[i], i);
    connect(FileHistory[i], &QAction::triggered, this,
            [this, action = FileHistory[i]] { HistoryOpen(ActionTag(action)); });
    FileMI->addAction(FileHistory[i]);
  }
  FileMI->addSeparator();
  FileMI->addAction(FileExitAction);
  // Qt calls slots in the order of connection, so this runs after the handler that CreateCloudMenu
  // has already connected to the same signal.
  connect(FileMI, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);

  CreateViewMenu();

  ToolsMI = NewMenu(this, "ToolsMI", ToolsMenuText);
  SetActionGroupIndex(ToolsMI->menuAction(), ToolsGroup);
  ToolsLangMI = NewMenu(ToolsMI, "ToolsLangMI", LanguageMenuText);
  ToolsOptionsAction = NewAction(this, OptionsText, [this] { ToolsOptions(QString()); });
  ToolsOptionsAction->setObjectName("ToolsOptionsMI");
  // AddToolsCommand inserts above this separator, so Options and the language menu stay at the
  // bottom. Until a command is added the separator comes first, where QMenu by default does not
  // draw it.
  FToolsSeparator = ToolsMI->addSeparator();
  ToolsMI->addAction(ToolsOptionsAction);
  ToolsMI->addMenu(ToolsLangMI);
  // The language list is rebuilt at each opening of Tools. Clearing it first keeps the entries of
  // the previous opening from piling up.
  connect(ToolsMI, &QMenu::aboutToShow, this, [this] {
    ToolsLangMI->clear();
    CreateLanguagesMenu(ToolsLangMI, [this](int index) {
      SetLanguage(index);
      PostLanguageChanged();
      LanguageChanged();
    });
  });

  CreateHelpMenu();

  menuBar()->setObjectName("TBXToolbar1");
  menuBar()->addMenu(FileMI);
  menuBar()->addMenu(ViewMI);
  menuBar()->addMenu(ToolsMI);
  menuBar()->addMenu(HelpMI);
}

// Makes two forms of the cloud entry, a plain command for a vault without a cloud profile and a
// submenu for one that has it. Both are added to the File menu, and its aboutToShow handler leaves
// just one of them visible.
void TMainForm::CreateCloudMenu()
{
  // Only the first word of the product name is used: "Alpha Beta" would give "Alpha Cloud". The
  // text is composed here and carries no tag.
  const QString cloud = Params::ProductInfo[Params::piProductName].section(u' ', 0, 0) + " Cloud";
  CloudMI = new QAction(cloud + "...", this);
  CloudMI->setObjectName("CloudMI");
  connect(CloudMI, &QAction::triggered, this, [this] {
    // Without an installed handler the click does nothing.
    if (OnCloudLogin)
      OnCloudLogin();
  });
  CloudSMI = new QMenu(cloud, FileMI);
  CloudSMI->setObjectName("CloudSMI");
  // Goes through CloudMI so that both ways to sign in share one handler.
  CloudSignInMI = NewAction(CloudSMI, CloudSignInText, [this] { CloudMI->trigger(); });
  CloudSignInMI->setObjectName("CloudSingInMI");
  CloudSignOutMI = NewAction(CloudSMI, CloudSignOutText, [this] {
    // The profile's row is not deleted here. With SyncType 0 CloudProfile no longer finds it, so
    // the next opening of the File menu shows the plain command again, and DBClose deletes the
    // rows of that type. The item is visible only when a profile was found, which implies an open
    // vault.
    FDB->ExecWriteSQL(1, "update ThreadView set SyncType=0 where SyncType=25", false);
  });
  CloudSignOutMI->setObjectName("CloudSingOutMI");
  CloudSyncMI = NewAction(CloudSMI, CloudSyncText, [this] {
    // The active form's data is saved before the thread starts, so that the sync works on what the
    // user has just entered.
    if (FActiveForm)
      FActiveForm->SaveData();
    // The tag is the profile's id, stored by the submenu's aboutToShow handler, so it is current
    // only after the submenu has been opened.
    RunThread(*FDB, ActionTag(CloudSyncMI));
  });
  CloudSyncMI->setObjectName("CloudSyncMI");
  // The id goes to the options as text, so profile 7 is passed as "7"; the general Options command
  // passes an empty string instead. The handler reads CloudOptionsMI at the click, when the
  // assignment is long done.
  CloudOptionsMI =
    NewAction(CloudSMI, OptionsText, [this] { ToolsOptions(QString::number(ActionTag(CloudOptionsMI))); });
  CloudOptionsMI->setObjectName("CloudOptionsMI");
  for (QAction* action : {CloudSignInMI, CloudSignOutMI, CloudSyncMI, CloudOptionsMI})
    CloudSMI->addAction(action);
  FileMI->addAction(CloudMI);
  FileMI->addMenu(CloudSMI);
  // Each handler captures its own copy of the type, since the loop variable is gone by the time of
  // a click. The actions are also kept in SyncWizardMIs so that they can be enabled and disabled
  // together.
  for (TSyncType type : {stOwnCloud, stiPhone, stAndroid})
  {
    QAction* action = new QAction(GetSyncName(type) + "...", this);
    action->setObjectName(QStringLiteral("SyncWizardMI%1").arg(int(type)));
    connect(action, &QAction::triggered, this, [this, type] {
      if (OnSyncWizard)
        OnSyncWizard(type);
    });
    FileMI->addAction(action);
    SyncWizardMIs.push_back(action);
  }
  // Asks the database again at each opening, because a sign-in or sign-out may have changed the
  // answer. With no open vault the profile is 0, so the plain command is shown, but disabled.
  connect(FileMI, &QMenu::aboutToShow, this, [this] {
    const bool profile = CloudProfile() != 0;
    CloudSMI->menuAction()->setVisible(profile);
    CloudMI->setVisible(!profile);
    CloudMI->setEnabled(Connected());
    for (QAction* action : SyncWizardMIs)
      action->setEnabled(Connected());
  });
  connect(CloudSMI, &QMenu::aboutToShow, this, [this] {
    const int32_t profile = CloudProfile();
    CloudSignInMI->setVisible(profile == 0);
    CloudSignInMI->setEnabled(Connected());
    CloudSignOutMI->setVisible(profile != 0);
    for (QAction* action : {CloudSyncMI, CloudOptionsMI})
    {
      action->setVisible(profile != 0);
      // Hands the id just read to the Sync and Options handlers, which look it up in their own
      // tags.
      SetActionTag(action, profile);
    }
  });
}

// Returns the id of the cloud profile, or 0 when there is none or no vault is open. The check for
// a connection comes first because menus also open without a vault, when there is nothing to
// query.
int32_t TMainForm::CloudProfile()
{
  if (!Connected())
    return 0;
  // A negative result is raised to 0, so callers need to test only for zero: -1 becomes 0, while 7
  // stays 7.
  return std::max(0, FDB->ReadFieldAsInteger("select first 1 idThread from ThreadView where SyncType=25"));
}

void TMainForm::CreateViewMenu()
{
  ViewMI = NewMenu(this, "ViewMI", ViewMenuText);
  SetActionGroupIndex(ViewMI->menuAction(), ViewGroup);
  GridLinesAction = NewAction(this, GridLinesText, [this] { ToggleModuleFlag(Params::Options.ShowGridLines); });
  GridLinesAction->setObjectName("GridLines");
  VGridLinesAction = NewAction(this, VGridLinesText, [this] { ToggleModuleFlag(Params::Options.ShowVertGridLines); });
  VGridLinesAction->setObjectName("VGridLines");
  AlternateLinesAction =
    NewAction(this, AlternateLinesText, [this] { ToggleModuleFlag(Params::Options.ShowAlternateLines); });
  AlternateLinesAction->setObjectName("AlternateLines");
  HideTagsAction = new QAction(this);
  HideTagsAction->setObjectName("HideTagsAction");
  connect(HideTagsAction, &QAction::triggered, this, [this] { ToggleViewFlag(FHideTags); });
  ViewToolBarAction = NewAction(this, ToolBarText, [this] {
    // The new state is the opposite of what is on screen and is stored before it is applied: a
    // visible bar gives false, which is then both remembered and used to hide it. Asking
    // isVisible() again after the change would give the reverse.
    Params::MainForm.ToolBar = !TBXToolbar2->isVisible();
    TBXToolbar2->setVisible(Params::MainForm.ToolBar);
  });
  ViewToolBarAction->setObjectName("ViewToolBar");
  ViewCustomViewBarAction = NewAction(this, CustomViewBarText, [this] {
    // This bar belongs to the active form, so the command has no effect without one and stores
    // nothing in Params here.
    if (FActiveForm)
      FActiveForm->SetCustomBarVisible(!FActiveForm->CustomBarVisible());
  });
  ViewCustomViewBarAction->setObjectName("ViewCustomViewBar");
  ViewStatusBarAction = NewAction(this, StatusBarText, [this] {
    Params::MainForm.StatusBar = !StatusBar1->isVisible();
    StatusBar1->setVisible(Params::MainForm.StatusBar);
  });
  ViewStatusBarAction->setObjectName("ViewStatusBar");
  ShowPrivateAction = NewAction(this, ShowPrivateText, [] {});
  ShowPrivateAction->setObjectName("ShowPrivate");
  // A checkable action flips its own mark at each click, but the handlers do not look at the mark:
  // they work from the option, the flag or the bar itself.
  for (QAction* action : {GridLinesAction, VGridLinesAction, AlternateLinesAction, HideTagsAction, ViewToolBarAction,
                          ViewCustomViewBarAction, ViewStatusBarAction})
    action->setCheckable(true);
  // The module switcher's commands go before this line (UpdateModuleSwitcher).
  FSwitcherEnd = ViewMI->addSeparator();
  // Hidden at first, as there are no switcher commands above it yet.
  FSwitcherEnd->setVisible(false);
  ViewMI->addAction(GridLinesAction);
  ViewMI->addAction(VGridLinesAction);
  ViewMI->addAction(AlternateLinesAction);
  ViewMI->addSeparator();
  ViewMI->addAction(ViewToolBarAction);
  ViewMI->addAction(ViewCustomViewBarAction);
  ViewMI->addAction(ViewStatusBarAction);
  ViewMI->addSeparator();
  ViewMI->addAction(ShowPrivateAction);
  connect(ViewMI, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);

  // Commands without a menu item: their shortcuts act on the whole window.
  HidePrivateAction = new QAction(this);
  HidePrivateAction->setObjectName("HidePrivate");
  connect(HidePrivateAction, &QAction::triggered, this, [this] {
    // A negative view mode means there is no valid index into HidePrivate, so nothing is toggled.
    if (FViewMode < 0)
      return;
    // The flag is kept per view mode, so the other views keep theirs. It changes even without an
    // active form; only the refresh needs one.
    Params::Options.HidePrivate[FViewMode] = !Params::Options.HidePrivate[FViewMode];
    if (FActiveForm)
      FActiveForm->UpdateData();
  });
  FocusSearchBoxAction = new QAction(this);
  FocusSearchBoxAction->setObjectName("FocusSearchBox");
  connect(FocusSearchBoxAction, &QAction::triggered, this, [this] {
    QWidget* find = ActiveFindBox();
    if (!find)
      return;
    find->setFocus(Qt::ShortcutFocusReason);
    // The box is known only as a QWidget, which has no selectAll of its own, so the slot is called
    // by name. Selecting the old text lets the next typed character replace it.
    QMetaObject::invokeMethod(find, "selectAll");
  });
  // Qt activates a shortcut only for an action that belongs to some widget; as these two are in no
  // menu here, the window itself has to hold them.
  for (QAction* action : {HidePrivateAction, FocusSearchBoxAction})
    addAction(action);
  TagsAL = new QObject(this);
  TagsAL->setObjectName("TagsAL");
}

void TMainForm::CreateHelpMenu()
{
  HelpMI = NewMenu(this, "HelpMI", HelpMenuText);
  SetActionGroupIndex(HelpMI->menuAction(), HelpGroup);
  // Returns a handler that holds its own copy of the path, since it outlives this method. The
  // address is built at the click, not when the menu is made.
  const auto openSite = [](const QString& path) { return [path] { ShellOpen(HelpLinks::SiteURL(path)); }; };
  HelpContentsAction = NewAction(this, HelpContentsText, openSite(HelpLinks::ContentsPath));
  HelpContentsAction->setObjectName("HelpContentsMI");
  HelpContentsAction->setShortcut(Qt::Key_F1);
  HelpForumAction = NewAction(this, SupportForumText, openSite(HelpLinks::ForumPath));
  HelpForumAction->setObjectName("HelpForumMI");
  HelpMailAction = NewAction(this, MailSupportText, [] {
    ShellOpen(HelpLinks::SupportMailURL(Params::ProductInfo[Params::piVersion], HelpLinks::BuildNumber()));
  });
  HelpMailAction->setObjectName("HelpMailMI");
  HelpNewsletterAction = NewAction(this, NewsletterText, openSite(HelpLinks::NewsletterPath));
  HelpNewsletterAction->setObjectName("HelpNewsletterMI");
  AboutAction = NewAction(this, AboutText, [this] { ShowAbout(this); });
  AboutAction->setObjectName("HelpAboutMI");
  HelpMI->addAction(HelpContentsAction);
  HelpMI->addSeparator();
  HelpMI->addAction(HelpForumAction);
  HelpMI->addAction(HelpMailAction);
  HelpMI->addAction(HelpNewsletterAction);
  HelpMI->addSeparator();
  HelpMI->addAction(AboutAction);
  // Being an action of the window too, F1 does not depend on the Help menu alone.
  addAction(HelpContentsAction);
}

// Builds the bar, the notices shown in it and its context menu. The notices know nothing of the
// window's private state; they ask for it through the callbacks set here, which have to be in
// place before a notice is shown.
void TMainForm::CreateStatusBar()
{
  StatusBar1 = new TMainStatusBar(this);
  setStatusBar(StatusBar1);
  // Panel 2 holds a warning.
  QPalette warning = StatusBar1->Panel(2)->palette();
  // palette() gives a copy, so the colour takes effect only through setPalette. Just the text
  // colour differs; the rest stays as the bar has it.
  warning.setColor(QPalette::WindowText, QColor(0xC8, 0x3C, 0x00));
  StatusBar1->Panel(2)->setPalette(warning);
  FNotices = new TStatusNotices(StatusBar1, this);
  // DBClose sets FClosing for as long as it runs, so notices are held back while a vault closes as
  // well as when the window is hidden.
  FNotices->CanShow = [this] { return isVisible() && !FClosing; };
  FNotices->ThreadsRunning = [] { return IsThreadsRun(); };
  FNotices->ProfileName = [this](int32_t id) -> std::optional<QString> {
    // The account list exists only from DBOpen to DBClose; outside that time there is no name to
    // give.
    if (!FSyncAccounts)
      return std::nullopt;
    // The list is read afresh for each request, so that a profile added or renamed since the last
    // one is found. An unknown id also gives no value.
    FSyncAccounts->LoadAll();
    const TThreadParam* profile = FSyncAccounts->FindParam(id);
    return profile ? std::optional<QString>(profile->FName) : std::nullopt;
  };
  FNotices->ShowThreadsWindow = [](bool keepOpen) {
    TThreadsStatForm* threads = TThreadsStatForm::Instance();
    if (!threads)
      return;
    // The flag is only ever set here: a later call with keepOpen false leaves the window staying
    // open.
    if (keepOpen)
      threads->SetNoAutoClose(true);
    // A minimized window has to be restored first, as raising alone would not bring it back.
    threads->showNormal();
    threads->raise();
    threads->activateWindow();
  };
  connect(StatusBar1, &TMainStatusBar::Panel3Clicked, FNotices, &TStatusNotices::Panel3Click);

  StatusPM = new QMenu(this);
  StatusPM->setObjectName("StatusPM");
  // Runs the View menu's command instead of hiding the bar directly, so the choice is stored in
  // Params as well.
  auto* hide = NewAction(StatusPM, HideStatusBarText, [this] { ViewStatusBarAction->trigger(); });
  hide->setObjectName("HideStatusbarMI");
  auto* items = NewAction(StatusPM, ItemsInViewText, [this] {
    Params::Statusbar.ItemsInViewShow = !Params::Statusbar.ItemsInViewShow;
    if (FActiveForm)
      FActiveForm->UpdateData();
  });
  items->setObjectName("ItemsInViewMI");
  auto* selected = NewAction(StatusPM, SelectedInViewText, [this] {
    Params::Statusbar.SelectedInViewShow = !Params::Statusbar.SelectedInViewShow;
    if (FActiveForm)
      FActiveForm->UpdateData();
  });
  selected->setObjectName("SelectedInViewMI");
  items->setCheckable(true);
  selected->setCheckable(true);
  StatusPM->addAction(hide);
  StatusPM->addSeparator();
  StatusPM->addAction(items);
  StatusPM->addAction(selected);
  // The marks are set from Params at each opening, so they are right even if the options were
  // changed elsewhere.
  connect(StatusPM, &QMenu::aboutToShow, this, [items, selected] {
    items->setChecked(Params::Statusbar.ItemsInViewShow);
    selected->setChecked(Params::Statusbar.SelectedInViewShow);
  });
  // This policy makes the bar emit the signal below instead of handling the menu itself. The
  // position arrives in the bar's own coordinates, while popup needs those of the screen.
  StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StatusBar1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { StatusPM->popup(StatusBar1->mapToGlobal(at)); });
}

// Needs the File actions, so CreateMenus must have run.
void TMainForm::CreateToolBar()
{
  TBXToolbar2 = new QToolBar(this);
  TBXToolbar2->setObjectName("TBXToolbar2");
  TBXToolbar2->setMovable(false);
  TBXToolbar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Goes with the modules' new-item buttons, before it, which only a vault has.
  FNewItemsToolEnd = TBXToolbar2->addSeparator();
  FNewItemsToolEnd->setVisible(false);
  // These are the same objects as in the File menu, so enabling, disabling or renaming one shows
  // in both places.
  TBXToolbar2->addAction(FileOpenAction);
  TBXToolbar2->addAction(FileSaveAction);
  TBXToolbar2->addAction(FileCloseAction);
  addToolBar(Qt::TopToolBarArea, TBXToolbar2);
}

void TMainForm::CreateTrayIcon()
{
  // Asked once and remembered; the icon and its menu are built whatever the answer is, but are not
  // shown here.
  TrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  TrayPM = new QMenu(this);
  TrayPM->setObjectName("TrayPM");
  auto* restore = NewAction(TrayPM, RestoreText, [this] { AppRestore(); });
  restore->setObjectName("TrayRestoreMI");
  auto* minimize = NewAction(TrayPM, MinimizeText, [this] { showMinimized(); });
  minimize->setObjectName("TrayMinimizeMI");
  TrayPM->addAction(restore);
  TrayPM->addAction(minimize);
  TrayPM->addSeparator();
  // The modules' new items go before this line (AddNewItemCommand).
  FNewItemsTrayEnd = TrayPM->addSeparator();
  auto* about = NewAction(TrayPM, TrayAboutText, [this] { ShowAbout(this); });
  TrayPM->addAction(about);
  TrayPM->addAction(NewAction(TrayPM, ExitText, [this] { Exit(); }));
  // FMinimized decides which of Restore and Minimize is offered, so just one of them is visible.
  connect(TrayPM, &QMenu::aboutToShow, this, [this, restore, minimize, about] {
    restore->setVisible(FMinimized);
    minimize->setVisible(!FMinimized);
    // The string contains a fixed name that has to give way to ProductName(). Doing this at each
    // opening also picks up the current language and replaces a text that was set from the tag.
    about->setText(GetLangStr(TrayAboutText).replace("ZELK", ProductName()));
  });
  TrayIcon = new QSystemTrayIcon(AppIcon(), this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setToolTip(ProductName());
  // The tray icon does not take ownership of the menu; the window, its parent, deletes it.
  TrayIcon->setContextMenu(TrayPM);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click counts; other reasons, such as the request for the context menu, are
    // ignored.
    if (reason == QSystemTrayIcon::Trigger)
      TrayIconClick();
  });
}

// Each command goes directly above the separator, so commands keep the order of the calls: adding
// A and then B gives A, B, separator, Options. CreateMenus must have run, since it makes both the
// menu and the separator.
void TMainForm::AddToolsCommand(QAction* action)
{
  ToolsMI->insertAction(FToolsSeparator, action);
}
