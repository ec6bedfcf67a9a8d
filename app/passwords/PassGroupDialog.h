#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <memory>

#include "foundation/ui/TreeForm.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;
class TEdit;
class TNoteIconList;
class TPassGroup;
class TPassGroupList;
class TUndoStack;

// The dialog of a password group: its title, its icon and, for a group not stored yet, its
// parent group. It works on a copy of the group in a list of its own, so the caller's group is
// untouched; OK stores the copy.
class TPassGroupDialog : public QDialog
{
  Q_OBJECT

public:
  // icons: the caller's icon list, or nullptr to load the vault's icons for this dialog.
  TPassGroupDialog(TPassGroup& group, TUndoStack* undoStack, TNoteIconList* icons);
  ~TPassGroupDialog() override;

  // Makes the copy and fills the controls from it.
  void FormShow();
  void TitleEdChange();
  // Opens the drop-down tree of the possible parents, unless it closed a moment ago.
  void ParentBtnClick();
  void TreeFormClose(TTreeForm& form);
  // The button shows the chosen parent's title, or "none" (and the choice falls back to the
  // top level) when that group is gone.
  void UpdateParent();
  void SelectBtnClick();
  // Writes the controls into the copy and stores it.
  void OKBtnClick();

  TPassGroup& Group() const { return *FGroup; }
  int32_t IconIndex() const { return FIconIndex; }
  void SetIconIndex(int32_t value);
  int64_t ParentID() const { return FidParent; }
  TTreeForm* TreeForm() const { return FTreeForm; }

  TEdit* TitleEd;
  QWidget* IconPB;
  QPushButton* SelectBtn;
  QPushButton* ParentBtn;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void PaintIcon();

  std::unique_ptr<TPassGroupList> FGroups;
  TPassGroup* FGroup;
  int32_t FIconIndex = -1;
  std::unique_ptr<TNoteIconList> FOwnIcons;
  TNoteIconList* FGroupIcons;
  TUndoStack* FUndoStack;
  int64_t FidParent = 0;
  int64_t FTreeClosedTick = 0;
  bool FTreeClosedOnce = false;
  QPointer<TTreeForm> FTreeForm;
};

// Shows the dialog for the group, modal to the application; true when it was closed with OK.
// Without an icon list the dialog loads the vault's icons into the note-icon image list for
// its own use.
bool EditPassGroup(TPassGroup& group, TUndoStack* undoStack, TNoteIconList* icons);
