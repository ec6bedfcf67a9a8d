#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TContact;
class TContactList;
class TDB;

// A recipient as one entry of a comma-separated list: "Name <address>", the name quoted when it
// holds a comma or another character that would end it, so that the list splits back into the
// same recipients; the address alone without a name.
QString MailboxText(const QString& Name, const QString& Address);
// The recipients of a comma-separated list, each as MailboxText gives it: commas inside quotes
// do not split, and empty pieces are skipped.
QStringList SplitMailboxes(const QString& Text);

// Picks e-mail addresses of contacts, contact groups and collected addresses into To, Cc and
// Bcc, or into one list of participants; its menu adds, edits and deletes contacts.
class TSelContEmailDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // What a row of the tree lists.
  enum TRowKind
  {
    rkContact = 0,
    rkGroup = 16,
    rkCollected = 32
  };

  TSelContEmailDialog(QWidget* Owner, TDB& DB, bool ForPartic);
  ~TSelContEmailDialog() override;

  // Fills the three lists from comma-separated recipient texts.
  void SetRecipients(const QString& To, const QString& Cc, const QString& Bcc);
  // A list's entries joined by ", ".
  static QString ListText(const QListWidget& List);

  void UpdateContacts(bool Reload);
  // Adds the selected rows' entries to the list of the tag (2 Cc, 3 Bcc, else To).
  void SelBtnClick(int Tag);
  void UnselBtnClick(int Tag);
  void ContactPMPopup();
  void AddMIClick();
  void EditMIClick();
  void DeleteMIClick();

  // The item a row stands for, in the list it came from; none for no row.
  TContact* ItemOfRow(const QTreeWidgetItem* Row) const;
  static TRowKind KindOfRow(const QTreeWidgetItem* Row);

  QLineEdit* FindEd;
  QComboBox* AddrBookCB;
  QTreeWidget* ContactsVT;
  QSplitter* Splitter1;
  QWidget* Panel5;
  QLabel* Label2;
  QListWidget* ToLB;
  QListWidget* CcLB;
  QListWidget* BccLB;
  QPushButton* SelToBtn;
  QPushButton* SelCcBtn;
  QPushButton* SelBccBtn;
  QPushButton* UnselToBtn;
  QPushButton* UnselCcBtn;
  QPushButton* UnselBccBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* ContactPM;
  QAction* AddMI;
  QAction* EditMI;
  QAction* DeleteMI;
  QAction* SelectAllMI;

protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

private:
  void FillAddrBooks();
  QListWidget* ListOfTag(int Tag) const;
  TContactList* ListOfKind(TRowKind Kind) const;
  void AddRow(TRowKind Kind, int Index, int Field, const QString& Name, const QString& Value, bool Bold);
  // The contact-field positions at which a member of the group holds an address.
  QList<int> GroupEmailFields(TContact& Group) const;
  static void AddEntry(QListWidget& List, const QString& Entry);

  TDB& FDB;
  bool FForPartic;
  int FLastAddrBook = 0;
  std::unique_ptr<TContactList> FGrView;
  std::unique_ptr<TContactList> FContView;
  std::unique_ptr<TContactList> FCollAdrView;
  // The views' positions in the order the rows list them.
  QList<int> FContOrder;
  QList<int> FCollOrder;
};

// The modal picker over the three comma-separated recipient texts: true on OK, and then each
// holds its list's entries joined by ", "; on Cancel nothing changes. In participant mode only
// To is shown; Cc and Bcc come back as they went in.
bool SelectContactEmails(QWidget* Owner, TDB& DB, QString& To, QString& Cc, QString& Bcc, bool ForPartic);
