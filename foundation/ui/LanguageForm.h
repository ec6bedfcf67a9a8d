#pragma once

#include <QWidget>

// The base of the windows that translate themselves: module views, item windows and a
// few others. It translates itself (LanguageChanged) each time it is shown and when the
// language changes while it is visible; a hidden form catches up when it is next shown.
class TLanguageForm : public QWidget
{
  Q_OBJECT

public:
  explicit TLanguageForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  // Texts made in code are translated by overrides, which call this one.
  virtual void LanguageChanged();

  // Moves the focus from control to the next (or previous) control of this form that
  // can take it; with checkTabStop only to controls reached by the Tab key.
  void SelectNext(QWidget* control, bool forward, bool checkTabStop);

protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;
};
