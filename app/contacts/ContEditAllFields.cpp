/*
 * Fills the grid that lists the contact's fields and mirrors edits between it and the main page.
 * The contact object stands between the two: an edit on either page is written to the contact
 * first and then shown on the other page. Grid signals arrive in FieldChangedInAll, main page
 * editors report to FieldChangedInMain, and both hold FDontChangeBack while they write so that the
 * update does not come back as a new edit. Both also refresh FLoadedValues, the baseline that
 * decides at saving which editors still have something to write.
 */
#include "app/contacts/ContEditDialog.h"

#include "app/contacts/ContactAddress.h"
#include "app/contacts/ContactEditing.h"
#include "relations/links/TextLinks.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "controls/tabs/PageControl.h"
#include "foundation/core/Shell.h"
#include "foundation/db/DB.h"
#include "foundation/net/NetServices.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/TagText.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactList.h"
#include "relations/dialogs/FieldFrame.h"
#include "relations/dialogs/FieldsGrid.h"
#include "richtext/TagTextConverters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The contact editor's all-fields page: the grid of every field, and keeping it in step with
// the main page.

namespace
{
constexpr int GroupsText = /*lang*/ 220;
constexpr int CheckedText = /*lang*/ 27;

// These kinds are read and written as HTML in the grid, so a link inside the value is kept; the
// other kinds go through plain text.
bool IsTextKind(TFieldType Kind)
{
  return Kind == ftText || Kind == ftInternet;
}

// A date as the contact keeps it: typed texts such as "10.05." read as a date without year.
QString ContactDateText(TDateTime Date)
{
  return Date.IsNone() ? QString() : FormatContactDate(Date);
}

}

bool TContEditDialog::AllFieldsShown() const
{
  return PageControl1->ActivePage() == AllFieldsTS;
}

// OldIds lists field ids as decimal strings; null skips the check and reads the contact directly.
QString TContEditDialog::GridValue(const TContactField& Field, const QStringList* OldIds)
{
  const int32_t id = Field.GetidField();
  // A field the values were not held for before the change has none yet.
  if (OldIds && !OldIds->contains(QString::number(id)))
    return QString();
  return IsTextKind(Field.GetType()) ? Contact().GetFieldByIDHTML(id) : Contact().GetFieldByID(id);
}

// Row -1 appends a row, as both callers here do. The value goes in as a function of the field, so
// SetGridField can ask for each value it needs by its field.
void TContEditDialog::SetField(const TContactField& Field, int Row, const QStringList* OldIds)
{
  SetGridField(*PersonalSG, FContacts->GetFields(), Field, Row,
               [&](const TContactField& Of) { return GridValue(Of, OldIds); });
}

void TContEditDialog::UpdateAllFieldsTab()
{
  const TContactFieldList& Fields = FContacts->GetFields();
  PersonalSG->ClearRows();
  for (int i = 0; i < Fields.EnabledCount(); ++i)
  {
    const TContactField& Field = *Fields.Items(i);
    const int32_t id = Field.GetidField();
    // Only the address field that is its own parent gets a row. With parts 6, 7 and 8 that all
    // name 6 as parent, 6 makes the row and 7 and 8 are passed over.
    if ((id >= 90 && id <= 99) || (Field.GetType() == ftAddress && Field.GetidParent() != id))
      continue;
    SetField(Field, -1);
  }
  LoadGroupsRow();
  PersonalSG->setCurrentCell(0, 1);
  PersonalSG->SetWidths();
  PersonalSG->UpdateAllFieldsButtons();
}

// Needs FGroupNames to be set, so LoadMembership has to run before the grid is first filled. The
// membership dialog calls this again when the names have changed.
void TContEditDialog::LoadGroupsRow()
{
  PersonalSG->SetGroupsRow(GetLangStr(GroupsText), FGroupNames);
}

