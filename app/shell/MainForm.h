#pragma once

#include <QDate>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class TDatabase;
class TThreadParamList;

// The program's main window: it owns the database object of the main thread and drives the
// vault's life cycle (open, new, save, save as, close, password), keeps the recent-files list
// and the caption, shows the empty window or the module area, and takes the texts a second
// start of the program hands over.
class TMainForm : public QMainWindow
{
  Q_OBJECT

public:
  // arguments: the program's command line, the program first.
  explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
  ~TMainForm() override;

  TDatabase& DB() { return *FDB; }
  bool Connected() const;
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
  bool DBCheckPassword(bool toEdit);
  // fromAction: the File menu's command; any other caller gets the explanatory line too.
  void FilePassword(bool fromAction);
  void DBStartThreads(bool runStartup);
  void DBStopThreads();
  void ShowControls(bool value);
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
  // A new password entry is edited.
  void InsertPass();
  // The first idle moment: opens a database. Then the checks of every idle moment.
  void AppIdle();
  // Minimising with [Options] MinimizeToTray puts the program in the tray: the window hides
  // (its vault saved) and only the tray icon stays; restoring brings the window back.
  void AppMinimize();
  void AppRestore();
  // A left click on the tray icon toggles the window, at most once every 2 seconds.
  void TrayIconClick();
  bool Minimized() const { return FMinimized; }
  // File > Exit: closing really ends the program (not only minimises).
  void Exit();
  // The session ends (the program was asked to terminate): close without minimising.
  void EndSession();

  // Seams of the file dialogs and of the new-entry editor: answer the chosen name, or empty
  // for a cancelled dialog.
  std::function<QString(const QString& current)> OnChooseSaveName;
  std::function<QString()> OnChooseOpenName;
  std::function<void()> OnInsertPass;

  QMenu* FileMI;
  QMenu* FileNewMI;
  QMenu* ViewMI;
  QMenu* ToolsMI;
  QMenu* ToolsLangMI;
  QMenu* HelpMI;
  QToolBar* TBXToolbar2;
  QAction* InsertPassAction;
  QAction* FileNewAction;
  QAction* FileOpenAction;
  QAction* FileSaveAction;
  QAction* FileSaveAsAction;
  QAction* FileCloseAction;
  QAction* FilePasswordAction;
  QAction* FileExitAction;
  QAction* FileHistory[5];
  QAction* ViewToolBarAction;
  QAction* ViewStatusBarAction;
  QAction* AboutAction;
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

private:
  void CreateMenus();
  void CreateToolBar();
  void CreateTrayIcon();
  void UpdateActions();
  void UpdateHistoryMenu();
  void LanguageChanged();
  void CreateViewForms();
  void DestroyViewForms();
  void FormDestroy();
  void PlaceWindow();
  QString DatabaseName() const;
  QStringList AttachedUsers();

  QStringList FArguments;
  std::unique_ptr<TDatabase> FDB;
  std::unique_ptr<TThreadParamList> FSyncAccounts;
  QStackedWidget* FCentre;
  QLabel* FStatusText;
  QTimer* FIdleTimer;
  QDate FLastDate;
  bool FOpening = false;
  bool FClosing = false;
  bool FFirstIdlePending = true;
  bool FInFirstOpen = false;
  bool FExitRequested = false;
  bool FSessionEnding = false;
  bool FDestroyed = false;
  bool FItemsChanged = false;
  bool FMinimized = false;
  bool FRestoring = false;
  bool FStartedByAutorun = false;
  qint64 FLastTrayClickTick = 0;
};
