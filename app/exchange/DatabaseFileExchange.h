#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "model/exchange/DBSync.h"
#include "model/items/ItemTypeSet.h"

class QAction;
class QMenu;
class TDatabase;
class IModuleHost;

// File > Import > from another database file and File > Export > to a database file (a new or
// an existing one): the main window opens the second vault beside the open one and merges the
// password entries and groups one way, through the vault-to-vault merge, with its progress and
// Cancel in the status window; a report of what was copied ends the command.
class TDatabaseFileExchange : public QObject
{
  Q_OBJECT

public:
  // Adds the commands to the main window's Import and Export menus.
  explicit TDatabaseFileExchange(IModuleHost& host);
  ~TDatabaseFileExchange() override;

  // Takes the entries of another vault file (itemTypes: bit 10, password entries).
  void ImportZELK(TItemTypes itemTypes);
  // Writes the chosen entries and the groups holding them into a new or an existing file.
  void FileExpPassZELKMIClick(bool newFile);
  // Asks for the target file and opens it (a new file is made first); none when cancelled,
  // refused or unusable. A file that is the open vault or that a program has open is never
  // replaced.
  std::unique_ptr<TDatabase> GetExportZELKDB(bool newFile);

  // Seams of the file dialogs and of the export selection: the chosen name (empty: cancelled);
  // the ids of the entries and groups to export (false: cancelled).
  std::function<QString(bool save)> OnChooseFile;
  std::function<bool(QStringList& entryIds, QStringList& groupIds)> OnChooseExport;
  // Seam of the new file's master password (false: cancelled).
  std::function<bool(QString& password, int& cryptoAlg)> OnNewPassword;

  // What the last command copied.
  TDBSyncCounts Counts;

  QAction* FileImpPassZELKMI;
  QMenu* FileExpPassZELKMI;
  QAction* FileExpPassZELKNewMI;
  QAction* FileExpPassZELKExistMI;

private:
  QString ChooseFile(bool save);
  // The entries and groups the user chooses to export.
  bool ChooseExport(QStringList& entryIds, QStringList& groupIds);
  // Opens the vault file with the full open (its master password asked for); the access state
  // of the open vault stays in force. Null when the open failed or was cancelled.
  std::unique_ptr<TDatabase> OpenOther(const QString& fileName);
  // The merge with progress and Cancel in the status window.
  void Run(TDatabase& other, uint8_t direction, TItemTypes itemTypes, const QString& selection);
  // Sets the master password of a new, still empty target file; without one, the user confirms
  // that the export is written readable. False: the export stops.
  bool ProtectNewFile(TDatabase& target);
  // The file is the open vault: refused with a message.
  bool IsOpenVault(const QString& fileName);

  IModuleHost& FHost;
};
