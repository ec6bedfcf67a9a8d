/*
 * Offers the kinds of data a cloud profile syncs as check boxes, for the options dialog here and
 * for the wizard. One table ties each kind to its box, and the methods of TCloudKindBoxes all loop
 * over it. Make has to come first, since the other methods use the box pointers without testing
 * them; Set then fills the boxes, and ItemTypes and LocalAccount read the choice back.
 * ShowCloudOptions runs these steps around a modal dialog.
 */
#include "sync/ui/CloudOptionsDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/core/Prompt.h"
#include "foundation/settings/Params.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"
#include "sync/cloud/CloudAccount.h"
#include "sync/ui/CloudFrameDialog.h"

namespace
{
constexpr int EventsText = /*lang*/ 121;
constexpr int ToDosText = /*lang*/ 122;
constexpr int NotesText = /*lang*/ 123;
constexpr int ContactsText = /*lang*/ 124;
constexpr int PasswordsText = /*lang*/ 128;
constexpr int LocalAccountText = /*lang*/ 4659;
constexpr int EncryptionNoteText = /*lang*/ 4639;

// Box is a pointer to a member, so one row serves any instance of TCloudKindBoxes. A new kind
// needs a field there and a row in the table below, whose order is the order of the boxes on
// screen.
struct TKindBox
{
  QCheckBox* TCloudKindBoxes::*Box;
  TItemType Type;
  const char* Name;
  int Text;
};
constexpr TKindBox KindBoxes[] = {
  {&TCloudKindBoxes::TasksCB, itTask, "TasksCB", EventsText},
  {&TCloudKindBoxes::ToDosCB, itToDo, "ToDosCB", ToDosText},
  {&TCloudKindBoxes::NotesCB, itNote, "NotesCB", NotesText},
  {&TCloudKindBoxes::ContCB, itContact, "ContCB", ContactsText},
  {&TCloudKindBoxes::PassCB, itPassEntry, "PassCB", PasswordsText},
};
}  // namespace

void TCloudKindBoxes::Make(QWidget* Parent, QVBoxLayout* Layout, TItemTypes Carried)
{
  bool calendars = false;
  for (const TKindBox& kind : KindBoxes)
  {
    QCheckBox* box = NewLangCheckBox(Parent, kind.Name, kind.Text);
    this->*kind.Box = box;
    Layout->addWidget(box);
    // A kind that is not offered still gets a box, merely hidden, so the loops in the other
    // methods find a valid pointer in every row.
    const bool offered = Params::IsItemEnabled(kind.Type) && (Carried & ItemTypeBit(kind.Type)) != 0;
    box->setVisible(offered);
    // Notes and passwords do not count: with only those two offered this stays false and the
    // local-account box is hidden.
    calendars = calendars || (offered && kind.Type != itPassEntry && kind.Type != itNote);
  }
  LocalAccCB = NewLangCheckBox(Parent, "LocalAccCB", LocalAccountText);
  LocalAccCB->setVisible(calendars && CloudCollectionKinds != 0);
  Layout->addWidget(LocalAccCB);
  // The connection keeps the address of this struct, so it must not be copied or moved elsewhere
  // while the boxes exist.
  QObject::connect(LocalAccCB, &QCheckBox::toggled, Parent, [this](bool Own) { FollowAccount(Own); });
}

void TCloudKindBoxes::FollowAccount(bool Own)
{
  // Only events and to-dos can be disabled. If CloudCollectionKinds holds the bit of events but
  // not of to-dos, clearing the local account disables the to-dos box alone. Its tick is kept, so
  // it counts again once the box is enabled.
  for (const TKindBox& kind : KindBoxes)
    if ((kind.Type == itTask || kind.Type == itToDo) && !(CloudCollectionKinds & ItemTypeBit(kind.Type)))
      (this->*kind.Box)->setEnabled(Own);
}

void TCloudKindBoxes::Set(TItemTypes ItemTypes, bool LocalAccount)
{
  for (const TKindBox& kind : KindBoxes)
    (this->*kind.Box)->setChecked(ItemTypes & ItemTypeBit(kind.Type));
  LocalAccCB->setChecked(LocalAccount);
  // Called directly because setChecked sends no signal when the state does not change: a new box
  // is unticked, so a LocalAccount of false would leave the kind boxes enabled.
  FollowAccount(LocalAccount);
}

TItemTypes TCloudKindBoxes::ItemTypes() const
{
  TItemTypes types = 0;
  for (const TKindBox& kind : KindBoxes)
    if ((this->*kind.Box)->isChecked() && (this->*kind.Box)->isEnabled())
      types |= ItemTypeBit(kind.Type);
  return types;
}

bool TCloudKindBoxes::LocalAccount() const
{
  return LocalAccCB->isChecked();
}

TCloudOptionsDialog::TCloudOptionsDialog(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("CloudOptionsDialog");
  setWindowTitle(CloudServiceName());
  QFont font = this->font();
  font.setPixelSize(SPix(this, 14));
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  const int margin = DialogLayout::Margin();
  layout->setContentsMargins(margin, margin, margin, margin);
  Kinds.Make(this, layout, CloudItemTypes());
  // What the cloud can read, in plain words, where the kinds are chosen.
  QLabel* Encryption = NewLangLabel(this, EncryptionNoteText);
  Encryption->setObjectName("EncryptionLbl");
  Encryption->setWordWrap(true);
  Encryption->setFixedWidth(SPix(this, 360));
  layout->addSpacing(DialogLayout::Gap());
  layout->addWidget(Encryption);
  // Sets both button pointers, which the button row below then reads.
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  layout->addSpacing(DialogLayout::Gap());
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  // Ties the window to the size its contents ask for, so the user cannot resize it; the fixed
  // width of the note above decides how its text wraps.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  SetLangStr(this);
}

bool ShowCloudOptions(TItemTypes& ItemTypes, bool& LocalAccount, QWidget* owner)
{
  TCloudOptionsDialog dialog(owner);
  dialog.Kinds.Set(ItemTypes, LocalAccount);
  if (dialog.ShowParentModal() != IDOK)
    return false;
  ItemTypes = dialog.Kinds.ItemTypes();
  LocalAccount = dialog.Kinds.LocalAccount();
  return true;
}