void TContEditDialog::AllFieldsAddField(const TContactField& Field)
{
  if (PersonalSG->rowCount() == 0)
    return;
  SetField(Field, -1);
  // The new field is the last of the field rows, so with 12 of them it is row 11. The count of
  // field rows is used because the table may hold other rows too.
  const int Row = PersonalSG->FieldRowCount() - 1;
  // As its new main-page row does, a new yes/no field shows its second text.
  if (Field.GetType() == ftYesNo && Field.GetValues().Count() > 1)
    PersonalSG->SetValue(Row, Field.GetValues().Get(1));
  // The focus moves only while this page is in front; otherwise adding a field on the main page
  // would pull the focus away from it.
  if (AllFieldsShown())
  {
    PersonalSG->setFocus();
    PersonalSG->setCurrentCell(Row, 1);
  }
  PersonalSG->SetWidths();
  PersonalSG->UpdateAllFieldsButtons();
}

// Load calls this once, after the first filling of the grid, so that filling does not arrive here
// as edits. A second call would connect each handler twice.
void TContEditDialog::ConnectAllFields()
{
  connect(PersonalSG->MembershAllBtn, &QPushButton::clicked, this, [this] { MembershBtnClick(true); });
  connect(PersonalSG, &TFieldsGrid::ValueEdited, this,
          [this](int, int32_t idField, const QString& Value) { FieldChangedInAll(idField, Value); });
  connect(PersonalSG, &TFieldsGrid::PartEdited, this,
          [this](int, int32_t idPart, const QString& Value) { FieldChangedInAll(idPart, Value); });
  // The signal brings no text, so the picked date is read back from its row.
  connect(PersonalSG, &TFieldsGrid::DatePicked, this, [this](int Row, int32_t idField) {
    FieldChangedInAll(idField, PersonalSG->Value(Row));
  });
  connect(PersonalSG, &TFieldsGrid::ControlChanged, this, [this](int Row, int32_t idField) {
    QString Value;
    // A tick is stored as text: the first part of the checked text for on, an empty string for
    // off. FieldChangedInAll relies on this when it ticks the main page's box for a value that is
    // not empty.
    if (QComboBox* Choice = PersonalSG->Combo(Row))
      Value = Choice->currentText();
    else if (QCheckBox* Check = PersonalSG->CheckBox(Row))
      Value = Check->isChecked() ? GetLangSubStr(CheckedText, 0) : QString();
    FieldChangedInAll(idField, Value);
  });
  connect(PersonalSG, &TFieldsGrid::ReminderChanged, this, [this](int Row, int32_t idField) {
    if (FDontChangeBack)
      return;
    FModified = true;
    // The row must exist on the main page before its reminder strip can be found. That strip is
    // the one Save stores, so a reminder set only in the grid would be lost without the copy.
    ShowFieldInMain(idField);
    if (TDateFieldFrame* Main = DateFrame(idField))
      if (TDateFieldFrame* Grid = PersonalSG->DateFrame(Row))
        Main->AssignReminder(*Grid);
  });
  connect(PersonalSG, &TFieldsGrid::DialClicked, this,
          [this](int Row, int32_t) { CallTo(Contact().FSubject, PersonalSG->Value(Row)); });
  connect(PersonalSG, &TFieldsGrid::MapClicked, this,
          [this](int Row, int32_t) { ShellOpen(ShowOnMapURL(PartsAddress(PersonalSG->Parts(Row)))); });
  connect(PersonalSG, &TFieldsGrid::CheckListClicked, this, [this](int, int32_t idField) {
    // CheckListBtnClick works on the label of the main page's row and does nothing without one, so
    // the row is made or shown first.
    ShowFieldInMain(idField);
    CheckListBtnClick(idField);
  });
  connect(PersonalSG, &TFieldsGrid::DeleteFieldClicked, this, [this] { DelFieldBtnClick(); });
  connect(PersonalSG, &TFieldsGrid::RowsMoved, this, [this](int Row, int Other) {
    // The moved field takes the place of the one it passed, in the definitions as in the grid.
    TContactFieldList& Fields = FContacts->GetFields();
    // The order of the values is kept before the definitions move and is handed to
    // RestoreValueOrder only after each definition carries its new index.
    const QStringList OldIds = KeepValueOrder();
    Fields.Move(Fields.IndexOfField(PersonalSG->RowField(Other)), Fields.IndexOfField(PersonalSG->RowField(Row)));
    for (int i = 0; i < Fields.Count(); ++i)
      Fields.Items(i)->SetIndex(i);
    RestoreValueOrder(OldIds);
    // Makes closing ask for a save, and makes Save write the definitions as well as the contact.
    FFieldsChanged = true;
  });
  connect(PersonalSG, &TFieldsGrid::TabPastEnd, this, [this](bool Backward) {
    if (Backward)
      ReadOnlyCB->setFocus(Qt::BacktabFocusReason);
    else
      NotesMem->RichViewEdit->setFocus(Qt::TabFocusReason);
  });
  connect(PersonalSG, &TFieldsGrid::LinkClicked, this, [this](const QString& Url, int Row) { OpenCellLink(Url, Row); });
  connect(PersonalSG, &QTableWidget::currentCellChanged, this, [this] { UpdateFieldActions(); });
}

