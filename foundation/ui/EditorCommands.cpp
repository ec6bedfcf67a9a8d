/*
 * Finds the focused editor, describes it in a TTarget and decides from that what the Edit commands
 * may do. Every public question and command calls ActiveControl anew, so no state is kept between
 * calls. Run joins a question with an action; undo, redo and copy are written out instead, because
 * a formatted-text frame or the outermost nested editor may have to carry them out.
 * SetStringGridEditing stands apart and works on the grid it is given.
 */
#include "foundation/ui/EditorCommands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "foundation/ui/RichEditCommands.h"

namespace
{
// Selects the rules that apply, not the widget class: Edit can mean a QLineEdit or a
// QPlainTextEdit, so the pointers in TTarget have to be tested as well.
enum class TKind
{
  None,
  Edit,      // a line edit or a plain-text memo
  CellEdit,  // the line edit of a list or grid cell being edited
  RichEdit,
  Combo,
};

// At most one of Line, Memo and Rich is set, and exactly one when Kind is not None; the helpers
// rely on this when they test the pointers in turn. The widgets are borrowed, so a target is meant
// for the current call only.
struct TTarget
{
  TKind Kind = TKind::None;
  QLineEdit* Line = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QTextEdit* Rich = nullptr;
  // The formatted-text frame around Rich that does undo, redo and copy itself, if any.
  IRichEditCommands* Frame = nullptr;
};

bool InCell(const QWidget* widget)
{
  // Stops at the window, so a line edit in a dialog whose parent is a list does not count as a
  // cell editor.
  for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
    if (qobject_cast<const QAbstractItemView*>(w))
      return true;
  return false;
}

TTarget ActiveControl()
{
  TTarget target;
  QWidget* focus = QApplication::focusWidget();
  if (!focus)
    return target;
  if (auto* line = qobject_cast<QLineEdit*>(focus))
  {
    target.Line = line;
    // Tested before InCell, so the line edit of a combo box placed inside a grid is still treated
    // as Combo.
    if (qobject_cast<QComboBox*>(line->parentWidget()))
      target.Kind = TKind::Combo;
    else
      target.Kind = InCell(line) ? TKind::CellEdit : TKind::Edit;
  }
  else if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
  {
    // The focus may be on the combo box itself rather than on its line edit; both cases give the
    // same target. A combo box without a line edit fails the condition and stays None.
    target.Kind = TKind::Combo;
    target.Line = combo->lineEdit();
  }
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(focus))
  {
    target.Kind = TKind::Edit;
    target.Memo = memo;
  }
  else if (auto* rich = qobject_cast<QTextEdit*>(focus))
  {
    target.Kind = TKind::RichEdit;
    target.Rich = rich;
    target.Frame = GetRichEditFrame(rich);
  }
  return target;
}

bool ClipboardHasText()
{
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

// The editor that holds the whole nested chain of formatted-text editors: its undo history is
// the one the user means.
QTextEdit* Outermost(QTextEdit* editor)
{
  // Does not stop at the first match: each QTextEdit ancestor replaces the previous one, so the
  // last found wins. Without such an ancestor the editor itself is returned.
  for (QWidget* w = editor->parentWidget(); w; w = w->parentWidget())
    if (auto* outer = qobject_cast<QTextEdit*>(w))
      editor = outer;
  return editor;
}

bool Focused(const TTarget& t)
{
  if (t.Line)
    return t.Line->hasFocus() || (t.Kind == TKind::Combo && t.Line->parentWidget()->hasFocus());
  if (t.Memo)
    return t.Memo->hasFocus();
  return t.Rich && t.Rich->hasFocus();
}

bool HasSelection(const TTarget& t)
{
  if (t.Line)
    return t.Line->hasSelectedText();
  if (t.Memo)
    return t.Memo->textCursor().hasSelection();
  return t.Rich && t.Rich->textCursor().hasSelection();
}

bool ReadOnly(const TTarget& t)
{
  if (t.Line)
    return t.Line->isReadOnly();
  if (t.Memo)
    return t.Memo->isReadOnly();
  return t.Rich && t.Rich->isReadOnly();
}

// Needs a target with Line or Memo set, because Memo is used without a test once Line is null.
bool AllSelected(const TTarget& t)
{
  // An empty text counts as all selected: there is nothing more to select.
  if (t.Line)
    return t.Line->selectionLength() == t.Line->text().size();
  const QTextCursor cursor = t.Memo->textCursor();
  // characterCount includes the final paragraph separator, hence the - 1: "abc" counts 4, and a
  // full selection runs from 0 to 3.
  return cursor.selectionStart() == 0 && cursor.selectionEnd() == t.Memo->document()->characterCount() - 1;
}

bool CanUndo(const TTarget& t)
{
  switch (t.Kind)
  {
  case TKind::Edit: return Focused(t) && (t.Line ? t.Line->isUndoAvailable() : t.Memo->document()->isUndoAvailable());
  case TKind::CellEdit: return t.Line->isUndoAvailable();
  case TKind::RichEdit:
    return Focused(t) && (t.Frame ? t.Frame->FrameCanUndo() : Outermost(t.Rich)->document()->isUndoAvailable());
  default: return false;
  }
}

bool CanRedo(const TTarget& t)
{
  return t.Kind == TKind::RichEdit && Focused(t) &&
         (t.Frame ? t.Frame->FrameCanRedo() : Outermost(t.Rich)->document()->isRedoAvailable());
}

bool CanCopy(const TTarget& t)
{
  if (t.Kind == TKind::None)
    return false;
  // ReadOnly is not asked, since copying changes nothing; a cut in a read-only box is stopped by
  // CanDelete instead.
  return (t.Kind == TKind::CellEdit || Focused(t)) && HasSelection(t);
}

bool CanPaste(const TTarget& t)
{
  switch (t.Kind)
  {
  case TKind::Edit: return Focused(t) && !ReadOnly(t) && ClipboardHasText();
  case TKind::CellEdit: return !ReadOnly(t) && ClipboardHasText();
  // The formatted-text editor judges the clipboard itself, as it can also take content other than
  // plain text.
  case TKind::RichEdit: return Focused(t) && !ReadOnly(t) && t.Rich->canPaste();
  case TKind::Combo: return Focused(t) && ClipboardHasText();
  default: return false;
  }
}

bool CanSelectAll(const TTarget& t)
{
  switch (t.Kind)
  {
  case TKind::Edit: return Focused(t) && !AllSelected(t);
  case TKind::CellEdit: return !AllSelected(t);
  // AllSelected must not be asked for RichEdit: both Line and Memo are null there. These two kinds
  // therefore keep the command enabled even when everything is selected.
  case TKind::RichEdit:
  case TKind::Combo: return Focused(t);
  default: return false;
  }
}

bool CanDelete(const TTarget& t)
{
  switch (t.Kind)
  {
  case TKind::Edit:
  case TKind::RichEdit: return Focused(t) && !ReadOnly(t) && HasSelection(t);
  case TKind::CellEdit: return !ReadOnly(t) && HasSelection(t);
  case TKind::Combo: return Focused(t) && HasSelection(t);
  default: return false;
  }
}

// Replaces the selection by nothing, as an undoable edit.
void DeleteSelection(QLineEdit* editor)
{
  editor->insert(QString());
}
template <typename TTextEditor>
void DeleteSelection(TTextEditor* editor)
{
  // textCursor returns a copy, but removing text through the copy still changes the shared
  // document.
  editor->textCursor().removeSelectedText();
}

// Calls the action with the target's editor, whichever class it is.
template <typename TAction>
void Apply(const TTarget& t, TAction action)
{
  // The action is instantiated for all three editor classes, so it must compile for each. Rich is
  // used untested at the end; callers ask their question first, which rules out a target of kind
  // None.
  if (t.Line)
    action(t.Line);
  else if (t.Memo)
    action(t.Memo);
  else
    action(t.Rich);
}

// A command: nothing unless its question says yes, then the action on the editor.
template <typename TAction>
bool Run(bool (*can)(const TTarget&), TAction action)
{
  // One target serves both the question and the action, so both concern the same control.
  const TTarget t = ActiveControl();
  if (!can(t))
    return false;
  Apply(t, action);
  return true;
}
}

