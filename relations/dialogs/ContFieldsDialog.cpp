/*
 * Edits a list of field definitions through a tree whose nodes hold field ids, not pointers, so
 * list and tree are separate structures joined by id. On construction the caller's list is
 * streamed into a copy, and the buttons then act on that copy. Adding and editing go through
 * EditField and rebuild the tree, while deleting and moving change the list and the affected node
 * together. OK drops enabled fields that have lost their node, numbers the rest by position and
 * streams the copy back. Code that rebuilds or reorders the tree blocks its signals and therefore
 * calls UpdateButtons itself.
 */
#include "relations/dialogs/ContFieldsDialog.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>
#include <set>

#include "foundation/core/Prompt.h"
#include "foundation/db/DB.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "model/types/ContactField.h"
#include "model/types/FieldUse.h"
#include "model/types/TaskField.h"
#include "relations/dialogs/ContFieldDialog.h"

namespace
{
constexpr int OKText = /*lang*/ 10;
constexpr int CancelText = /*lang*/ 11;
constexpr int AddText = /*lang*/ 12;
constexpr int DeleteText = /*lang*/ 13;
constexpr int MoveUpText = /*lang*/ 43;
constexpr int MoveDownText = /*lang*/ 44;
constexpr int QuestionCaption = /*lang*/ 82;
constexpr int EditText = /*lang*/ 228;
constexpr int DeleteFieldNetworkText = /*lang*/ 614;
constexpr int DeleteUsedFieldText = /*lang*/ 615;
constexpr int InternetText = /*lang*/ 621;
constexpr int TypeNamesText = /*lang*/ 658;
constexpr int CaptionText = /*lang*/ 16971;
// The section names, by section number.
constexpr int SectionTexts[] = {0, /*lang*/ 1404, /*lang*/ 620, /*lang*/ 621, /*lang*/ 622, /*lang*/ 623};
// A section node keeps 100 + its section.
constexpr int SectionBase = 100;
constexpr int FieldRole = Qt::UserRole;
// Kept apart from FieldRole, so a section node reads as field 0 and a field node as section 0.
constexpr int SectionRole = Qt::UserRole + 1;
constexpr int32_t NotesField = 99;

// Checked in two places: by UpdateButtons for the current node and by DeleteBtnClick for the
// selected ones, since a multiple selection can include these ids while the button is enabled for
// another node.
bool Undeletable(int32_t id)
{
  return id == 1 || id == 2 || id == 21 || id == 80;
}

QPushButton* Button(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  return button;
}

// A list of the same class on the same connection, to edit apart from the caller's.
std::unique_ptr<TBaseFieldList> NewListLike(const TBaseFieldList& fields)
{
  if (const auto* contacts = dynamic_cast<const TContactFieldList*>(&fields))
    return std::make_unique<TContactFieldList>(fields.GetDB(), contacts->FGroup);
  if (const auto* tasks = dynamic_cast<const TTaskFieldList*>(&fields))
    return std::make_unique<TTaskFieldList>(fields.GetDB(), tasks->FParentItemType);
  // Another list class gets no copy; the constructor then points FFields at the caller's list, and
  // changes take effect there at once.
  return nullptr;
}

// Makes target hold what source holds: every definition with its flags and display index.
void CopyFields(TBaseFieldList& source, TBaseFieldList& target)
{
  QBuffer stream;
  stream.open(QIODevice::ReadWrite);
  source.StoreToStream(stream);
  // Writing leaves the position at the end, so reading without the rewind would find no data.
  stream.seek(0);
  target.LoadFromStream(stream);
  // The stream form has no display index.
  for (int i = 0; i < source.Count() && i < target.Count(); ++i)
  {
    // Entries are matched by position, which relies on loading having kept the source's order.
    const bool changed = source.Items(i)->FUserDataModified;
    target.Items(i)->FIndex = source.Items(i)->FIndex;
    target.Items(i)->FUserDataModified = changed;
  }
}

// The leading field of an address block is its own parent: of ids 30 and 31 with parent 30, just
// 30 passes. A field that is not a contact field fails the cast and gives false.
bool FirstOfBlock(const TBaseField& field)
{
  const auto* contact = dynamic_cast<const TContactField*>(&field);
  return contact && field.GetType() == ftAddress && contact->GetidParent() == field.GetidField();
}

// Needs a contact field, as the cast is unchecked; UpdateFields calls it in its sectioned branch.
// Sections must be asked in ascending order, because fsOther takes what listed lacks: a text field
// shown at the bottom goes to fsGeneral and is then refused by fsOther.
bool InSection(const TBaseField& field, int section, const std::set<int32_t>& listed)
{
  const int32_t id = field.GetidField();
  const auto* contact = static_cast<const TContactField*>(&field);
  switch (section)
  {
  case TContFieldsDialog::fsGeneral:
    return id == 1 || id == 2 || id == 21 || (field.GetType() == ftText && contact->GetShowAtBottom());
  case TContFieldsDialog::fsPhone:
    return field.GetType() == ftPhone;
  case TContFieldsDialog::fsInternet:
    return field.GetType() == ftInternet;
  case TContFieldsDialog::fsAddresses:
    return FirstOfBlock(field);
  default:
    // Addresses are shut out by type, since the later fields of a block belong to no section and
    // so do not get into listed.
    return field.GetType() != ftAddress && !listed.contains(id);
  }
}
}  // namespace

