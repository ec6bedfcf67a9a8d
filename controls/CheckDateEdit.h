#pragma once

#include <QDateEdit>

// A date field that may hold no date: unchecked it shows a text for none (NoneText) in place of
// its date, which it keeps underneath. Dropping its calendar down checks it, as does a typed
// digit; Space on an unchecked field drops the calendar down. Tab leaves the field instead of
// stepping through its day, month and year.
class TCheckDateEdit : public QDateEdit
{
  Q_OBJECT

public:
  explicit TCheckDateEdit(QWidget* parent = nullptr);

  bool Checked() const { return FChecked; }
  // Emits CheckedChanged when the state changes.
  void SetChecked(bool value);
  QString NoneText() const { return FNoneText; }
  void SetNoneText(const QString& text);
  // Drops the calendar down, as a click on the arrow does, and checks the field.
  void DropDown();

signals:
  void CheckedChanged(bool checked);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  QRect ArrowRect() const;

  bool FChecked = true;
  QString FNoneText;
};
