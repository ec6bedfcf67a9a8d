/*
 * Builds a modal form that shows the background colour of a table or its cells in a preview panel.
 * The constructor creates the controls and sets their texts; the caller then passes the colour to
 * Init, which recolours the panel. The form has no result besides OK or Cancel, since its other
 * controls are disabled or offer a single choice.
 */
#include "app/notes/TableBackDialog.h"

#include "foundation/core/LangTexts.h"
#include "foundation/core/Prompt.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
constexpr int CaptionText = /*lang*/ 6214;
constexpr int StyleText = /*lang*/ 3768;
constexpr int StylesText = /*lang*/ 3769;
constexpr int OpenText = /*lang*/ 18;
constexpr int SaveText = /*lang*/ 19;
constexpr int ClearText = /*lang*/ 17;

QPushButton* NewButton(QWidget* parent, const char* name, int text)
{
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTag(button, -text);
  // Nothing to open, save or clear: there is no picture to keep.
  button->setEnabled(false);
  return button;
}
}  // namespace

TfrmRVTableBack::TfrmRVTableBack(QWidget* owner) : TParentModalForm(owner)
{
  setObjectName("frmRVTableBack");
  SetTag(this, -CaptionText);
  rg = new QGroupBox(this);
  rg->setObjectName("rg");
  SetTag(rg, -StyleText);
  auto* styles = new QVBoxLayout(rg);
  for (int style = 0; style < 4; ++style)
  {
    // The captions are parts of one language text picked by index, so their order has to match
    // StyleRB.
    StyleRB[style] = new QRadioButton(GetLangSubStr(StylesText, style), rg);
    StyleRB[style]->setEnabled(style == 0);
    styles->addWidget(StyleRB[style]);
  }
  StyleRB[0]->setChecked(true);
  gbBack = new QGroupBox(this);
  gbBack->setObjectName("gbBack");
  SetTag(gbBack, -CaptionText);
  btnOpen = NewButton(gbBack, "btnOpen", OpenText);
  btnSave = NewButton(gbBack, "btnSave", SaveText);
  btnClear = NewButton(gbBack, "btnClear", ClearText);
  panImg = new QFrame(gbBack);
  panImg->setObjectName("panImg");
  panImg->setFrameShape(QFrame::StyledPanel);
  panImg->setMinimumSize(SPix(this, 120), SPix(this, 90));
  auto* grid = new QGridLayout(gbBack);
  grid->addWidget(btnOpen, 0, 0);
  grid->addWidget(btnSave, 1, 0);
  grid->addWidget(btnClear, 2, 0);
  // The panel spans four rows, the buttons fill three. The empty fourth row takes the spare height
  // and keeps the buttons at the top.
  grid->addWidget(panImg, 0, 1, 4, 1);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  DialogLayout::AddOKCancel(this, OKBtn, CancelBtn);
  auto* row = new QHBoxLayout;
  row->addWidget(rg);
  row->addWidget(gbBack, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addLayout(DialogLayout::ButtonRow({OKBtn, CancelBtn}));
  SetLangStr(this);
}

void TfrmRVTableBack::Init(const QColor& color)
{
  // Without a colour the preview is the page's own background.
  QPalette palette = panImg->palette();
  // Only the Window role is changed, so Base is still there for a later call without a colour.
  palette.setColor(QPalette::Window, color.isValid() ? color : palette.color(QPalette::Base));
  panImg->setPalette(palette);
  // Without this the panel wouldn't paint its Window colour and the form would show through.
  panImg->setAutoFillBackground(true);
}

