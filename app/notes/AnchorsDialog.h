#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextDocument;
class QTreeWidget;
class TRichEditFrame;

// The anchors of the notes: this tab's read live from its text, the others' from the vault.
// Inserts a new anchor at the caret of the page, renames (the links' texts follow), deletes,
// goes to an anchor and copies its link.
class TAnchorsDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TAnchorsDialog(QWidget* owner, TRichEditFrame& frame, int64_t idTab);
  ~TAnchorsDialog() override;

  // A name made of the text: every character that is no letter or digit becomes "_", at most
  // 43 characters.
  static QString ProposedName(const QString& text);
  // A name the Add button takes: not empty, only letters, digits, blanks and "_".
  static bool IsValidName(const QString& name);

  // Fills the list anew: the vault's anchors of other tabs (unless only this note is shown)
  // and this tab's, those whose name holds the find text.
  void UpdateAnchors();
  void UpdateButtons();
  void AddBtnClick();
  void RenameBtnClick();
  void DeleteBtnClick();
  void GoToBtnClick();
  void CopyLinkBtnClick();
  // Sorts by the column, the other way when it sorts by it already.
  void SortBy(int column);

  // One anchor of the list.
  struct TRow
  {
    int32_t idAnchor = 0;
    int64_t idTab = 0;
    QString Name;
    QString Path;
    // Where it stands in the page's text, for this tab's anchors; -1 for others.
    int Position = -1;
  };
  const std::vector<TRow>& Rows() const { return FRows; }

  QLabel* Label1;
  QLineEdit* NameEd;
  QLineEdit* FindCB;
  QTreeWidget* AnchorsVT;
  QPushButton* AddBtn;
  QPushButton* RenameBtn;
  QPushButton* CopyLinkBtn;
  QPushButton* GoToBtn;
  QPushButton* DeleteBtn;
  QPushButton* CancelBtn;
  QCheckBox* OnlyNoteCB;
  QMenu* FieldsPM;
  QAction* PathMI;

  // For the run: where the dialog was, and whether only this note's anchors show.
  static QRect& Bounds();
  static bool& Maximized();
  static bool& OnlyThisNote();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // The selected rows' indexes into FRows, the focused one first.
  std::vector<size_t> SelectedRows() const;
  void ShowRows();
  void SetPathHidden(bool hidden);
  // Renames every anchor of the document called from to to; true when there was one.
  static bool RenameInDocument(QTextDocument& document, const QString& from, const QString& to);
  // Renames the anchor in another tab's stored text.
  void RenameAnchor(int64_t idTab, const QString& from, const QString& to);
  // The path of an anchor of a note of the tree: the tree's name first when there are several.
  QString TreePath(int64_t idTree, const QString& path) const;

  TRichEditFrame& FREF;
  int64_t FidParent;
  std::vector<TRow> FRows;
  // The note trees' names by id, read once as the dialog opens; empty with a single tree.
  QHash<int64_t, QString> FNoteTrees;
  int FSortBy = 0;
  int FPathWidth = 0;
  bool FWidthsChanged = false;
};

// Shows the dialog for the tab of the frame; true when it ended with OK.
bool ShowAnchors(QWidget* owner, TRichEditFrame& frame, int64_t idTab);
