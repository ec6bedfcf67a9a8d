#pragma once

#include <QWidget>
#include <functional>
#include <memory>

class QListWidget;
class QPushButton;
class TContactGroup;
class TContactList;
class TDB;

// The members page of a contact group's editor: the member contacts, chosen from all contacts,
// made anew, opened and removed; with StoreInDB each change of the members is stored at once,
// else it stays in the group for its editor to store. Removing a member deletes no contact.
class TGroupMembFrame : public QWidget
{
  Q_OBJECT

public:
  TGroupMembFrame(QWidget* Parent, TDB& DB);
  ~TGroupMembFrame() override;

  // Binds the frame to a group (null: disabled and empty) and fills it.
  void Load(TContactGroup* Group, bool StoreInDB);
  // Lets the members' list go; the host calls it before the frame goes.
  void Done();
  // Read-only: no button acts.
  void SetReadOnly(bool Value);
  void LanguageChanged();

  void SelectBtnClick();
  void AddBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void UpdateButtons();

  // After every change of the members.
  std::function<void()> OnDataChange;

  QPushButton* SelectBtn;
  QPushButton* AddBtn;
  QPushButton* EditBtn;
  QPushButton* RemoveBtn;
  QListWidget* ContactsLB;

private:
  void UpdateContacts();
  void UpdateCaption();
  // The group's members become IDs, stored at once with StoreInDB.
  void SetMembers(const QStringList& IDs);

  TDB& FDB;
  TContactGroup* FGroup = nullptr;
  bool FReadOnly = false;
  bool FStoreInDB = false;
  std::unique_ptr<TContactList> FView;
};
