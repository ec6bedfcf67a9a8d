#pragma once

#include <QPlainTextEdit>
#include <functional>

// The box a planner edits an item's title in: borderless, wrapping its text, with 2-pixel
// margins on both sides. Enter accepts, Esc cancels and leaving it accepts.
class TSPInplaceEdit : public QPlainTextEdit
{
  Q_OBJECT

public:
  explicit TSPInplaceEdit(QWidget* parent);

  // Called once per edit with whether the text is to be kept.
  std::function<void(bool accept)> OnClose;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void Close(bool accept);
};
