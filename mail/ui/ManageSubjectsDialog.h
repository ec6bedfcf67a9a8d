#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QLineEdit>
#include <QPointer>
#include <QStringList>

class QAction;
class QCheckBox;

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The subjects the compose window's subject box offers, held for the run: the ones the user
// keeps, the history of sent subjects (newest first), and whether sent subjects are
// remembered at all.
struct TSubjectOptions
{
  QStringList SavedSubjects;
  QStringList RememberedSubjects;
  bool DontRememberSubjects = false;
};
TSubjectOptions& SubjectOptions();

// The most sent subjects the history keeps.
constexpr int MaxRememberedSubjects = 10;

// What the subject box drops down: the saved subjects, the history cut to its last kept entry,
// and last the entry that opens the dialog. The subject typed, when there is one, stands at the
// top, moved there when it is listed, and Selected is 0; with no subject Selected is -1.
QStringList SubjectDropDownEntries(const QString& Subject, int& Selected);

// Edits both subject lists in one list: ticked rows are the saved subjects and stay together
// at the top, the other rows the history. Rows are added, renamed in place and deleted;
// ticking "do not remember" offers to delete the history. OK stores the rows in their order,
// Cancel changes nothing.
class TManageSubjectsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TManageSubjectsDialog(QWidget* owner = nullptr);

  QTreeWidget* SubjectsVT;
  QPushButton* AddBtn;
  QPushButton* RenameBtn;
  QPushButton* DeleteBtn;
  QCheckBox* DontSaveCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QAction* AddAction;
  QAction* RenameAction;
  QAction* DeleteAction;

  void AddExecute();
  void RenameExecute();
  void DeleteExecute();
  void OKBtnClick();
  // Whether a subject is being edited in place, and in which editor.
  bool Editing() const;
  QLineEdit* SubjectEditor() const { return FEditor; }

private:
  QTreeWidgetItem* AddRow(const QString& Subject, bool Ticked, int Index);
  void SubjectsVTChecked(QTreeWidgetItem* Item);
  void EditorClosed();
  void DontSaveCBClick();
  void DeleteSelected();
  void UpdateActions();
  void EndEditing();

  // Set while the list is changed by the dialog itself, so that a tick it sets moves nothing.
  bool FUpdating = false;
  // The row whose subject is being edited in place.
  QTreeWidgetItem* FEdited = nullptr;
  QPointer<QLineEdit> FEditor;
};

// Shows the dialog; true when the user pressed OK and SubjectOptions() holds the edited lists.
bool ManageSubjects(QWidget* Owner);
