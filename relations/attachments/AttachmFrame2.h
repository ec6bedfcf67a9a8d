#pragma once

#include "controls/AttachmentsFrame.h"
#include "relations/attachments/AttachmentBinding.h"

#include <QFrame>
#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QScrollArea;
class QToolButton;
class TAttachmFrame2;
class TAttachment;
class TAttachmentDragDrop;
class TAttachmentList;
class TAttachmentView;
class TZELKItem;

// A bordered panel of the strip that takes the hover colour under the mouse: the add and save
// chips and the attachment chips.
class TStripPanel : public QFrame
{
  Q_OBJECT

public:
  TStripPanel(TAttachmFrame2& strip, QWidget* parent);
  void SetHover(bool hover);
  bool Hover() const { return FHover; }

signals:
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

  TAttachmFrame2& FStrip;

private:
  bool FHover = false;
};

// One attached file of the strip: its icon, its name shortened in the middle to the chip's
// width, its size when the strip holds its bytes, and a remove button when the strip may change.
// Its minimum width shows the name shortened to 80 pixels, its maximum the full name.
class TAttachmentChip : public TStripPanel
{
  Q_OBJECT

public:
  TAttachmentChip(TAttachmFrame2& strip, QWidget* parent, int index);

  // The attachment's position in the strip's list.
  int Index() const { return FIndex; }
  const QString& FullName() const { return FFullName; }

  QLabel* Icon = nullptr;
  QLabel* NameLab = nullptr;
  QLabel* SizeLab = nullptr;
  QToolButton* RemoveBtn = nullptr;

protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  friend class TAttachmFrame2;
  // Fits the name to the chip's width and keeps the remove button at the right edge.
  void ResizeFilePan();

  int FIndex;
  QString FFullName;
  // The chip's width besides its name.
  int FExtra = 0;
  // The width with the name shortened to 80 pixels.
  int FMinWidth = 0;
};

// The compact attachment frame of an item window: a band with an add chip and one chip per
// attached file, flowing into rows that each fill the band's width. A splitter under the band
// sets how many rows show (1 to 5, kept per module in [MainForm] AttRowsCount); more rows
// scroll. The band is hidden while it has no files (they come in through the host's commands)
// and while the module shows the list frame instead. Bound by id, changes are written to the
// vault at once; bound to an item not stored yet, they stay in the item's list for the host.
// Parent id -1 is a list of file paths only: files are linked, nothing is written.
class TAttachmFrame2 : public QWidget, public TAttachmentsFrame, public TAttachmentBinding
{
  Q_OBJECT

public:
  explicit TAttachmFrame2(QWidget* parent = nullptr);
  ~TAttachmFrame2() override;

  void Load(TDB& db, int64_t idParent, bool readOnly, bool disableAdd) override;
  // Shows and changes the item's own list, loaded from the vault when empty.
  void Load(TZELKItem& parent, bool readOnly, bool disableAdd);
  // Forgets the item and the own list; a later Load binds again.
  void Done();
  void AddFiles(const QStringList& files, int mode, bool focus) override;
  void AddBtnClick() override;
  bool ReadOnly() const override { return FReadOnly; }
  TAttachmentList* GetAttachments() const override;
  // The file names of every attachment in list order as comma text, which SplitStrictCommaText
  // reads back (a quick reply hands the detached list's files on so).
  QString GetAttachmentNames() const;
  // Rebuilds the chips from the list, sorted by the view.
  void UpdateAttachments() override;
  // An editor's strip stays in sight while empty, with its add chip, so that files can be added
  // to an item that has none yet; elsewhere an empty strip is hidden.
  void SetShowEmpty(bool value);
  void LanguageChanged() override;
  // Files dropped on the strip and on its window, and a chip's attachment dragged out as a file.
  TAttachmentDragDrop& DragDrop() const { return *FDragDrop; }

