#include "app/calendar/ToDoDialog.h"

#include "controls/tabs/PageControl.h"
#include "foundation/core/Clock.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/text/StringUtils.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "model/types/ContactDate.h"
#include "model/types/FieldValueOrder.h"
#include "model/types/TaskField.h"
#include "model/types/ToDo.h"
#include "model/types/ToDoList.h"
#include "relations/dialogs/ContFieldDialog.h"
#include "relations/dialogs/ContFieldsDialog.h"
#include "relations/attachments/AttachmFilesFrame.h"
#include "relations/attachments/AttachmFrame2.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/links/LinksFrame.h"
#include "relations/links/TextLinks.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>

// The to-do editor's custom fields: a grid row per field to-dos have, each with the control of
// its kind, and the commands on the definitions. The definitions are edited in the window's
// copy; saving hands them to the to-dos' list and writes them with the to-do.

namespace
{
constexpr int CheckedText = /*lang*/ 27;
constexpr int AddFieldText = /*lang*/ 613;
constexpr int EditFieldsText = /*lang*/ 16970;
constexpr int HomePageText = /*lang*/ 2221;
constexpr int RelatedText = /*lang*/ 243;

bool IsTextKind(TFieldType kind)
{
  return kind == ftText || kind == ftInternet;
}

// A to-do's address or phone field is one line of text: the grid's address blocks and dial
// buttons are the contacts'.
TFieldType GridKind(TFieldType kind)
{
  return kind == ftAddress || kind == ftPhone ? ftText : kind;
}

QToolButton* CommandButton(QWidget* parent, const char* name)
{
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}
}  // namespace

void TToDoDialog::CreateFieldsPage()
{
  auto* page = new QVBoxLayout(UserFieldsTS);
  page->setContentsMargins(SPix(this, 6), SPix(this, 6), SPix(this, 6), 0);
  auto* commands = new QHBoxLayout;
  AddFieldBtn = CommandButton(UserFieldsTS, "AddFieldBtn");
  EditFieldsBtn = CommandButton(UserFieldsTS, "EditFieldsBtn");
  SetTag(AddFieldBtn, -AddFieldText);
  SetTag(EditFieldsBtn, -EditFieldsText);
  commands->addWidget(AddFieldBtn);
  commands->addWidget(EditFieldsBtn);
  commands->addStretch();
  page->addLayout(commands);
  UserFieldsSG = new TFieldsGrid(UserFieldsTS);
  UserFieldsSG->setObjectName("UserFieldsSG");
  page->addWidget(UserFieldsSG, 1);
  // Without fields the page holds its commands alone.
  page->addStretch();
  connect(AddFieldBtn, &QToolButton::clicked, this, [this] { AddFieldMIClick(); });
  connect(EditFieldsBtn, &QToolButton::clicked, this, [this] { EditFieldsBtnClick(); });
  ConnectFieldsGrid();
}

void TToDoDialog::ConnectFieldsGrid()
{
  const auto changed = [this] {
    if (!FShowing)
      FModified = true;
    UpdateFieldsButtons();
  };
  connect(UserFieldsSG, &TFieldsGrid::ValueEdited, this, [this](int, int32_t idField, const QString& value) {
    // Typed back to what the to-do holds, a value changes nothing.
    if (!FShowing && value != StoredFieldValue(idField))
      FModified = true;
  });
  connect(UserFieldsSG, &TFieldsGrid::DatePicked, this, changed);
  connect(UserFieldsSG, &TFieldsGrid::ControlChanged, this, changed);
  connect(UserFieldsSG, &TFieldsGrid::CheckListClicked, this, [this](int row, int32_t idField) {
    const TBaseField* field = FFields->FindField(idField);
    if (!field || UserFieldsSG->ReadOnly())
      return;
    if (UserFieldsSG->EditCheckListRow(row, field->GetName(), field->GetValues().Lines()))
      FModified = true;
  });
  connect(UserFieldsSG, &TFieldsGrid::DeleteFieldClicked, this, [this] { DelFieldBtnClick(); });
  connect(UserFieldsSG, &TFieldsGrid::RowsMoved, this, [this] {
    FFieldsMoved = true;
    UpdateFieldsButtons();
  });
  connect(UserFieldsSG, &TFieldsGrid::TabPastEnd, this, [this](bool backward) {
    if (backward)
      CustomBtn->setFocus(Qt::BacktabFocusReason);
    else
      OKBtn->setFocus(Qt::TabFocusReason);
  });
  // Values come from syncs and imports too: a local file or another program's scheme opens only
  // when the user agrees.
  connect(UserFieldsSG, &TFieldsGrid::LinkClicked, this, [](const QString& url) { OpenTextLink(url); });
}

