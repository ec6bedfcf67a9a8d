#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QPoint;
class QToolBar;
class TPassCommands;
class TPasswordsForm;

// The passwords view's top tool bar: the add button stays in front; after it come the buttons
// the user may reorder and hide (edit, delete, copy user name, copy password, auto-type, the
// filter menu and the layout menu). Its order is kept in [Passwords] MainToolbarOrder, empty
// while it is the default one.
class TPassToolbar : public QObject
{
  Q_OBJECT

public:
  // The buttons by their tags; "2" starts the second group.
  static inline const QString DefaultOrder = QStringLiteral("-6807,-6808,2,-6809,-6810,-6831,-1924,-6042");

  TPassToolbar(TPasswordsForm& Form, TPassCommands& Commands);

  // The right-click menu: "remove" only over a button after the fixed ones, then "customise".
  void CustToolbarPMPopup(const QPoint& Pos);
  // The button is hidden and goes to the end; the order is stored.
  void RemoveTBItemClick(QAction* Item);
  // The customising dialog; on OK the order (and the captions switch) is stored.
  void CustToolbarMIClick();
  // The stored order (and captions switch) on the tool bar.
  void ApplyOrder();
  // After a language switch (the tagged buttons and items follow by themselves): the layouts'
  // captions, which share one text.
  void LanguageChanged();

  QToolBar* TopTB;
  QAction* AddBtn;
  QAction* EditBtn;
  QAction* DeleteBtn;
  // Filled by the view's filters.
  QMenu* FilterMenu;
  // The three layouts, then the letter index switch.
  QMenu* LayoutMenu;
  QAction* ViewLetters;
  QMenu* CustToolbarPM;
  QAction* RemoveTBItem;
  QAction* CustToolbarMI;
  // A new entry (the add button).
  std::function<void()> OnAdd;

private:
  void StoreOrder(const QString& Order);

  TPasswordsForm& FForm;
  QActionGroup* FLayouts;
};
