#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QStringList>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class TContact;
class TContactList;
class TDB;

// Chooses a set of contacts: all contacts (or a group's members) on the left, found by any of
// their fields, the chosen ones on the right in the order they were chosen; its menu opens,
// adds and deletes contacts through the contact editor.
class TSelContDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TSelContDialog(QWidget* Owner, TDB& DB, bool ForMail);
  ~TSelContDialog() override;

  // Takes the chosen ids (comma text) and fills both lists.
  void SetIDs(const QString& IDs);
  // The chosen ids as a comma text, in the right list's order.
  QString IDs() const { return FSelContacts.join(u','); }

  // Refills the left list for the group entry and the find text, and the right one from the
  // chosen ids.
  void UpdateContacts();
  void SelectBtnClick();
  void UnselBtnClick();
  void OKBtnClick();
  void SelContPMPopup(QListWidget* List);
  void EditMIClick();
  void AddMIClick();
  // Deletes the contacts selected on the left for good (this edition has no trash), once the
  // user agreed.
  void DeleteMIClick();

  QComboBox* GroupCB;
  QLineEdit* FindEd;
  QListWidget* AllContactsLB;
  QListWidget* SelContactsLB;
  QPushButton* SelectBtn;
  QPushButton* UnselBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* SelContPM;
  QAction* EditMI;
  QAction* AddMI;
  QAction* DeleteMI;

private:
  void FillGroups();
  // Makes the current entry of the list the one of that contact.
  static void MakeCurrent(QListWidget& List, int64_t idContact);

  TDB& FDB;
  bool FForMail;
  std::unique_ptr<TContactList> FGroups;
  std::unique_ptr<TContactList> FContView;
  std::unique_ptr<TContactList> FSelContView;
  QStringList FSelContacts;
  QListWidget* FMenuList = nullptr;
};

// The contact groups of the list by name, as the pickers offer them.
std::vector<TContact*> GroupsByName(const TContactList& Groups);

// The modal picker: true on OK, and then IDs holds the chosen ids in the order chosen; on
// Cancel IDs is left as it was. The collected addresses are not offered (no caller asks).
bool SelectContacts(QWidget* Owner, TDB& DB, const QString& Caption, QString& IDs, bool ForMail);
