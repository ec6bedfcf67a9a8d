#pragma once

#include <QList>
#include <functional>

#include "foundation/ui/ParentModalForm.h"
#include "model/items/SyncType.h"

class IModuleHost;
class QListView;
class QPushButton;
class QStandardItemModel;
class TDB;

// One kind of account or synchronisation the dialog offers, by its fixed index: the index is
// also its picture and what Continue starts.
struct TAddAccountEntry
{
  enum TTarget
  {
    tgSyncWizard,
    tgMailWizard,
    tgCloudLogin
  };
  TTarget Target;
  TSyncType SyncType;  // the sync wizard's type
  int Group;           // entries of a group share a row; group 4 is the collapsible "other" group
  bool Events, ToDos, Contacts;
};

inline constexpr int AddAccountEntryCount = 15;
const TAddAccountEntry& AddAccountEntry(int index);
// The entry's caption.
QString AddAccountCaption(int index);
// The entries the dialog lists for a kind of item (-1 all; 3 events, 4 to-dos, 0 contacts), in
// index order. An entry whose wizard this build refuses is left out, so that nothing listed
// leads nowhere.
QList<int> AddAccountsEntries(int onlyType);

// The kinds of accounts and synchronisations as a grid of large pictures in groups; Continue
// starts the wizard of the one picked: the mail account wizard, the cloud sign-in or the sync
// wizard for its type.
class TAddAccountsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TAddAccountsDialog(TDB& db, int onlyType = -1, QWidget* owner = nullptr);

  // What Continue starts. The cloud sign-in and the sync wizard are the program's own; the mail
  // account wizard lives above this library, so the program installs it. Tests put stand-ins
  // in their place.
  static inline std::function<void(TDB& db, QWidget* owner)> OnMailWizard;
  static std::function<void(TDB& db)> OnCloudLogin;
  static std::function<void(TDB& db, TSyncType type, int onlyType)> OnSyncWizard;

  // The index of the selected entry, -1 for none.
  int SelectedEntry() const;

  QListView* ItemsLV;
  QPushButton* ContinueBtn;
  QPushButton* CancelBtn;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FillList();
  void ContinueBtnClick();
  void UpdateBtn();

  TDB& FDB;
  QStandardItemModel* FModel;
  int FOnlyType;
  int FItemWidth;
};

// Shows the dialog for a kind of item (see AddAccountsEntries); true when Continue was pressed.
bool AddAccounts(TDB& db, int onlyType = -1, QWidget* owner = nullptr);

// Tools > Add account..., which shows the dialog with every entry while a vault is open.
void CreateAddAccountsCommand(IModuleHost& host);
