#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QColor>
#include <QTextFrameFormat>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TColorCombo;

// The border of a table: none, sunken, raised or flat, its width from 1 to 10 pixels and its
// colour (automatic: the page's own). Qt shades a sunken or raised border from the one colour,
// so the form offers no second, light colour.
class TfrmRVTableBrdr : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVTableBrdr(QWidget* owner);

  // Width 0: no border. A colour not valid: the automatic one.
  void SetData(QTextFrameFormat::BorderStyle style, int width, const QColor& color);
  // Type none gives width 0 and leaves the style and colour as they were.
  void GetData(QTextFrameFormat::BorderStyle& style, int& width, QColor& color) const;

  // The border types in the order of their buttons: none, sunken, raised, flat.
  int BorderType() const;
  void SetBorderType(int type);

  QGroupBox* rgBorderType;
  QRadioButton* BorderTypeRB[4];
  QGroupBox* gbTableBorder;
  QLabel* lblTableBorderColor;
  TColorCombo* cmbBorderColor;
  QComboBox* cmbBorderWidth;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

private:
  // A type chosen: none clears the width, another with none chosen takes 1 pixel.
  void TypeChanged();
  // A colour or width chosen under type none makes the border sunken.
  void BorderChosen();
  bool FUpdating = false;
};
