#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "model/exchange/ContactImport.h"

class QAction;
class IModuleHost;
class TContactList;
class TFieldList;

// The main window's import and export of contacts as vCard files: the items of File > Import and
// File > Export that show while the contacts view is on screen, the questions they ask and the
// messages that end them.
class TContactExchangeCommands : public QObject
{
  Q_OBJECT

public:
  explicit TContactExchangeCommands(IModuleHost& Host);

  // File > Import > Contacts (vCard): every card of a file into the selected group and its
  // account.
  void FileImpContVCardMIClick();
  // File > Export > Contacts (vCard): all contacts or the selected ones into one file.
  void FileExpContVCardMIClick();
  // File > Import > Contacts (CSV): the columns of a delimited text file mapped to contact
  // fields in the import dialog.
  void FileImpContCSVMIClick();
  // File > Export > Contacts (CSV): all contacts or the selected ones, with the columns chosen.
  void FileExpContCSVMIClick();
  // Shows the items while the contacts view is on screen.
  void UpdateVisibility();

  // The file dialogs, as TPassExchangeCommands has them; tests replace it.
  std::function<QString(bool Save, const QString& Folder, const QString& Filter, const QString& Extension)>
    OnChooseFile;
  // What to do with contacts the vault holds already; false cancels. Tests replace it.
  std::function<bool(int Pairs, TDuplicateChoice& Choice)> OnAskDuplicates;

  QAction* FileImpContVCardMI;
  QAction* FileExpContVCardMI;
  QAction* FileImpContCSVMI;
  QAction* FileExpContCSVMI;

private:
  QString ChooseFile(bool Save, QString& Folder, bool CSV = false);
  // The file an import reads, the view's edits saved once one is chosen; empty when cancelled.
  QString ChooseImportFile(bool CSV);
  // The target group and its account, and the duplicates' question.
  TContactImportOptions ImportOptions();
  // Runs an import, telling the user of a file it cannot take; false when it raised.
  bool RunImport(const std::function<TContactImportResult()>& Import);
  bool AskDuplicates(int Pairs, TDuplicateChoice& Choice);
  void ReportImport(const TContactImportResult& Result);
  // All contacts or the selected ones, as the user chose (with Fields, the columns too); false
  // when cancelled.
  bool LoadContacts(TContactList& Contacts, TFieldList* Fields = nullptr);
  // Private contacts leave the vault only with its password while the view hides them.
  bool CanExport(TContactList& Contacts);

  IModuleHost& FHost;
  // An import runs: its status window keeps the main window's menus and close away, and a
  // second import asked for meanwhile (a shortcut already queued) is not started.
  bool FImporting = false;
};

// Makes the commands and puts them into the window's Import and Export menus.
TContactExchangeCommands* CreateContactExchangeCommands(IModuleHost& Host);