int TContFieldsDialog::FCollapsed = 0;

// The piece numbers are positions in text 658, in the same order as TTypeEntry of the field
// dialog, so ftPhone gives piece 1 and ftComboBox piece 4. ftInternet has a text of its own, and a
// kind missing from the map gives an empty string.
QString GetContFieldTypeStr(int fieldType)
{
  // The pieces of the kind names, by kind.
  static const std::map<int, int> pieces{{ftText, 0},   {ftDate, 3},     {ftComboBox, 4}, {ftYesNo, 5},
                                         {ftCheckBox, 6}, {ftPhone, 1}, {ftAddress, 2},  {ftCheckList, 7}};
  if (fieldType == ftInternet)
    return GetLangStr(InternetText);
  const auto piece = pieces.find(fieldType);
  return piece == pieces.end() ? QString() : GetLangSubStr(TypeNamesText, piece->second);
}

// FFields is initialised from FCopy, which works because the header declares FCopy first; swapping
// the two members would read the pointer before it is set up. The tree stays empty until the first
// showEvent.
TContFieldsDialog::TContFieldsDialog(QWidget* owner, TBaseFieldList& fields)
    : TParentModalForm(owner), FCaller(fields), FCopy(NewListLike(fields)), FFields(FCopy ? FCopy.get() : &fields)
{
  setObjectName("ContFieldsDialog");
  SetTag(this, -CaptionText);
  if (FCopy)
    CopyFields(FCaller, *FCopy);
  FieldsVT = new QTreeWidget(this);
  FieldsVT->setObjectName("FieldsVT");
  FieldsVT->setHeaderHidden(true);
  FieldsVT->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FieldsVT->setIndentation(12);
  AddBtn = Button(this, "AddBtn", AddText);
  EditBtn = Button(this, "EditBtn", EditText);
  DeleteBtn = Button(this, "DeleteBtn", DeleteText);
  MoveUpBtn = Button(this, "MoveUpBtn", MoveUpText);
  MoveDownBtn = Button(this, "MoveDownBtn", MoveDownText);
  OKBtn = Button(this, "OKBtn", OKText);
  OKBtn->setDefault(true);
  CancelBtn = Button(this, "CancelBtn", CancelText);

  auto* side = new QVBoxLayout();
  for (QPushButton* button : {AddBtn, EditBtn, DeleteBtn})
    side->addWidget(button);
  side->addSpacing(12);
  side->addWidget(MoveUpBtn);
  side->addWidget(MoveDownBtn);
  side->addStretch();
  auto* top = new QHBoxLayout();
  top->addWidget(FieldsVT, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  resize(420, 440);

  connect(AddBtn, &QPushButton::clicked, this, &TContFieldsDialog::AddBtnClick);
  connect(EditBtn, &QPushButton::clicked, this, &TContFieldsDialog::EditBtnClick);
  connect(DeleteBtn, &QPushButton::clicked, this, &TContFieldsDialog::DeleteBtnClick);
  connect(MoveUpBtn, &QPushButton::clicked, this, &TContFieldsDialog::MoveUpBtnClick);
  connect(MoveDownBtn, &QPushButton::clicked, this, &TContFieldsDialog::MoveDownBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &TContFieldsDialog::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TContFieldsDialog::reject);
  connect(FieldsVT, &QTreeWidget::currentItemChanged, this, &TContFieldsDialog::UpdateButtons);
  connect(FieldsVT, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
    if (NodeField(node) != 0)
      EditBtnClick();
  });
  // Section 2 sets bit 2, which is the value 4. A field node gives section 0 and leaves the mask
  // alone.
  connect(FieldsVT, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* node) {
    if (const int section = NodeSection(node))
      FCollapsed |= 1 << section;
  });
  connect(FieldsVT, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* node) {
    if (const int section = NodeSection(node))
      FCollapsed &= ~(1 << section);
  });
}