void TToDoDialog::LoadFields()
{
  // The window's copy: definitions added, edited or deleted here reach the list only on saving.
  FFields = std::make_unique<TTaskFieldList>(*FDB, itToDo);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  FToDos->GetFields().StoreToStream(buffer);
  buffer.seek(0);
  FFields->LoadFromStream(buffer);
  UserFieldsSG->ClearRows();
  for (int i = 0; i < FFields->EnabledCount(); ++i)
    if (const TBaseField& field = *FFields->Items(i); field.GetidField() != FFields->idNoteField())
      SetField(field, -1, StoredFieldValue(field.GetidField()));
  FFieldsChanged = false;
  FFieldsMoved = false;
  UpdateFieldsPage();
}

QString TToDoDialog::StoredFieldValue(int32_t idField) const
{
  const TBaseField* field = FToDos->GetFields().FindField(idField);
  if (!field || !FToDo)
    return QString();
  return IsTextKind(GridKind(field->GetType())) ? FToDo->GetFieldByIDHTML(idField) : FToDo->GetFieldByID(idField);
}

QString TToDoDialog::RowValue(int row) const
{
  if (const QComboBox* choice = UserFieldsSG->Combo(row))
    return choice->currentText();
  return UserFieldsSG->Value(row);
}

void TToDoDialog::SetField(const TBaseField& field, int row, const QString& value)
{
  const TFieldType kind = GridKind(field.GetType());
  if (row < 0)
    UserFieldsSG->InsertFieldRow(-1, field.GetidField(), field.GetName(), kind, field.GetValues().Lines(), value);
  else
    UserFieldsSG->SetFieldRow(row, field.GetidField(), field.GetName(), kind, field.GetValues().Lines(), value);
}

void TToDoDialog::StoreFieldValue(int row)
{
  const int32_t id = UserFieldsSG->RowField(row);
  const TBaseField* field = FToDos->GetFields().FindField(id);
  if (!field)
    return;
  QString value = RowValue(row);
  if (const QCheckBox* check = UserFieldsSG->CheckBox(row))
    value = check->isChecked() ? GetLangSubStr(CheckedText, 0) : QString();
  else if (field->GetType() == ftDate)
  {
    const TDateTime date = StrToContactDate(value);
    value = date.IsNone() ? QString() : FormatContactDate(date);
  }
  if (value == StoredFieldValue(id))
    return;
  if (IsTextKind(GridKind(field->GetType())))
    FToDo->SetFieldByIDHTML(id, value);
  else
    FToDo->SetFieldByID(id, value);
}

void TToDoDialog::UpdateFieldsPage()
{
  UserFieldsSG->setVisible(UserFieldsSG->FieldRowCount() > 0);
  UserFieldsSG->SetWidths();
  UpdateFieldsButtons();
}

void TToDoDialog::UpdateFieldsButtons()
{
  const bool locked = FReadOnly || FHistory || ReadOnlyCB->isChecked();
  const bool allowed = TBaseField::EditingAllowed() && !locked;
  AddFieldBtn->setEnabled(allowed);
  EditFieldsBtn->setEnabled(allowed);
  UserFieldsSG->SetItem(nullptr, 0, locked);
  if (UserFieldsSG->ReadOnly() != locked)
    UserFieldsSG->SetReadOnly(locked);
  UserFieldsSG->UpdateAllFieldsButtons();
  UserFieldsSG->DelFieldBtn->setEnabled(UserFieldsSG->DelFieldBtn->isEnabled() && allowed);
}

void TToDoDialog::AddFieldMIClick()
{
  UpdateFieldsButtons();
  if (!AddFieldBtn->isEnabled())
    return;
  int index = -1;
  if (!EditField(this, *FFields, index, -1) || index < 0 || index >= FFields->Count())
    return;
  FFieldsChanged = true;
  const TBaseField& field = *FFields->Items(index);
  int row = UserFieldsSG->RowOfField(field.GetidField());
  if (row < 0)
  {
    SetField(field, -1, QString());
    row = UserFieldsSG->RowOfField(field.GetidField());
  }
  UpdateFieldsPage();
  UserFieldsSG->setFocus();
  UserFieldsSG->setCurrentCell(row, 0);
  UserFieldsSG->setCurrentCell(row, 1);
}

void TToDoDialog::EditFieldsBtnClick()
{
  UpdateFieldsButtons();
  if (!EditFieldsBtn->isEnabled())
    return;
  std::map<int32_t, QString> values;
  for (int row = 0; row < UserFieldsSG->FieldRowCount(); ++row)
    values[UserFieldsSG->RowField(row)] = RowValue(row);
  if (!EditFields(this, *FFields))
    return;
  FFieldsChanged = true;
  // The rows follow the list: its order, its names and choices; a field new here starts empty,
  // and a check list keeps only the items its field still offers.
  const int current = UserFieldsSG->currentRow();
  UserFieldsSG->ClearRows();
  for (int i = 0; i < FFields->EnabledCount(); ++i)
    if (const TBaseField& field = *FFields->Items(i); field.GetidField() != FFields->idNoteField())
    {
      const auto kept = values.find(field.GetidField());
      QString value = kept == values.end() ? QString() : kept->second;
      if (field.GetType() == ftCheckList)
      {
        QStringList offered;
        for (const QString& item : value.split(u','))
          if (field.GetValues().Lines().contains(item.trimmed()))
            offered << item.trimmed();
        value = offered.join(QLatin1String(", "));
      }
      SetField(field, -1, value);
    }
  UpdateFieldsPage();
  if (UserFieldsSG->FieldRowCount() > 0)
  {
    UserFieldsSG->setFocus();
    UserFieldsSG->setCurrentCell(std::clamp(current, 0, UserFieldsSG->FieldRowCount() - 1), 1);
  }
}