bool EditorCanUndo()
{
  return CanUndo(ActiveControl());
}
bool EditorCanRedo()
{
  return CanRedo(ActiveControl());
}
bool EditorCanCopy()
{
  return CanCopy(ActiveControl());
}
bool EditorCanPaste()
{
  return CanPaste(ActiveControl());
}
bool EditorCanSelectAll()
{
  return CanSelectAll(ActiveControl());
}
bool EditorCanDelete()
{
  return CanDelete(ActiveControl());
}

bool EditorUndo()
{
  const TTarget t = ActiveControl();
  if (!CanUndo(t))
    return false;
  // The frame has to be tested first: it is only set together with Rich, so the next branch would
  // otherwise bypass it.
  if (t.Frame)
    t.Frame->FrameUndo();
  else if (t.Rich)
    Outermost(t.Rich)->undo();
  else
    Apply(t, [](auto* editor) { editor->undo(); });
  return true;
}

bool EditorRedo()
{
  const TTarget t = ActiveControl();
  if (!CanRedo(t))
    return false;
  // Rich is set here, because CanRedo says yes to RichEdit alone.
  if (t.Frame)
    t.Frame->FrameRedo();
  else
    Outermost(t.Rich)->redo();
  return true;
}

bool EditorCopy()
{
  const TTarget t = ActiveControl();
  if (!CanCopy(t))
    return false;
  // The frame's copy carries what the editor's own leaves out (RTF, pictures as data); what it
  // answers decides whether a cut may delete.
  if (t.Frame)
    return t.Frame->FrameCopy();
  Apply(t, [](auto* editor) { editor->copy(); });
  return true;
}

bool EditorCut()
{
  // EditorDelete looks up the focus again, so the cut depends on the copy leaving focus and
  // selection where they were.
  return EditorCopy() && EditorDelete();
}

bool EditorPaste()
{
  return Run(CanPaste, [](auto* editor) { editor->paste(); });
}

bool EditorSelectAll()
{
  return Run(CanSelectAll, [](auto* editor) { editor->selectAll(); });
}

bool EditorDelete()
{
  return Run(CanDelete, [](auto* editor) { DeleteSelection(editor); });
}

void SetStringGridEditing(QAbstractItemView* grid, bool editing)
{
  grid->setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed
                                : QAbstractItemView::NoEditTriggers);
  // Remembered before the index is cleared below, so the user's place in the grid can be restored.
  // Switching off with a valid current cell thus changes the current index twice, away and back.
  const QModelIndex current = grid->currentIndex();
  if (editing)
  {
    if (grid->hasFocus() && current.isValid())
      grid->edit(current);
    return;
  }
  // Leaving the cell is what commits and closes its editor.
  grid->setCurrentIndex(QModelIndex());
  grid->setCurrentIndex(current);
}
