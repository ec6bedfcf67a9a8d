#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

// What the host is asked to do.
enum TFindMethod
{
  fmFind,
  fmReplace,
  fmReplaceAll,
};

// Choices the dialog remembers for the rest of the run, for every dialog alike (never saved):
// the scope (0 all, 1 displayed, 2 selected, 3 selected leaf), the option (0, 1 or 2), the
// sub-notes box and the last replacement text. Taken over when a dialog hides.
inline int FindScope = 0;
inline int FindOption = 0;
inline bool FindInSubNotes = false;
inline QString LastReplaceText;

// The find and replace window of the text editors. It only collects what to find, what to put
// in its place and how, keeps the texts used in its two histories, and tells the host which
// button was pressed (OnFind); the host searches. It stays open between searches.
class TFindDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TFindDialog(QWidget* parent = nullptr);

  QTabWidget* SearchTC = nullptr;  // tab 0 find, tab 1 replace
  QLabel* Label1 = nullptr;
  QComboBox* FindCB = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* ReplaceCB = nullptr;
  QCheckBox* MatchWordCB = nullptr;
  QCheckBox* MatchCaseCB = nullptr;
  QGroupBox* ScopeGB = nullptr;
  QRadioButton* AllRB = nullptr;
  QRadioButton* DisplayedRB = nullptr;
  QRadioButton* SelectedRB = nullptr;
  QRadioButton* SelLeafRB = nullptr;
  QCheckBox* SubNotesCB = nullptr;
  QGroupBox* OptionsGB = nullptr;
  QRadioButton* Options0RB = nullptr;
  QRadioButton* Options1RB = nullptr;
  QRadioButton* Options2RB = nullptr;
  QPushButton* FindBtn = nullptr;
  QPushButton* FindPrevBtn = nullptr;
  QPushButton* ReplaceBtn = nullptr;
  QPushButton* ReplaceAllBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  // Read by the host in its OnFind handler: what to do, and forward (all but Find previous).
  TFindMethod FindMethod() const { return FFindMethod; }
  bool Down() const { return FDown; }

signals:
  // One of the four action buttons, or F3 with a text to find; the dialog stays open.
  void OnFind(TFindDialog* sender);

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SearchTCChange();
  void FindCBChange();
  void OnChange();
  void FindBtnClick(QPushButton* sender);

  TFindMethod FFindMethod = fmFind;
  bool FDown = true;
  QWidget* FPanel = nullptr;  // the controls, shown on whichever tab is current
};

class QTextEdit;

// Carries out the dialog's request on an editor, as every host of the dialog searches:
// replace all from the top, its count told (or that nothing was found); find and replace from
// the caret, going round once from the other end and telling when the text is not there. A
// replace first replaces the hit the last find selected (found). Nothing is replaced in a
// read-only editor. Whether this find selected a hit.
bool FindInEditor(QTextEdit& editor, const TFindDialog& dialog, bool found);
