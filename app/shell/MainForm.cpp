#include "app/shell/MainForm.h"

#include "app/exchange/DatabaseFileExchange.h"
#include "app/shell/AboutForm.h"
#include "app/shell/AppIcon.h"
#include "app/shell/DBFileNames.h"
#include "app/shell/DateTimeKeys.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "app/shell/ExceptionDialog.h"
#include "app/shell/HelpLinks.h"
#include "app/shell/ItemWindows.h"
#include "app/shell/LanguagesDialog.h"
#include "app/shell/MainStatusBar.h"
#include "app/exchange/PassExchangeCommands.h"
#include "app/shell/MenuMerge.h"
#include "app/passwords/PassGenDlg.h"
#include "app/shell/NewPassDialog.h"
#include "app/shell/StatusNotices.h"
#include "app/shell/Theme.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/Shell.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DBEvents.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TextMetrics.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/MenuItems.h"
#include "foundation/ui/PasswordDialog.h"
#include "foundation/ui/RowHeights.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/ParamStore.h"
#include "model/items/TagStore.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "model/types/PassGroupList.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/ThreadsStatForm.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{
constexpr int FileMenuText = /*lang*/ 100;
constexpr int NewMenuText = /*lang*/ 101;
constexpr int OpenText = /*lang*/ 102;
constexpr int SaveText = /*lang*/ 103;
constexpr int SaveAsText = /*lang*/ 104;
constexpr int CloseText = /*lang*/ 41;
constexpr int PasswordText = /*lang*/ 106;
constexpr int NoPasswordText = /*lang*/ 2102;
constexpr int SetPasswordText = /*lang*/ 2103;
constexpr int NoPasswordHintText = /*lang*/ 2104;
constexpr int ImportMenuText = /*lang*/ 107;
constexpr int ExportMenuText = /*lang*/ 108;
constexpr int ExitText = /*lang*/ 109;
constexpr int NewEntryText = /*lang*/ 6818;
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
constexpr int PassGenText = /*lang*/ 6833;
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
constexpr int PrivateItemText = /*lang*/ 2610;
constexpr int CloudSignInText = /*lang*/ 2624;
constexpr int CloudSignOutText = /*lang*/ 2625;
constexpr int CloudSyncText = /*lang*/ 1205;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int PasswordPromptText = /*lang*/ 86;
constexpr int PasswordCaptionText = /*lang*/ 85;
constexpr int WrongPasswordText = /*lang*/ 93;
constexpr int AlreadyOpenText = /*lang*/ 190;
constexpr int SaveTempText = /*lang*/ 191;
constexpr int ConfirmNewText = /*lang*/ 197;
constexpr int FileVanishedText = /*lang*/ 198;
constexpr int NoDatabaseText = /*lang*/ 2603;
constexpr int BackupFailedText = /*lang*/ 2616;
constexpr int MissingHistoryText = /*lang*/ 2634;
constexpr int UsersAttachedText = /*lang*/ 3321;
constexpr int NetworkShareText = /*lang*/ 3323;
constexpr int SaveOverItselfText = /*lang*/ 3346;
constexpr int TargetInUseText = /*lang*/ 3347;
constexpr int RestoreText = /*lang*/ 180;
constexpr int MinimizeText = /*lang*/ 181;
constexpr int TrayNewEntryText = /*lang*/ 6805;
constexpr int TrayAboutText = /*lang*/ 182;
constexpr int TrayClickPauseMs = 2000;
constexpr int HistoryCount = 5;
constexpr int PasswordsModule = Params::mPasswords;
// The group indexes of the general menus, which module menus join or replace.
constexpr int FileGroup = 0, ViewGroup = 2, ToolsGroup = 6, HelpGroup = 7;
// Command ids of [ShortCuts].
constexpr int ShowHideCommand = 100, NewEntryCommand = 106, HidePrivateCommand = 700, FocusSearchCommand = 701;
const QString Product = Params::ProductInfo[Params::piProductName];

QAction* NewAction(QObject* parent, int text, const std::function<void()>& run)
{
  auto* action = new QAction(parent);
  SetTag(action, -text);
  QObject::connect(action, &QAction::triggered, parent, run);
  return action;
}

QMenu* NewMenu(QWidget* parent, const char* name, int text)
{
  auto* menu = new QMenu(parent);
  menu->setObjectName(name);
  SetTag(menu, -text);
  return menu;
}
}

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
  : QMainWindow(parent), FArguments(arguments), FDB(std::make_unique<TDatabase>())
{
  setObjectName("MainForm");
  setWindowIcon(AppIcon());
  SetApplicationMainForm(this);

  FCentre = new QStackedWidget(this);
  CenterPan = new QLabel(FCentre);
  CenterPan->setObjectName("CenterPan");
  CenterPan->setAlignment(Qt::AlignCenter);
  CenterPan->setWordWrap(true);
  CenterPan->setEnabled(false);
  CenterPan->installEventFilter(this);
  GlobalHotKeys = new TGlobalHotKeys(this);
  connect(GlobalHotKeys, &TGlobalHotKeys::Activated, this, [this](int command) { HotKeyActivated(command); });
  // The date and time keys work in every window of the program.
  DateTimeKeys = new TDateTimeKeys(this);
  qApp->installEventFilter(DateTimeKeys);
  // The module area; the passwords view takes its place once it exists.
  FormPan = new QWidget(FCentre);
  FormPan->setObjectName("FormPan");
  FormPan->setAutoFillBackground(true);
  FormPan->setBackgroundRole(QPalette::Base);
  FCentre->addWidget(CenterPan);
  FCentre->addWidget(FormPan);
  setCentralWidget(FCentre);

  FStartedByAutorun = arguments.value(1).toLower() == "/autorun" || arguments.value(1).toLower() == "zelk:/autorun";
  CreateMenus();
  CreateToolBar();
  CreateTrayIcon();
  CreateStatusBar();
  FItemWindows = new TItemWindows;
  FItemWindows->setParent(this);
  // Sync threads report here: their window comes into being with the first thread, and failed
  // profiles become notices of the status bar.
  SetThreadsViewFactory([this] {
    auto view = std::make_unique<TThreadsStatForm>();
    view->StatusBarVisible = [this] { return StatusBar1->isVisible(); };
    return view;
  });
  SetAccountErrorDisplay([this](int item) { ShowAccountError(item); });

  if (Params::IsFirstRun && GetLanguage(LocaleToLanguageId(QLocale::system())) < 0 &&
      GetLanguage(LocaleToLanguageId(QLocale::system()) & 0xFF) < 0)
    SelectLanguage(this);
  PlaceWindow(this, Params::MainForm.Bounds, Params::MainForm.Maximized);
  TBXToolbar2->setVisible(Params::MainForm.ToolBar);
  StatusBar1->setVisible(Params::MainForm.StatusBar);
  LanguageChanged();
  UpdateFileName();
  ShowControls(false);
  FontSizeChanged();
  // Showing or hiding the program works from the start to the end.
  UpdateShortCuts();

  FAutoSaveTimer = new QTimer(this);
  FAutoSaveTimer->setObjectName("AutoSaveTimer");
  connect(FAutoSaveTimer, &QTimer::timeout, this, &TMainForm::AutoSaveTimerTimer);
  if (Params::Options.AutoSaveTime > 0)
    FAutoSaveTimer->start(Params::Options.AutoSaveTime * 60000);

  FIdleTimer = new QTimer(this);
  FIdleTimer->setInterval(1000);
  connect(FIdleTimer, &QTimer::timeout, this, &TMainForm::AppIdle);
  // The first idle moment comes once the window is up and the queue is empty.
  QTimer::singleShot(0, this, &TMainForm::AppIdle);
  FIdleTimer->start();
}

