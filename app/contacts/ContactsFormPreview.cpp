#include "app/contacts/ContactAddress.h"
#include "app/contacts/ContactEditing.h"
#include "app/contacts/ContactsForm.h"
#include "controls/DateFieldFrame.h"
#include "controls/TagEditFrame.h"
#include "foundation/core/Prompt.h"
#include "foundation/core/Shell.h"
#include "foundation/net/NetServices.h"
#include "foundation/core/LangTexts.h"
#include "model/items/UndoStack.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/TreeNodes.h"
#include "model/types/Account.h"
#include "model/types/ContactDate.h"
#include "model/types/ContactDial.h"
#include "model/types/ContactField.h"
#include "model/types/ContactList.h"
#include "model/views/ContactView.h"
#include "relations/dialogs/FieldsGrid.h"
#include "relations/links/TextLinks.h"
#include "richtext/TagTextConverters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

// The preview pane under or beside the list: the focused contact's fields in the fields grid,
// each value written back to that contact when its row is left.

namespace
{
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int DeleteForGoodText = /*lang*/ 203;
constexpr int GroupsText = /*lang*/ 220;
constexpr int CheckedText = /*lang*/ 27;

bool IsTextKind(TFieldType Kind)
{
  return Kind == ftText || Kind == ftInternet;
}

QString FieldValue(TContact& Contact, const TContactField& Field)
{
  return IsTextKind(Field.GetType()) ? Contact.GetFieldByIDHTML(Field.GetidField())
                                     : Contact.GetFieldByID(Field.GetidField());
}

// Kinds whose change is complete at once; typed texts wait until their row is left.
bool WrittenAtOnce(TFieldType Kind)
{
  return Kind == ftYesNo || Kind == ftCheckBox || Kind == ftComboBox;
}
}

