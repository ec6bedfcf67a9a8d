#include "controls/GPComboBox.h"

#include <QAbstractItemView>

TGPComboBox::TGPComboBox(QWidget* parent) : QComboBox(parent) {}

void TGPComboBox::Remeasure()
{
  // A row's size hint is asked again once its text was set anew.
  for (int i = 0; i < count(); ++i)
    setItemText(i, itemText(i));
  if (view())
    view()->doItemsLayout();
}

void TGPComboBox::showPopup()
{
  if (OnDropDown)
    OnDropDown();
  FDroppedDown = true;
  QComboBox::showPopup();
}

void TGPComboBox::hidePopup()
{
  QComboBox::hidePopup();
  if (!FDroppedDown)
    return;
  FDroppedDown = false;
  if (OnCloseUp)
    OnCloseUp();
}