TMainForm::~TMainForm()
{
  FormDestroy();
  SetAccountErrorDisplay(nullptr);
  TPassGenDlg::OnStartClearClipboard = nullptr;
  SetThreadsViewFactory(nullptr);
  if (ApplicationMainForm() == this)
    SetApplicationMainForm(nullptr);
}

bool TMainForm::Connected() const
{
  return FDB && FDB->Connected();
}

QString TMainForm::DatabaseName() const
{
  return FDB ? FDB->DatabaseName() : QString();
}

void TMainForm::CreateMenus()
{
  FileMI = NewMenu(this, "FileMI", FileMenuText);
  SetActionGroupIndex(FileMI->menuAction(), FileGroup);
  FileNewMI = NewMenu(FileMI, "FileNewMI", NewMenuText);
  InsertPassAction = NewAction(this, NewEntryText, [this] { InsertPass(); });
  InsertPassAction->setObjectName("InsertPass");
  InsertPassAction->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  FileNewAction = NewAction(this, NewDatabaseText, [this] { FileNew(); });
  FileNewAction->setObjectName("FileNew");
  FileNewAction->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  FileNewMI->addAction(InsertPassAction);
  FileNewMI->addSeparator();
  FileNewMI->addAction(FileNewAction);
  FileMI->addMenu(FileNewMI);
  CreateCloudMenu();
  FileOpenAction = NewAction(this, OpenText, [this] { FileOpen(); });
  FileOpenAction->setObjectName("FileOpenMI");
  FileOpenAction->setShortcut(QKeySequence::Open);
  FileOpenAction->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  FileSaveAction = NewAction(this, SaveText, [this] { FileSave(); });
  FileSaveAction->setObjectName("FileSave");
  FileSaveAction->setShortcut(QKeySequence::Save);
  FileSaveAction->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  FileSaveAsAction = NewAction(this, SaveAsText, [this] { DBSaveAs(); });
  FileSaveAsAction->setObjectName("FileSaveAs");
  FileCloseAction = NewAction(this, CloseText, [this] { FileClose(); });
  FileCloseAction->setObjectName("FileClose");
  FileCloseAction->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  FilePasswordAction = NewAction(this, PasswordText, [this] { FilePassword(true); });
  FilePasswordAction->setObjectName("FilePassword");
  FileExitAction = NewAction(this, ExitText, [this] { Exit(); });
  FileExitAction->setObjectName("FileExit");
  FileMI->addAction(FileOpenAction);
  FileMI->addAction(FileSaveAction);
  FileMI->addAction(FileSaveAsAction);
  FileMI->addAction(FileCloseAction);
  FileMI->addSeparator();
  FileMI->addAction(FilePasswordAction);
  FileMI->addSeparator();
  FileImpMI = NewMenu(FileMI, "FileImpMI", ImportMenuText);
  FileExpMI = NewMenu(FileMI, "FileExpMI", ExportMenuText);
  FileMI->addMenu(FileImpMI);
  FileMI->addMenu(FileExpMI);
  CreatePassExchangeCommands(*this);
  DatabaseFileExchange = new TDatabaseFileExchange(*this);
  FileMI->addSeparator();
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
  connect(FileMI, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);

  CreateViewMenu();

  ToolsMI = NewMenu(this, "ToolsMI", ToolsMenuText);
  SetActionGroupIndex(ToolsMI->menuAction(), ToolsGroup);
  ToolsLangMI = NewMenu(ToolsMI, "ToolsLangMI", LanguageMenuText);
  PassGenAction = NewAction(this, PassGenText, [this] { GeneratePassword(this, QString(), true); });
  TPassGenDlg::OnStartClearClipboard = [this] { StartClearCBTimer(); };
  PassGenAction->setObjectName("PassGenMI");
  ToolsOptionsAction = NewAction(this, OptionsText, [this] { ToolsOptions(QString()); });
  ToolsOptionsAction->setObjectName("ToolsOptionsMI");
  ToolsMI->addAction(PassGenAction);
  ToolsMI->addSeparator();
  ToolsMI->addAction(ToolsOptionsAction);
  ToolsMI->addMenu(ToolsLangMI);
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

void TMainForm::CreateCloudMenu()
{
  const QString cloud = Params::ProductInfo[Params::piProductName].section(u' ', 0, 0) + " Cloud";
  CloudMI = new QAction(cloud + "...", this);
  CloudMI->setObjectName("CloudMI");
  connect(CloudMI, &QAction::triggered, this, [this] {
    if (OnCloudLogin)
      OnCloudLogin();
  });
  CloudSMI = new QMenu(cloud, FileMI);
  CloudSMI->setObjectName("CloudSMI");
  CloudSignInMI = NewAction(CloudSMI, CloudSignInText, [this] { CloudMI->trigger(); });
  CloudSignInMI->setObjectName("CloudSingInMI");
  CloudSignOutMI = NewAction(CloudSMI, CloudSignOutText, [this] {
    FDB->ExecWriteSQL(1, "update ThreadView set SyncType=0 where SyncType=25", false);
  });
  CloudSignOutMI->setObjectName("CloudSingOutMI");
  CloudSyncMI = NewAction(CloudSMI, CloudSyncText, [this] {
    if (FActiveForm)
      FActiveForm->SaveData();
    RunThread(*FDB, ActionTag(CloudSyncMI));
  });
  CloudSyncMI->setObjectName("CloudSyncMI");
  CloudOptionsMI =
    NewAction(CloudSMI, OptionsText, [this] { ToolsOptions(QString::number(ActionTag(CloudOptionsMI))); });
  CloudOptionsMI->setObjectName("CloudOptionsMI");
  for (QAction* action : {CloudSignInMI, CloudSignOutMI, CloudSyncMI, CloudOptionsMI})
    CloudSMI->addAction(action);
  FileMI->addAction(CloudMI);
  FileMI->addMenu(CloudSMI);
  connect(FileMI, &QMenu::aboutToShow, this, [this] {
    const bool profile = CloudProfile() != 0;
    CloudSMI->menuAction()->setVisible(profile);
    CloudMI->setVisible(!profile);
    CloudMI->setEnabled(Connected());
  });
  connect(CloudSMI, &QMenu::aboutToShow, this, [this] {
    const int32_t profile = CloudProfile();
    CloudSignInMI->setVisible(profile == 0);
    CloudSignInMI->setEnabled(Connected());
    CloudSignOutMI->setVisible(profile != 0);
    for (QAction* action : {CloudSyncMI, CloudOptionsMI})
    {
      action->setVisible(profile != 0);
      SetActionTag(action, profile);
    }
  });
}

int32_t TMainForm::CloudProfile()
{
  if (!Connected())
    return 0;
  return std::max(0, FDB->ReadFieldAsInteger("select first 1 idThread from ThreadView where SyncType=25"));
}

void TMainForm::CreateViewMenu()
{
  ViewMI = NewMenu(this, "ViewMI", ViewMenuText);
  SetActionGroupIndex(ViewMI->menuAction(), ViewGroup);
  GridLinesAction = NewAction(this, GridLinesText, [this] { ToggleViewFlag(Params::Options.ShowGridLines[6]); });
  GridLinesAction->setObjectName("GridLines");
  VGridLinesAction = NewAction(this, VGridLinesText, [this] { ToggleViewFlag(Params::Options.ShowVertGridLines[6]); });
  VGridLinesAction->setObjectName("VGridLines");
  AlternateLinesAction =
    NewAction(this, AlternateLinesText, [this] { ToggleViewFlag(Params::Options.ShowAlternateLines[6]); });
  AlternateLinesAction->setObjectName("AlternateLines");
  HideTagsAction = new QAction(this);
  HideTagsAction->setObjectName("HideTagsAction");
  connect(HideTagsAction, &QAction::triggered, this, [this] { ToggleViewFlag(FHideTags); });
  ViewToolBarAction = NewAction(this, ToolBarText, [this] {
    Params::MainForm.ToolBar = !TBXToolbar2->isVisible();
    TBXToolbar2->setVisible(Params::MainForm.ToolBar);
  });
  ViewToolBarAction->setObjectName("ViewToolBar");
  ViewCustomViewBarAction = NewAction(this, CustomViewBarText, [this] {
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
  for (QAction* action : {GridLinesAction, VGridLinesAction, AlternateLinesAction, HideTagsAction, ViewToolBarAction,
                          ViewCustomViewBarAction, ViewStatusBarAction})
    action->setCheckable(true);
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
    Params::Options.HidePrivate[PasswordsModule] = !Params::Options.HidePrivate[PasswordsModule];
    if (FActiveForm)
      FActiveForm->UpdateData();
  });
  FocusSearchBoxAction = new QAction(this);
  FocusSearchBoxAction->setObjectName("FocusSearchBox");
  connect(FocusSearchBoxAction, &QAction::triggered, this, [this] {
    QWidget* find = FActiveForm ? FActiveForm->findChild<QWidget*>("FindCB") : nullptr;
    if (!find)
      return;
    find->setFocus(Qt::ShortcutFocusReason);
    QMetaObject::invokeMethod(find, "selectAll");
  });
  for (QAction* action : {InsertPassAction, HidePrivateAction, FocusSearchBoxAction})
    addAction(action);
  TagsAL = new QObject(this);
  TagsAL->setObjectName("TagsAL");
}

void TMainForm::CreateHelpMenu()
{
  HelpMI = NewMenu(this, "HelpMI", HelpMenuText);
  SetActionGroupIndex(HelpMI->menuAction(), HelpGroup);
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
  addAction(HelpContentsAction);
}

void TMainForm::CreateStatusBar()
{
  StatusBar1 = new TMainStatusBar(this);
  setStatusBar(StatusBar1);
  // Panel 2 holds a warning.
  QPalette warning = StatusBar1->Panel(2)->palette();
  warning.setColor(QPalette::WindowText, QColor(0xC8, 0x3C, 0x00));
  StatusBar1->Panel(2)->setPalette(warning);
  FNotices = new TStatusNotices(StatusBar1, this);
  FNotices->CanShow = [this] { return isVisible() && !FClosing; };
  FNotices->ThreadsRunning = [] { return IsThreadsRun(); };
  FNotices->ProfileName = [this](int32_t id) -> std::optional<QString> {
    if (!FSyncAccounts)
      return std::nullopt;
    FSyncAccounts->LoadAll();
    const TThreadParam* profile = FSyncAccounts->FindParam(id);
    return profile ? std::optional<QString>(profile->FName) : std::nullopt;
  };
  FNotices->ShowThreadsWindow = [](bool keepOpen) {
    TThreadsStatForm* threads = TThreadsStatForm::Instance();
    if (!threads)
      return;
    if (keepOpen)
      threads->SetNoAutoClose(true);
    threads->showNormal();
    threads->raise();
    threads->activateWindow();
  };
  connect(StatusBar1, &TMainStatusBar::Panel3Clicked, FNotices, &TStatusNotices::Panel3Click);

  StatusPM = new QMenu(this);
  StatusPM->setObjectName("StatusPM");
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
  connect(StatusPM, &QMenu::aboutToShow, this, [items, selected] {
    items->setChecked(Params::Statusbar.ItemsInViewShow);
    selected->setChecked(Params::Statusbar.SelectedInViewShow);
  });
  StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(StatusBar1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { StatusPM->popup(StatusBar1->mapToGlobal(at)); });
}

void TMainForm::CreateToolBar()
{
  TBXToolbar2 = new QToolBar(this);
  TBXToolbar2->setObjectName("TBXToolbar2");
  TBXToolbar2->setMovable(false);
  TBXToolbar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  TBXToolbar2->addAction(InsertPassAction);
  // Goes with the new-entry button, which only a vault has.
  QAction* separator = TBXToolbar2->addSeparator();
  connect(InsertPassAction, &QAction::visibleChanged, separator,
          [this, separator] { separator->setVisible(InsertPassAction->isVisible()); });
  TBXToolbar2->addAction(FileOpenAction);
  TBXToolbar2->addAction(FileSaveAction);
  TBXToolbar2->addAction(FileCloseAction);
  addToolBar(Qt::TopToolBarArea, TBXToolbar2);
}

void TMainForm::CreateTrayIcon()
{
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
  TrayPM->addAction(NewAction(TrayPM, TrayNewEntryText, [this] { InsertPass(); }));
  TrayPM->addSeparator();
  auto* about = NewAction(TrayPM, TrayAboutText, [this] { ShowAbout(this); });
  TrayPM->addAction(about);
  TrayPM->addAction(NewAction(TrayPM, ExitText, [this] { Exit(); }));
  connect(TrayPM, &QMenu::aboutToShow, this, [this, restore, minimize, about] {
    restore->setVisible(FMinimized);
    minimize->setVisible(!FMinimized);
    about->setText(GetLangStr(TrayAboutText).replace("ZELK", Product));
  });
  TrayIcon = new QSystemTrayIcon(AppIcon(), this);
  TrayIcon->setObjectName("TrayIcon");
  TrayIcon->setToolTip(Product);
  TrayIcon->setContextMenu(TrayPM);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
      TrayIconClick();
  });
}