// Date fields are looked up first because their editor is a panel that none of the casts would
// match; MakeDateEditor must have registered the line edit by then. A check list matches no
// branch, and CheckListBtnClick reports its changes itself.
void TContEditDialog::WatchMainEditor(int32_t idField, QWidget* Editor)
{
  // For a yes/no button this runs after the handler that MakeEditorOf connected earlier, since Qt
  // calls handlers in the order of connection. The button therefore already shows its new text
  // when MainValue reads it.
  const auto Changed = [this, idField] { FieldChangedInMain(idField); };
  if (QLineEdit* Date = DateEdit(idField))
    connect(Date, &QLineEdit::textChanged, this, Changed);
  else if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
    connect(Edit, &QLineEdit::textChanged, this, Changed);
  else if (auto* Choice = qobject_cast<QComboBox*>(Editor))
    connect(Choice, &QComboBox::currentIndexChanged, this, Changed);
  else if (auto* Check = qobject_cast<QCheckBox*>(Editor))
    connect(Check, &QCheckBox::toggled, this, Changed);
  else if (auto* Button = qobject_cast<QPushButton*>(Editor))
    connect(Button, &QPushButton::clicked, this, Changed);
}

// Gives what the main page shows for a field, as plain text. Dates and check lists come before the
// casts because their editors are panels around the real control. A field without a row gives an
// empty string.
QString TContEditDialog::MainValue(int32_t idField) const
{
  QWidget* Editor = FieldEditor(idField);
  if (QLineEdit* Date = DateEdit(idField))
    return Date->text();
  if (QLabel* Checked = CheckListLabel(idField))
    return Checked->text();
  if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
    return Edit->text();
  if (auto* Choice = qobject_cast<QComboBox*>(Editor))
    return Choice->currentText();
  if (auto* Check = qobject_cast<QCheckBox*>(Editor))
    return Check->isChecked() ? GetLangSubStr(CheckedText, 0) : QString();
  if (auto* Button = qobject_cast<QPushButton*>(Editor))
    return Button->text();
  return QString();
}

// FModified is not touched here: the handlers made with each editor set it, and CheckListBtnClick
// sets it for check lists.
void TContEditDialog::FieldChangedInMain(int32_t idField)
{
  if (FLoading || FDontChangeBack)
    return;
  const TContactField* Field = FContacts->GetFields().FindField(idField);
  if (!Field)
    return;
  // Setting the grid below may raise its own change signals; the flag makes FieldChangedInAll
  // ignore them.
  FDontChangeBack = true;
  const QString Value = MainValue(idField);
  Contact().SetFieldByID(idField, Field->GetType() == ftDate ? ContactDateText(StrToContactDate(Value)) : Value);
  // The contact holds the value now: saving need not write it again over a formatted one.
  FLoadedValues[idField] = Value;
  // An address part has no row of its own in the grid, so it is set by its part id. A date row
  // gets the text as typed, so that a half-typed date is not reformatted, while other rows get
  // what the contact now holds.
  if (Field->GetType() == ftAddress)
    PersonalSG->SetPartValue(idField, Value);
  else if (const int Row = PersonalSG->RowOfField(idField); Row >= 0)
    PersonalSG->SetValue(Row, Field->GetType() == ftDate ? Value : GridValue(*Field, nullptr));
  FDontChangeBack = false;
}

