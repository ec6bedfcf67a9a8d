#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "foundation/ui/ComboLoaders.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TMailAccountList;

// The mail accounts with their folders in tree order (Level 0 under the account), as the rule
// editor's folder lists show them: the pseudo account of every inbox left out, a folder whose
// parent is not listed put under its account.
QList<TComboMailAccount> RuleFolderAccounts(TMailAccountList& Accounts);

// The pop-up folder picker of a move or copy row of the rule editor: a filter field over the
// accounts and their folders. Typing narrows the tree to the folders whose names hold the
// text (a folder stays while one below it matches); Up and Down step over the account rows,
// Enter or a click takes a folder, Esc or a click elsewhere closes it.
class TFilterListForm : public QWidget
{
  Q_OBJECT

public:
  explicit TFilterListForm(QWidget* Parent);

  // Fills the tree, the current folder focused.
  void UpdateFolders(const QList<TComboMailAccount>& Accounts, int32_t idCurrent);
  // Shows it under Button, as wide as the button, above it where the screen ends below.
  void ShowUnder(QWidget* Button);
  // The folder rows shown now, by name (tests and the filter's own checks).
  QStringList ShownFolders() const;
  void SetFilter(const QString& Text);
  // Takes the focused folder, as Enter does.
  void TakeFocused();

  QLineEdit* FilterEd;
  QTreeWidget* FoldersVT;

  std::function<void(int32_t idFolder, const QString& Name)> OnTake;
  std::function<void()> OnClose;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void Fill();
  void MoveFocus(bool Down);

  QList<TComboMailAccount> FAccounts;
  int32_t FidCurrent = 0;
};
