/*
 * Ties the notes view and the note windows to the main window. Its constructor adds the new-note
 * command and installs two program-wide hooks, the PDF viewer factory and the version preview,
 * which the destructor takes back. In between, the host asks it for views and hands it items to
 * open: notes and tabs go to note windows, while trees, anchors and new notes need the notes view
 * to be the active one.
 */
#include "app/notes/NotesModule.h"

#include "app/notes/InlinePdf.h"
#include "app/notes/NoteEditForm.h"
#include "app/notes/NotesForm.h"
#include "controls/PropertiesDialog.h"
#include "app/shell/ModuleHost.h"
#include "foundation/db/Database.h"
#include "foundation/core/ItemType.h"
#include "foundation/db/Logs.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/LangControls.h"
#include "model/items/ItemAccess.h"

#include <QAction>
#include <QStyle>
#include <QWidget>

namespace
{
constexpr int NewNoteText = /*lang*/ 410;
}  // namespace

TNotesModule::TNotesModule(IModuleHost& host) : FHost(host)
{
  // Qt Pdf is linked into the program: PDF attachments can be shown under a note's text.
  SetPdfViewerFactory(MakeQtPdfViewer);
  QWidget* window = host.Window();
  FInsertNoteAction = new QAction(window);
  FInsertNoteAction->setObjectName("InsertNote");
  SetLangTag(FInsertNoteAction, NewNoteText);
  FInsertNoteAction->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  QObject::connect(FInsertNoteAction, &QAction::triggered, window, [this] { InsertNote(); });
  host.AddNewItemCommand({FInsertNoteAction, 0, QStringLiteral("newnote"), NewNoteText, Params::mNotes});
  // The properties dialog shows a note's earlier version read-only in a note window; other
  // kinds keep the preview they had.
  FOtherPreviews = TPropertiesDialog::OnPreviewVersion;
  // FOtherPreviews is saved before this assignment because the lambda falls back on it. The
  // history id goes where EditItem passes a note's id, and the third argument is true only here.
  TPropertiesDialog::OnPreviewVersion = [this](QWidget* owner, TItemType type, int32_t idHistory) {
    if (type == itNote)
      EditNoteModal(FHost, false, true, 0, idHistory);
    else if (FOtherPreviews)
      FOtherPreviews(owner, type, idHistory);
  };
}

// The preview lambda holds this, so it has to be replaced before the module is gone.
TNotesModule::~TNotesModule()
{
  // What the module installed for the run goes with it.
  TPropertiesDialog::OnPreviewVersion = FOtherPreviews;
  SetPdfViewerFactory(nullptr);
}

int TNotesModule::ModuleId() const
{
  return Params::mNotes;
}

// EditItem relies on this list: a kind it does not test for is handled there as a note.
bool TNotesModule::EditsItemType(int itemType) const
{
  return itemType == itNote || itemType == itNoteTab || itemType == itNoteTree || itemType == itAnchor;
}

TSyncForm* TNotesModule::CreateView(QWidget* parent)
{
  auto* form = new TNotesForm(FHost.DB(), parent);
  form->OnStatusText = [this](int panel, const QString& text) { FHost.SetStatusCaption(panel, text); };
  form->OnOpenNote = [this, form](int64_t idNote) { EditNote(FHost, idNote, 0, false, form->GetUndoStack()); };
  return form;
}

bool TNotesModule::EditItem(int itemType, bool deleted, int64_t itemId, TUndoStack* undoStack, bool modal)
{
  auto* view = qobject_cast<TNotesForm*>(FHost.ActiveForm());
  if (itemType == itNote && itemId == 0)
    return view && FHost.ViewMode() == Params::mNotes && view->NewNote(nullptr, true) != nullptr;
  if (itemType == itNoteTree || itemType == itAnchor)
  {
    if (!view || FHost.ViewMode() != Params::mNotes)
      return false;
    view->SelectRecord(QString(), itemId);
    return true;
  }
  // A tab opens its note at that tab; a tab in the trash shows alone.
  int64_t idNote = itemId, idTab = 0;
  // Tab 7 of note 3 gives idNote 3 and idTab 7; the same tab in the trash gives 0 and 7.
  if (itemType == itNoteTab)
  {
    idTab = itemId;
    idNote = deleted ? 0 : GetItemParentID(FHost.DB(), idTab);
  }
  // The two calls take note and tab in opposite order, and both values are int64_t, so a swap
  // would still compile.
  if (modal)
    return EditNoteModal(FHost, deleted, false, idTab, idNote);
  return EditNote(FHost, idNote, idTab, deleted, undoStack) != nullptr;
}

void TNotesModule::InsertNote()
{
  if (!FHost.Connected() || !FHost.Window()->isEnabled() || !Params::IsItemEnabled(itNote))
    return;
  LogAdd("InsertNote");
  if (auto* view = qobject_cast<TNotesForm*>(FHost.ActiveForm()); view && FHost.ViewMode() == Params::mNotes)
    view->NewNote(nullptr, true);
}

// The module's constructor runs before AddModule and already uses host.Window(), so the window
// must exist by now.
void InstallNotesModule(IModuleHost& host)
{
  host.AddModule(std::make_unique<TNotesModule>(host));
}
