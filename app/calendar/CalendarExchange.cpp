/*
 * Moves events and to-dos between the database and iCalendar files on menu commands. An import
 * picks and parses a file, asks for a target calendar and list, and runs the two importers one
 * after the other; an export takes the selected items, or else those on screen, and writes them to
 * a file. Both let the form on screen save its data first, and both report their result in a
 * message box. The actions are brought up to date each time a menu opens, since their state
 * depends on the module on screen.
 */
#include "app/calendar/CalendarExchange.h"

#include "app/calendar/ToDosForm.h"
#include "app/calendar/iCalTargetDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/core/ItemType.h"
#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/Database.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/DateTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/SyncForm.h"
#include "model/items/ItemUtils.h"
#include "model/types/Calendar.h"
#include "model/types/TaskList.h"
#include "model/types/ToDoList.h"
#include "model/types/TreeInfo.h"
#include "platform/core/Exception.h"
#include "services/ical/Calendar.h"
#include "services/ical/iCalExport.h"
#include "services/ical/iCalImport.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>

namespace
{
constexpr int InformationCaptionText = /*lang*/ 83;
constexpr int UnreadableText = /*lang*/ 1106;
constexpr int NothingToImportText = /*lang*/ 6699;
constexpr int ImportCancelledText = /*lang*/ 1738;
constexpr int ImportDoneText = /*lang*/ 1704;
constexpr int ExportDoneText = /*lang*/ 1705;
constexpr int ExportedText = /*lang*/ 1707;
constexpr int ImportiCalText = /*lang*/ 17780;
constexpr int ExportEventsText = /*lang*/ 17781;
constexpr int ExportToDosText = /*lang*/ 17782;
// "Events: %d added, %d updated, %d skipped", the same for to-dos.
constexpr int EventCountsText = /*lang*/ 17786;
constexpr int ToDoCountsText = /*lang*/ 17787;
constexpr int NothingToExportText = /*lang*/ 17788;
// "The file cannot be written: %s"
constexpr int NotWrittenText = /*lang*/ 17789;
const QString Filter = QStringLiteral("iCalendar (*.ics *.ical *.ifb *.icalendar)");
const QString CRLF = QStringLiteral("\r\n");

QAction* NewAction(QObject* Parent, const char* Name, int Text, const std::function<void()>& Run)
{
  auto* Action = new QAction(Parent);
  Action->setObjectName(Name);
  // Tagged and translated now: the actions belong to no window that SetLangStr walks.
  SetLangTag(Action, Text);
  QObject::connect(Action, &QAction::triggered, Parent, Run);
  return Action;
}

QString CountsLine(int Text, const TImportCounts& Counts)
{
  // The order of the values must be that of the placeholders in the text: added, updated, skipped.
  return FormatText(GetLangStr(Text), {QString::number(Counts.Added), QString::number(Counts.Updated),
                                       QString::number(Counts.Skipped)});
}
}

// A child of the host's window and freed with it; FHost is a reference, so the host must live at
// least as long.
TCalendarExchangeCommands::TCalendarExchangeCommands(IModuleHost& Host) : QObject(Host.Window()), FHost(Host)
{
  setObjectName("CalendarExchangeCommands");
  FileImpiCalMI = NewAction(this, "FileImpiCalMI", ImportiCalText, [this] { FileImpiCalMIClick(); });
  FileExpTasksiCalMI = NewAction(this, "FileExpTasksiCalMI", ExportEventsText, [this] { FileExpTasksiCalMIClick(); });
  FileExpToDosiCalMI = NewAction(this, "FileExpToDosiCalMI", ExportToDosText, [this] { FileExpToDosiCalMIClick(); });
}

void TCalendarExchangeCommands::UpdateActions()
{
  const bool Calendar = Params::IsModuleEnabled(Params::mCalendar);
  const bool ToDos = Params::IsModuleEnabled(Params::mToDo);
  // Import needs just one of the two modules and works from any view. The exports draw on the form
  // on screen, so each is enabled in its own module alone.
  FileImpiCalMI->setVisible(Calendar || ToDos);
  FileExpTasksiCalMI->setVisible(Calendar);
  FileExpToDosiCalMI->setVisible(ToDos);
  FileExpTasksiCalMI->setEnabled(FHost.ViewMode() == Params::mCalendar && FHost.ActiveForm());
  FileExpToDosiCalMI->setEnabled(FHost.ViewMode() == Params::mToDo && FHost.ActiveForm());
}

// Folder goes in as the starting folder and comes out as that of the chosen file, so the callers'
// settings remember it. A cancelled choice returns an empty name and leaves Folder as it was.
QString TCalendarExchangeCommands::ChooseFile(bool Save, QString& Folder)
{
  QString Name;
  if (OnChooseFile)
    Name = OnChooseFile(Save, Folder, Filter);
  else if (Save)
    Name = QFileDialog::getSaveFileName(FHost.Window(), QString(), Folder, Filter);
  else
    Name = QFileDialog::getOpenFileName(FHost.Window(), QString(), Folder, Filter);
  if (Name.isEmpty())
    return Name;
  // "plan" becomes "plan.ics", while "plan.v2" already has a suffix and is kept.
  if (Save && QFileInfo(Name).suffix().isEmpty())
    Name += QStringLiteral(".ics");
  Folder = QFileInfo(Name).absolutePath() + u'/';
  return Name;
}

