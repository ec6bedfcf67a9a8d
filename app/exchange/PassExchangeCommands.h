#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "model/exchange/PassImport.h"

class QAction;
class IModuleHost;
class TPassEntryList;
class TPassEntryView;
class TPassGroupView;
class TSelectDialog;

// The main window's import and export of password lists in other programs' formats: the items
// of File > Import (CSV, HTML print-outs of logins, KeePass XML) and File > Export (CSV), the
// selection of what leaves the vault, and the messages that end each command.
class TPassExchangeCommands : public QObject
{
  Q_OBJECT

public:
  explicit TPassExchangeCommands(IModuleHost& Host);

  // File > Export > CSV.
  void FileExpPassCSVMIClick();
  // File > Import > CSV, HTML print-out, KeePass XML.
  void FileImpPassCSVMIClick();
  void FileImpPassRoboHTMLMIClick();
  void FileImpPassXMLMIClick();

  // Asks what to export (all entries or the selected ones, and with noFieldChoice false the
  // columns) and loads it into the views; false when the user cancelled.
  bool LoadPasswords(TPassEntryView& EntryView, TPassGroupView* GroupView, bool NoFieldChoice);
  // Tells the user which fields an import could not add, so that their values were left out;
  // nothing when there are none.
  static void ReportDroppedFields(const QStringList& DroppedFields);
  // Whether the loaded entries may leave the vault: a list with private entries, while the
  // passwords view hides private items, needs the vault's password.
  bool CanExportItems(TPassEntryList& List);

  // The file dialogs: an open or save name for the filter and default extension, starting in
  // the folder given; empty when cancelled. Tests replace it.
  std::function<QString(bool Save, const QString& Folder, const QString& Filter, const QString& Extension)>
    OnChooseFile;

  QAction* FileExpPassCSVMI;
  QAction* FileImpPassCSVMI;
  QAction* FileImpPassRoboHTMLMI;
  QAction* FileImpPassXMLMI;

private:
  QString ChooseFile(bool Save, QString& Folder, const QString& Filter, const QString& Extension);
  // The import file, remembering its folder; the active view saves its edits once one is
  // chosen.
  QString ChooseImportFile(const QString& Filter, const QString& Extension);
  void SaveViewData();
  // The first password group selected in the passwords view, 0 for none.
  int64_t SelectedGroup() const;
  // The closing message of an import: the count and, when fields could not be added, their
  // names.
  // Says what an import stored; nothing when the user declined it.
  void ReportImport(const TPassImport::TResult& Result);
  // Runs an import and reports it; a file of the wrong kind or a damaged one gets a plain error
  // message instead. False then.
  bool RunImport(const std::function<TPassImport::TResult()>& Import);

  IModuleHost& FHost;
  TSelectDialog* FSelectDialog = nullptr;
};

// Makes the commands and puts their items into the main window's import and export menus.
TPassExchangeCommands* CreatePassExchangeCommands(IModuleHost& Host);
