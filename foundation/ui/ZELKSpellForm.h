#pragma once

#include <functional>

#include "foundation/ui/ParentModalForm.h"

class QAbstractScrollArea;
class QLineEdit;
class QListWidget;
class QLabel;
class QPushButton;

// The answers of the check dialog.
enum TSpellFormAction
{
  sfIgnore,
  sfIgnoreAll,
  sfChange,
  sfChangeAll,
  sfAdd,
  sfCancel,
};

// The dialog of a full spelling check: the word not found, a replacement with the suggestions
// under it, and what to do. It opens where it was last closed (kept on screen), the first time
// centred on its owner.
class TZELKSpellFrm : public TParentModalForm
{
  Q_OBJECT

public:
  TZELKSpellFrm(QWidget* owner, const QString& word, const QStringList& suggestions);

  // Shows the dialog where it was last closed (kept on screen), the first time centred on its
  // owner, and waits for the answer.
  int ShowAtLastPlace();

  // The pressed button's answer (sfCancel when closed otherwise) and the replacement.
  TSpellFormAction Action() const { return FAction; }
  QString Replacement() const;

  // Opens the options at their spelling page; set by the application.
  static inline std::function<void()> OnDictionaries;

  QLabel* lblTxt;
  QLineEdit* txtWrongWord;
  QLabel* lblCmb;
  QLineEdit* cmb;
  QListWidget* SuggestionsLB;
  QPushButton* btnIgnore;
  QPushButton* btnIgnoreAll;
  QPushButton* btnChange;
  QPushButton* btnChangeAll;
  QPushButton* btnAdd;
  QPushButton* btnCancel;
  QPushButton* btnDicts;

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  TSpellFormAction FAction = sfCancel;
};

// Checks the whole text of the editor (a QTextEdit or QPlainTextEdit) from its start: every
// misspelt word is selected and put to the dialog; replacements are one undo step each. False
// when the user cancelled. Shown, when given, counts the words put to the dialog.
bool CheckSpelling(QAbstractScrollArea& editor, int* shown = nullptr);