void TContactsForm::CreatePreview()
{
  auto* PaneLayout = new QVBoxLayout(PreviewPnl);
  PaneLayout->setContentsMargins(0, 0, 0, 0);
  PaneLayout->setSpacing(0);
  PaneLayout->setSizeConstraint(QLayout::SetNoConstraint);
  ContactEditPC = new QStackedWidget(PreviewPnl);
  ContactEditPC->setObjectName("ContactEditPC");
  ContactEditPC->setMinimumSize(1, 1);
  AllTS = new QWidget(ContactEditPC);
  AllTS->setObjectName("AllTS");
  AllTS->setMinimumSize(1, 1);
  ContactEditPC->addWidget(AllTS);
  CreateCard();
  PaneLayout->addWidget(ContNewPnl);
  PaneLayout->addWidget(ContactEditPC, 1);
  auto* Layout = new QVBoxLayout(AllTS);
  Layout->setContentsMargins(0, 0, 0, 0);
  AllSG = new TFieldsGrid(AllTS);
  AllSG->setObjectName("AllSG");
  AllSG->setFrameShape(QFrame::NoFrame);
  AllSG->setShowGrid(false);
  // The pane may be dragged down to a hair: neither it nor its parts ask for a height of
  // their own.
  Layout->setSizeConstraint(QLayout::SetNoConstraint);
  PreviewPnl->setMinimumSize(1, 1);
  AllSG->setMinimumSize(1, 1);
  // The shown contact's avatar at the grid's left.
  auto* GridRow = new QHBoxLayout;
  GridRow->setContentsMargins(0, 0, 0, 0);
  GridRow->setSpacing(SPix(3));
  ContPhotoPan = new QWidget(AllTS);
  ContPhotoPan->setObjectName("ContPhotoPan");
  ContPhotoPan->setFixedWidth(SPix(80));
  ContAva2PB = MakeAvatarBox(ContPhotoPan);
  ContAva2PB->setObjectName("ContAva2PB");
  ContAva2PB->setGeometry(SPix(8), SPix(8), SPix(64), SPix(64));
  ContPhotoPan->hide();
  GridRow->addWidget(ContPhotoPan);
  GridRow->addWidget(AllSG, 1);
  Layout->addLayout(GridRow, 1);
  NotesMem = new TTagEditFrame(AllTS);
  NotesMem->setObjectName("NotesMem");
  NotesMem->setMinimumSize(1, 1);
  Layout->addWidget(NotesMem, 1);
  CreatePaneTabs();
  PaneLayout->insertWidget(1, ContTabBtnsPnl);
  connect(NotesMem->RichViewEdit, &QTextEdit::textChanged, this, [this] {
    if (!FUpdatingContact)
      FNotesEdited = true;
  });
  // A choice, a box or a date picked is written at once, yet after the control's own handling:
  // writing may fill the grid again, which frees that very control.
  const auto WriteLater = [this](int Row, int32_t idField) {
    QMetaObject::invokeMethod(
      this,
      [this, Row, idField] {
        if (Row < AllSG->rowCount() && AllSG->RowField(Row) == idField)
          EditEnd(Row);
      },
      Qt::QueuedConnection);
  };
  connect(AllSG, &TFieldsGrid::ValueEdited, this, [this, WriteLater](int Row, int32_t idField, const QString&) {
    if (WrittenAtOnce(AllSG->RowKind(Row)))
      WriteLater(Row, idField);
    else
      FEditedRow = Row;
  });
  connect(
    AllSG, &TFieldsGrid::PartEdited, this,
    [this](int, int32_t idPart, const QString& Value) { PartEditEnd(idPart, Value); }, Qt::QueuedConnection);
  connect(AllSG, &TFieldsGrid::DatePicked, this, WriteLater);
  connect(AllSG, &TFieldsGrid::ControlChanged, this, WriteLater);
  // The rows' own buttons and links act on the shown contact.
  connect(AllSG, &TFieldsGrid::DialClicked, this, [this](int Row, int32_t) {
    if (TContact* Contact = ShownContact())
      CallTo(Contact->FSubject, AllSG->Value(Row));
  });
  connect(AllSG, &TFieldsGrid::MapClicked, this,
          [this](int Row, int32_t) { ShellOpen(ShowOnMapURL(PartsAddress(AllSG->Parts(Row)))); });
  connect(AllSG, &TFieldsGrid::CheckListClicked, this, [this](int Row, int32_t idField) {
    const TContactField* Field = Contacts().GetFields().FindField(idField);
    if (Field && AllSG->EditCheckListRow(Row, Field->GetName(), Field->GetValues().Lines()))
      WriteShownField(idField, false, AllSG->Value(Row));
  });
  connect(AllSG, &TFieldsGrid::LinkClicked, this, [this](const QString& Url, int Row) {
    // A linked file that is gone: the user may take the link out of the value, keeping its text.
    const int32_t idField = AllSG->RowField(Row);
    OpenStoredLink(Url, [this, Url, idField] {
      const int At = AllSG->RowOfField(idField);
      QString Value = At >= 0 ? AllSG->Value(At) : QString();
      if (At < 0 || AllSG->ReadOnly() || !RemoveLinkFromHTML(Url, Value))
        return;
      WriteShownField(idField, true, Value);
      PageShow();
    });
  });
  // A date row's reminder is kept as soon as it is set, for the date the contact holds.
  connect(AllSG, &TFieldsGrid::ReminderChanged, this, [this](int Row, int32_t idField) {
    TContact* Contact = ShownContact();
    TDateFieldFrame* Frame = AllSG->DateFrame(Row);
    if (!FUpdatingContact && Contact && !Contact->GetReadOnly() && Frame)
      Frame->Store(StrToContactDate(Contact->GetFieldByID(idField)), false);
  });
  // Tags typed into a row's text or into the notes join the shown contact.
  connect(AllSG, &TFieldsGrid::TagTyped, this, [this](const QString& Tag) { OnInputTag(Tag); });
  connect(NotesMem, &TTagEditFrame::OnInputTag, this, [this](TTagEditFrame*, const QString& Tag) { OnInputTag(Tag); });
  // Leaving the grid or the notes writes what was typed there.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
    for (QWidget* Part : {static_cast<QWidget*>(AllSG), static_cast<QWidget*>(NotesMem)})
      if (Old && (Old == Part || Part->isAncestorOf(Old)) && !(Now && (Now == Part || Part->isAncestorOf(Now))))
        FlushPreview();
  });
  connect(AllSG, &QTableWidget::currentCellChanged, this, [this](int Row, int, int Previous) {
    if (Row != Previous && Previous == FEditedRow)
      EditEnd(Previous);
  });
}