// Defined here because destroying FCopy needs the complete TBaseFieldList, which the header merely
// declares.
TContFieldsDialog::~TContFieldsDialog() = default;

void TContFieldsDialog::showEvent(QShowEvent* event)
{
  // Setup runs on the first showing; a later one keeps the tree as it stands.
  if (!FShown)
  {
    FShown = true;
    SetLangStr(this);
    UpdateFields();
  }
  TParentModalForm::showEvent(event);
}

// Group fields use the same list class with FGroup set, so the cast alone does not decide.
bool TContFieldsDialog::Sectioned() const
{
  const auto* contacts = dynamic_cast<const TContactFieldList*>(FFields);
  return contacts && !contacts->FGroup;
}

// A missing node and a section node both give 0, which callers take as no field; a section holds
// no data under this role, and that converts to 0.
int32_t TContFieldsDialog::NodeField(const QTreeWidgetItem* node)
{
  return node ? node->data(0, FieldRole).toInt() : 0;
}

int TContFieldsDialog::NodeSection(const QTreeWidgetItem* node)
{
  const int value = node ? node->data(0, SectionRole).toInt() : 0;
  // 102 gives section 2; a node without the role reads 0 and stays 0.
  return value > SectionBase ? value - SectionBase : 0;
}

QString TContFieldsDialog::NodeText(int32_t idField, int section) const
{
  const TBaseField* field = FFields->FindField(idField);
  if (!field)
    return QString();
  const auto* contact = dynamic_cast<const TContactField*>(field);
  QString text = contact && FirstOfBlock(*field) ? contact->GetAddressName() : field->GetName();
  const TFieldType type = field->GetType();
  bool suffix = true;
  // Here the headings already tell phone, internet and address fields apart, so these go without a
  // kind. A text field gets it under fsOther but not under fsGeneral. In the flat tree suffix
  // stays true.
  if (Sectioned())
    suffix = type == ftDate || type == ftComboBox || type == ftYesNo || type == ftCheckBox || type == ftCheckList ||
             (type == ftText && section != fsGeneral);
  if (suffix)
    text += QStringLiteral("  (") + GetContFieldTypeStr(type) + u')';
  return text;
}

// The new node is appended to its parent, so the order of calls is the order of rows. focused is
// left as it was unless this is the field sought, which lets one variable collect the hit over a
// whole rebuild.
QTreeWidgetItem* TContFieldsDialog::AddFieldNode(QTreeWidgetItem* parent, int index, int32_t focusID,
                                                 QTreeWidgetItem*& focused)
{
  const int32_t id = FFields->Items(index)->GetidField();
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FieldsVT);
  node->setData(0, FieldRole, id);
  node->setText(0, NodeText(id, NodeSection(parent)));
  if (id == focusID)
    focused = node;
  return node;
}

