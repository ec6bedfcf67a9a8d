#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

// A box that takes the key pressed in it as a shortcut: the key with its Ctrl, Alt and Shift
// becomes the stored code (ShortCutKeys.h) and shows as its key text; Backspace or Delete alone
// clears it. The box refuses no combination itself: whoever owns it checks for conflicts.
class THotKeyEdit : public QLineEdit
{
  Q_OBJECT

public:
  explicit THotKeyEdit(QWidget* parent = nullptr);

  uint16_t ShortCut() const { return FShortCut; }
  // Shows a code without telling OnChange: only the user's keys are changes.
  void SetShortCut(uint16_t shortCut);

  // The user chose another key (0: none).
  std::function<void(THotKeyEdit* sender)> OnChange;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  uint16_t FShortCut = 0;
};
