#include "app/shell/MainForm.h"

#include "app/shell/AppIcon.h"
#include "app/shell/DBFileNames.h"
#include "app/shell/DateTimeKeys.h"
#include "controls/DateTimeDialog.h"
#include "platform/desktop/GlobalHotKeys.h"
#include "app/shell/ExceptionDialog.h"
#include "app/shell/ItemWindows.h"
#include "app/shell/LanguagesDialog.h"
#include "app/shell/MainStatusBar.h"
#include "app/shell/MenuMerge.h"
#include "app/shell/Module.h"
#include "app/shell/ModuleRegistry.h"
#include "app/shell/StatusNotices.h"
#include "app/shell/Theme.h"
#include "foundation/core/Clock.h"
#include "foundation/core/ItemID.h"
#include "foundation/core/FileUtils.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "services/sendmail/MeetingInvites.h"
#include "services/oauth/SchemeRedirect.h"
#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/TextMetrics.h"
#include "foundation/ui/AppWindowForm.h"
#include "foundation/ui/ContextMenuKey.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/ItemEditors.h"
#include "foundation/ui/MainForm.h"
#include "foundation/ui/RowHeights.h"
#include "foundation/ui/WindowFunctions.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/ThreadParam.h"
#include "model/types/DeletedItem.h"
#include "platform/firebird/FbClient.h"
#include "platform/firebird/FbSQL.h"
#include "platform/firebird/FbTransaction.h"
#include "relations/tags/TagExplorerForm.h"
#include "sync/threads/SyncThreadList.h"
#include "sync/ui/ThreadsStatForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QLocale>
#include <QTimer>
#include <QUrl>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
constexpr int PasswordText = /*lang*/ 106;
constexpr int NoPasswordText = /*lang*/ 2102;
constexpr int SetPasswordText = /*lang*/ 2103;
constexpr int NoPasswordHintText = /*lang*/ 2104;
constexpr int PrivateItemText = /*lang*/ 2610;
constexpr int InformationCaption = /*lang*/ 83;
constexpr int NoDatabaseText = /*lang*/ 2603;
constexpr int BackupFailedText = /*lang*/ 2616;
constexpr int TrayClickPauseMs = 2000;
}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
  : QMainWindow(parent), FArguments(arguments), FDB(std::make_unique<TDatabase>()),
    FModules(std::make_unique<TModuleRegistry>(this))
{
  setObjectName("MainForm");
  FModules->OnSwitch = [this](int module) { SetViewMode(module); };
  setWindowIcon(AppIcon());
  SetApplicationMainForm(this);
  // A kind opens in an editor when a module edits it and this edition offers it.
  SetCanEditItemType([this](int itemType) { return ModuleOf(itemType) && Params::IsItemEnabled(TItemType(itemType)); });
  SetEditItemModal([this](int itemType, int64_t itemId) { return EditItemModal(itemType, false, QString(), itemId); });
  SetOpenItem([this](int64_t itemId) {
    EditItem(-1, false, FActiveForm ? FActiveForm->GetUndoStack() : nullptr, QString(), itemId);
  });
  SetGoToItem([this](int64_t itemId) {
    SelectRecord(Params::ItemTypeModule[GetItemType(itemId) & 0x7F], QString(), itemId);
    activateWindow();
    raise();
  });
  // The tag explorer asks for the vault password before it opens while a module hides private
  // items.
  TTagExplorerForm::CheckPassword = [this] { return DBCheckPassword(false); };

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
  // The formats belong to the open vault; with none open the defaults serve and nothing is kept.
  DateTimeKeys->OnSelectText = [this](QWidget* owner, bool showDialog) {
    return SelectDateTimeStr(owner, showDialog, FDB && FDB->Connected() ? FDB.get() : nullptr);
  };
  qApp->installEventFilter(DateTimeKeys);
  qApp->installEventFilter(new TContextMenuKey(this));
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
  SetThreadsViewFactory(nullptr);
  if (ApplicationMainForm() == this)
  {
    SetApplicationMainForm(nullptr);
    SetCanEditItemType(nullptr);
    SetEditItemModal(nullptr);
    SetOpenItem(nullptr);
    SetGoToItem(nullptr);
  }
}

QString TMainForm::ProductName()
{
  return Params::ProductInfo[Params::piProductName];
}

bool TMainForm::Connected() const
{
  return FDB && FDB->Connected();
}

