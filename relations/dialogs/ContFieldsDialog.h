#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QList>
#include <cstdint>
#include <memory>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBaseFieldList;

// The user-defined field definitions of one field list (contact fields, contact-group fields or
// to-do fields) as a tree, to add, edit, delete and reorder them. Contact fields show in the
// sections of the contact editor's main page; other lists are flat. The dialog works on a copy
// of the list and hands it back on OK only, so Cancel leaves the caller's list as it was.
class TContFieldsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // The sections of contact fields, in their order.
  enum TSection
  {
    fsGeneral = 1,
    fsPhone,
    fsInternet,
    fsAddresses,
    fsOther,
  };

  TContFieldsDialog(QWidget* owner, TBaseFieldList& fields);
  ~TContFieldsDialog() override;

  // Rebuilds the tree; focusID 0 keeps the field that has the focus.
  void UpdateFields(int32_t focusID = 0);
  void UpdateButtons();
  void AddBtnClick();
  void EditBtnClick();
  void DeleteBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  void OKBtnClick();

  // The field a node stands for, 0 for a section node; the section of a section node, else 0.
  static int32_t NodeField(const QTreeWidgetItem* node);
  static int NodeSection(const QTreeWidgetItem* node);
  // Whether the sections are used: the fields of contacts, not of groups or to-dos.
  bool Sectioned() const;
  // The list the dialog edits: the copy, or the caller's own list when it cannot be copied.
  TBaseFieldList& Fields() const { return *FFields; }

  QTreeWidget* FieldsVT;
  QPushButton* AddBtn;
  QPushButton* EditBtn;
  QPushButton* DeleteBtn;
  QPushButton* MoveUpBtn;
  QPushButton* MoveDownBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The sections collapsed in this run (bit n for section n), shared by every such dialog and
  // never written to the settings.
  static int FCollapsed;

protected:
  void showEvent(QShowEvent* event) override;

private:
  // The row's text: the field's name (an address block's name) with its kind after it.
  QString NodeText(int32_t idField, int section) const;
  QTreeWidgetItem* AddFieldNode(QTreeWidgetItem* parent, int index, int32_t focusID, QTreeWidgetItem*& focused);
  void Move(int step);

  TBaseFieldList& FCaller;
  std::unique_ptr<TBaseFieldList> FCopy;
  TBaseFieldList* FFields;
  bool FShown = false;
};

// The kind's name as the list shows it after a field's name.
QString GetContFieldTypeStr(int fieldType);

// Whether the user lets the definitions of these fields go. On a server the values of every user
// are at stake and are not all readable here: always asked (text 614). Locally only when a stored
// row, trashed and previous versions included, holds a value in one of them (text 615).
bool MayDeleteFields(const TBaseFieldList& fields, const QList<int32_t>& ids);

// True when the user confirmed with OK: the list then holds the user's additions, edits,
// deletions and order, with every field's position as its display index; on Cancel it is
// unchanged. The caller stores the list itself.
bool EditFields(QWidget* owner, TBaseFieldList& fields);