void TMainForm::AppMinimize()
{
  if (FRestoring || FMinimized)
    return;
  LogAdd("AppMinimize");
  Params::MainForm.Maximized = isMaximized();
  if (Params::Options.MinimizeToTray && TrayAvailable)
  {
    if (Connected())
    {
      DBSave();
      DestroyViewForms();
    }
    TrayIcon->show();
    hide();
  }
  FMinimized = true;
  LogAdd("AppMinimize OK");
}

void TMainForm::AppRestore()
{
  if (!FMinimized)
    return;
  LogAdd("AppRestore");
  FRestoring = true;
  FMinimized = false;
  const auto done = qScopeGuard([this] { FRestoring = false; });
  TrayIcon->hide();
  if (Params::MainForm.Maximized)
    showMaximized();
  else
    showNormal();
  if (Connected())
    CreateViewForms();
  raise();
  activateWindow();
  LogAdd("AppRestore OK");
}

void TMainForm::TrayIconClick()
{
  const qint64 now = Clock::CurrentDateTime().toMSecsSinceEpoch();
  if (FLastTrayClickTick != 0 && now - FLastTrayClickTick < TrayClickPauseMs)
    return;
  FLastTrayClickTick = now;
  if (FMinimized)
    AppRestore();
  else
    showMinimized();
}