void TContFieldsDialog::UpdateFields(int32_t focusID)
{
  // Has to be read before clear(), which deletes the current node.
  if (focusID == 0)
    focusID = NodeField(FieldsVT->currentItem());
  // Without this, clearing would run UpdateButtons halfway through, and setExpanded below would
  // write the state being restored back into FCollapsed.
  const QSignalBlocker blocker(FieldsVT);
  FieldsVT->clear();
  QTreeWidgetItem* focused = nullptr;
  // The loops take the first EnabledCount entries, so enabled definitions are expected to stand
  // ahead of disabled ones.
  const int displayed = std::min(FFields->EnabledCount(), FFields->Count());
  if (Sectioned())
  {
    FieldsVT->setRootIsDecorated(true);
    std::set<int32_t> listed;
    for (int section = fsGeneral; section <= fsOther; ++section)
    {
      auto* node = new QTreeWidgetItem(FieldsVT);
      node->setText(0, GetLangStr(SectionTexts[section]));
      node->setData(0, SectionRole, SectionBase + section);
      // A section is a heading: it takes no selection, so Delete and the moves never meet it.
      node->setFlags(Qt::ItemIsEnabled);
      for (int i = 0; i < displayed; ++i)
      {
        const TBaseField& field = *FFields->Items(i);
        if (field.GetidField() != NotesField && InSection(field, section, listed))
        {
          AddFieldNode(node, i, focusID, focused);
          listed.insert(field.GetidField());
        }
      }
      node->setExpanded(!(FCollapsed & (1 << section)));
    }
  }
  else
  {
    FieldsVT->setRootIsDecorated(false);
    const bool contacts = dynamic_cast<const TContactFieldList*>(FFields);
    for (int i = 0; i < displayed; ++i)
    {
      const TBaseField& field = *FFields->Items(i);
      if (field.GetidField() == NotesField || (contacts && field.GetType() == ftAddress && !FirstOfBlock(field)))
        continue;
      AddFieldNode(nullptr, i, focusID, focused);
    }
  }
  if (focused)
  {
    FieldsVT->setCurrentItem(focused);
    FieldsVT->scrollToItem(focused);
  }
  FieldsVT->setFocus();
  UpdateButtons();
}

// Index and count are taken among siblings, so a field cannot move out of its section: in a
// section of three, index 2 makes 2 + 1 < 3 false and Down is off. A heading or no node gives id 0
// and turns all four buttons off.
void TContFieldsDialog::UpdateButtons()
{
  QTreeWidgetItem* node = FieldsVT->currentItem();
  const int32_t id = NodeField(node);
  const bool edit = id != 0;
  QTreeWidgetItem* parent = node ? node->parent() : nullptr;
  const int index = !node ? -1 : parent ? parent->indexOfChild(node) : FieldsVT->indexOfTopLevelItem(node);
  const int siblings = !node ? 0 : parent ? parent->childCount() : FieldsVT->topLevelItemCount();
  EditBtn->setEnabled(edit);
  DeleteBtn->setEnabled(edit && !Undeletable(id));
  MoveUpBtn->setEnabled(edit && index > 0);
  MoveDownBtn->setEnabled(edit && index + 1 < siblings);
}

void TContFieldsDialog::AddBtnClick()
{
  QTreeWidgetItem* node = FieldsVT->currentItem();
  int section = NodeSection(node);
  // A field node counts for its section, so Add offers the kind of the section the user is in. In
  // a flat list section stays 0 and kind stays -1.
  if (!section && node && node->parent())
    section = NodeSection(node->parent());
  int kind = -1;
  switch (section)
  {
  case fsGeneral:
    kind = -2;
    break;
  case fsPhone:
    kind = ftPhone;
    break;
  case fsInternet:
    kind = ftInternet;
    break;
  case fsAddresses:
    kind = ftAddress;
    break;
  default:
    break;
  }
  int index = -1;
  // index comes back as the field's position; the id is taken from it because the rebuild finds
  // its node by id.
  if (EditField(this, *FFields, index, kind) && index >= 0 && index < FFields->Count())
    UpdateFields(FFields->Items(index)->GetidField());
}

void TContFieldsDialog::EditBtnClick()
{
  const int32_t id = NodeField(FieldsVT->currentItem());
  int index = id ? FFields->IndexOfField(id) : -1;
  if (index >= 0 && EditField(this, *FFields, index, -1))
    UpdateFields(id);
}

void TContFieldsDialog::DeleteBtnClick()
{
  QList<QTreeWidgetItem*> chosen;
  // Selection and current node can differ. Undeletable fields are dropped from the selection
  // without a message, and if nothing remains the current node stands in, provided the button is
  // enabled, which means a deletable field.
  for (QTreeWidgetItem* node : FieldsVT->selectedItems())
    if (const int32_t id = NodeField(node); id != 0 && !Undeletable(id))
      chosen << node;
  if (QTreeWidgetItem* current = FieldsVT->currentItem(); chosen.isEmpty() && DeleteBtn->isEnabled())
    chosen << current;
  if (chosen.isEmpty())
    return;
  QList<int32_t> ids;
  for (QTreeWidgetItem* node : chosen)
    ids << NodeField(node);
  // Asked once for the whole set and before anything changes, so a refusal leaves list and tree as
  // they were.
  if (!MayDeleteFields(*FFields, ids))
    return;
  for (QTreeWidgetItem* node : chosen)
  {
    // Out of the list at once, as a move is: adding or editing a field lists the fields again
    // from it, which would bring the deleted one back.
    FFields->DeleteField(NodeField(node), false, false);
    // Has to follow the list call, which still reads the id from the node.
    delete node;
  }
  UpdateButtons();
}

