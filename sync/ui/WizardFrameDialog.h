#pragma once

#include "sync/ui/CloudFrameDialog.h"

class QCheckBox;
class QLayout;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

// What the sync wizard and the cloud wizard share: their pages on a stack, Back, Cancel and
// Next (Finish on the last page) under them, the page builders and the schedule boxes of a
// profile. The wizard puts its pages and what stands beside them (a step list, a picture) into
// the window with ArrangeWizard, after its pages are made.
class TWizardFrameDialog : public TCloudFrameDialog
{
  Q_OBJECT

public:
  explicit TWizardFrameDialog(QWidget* owner);

  QStackedWidget* Pages;
  // Made by AddSchedule on the wizard's schedule page.
  QCheckBox* OnStartCB = nullptr;
  QCheckBox* OnExitCB = nullptr;
  QCheckBox* RunEveryCB = nullptr;
  QSpinBox* RunEveryUD = nullptr;
  // Made by ArrangeWizard.
  TCloudButton* PrevBtn = nullptr;
  TCloudButton* NextBtn = nullptr;
  TCloudButton* CancelBtn = nullptr;

  int PageIndex() const;
  virtual void NextBtnClick() = 0;
  virtual void PrevBtnClick() = 0;

protected:
  // On the first page the first field has the focus.
  void showEvent(QShowEvent* event) override;
  // A new last page, and its layout without margins.
  QWidget* NewPage(QVBoxLayout*& layout);
  // A labelled text box on a page.
  TEdit* AddField(QWidget* page, QVBoxLayout* layout, const char* name, int labelText);
  // The schedule, every box ticked: at start, at exit, every Minutes minutes. The run-every box
  // and its interval follow each other: an interval of 0 clears the box, clearing the box sets
  // 0, and ticking it again over 0 sets MinutesWhenTicked.
  void AddSchedule(QWidget* parent, QVBoxLayout* layout, int minutes, int minutesWhenTicked);
  // The window's layout: Content below the title strip, the buttons under it; the buttons call
  // NextBtnClick, PrevBtnClick and reject.
  void ArrangeWizard(QLayout* content);
  // Next reads Finish on the last page.
  void ShowNextOrFinish();

  // The field that has the focus when the wizard opens.
  QWidget* FFirstField = nullptr;
};
