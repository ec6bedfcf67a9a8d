/*
 * Shows the group's fields as rows of a grid and copies what the user edits back into the group.
 * FillGrid builds the rows from the stored values, the grid's signals raise the change flags, and
 * StoreFieldValue writes one row back. The commands that add, edit or delete a field first store
 * the rows, then change the shared field list while the order of the group's values is kept aside
 * and put back, and then bring the rows in line. FModified stands for changed values and
 * FFieldsChanged for changed definitions or row order. StoreFieldDefinitions finally numbers the
 * fields by their rows and writes the list.
 */
#include "app/contacts/ContGroupEditDialog.h"

#include "app/contacts/ContactAddress.h"
#include "app/contacts/ContactEditing.h"
#include "relations/links/TextLinks.h"
#include "controls/CheckListDialog.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "foundation/net/NetServices.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/text/TagText.h"
#include "foundation/text/URLScan.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactList.h"
#include "model/types/FieldUse.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/ContFieldsDialog.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/links/LinksFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <set>

// The contact-group editor's fields page: the grid of the group's fields, the commands on the
// field definitions, the related items and the fitting of the tool bar.

namespace
{
constexpr int CheckedText = /*lang*/ 27;
constexpr int32_t NotesField = 99;
constexpr int32_t GroupNameField = 80;

// Fields of these kinds are read and written through the HTML accessors. StoredValue and
// StoreFieldValue both ask here, so that a row is compared with the group in the same form in
// which it is written.
bool IsTextKind(TFieldType Kind)
{
  return Kind == ftText || Kind == ftInternet;
}

// A field the grid has a row for: not the notes, and of an address block only its first field.
bool IsRowField(const TContactField& Field)
{
  const int32_t id = Field.GetidField();
  return id != NotesField && (Field.GetType() != ftAddress || Field.GetidParent() == id);
}

}

// The value a row is compared with, both while it is typed in and when it is stored. A field the
// list does not hold gives an empty text.
QString TContGroupEditDialog::StoredValue(int32_t idField) const
{
  const TContactField* Field = FContacts->GetFields().FindField(idField);
  if (!Field)
    return QString();
  return IsTextKind(Field->GetType()) ? Group().GetFieldByIDHTML(idField) : Group().GetFieldByID(idField);
}

// A negative Row appends a row, any other is rewritten in place. With OldIds given, a field whose
// id is not in that list shows empty instead of its stored value; without it each field shows what
// the group holds.
void TContGroupEditDialog::SetField(const TContactField& Field, int Row, const QStringList* OldIds)
{
  SetGridField(*PersonalSG, FContacts->GetFields(), Field, Row, [&](const TContactField& Of) {
    return OldIds && !OldIds->contains(QString::number(Of.GetidField())) ? QString() : StoredValue(Of.GetidField());
  });
}

// Clears the rows first, since each SetField with -1 appends one: a second call would otherwise
// show every field twice.
void TContGroupEditDialog::FillGrid()
{
  const TContactFieldList& Fields = FContacts->GetFields();
  PersonalSG->ClearRows();
  for (int i = 0; i < Fields.EnabledCount(); ++i)
    if (IsRowField(*Fields.Items(i)))
      SetField(*Fields.Items(i), -1);
  PersonalSG->SetWidths();
}