// Puts one question at most. A server name in the database name skips the value check; otherwise
// the loop stops at the first field holding a value, and if there is none the deletion goes ahead
// unasked.
bool MayDeleteFields(const TBaseFieldList& fields, const QList<int32_t>& ids)
{
  const auto asked = [](int text) {
    return PromptMessageBox(GetLangStr(text), GetLangStr(QuestionCaption), MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  if (!ExtractServerName(fields.GetDB().DatabaseName()).isEmpty())
    return asked(DeleteFieldNetworkText);
  for (const int32_t id : ids)
    if (!IsEmptyField(fields, id))
      return asked(DeleteUsedFieldText);
  return true;
}

void TContFieldsDialog::Move(int step)
{
  QTreeWidgetItem* node = FieldsVT->currentItem();
  const int32_t id = NodeField(node);
  if (!id)
    return;
  QTreeWidgetItem* parent = node->parent();
  const int at = parent ? parent->indexOfChild(node) : FieldsVT->indexOfTopLevelItem(node);
  const int count = parent ? parent->childCount() : FieldsVT->topLevelItemCount();
  if (at + step < 0 || at + step >= count)
    return;
  QTreeWidgetItem* sibling = parent ? parent->child(at + step) : FieldsVT->topLevelItem(at + step);
  // Neighbours in a section may lie far apart in the list: with two phone fields at positions 3
  // and 7, moving the second up calls Move(7, 3).
  FFields->Move(FFields->IndexOfField(id), FFields->IndexOfField(NodeField(sibling)));
  const QSignalBlocker blocker(FieldsVT);
  // Taking a node out does not delete it. Removing B from A, B, C and inserting it at 2 gives A,
  // C, B, so the index at + step fits both directions.
  if (parent)
    parent->insertChild(at + step, parent->takeChild(at));
  else
    FieldsVT->insertTopLevelItem(at + step, FieldsVT->takeTopLevelItem(at));
  // The node stopped being current when it was taken out; restoring that lets repeated clicks move
  // the same field on.
  FieldsVT->setCurrentItem(node);
  UpdateButtons();
}

void TContFieldsDialog::MoveUpBtnClick()
{
  Move(-1);
}

void TContFieldsDialog::MoveDownBtnClick()
{
  Move(1);
}

void TContFieldsDialog::OKBtnClick()
{
  std::set<int32_t> listed;
  for (QTreeWidgetItemIterator node(FieldsVT); *node; ++node)
    if (const int32_t id = NodeField(*node))
      listed.insert(id);
  const bool contacts = dynamic_cast<const TContactFieldList*>(FFields);
  // Runs backwards so that a deletion does not shift entries still to be visited; the check below
  // covers one that takes out more than a single entry.
  for (int i = FFields->Count() - 1; i >= 0; --i)
  {
    if (i >= FFields->Count())
      continue;
    const TBaseField& field = *FFields->Items(i);
    const int32_t id = field.GetidField();
    // The notes field is never listed, so a missing node says nothing about it.
    if (field.FEnabled > 0 && id != NotesField && (field.GetType() != ftAddress || (contacts && FirstOfBlock(field))) &&
        !listed.contains(id))
      FFields->DeleteField(id, false, false);
  }
  // Follows the deletions, so the indexes run from 0 without gaps, and precedes the copying, which
  // carries them to the caller.
  for (int i = 0; i < FFields->Count(); ++i)
    FFields->Items(i)->SetIndex(i);
  if (FCopy)
    CopyFields(*FCopy, FCaller);
  done(IDOK);
}

bool EditFields(QWidget* owner, TBaseFieldList& fields)
{
  TContFieldsDialog dialog(owner, fields);
  return dialog.ShowParentModal() == IDOK;
}
