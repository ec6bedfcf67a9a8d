#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "model/items/ItemTypeSet.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

// The kinds a cloud profile syncs, one box each, and the local-account box, as the options
// dialog and the wizards show them: only the kinds this build offers and the run carries have a
// box, and the local-account box only when a calendar or contact kind has one and the run maps a
// kind to collections of their own.
struct TCloudKindBoxes
{
  QCheckBox* TasksCB = nullptr;
  QCheckBox* ToDosCB = nullptr;
  QCheckBox* NotesCB = nullptr;
  QCheckBox* ContCB = nullptr;
  QCheckBox* PassCB = nullptr;
  QCheckBox* LocalAccCB = nullptr;

  // Makes the kind boxes into Layout, then the local-account box; a kind shows only when the
  // settings offer it and Carried holds it (the kinds the profile's run can sync).
  void Make(QWidget* Parent, QVBoxLayout* Layout, TItemTypes Carried = ~TItemTypes(0));
  void Set(TItemTypes ItemTypes, bool LocalAccount);
  // The sum of the ticked kinds' bits; a kind without a box keeps the bit Set gave it.
  TItemTypes ItemTypes() const;
  bool LocalAccount() const;
  // Without the program's own account (Own false) a kind the run cannot map to collections of
  // their own is not offered: its box is disabled and counts as unticked.
  void FollowAccount(bool Own);
};

// Which kinds of data the cloud profile syncs.
class TCloudOptionsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TCloudOptionsDialog(QWidget* owner = nullptr);

  TCloudKindBoxes Kinds;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// On OK writes back both values.
bool ShowCloudOptions(TItemTypes& ItemTypes, bool& LocalAccount, QWidget* owner = nullptr);
