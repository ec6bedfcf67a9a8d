#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QToolButton;
class TFormatToolbar;

// The palette of the formatting toolbar's items, opened by a right click on the toolbar: a toggle
// for every item (and the style box) and the choice between one row and wrapped rows. Each
// choice takes effect at once; a click anywhere outside the palette closes it.
class TSelTBItemsDialog : public QDialog
{
  Q_OBJECT

public:
  // Called with the tag of the item toggled and whether it is now shown; with tag 0 after the
  // row choice changed.
  using TSelectClick = std::function<void(int tag, bool shown)>;

  TSelTBItemsDialog(QWidget* parent, const TFormatToolbar& source, const QStringList* hidden, bool* multiline,
                    TSelectClick onSelectClick);
  ~TSelTBItemsDialog() override;

  QLabel* Label1;
  QWidget* ItemsTB;
  QWidget* Panel1;
  QLabel* Label2;
  QComboBox* NumRowsCB;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void NumRowsCBClick(int index);

  TSelectClick FOnSelectClick;
  bool* FMultiline;
};

// Shows the palette at the screen point (moved into the desktop) until the user closes it or
// clicks outside it; one at a time.
void SelectToolBarItems(int x, int y, const TFormatToolbar& source, const QStringList* hidden, bool* multiline,
                        TSelTBItemsDialog::TSelectClick onClick, QWidget* parent);
// The palette that is open, null for none.
TSelTBItemsDialog* OpenToolBarItemsPalette();