bool TCalendarExchangeCommands::ChooseTargets(bool Events, bool ToDos, int32_t& idCalendar, int32_t& idList)
{
  TDB& DB = FHost.DB();
  std::vector<TiCalTargetDialog::TTarget> Calendars;
  std::vector<TiCalTargetDialog::TTarget> Lists;
  if (Events)
  {
    idCalendar = GetDefaultCalendar(DB, 1, false);
    TCalendarList All(DB);
    All.LoadAll();
    // Read-only calendars and those of a type other than ctTasks are not offered, as the import
    // has to write events into the target.
    for (int I = 0; I < All.Count(); ++I)
      if (!All.Items(I)->GetReadOnly() && All.Items(I)->GetCalendarType() == ctTasks)
        Calendars.push_back({static_cast<int32_t>(All.Items(I)->GetidItem()), All.Items(I)->GetName()});
  }
  if (ToDos)
  {
    idList = GetDefaultToDoList(DB, 1, false);
    // The to-do list on screen takes precedence over the default as the dialog's preselection; a
    // ShownList of 0 leaves the default in place.
    if (auto* Shown = dynamic_cast<TToDosForm*>(FHost.ActiveForm()); Shown && Shown->ShownList() != 0)
      idList = Shown->ShownList();
    TToDoListInfoList All(DB);
    All.LoadAll();
    for (int I = 0; I < All.Count(); ++I)
      if (!All.Items(I)->GetReadOnly())
        Lists.push_back({static_cast<int32_t>(All.Items(I)->GetidItem()), All.Items(I)->GetName()});
  }
  TiCalTargetDialog Dialog(FHost.Window(), Calendars, idCalendar, Lists, idList);
  if (OnChooseTargets ? !OnChooseTargets(Dialog) : Dialog.ShowParentModal() != IDOK)
    return false;
  idCalendar = Dialog.ChosenCalendar();
  idList = Dialog.ChosenList();
  // A target of 0 counts as none chosen, but it matters just for the kinds in the file: with
  // events alone, idCalendar 4 and idList 0 still give true.
  return (!Events || idCalendar != 0) && (!ToDos || idList != 0);
}