void TMainForm::LanguageChanged()
{
  SetLangStr(this);
  for (QMenu* menu : {FileMI, FileNewMI, FileImpMI, FileExpMI, ViewMI, ToolsMI, ToolsLangMI, HelpMI})
    menu->setTitle(GetLangStr(-Tag(menu)));
  // The module views and item windows translate themselves on this.
  PostLanguageChanged();
  for (QAction* action : findChildren<QAction*>())
    if (Tag(action) < 0)
      action->setText(GetLangStr(-Tag(action)));
  CenterPan->setText(GetLangStr(NoDatabaseText).replace("\r", "\n"));
  UpdateActions();
}

void TMainForm::UpdatePasswordNotice()
{
  // A vault without a master password is readable by anyone who gets the file: the status bar
  // says so as long as it is open, and the command offers to set one.
  const bool none = Connected() && FDB->Password().isEmpty();
  const int command = none ? SetPasswordText : PasswordText;
  if (Tag(FilePasswordAction) != -command)
  {
    SetTag(FilePasswordAction, -command);
    FilePasswordAction->setText(GetLangStr(command));
  }
  StatusBar1->SetCaption(2, none ? GetLangStr(NoPasswordText) : QString());
  StatusBar1->SetHint(2, none ? GetLangStr(NoPasswordHintText) : QString());
}

void TMainForm::UpdateActions()
{
  const bool connected = Connected();
  FileNewAction->setEnabled(!FOpening);
  FileSaveAction->setEnabled(connected);
  FileCloseAction->setEnabled(connected);
  FileSaveAsAction->setEnabled(connected && ExtractServerName(DatabaseName()).isEmpty());
  FilePasswordAction->setVisible(connected && FDB->UserID() == 1);
  UpdatePasswordNotice();
  InsertPassAction->setEnabled(connected && !FOpening);
  InsertPassAction->setVisible(connected && !FOpening);
  FileImpMI->setEnabled(connected && !FOpening);
  FileExpMI->setEnabled(connected && !FOpening);
  UpdateHistoryMenu();

  ShowPrivateAction->setVisible(false);
  ViewStatusBarAction->setChecked(StatusBar1->isVisible());
  ViewToolBarAction->setChecked(TBXToolbar2->isVisible());
  GridLinesAction->setChecked(Params::Options.ShowGridLines[PasswordsModule]);
  VGridLinesAction->setEnabled(!Params::Passwords.VertEntryMode);
  VGridLinesAction->setChecked(Params::Options.ShowVertGridLines[PasswordsModule]);
  AlternateLinesAction->setChecked(Params::Options.ShowAlternateLines[PasswordsModule]);
  // Tags can be hidden while the entry list shows no header of its own to hide them with.
  const QWidget* header = FActiveForm ? FActiveForm->findChild<QWidget*>("EntryListHeader") : nullptr;
  HideTagsAction->setEnabled(FActiveForm && (!header || header->isHidden()));
  HideTagsAction->setChecked(!FHideTags);
  ViewCustomViewBarAction->setVisible(FActiveForm && FActiveForm->ViewIsCustomized());
  ViewCustomViewBarAction->setChecked(FActiveForm && FActiveForm->CustomBarVisible());
}

void TMainForm::ToggleViewFlag(bool& flag)
{
  if (FActiveForm)
    FActiveForm->SaveData();
  flag = !flag;
  if (FActiveForm)
    FActiveForm->UpdateData();
  UpdateActions();
}

void TMainForm::AddFormMenu(QWidget* form)
{
  ::AddFormMenu(menuBar(), form);
}

void TMainForm::UpdateToolBarMenu()
{
  ::UpdateToolBarMenu(menuBar(), FViewMode);
  UpdateActions();
}

void TMainForm::UpdateShortCuts()
{
  // The program's keys of the whole desktop: showing or hiding it, always; a new entry while a
  // vault is open.
  GlobalHotKeys->UnregisterAll();
  QStringList refused;
  for (const int command : {ShowHideCommand, NewEntryCommand})
  {
    const uint16_t key = Params::GetShortCut(command, true);
    if (key == 0 || (command == NewEntryCommand && !Connected()))
      continue;
    if (!GlobalHotKeys->Register(command, ShortCutToKey(key)))
      refused << ShortCutToKeySequence(key).toString(QKeySequence::NativeText);
  }
  if (!refused.isEmpty())
    LogAdd("Hot keys refused: " + refused.join(", "));
  InsertPassAction->setShortcut(ShortCutToKeySequence(Params::GetShortCut(NewEntryCommand, true)));
  HidePrivateAction->setShortcut(ShortCutToKeySequence(Params::GetShortCut(HidePrivateCommand, true)));
  FocusSearchBoxAction->setShortcut(ShortCutToKeySequence(Params::GetShortCut(FocusSearchCommand, true)));
}

void TMainForm::HotKeyActivated(int command)
{
  if (command == ShowHideCommand && isVisible() && !isMinimized() && isActiveWindow())
  {
    showMinimized();
    return;
  }
  if (isMinimized())
    showNormal();
  show();
  raise();
  activateWindow();
  if (command == NewEntryCommand)
    InsertPass();
}

void TMainForm::UpdateHistoryMenu()
{
  const QStringList& history = Params::Files.RecentFiles;
  for (int i = 0; i < HistoryCount; ++i)
  {
    FileHistory[i]->setVisible(i < history.size());
    FileHistory[i]->setEnabled(!FOpening);
    if (i < history.size())
      FileHistory[i]->setText(QString("&%1 %2").arg(i + 1).arg(history[i]));
  }
}

void TMainForm::UpdateFileName()
{
  const QString name = DatabaseName();
  if (!Connected() || name.isEmpty())
    setWindowTitle(Product);
  else if (!ExtractServerName(name).isEmpty())
    setWindowTitle(FDB->DBParams().filter("user_name=", Qt::CaseInsensitive).value(0).section('=', 1) + " on " + name +
                   " - " + Product);
  else
    setWindowTitle(name + " - " + Product);
}

void TMainForm::ShowControls(bool value)
{
  FCentre->setCurrentWidget(value ? FormPan : CenterPan);
  ViewMI->menuAction()->setVisible(value);
  UpdateActions();
}

void TMainForm::CreateViewForms()
{
  FViewMode = PasswordsModule;
  if (!FActiveForm && OnCreateViewForm)
  {
    TSyncForm* view = OnCreateViewForm(FormPan);
    if (view)
    {
      if (!FormPan->layout())
      {
        auto* layout = new QVBoxLayout(FormPan);
        layout->setContentsMargins(0, 0, 0, 0);
      }
      FormPan->layout()->addWidget(view);
      AddFormMenu(view);
      FActiveForm = view;
      view->show();
      if (!view->FLoading)
        view->UpdateData();
    }
  }
  UpdateToolBarMenu();
}

void TMainForm::DestroyViewForms()
{
  delete FActiveForm.data();
  FActiveForm = nullptr;
  FViewMode = -1;
  FNotices->StatusTextClear();
}