QString TMainForm::DatabaseName() const
{
  return FDB ? FDB->DatabaseName() : QString();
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
  if (FTrayNewsCount == 0)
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
  if (FTrayNewsCount > 0 && FTrayNewsOpen)
  {
    AppRestore();
    if (isMinimized())
      showNormal();
    raise();
    activateWindow();
    if (Connected() && FViewMode != FTrayNewsModule)
      SetViewMode(FTrayNewsModule);
    if (Connected() && FViewMode == FTrayNewsModule)
      FTrayNewsOpen();
  }
  else if (FMinimized)
    AppRestore();
  else
    showMinimized();
}

void TMainForm::SetTrayNews(int module, int count, const QString& hint, std::function<void()> open)
{
  FTrayNewsModule = module;
  FTrayNewsCount = std::max(count, 0);
  FTrayNewsOpen = FTrayNewsCount > 0 ? std::move(open) : nullptr;
  TrayIcon->setIcon(AppIconWithCount(FTrayNewsCount));
  TrayIcon->setToolTip(FTrayNewsCount > 0 && !hint.isEmpty() ? ProductName() + u'\n' + hint : ProductName());
  if (FTrayNewsCount > 0 && TrayAvailable)
    TrayIcon->show();
  else if (!FMinimized || !isHidden())
    TrayIcon->hide();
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
  FileCompactAction->setEnabled(connected && !FOpening);
  UpdatePasswordNotice();
  for (const TNewItemCommand& command : FNewItemCommands)
  {
    const bool offered = connected && !FOpening && (command.Module < 0 || Params::IsModuleEnabled(command.Module));
    command.Action->setEnabled(offered);
    command.Action->setVisible(offered);
  }
  FNewItemsToolEnd->setVisible(connected && !FOpening && !FNewItemCommands.empty());
  for (const int module : FModules->Registered())
    if (QAction* action = FModules->SwitchAction(module))
      action->setChecked(module == FViewMode);
  FileImpMI->setEnabled(connected && !FOpening);
  FileExpMI->setEnabled(connected && !FOpening);
  UpdateHistoryMenu();

  ShowPrivateAction->setVisible(false);
  ViewStatusBarAction->setChecked(StatusBar1->isVisible());
  ViewToolBarAction->setChecked(TBXToolbar2->isVisible());
  // The list commands act on the module on screen, as far as its view has such lines.
  const IModule* shown = FModules->Find(FViewMode);
  for (QAction* action : {GridLinesAction, VGridLinesAction, AlternateLinesAction})
    action->setEnabled(shown);
  GridLinesAction->setChecked(shown && Params::Options.ShowGridLines[FViewMode]);
  VGridLinesAction->setEnabled(shown && shown->HasVertGridLines());
  VGridLinesAction->setChecked(shown && Params::Options.ShowVertGridLines[FViewMode]);
  AlternateLinesAction->setChecked(shown && Params::Options.ShowAlternateLines[FViewMode]);
  // Tags can be hidden while the entry list shows no header of its own to hide them with.
  const QWidget* header = FActiveForm ? FActiveForm->findChild<QWidget*>("EntryListHeader") : nullptr;
  HideTagsAction->setEnabled(FActiveForm && (!header || header->isHidden()));
  HideTagsAction->setChecked(!FHideTags);
  ViewCustomViewBarAction->setVisible(FActiveForm && FActiveForm->ViewIsCustomized());
  ViewCustomViewBarAction->setChecked(FActiveForm && FActiveForm->CustomBarVisible());
}

void TMainForm::ToggleModuleFlag(std::array<bool, 8>& flags)
{
  if (FViewMode >= 0 && FViewMode < int(flags.size()))
    ToggleViewFlag(flags[FViewMode]);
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
  // The program's keys of the whole desktop: showing or hiding it, always; the modules' new items
  // while a vault is open.
  GlobalHotKeys->UnregisterAll();
  std::vector<int> commands{ShowHideCommand};
  if (Connected())
    for (const TNewItemCommand& command : FNewItemCommands)
      commands.push_back(command.ShortCut);
  QStringList refused;
  for (const int command : commands)
  {
    const uint16_t key = Params::GetShortCut(command, true);
    if (key != 0 && !GlobalHotKeys->Register(command, ShortCutToKey(key)))
      refused << ShortCutToKeySequence(key).toString(QKeySequence::NativeText);
  }
  if (!refused.isEmpty())
    LogAdd("Hot keys refused: " + refused.join(", "));
  for (const TNewItemCommand& command : FNewItemCommands)
    command.Action->setShortcut(ShortCutToKeySequence(Params::GetShortCut(command.ShortCut, true)));
  HidePrivateAction->setShortcut(ShortCutToKeySequence(Params::GetShortCut(HidePrivateCommand, true)));
  UpdateFindKeys();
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
  for (const TNewItemCommand& newItem : FNewItemCommands)
    if (newItem.ShortCut == command)
      newItem.Action->trigger();
}

