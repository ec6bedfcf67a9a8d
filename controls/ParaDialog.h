#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "richtext/ParaInfo.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QTextCursor;
class QTextEdit;
class QToolButton;

// Arrows that step a value without showing it: the line spacing in per cent beside the box
// that shows it as a factor.
class TUpDown : public QWidget
{
  Q_OBJECT

public:
  TUpDown(QWidget* parent, int minimum, int maximum, int step);
  int Position() const { return FPosition; }
  // Kept within the range; OnChanging tells every new value, also one set here.
  void SetPosition(int position);
  std::function<void(int position)> OnChanging;
  QToolButton* UpBtn;
  QToolButton* DownBtn;

private:
  int FPosition = 0, FMinimum, FMaximum, FStep;
};

// The alignment, indents, spacing and line spacing of paragraphs with a small preview: for the
// paragraphs of an editor's selection, or for one paragraph style (a style template's).
class TRVParaDialog : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TRVParaDialog(QWidget* owner);

  // The controls show the paragraph; the left and right indents may go down to minus the
  // page's margins in editor mode.
  void Prepare(const TParaInfo& paragraph, int minLeft = 0, int minRight = 0, int previewMarginLeft = 0,
               int previewMarginRight = 0);
  // The values the controls hold, as a paragraph (line spacing in per cent).
  TParaInfo Values() const;
  // The paragraph the preview's middle paragraph shows (its values halved).
  TParaInfo PreviewInfo() const;

  QComboBox* AlignmentCB;
  QGroupBox* GroupBox2;
  QSpinBox* IndLeftUD;
  QSpinBox* IndRightUD;
  QComboBox* FirstLineCB;
  QSpinBox* FistLineUD;
  QGroupBox* GroupBox3;
  QSpinBox* SpBeforeUD;
  QSpinBox* SpAfterUD;
  QComboBox* LineSpasingCB;
  QLineEdit* LineSpacingEd;
  TUpDown* LineSpacingUD;
  QGroupBox* GroupBox4;
  QTextEdit* RV;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void UpdatePreview();
  void LineSpacingChanging(int value);
  void LineSpacingEdChange();
  void IndLeftChange();
  void FirstLineChange();

  bool FFilling = false;
  // Set while the factor typed sets the per cent: the box keeps what was typed.
  bool FTyping = false;
};

// The paragraphs of the editor's selection take the dialog's values; true on OK (the
// paragraphs are changed then, as one step to undo). Paragraphs whose format is protected keep
// it.
bool EditRVParagraph(QWidget* owner, QTextEdit* editor);
// One paragraph style takes the dialog's values on OK; nothing changes on Cancel.
bool EditParaInfo(QWidget* owner, TParaInfo& paragraph);
// The values given to each paragraph of the cursor's selection (protected ones left alone),
// as one step to undo.
void ApplyParaValuesToSelection(QTextCursor& cursor, const TParaInfo& values);