// Writes a row to the group only where it differs from what the group holds, so storing all the
// rows leaves unchanged values untouched. The commands on the definitions rely on this when they
// store every row beforehand.
void TContGroupEditDialog::StoreFieldValue(int Row)
{
  TContactGroup& G = Group();
  const int32_t id = PersonalSG->RowField(Row);
  const TContactField* Field = FContacts->GetFields().FindField(id);
  if (!Field)
    return;
  // Each part of an address block is a field of its own, with its id in the cell's Qt::UserRole.
  // The parts are therefore compared and written one by one, and the row itself has no single
  // value left to store.
  if (QTableWidget* Parts = PersonalSG->Parts(Row))
  {
    for (int Part = 0; Part < Parts->rowCount(); ++Part)
      if (const QTableWidgetItem* Cell = Parts->item(Part, 0))
        if (const int32_t idPart = Cell->data(Qt::UserRole).toInt();
            idPart != 0 && Cell->text() != G.GetFieldByID(idPart))
          G.SetFieldByID(idPart, Cell->text());
    return;
  }
  QString Value = PersonalSG->Value(Row);
  // A control in the row goes before the row's text. A ticked box stores the first piece of the
  // checked text and an unticked one stores nothing.
  if (const QComboBox* Choice = PersonalSG->Combo(Row))
    Value = Choice->currentText();
  else if (const QCheckBox* Check = PersonalSG->CheckBox(Row))
    Value = Check->isChecked() ? GetLangSubStr(CheckedText, 0) : QString();
  else if (Field->GetType() == ftDate)
  {
    // The typed date is brought into the form of FormatContactDate before it is compared, so
    // another spelling of the same date counts as the same value. Text that reads as no date
    // empties the field.
    const TDateTime Date = StrToContactDate(Value);
    Value = Date.IsNone() ? QString() : FormatContactDate(Date);
  }
  if (Value == StoredValue(id))
    return;
  if (IsTextKind(Field->GetType()))
    G.SetFieldByIDHTML(id, Value);
  else
    G.SetFieldByID(id, Value);
}

// Runs as the user types and leaves the group itself alone; the text gets there through
// StoreFieldValue. The group's name also stands in the caption, which is why its row renews it.
void TContGroupEditDialog::RowValueEdited(int Row, int32_t idField, const QString& Value)
{
  // Typed back to what the group holds, a value changes nothing.
  if (!FLoading && Value != StoredValue(idField))
    FModified = true;
  if (Row == PersonalSG->RowOfField(GroupNameField))
    UpdateCaption();
  UpdateButtons();
}

// Text edits are compared with the group before they count as a change, while dates, reminders and
// controls count at once through Changed. FLoading keeps values that are put in during loading
// from marking the group as modified.
void TContGroupEditDialog::ConnectGrid()
{
  const auto Changed = [this] {
    if (!FLoading)
      FModified = true;
    UpdateButtons();
  };
  connect(PersonalSG, &TFieldsGrid::ValueEdited, this, &TContGroupEditDialog::RowValueEdited);
  connect(PersonalSG, &TFieldsGrid::PartEdited, this, [this](int, int32_t idPart, const QString& Value) {
    // Parts are compared through the plain accessor, the same one StoreFieldValue uses for them.
    if (!FLoading && Value != Group().GetFieldByID(idPart))
      FModified = true;
  });
  connect(PersonalSG, &TFieldsGrid::DatePicked, this, Changed);
  connect(PersonalSG, &TFieldsGrid::ReminderChanged, this, Changed);
  connect(PersonalSG, &TFieldsGrid::ControlChanged, this, Changed);
  // Dials the number as it stands in the row, also before it is stored, and with its tag text
  // turned into plain text.
  connect(PersonalSG, &TFieldsGrid::DialClicked, this,
          [this](int Row, int32_t) { CallTo(Group().FSubject, TagTextToText(PersonalSG->Value(Row))); });
  connect(PersonalSG, &TFieldsGrid::MapClicked, this,
          [this](int Row, int32_t) { ShellOpen(ShowOnMapURL(PartsAddress(PersonalSG->Parts(Row)))); });
  // The definition is looked up at the click, since the field list can change while the window is
  // open. The choices offered are the field's own values.
  connect(PersonalSG, &TFieldsGrid::CheckListClicked, this, [this](int Row, int32_t idField) {
    const TContactField* Field = FContacts->GetFields().FindField(idField);
    if (!Field || Locked())
      return;
    if (PersonalSG->EditCheckListRow(Row, Field->GetName(), Field->GetValues().Lines()))
      FModified = true;
  });
  // Takes nothing from the signal: the deletion works on the grid's current row.
  connect(PersonalSG, &TFieldsGrid::DeleteFieldClicked, this, [this] { DelFieldBtnClick(); });
  // The new order exists just in the grid until NumberDisplayIndexes turns it into the fields'
  // indexes.
  connect(PersonalSG, &TFieldsGrid::RowsMoved, this, [this] {
    FFieldsChanged = true;
    UpdateButtons();
  });
  // The grid keeps Tab for its own cells, so leaving it is done by hand: back to the read-only
  // box, forward to the notes.
  connect(PersonalSG, &TFieldsGrid::TabPastEnd, this, [this](bool Backward) {
    if (Backward)
      ReadOnlyCB->setFocus(Qt::BacktabFocusReason);
    else
      NotesMem->RichViewEdit->setFocus(Qt::TabFocusReason);
  });
  connect(PersonalSG, &TFieldsGrid::LinkClicked, this, [](const QString& Url) { OpenTextLink(Url); });
  // A step between two cells of the name row is no leaving, since the previous and the new row are
  // then equal.
  connect(PersonalSG, &QTableWidget::currentCellChanged, this, [this](int Row, int, int Previous) {
    // Leaving the name row takes the tags typed into it.
    if (const int Name = PersonalSG->RowOfField(GroupNameField); Previous == Name && Row != Name)
      ScanNameForTags();
    // The name's editor is made as the row is entered: its keys are watched once it is there.
    QTimer::singleShot(0, this, [this] { WatchNameEditor(); });
    UpdateButtons();
  });
}

