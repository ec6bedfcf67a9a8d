#pragma once

#include "app/options/OptionsPage.h"
#include "app/options/ShortCutList.h"

class QKeyEvent;
class QLineEdit;
class QTreeWidget;

// The shortcut keys of the commands: a tree of commands under their headings; a key pressed on
// a command becomes its shortcut (asking before it moves from another command); none, the
// defaults, or all shortcuts off.
class TShortCutsOptionsPage : public TOptionsPage
{
public:
  explicit TShortCutsOptionsPage(TOptionsState& state);

  void Load() override;
  void Store() override;

  void ShortCutHKChange(uint16_t shortCut);
  void ShortCutNoneBtnClick();
  void ShortCutResetBtnClick();
  void ShortCutDisableBtnClick();
  const TShortCutList& ShortCutList() const { return FShortCuts; }

  QTreeWidget* ShortCutsVT;
  QLineEdit* ShortCutHK;
  QPushButton* ShortCutNoneBtn;
  QPushButton* ShortCutResetBtn;
  QPushButton* ShortCutDisableBtn;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateShortCutsTree();
  void ShortCutsVTFocus();
  void ShortCutsVTKeyDown(QKeyEvent* event);
  void ShortCutsVTKeyUp(QKeyEvent* event);

  // The modifiers held down so far, shown until a key completes the shortcut.
  uint16_t FPendingShortCut = 0;
  TShortCutList FShortCuts;
};
