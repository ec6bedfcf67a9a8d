#include "app/notes/NotesModule.h"

#include "app/notes/NotesForm.h"
#include "app/shell/ModuleHost.h"
#include "foundation/db/Database.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"

#include <QAction>
#include <QStyle>
#include <QWidget>

namespace
{
constexpr int NewNoteText = /*lang*/ 410;
}  // namespace

TNotesModule::TNotesModule(IModuleHost& host) : FHost(host)
{
  QWidget* window = host.Window();
  FInsertNoteAction = new QAction(window);
  FInsertNoteAction->setObjectName("InsertNote");
  SetLangTag(FInsertNoteAction, NewNoteText);
  FInsertNoteAction->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  QObject::connect(FInsertNoteAction, &QAction::triggered, window, [this] { InsertNote(); });
  host.AddNewItemCommand({FInsertNoteAction, 0, QStringLiteral("newnote"), NewNoteText, Params::mNotes});
}

int TNotesModule::ModuleId() const
{
  return Params::mNotes;
}

bool TNotesModule::EditsItemType(int itemType) const
{
  return itemType == itNote || itemType == itNoteTab || itemType == itNoteTree || itemType == itAnchor;
}

TSyncForm* TNotesModule::CreateView(QWidget* parent)
{
  auto* form = new TNotesForm(FHost.DB(), parent);
  form->OnStatusText = [this](int panel, const QString& text) { FHost.SetStatusCaption(panel, text); };
  return form;
}

bool TNotesModule::EditItem(int itemType, bool, int64_t itemId, TUndoStack*, bool)
{
  auto* view = qobject_cast<TNotesForm*>(FHost.ActiveForm());
  if (!view || FHost.ViewMode() != Params::mNotes)
    return false;
  if (itemType == itNote && itemId == 0)
    return view->NewNote(nullptr, true) != nullptr;
  view->SelectRecord(QString(), itemId);
  return true;
}

void TNotesModule::InsertNote()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itNote))
    return;
  LogAdd("InsertNote");
  if (auto* view = qobject_cast<TNotesForm*>(FHost.ActiveForm()); view && FHost.ViewMode() == Params::mNotes)
    view->NewNote(nullptr, true);
}

void InstallNotesModule(IModuleHost& host)
{
  host.AddModule(std::make_unique<TNotesModule>(host));
}