// Takes an edit from the grid in a fixed order: contact first, then the main page's row, then its
// editor, then the baseline for saving.
void TContEditDialog::FieldChangedInAll(int32_t idField, const QString& Value)
{
  if (FDontChangeBack)
    return;
  const TContactField* Field = FContacts->GetFields().FindField(idField);
  if (!Field)
    return;
  FDontChangeBack = true;
  TContact& C = Contact();
  // Compared and stored as HTML. Comparing plain text would miss a change that only adds or
  // removes a link.
  if (IsTextKind(Field->GetType()))
  {
    if (Value != C.GetFieldByIDHTML(idField))
      C.SetFieldByIDHTML(idField, Value);
  }
  else if (Field->GetType() == ftDate)
  {
    // The parsed dates are compared, not the texts, so another spelling of the same date leaves
    // the stored value as it is.
    if (const TDateTime Date = StrToContactDate(Value); Date != StrToContactDate(C.GetFieldByID(idField)))
      C.SetFieldByID(idField, ContactDateText(Date));
  }
  else if (Value != C.GetFieldByID(idField))
    C.SetFieldByID(idField, Value);
  FModified = true;
  // Comes after the contact has been written, because a row made here takes its first value from
  // the contact.
  ShowFieldInMain(idField);
  // The main page shows what the contact holds; a date keeps the text as it is being typed.
  const QString Shown = Field->GetType() == ftDate ? Value : C.GetFieldByID(idField);
  QWidget* Editor = FieldEditor(idField);
  if (QLineEdit* Date = DateEdit(idField))
    Date->setText(Shown);
  else if (QLabel* Checked = CheckListLabel(idField))
    Checked->setText(Shown);
  else if (auto* Edit = qobject_cast<QLineEdit*>(Editor))
  {
    // Setting an equal text would still move the cursor to the end and drop the selection.
    if (Edit->text() != Shown)
      Edit->setText(Shown);
  }
  else if (auto* Choice = qobject_cast<QComboBox*>(Editor))
    Choice->setCurrentIndex(Choice->findText(Shown));
  else if (auto* Check = qobject_cast<QCheckBox*>(Editor))
    Check->setChecked(!Shown.isEmpty());
  else if (auto* Button = qobject_cast<QPushButton*>(Editor))
    Button->setText(Shown);
  // Read back from the editor, not taken from Value: the grid may deliver HTML while the editor
  // holds plain text. With the two equal, StoreFieldValues leaves the formatted value in the
  // contact alone.
  FLoadedValues[idField] = MainValue(idField);
  FDontChangeBack = false;
}

// Makes sure that the field has a visible row on the main page, creating it if needed. It does
// nothing when the field is unknown or its section is full.
void TContEditDialog::ShowFieldInMain(int32_t idField)
{
  const TContactFieldList& Fields = FContacts->GetFields();
  const TContactField* Field = Fields.FindField(idField);
  if (!Field)
    return;
  // An address part shows with its whole block.
  const int32_t idRow = Field->GetType() == ftAddress && Field->GetidParent() != 0 ? Field->GetidParent() : idField;
  const TContactField* RowField = Fields.FindField(idRow);
  if (!RowField)
    return;
  TFieldFrame* Frame = FFieldFrames[SectionOf(*RowField)];
  TFFField* Row = FindFrameField(idRow);
  if (!Row)
  {
    Row = AddFrameField(*RowField, true);
    if (!Row)
      return;
    // AddFrameField lets the stored layout decide, so a field the user once hid would come in
    // hidden; the flag overrules that.
    Row->FVisible = true;
  }
  else if (Row->FVisible)
    return;
  Row->FVisible = true;
  Frame->UpdateView();
}

void TContEditDialog::OpenCellLink(const QString& Url, int Row)
{
  // A linked file that is gone: the user may take the link out of the value, keeping its text.
  OpenStoredLink(Url, [this, Url, Row] {
    const int32_t idField = PersonalSG->RowField(Row);
    QString Value = PersonalSG->Value(Row);
    // A row without a field, a contact set to read-only or a value without this link is left
    // alone. RemoveLinkFromHTML changes Value in place.
    if (idField == 0 || ReadOnlyCB->isChecked() || !RemoveLinkFromHTML(Url, Value))
      return;
    PersonalSG->SetValue(Row, Value);
    FieldChangedInAll(idField, Value);
  });
}
