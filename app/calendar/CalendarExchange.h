#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QAction;
class IModuleHost;
class QIODevice;
class TBaseTaskList;
class TiCalTargetDialog;
struct TImportCounts;

// The calendar and to-do modules' exchange with calendar files: File > Import > "iCalendar
// file (.ics)..." takes a file's events and to-dos into a calendar and a to-do list the user
// picks, a second import of the same file updating what the first made; File > Export writes
// the selected events (else the ones the calendar shows) or to-dos (else the shown list's) as
// a calendar file, replaced whole or not at all.
class TCalendarExchangeCommands : public QObject
{
  Q_OBJECT

public:
  explicit TCalendarExchangeCommands(IModuleHost& Host);

  void FileImpiCalMIClick();
  void FileExpTasksiCalMIClick();
  void FileExpToDosiCalMIClick();
  // Shows the items while the settings enable their module, and the exports while their module
  // is on screen.
  void UpdateActions();

  // The file dialogs: an open or save name for the filter, starting in the folder given;
  // empty when cancelled. Tests replace it.
  std::function<QString(bool Save, const QString& Folder, const QString& Filter)> OnChooseFile;
  // Answers the target dialog in place of the user (true for OK); benchmarks replace it.
  std::function<bool(TiCalTargetDialog& Dialog)> OnChooseTargets;

  QAction* FileImpiCalMI;
  QAction* FileExpTasksiCalMI;
  QAction* FileExpToDosiCalMI;

private:
  QString ChooseFile(bool Save, QString& Folder);
  // The calendar and to-do list the file's items go to (asked only for what it holds); false
  // on Cancel.
  bool ChooseTargets(bool Events, bool ToDos, int32_t& idCalendar, int32_t& idList);
  void ReportImport(const TImportCounts& Events, const TImportCounts& ToDos, bool HasEvents, bool HasToDos);
  // Writes the items through Write into the file, whole or not at all; false (after saying
  // why) when it could not be written.
  bool WriteFile(const QString& File, const std::function<void(QIODevice&)>& Write);
  // Asks for the file the loaded items go to, writes them and says how many went out; says
  // that there is nothing to export instead when none are loaded.
  void ExportItems(TBaseTaskList& Items, int ItemType, const std::function<void(QIODevice&)>& Write);

  IModuleHost& FHost;
};

// Makes the commands and puts them into the main window's import and export menus.
TCalendarExchangeCommands* CreateCalendarExchangeCommands(IModuleHost& Host);
