#pragma once

#include "foundation/ui/ParentModalForm.h"

#include <QColor>

class QFrame;
class QGroupBox;
class QPushButton;
class QRadioButton;

// The background of a table or of its cells: the colour the table page gives it, shown in the
// preview. The ways a picture could fill it (tiled, centred, stretched) are shown but not
// offered: a note is stored as RTF, which has no picture background for tables or cells, so a
// picture chosen here would be gone the next time the note is stored.
class TfrmRVTableBack : public TParentModalForm
{
  Q_OBJECT

public:
  explicit TfrmRVTableBack(QWidget* owner);

  // The colour the preview shows; not valid: none, the page shows through.
  void Init(const QColor& color);

  QGroupBox* rg;
  QRadioButton* StyleRB[4];  // none (the colour alone), tiles, centre, stretched
  QGroupBox* gbBack;
  QPushButton* btnOpen;
  QPushButton* btnSave;
  QPushButton* btnClear;
  QFrame* panImg;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
};
