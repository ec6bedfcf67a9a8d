#pragma once

#include <QPlainTextEdit>
#include <QString>

// The multi-line plain-text box of the forms: an optional inner margin, a grey hint while it is
// empty and unfocused, and Shift+Tab that leaves the box backwards instead of being typed.
class TMemo : public QPlainTextEdit
{
  Q_OBJECT

public:
  explicit TMemo(QWidget* parent = nullptr);

  // With the inner margin the text begins 12 pixels from the left and 8 from the top (scaled)
  // and keeps 8 from the right; without it, the box's usual narrow margin.
  bool Paddings() const { return FPaddings; }
  void SetPaddings(bool paddings);

  // Drawn in grey where the text would begin, while the box is empty and does not have the
  // focus; a hint of blanks draws nothing.
  QString TextHint() const { return FTextHint; }
  void SetTextHint(const QString& hint);

protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void ApplyMargins();

  bool FPaddings = false;
  QString FTextHint;
};