TContact* TContactsForm::ShownContact() const
{
  if (FShownID <= 0)
    return nullptr;
  // Mostly the focused row: the look-up by id indexes every row of the list first.
  if (TContact* Focused = NodeContact(ContactsVT->FocusedNode()); Focused && Focused->GetidItem() == FShownID)
    return Focused;
  TTreeNode* Node = ContactsVT->Model().FindNode(FShownID);
  return Node ? NodeContact(Node) : nullptr;
}

void TContactsForm::UpdateContVertTable(bool Force)
{
  if (NodeIsAddNew(ContactsVT->FocusedNode()))
    return;
  ShowContactTimer->stop();
  TContact* Contact = GetSelectedContact();
  const int64_t ID = Contact ? Contact->GetidItem() : 0;
  const bool Card = SplitMode() == ModeCards && Contact;
  ContNewPnl->setVisible(Card);
  if (ID == FShownID && !Force)
    return;
  // What was typed for the contact shown so far goes to it before another one shows.
  FlushPreview();
  FShownID = ID;
  ShowPane();
}

void TContactsForm::ShowPane()
{
  const bool Card = SplitMode() == ModeCards && ShownContact();
  ContPhotoPan->setVisible(ShownContact() && !HidePhoto);
  ContAva2PB->update();
  // A contact shown on the attachments or related page stays there; another page changes
  // between the grid and the card with the mode.
  QWidget* Page = ContactEditPC->currentWidget();
  if (!ShownContact() || (Page != AttachmTS && Page != ReferencesTS))
    ContactEditPC->setCurrentWidget(Card ? AllNewTS : AllTS);
  LoadPanePages(ShownContact());
  if (!Card)
  {
    PageShow();
    return;
  }
  UpdateContNewHeader(ShownContact());
  UpdateContNewPreview();
}

void TContactsForm::FlushPreview()
{
  StoreNewReminders();
  if (FEditedRow >= 0)
    EditEnd(FEditedRow);
  if (FNotesEdited && !FUpdatingContact)
  {
    FNotesEdited = false;
    WriteShownField(ContactField::Notes, true, NotesMem->GetText());
  }
}

void TContactsForm::PageShow()
{
  FUpdatingContact = true;
  FEditedRow = -1;
  FNotesEdited = false;
  TContact* Contact = ShownContact();
  AllSG->ClearRows();
  AllSG->SetItem(&FDB, Contact ? Contact->GetidItem() : 0, Contact && Contact->GetReadOnly());
  if (Contact)
  {
    const TContactFieldList& Fields = Contacts().GetFields();
    const auto Value = [Contact](const TContactField& Field) { return FieldValue(*Contact, Field); };
    for (int i = 0; i < Fields.EnabledCount(); ++i)
    {
      const TContactField& Field = *Fields.Items(i);
      const int32_t id = Field.GetidField();
      if (id >= ContactPseudoField::GroupNames && id <= ContactField::Notes)
        continue;
      if (Field.GetType() == ftAddress)
      {
        if (Field.GetidParent() != id)
          continue;
        bool Empty = true;
        for (const TFieldsGrid::TPart& Part : BlockParts(Fields, Field, Value))
          Empty = Empty && Part.Value.isEmpty();
        if (Empty)
          continue;
      }
      else if (Value(Field).isEmpty())
        continue;
      SetGridField(*AllSG, Fields, Field, -1, Value);
    }
    if (const QString Groups = Contact->GetGroupNames(); !Groups.isEmpty())
    {
      const TAccount* Account = FAccounts->FindAccount(Contact->GetidAccount());
      AllSG->SetGroupsRow(GetLangStr(GroupsText), (Account ? Account->GetName() + QStringLiteral(": ") : QString()) + Groups);
    }
  }
  AllSG->SetWidths();
  NotesMem->SetText(Contact ? Contact->GetNotesHTML() : QString());
  NotesMem->RichViewEdit->setReadOnly(!Contact || Contact->GetReadOnly());
  ShowFindInGrid();
  FUpdatingContact = false;
}