void TMainForm::ShowControls(bool value)
{
  FCentre->setCurrentWidget(value ? FormPan : CenterPan);
  ViewMI->menuAction()->setVisible(value);
  UpdateActions();
}

void TMainForm::CreateViewForms()
{
  // The module the vault showed last, when the settings still offer it.
  SetViewMode(FModules->Choose(StoredViewMode()));
  UpdateModuleSwitcher();
  UpdateToolBarMenu();
}

int TMainForm::StoredViewMode()
{
  if (!Connected())
    return -1;
  try
  {
    return FDB->ReadFieldAsInteger("select ViewMode from ParamView");
  }
  catch (const Exception& error)
  {
    LogAdd("ViewMode not read: " + error.Message());
    return -1;
  }
}

void TMainForm::SetViewMode(int module)
{
  IModule* chosen = FModules->Find(module);
  if (!Connected() || !chosen || !Params::IsModuleEnabled(module))
    return;
  if ((module == FViewMode && FActiveForm) || FSetViewMode)
    return;
  FSetViewMode = true;
  const auto switching = qScopeGuard([this] { FSetViewMode = false; });
  LogAdd(QStringLiteral("SetViewMode %1").arg(module));
  if (FActiveForm)
    FActiveForm->SaveData();
  QPointer<TSyncForm>& view = FViews[module];
  if (!view)
  {
    view = chosen->CreateView(FormPan);
    if (view)
    {
      if (!FormPan->layout())
      {
        auto* layout = new QVBoxLayout(FormPan);
        layout->setContentsMargins(0, 0, 0, 0);
      }
      FormPan->layout()->addWidget(view);
      // The view's top bar joins the module tool bar, where it shows while the view does.
      if (auto* bar = view->findChild<QWidget*>("TopPan", Qt::FindDirectChildrenOnly))
      {
        bar->setParent(nullptr);
        FViewBars[module] = bar;
        FViewBarActions[module] = TBXToolbar2->addWidget(bar);
        bar->show();
      }
      AddFormMenu(view);
    }
  }
  if (FActiveForm && FActiveForm != view)
  {
    FActiveForm->hide();
    // The counts of the view that goes; the one that comes gives its own.
    StatusBar1->SetCaption(1, QString());
  }
  const bool switched = FViewMode != module && FViewMode >= 0;
  FViewMode = module;
  FActiveForm = view;
  if (view)
  {
    view->show();
    if (!view->FLoading)
      view->UpdateData();
  }
  if (switched)
  {
    // Remembered for the vault's next opening; a vault this user may not write keeps the old one.
    try
    {
      FDB->ExecWriteSQL(1, "update ParamView set ViewMode=:P0", module, false);
    }
    catch (const Exception& error)
    {
      LogAdd("ViewMode not stored: " + error.Message());
    }
  }
  for (const auto& [owner, action] : FViewBarActions)
    action->setVisible(owner == module);
  // A switch from elsewhere (an item link, a related item) ticks the module on screen too.
  if (QAction* switcher = FModules->SwitchAction(module))
    switcher->setChecked(true);
  UpdateToolBarMenu();
  LogAdd("SetViewMode OK");
}

void TMainForm::UpdateModuleSwitcher()
{
  FModules->UpdateSwitcher(ViewMI, FSwitcherEnd, FViewMode);
  FSwitcherEnd->setVisible(FModules->SwitchAction(FViewMode) != nullptr);
}