// May run after each change of cell: Qt moves a filter that is already installed to the front
// instead of adding it twice. Outside the name row there may be no editor, and then nothing
// happens.
void TContGroupEditDialog::WatchNameEditor()
{
  if (TTagEditFrame* Name = PersonalSG->Overlay(PersonalSG->RowOfField(GroupNameField)))
    Name->RichViewEdit->installEventFilter(this);
}

// Asks the grid for the editor on each call instead of keeping a pointer, because the editor is
// made as its row is entered.
bool TContGroupEditDialog::IsNameEditor(const QObject* Watched) const
{
  const TTagEditFrame* Name = PersonalSG->Overlay(PersonalSG->RowOfField(GroupNameField));
  return Name && Watched == Name->RichViewEdit;
}

// Hands the name as plain text to the notes' tag scan. A locked group is left alone, and so is a
// grid that has no name row.
void TContGroupEditDialog::ScanNameForTags()
{
  if (Locked())
    return;
  if (const int Row = PersonalSG->RowOfField(GroupNameField); Row >= 0)
    NotesMem->ScanForTags(TagTextToText(PersonalSG->Value(Row)));
}

// Besides setting the two actions, this is the gate of their handlers: each calls it first and
// then asks isEnabled, so a state that changed since the last update still stops the command.
void TContGroupEditDialog::FieldsBtnUpdate()
{
  const bool Allowed = TBaseField::EditingAllowed() && !ReadOnlyCB->isChecked() && !FHistory;
  AddField->setEnabled(Allowed);
  EditField->setEnabled(Allowed);
}

// The rows are stored before the dialog opens, so what was typed is in the group even when the
// dialog is cancelled. Kept is taken while the list is still the old one and put back once the
// dialog has changed it.
void TContGroupEditDialog::AddFieldBtnClick()
{
  FieldsBtnUpdate();
  if (!AddField->isEnabled())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
    StoreFieldValue(Row);
  const TValueOrder Kept = KeepValueOrder(FContacts->GetFields(), Group());
  // Goes in as -1 and comes back as the new field's place in the list. The range is checked before
  // Items uses it.
  int Index = -1;
  if (!::EditField(this, Fields, Index, -1) || Index < 0 || Index >= Fields.Count())
    return;
  RestoreValueOrder(FContacts->GetFields(), Group(), Kept);
  FFieldsChanged = true;
  const TContactField& Field = *Fields.Items(Index);
  // Negative means that the grid has no row for the field yet; a row that is already there is not
  // doubled.
  if (PersonalSG->RowOfField(Field.GetidField()) < 0)
    SetField(Field, -1);
  const int Row = PersonalSG->RowOfField(Field.GetidField());
  // A new yes/no field starts with its second text.
  if (Field.GetType() == ftYesNo && Field.GetValues().Count() > 1)
    PersonalSG->SetValue(Row, Field.GetValues().Get(1));
  PersonalSG->setFocus();
  // Going by column 0 makes the step to column 1 a change of cell even when that cell was current
  // already.
  PersonalSG->setCurrentCell(Row, 0);
  PersonalSG->setCurrentCell(Row, 1);
  PersonalSG->SetWidths();
  UpdateButtons();
}