void TMainForm::AppIdle()
{
  if (FInFirstOpen || FDestroyed)
    return;
  if (Data::LastBackupFailed.exchange(false))
    PromptMessageBox(GetLangStr(BackupFailedText), GetLangStr(WarningCaptionText), MB_OK | MB_ICONWARNING);
  if (Connected() && !FOpening && !FClosing)
  {
    if ((Params::Backup.FolderType >= 0 || Params::Backup.OnlineType >= 0) && !IsTempFileName(DatabaseName()))
      FDB->CheckStartBackup(false);
    if (Clock::CurrentDateTime().date() != FLastDate)
    {
      // A new day: views that show dates relative to today show them anew.
      if (FActiveForm)
      {
        FActiveForm->SaveData();
        FActiveForm->UpdateData();
      }
      FLastDate = Clock::CurrentDateTime().date();
    }
  }
  if (FFirstIdlePending)
  {
    FInFirstOpen = true;
    const auto done = qScopeGuard([this] {
      FInFirstOpen = false;
      FFirstIdlePending = false;
    });
    LogAdd("OpenLastDB");
    OpenLastDB();
    LogAdd("OpenLastDB OK");
    // Started with the session and living in the tray: the window stays out of sight.
    if (FStartedByAutorun && Params::Options.MinimizeToTray && TrayAvailable)
      QTimer::singleShot(0, this, [this] { showMinimized(); });
    if (Params::IsFirstRun)
      Params::IsFirstRun = false;
  }
}

void TMainForm::OpenLastDB()
{
  const QString argument = FArguments.value(1);
  const QString ext = Params::ProductInfo[Params::piFileExt];
  if (!argument.isEmpty())
  {
    if (IsZELKURL(argument))
      DBOpen(URLExtactDatabaseName(argument));
    else if (argument.toLower().endsWith(ext))
      DBOpen(QFileInfo(argument).absoluteFilePath());
    else
      DBOpen(Params::Files.OpenFile);
  }
  else if (Params::IsFirstRun)
  {
    const QString test = Params::DataFolder + "test" + ext;
    if (QFileInfo::exists(test))
    {
      DBOpen(test);
      Params::IsFirstRun = false;
    }
    else
      DBNew(test);
  }
  else
    DBOpen(Params::Files.OpenFile);
  CenterPan->setText(GetLangStr(NoDatabaseText).replace("\r", "\n"));
}

