#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TNote;
class TNoteIconList;
class TNoteList;
class TNoteTreeInfoList;
class TTagEditFrame;
class TTagToolBarFrame;
class TTreeForm;
class TUndoStack;

// The properties of one note: its title (formatted, #tags typed there join the note), icon,
// sharing status and read-only flag, its tree and parent note, and its favourite flag, which
// changes at once. OK stores the note and its tabs in one write transaction; Cancel stores
// nothing (the favourite flag excepted).
class TNotePropDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TNotePropDialog(QWidget* owner, TNote& note, TNoteIconList* icons, TUndoStack* undoStack);
  ~TNotePropDialog() override;

  // Fills the controls from the note (the showing steps).
  void Prepare();
  // Takes the choices into the note and stores it with its tabs; false (the user told, the
  // vault as it was) when the write failed.
  bool Apply();
  // The tree row chosen: an account's header row moves on to the tree below it.
  void ListCBSelect();
  // The parent button's caption for the parent chosen; a parent outside the chosen tree is
  // dropped.
  void UpdateParent();
  // The panel's controls follow the read-only box and the network rights.
  void ReadOnlyCBClick();
  void FavTIClick();
  // The parent chosen in the picker (0 for the top level).
  void SetParent(int64_t idParent);
  int64_t ParentChosen() const { return FIdParent; }
  int32_t IconChosen() const { return FIconIndex; }

  // The icon gallery over the program's icon pictures, installed by the program: true when an
  // icon was chosen into id. And the picture of an icon id, side pixels square on a screen of
  // that pixel ratio; null for none.
  static inline std::function<bool(QWidget* owner, TNoteIconList& icons, int32_t& id)> OnSelectIcon;
  static inline std::function<QPixmap(TNoteIconList& icons, int32_t id, int side, qreal ratio)> OnIconPicture;

  TTagToolBarFrame* TagToolBarFrame1;
  QAction* FavTI;
  TTagEditFrame* TitleEd;
  QWidget* Panel1;
  QToolButton* SelectBtn;
  QLabel* IconPB;
  QCheckBox* StickyCB;
  QComboBox* StatusCB;
  QCheckBox* ReadOnlyCB;
  QComboBox* ListCB;
  QPushButton* ParentBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void TitleChanged();
  void FillStatus();
  void FillTrees();
  void SelectBtnClick();
  void UpdateIcon();
  void ParentBtnClick();
  void TreeFormClose();
  bool Locked() const;

  TNote& FNote;
  TNoteIconList* FNoteIcons;
  std::unique_ptr<TNoteIconList> FOwnIcons;
  TUndoStack* FUndoStack;
  std::unique_ptr<TNoteList> FNotes;
  std::unique_ptr<TNoteTreeInfoList> FTrees;
  int32_t FIconIndex = -1;
  int64_t FIdParent = 0;
  qint64 FTreeClosedTick = 0;
  QPointer<TTreeForm> FTreeForm;
  QStringList FTags;
};

// Shows the note's properties (with apply, runs the showing and OK steps without showing
// anything); true when they were stored. Icons: the vault's icon list, or none to read it here.
bool EditNoteProp(TNote& note, TNoteIconList* icons, TUndoStack* undoStack, bool apply, QWidget* owner = nullptr);
