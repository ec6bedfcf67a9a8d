/*
 * Answers the main window's interface with fixed values, so that code needing a host runs against
 * a given database without a window. DB hands out that database and the menu calls a real menu;
 * requests to add, show or update something do nothing.
 */
#pragma once

#include "app/shell/ModuleHost.h"
#include "foundation/db/Database.h"

#include <QMenu>
#include <memory>
#include <vector>

// The main window as an item editor sees it in a benchmark: the vault, and no other windows.
class TBenchHost : public IModuleHost
{
public:
  // Only a reference is kept, so Database must outlive the host.
  explicit TBenchHost(TDatabase& Database) : FDatabase(Database) {}
  QWidget* Window() override { return nullptr; }
  TDatabase& DB() override { return FDatabase; }
  bool Connected() const override { return true; }
  TSyncForm* ActiveForm() const override { return nullptr; }
  int ViewMode() const override { return -1; }
  int64_t GetSelected(int) const override { return 0; }
  // Accepts without asking and leaves the QString as it was.
  bool DBCheckPassword(bool, QString*) override { return true; }
  bool NewMasterPassword(QString&, int&) override { return false; }
  // Import and export share one menu, so an action added through either shows in both.
  QMenu* ImportMenu() override { return &FMenu; }
  QMenu* ExportMenu() override { return &FMenu; }
  void AddToolsCommand(QAction*) override {}
  void SetStatusCaption(int, const QString&) override {}
  void StartClearCBTimer() override {}
  void AddNewItemCommand(const TNewItemCommand&) override {}
  void UpdateShortCuts() override {}
  void UpdateTagShortcuts() override {}
  void AddItemWindow(QWidget*, int64_t) override {}
  void DeleteItemWindow(QWidget*) override {}
  QWidget* FindItemWindow(int64_t) const override { return nullptr; }
  bool CheckOnline(QWidget*) override { return false; }
  void QuickPrint(int, const QString&, const QString&, int) override {}
  void SetTrayNews(int, int, const QString&, std::function<void()>) override {}
  bool EditItemModal(int, bool, const QString&, int64_t) override { return false; }
  void AddModule(std::unique_ptr<IModule>) override {}
  std::vector<int> Modules() const override { return {}; }

private:
  TDatabase& FDatabase;
  // A widget, so the QApplication must exist before a host is made.
  QMenu FMenu;
};
