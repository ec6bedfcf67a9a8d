#pragma once

#include "foundation/settings/ShortCutKeys.h"
#include "foundation/text/Colors.h"
#include "foundation/ui/ParentModalForm.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDB;
class THotKeyEdit;

// Creates a tag or changes one: its name (a rename reaches every item of the vault), its colour
// and its shortcut. A shortcut that a program command or another tag has already is taken over
// only after a question, and only when the dialog is confirmed.
class TTagPropDialog : public TParentModalForm
{
  Q_OBJECT

public:
  // The colour list's lines: none, the fixed colours, the custom colour.
  static constexpr int NoColorLine = 0;
  static constexpr int CustomColorLine = 23;
  static const QList<TColor> FixedColors;

  explicit TTagPropDialog(QWidget* owner = nullptr);

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* TagEd = nullptr;
  QComboBox* ColorCB = nullptr;
  THotKeyEdit* ShortCutHK = nullptr;

  // Resets the conflict answers and checks the name, as the dialog opens.
  void FormShow();
  // Blanks never stay in a name; OK needs one.
  void TagEdChange();
  // The user chose the line: the custom line asks for its colour.
  void ColorCBSelect(int Line);
  // Asks about every other owner of the key (see the .cpp).
  void ShortCutHKChange();
  // Asks before a rename onto a tag that exists; then closes with OK.
  void OKBtnClick();
  TColor SelectedColor() const;

  // What OK takes away from others: program command ids, and another tag's name.
  const QList<int32_t>& ShortCutIndexesToReplace() const { return FShortCutIndexesToReplace; }
  const QString& TagShortCutToReplace() const { return FTagShortCutToReplace; }
  void SetOldTagName(const QString& Name) { FOldTagName = Name; }

  // Asks for a colour starting from the given one; false when the user cancels. The program's
  // colour dialog unless a test puts another here.
  static inline std::function<bool(QWidget* Owner, TColor& Color)> PickColor;
  // The main window takes the changed command and tag shortcuts into its actions.
  static inline std::function<void()> OnShortCutsChanged;

protected:
  void showEvent(QShowEvent* event) override;

private:
  QList<int32_t> FShortCutIndexesToReplace;
  QString FTagShortCutToReplace;
  QString FOldTagName;
};

// Edits the tag Name (empty: a new tag) in the vault. True when the user pressed OK; Name is then
// the tag's resulting name. Cancel changes nothing.
bool TagProperties(QWidget* Owner, TDB& DB, QString& Name);

// None, the colours in order and the custom line; selects Color's line (with a repeated colour
// the later one), else the custom line, which then takes Color.
void LoadTagColorsComboBox(QComboBox* Combo, const QList<TColor>& Colors, TColor Color);