bool TMainForm::DBOpen(QString name)
{
  if (name.isEmpty() || FOpening)
    return false;
  FOpening = true;
  const auto done = qScopeGuard([this] {
    FOpening = false;
    UpdateActions();
    if (FCloseAfterOpen)
      QTimer::singleShot(0, this, [this] {
        FCloseAfterOpen = false;
        close();
      });
  });
  LogAdd("DBOpen");
  name = DBFileNames::FullDBName(name);
  if (Connected())
  {
    if (ExtractServerName(name).isEmpty() && DBFileNames::SameLocalFile(name, DatabaseName()))
    {
      PromptMessageBox(GetLangStr(AlreadyOpenText), GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
      return true;
    }
    if (!ItemWindowsCloseQuery() || !TempDBSaved())
      return false;
    DBClose(true);
  }
  if (!FDB->Open(name, QString()))
    return false;

  Params::Files.FileClosed = false;
  HistoryAddFile();
  UpdateFileName();
  FSyncAccounts = std::make_unique<TThreadParamList>(*FDB);
  FDB->AddEventAlert("PASSENTRY", this, [this](const QString&) { FItemsChanged = true; });
  FDB->AddEventAlert("TAGCOLORS", static_cast<const char*>(nullptr) + 1, [this](const QString&) {
    LoadTagsColors(*FDB);
    for (QWidget* window : QApplication::topLevelWidgets())
      window->update();
  });
  FLastDate = Clock::CurrentDateTime().date();
  ShowControls(true);
  LoadTagsColors(*FDB);
  Params::Tags.TagNames = ReadCommaList(LoadParam(*FDB, "Tags"));
  Params::Tags.TagShortcuts.SetText(ReadCommaList(LoadParam(*FDB, "TagsShortcuts")).join(u'\n'));
  Params::Tags.TagShortcutsChanged = false;
  FItemsChanged = true;
  CreateViewForms();
  QCoreApplication::processEvents();
  // Whatever closed the vault meanwhile, the open does not go on with a closed one.
  if (!Connected())
    return false;
  TDBEvents::DoEvent(dbeAfterOpen);
  DBStartThreads(true);
  UpdateShortCuts();
  UpdateTagShortcuts();
  StatusBar1->Arrange();
  LogAdd("DBOpen OK");
  return true;
}

void TMainForm::DBStartThreads(bool runStartup)
{
  ThreadsInit(*FDB, runStartup);
  TDBEvents::DoEvent(dbeStartThreads);
}

void TMainForm::DBStopThreads()
{
  TDBEvents::DoEvent(dbeStopThreads);
  // Running sync threads are waited for in their window, which closes itself once they end
  // (or the user stops them); the message loop goes on meanwhile.
  if (IsThreadsRun())
    if (TThreadsStatForm* threads = TThreadsStatForm::Instance())
    {
      threads->hide();
      threads->Terminating = true;
      if (!isVisible())
        threads->setWindowState(threads->windowState() | Qt::WindowMinimized);
      threads->ShowModalWait();
      threads->Terminating = false;
    }
  if (FDB->BackupRunning())
    FDB->WaitForBackup();
  ThreadsDone();
}

void TMainForm::DBClose(bool force)
{
  if (!Connected() || (!force && (FOpening || FClosing)))
    return;
  const bool wasClosing = FClosing;
  FClosing = true;
  const auto done = qScopeGuard([this, wasClosing] {
    FClosing = wasClosing;
    // A new entry needs an open vault.
    GlobalHotKeys->Unregister(NewEntryCommand);
    UpdateActions();
  });
  LogAdd("DBClose");
  FNotices->StatusTextClear();
  TDBEvents::DoEvent(dbeBeforeClose);
  // A save that fails does not keep the vault open: it is closed all the same, then the
  // failure is shown.
  QString saveError;
  try
  {
    DBSave();
  }
  catch (const Exception& e)
  {
    saveError = e.Message();
    LogAdd(saveError);
  }
  DestroyViewForms();
  UpdateToolBarMenu();
  ShowControls(false);
  ThreadsOnProgramExit();
  DBStopThreads();
  // Neither leftovers of unfinished profiles nor versions past the limits outlive the session;
  // a failure here must not keep the vault open.
  try
  {
    FDB->ExecWriteSQL(1, "delete from ThreadView where SyncType=0", false);
    DeleteItemsHistory(*FDB, Params::Options.PrevVersionsDays, Params::Options.PrevVersionsSteps);
  }
  catch (const Exception& e)
  {
    LogAdd(e.Message());
  }
  FSyncAccounts.reset();
  FDB->Close();
  Params::Files.FileClosed = true;
  StatusBar1->SetCaption(1, QString());
  StatusBar1->SetCaption(2, QString());
  StatusBar1->Arrange();
  PasswordsFree();
  // New items of the next vault start with the access everybody has.
  Access::DefReadAccess = -1;
  Access::DefStatusReadOnly = false;
  TDBEvents::DoEvent(dbeAfterClose);
  Params::SaveParam();
  UpdateFileName();
  LogAdd("DBClose OK");
  if (!saveError.isEmpty() && !FSessionEnding)
    PromptMessageBox(saveError, GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
}

void TMainForm::DBSave()
{
  LogAdd("DBSave");
  if (!Connected())
    return;
  const QString name = DatabaseName();
  if (ExtractServerName(name).isEmpty() && !QFileInfo::exists(name))
  {
    PromptMessageBox(GetLangStr(FileVanishedText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  if (FActiveForm)
    FActiveForm->SaveData();
  StoreParam(*FDB, "Tags", StringsToCommaTextQuoted(Params::Tags.TagNames));
  StoreTagsColors(*FDB);
  if (Params::Tags.TagShortcutsChanged)
    StoreParam(*FDB, "TagsShortcuts",
               StringsToCommaTextQuoted(Params::Tags.TagShortcuts.Text().split(u'\n', Qt::SkipEmptyParts)));
  LogAdd("DBSave OK");
}

void TMainForm::DBNew(const QString& fileName)
{
  const QString name = fileName.isEmpty() ? DBFileNames::NewTempDBName() : fileName;
  FDB->CreateDatabase(GetIBFileName(name));
  DBOpen(name);
  Access::DefReadAccess = -1;
  Access::DefStatusReadOnly = false;
  Params::Files.FileNew = true;
}

bool TMainForm::TempDBSaved()
{
  if (!Connected() || !Params::Files.FileNew || !IsTempFileName(DatabaseName()))
    return true;
  switch (PromptMessageBox(GetLangStr(SaveTempText), GetLangStr(QuestionCaption), MB_YESNOCANCEL | MB_ICONQUESTION))
  {
  case IDYES: return DBSaveAs();
  case IDNO:
  {
    const QString name = DatabaseName();
    DBClose(false);
    QFile::remove(name);
    return true;
  }
  default: return false;
  }
}

bool TMainForm::DBSaveAs()
{
  if (!Connected())
    return false;
  const QString current = DatabaseName();
  QString target;
  if (OnChooseSaveName)
    target = OnChooseSaveName(current);
  else
  {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(Params::ProductInfo[Params::piFileExt].mid(1));
    dialog.setNameFilter("*" + Params::ProductInfo[Params::piFileExt]);
    dialog.selectFile(current);
    if (dialog.exec() == QDialog::Accepted)
      target = dialog.selectedFiles().value(0);
  }
  if (target.isEmpty())
    return false;
  if (target.startsWith(QLatin1String("\\\\")))
  {
    PromptMessageBox(GetLangStr(NetworkShareText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  target = QFileInfo(target).absoluteFilePath();
  if (target == current)
  {
    Params::Files.FileNew = false;
    return true;
  }
  // Copying onto the open file (by another name) or onto a vault in use would destroy it.
  if (DBFileNames::SameLocalFile(target, current))
  {
    PromptMessageBox(GetLangStr(SaveOverItselfText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return false;
  }
  if (DBFileNames::IsFileInUse(target))
  {
    PromptMessageBox(FormatText(GetLangStr(TargetInUseText), {target}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return false;
  }
  Params::Files.FileNew = false;
  DBStopThreads();
  DBSave();
  FDB->CloseDataBase();
  try
  {
    {
      // The copy replaces an existing file only once it is complete.
      QFile source(current);
      QSaveFile copy(target);
      if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly))
        throw Exception(source.isOpen() ? copy.errorString() : source.errorString());
      copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      QByteArray buffer;
      while (!(buffer = source.read(1 << 20)).isEmpty())
        if (copy.write(buffer) != buffer.size())
          throw Exception(copy.errorString());
      if (source.error() != QFileDevice::NoError)
        throw Exception(source.errorString());
      if (!copy.commit())
        throw Exception(copy.errorString());
    }
    if (IsTempFileName(current))
      QFile::remove(current);
    Params::Files.LastDir = IncludeTrailingPathDelimiter(QFileInfo(target).absolutePath());
    FDB->DB().DatabaseName = GetIBFileName(target);
    FDB->OpenDataBase();
  }
  catch (...)
  {
    if (!FDB->Connected())
      FDB->OpenDataBase();
    DBStartThreads(false);
    throw;
  }
  DBStartThreads(false);
  UpdateFileName();
  HistoryAddFile();
  return true;
}

void TMainForm::DBReopen()
{
  if (!ItemWindowsCloseQuery())
    return;
  const QString name = DatabaseName();
  DBClose(false);
  QCoreApplication::processEvents();
  DBOpen(name);
}

bool TMainForm::DBCheckPassword(bool toEdit, QString* entered)
{
  if (FDB->Password().isEmpty())
    return true;
  QString password;
  const bool asked = toEdit ? InputPassword(this, GetLangStr(PasswordPromptText), password,
                                            GetLangStr(PasswordCaptionText), 0, false, QString())
                            : InputPassword(password, QString());
  if (!asked)
    return false;
  const bool matches = FDB->PasswordMatches(password);
  const bool typed = !password.isEmpty();
  if (matches && entered)
    *entered = password;
  MasterKey::WipeText(password);
  if (matches)
    return true;
  if (typed)
    PromptMessageBox(GetLangStr(WrongPasswordText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  return false;
}

QStringList TMainForm::AttachedUsers()
{
  // The monitoring tables show one picture per transaction: a transaction of its own sees now.
  TFbTransaction transaction(&FDB->DB());
  transaction.Params = QStringList{"read", "read_committed", "rec_version"};
  transaction.StartTransaction();
  TFbSQL sql(&FDB->DB(), &transaction);
  sql.SetSQL("select distinct trim(mon$user) from mon$attachments where mon$attachment_id<>current_connection "
             "and coalesce(mon$system_flag,0)=0 and mon$user<>current_user");
  sql.ExecQuery();
  QStringList users;
  for (; !sql.Eof(); sql.Next())
    users << sql.Fields(0).AsString();
  sql.Close();
  transaction.Commit();
  return users;
}

void TMainForm::FilePassword(bool fromAction)
{
  // The connection keeps no password, only its key: the dialog starts with the one just typed.
  QString password;
  if (!Connected() || !DBCheckPassword(true, &password))
    return;
  int cryptoAlg = FDB->CryptoAlg();
  // A vault whose password is of the legacy form is offered the hardened one.
  const bool offerHardening = FDB->KeyForm() == kfLegacy && !FDB->Password().isEmpty();
  bool harden = !Params::Security.CompatibleVaults;
  const auto wipe = qScopeGuard([&password] { MasterKey::WipeText(password); });
  if (!NewPassword(password, cryptoAlg, !fromAction, this, offerHardening ? &harden : nullptr))
    return;
  const TKeyForm form = offerHardening ? (harden ? kfHardened : kfLegacy) : FDB->DefaultKeyForm();
  DBStopThreads();
  const auto restart = qScopeGuard([this] { DBStartThreads(false); });
  const QStringList users = AttachedUsers();
  if (!users.isEmpty())
  {
    PromptMessageBox(FormatText(GetLangStr(UsersAttachedText), {users.join(", ")}), GetLangStr(ErrorCaptionText),
                     MB_OK | MB_ICONERROR);
    return;
  }
  try
  {
    FDB->ChangePassword(password, cryptoAlg, form);
  }
  catch (const Exception& e)
  {
    // A refusal (other connections, a password the code page cannot hold) changed nothing.
    PromptMessageBox(e.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
  }
  UpdatePasswordNotice();
}

void TMainForm::HistoryAddFile()
{
  const QString name = DatabaseName();
  const QString shortName = DBFileNames::ShortDBName(name);
  Params::Files.OpenFile = shortName;
  if (!IsTempFileName(name))
  {
    QStringList& history = Params::Files.RecentFiles;
    if (history.value(0) == shortName)
      return;
    history.removeAll(shortName);
    history.prepend(shortName);
    while (history.size() > HistoryCount)
      history.removeLast();
  }
  Params::SaveParam();
  UpdateHistoryMenu();
}

void TMainForm::HistoryOpen(int index)
{
  const QString entry = Params::Files.RecentFiles.value(index);
  if (entry.isEmpty())
    return;
  const QString full = DBFileNames::FullDBName(entry);
  if (!ExtractServerName(full).isEmpty() || QFileInfo::exists(full))
    DBOpen(full);
  else if (PromptMessageBox(FormatText(GetLangStr(MissingHistoryText), {full}), GetLangStr(WarningCaptionText),
                            MB_YESNO | MB_ICONWARNING) == IDYES)
  {
    Params::Files.RecentFiles.removeAll(entry);
    UpdateHistoryMenu();
  }
}

void TMainForm::FileNew()
{
  if (!ItemWindowsCloseQuery() || !TempDBSaved())
    return;
  if (Connected())
  {
    if (PromptMessageBox(GetLangStr(ConfirmNewText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    DBClose(false);
  }
  DBNew(QString());
}

void TMainForm::FileOpen()
{
  QString name;
  if (OnChooseOpenName)
    name = OnChooseOpenName();
  else
    name = QFileDialog::getOpenFileName(this, QString(), Params::Files.LastDir,
                                        "*" + Params::ProductInfo[Params::piFileExt]);
  if (name.isEmpty())
    return;
  Params::Files.LastDir = IncludeTrailingPathDelimiter(QFileInfo(name).absolutePath());
  DBOpen(name);
}

void TMainForm::FileSave()
{
  if (IsTempFileName(DatabaseName()))
    DBSaveAs();
  else
    DBSave();
}

void TMainForm::FileClose()
{
  if ((!FActiveForm || !FActiveForm->FLoading) && ItemWindowsCloseQuery() && TempDBSaved())
    DBClose(false);
}

bool TMainForm::HandOff(const QString& text)
{
  const QString lower = text.toLower();
  if (lower.contains(QLatin1String("/jumplist")))
  {
    if (!Connected())
      return false;
    if (lower.contains(QLatin1String("newpassword")))
      QTimer::singleShot(0, this, &TMainForm::InsertPass);
    return true;
  }
  if (IsZELKURL(text))
  {
    if (!Connected() || !IsURLInDB(text, *FDB))
      return false;
    QTimer::singleShot(0, this, [this] {
      // The item's editor comes with the passwords view; until then the window comes forward.
      showNormal();
      raise();
      activateWindow();
    });
    return true;
  }
  // A plain start, or a vault file opened from the desktop, while this instance runs.
  if (!text.isEmpty() && !lower.endsWith(Params::ProductInfo[Params::piFileExt]))
    return false;
  QTimer::singleShot(0, this, [this, text] {
    showNormal();
    raise();
    activateWindow();
    if (!text.isEmpty())
      DBOpen(QFileInfo(text).absoluteFilePath());
  });
  return true;
}

void TMainForm::InsertPass()
{
  if (!Connected() || FOpening || !isEnabled())
    return;
  LogAdd("InsertPass");
  EditItem(itPassEntry, false, FActiveForm ? FActiveForm->GetUndoStack() : nullptr, QString(), 0);
}

void TMainForm::AddItemWindow(QWidget* form, int64_t itemId)
{
  FItemWindows->Add(form, itemId);
}

void TMainForm::DeleteItemWindow(QWidget* form)
{
  FItemWindows->Delete(form);
}

QWidget* TMainForm::FindItemWindow(int64_t itemId) const
{
  return FItemWindows->Find(itemId);
}

bool TMainForm::ItemWindowsCloseQuery()
{
  return FItemWindows->CloseQuery();
}

bool TMainForm::ItemAllowed(int itemType, int64_t itemId)
{
  if (itemId != 0 && Connected() && Params::HidePrivateOf(TItemType(itemType)) &&
      GetItemStatus(*FDB, itemId) == isPrivate)
  {
    PromptMessageBox(GetLangStr(PrivateItemText), GetLangStr(InformationCaption), MB_OK | MB_ICONINFORMATION);
    return false;
  }
  return Connected() && (itemType == itPassEntry || itemType == itPassGroup) &&
         Params::IsItemEnabled(TItemType(itemType));
}

void TMainForm::EditItem(int itemType, bool deleted, TUndoStack* undoStack, const QString&, int64_t itemId)
{
  if (itemType == -1)
    itemType = GetItemType(itemId) & 0x7F;
  if (!ItemAllowed(itemType, itemId))
    return;
  if (FActiveForm)
    FActiveForm->SaveData();
  bool confirmed = false;
  if (itemType == itPassEntry)
  {
    if (OnEditPassEntry)
      OnEditPassEntry(undoStack, deleted, itemId, false);
  }
  else
    EditPassGroup(deleted, itemId, false, confirmed);
}

bool TMainForm::EditItemModal(int itemType, bool deleted, const QString&, int64_t itemId)
{
  if (itemType == -1)
    itemType = GetItemType(itemId) & 0x7F;
  if (!ItemAllowed(itemType, itemId))
    return false;
  if (FActiveForm)
    FActiveForm->SaveData();
  bool confirmed = false;
  if (itemType == itPassEntry)
    confirmed = OnEditPassEntry && OnEditPassEntry(nullptr, deleted, itemId, true);
  else
    EditPassGroup(deleted, itemId, true, confirmed);
  return confirmed;
}

void TMainForm::EditPassGroup(bool deleted, int64_t itemId, bool modal, bool& confirmed)
{
  TPassGroupList groups(*FDB, deleted);
  if (itemId != 0)
    groups.Load(QString::number(itemId));
  TPassGroup* group = groups.Count() > 0 ? groups.Items(0) : nullptr;
  const bool isNew = itemId == 0;
  if (!group)
  {
    group = groups.AddNew();
    if (isNew)
      group->Store(false);
    else if (modal)
      group->SetidItem(itemId);  // edited under the id asked for, stored only on OK
    else
      return;
  }
  confirmed = OnEditPassGroup && OnEditPassGroup(*group);
  // A new group the user did not want leaves nothing behind.
  if (!confirmed && isNew)
    groups.DeleteItem(group, false, nullptr, false);
}

void TMainForm::EditItems(const QString& ids, int itemType, TUndoStack* undoStack)
{
  for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
    EditItem(itemType, false, undoStack, QString(), id.trimmed().toLongLong());
}

void TMainForm::SelectRecord(int, const QString& params, int64_t itemId)
{
  if (FMinimized)
    AppRestore();
  if (FActiveForm)
    FActiveForm->SelectRecord(params, itemId);
}

int64_t TMainForm::GetSelected(int itemType) const
{
  if (!FActiveForm)
    return 0;
  for (const QString& id : FActiveForm->GetSelection(false).split(u',', Qt::SkipEmptyParts))
  {
    const int64_t value = id.trimmed().toLongLong();
    if (value != 0 && (GetItemType(value) & 0x7F) == itemType)
      return value;
  }
  return 0;
}

void TMainForm::ToolsOptions(const QString& page)
{
  if (FActiveForm)
    FActiveForm->SaveData();
  bool reopen = false;
  if (!OnRunOptions || !OnRunOptions(page, reopen))
    return;
  QCoreApplication::processEvents();
  Params::SaveParam();
  FAutoSaveTimer->stop();
  if (Params::Options.AutoSaveTime > 0)
    FAutoSaveTimer->start(Params::Options.AutoSaveTime * 60000);
  UpdateShortCuts();
  FontSizeChanged();
  if (!Connected())
    return;
  if (reopen)
    DBReopen();
  else
  {
    if (FActiveForm)
      FActiveForm->UpdateData();
    LanguageChanged();
  }
}

void TMainForm::UpdateTagShortcuts()
{
  TNameValueList remaining = Params::Tags.TagShortcuts;
  remaining.OnChange = nullptr;  // working on a copy changes nothing stored
  const QList<QAction*> actions = TagsAL->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
  for (auto it = actions.crbegin(); it != actions.crend(); ++it)
  {
    QAction* action = *it;
    const int index = remaining.IndexOfName(action->text());
    if (index < 0)
    {
      delete action;
      continue;
    }
    action->setShortcut(ShortCutToKeySequence(remaining.ValueAt(index).toUShort()));
    remaining.Delete(index);
  }
  for (int i = 0; i < remaining.Count(); ++i)
  {
    auto* action = new QAction(remaining.Name(i), TagsAL);
    action->setShortcut(ShortCutToKeySequence(remaining.ValueAt(i).toUShort()));
    // Item windows are windows of their own: the shortcut must reach them too.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [this, action] { TagActionExecute(action->text()); });
    addAction(action);
  }
}

void TMainForm::TagActionExecute(const QString& tagName)
{
  QWidget* active = QApplication::activeWindow();
  if (active == this)
  {
    if (FActiveForm)
      FActiveForm->AddTag(tagName);
  }
  else if (auto* itemWindow = qobject_cast<TAppWindowForm*>(active))
    itemWindow->AddTag(tagName);
}

void TMainForm::ThemeChanged()
{
  QCoreApplication::processEvents();
  if (QWidget* focus = focusWidget())
    focus->clearFocus();
  if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
    ApplyTheme(*application, Params::IsZELKDarkTheme());
  if (FActiveForm)
    FActiveForm->UpdateColors();
  for (QWidget* window : FItemWindows->Windows())
    if (auto* itemWindow = qobject_cast<TAppWindowForm*>(window))
      itemWindow->UpdateColors();
}

void TMainForm::FontSizeChanged()
{
  QFont font = this->font();
  font.setPointSize(Params::MainForm.FontSize);
  SetRowHeights(ComputeRowHeights(TextHeight(font, "0"), Params::MainForm.FontSize, logicalDpiY()));
}

void TMainForm::StatusbarText(const QString& text, uint32_t threadId, bool ofMail)
{
  FNotices->StatusbarText(text, threadId, ofMail);
}

void TMainForm::ShowAccountError(int item)
{
  FNotices->ShowAccountError(item);
}

void TMainForm::StartClearCBTimer()
{
  FNotices->StartClearCBTimer();
}

void TMainForm::AutoSaveTimerTimer()
{
  if (Params::Options.AutoSaveTime <= 0 || !Connected() || FOpening || FClosing || FDB->InTransaction(1))
    return;
  if (FActiveForm && FActiveForm->FLoading)
    return;
  DBSave();
}

void TMainForm::Exit()
{
  FExitRequested = true;
  close();
}

void TMainForm::EndSession()
{
  LogAdd("EndSession");
  FSessionEnding = true;
  FExitRequested = true;
  // Nobody is there to answer: questions take their cautious answer, failures go to the log
  // and the error report.
  SetPrompt(nullptr);
  ExceptionReport::ProgramEnding = true;
  CloseForSessionEnd(0);
}

void TMainForm::CloseForSessionEnd(int attempt)
{
  // A dialog waiting for the user is cancelled. Its owner stays busy until the dialog's own
  // loop has ended, and an open under way ends first: the close is tried again meanwhile.
  QWidget* cancelled = nullptr;
  while (QWidget* modal = QApplication::activeModalWidget())
  {
    if (modal == cancelled)
      break;
    cancelled = modal;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  }
  if (FDestroyed || close())
    return;
  constexpr int Attempts = 100, Interval = 50;
  if (attempt < Attempts)
    QTimer::singleShot(Interval, this, [this, attempt] { CloseForSessionEnd(attempt + 1); });
  else
  {
    // Something keeps refusing (an item window that cannot save): the program ends all the same.
    LogAdd("EndSession: the window refused to close");
    FormDestroy();
    QCoreApplication::quit();
  }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
  if (FDestroyed)
  {
    event->accept();
    return;
  }
  // A close in the middle of an open (from its password prompt, or the session ending while
  // the open lets events through) waits until the open has ended.
  if (FOpening)
  {
    event->ignore();
    FCloseAfterOpen = true;
    return;
  }
  if ((FActiveForm && FActiveForm->FLoading) || !ItemWindowsCloseQuery())
  {
    event->ignore();
    FExitRequested = false;
    return;
  }
  if (Params::Options.MinimizeOnClose && !FExitRequested)
  {
    event->ignore();
    showMinimized();
    return;
  }
  if (!FSessionEnding && !TempDBSaved())
  {
    event->ignore();
    FExitRequested = false;
    return;
  }
  FormDestroy();
  event->accept();
  // A dialog still being taken down (answered with Cancel by the session's end) must not keep
  // the program alive without its main window.
  if (FSessionEnding)
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TMainForm::changeEvent(QEvent* event)
{
  if (event->type() == LanguageChangedEvent)
    LanguageChanged();
  else if (event->type() == QEvent::WindowStateChange && !FRestoring)
  {
    // After the state change has finished: showMinimized shows the window again once its
    // state is set.
    if (isMinimized())
      QTimer::singleShot(0, this, [this] {
        if (isMinimized())
          AppMinimize();
      });
    else if (FMinimized)
    {
      // Restored from the task bar rather than from the tray.
      FMinimized = false;
      TrayIcon->hide();
    }
  }
  QMainWindow::changeEvent(event);
}

bool TMainForm::event(QEvent* event)
{
  if (event->type() == ThemeChangedEvent)
  {
    ThemeChanged();
    return true;
  }
  return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == CenterPan && event->type() == QEvent::MouseButtonDblClick)
  {
    FileOpen();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormDestroy()
{
  if (FDestroyed)
    return;
  FDestroyed = true;
  LogAdd("FormDestroy");
  FIdleTimer->stop();
  if (!isMinimized())
    Params::MainForm.Maximized = isMaximized();
  if (!isMaximized() && !isMinimized())
  {
    const QRect bounds = geometry();
    Params::MainForm.Bounds = TRect{bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1};
  }
  Params::Files.OpenFile = DBFileNames::ShortDBName(DatabaseName());
  DBClose(true);
  FNotices->FinishCountdown();
  LogAdd("FormDestroy OK");
}
