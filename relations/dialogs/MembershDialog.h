#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "foundation/core/ItemType.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class TAccountList;
class TContact;
class TDB;
class TNodeTree;
class TView;
struct TTreeNode;

// The groups an item belongs to, as a tree with a check box per group. The entry variant (any
// item that is no contact) shows the password groups, of which an entry may join any number,
// none included; the contact variant shows the contact accounts with their groups below them
// and lets a contact's groups belong to its one account only. Groups are added, edited and
// deleted from here at once; the ticks are stored only on OK.
class TMembershDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TMembershDialog(QWidget* owner, TDB& db);
  ~TMembershDialog() override;

  // How the dialog opens the editor of a group (a new one included): the main window's modal
  // editor of the item of that id; true on OK. The program installs it.
  static inline std::function<bool(int64_t idItem)> EditItemModal;

  void FormShow();
  void FormHide();
  // Rebuilds the tree from the vault, the ticks from the stored membership.
  void UpdateGroups();
  void UpdateButtons();
  // Writes the ticks: each group whose membership differs from its tick is stored.
  void OKBtnClick();
  void AddBtnClick();
  void EditBtnClick();
  // ToTrash false: deleted for good (Shift held).
  void DeleteBtnClick(bool toTrash);

  // A row's tick, and a toggle that follows the variant's rules.
  bool Checked(const TTreeNode* node) const;
  void SetChecked(TTreeNode* node, bool checked);
  void ToggleNode(TTreeNode* node);

  TNodeTree* GroupsVT;
  QPushButton* AddBtn;
  QPushButton* EditBtn;
  QPushButton* DeleteBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  QString FidItem;
  TItemType FItemType = itPassEntry;
  int32_t FidAccount = 0;
  TContact* FContact = nullptr;
  bool FCollectedAdr = false;

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool ContactVariant() const { return FItemType == itContact; }
  bool IsRootRow(const TTreeNode* node) const;
  void DoChecked(TTreeNode* node, bool checked);

  TDB& FDB;
  std::unique_ptr<TView> FView;
  std::unique_ptr<TAccountList> FAccounts;
  QHash<const TTreeNode*, bool> FChecks;
};

// The entry form: the groups of the item of that id; true on OK. The dialog stores the
// membership itself; the caller refreshes what it shows.
bool EditMembership(QWidget* owner, TDB& db, int64_t idItem);
// The contact form. On OK the contact moves to the checked account, its group names are read
// again and collectedAdr takes the tick of the collected-addresses row; a change of that tick
// stamps the contact. Storing the contact stays with the caller.
bool EditMembership(QWidget* owner, TDB& db, TContact& contact, bool& collectedAdr);

// An entry window cancelled after its membership dialog: the membership rows of an entry that
// was never stored go again. A stored entry keeps its rows.
void DeleteUnstoredMembership(TDB& db, int64_t idItem);
