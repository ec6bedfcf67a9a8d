/*
 * Adds, edits and deletes field definitions in the window's own list and brings the rows of both
 * pages in line with it. The contact's values are held by position in that list, so a command
 * first calls KeepValueOrder, then changes the list, then calls RestoreValueOrder, and only after
 * that builds or renews rows. FFieldsChanged is set once a change is confirmed; a cancelled dialog
 * leaves before that. UpdateFieldActions decides beforehand whether the add and edit commands are
 * enabled, and their handlers rely on that state.
 */
#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContactEditing.h"

#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "model/types/ContactList.h"
#include "model/types/FieldUse.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/ContFieldsDialog.h"
#include "relations/dialogs/FieldFrame.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>

// The contact editor's commands on the field definitions: adding a field, editing one or the
// whole list, deleting one. They change the window's own copy of the definitions; the save
// writes it with the contact.

namespace
{
constexpr int EditFieldText = /*lang*/ 651;
constexpr int EditFieldsText = /*lang*/ 16970;

// Ids 90 to 99 are kept out of definition editing: the grid offers no edit for them, and renewing
// or removing main-page rows passes them over although they may have no definition.
bool Special(int32_t id)
{
  return id >= 90 && id <= 99;
}
}

TFFField* TContEditDialog::FindFrameField(int32_t idField) const
{
  // Asks the frames in section order and stops at the first hit. Each entry is dereferenced, so
  // the frames of all sections must exist before the first call.
  for (TFieldFrame* Frame : FFieldFrames)
    if (TFFField* Row = Frame->FindFieldWithID(idField))
      return Row;
  return nullptr;
}

void TContEditDialog::UpdateFieldActions()
{
  // Also while the window closes after a delete, when the contact is gone.
  if (!AddField || !PersonalSG || !FContacts || FContacts->Count() == 0)
    return;
  const bool Allowed = TBaseField::EditingAllowed() && !Locked();
  // The tool bar shows the texts without their underlined letters; the keys stay.
  AddField->setShortcut(QKeySequence::mnemonic(AddField->text()));
  // AddFieldBtnClick and EditFieldsBtnClick test only whether their action is enabled, so the
  // user's right and the lock reach them through this state.
  AddField->setEnabled(Allowed);
  if (AllFieldsShown())
  {
    // On the all-fields page the command edits the field of the current row, so a row without a
    // field (id 0) disables it; on the other pages it opens the whole list.
    const int32_t id = PersonalSG->RowField(PersonalSG->currentRow());
    EditFields->setText(GetLangStr(EditFieldText));
    EditFields->setEnabled(Allowed && id != 0 && !Special(id));
  }
  else
  {
    EditFields->setText(GetLangStr(EditFieldsText));
    EditFields->setEnabled(Allowed);
  }
  // Taken after either branch has set the text, since the key comes from the letter marked in it:
  // "&Edit" would give Alt+E.
  EditFields->setShortcut(QKeySequence::mnemonic(EditFields->text()));
}

QStringList TContEditDialog::KeepValueOrder()
{
  // The leading :: reaches the free function that this member hides. Only the ids are returned;
  // the texts stay in FOldPlain and FOldHTML and are overwritten by the next call, so each restore
  // must use the ids of the latest keep.
  const TValueOrder Kept = ::KeepValueOrder(FContacts->GetFields(), Contact());
  FOldPlain = Kept.Plain;
  FOldHTML = Kept.HTML;
  return Kept.Ids;
}

void TContEditDialog::RestoreValueOrder(const QStringList& OldIds)
{
  ::RestoreValueOrder(FContacts->GetFields(), Contact(), {OldIds, FOldPlain, FOldHTML});
}

void TContEditDialog::AddFieldBtnClick()
{
  if (!AddField->isEnabled())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  // Must come before the dialog, which changes the list the values are positioned by.
  const QStringList OldIds = KeepValueOrder();
  // Starts at -1 for a field that does not exist yet. The dialog sets it to the new field's place,
  // and anything outside the list counts as nothing added.
  int Index = -1;
  if (!EditField(this, Fields, Index, -1) || Index < 0 || Index >= Fields.Count())
    return;
  RestoreValueOrder(OldIds);
  const TContactField& Field = *Fields.Items(Index);
  FFieldsChanged = true;
  // The main page gets a row only if the field has none there yet, and AddFrameField may return
  // null; the grid row below is added in either case.
  if (!FindFrameField(Field.GetidField()))
    if (TFFField* Row = AddFrameField(Field, true))
    {
      Row->FVisible = true;
      FFieldFrames[SectionOf(Field)]->UpdateView();
    }
  AllFieldsAddField(Field);
  if (!AllFieldsShown())
    if (QWidget* Editor = FieldEditor(Field.GetidField()); Editor && Editor->focusPolicy() != Qt::NoFocus)
      Editor->setFocus();
}