void TToDoDialog::DelFieldBtnClick()
{
  const int row = UserFieldsSG->currentRow();
  const int32_t id = UserFieldsSG->RowField(row);
  UpdateFieldsButtons();
  if (id == 0 || !AddFieldBtn->isEnabled() || !MayDeleteFields(*FFields, {id}))
    return;
  UserFieldsSG->RemoveFieldRow(row);
  FFields->DeleteField(id, false, false);
  FFieldsChanged = true;
  UpdateFieldsPage();
  if (UserFieldsSG->FieldRowCount() > 0)
  {
    UserFieldsSG->setFocus();
    UserFieldsSG->setCurrentCell(std::min(row, UserFieldsSG->FieldRowCount() - 1), 1);
  }
}

void TToDoDialog::StoreFieldDefinitions()
{
  TTaskFieldList& listFields = FToDos->GetFields();
  // The copy's positions in use follow the rows, which the user may have moved.
  for (int row = 0; row < UserFieldsSG->FieldRowCount(); ++row)
  {
    const int at = FFields->IndexOfField(UserFieldsSG->RowField(row), true);
    if (at < 0)
      continue;
    if (at != row)
      FFields->Move(at, row);
    if (FFieldsMoved)
    {
      TBaseField& field = *FFields->Items(row);
      field.SetIndex(row);
      field.FUserDataModified = true;
    }
  }
  // Every loaded to-do, the parent and sub-to-dos too, keeps its values by field id.
  std::vector<TValueOrder> kept;
  for (int i = 0; i < FToDos->Count(); ++i)
    kept.push_back(KeepValueOrder(listFields, *FToDos->Items(i)));
  // The definitions the copy lost leave the vault, read afresh so that a save tried again after
  // a failure still finds them.
  bool valueLost = false;
  TTaskFieldList stored(*FDB, itToDo);
  for (int i = stored.Count() - 1; i >= 0; --i)
    if (const int32_t id = stored.Items(i)->GetidField(); FFields->IndexOfField(id) < 0)
    {
      valueLost = valueLost || !FToDo->GetFieldByID(id).isEmpty();
      stored.DeleteField(id, true, true);
    }
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  FFields->StoreToStream(buffer);
  buffer.seek(0);
  listFields.LoadFromStream(buffer);
  for (int i = 0; i < FToDos->Count(); ++i)
    RestoreValueOrder(listFields, *FToDos->Items(i), kept[size_t(i)]);
  // The row no longer packs the value that went with its field: it is written again.
  if (valueLost)
    FToDo->SetChangeState(Clock::Now(), true);
}

void TToDoDialog::ShowPage(TZELKTabSheet* page)
{
  PageControl1->SetActivePage(page);
  UpdateTopButtons();
  // The caret goes to the page's first field, so that its value is typed at once.
  if (page == UserFieldsTS && UserFieldsSG->FieldRowCount() > 0)
  {
    UserFieldsSG->setFocus(Qt::TabFocusReason);
    UserFieldsSG->setCurrentCell(std::max(UserFieldsSG->currentRow(), 0), 1);
  }
}

void TToDoDialog::UpdateTopButtons()
{
  // The attachments page is offered when the settings show the to-do's files as a list there
  // rather than as chips under the notes.
  AttachmentsBtn->setVisible(AttachmFilesFrame2->isVisibleTo(AttachmTS) || !AttachmFilesFrame1->isVisibleTo(ToDoTS));
  AttachmentsBtn->setText(AttachmFilesFrame2->Caption());
  RelatedBtn->setText(GetLangStr(RelatedText) +
                      (LinksFrame1->Count() > 0 ? QStringLiteral(" (%1)").arg(LinksFrame1->Count()) : QString()));
  HomeBtn->setText(GetLangStr(HomePageText));
  CustomBtn->setText(UserFieldsTS->Caption());
  for (const auto& [button, page] : {std::pair{HomeBtn, ToDoTS}, std::pair{CustomBtn, UserFieldsTS},
                                     std::pair{AttachmentsBtn, AttachmTS}, std::pair{RelatedBtn, ReferencesTS}})
    button->setChecked(PageControl1->ActivePage() == page);
}