// Brings the grid in line with the edited definitions in three passes: rewrite or append the
// enabled fields, remove the rows of the others, then settle the check lists.
void TContGroupEditDialog::EditFieldsBtnClick()
{
  FieldsBtnUpdate();
  if (!EditField->isEnabled())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  // SetField below fills every row again from the group, so text not stored here would be lost.
  for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
    StoreFieldValue(Row);
  const TValueOrder Kept = KeepValueOrder(FContacts->GetFields(), Group());
  if (!::EditFields(this, Fields))
    return;
  RestoreValueOrder(FContacts->GetFields(), Group(), Kept);
  FFieldsChanged = true;
  // Read before rows come and go, because the grid moves its current cell along with them.
  const int Current = PersonalSG->currentRow();
  // Rows keep their places and take the definitions' new names and choices; new fields come last.
  std::set<int32_t> Shown;
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const TContactField& Field = *Fields.Items(i);
    if (!IsRowField(Field))
      continue;
    Shown.insert(Field.GetidField());
    // A negative number goes on to SetField as the sign to append. It also limits the yes/no start
    // value to new rows, so existing answers stay.
    const int Row = PersonalSG->RowOfField(Field.GetidField());
    SetField(Field, Row);
    if (Row < 0 && Field.GetType() == ftYesNo && Field.GetValues().Count() > 1)
      PersonalSG->SetValue(PersonalSG->RowOfField(Field.GetidField()), Field.GetValues().Get(1));
  }
  // From the last row up, so that a removal shifts only rows already looked at: taking out row 3
  // of 5 leaves rows 0 to 2 in place.
  for (int Row = PersonalSG->FieldRowCount() - 1; Row >= 0; --Row)
    if (!Shown.contains(PersonalSG->RowField(Row)))
      PersonalSG->RemoveFieldRow(Row);
  // A check list keeps only the values its field still offers.
  for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
    if (PersonalSG->RowKind(Row) == ftCheckList)
    {
      StoreFieldValue(Row);
      PersonalSG->SetValue(Row, Group().GetFieldByID(PersonalSG->RowField(Row)));
    }
  // With 4 rows left, a former row 6 becomes 3, and -1 for no current cell becomes 0. Without rows
  // the upper bound would lie below the lower one, which std::clamp does not allow.
  if (PersonalSG->FieldRowCount() > 0)
    PersonalSG->setCurrentCell(std::clamp(Current, 0, PersonalSG->FieldRowCount() - 1), 1);
  PersonalSG->SetWidths();
  UpdateButtons();
}

