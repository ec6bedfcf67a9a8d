#include "app/passwords/PassEditDialog.h"

#include "app/passwords/PassFieldDialog.h"
#include "app/passwords/SiteIconFetcher.h"
#include "app/passwords/TagBar.h"
#include "app/shell/ModuleHost.h"
#include "controls/SelIconDialog.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/db/AccessState.h"
#include "foundation/db/DB.h"
#include "platform/firebird/FbSQL.h"
#include "foundation/db/StatementCloser.h"
#include "foundation/db/TellWritten.h"
#include "foundation/settings/LangStr.h"
#include "foundation/settings/Params.h"
#include "foundation/text/TagText.h"
#include "foundation/ui/Uncovered.h"
#include "model/items/ItemAccess.h"
#include "model/items/ItemURL.h"
#include "model/items/UndoStack.h"
#include "model/items/WriteTransaction.h"
#include "model/types/NoteIcon.h"
#include "model/types/PassEntryList.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/MembershDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

// The entry editor's field commands (add, edit, delete and move a field) and saving the entry with
// its field definitions and groups.

namespace
{
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int DeleteFieldNetworkText = /*lang*/ 614;
constexpr int DeleteUsedFieldText = /*lang*/ 615;
constexpr int LongNotesText = /*lang*/ 628;
constexpr int DeleteEntryText = /*lang*/ 16832;
constexpr int MaxNotesBytes = 65535;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Field definitions

void TPassEditDialog::AddFieldMIClick()
{
  int index = -1;
  if (!OnEditField(this, *FFields, index) || index < 0 || index >= FFields->Count())
    return;
  TPassEntryField* field = FFields->Items(index);
  if (FieldRow(field->GetidField()) >= 0)
  {
    PersonalSG->setCurrentCell(FieldRow(field->GetidField()), 1);
    return;
  }
  FlushTEFs(-1);
  const int row = AddRow(FMembershRow, field, QString());
  RefreshRowIndexes();
  FFieldsChanged = true;
  SetWidths();
  FitGridToRows(PersonalSG->rowHeight(row));
  PersonalSG->setCurrentCell(row, 1);
  UpdateButtons();
}

void TPassEditDialog::EditFieldBtnClick()
{
  const int row = PersonalSG->currentRow();
  TPassEntryField* field = RowField(row);
  if (!field)
    return;
  field->SetName(RowName(row));
  int index = FFields->IndexOfField(field->GetidField());
  if (!OnEditField(this, *FFields, index))
    return;
  if (TPassEntryField* edited = RowField(row))
    PersonalSG->item(row, 0)->setText(edited->GetName());
  FFieldsChanged = true;
  SetWidths();
  PersonalSG->viewport()->update();
}

bool TPassEditDialog::IsEmptyField(int32_t idField) const
{
  TPassEntryList entries(FDB);
  entries.LoadAll();
  for (int i = 0; i < entries.Count(); ++i)
    if (!entries.Items(i)->GetFieldByID(idField).isEmpty())
      return false;
  return true;
}

void TPassEditDialog::DelFieldBtnClick()
{
  const int row = PersonalSG->currentRow();
  TPassEntryField* field = RowField(row);
  if (!field || !DelFieldBtn->isEnabled())
    return;
  const int32_t id = field->GetidField();
  // Values in other entries would be lost with the field; on a shared server vault the field
  // belongs to every user, so the question is always asked there.
  if (Access::IsNetworked)
  {
    if (PromptMessageBox(GetLangStr(DeleteFieldNetworkText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
      return;
  }
  else if (!IsEmptyField(id) && PromptMessageBox(GetLangStr(DeleteUsedFieldText), GetLangStr(QuestionCaption),
                                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FlushTEFs(-1);
  PersonalSG->removeRow(row);
  RefreshRowIndexes();
  PersonalSG->setCurrentCell(std::min(row, std::max(FMembershRow - 1, 0)), 1);
  FFields->DeleteField(id, false, false);
  FFieldsChanged = true;
  SetWidths();
  FitGridToRows(0);
  UpdateButtons();
}

void TPassEditDialog::MoveBtnClick(bool up)
{
  const int row = PersonalSG->currentRow();
  const int other = up ? row - 1 : row + 1;
  if (!RowField(row) || other < 0 || other >= FMembershRow)
    return;
  FlushTEFs(-1);
  for (int column = 0; column < 2; ++column)
  {
    QTableWidgetItem* a = PersonalSG->takeItem(row, column);
    QTableWidgetItem* b = PersonalSG->takeItem(other, column);
    PersonalSG->setItem(row, column, b);
    PersonalSG->setItem(other, column, a);
  }
  RefreshRowIndexes();
  FFieldsMoved = true;
  PersonalSG->setCurrentCell(other, 1);
  FieldsSelectCell(other);
}

// ---------------------------------------------------------------------------------------------
// Saving

void TPassEditDialog::OKBtnClick()
{
  if (FSaving)
    return;
  if (Save())
  {
    // The views under the window merge the stored entry now, and what this window covered is
    // shown at once with it, rather than behind whatever the save left queued (the commands'
    // states, a field's focus repaint). The window is destroyed a pass of the event loop
    // later, so that its destruction does not hold up the display server's expose of what it
    // uncovered; meanwhile no command finds it as the entry's open window.
    if (!FModal)
    {
      const QRect covered = frameGeometry();
      TellWrittenItemsNow();
      ShowUncovered(covered);
      const QPointer<TPassEditDialog> self(this);
      setAttribute(Qt::WA_DeleteOnClose, false);
      FHost.DeleteItemWindow(this);
      QMetaObject::invokeMethod(
        qApp, [self] { QTimer::singleShot(0, self, [self] { self->deleteLater(); }); }, Qt::QueuedConnection);
    }
    FModalResult = mrOk;
    close();
  }
}

bool TPassEditDialog::Save()
{
  if (NotesMem->GetText().toUtf8().size() > MaxNotesBytes &&
      PromptMessageBox(GetLangStr(LongNotesText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  FSaving = true;
  try
  {
    FlushTEFs(-1);
    CheckAndFetch();
    // The icon being fetched is saved with the entry.
    while (FIconFetcher && FIconFetcher->Fetching())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    if (!FModal)
      hide();
    const bool newInGroup = FidGroup != 0 && !Entry().GetIsStored();
    if (FFieldsChanged || FFieldsMoved)
      StoreFieldDefinitions();

    TPassEntry& entry = Entry();
    for (int row = 0; row < FMembershRow; ++row)
    {
      const TPassEntryField* field = RowField(row);
      if (!field)
        continue;
      if (field->GetidField() == PassField::Title)
        entry.SetFieldByIDHTML(PassField::Title, RowValue(row));
      else
        entry.SetFieldByID(field->GetidField(), RowValue(row));
    }
    entry.SetNotesHTML(NotesMem->GetText());
    if (StatusCB->currentIndex() == isPublic || StatusCB->currentIndex() == isPrivate)
    {
      entry.SetStatus(static_cast<uint8_t>(StatusCB->currentIndex()));
      if (Access::IsNetworked)
      {
        Access::DefReadAccess = entry.FReadAccess;
        Access::DefStatusReadOnly = ReadOnlyCB->isChecked();
      }
    }
    if (entry.GetStatusReadOnly() != ReadOnlyCB->isChecked())
      entry.SetStatusReadOnly(ReadOnlyCB->isChecked());
    if (entry.GetIconIndex() != FIconIndex)
      entry.SetIconIndex(FIconIndex);
    entry.Store(false);
    if (newInGroup)
      InsertMembership();
    FMembershipPending = false;
    ItemLinkStored(entry.GetItemLink());
    FModified = false;
    FFieldsChanged = false;
    FFieldsMoved = false;
    NotesMem->RichViewEdit->document()->setModified(false);
  }
  catch (...)
  {
    // The store failed (a full disk, rights taken away, a lost server): nothing was reported
    // saved, so the hidden editor comes back with what the user typed, and OK stores it once
    // the cause is mended, rather than the edit going with a window that vanished and would
    // answer nothing more. The error goes on to the caller, which shows it.
    FSaving = false;
    if (!FModal && !isVisible())
    {
      show();
      raise();
      activateWindow();
    }
    throw;
  }
  FSaving = false;
  return true;
}

// The working copy's definitions reach the vault: removed ones are deleted, added and renamed
// ones written, and with moved rows every definition takes its row's place.
void TPassEditDialog::StoreFieldDefinitions()
{
  TPassEntryFieldList& defs = FPassEntries->GetFields();
  const int64_t id = FidPassEntry;
  const QString tags = Entry().GetTags();
  bool removedValue = false;
  TWriteTransaction transaction(FDB, false);
  if (FFieldsChanged)
  {
    FPassEntries->Store(true);
    QList<int32_t> removed;
    for (int i = 0; i < defs.EnabledCount(); ++i)
    {
      const int32_t idField = defs.Items(i)->GetidField();
      if (idField == PassField::Notes)
        continue;
      const TPassEntryField* working = FFields->FindField(idField);
      if (!working || !working->GetEnabled())
        removed << idField;
    }
    for (int32_t idField : std::as_const(removed))
    {
      removedValue = removedValue || !Entry().GetFieldByID(idField).isEmpty();
      defs.DeleteField(idField, true, true);
    }
    for (int row = 0; row < FMembershRow; ++row)
    {
      const TPassEntryField* working = RowField(row);
      if (!working)
        continue;
      TPassEntryField* def = defs.FindField(working->GetidField());
      if (!def || !def->GetEnabled())
      {
        const int index = defs.AddField(RowName(row), working->GetidField());
        def = index >= 0 ? defs.Items(index) : nullptr;
      }
      if (!def)
        continue;
      def->SetName(RowName(row));
      def->SetMasked(working->GetMasked());
    }
  }
  // An added field takes its place from its row too: left to its own index it would sort
  // before the stock fields at the next load.
  if (FFieldsMoved || FFieldsChanged)
    for (int row = 0; row < FMembershRow; ++row)
      if (const TPassEntryField* working = RowField(row))
        if (TPassEntryField* def = defs.FindField(working->GetidField()))
          def->SetIndex(row);
  defs.Store(true);
  transaction.Commit();
  if (FFieldsChanged)
  {
    // The values are laid out by the new definitions from here on.
    FPassEntries->Load(QString::number(id));
    if (FPassEntries->Count() == 0)
    {
      TPassEntry* entry = FPassEntries->AddNew();
      entry->SetidItem(id);
    }
    if (Entry().GetTags() != tags)
      Entry().SetTags(tags);
    if (removedValue)
      Entry().SetLastChanged(Clock::Now());
  }
}

bool TPassEditDialog::HasMembership() const
{
  TSQL& sql = FDB.PrepareReadSQL(QStringLiteral("select idContact from Assignees where idContact=:P0"));
  TStatementCloser closer(sql);
  sql.Params(0).SetAsInt64(FidPassEntry);
  sql.ExecQuery();
  return !sql.Eof();
}

void TPassEditDialog::InsertMembership()
{
  if (HasMembership())
    return;
  TWriteTransaction transaction(FDB, false);
  TSQL& sql = FDB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
  sql.Params(0).SetAsInt64(FidGroup);
  sql.Params(1).SetAsInt64(FidPassEntry);
  sql.ExecQuery();
  SetItemLastChanged(FDB, true, FidGroup);
  transaction.Commit();
}

void TPassEditDialog::CancelBtnClick()
{
  FModalResult = mrNo;
  close();
}

void TPassEditDialog::SaveAndNewBtnClick()
{
  FNeedNew = true;
  OKBtnClick();
  if (isVisible())
    FNeedNew = false;
}

void TPassEditDialog::DeleteBtnClick()
{
  if (FDeleted)
    UndeletePassEntries(FDB, QString::number(FidPassEntry));
  else
  {
    // There is no trash: a deleted entry is gone for good, so the user confirms first.
    if (PromptMessageBox(GetLangStr(DeleteEntryText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    TPassEntry& entry = Entry();
    if (entry.GetStatusReadOnly() != ReadOnlyCB->isChecked())
      entry.SetStatusReadOnly(ReadOnlyCB->isChecked());
    const bool toTrash = !(QApplication::keyboardModifiers() & Qt::ShiftModifier);
    FPassEntries->DeleteItem(&entry, toTrash, nullptr, false);
  }
  FModalResult = mrOk;
  FModified = false;
  FFieldsChanged = false;
  FFieldsMoved = false;
  NotesMem->RichViewEdit->document()->setModified(false);
  close();
}