  // Places the chips in rows (see the class comment); shows the scroll bar when the rows do not
  // fit and places them again in the narrower band.
  void RealignFiles();
  // The height of a row of chips.
  int RowHeight() const;
  int RowCount() const { return FRowCount; }
  QList<TAttachmentChip*> Chips() const { return FChips; }
  // The splitter's snap: the band's height for the proposed one, in whole rows 1 to 5 (halves
  // to even), kept as the module's row count.
  int SplitterCanResize(int proposedHeight);

  // Commands on the attachment at index of the list.
  void OpenMIClick(int index);
  void SaveAsMIClick(int index);
  void DeleteExecute(int index);
  // Writes every file into a folder the user chooses (safe file names only).
  void SaveBtnClick();
  // Sorts by name (0), date (1) or size (2) from now on.
  void SortMIClick(int position);
  // Shows the list frame in place of the strip (its button is hidden: nothing offers it).
  void HideBtnClick();
  // The pop-up menu's items for a chip's attachment index, or for empty space (-1).
  void PrepareMenu(int index);
  void PanelMouseDown(TAttachmentChip* chip, const QPoint& globalPos);
  void FilesPanMouseDown(const QPoint& globalPos);
  QColor HoverColor() const;
  bool MenuPopped() const { return FMenuPopped; }

  // The folder dialog's seam (the others are the binding's): false on Cancel, else sets folder
  // (ending in "/").
  std::function<bool(QWidget* owner, QString& folder)> OnChooseFolder;

  // The id of the note tab a note's page shows, 0 elsewhere.
  int64_t NoteTabID = 0;
  // The note's page the strip belongs to, none elsewhere: it reads its tab again (its
  // TabsTCChange) after the strip removed or saved files, so that PDFs under the text follow.
  QWidget* RichEdFrame = nullptr;

  QScrollArea* FilesSB;
  QWidget* AllFilesPan;
  QWidget* FilesPan;
  TStripPanel* AddBtn;
  QWidget* AddIMG;
  QLabel* AttachFilesLab;
  TStripPanel* SaveBtn;
  QLabel* SaveLab;
  QToolButton* HideBtn;
  QWidget* Splitter;
  // The pop-up menu's items (the menu is made for each use).
  QAction* OpenMI;
  QAction* SaveAsMI;
  QAction* Add;
  QAction* DeleteMI;
  QAction* SortNameMI;
  QAction* SortDateMI;
  QAction* SortSizeMI;
  QAction* ShowPDFMI;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Enter opens the chip clicked last.
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Fonts, rows, the add chip and the drop targets for the bound item.
  void PrepareBound() override;
  void ShowBound() override;
  void AttachmentsChanged(qint64 idParent);
  void AddUpdate();
  // The chips of the list, sorted by the view; the strip hidden while there is nothing to show.
  void ShowChips();
  // The module of the parent item; -1 for none.
  int Module() const;
  bool Chosen() const;
  int VisibleRows() const;
  void SetRows(int rows);
  void LayOut(bool scrollBarShown);
  TAttachmentChip* NewChip(int index, TAttachment& attachment);
  void PopupAt(const QPoint& globalPos);
  void ReloadNoteTab();

  bool FDeleteNotConfirm = false;
  bool FMenuPopped = false;
  bool FShowEmpty = false;
  // The attachment index the menu's commands act on.
  int FMenuIndex = -1;
  // The chip clicked last, which Enter opens; -1 for none. Its stored attachment's id, so that
  // the chips made again for the same item (a refresh, another order) keep it.
  int FCurrentChip = -1;
  int64_t FCurrentAttachment = 0;
  int FRowCount = 1;
  QList<TAttachmentChip*> FChips;
  // The splitter drag: where it began and the band's height then.
  int FDragY = -1;
  int FDragHeight = 0;
  TAttachmentDragDrop* FDragDrop;
};

// name shortened in the middle (head, "...", tail, extension) until it fits maxWidth pixels in
// control's font; a base name of five characters or fewer is never shortened, nor the extension.
QString CompressFileName(const QString& name, const QWidget* control, int maxWidth);
// The width of text in the label's font.
int LabWidth(const QString& text, const QWidget* label);
