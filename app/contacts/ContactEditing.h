#pragma once

#include "model/types/FieldValueOrder.h"
#include "relations/dialogs/FieldsGrid.h"

#include <QSize>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QSplitter;
class QHBoxLayout;
class QPushButton;
class QToolBar;
class QToolButton;
class TZELKPageControl;
class TZELKTabSheet;
class QWidget;
class QKeyEvent;
class TAttachmFilesFrame;
class TAttachmFrame2;
class TAttachment;
class TBaseFieldList;
class TContact;
class TContactField;
class TContactFieldList;
class TDB;
class TTagEditFrame;

// What the contact editor and the contact-group editor share: the item's values across a change
// of the field definitions, the question before a field is deleted, the status choices, the
// editors' own keys and the parts and addresses of the fields grid.

// Public, private and, when the default users make sense or the item is shared already, shared;
// on a server the access-rights entry too. Shows the item's status.
void FillStatusCombo(QComboBox& Combo, const TContact& Item);

// F7 checks the notes' spelling and says when it ran to its end; Ctrl+Enter stores. Whether the
// key was one of them.
bool EditorKey(QKeyEvent& Key, TTagEditFrame& Notes, const std::function<void()>& Store);

// The parts of an address block for the fields grid, named without the block's name, each with
// the value Value gives.
std::vector<TFieldsGrid::TPart> BlockParts(const TContactFieldList& Fields, const TContactField& Block,
                                           const std::function<QString(const TContactField&)>& Value);

// The e-mail addresses among the grid's values, lower-cased, sorted, each once, as a comma text.
QString GridEmails(const TFieldsGrid& Grid);

// Fills a row of the grid (Row -1: a new last row) with the field, an address block as one row
// of its parts; Value gives each field's value.
void SetGridField(TFieldsGrid& Grid, const TContactFieldList& Fields, const TContactField& Field, int Row,
                  const std::function<QString(const TContactField&)>& Value);

// The editor's designed size, shrunk where the screen is smaller (at a large scale the designed
// size can be taller than the screen, which would hide the buttons at the window's foot).
void ResizeWithinScreen(QWidget& Window, QSize Designed);

// The editor's buttons at its foot: Delete at the left; Save and new, OK (the default) and
// Cancel at the right.
struct TEditorButtons
{
  QPushButton* Delete;
  QPushButton* SaveAndNew;
  QPushButton* OK;
  QPushButton* Cancel;
};
QHBoxLayout* MakeEditorButtons(QWidget& Window, TEditorButtons& Buttons);

// The bar above an editor's pages, added to Into, that holds the buttons choosing them when the
// page control shows no tabs; and one such button, flat and checkable, named Name.
QHBoxLayout& MakePageButtonBar(QWidget& Window, QBoxLayout& Into);
QToolButton* MakePageButton(QHBoxLayout& Bar, const char* Name);

// An editor's tag tool bar on Page: the add-field and edit-field commands (their texts set by
// the language), and at its right the status and read-only boxes. A further command goes
// before the boxes through AddCommand.
struct TFieldsToolBar
{
  QToolBar* Bar;
  QAction* AddField;
  QAction* EditFields;
  QComboBox* Status;
  QCheckBox* ReadOnly;
  // The bar's width without its commands.
  int NaturalWidth;
  void AddCommand(QAction* Command) const;
};
TFieldsToolBar MakeFieldsToolBar(QWidget& Page, QObject& Owner, const char* EditFieldsName);

// The fields grid in its panel (Panel2), the upper side of a vertical splitter made on Page; the
// caller adds the lower side.
QSplitter* MakeGridSplitter(QWidget& Page, QWidget*& Panel2, TFieldsGrid*& Grid);
// Each button takes its page's caption (the frames put counts into them), is as wide as it at
// 12 pixels plus 20, shows the active page checked and in semibold, and hides with its page's
// tab.
struct TPageButton
{
  QToolButton* Button;
  TZELKTabSheet* Page;
};
void UpdatePageButtons(const TZELKPageControl& Pages, std::initializer_list<TPageButton> Buttons);

// Whether the add-field and edit-field commands of an editor's tool bar keep their texts: A is
// the bar's width, T its width without them, W their texts' widths and R the width the status
// and read-only boxes take (pixels of the screen; Scale its factor). Narrower, they show their
// images only.
bool FieldButtonsWithText(int A, int T, int W, int R, double Scale);
void FitFieldToolBar(QToolBar& Bar, int NaturalWidth, const QAction& Add, const QAction& Edit,
                     const QWidget& StatusPanel);

// An editor's attachments: their page in Pages with the list filling it, and the strip added at
// the foot of StripParent's layout, shown while empty so that files can be added to an item that
// has none. Changed runs for a change the editor stores with its item (the strip writes the files
// of a stored item at once); CaptionChanged runs once the page took the list's caption, which
// counts them.
struct TAttachmentFrames
{
  TZELKTabSheet* Page;
  TAttachmFilesFrame* List;
  TAttachmFrame2* Strip;
};
TAttachmentFrames MakeAttachmentFrames(TZELKPageControl& Pages, QWidget& StripParent,
                                       const std::function<void()>& Changed,
                                       const std::function<void()>& CaptionChanged);

// What an item's store changes on the item, kept before the editor's write transaction and given
// back when that transaction fails after the item was written: the next store then writes the
// item, its per-user row and its new attachments again instead of updating rows that were
// never committed.
struct TStoreState
{
  bool Stored;
  bool Modified;
  bool UserDataModified;
  std::vector<TAttachment*> Unwritten;
};
TStoreState KeepStoreState(TContact& Item);
void RestoreStoreState(TContact& Item, const TStoreState& State);