void TCalendarExchangeCommands::FileImpiCalMIClick()
{
  if (!FHost.Connected())
    return;
  const QString File = ChooseFile(false, Params::Files.LastImportDir);
  if (File.isEmpty())
    return;
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->SaveData();
  iCalObj::TCalendar Document;
  try
  {
    // A file that fails to load and one that loads but is not well formed end in the same message;
    // the throw is there to reach that handler, and its own text is not shown.
    Document.Load(File);
    if (!Document.IsWellFormed())
      throw Exception(QStringLiteral("not an iCalendar document"));
  }
  catch (const Exception&)
  {
    PromptMessageBox(GetLangStr(UnreadableText), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  const bool Events = !Document.FEvents.empty();
  const bool ToDos = !Document.FToDos.empty();
  if (!Events && !ToDos)
  {
    PromptMessageBox(GetLangStr(NothingToImportText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  int32_t idCalendar = 0;
  int32_t idList = 0;
  if (!ChooseTargets(Events, ToDos, idCalendar, idList))
    return;
  TImportCounts EventCounts;
  TImportCounts ToDoCounts;
  bool Cancelled = false;
  try
  {
    // The events go first and whole: a Cancel there (in the busy-time question or the
    // progress) keeps nothing of them and takes no to-do.
    if (Events)
      Cancelled = ImportTasks(FHost.DB(), Document, nullptr, {}, {}, nullptr, idCalendar, &EventCounts) < 0;
    // Both importers report a Cancel as a negative number. One among the to-dos leads to the same
    // message as one among the events, without the counts.
    if (ToDos && !Cancelled)
      Cancelled = ImportToDos(FHost.DB(), Document, nullptr, {}, {}, nullptr, idList, &ToDoCounts) < 0;
  }
  catch (const Exception& Error)
  {
    // The form is refreshed after a failure too, as some items may have been written before the
    // exception.
    if (TSyncForm* Form = FHost.ActiveForm())
      Form->UpdateData();
    PromptMessageBox(Error.Message(), GetLangStr(ErrorCaptionText), MB_OK | MB_ICONERROR);
    return;
  }
  if (TSyncForm* Form = FHost.ActiveForm())
    Form->UpdateData();
  if (Cancelled)
  {
    PromptMessageBox(GetLangStr(ImportCancelledText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  ReportImport(EventCounts, ToDoCounts, Events, ToDos);
}

void TCalendarExchangeCommands::ReportImport(const TImportCounts& Events, const TImportCounts& ToDos, bool HasEvents,
                                             bool HasToDos)
{
  // A kind missing from the file gets no line: with events alone the text has two parts, the
  // heading and the events' counts.
  QString Text = GetLangStr(ImportDoneText);
  if (HasEvents)
    Text += CRLF + CountsLine(EventCountsText, Events);
  if (HasToDos)
    Text += CRLF + CountsLine(ToDoCountsText, ToDos);
  PromptMessageBox(Text, GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
}

bool TCalendarExchangeCommands::WriteFile(const QString& File, const std::function<void(QIODevice&)>& Write)
{
  // The old file stays as it was until the new one is whole on the disk.
  QSaveFile Out(File);
  QString Error;
  if (!Out.open(QIODevice::WriteOnly))
    Error = Out.errorString();
  else
  {
    Write(Out);
    // Write returns no result, so its failures show here: QSaveFile remembers a write error, and
    // commit then returns false. If Write throws, commit is not reached and the old file stays.
    if (!Out.commit())
      Error = Out.errorString();
  }
  if (Error.isEmpty())
    return true;
  PromptMessageBox(FormatText(GetLangStr(NotWrittenText), {Error}), GetLangStr(ErrorCaptionText),
                   MB_OK | MB_ICONERROR);
  return false;
}

// Takes the writing as a callback, so that events and to-dos share the empty check, the file
// choice and the report. The empty check comes first, to spare the user a file dialog for nothing.
void TCalendarExchangeCommands::ExportItems(TBaseTaskList& Items, int ItemType,
                                            const std::function<void(QIODevice&)>& Write)
{
  if (Items.Count() == 0)
  {
    PromptMessageBox(GetLangStr(NothingToExportText), GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
    return;
  }
  const QString File = ChooseFile(true, Params::Files.LastExportDir);
  // A cancelled choice ends silently; a failed write has already been reported by WriteFile.
  if (File.isEmpty() || !WriteFile(File, Write))
    return;
  // Counted after the writing, which takes a series' occurrences as their series.
  PromptMessageBox(GetLangStr(ExportDoneText) + CRLF + GetLangStr(ExportedText) + u' ' +
                     FormatItemCount(Items.Count(), static_cast<TItemType>(ItemType)),
                   GetLangStr(InformationCaptionText), MB_OK | MB_ICONINFORMATION);
}

void TCalendarExchangeCommands::FileExpTasksiCalMIClick()
{
  TSyncForm* Form = FHost.ViewMode() == Params::mCalendar ? FHost.ActiveForm() : nullptr;
  if (!Form)
    return;
  Form->SaveData();
  // Selected events come first; with none, those on display go out. If that is empty too, Events
  // stays empty and ExportItems says there is nothing to export.
  QString IDs = GetItemTypeIDs(Form->GetSelection(false), itTask);
  if (IDs.isEmpty())
    IDs = Form->GetDisplayed();
  TTaskList Events(FHost.DB());
  if (!IDs.isEmpty())
    Events.Load(IDs);
  // The occurrences of a series go out as their series, once.
  ExportItems(Events, itTask,
              [&](QIODevice& Out) { TasksExportiCalToStream(Events, Out, nullptr, false, nullptr, false); });
}

void TCalendarExchangeCommands::FileExpToDosiCalMIClick()
{
  auto* Form = FHost.ViewMode() == Params::mToDo ? dynamic_cast<TToDosForm*>(FHost.ActiveForm()) : nullptr;
  if (!Form)
    return;
  Form->SaveData();
  const QString IDs = GetItemTypeIDs(Form->GetSelection(false), itToDo);
  TToDoList ToDos(FHost.DB());
  // Three sources in order: the selected to-dos, the whole list on screen, or, when ShownList is
  // 0, the IDs the form displays.
  if (!IDs.isEmpty())
    ToDos.Load(IDs);
  else if (Form->ShownList() != 0)
    ToDos.LoadList(Form->ShownList());
  else
    ToDos.Load(Form->GetDisplayed());
  ExportItems(ToDos, itToDo, [&](QIODevice& Out) { ToDosExportiCalToStream(ToDos, Out, nullptr, nullptr, false); });
}

// The returned object belongs to the host's window, not to the caller, and its menu connections
// end with it.
TCalendarExchangeCommands* CreateCalendarExchangeCommands(IModuleHost& Host)
{
  auto* Commands = new TCalendarExchangeCommands(Host);
  Host.ImportMenu()->addAction(Commands->FileImpiCalMI);
  Host.ExportMenu()->addAction(Commands->FileExpTasksiCalMI);
  Host.ExportMenu()->addAction(Commands->FileExpToDosiCalMI);
  // The menus follow the module on screen and the modules the settings enable.
  QObject::connect(Host.ImportMenu(), &QMenu::aboutToShow, Commands, [Commands] { Commands->UpdateActions(); });
  QObject::connect(Host.ExportMenu(), &QMenu::aboutToShow, Commands, [Commands] { Commands->UpdateActions(); });
  // Sets the first state, before either menu has been opened.
  Commands->UpdateActions();
  return Commands;
}