// Adds a field at the request of one section's frame and returns its main-page row, or null when
// editing is not allowed or the dialog is cancelled.
TFFField* TContEditDialog::OnCustomFieldRequest(TFieldFrame& Frame)
{
  if (!TBaseField::EditingAllowed() || Locked())
    return nullptr;
  int Section = fsOther;
  for (int i = fsNames; i <= fsOther; ++i)
    if (FFieldFrames[i] == &Frame)
      Section = i;
  // Indexed by section, so the order must follow TSection: a request from the phones frame has
  // Section 1 and passes ftPhone, while a frame not found in the loop keeps fsOther, index 4, and
  // passes 0.
  static constexpr int Kinds[] = {-2, ftPhone, ftInternet, ftAddress, 0};
  TContactFieldList& Fields = FContacts->GetFields();
  const QStringList OldIds = KeepValueOrder();
  int Index = -1;
  if (!EditField(this, Fields, Index, Kinds[Section]) || Index < 0 || Index >= Fields.Count())
    return nullptr;
  RestoreValueOrder(OldIds);
  TContactField& Field = *Fields.Items(Index);
  // Set before the row is made, so that AddFrameField and SectionOf already see the final type.
  if (Section == fsInternet)
    Field.SetType(ftInternet);
  FFieldsChanged = true;
  TFFField* Row = FindFrameField(Field.GetidField());
  if (!Row)
    Row = AddFrameField(Field, true);
  if (Row)
    Row->FVisible = true;
  AllFieldsAddField(Field);
  FFieldFrames[SectionOf(Field)]->UpdateView();
  return Row;
}

void TContEditDialog::EditFieldsBtnClick()
{
  if (!EditFields->isEnabled())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  // Storing and renewing write into both pages; the flag keeps those writes from coming back as
  // user changes, and both ways out must clear it.
  FDontChangeBack = true;
  // KeepValueOrder reads the contact, so what is typed in the rows has to be there first or the
  // renewed rows would show older values.
  StoreFieldValues();
  const QStringList OldIds = KeepValueOrder();
  bool Confirmed;
  if (AllFieldsShown())
  {
    int Index = Fields.IndexOfField(PersonalSG->RowField(PersonalSG->currentRow()));
    Confirmed = Index >= 0 && EditField(this, Fields, Index, -1);
  }
  else
    Confirmed = ::EditFields(this, Fields);
  if (!Confirmed)
  {
    FDontChangeBack = false;
    return;
  }
  FFieldsChanged = true;
  RestoreValueOrder(OldIds);
  RenewMainRows();
  // The grid is refilled and may come back shorter, so the old row is selected again only if it
  // still exists.
  const int Current = PersonalSG->currentRow();
  UpdateAllFieldsTab();
  if (Current >= 0 && Current < PersonalSG->rowCount())
    PersonalSG->setCurrentCell(Current, 1);
  FDontChangeBack = false;
}

