/*
 * Lists the conflicts of a cloud run in a three-column table, one row per conflict, with a Close
 * button below. ShowCloudConflicts creates the dialog over the main form and returns while it is
 * still open, so the constructor turns the conflicts into row texts at once and keeps no reference
 * to the vector. The table carries a child widget that repaints its frame on top, kept in place by
 * an event filter on the table.
 */
#include "sync/ui/CloudConflictsDialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/core/LangTexts.h"
#include "foundation/settings/LangStr.h"
#include "foundation/ui/DialogLayout.h"
#include "foundation/ui/Scaling.h"
#include "foundation/ui/MainForm.h"

namespace
{
constexpr int TitleText = /*lang*/ 4355;
constexpr int ColumnsText = /*lang*/ 4356;
constexpr int CloseText = /*lang*/ 41;
constexpr int PasswordsText = /*lang*/ 128;
constexpr int GroupsText = /*lang*/ 220;

// The list's frame drawn once more over the list's own rows and header. At fractional scales
// (125 %, 150 %) the style's line on the right and bottom edges falls on the device pixel that the
// rows and the header, painted after the frame, cover, and the list runs open into the dialog.
class TFrameOnTop : public QWidget
{
public:
  explicit TFrameOnTop(QFrame* Frame) : QWidget(Frame), FFrame(Frame)
  {
    // The overlay covers the whole list, so without this it would take the clicks, wheel turns and
    // hovers meant for the rows, the header and the scroll bars.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    Frame->installEventFilter(this);
    setGeometry(Frame->rect());
    raise();
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // A child added to the frame later is stacked above the overlay and would hide the line again,
    // so a new child raises the overlay just as a resize does. The event is only observed here,
    // never swallowed.
    if (Watched == FFrame && (Event->type() == QEvent::Resize || Event->type() == QEvent::ChildAdded))
    {
      setGeometry(FFrame->rect());
      raise();
    }
    return QWidget::eventFilter(Watched, Event);
  }
  void paintEvent(QPaintEvent*) override
  {
    QStyleOptionFrame Option;
    Option.initFrom(FFrame);
    Option.rect = rect();
    Option.frameShape = FFrame->frameShape();
    // A frame with a plain shadow also gets the raised state, as only Sunken is told apart.
    Option.state |= FFrame->frameShadow() == QFrame::Sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    // A styled panel takes its line width from the style, so the repainted line matches the one
    // the frame draws; the other shapes use the width set on the frame.
    Option.lineWidth = FFrame->frameShape() == QFrame::StyledPanel
                         ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, FFrame)
                         : FFrame->lineWidth();
    Option.midLineWidth = FFrame->midLineWidth();
    QPainter Painter(this);
    style()->drawControl(QStyle::CE_ShapedFrame, &Option, &Painter, FFrame);
  }

private:
  QFrame* FFrame;
};

// The kind as the user knows it: the merge's noun for the others.
QString KindText(const QString& Noun)
{
  if (Noun == QLatin1String("PassEntry"))
    return GetLangStr(PasswordsText);
  if (Noun == QLatin1String("PassGroup"))
    return GetLangStr(GroupsText);
  return Noun;
}
}

TCloudConflictsDialog::TCloudConflictsDialog(const QString& Profile, const std::vector<TCloudChange>& Conflicts,
                                             QWidget* owner)
  : QDialog(owner)
{
  setObjectName("CloudConflictsDialog");
  setWindowTitle(GetLangStr(TitleText).replace(QLatin1String("%s"), Profile));
  ConflictsVT = new QTreeWidget(this);
  ConflictsVT->setObjectName("ConflictsVT");
  ConflictsVT->setRootIsDecorated(false);
  ConflictsVT->setColumnCount(3);
  QStringList Captions;
  for (int I = 0; I < 3; ++I)
    Captions << GetLangSubStr(ColumnsText, I);
  ConflictsVT->setHeaderLabels(Captions);
  // The list owns the items from their construction, so the pointers are not kept.
  for (const TCloudChange& Conflict : Conflicts)
    new QTreeWidgetItem(ConflictsVT, {KindText(Conflict.Noun), Conflict.Title, Conflict.Detail});
  ConflictsVT->header()->setStretchLastSection(true);
  new TFrameOnTop(ConflictsVT);
  // Measured once the rows exist, so the widths fit the contents as well as the captions; the
  // third column takes the remaining width.
  for (int I = 0; I < 2; ++I)
    ConflictsVT->resizeColumnToContents(I);
  CloseBtn = new QPushButton(GetLangStr(CloseText), this);
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setDefault(true);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
  auto* Layout = new QVBoxLayout(this);
  const int Margin = DialogLayout::Margin();
  Layout->setContentsMargins(Margin, Margin, Margin, Margin);
  Layout->addWidget(ConflictsVT, 1);
  Layout->addSpacing(DialogLayout::Gap());
  Layout->addLayout(DialogLayout::ButtonRow({CloseBtn}));
  resize(SPix(this, 560), SPix(this, 320));
}

void ShowCloudConflicts(const QString& Profile, const std::vector<TCloudChange>& Conflicts)
{
  auto* Dialog = new TCloudConflictsDialog(Profile, Conflicts, ApplicationMainForm());
  // Nothing holds the pointer after this function, so the dialog must delete itself; accept, which
  // the Close button calls, honours this attribute too.
  Dialog->setAttribute(Qt::WA_DeleteOnClose);
  Dialog->show();
}