void TMainForm::DestroyViewForms()
{
  FActiveForm = nullptr;
  for (auto& [module, action] : FViewBarActions)
    delete action;
  FViewBarActions.clear();
  for (auto& [module, bar] : FViewBars)
    delete bar.data();
  FViewBars.clear();
  for (auto& [module, view] : FViews)
    delete view.data();
  FViews.clear();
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

bool TMainForm::HandOff(const QString& text)
{
  // A browser sign-in's redirect to the program's scheme goes to the sign-in waiting for it.
  if (SchemeRedirect::Deliver(text))
    return true;
  const QString lower = text.toLower();
  if (lower.contains(QLatin1String("/jumplist")))
  {
    if (!Connected())
      return false;
    for (const TNewItemCommand& command : FNewItemCommands)
      if (!command.JumpListWord.isEmpty() && lower.contains(command.JumpListWord))
        QTimer::singleShot(0, command.Action, &QAction::trigger);
    return true;
  }
  if (IsZELKURL(text))
  {
    if (!Connected())
      return false;
    // The desktop hands a link on percent-encoded ("ZELK%20Vault" for the data folder): the
    // vault's path is compared as the link was written, else decoded.
    QString link = text;
    if (!IsURLInDB(link, *FDB))
      link = QUrl::fromPercentEncoding(text.toUtf8());
    if (!IsURLInDB(link, *FDB))
      return false;
    const int64_t itemId = URLExtactItemID(link);
    // A note's link names its tab and, for an anchor, the anchor after it: "tab/anchor".
    QString params = URLExtactParams(link);
    if (const QString anchor = URLExtactParams2(link); !anchor.isEmpty())
      params += u'/' + anchor;
    QTimer::singleShot(0, this, [this, itemId, params] {
      showNormal();
      raise();
      activateWindow();
      // The item shows selected in its module's view.
      const int module = Params::ItemTypeModule[GetItemType(itemId) & 0x7F];
      if (Connected() && module >= 0 && Params::IsModuleEnabled(module))
        SelectRecord(module, params, itemId);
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

void TMainForm::AddNewItemCommand(const TNewItemCommand& command)
{
  FNewItemCommands.push_back(command);
  FileNewMI->insertAction(FNewItemsEnd, command.Action);
  // Its key acts on the whole window, also while the menu is closed.
  addAction(command.Action);
  if (command.MenuOnly)
  {
    UpdateShortCuts();
    UpdateActions();
    return;
  }
  TBXToolbar2->insertAction(FNewItemsToolEnd, command.Action);
  auto* tray = new QAction(TrayPM);
  SetTag(tray, -command.TrayText);
  tray->setText(GetLangStr(command.TrayText));
  connect(tray, &QAction::triggered, command.Action, &QAction::trigger);
  connect(command.Action, &QAction::visibleChanged, tray,
          [tray, action = command.Action] { tray->setVisible(action->isVisible()); });
  TrayPM->insertAction(FNewItemsTrayEnd, tray);
  UpdateShortCuts();
  UpdateActions();
}

void TMainForm::AddModule(std::unique_ptr<IModule> module)
{
  if (!FModules->Add(std::move(module)))
    LogAdd("A second module of one id was refused");
  UpdateModuleSwitcher();
}

std::vector<int> TMainForm::Modules() const
{
  return FModules->Registered();
}

IModule* TMainForm::ModuleOf(int itemType) const
{
  return FModules->ModuleOf(itemType);
}

void TMainForm::AddItemWindow(QWidget* form, int64_t itemId)
{
  FItemWindows->Add(form, itemId);
}

void TMainForm::DeleteItemWindow(QWidget* form)
{
  FItemWindows->Delete(form);
}

QWidget* TMainForm::ActiveFindBox() const
{
  if (!FActiveForm)
    return nullptr;
  if (auto* find = FActiveForm->findChild<QWidget*>("FindCB"))
    return find;
  const auto bar = FViewBars.find(FViewMode);
  return bar != FViewBars.end() && bar->second ? bar->second->findChild<QWidget*>("FindCB") : nullptr;
}

QWidget* TMainForm::FindItemWindow(int64_t itemId) const
{
  return FItemWindows->Find(itemId);
}

bool TMainForm::CheckOnline(QWidget*)
{
  return Connected() && !Params::Mail.Offline && MailCanBeSent(DB());
}

void TMainForm::QuickPrint(int, const QString&, const QString&, int) {}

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
  return Connected() && ModuleOf(itemType) && Params::IsItemEnabled(TItemType(itemType));
}

void TMainForm::EditItem(int itemType, bool deleted, TUndoStack* undoStack, const QString&, int64_t itemId)
{
  if (itemType == -1)
    itemType = GetItemType(itemId) & 0x7F;
  if (!ItemAllowed(itemType, itemId))
    return;
  if (FActiveForm)
    FActiveForm->SaveData();
  ModuleOf(itemType)->EditItem(itemType, deleted, itemId, undoStack, false);
}

bool TMainForm::EditItemModal(int itemType, bool deleted, const QString&, int64_t itemId)
{
  if (itemType == -1)
    itemType = GetItemType(itemId) & 0x7F;
  if (!ItemAllowed(itemType, itemId))
    return false;
  if (FActiveForm)
    FActiveForm->SaveData();
  return ModuleOf(itemType)->EditItem(itemType, deleted, itemId, nullptr, true);
}

void TMainForm::EditItems(const QString& ids, int itemType, TUndoStack* undoStack)
{
  for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
    EditItem(itemType, false, undoStack, QString(), id.trimmed().toLongLong());
}

void TMainForm::SelectRecord(int viewMode, const QString& params, int64_t itemId)
{
  if (FMinimized)
    AppRestore();
  SetViewMode(viewMode);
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
    // The module on screen may have been switched off.
    if (!Params::IsModuleEnabled(FViewMode))
      SetViewMode(FModules->Choose(FViewMode));
    UpdateModuleSwitcher();
    if (FActiveForm)
      FActiveForm->UpdateData();
    LanguageChanged();
  }
}

void TMainForm::UpdateFindKeys()
{
  // Ctrl+F finds in every view, beside the key the settings give the command, unless another
  // command or a tag has been given it.
  const uint16_t ctrlF = KeyToShortCut(QKeyCombination(Qt::CTRL, Qt::Key_F));
  bool ctrlFTaken = false;
  for (const Params::TShortCutRow& row : Params::ShortCutTable)
    ctrlFTaken =
      ctrlFTaken || (row.Id != 0 && row.Id != FocusSearchCommand && Params::GetShortCut(row.Id, true) == ctrlF);
  for (int i = 0; i < Params::Tags.TagShortcuts.Count(); ++i)
    ctrlFTaken = ctrlFTaken || Params::Tags.TagShortcuts.ValueAt(i).toUShort() == ctrlF;
  QList<QKeySequence> findKeys;
  if (const uint16_t findKey = Params::GetShortCut(FocusSearchCommand, true))
    findKeys << ShortCutToKeySequence(findKey);
  if (!ctrlFTaken && !findKeys.contains(ShortCutToKeySequence(ctrlF)))
    findKeys << ShortCutToKeySequence(ctrlF);
  FocusSearchBoxAction->setShortcuts(findKeys);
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
  UpdateFindKeys();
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

void TMainForm::SetStatusCaption(int panel, const QString& text)
{
  StatusBar1->SetCaption(panel, text);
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
  if (!FSessionPrompt)
    FSessionPrompt = GetPrompt();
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
  else if (FItemWindows->Count() > 0)
  {
    // An item window keeps its unsaved changes (nobody could answer its question, or its save
    // fails). Closing the vault under it would lose them, and the program could not end while
    // it stays: its question goes to the user. Yes or No ends the program as the session
    // wanted; Cancel keeps the program running, the vault open and the window's text as it is.
    LogAdd("EndSession: an item window keeps its changes; asking the user");
    SetPrompt(FSessionPrompt);
    FSessionPrompt = nullptr;
    ExceptionReport::ProgramEnding = false;
    if (!close())
    {
      FSessionEnding = false;
      FExitRequested = false;
    }
  }
  else
  {
    // Something else keeps refusing: the program ends all the same.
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
  else if (event->type() == QEvent::LocaleChange && !FOpening && !FClosing)
  {
    // The user's regional formats changed: dates and numbers follow them from now on, and
    // every window shows its texts again in them. (X11 sends no such notice; there the formats
    // of the session's start hold until the next login.)
    QLocale::setDefault(QLocale::system());
    LanguageChanged();
  }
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
      if (FTrayNewsCount == 0)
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
  // Destroyed without a close that asked them, the window may still have item windows open:
  // they edit the vault, so they go before it closes, never after. (One may own another.)
  QList<QPointer<QWidget>> itemWindows;
  for (QWidget* window : FItemWindows->Windows())
    itemWindows << window;
  for (const QPointer<QWidget>& window : itemWindows)
    if (window)
    {
      LogAdd("FormDestroy: an item window closed without its question");
      delete window.data();
    }
  DBClose(true);
  FNotices->FinishCountdown();
  LogAdd("FormDestroy OK");
}