void TContactsForm::ShowFindInGrid()
{
  TContact* Contact = ShownContact();
  // Typing in place would fight the find text's marks: the grid is only read while one is set.
  AllSG->SetReadOnly(!Contact || Contact->GetReadOnly() || !SearchText().trimmed().isEmpty());
  NotesMem->SetTextToFind(SearchText());
}

void TContactsForm::EditEnd(int Row)
{
  if (FUpdatingContact)
    return;
  if (Row < 0)
    Row = AllSG->currentRow();
  if (Row == FEditedRow)
    FEditedRow = -1;
  if (Row < 0 || Row >= AllSG->FieldRowCount())
    return;
  const TFieldType Kind = AllSG->RowKind(Row);
  const int32_t idField = AllSG->RowField(Row);
  QString Value = AllSG->Value(Row);
  if (Kind == ftAddress || Kind == ftCheckList)
    return;
  if (Kind == ftDate)
  {
    // A typed date is kept as the vault keeps dates: "10.05." becomes a date without year.
    const TDateTime Date = StrToContactDate(Value);
    Value = Date.IsNone() ? QString() : FormatContactDate(Date);
  }
  else if (QCheckBox* Check = AllSG->CheckBox(Row))
    Value = Check->isChecked() ? GetLangSubStr(CheckedText, 0) : QString();
  else if (QComboBox* Choice = AllSG->Combo(Row))
    Value = Choice->currentText();
  WriteShownField(idField, IsTextKind(Kind), Value);
}

void TContactsForm::PartEditEnd(int32_t idPart, const QString& Value)
{
  if (!FUpdatingContact)
    WriteShownField(idPart, true, Value);
}

void TContactsForm::WriteShownField(int32_t idField, bool Html, const QString& Value)
{
  TContact* Contact = ShownContact();
  if (!Contact || Contact->GetReadOnly())
    return;
  const QString Old = Html ? Contact->GetFieldByIDHTML(idField) : Contact->GetFieldByID(idField);
  if (Value == Old)
    return;
  if (TUndoStack* Stack = GetUndoStack())
    Stack->AddItems(QString::number(Contact->GetidItem()), *Contact->GetList(), iaModify);
  const auto Set = [&](const QString& Text) {
    if (Html)
      Contact->SetFieldByIDHTML(idField, Text);
    else
      Contact->SetFieldByID(idField, Text);
  };
  Set(Value);
  if (Contact->IsEmpty())
  {
    // Deleting goes for good, attachments and links with it: never for one cleared cell alone.
    if (PromptMessageBox(GetLangStr(DeleteForGoodText), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
    {
      Set(Old);
      // The cleared control shows the value again.
      FCardBuiltID = 0;
      ShowPane();
      return;
    }
    const int64_t ID = Contact->GetidItem();
    FShownID = -1;
    VTDeleteNodes(*ContactsVT, QString::number(ID));
    Contacts().DeleteItem(Contact, false, nullptr, false);
    UpdateContacts(QString(), false);
    return;
  }
  Contact->Store(false);
  ContactsVT->viewport()->update();
  if (FGroupActive)
    GroupsVT->viewport()->update();
}
