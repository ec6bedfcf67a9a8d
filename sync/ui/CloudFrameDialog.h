#pragma once

#include <QPoint>
#include <QPushButton>

#include "foundation/ui/ParentModalForm.h"

class QLabel;
class TEdit;

// The name of the maker's cloud service, the title of its dialogs.
QString CloudServiceName();
// A text box of the cloud dialogs: inner margins of 8 pixels left and right.
TEdit* NewCloudEdit(QWidget* parent, const char* name);

// A button the cloud dialogs paint themselves: a filled rectangle with slightly rounded corners
// in the colours of its style and of the mouse over it; a secondary button is an outline around
// the window colour. The caption stands centred on one line, the focus rectangle 5 pixels in.
class TCloudButton : public QPushButton
{
  Q_OBJECT

public:
  TCloudButton(QWidget* parent, const char* name, int text, bool secondary);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool FSecondary;
};

// A window without the window manager's frame: its own title strip carries the title, a close
// button and, when asked, a minimise button; pressing the left mouse button on the strip drags
// the window.
class TCloudFrameDialog : public TParentModalForm
{
  Q_OBJECT

public:
  TCloudFrameDialog(QWidget* owner, bool minimiseButton);

  void SetTitle(const QString& title);
  // The height of the title strip: the content starts below it.
  int StripHeight() const;

  QPushButton* CloseBtn;
  QPushButton* MinimizeBtn = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* FStrip;
  QLabel* FTitleLab;
  QPoint FDragOffset;
  bool FDragging = false;
};