// Deletes the field of the current row after asking. Rows without a field id, fields marked
// undeletable and a locked group are turned away before the question.
void TContGroupEditDialog::DelFieldBtnClick()
{
  const int Row = PersonalSG->currentRow();
  const int32_t id = PersonalSG->RowField(Row);
  if (id == 0 || TFieldsGrid::Undeletable(id) || Locked())
    return;
  TContactFieldList& Fields = FContacts->GetFields();
  if (!MayDeleteFields(Fields, {id}))
    return;
  // Done before the field's value is looked at, so that text just typed counts as a value that is
  // lost with it.
  for (int Other = 0; Other < PersonalSG->FieldRowCount(); ++Other)
    StoreFieldValue(Other);
  // A value that goes with its field is a change of the group.
  if (!StoredValue(id).isEmpty())
    Group().SetChangeState(Clock::Now(), true);
  const TValueOrder Kept = KeepValueOrder(FContacts->GetFields(), Group());
  PersonalSG->RemoveFieldRow(Row);
  // Takes the field from this window's list. The stored definition goes later, when
  // StoreFieldDefinitions finds it missing here.
  Fields.DeleteField(id, false, false);
  RestoreValueOrder(FContacts->GetFields(), Group(), Kept);
  FFieldsChanged = true;
  // The row that moved up takes the deleted one's place; after deleting row 4 of 0 to 4 it is row
  // 3.
  if (PersonalSG->FieldRowCount() > 0)
    PersonalSG->setCurrentCell(std::min(Row, PersonalSG->FieldRowCount() - 1), 1);
  PersonalSG->SetWidths();
  UpdateButtons();
}

// Sets no flag itself: the grid's RowsMoved signal does that.
void TContGroupEditDialog::MoveRow(int Step)
{
  PersonalSG->MoveRow(PersonalSG->currentRow(), Step);
}

namespace
{
// Written also when the number stays: a field that never had a row of this user's numbers has
// none to keep.
void NumberField(TContactField& Field, int Index)
{
  Field.SetIndex(Index);
  Field.FUserDataModified = true;
}
}

// One count runs through rows and address parts alike: a field, a block of three parts and another
// field get 0, 1 to 3, and 4. Fields without a row or part cell keep their index.
void TContGroupEditDialog::NumberDisplayIndexes()
{
  TContactFieldList& Fields = FContacts->GetFields();
  int Next = 0;
  for (int Row = 0; Row < PersonalSG->FieldRowCount(); ++Row)
  {
    // An address block numbers its parts in the order its lines show them.
    if (QTableWidget* Parts = PersonalSG->Parts(Row))
    {
      for (int Part = 0; Part < Parts->rowCount(); ++Part)
        if (const QTableWidgetItem* Cell = Parts->item(Part, 0))
          if (TContactField* Field = Fields.FindField(Cell->data(Qt::UserRole).toInt()))
            NumberField(*Field, Next++);
      continue;
    }
    if (TContactField* Field = Fields.FindField(PersonalSG->RowField(Row)))
      NumberField(*Field, Next++);
  }
}

void TContGroupEditDialog::StoreFieldDefinitions()
{
  // The definitions this window took out of use go from the vault; a value in one was stamped
  // on the group when it went.
  TContactFieldList Stored(FDB, true);
  const TContactFieldList& Edited = FContacts->GetFields();
  // Back to front, because each deletion shortens the list. The notes are exempt, as they have no
  // row here.
  for (int i = Stored.EnabledCount() - 1; i >= 0; --i)
    if (const int32_t id = Stored.Items(i)->GetidField(); id != NotesField && Edited.IndexOfField(id, true) < 0)
      Stored.DeleteField(id, true, true);
  // Comes before Store, so that the new indexes are written with the definitions.
  NumberDisplayIndexes();
  FContacts->GetFields().Store(true);
}

// Reads the grid and not the group, so an address just typed already finds its messages.
QString TContGroupEditDialog::RelatedEmails() const
{
  return GridEmails(*PersonalSG);
}

void TContGroupEditDialog::InitReferencesPage()
{
  // Loaded only when its page shows: the search of the addresses' messages costs time the other
  // pages do not need.
  if (ContactEditPC->ActivePage() != ReferencesTS)
    return;
  // Counts actual loads, as calls made while another page shows have left above.
  ++LinksLoads;
  LinksFrame1->Load(&Group(), RelatedEmails(), false, true);
}

// Does nothing until both the tool bar and the status box exist.
void TContGroupEditDialog::FitToolBar()
{
  if (TagToolBar && StatusCB)
    FitFieldToolBar(*TagToolBar, FToolBarWidth, *AddField, *EditField, *StatusCB->parentWidget());
}
