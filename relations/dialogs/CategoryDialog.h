#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/text/Colors.h"
#include "foundation/ui/ParentModalForm.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TCategory;
class TCategoryList;
class TDB;

// Keeps the letters A to Z and a to z and the digits; a blank or "-" becomes "-", anything else
// is dropped: what a mail header name may hold ("X Mailer 2!" → "X-Mailer-2").
QString CorrectString(const QString& text);

// One editable list with a tick box per row, of which at most one is ticked: the vault's
// categories with their colours (stored on OK), a list of saved locations, or a list of mail
// header names. The ticked row is the answer. Nothing reaches the caller or the vault before OK.
class TCategoryDialog : public TParentModalForm
{
  Q_OBJECT

public:
  enum TMode
  {
    cmCategories,
    cmLocations,
    cmMailHeaders,
  };
  static constexpr int MaxLocations = 20;

  // Db is needed for categories only.
  TCategoryDialog(QWidget* owner, TMode mode, TDB* db = nullptr);
  ~TCategoryDialog() override;

  // The colour chooser; the program installs the main window's. True when a colour was chosen.
  static inline std::function<bool(QWidget* parent, TColor& color)> PickColor;

  void FormShow();
  void AddBtnClick();
  void DeleteBtnClick();
  void MoveBtnClick(bool up);
  void ColorBtnClick();
  void UpdateBtn();
  // Stores the categories, or builds the edited list; sets FidCategory to the answer.
  void OKBtnClick();

  // The rows' checked states, and what ticking one does to the others.
  void CategoriesVTChecked(QTreeWidgetItem* row);
  void CategoriesVTFocusChanged(QTreeWidgetItem* row);
  void CategoriesVTNewText(QTreeWidgetItem* row, const QString& text);
  int TickedCount() const;

  QTreeWidget* CategoriesVT;
  QPushButton* MoveUpBtn;
  QPushButton* MoveDownBtn;
  QPushButton* AddBtn;
  QPushButton* DeleteBtn;
  QPushButton* ColorBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // On entry the category id or the ticked entry's index; −1 until a tick changes, then 0; on
  // OK the answer.
  int32_t FidCategory = -1;
  std::unique_ptr<TCategoryList> FCategories;
  QStringList FLocations;
  QStringList FMailHeaders;
  QList<int32_t> FDeleteWithItemsList;
  QStringList FSelCategories;
  bool FLoading = false;
  bool FCheckAdded = false;

protected:
  void showEvent(QShowEvent* event) override;
  // The window manager activates the window after it shows and focus moves with that, which
  // closes an editor opened before: the first activation opens it again.
  void changeEvent(QEvent* event) override;

private:
  QStringList& Strings() { return FMode == cmLocations ? FLocations : FMailHeaders; }
  TCategory* CategoryOf(const QTreeWidgetItem* row) const;
  QTreeWidgetItem* AddRow(int position, bool tristate);
  void EditName(QTreeWidgetItem* row);
  void ShowColor(QTreeWidgetItem* row);

  TMode FMode;
  TDB* FDB;
  bool FShown = false;
  bool FActivated = false;
};

// The vault's categories: idCategory in and out (the ticked one's id; −1 when no tick changed
// and none is ticked; 0 when the changes left none ticked). SelCategories is the comma text of
// the categories of the calling items; more than one shows them as mixed boxes.
bool EditCategory(QWidget* owner, TDB& db, int32_t& idCategory, const QString& selCategories = QString(),
                  bool checkAdded = false);
// The list is replaced by the edited one, emptied entries left out; index is the ticked entry's
// position in it (−1 for none).
bool EditLocation(QWidget* owner, QStringList& locations, int& index);
bool EditMailHeaders(QWidget* owner, QStringList& headers, int& index);