void TContEditDialog::RenewMainRows()
{
  TContactFieldList& Fields = FContacts->GetFields();
  TContact& C = Contact();
  // The next free position in each section. Only visible rows take one: with the second of three
  // rows hidden, the others get 0 and 1.
  int Next[SectionCount] = {};
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const TContactField& Field = *Fields.Items(i);
    const int32_t id = Field.GetidField();
    // An address block is handled once, at the field that is its own parent; its other parts are
    // renewed inside that pass.
    if (Special(id) || (Field.GetType() == ftAddress && Field.GetidParent() != id))
      continue;
    const TSection Section = SectionOf(Field);
    TFieldFrame* Frame = FFieldFrames[Section];
    TFFField* Row = FindFrameField(id);
    if (Row && FFieldFrames[Section]->FindFieldWithID(id) != Row)
    {
      // Another kind now: the row goes to its new section.
      for (TFieldFrame* Old : FFieldFrames)
        if (const int At = Old->IndexFieldWithID(id); At >= 0)
          Old->DeleteField(At);
      Row = nullptr;
    }
    if (!Row)
    {
      Row = AddFrameField(Field, true);
      if (!Row)
        continue;
      Row->FVisible = true;
    }
    if (Row->FVisible)
      Row->SetIndex(std::min(Next[Section]++, Frame->FieldsCount() - 1));
    if (Field.GetType() == ftAddress)
    {
      Row->FHint = Field.GetAddressName();
      for (int p = 0; p < Fields.EnabledCount(); ++p)
      {
        const TContactField& Part = *Fields.Items(p);
        if (Part.GetType() != ftAddress || Part.GetidParent() != id)
          continue;
        // The block's name is cut out of the part's title: with the address name "Home", a part
        // named "Home City" shows as "City".
        const QString Title = QString(Part.GetName()).remove(Field.GetAddressName()).trimmed();
        if (TFFField* PartRow = Frame->FindFieldWithID(Part.GetidField()))
          PartRow->FTitle = Title;
        else if (Part.GetidField() != id)
          Frame->AddField(Part.GetidField(), id, Title, MakeEditor(Part, C.GetFieldByID(Part.GetidField())), QString(),
                          true);
      }
      if (TFFField* First = Frame->FindFieldWithID(id))
        First->FTitle = QString(Field.GetName()).remove(Field.GetAddressName()).trimmed();
      continue;
    }
    Row->FTitle = Field.GetName();
    if (auto* Choice = qobject_cast<QComboBox*>(Row->FEditControl))
    {
      // The choice is kept by its text, because its index may have moved. A text no longer offered
      // gives index -1, which selects nothing.
      const QString Chosen = Choice->currentText();
      const QSignalBlocker Blocker(Choice);
      Choice->clear();
      Choice->addItems(Field.GetValues().Lines());
      Choice->setCurrentIndex(Choice->findText(Chosen));
    }
    else if (QLabel* Checked = CheckListLabel(id))
    {
      // Only the values the field still offers stay ticked.
      C.SetFieldByIDHTML(id, Checked->text());
      // The loaded value is renewed too, so that the save does not take this correction for a
      // change by the user.
      Checked->setText(C.GetFieldByIDHTML(id));
      FLoadedValues[id] = Checked->text();
    }
  }
  // Comes last, as it also updates the view of every frame after the titles and positions have
  // changed.
  RemoveGoneRows();
}

void TContEditDialog::RemoveGoneRows()
{
  const TContactFieldList& Fields = FContacts->GetFields();
  for (TFieldFrame* Frame : FFieldFrames)
  {
    // Runs backwards, because deleting a row moves the ones after it down by one.
    for (int i = Frame->FieldsCount() - 1; i >= 0; --i)
      if (const int32_t id = Frame->GetFields(i)->FID; !Special(id) && Fields.IndexOfField(id, true) < 0)
        Frame->DeleteField(i);
    Frame->UpdateView();
  }
}

void TContEditDialog::DelFieldBtnClick()
{
  const int Row = PersonalSG->currentRow();
  const int32_t id = PersonalSG->RowField(Row);
  if (id == 0 || TFieldsGrid::Undeletable(id) || !PersonalSG->DelFieldBtn->isEnabled())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  if (!MayDeleteFields(Fields, {id}))
    return;
  // Has to be asked while the definition is still there, since the value is looked up by field id.
  if (!Contact().GetFieldByID(id).isEmpty())
    FDeletedWithValue.insert(id);
  PersonalSG->RemoveFieldRow(Row);
  // The cursor stays at the same position, or moves up when the last field row went: deleting row
  // 9 of rows 0 to 9 leaves 9 rows, and min(9, 8) selects row 8.
  PersonalSG->setCurrentCell(std::min(Row, PersonalSG->FieldRowCount() - 1), 1);
  const QStringList OldIds = KeepValueOrder();
  Fields.DeleteField(id, false, false);
  RestoreValueOrder(OldIds);
  FFieldsChanged = true;
  PersonalSG->SetWidths();
  PersonalSG->UpdateAllFieldsButtons();
  RemoveGoneRows();
}
