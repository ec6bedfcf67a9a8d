#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TDatabase;

// What the options dialog shares with its pages.
struct TOptionsState
{
  // The open vault, null when none is open.
  TDatabase* DB = nullptr;
  // The controls are being filled from the settings: their changes are no user's edits.
  bool Loading = true;
  // A user's edit: the dialog may apply it.
  std::function<void()> OnChanged;
  // The modules whose windows the main window has (Params::mPasswords …), in module-number order.
  std::vector<int> Modules;
};

// A page of the options dialog: it makes its controls, fills them from the settings (Load) and
// writes them back (Store). Pages without a settings section of their own keep the defaults.
class TOptionsPage : public QWidget
{
public:
  explicit TOptionsPage(TOptionsState& state);

  virtual void Load() {}
  virtual void Store() {}

protected:
  // A control changed; ignored while the page is being filled.
  void Changed();
  // The open vault's file, empty when none is open.
  QString DatabaseFileName() const;

  // Controls of the pages, named for tests and translated by tag.
  QCheckBox* NewCheckBox(const char* name, int text);
  QSpinBox* NewSpinBox(const char* name, int minimum, int maximum);
  QPushButton* NewButton(const char* name, int text);
  QLabel* NewLabel(int text);
  // A box with its value beside it: checking it with the value at 0 proposes startValue,
  // unchecking it sets 0, and the box follows the value.
  void LinkBoxAndValue(QCheckBox* box, QSpinBox* value, int startValue);
  static QString WithoutAmpersands(QString text);

  TOptionsState& FState;
};
