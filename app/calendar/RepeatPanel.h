#pragma once

#include "foundation/core/LangTexts.h"
#include "foundation/ui/LangControls.h"
#include "foundation/ui/Scaling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The repeat panel both the event and the to-do editor show under their dates: the common shapes
// of a rule in place (every N days, weeks, months or years), how the series ends, and a button
// for the others.
namespace RepeatPanel
{
constexpr int RepeatTypesText = /*lang*/ 872;
constexpr int EndKindsText = /*lang*/ 966;
// The largest interval and count the fields take, and the count a new series ends after.
constexpr int MaxInterval = 250;
constexpr int DefaultCount = 10;

// Makes the panel's fields on the editor (its members of the same names, `DateEdit` the end
// date's kind) and lays them out at the end of `pane`; the editor connects them.
template <class DateEdit, class Editor>
void Build(Editor* editor, QVBoxLayout* pane)
{
  constexpr int RepeatText = /*lang*/ 893;
  constexpr int EndsText = /*lang*/ 965;
  constexpr int OccurrencesText = /*lang*/ 1819;
  QWidget* pan = editor->RepeatPan = new QWidget;
  pan->setObjectName("RepeatPan");
  auto* grid = new QGridLayout(pan);
  grid->setContentsMargins(0, SPix(editor, 6), 0, 0);
  editor->RepeatCB = NewLangCheckBox(pan, "RepeatCB", RepeatText);
  editor->RepeatEd = new QSpinBox(pan);
  editor->RepeatEd->setObjectName("RepeatEd");
  editor->RepeatEd->setRange(1, MaxInterval);
  editor->RepeatTypeCB = new QComboBox(pan);
  editor->RepeatTypeCB->setObjectName("RepeatTypeCB");
  QPushButton* advanced = editor->RepeatAdvBtn = new QPushButton(pan);
  advanced->setObjectName("RepeatAdvBtn");
  advanced->setText(QStringLiteral("..."));
  advanced->setFixedWidth(advanced->fontMetrics().horizontalAdvance(QStringLiteral("...")) + SPix(editor, 16));
  // Enter on the focused button opens the rule dialog.
  advanced->setAutoDefault(true);
  editor->NeverOnAfterCB = new QComboBox(pan);
  editor->NeverOnAfterCB->setObjectName("NeverOnAfterCB");
  editor->ExpiresDTP = new DateEdit(pan);
  editor->ExpiresDTP->setObjectName("ExpiresDTP");
  editor->OccurEd = new QSpinBox(pan);
  editor->OccurEd->setObjectName("OccurEd");
  editor->OccurEd->setRange(1, MaxInterval);
  editor->OccurEd->setValue(DefaultCount);
  editor->OccurLbl = new QLabel(pan);
  SetTag(editor->OccurLbl, -OccurrencesText);
  grid->addWidget(editor->RepeatCB, 0, 0);
  grid->addWidget(editor->RepeatEd, 0, 1);
  grid->addWidget(editor->RepeatTypeCB, 0, 2);
  grid->addWidget(advanced, 0, 3);
  grid->addWidget(NewLangLabel(pan, EndsText, editor->NeverOnAfterCB), 1, 0);
  grid->addWidget(editor->NeverOnAfterCB, 1, 1, 1, 2);
  auto* ends = new QHBoxLayout;
  ends->addWidget(editor->ExpiresDTP);
  ends->addWidget(editor->OccurEd);
  ends->addWidget(editor->OccurLbl);
  ends->addStretch();
  grid->addLayout(ends, 2, 1, 1, 3);
  grid->setColumnStretch(2, 1);
  pane->addWidget(pan);
}
}  // namespace RepeatPanel
