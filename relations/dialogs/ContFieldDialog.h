#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "model/types/BaseField.h"

#include <QString>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class TBaseFieldList;
class TCategoryList;
class TContactFieldList;

// Defines one field of a field list (contacts, contact groups, events, to-dos): its name, its
// type and the type's options, or takes back a predefined field not in use. Everything reaches
// the list on OK, except the address block that adding a part creates: it is made at once, and
// Cancel removes it again.
class TContFieldDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // The type list's entries, in the order of language text 658.
  enum TTypeEntry
  {
    teText,
    tePhone,
    teAddress,
    teDate,
    teList,
    teYesNo,
    teCheckBox,
    teCheckList,
  };

  // index < 0: a new field. defaultType: −2 a plain text field, −1 any type, 0 a text-like one,
  // a field type of 1 or more for contacts fixes the type.
  TContFieldDialog(QWidget* owner, TBaseFieldList& fields, int index, int defaultType);
  ~TContFieldDialog() override;

  void FormShow();
  void TypeCBChange();
  void UpdateButtons();
  void UpdateAddrFields();
  void UpdateAddrButtons();
  void AddrAddBtnClick();
  void FormatBtnClick();
  // The category editor on the chosen category; the list is read again with its answer chosen.
  void CatEditBtnClick();
  void ValueAddBtnClick();
  void OKBtnClick();
  void CancelBtnClick();
  // Cancel, Escape and closing the window undo the address block made here.
  void reject() override;
  // The entry (TTypeEntry) of the type list's current row; −1 for none.
  int TypeEntry() const;
  void SelectTypeEntry(int entry);

  QLineEdit* NameEd;
  QComboBox* NameCB;
  QComboBox* TypeCB;
  QLabel* SectionLB;
  QComboBox* SectionCB;
  QGroupBox* TypeGB;
  QStackedWidget* PageControl1;
  QListWidget* AddrFieldsLB;
  QPushButton* AddrAddBtn;
  QPushButton* AddrEdBtn;
  QPushButton* AddrDelBtn;
  QPushButton* AddrUpBtn;
  QPushButton* AddrDownBtn;
  QCheckBox* ShowAsTaskCB;
  QComboBox* CategoryCB;
  QCheckBox* ShowAtBottomCB;
  QPushButton* CatEditBtn;
  QListWidget* ValuesLB;
  QPushButton* AddBtn;
  QPushButton* DeleteBtn;
  QPushButton* UpBtn;
  QPushButton* DownBtn;
  QComboBox* FormatCB;
  QPushButton* FormatBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  TBaseFieldList& FFields;
  TContactFieldList* FContactFields;
  int FIndex;
  bool FDontCheckName;
  int FDefaultType;
  std::unique_ptr<TCategoryList> FCategories;
  bool FNewAddrField = false;

protected:
  void showEvent(QShowEvent* event) override;

private:
  bool NewField() const { return FIndex < 0; }
  QString TypedName() const;
  int32_t BlockFirstID() const;
  void StoreAddrFields();
  void LoadCategories(int32_t selected);
  bool FShown = false;
};

// True on OK, with the field's position in index.
bool EditField(QWidget* owner, TBaseFieldList& fields, int& index, int defaultType);
