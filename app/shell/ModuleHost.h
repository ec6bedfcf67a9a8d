#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IModule;
class QAction;
class QMenu;
class QWidget;
class TDatabase;
class TSyncForm;

// The main window as its modules and their commands see it: the vault, the module view on
// screen, the menus commands join, the status bar, the item windows and the commands any
// module may start. Modules include this header, never the window's own.
class IModuleHost
{
public:
  // The main window itself: the owner of the modules' commands and dialogs.
  virtual QWidget* Window() = 0;
  // The vault of the main thread, and whether one is open.
  virtual TDatabase& DB() = 0;
  virtual bool Connected() const = 0;

  // The module view on screen, null for none, and its module (Params::mPasswords …; -1 none).
  virtual TSyncForm* ActiveForm() const = 0;
  virtual int ViewMode() const = 0;
  // The first selected item of that type, 0 for none.
  virtual int64_t GetSelected(int itemType) const = 0;
  // Asks for the vault's password when it has one (toEdit: to change it); true when it was
  // given right or the vault has none.
  virtual bool DBCheckPassword(bool toEdit, QString* entered = nullptr) = 0;
  // Asks for the master password and cipher of a new vault file; false on Cancel.
  virtual bool NewMasterPassword(QString& password, int& cryptoAlg) = 0;

  // File > Import and File > Export: each format's commands add their items.
  virtual QMenu* ImportMenu() = 0;
  virtual QMenu* ExportMenu() = 0;
  // A command of the Tools menu, above the program's own (options, languages).
  virtual void AddToolsCommand(QAction* action) = 0;
  // A panel of the status bar.
  virtual void SetStatusCaption(int panel, const QString& text) = 0;
  // A user name, password or entries were just copied: the clipboard's countdown starts.
  virtual void StartClearCBTimer() = 0;
  // A module's command that makes a new item of its kind. The window shows it in File > New,
  // on the tool bar and in the tray icon's menu while a vault is open, and owns the action.
  struct TNewItemCommand
  {
    QAction* Action = nullptr;
    // The [ShortCuts] command whose key starts it, in the window and from the whole desktop.
    int ShortCut = 0;
    // The word of a jump list's request, handed over by a second start, that starts it
    // ("/jumplist newpassword").
    QString JumpListWord;
    // The language text of its entry in the tray icon's menu.
    int TrayText = 0;
    // The module whose items it makes (Params::mNotes …): it shows only while the settings
    // enable that module; -1 always.
    int Module = -1;
    // Offered in File > New alone, not on the tool bar nor in the tray icon's menu (a kind of
    // item made seldom, as a contact group).
    bool MenuOnly = false;
  };
  virtual void AddNewItemCommand(const TNewItemCommand& command) = 0;
  // The shortcuts of the commands and of the vault's tags changed.
  virtual void UpdateShortCuts() = 0;
  virtual void UpdateTagShortcuts() = 0;

  // The item windows, one per item id: an editor lists itself while open, and other windows
  // reach an item's editor only through here.
  virtual void AddItemWindow(QWidget* form, int64_t itemId) = 0;
  virtual void DeleteItemWindow(QWidget* form) = 0;
  virtual QWidget* FindItemWindow(int64_t itemId) const = 0;
  // Opens the item's editor modally (itemType -1: the type the id carries); true when the user
  // confirmed.
  virtual bool EditItemModal(int itemType, bool deleted, const QString& params, int64_t itemId) = 0;

  // Whether mails may go out now from the window: not in offline mode, and an account can send.
  virtual bool CheckOnline(QWidget* window) = 0;
  // Prints one item of a module (its id as text, the module's further arguments, its item
  // type) without the print dialog. This edition prints nothing yet: the editors already ask,
  // so printing can join without touching them.
  virtual void QuickPrint(int module, const QString& idText, const QString& params, int itemType) = 0;

  // New items a module announces (unread mail): the tray icon shows while there are any, with
  // their count in its picture and the module's hint under the program's name, and a click on
  // it brings the window back with that module's view and calls open (to show them). A count of
  // 0 takes the announcement away.
  virtual void SetTrayNews(int module, int count, const QString& hint, std::function<void()> open) = 0;

  // A module joins the window: its view shows once a vault is open and the settings enable it,
  // its items open in its windows. The window owns it.
  virtual void AddModule(std::unique_ptr<IModule> module) = 0;
  // The ids of the modules that joined, in module-number order.
  virtual std::vector<int> Modules() const = 0;

protected:
  ~IModuleHost() = default;
};
