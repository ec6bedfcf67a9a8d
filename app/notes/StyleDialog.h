#pragma once

#include "foundation/ui/ParentModalForm.h"
#include "richtext/StyleTemplates.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TColorCombo;
class THotKeyEdit;

// The lines of the style box: a template's line text and id (0 for a command line).
using TStyleLines = std::vector<std::pair<QString, int>>;

// One style template edited or made: its name, a base template to copy, its font and colour,
// its paragraph, its key, with a preview of the template amid grey text. A key another holder
// has (a program command, a tag, other templates) is taken from all of them on OK once the user
// agreed.
class TRVStyleDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TRVStyleDialog(QWidget* owner, TRVStyleTemplateCollection& styles);

  QLineEdit* StyleNameEd;
  QComboBox* BaseStyleCB;
  QPushButton* FontBtn;
  TColorCombo* FontColorCB;
  QPushButton* ParBtn;
  QTextEdit* RV;
  THotKeyEdit* ShortCutHK;
  QPushButton* RemoveBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  // The template as edited: text style 1 and paragraph style 1 of the preview.
  TRVSTFontInfo FText;
  TRVSTParaInfo FPara;
  // Id of the edited template; -1 for a new one; negated after Remove.
  int FIndex = -1;
  // The key the template had, for No to a conflict question.
  uint16_t FOldShortCut = 0;
  // What gives up its key on OK.
  std::vector<int32_t> FShortCutIndexToReplace;
  std::vector<int> FStyleShortCutIdsToReplace;
  QStringList FTagShortCutToReplace;

  // The font chooser (a test puts its own): true when the font was chosen.
  std::function<bool(QWidget* owner, QFont& font)> ChooseFont;

  void FormatPreview();
  void BaseStyleCBChange();
  void FontBtnClick();
  void ParBtnClick();
  void RemoveBtnClick();
  void ShortCutHKChange();
  void OKBtnClick();

private:
  TRVStyleTemplateCollection& FRVS;
};

// Edits the template with the id. Afterwards the id is the template's, or negated when the user
// removed it (the caller then deletes it and its line); name is its line text. False on Cancel
// and when no template has the id.
bool EditRVStyle(QWidget* owner, TRVStyleTemplateCollection& styles, const TStyleLines& lines, QString& name,
                 int& id);
// Makes a template, starting from the one with the id when positive, else from the current
// text and paragraph. On OK it is in the collection, and name and id are its.
bool NewRVStyle(QWidget* owner, TRVStyleTemplateCollection& styles, const TStyleLines& lines, QString& name, int& id,
                const TRVSTFontInfo& currentText, const TRVSTParaInfo& currentPara);
