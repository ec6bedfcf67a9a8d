#pragma once

#include "controls/AttachmentsFrame.h"
#include "relations/attachments/AttachmentBinding.h"

#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QListWidget;
class QListWidgetItem;
class QToolBar;
class QTreeWidget;
class TAttachment;
class TAttachmentDragDrop;
class TAttachmentList;
class TAttachmentView;
class TZELKItem;

// The attachment list of an item window: a tool bar (open, save as, add, delete, view mode) over
// the item's files as small icons, large icons or a details table. Stored files show their size; a link whose file is
// gone is drawn in red. Bound by id, changes are written to the vault at once; bound to an item
// that is not stored yet, they stay in the item's own list until the host stores the item.
// Files dropped on the frame or on its item window are added; the selected files drag out as
// files.
class TAttachmFilesFrame : public QWidget, public TAttachmentsFrame, public TAttachmentBinding
{
  Q_OBJECT

public:
  explicit TAttachmFilesFrame(QWidget* parent = nullptr);
  ~TAttachmFilesFrame() override;

  void Load(TDB& db, int64_t idParent, bool readOnly, bool disableAdd) override;
  // Shows and changes the item's own list, loaded from the vault when empty.
  void Load(TZELKItem& parent, bool readOnly, bool disableAdd);
  // Forgets the item and the own list; a later Load binds again.
  void Done();
  void AddFiles(const QStringList& files, int mode, bool focus) override;
  void AddBtnClick() override;
  bool ReadOnly() const override { return FReadOnly; }

  // The list shown: the bound item's, or the frame's own; null before a Load.
  TAttachmentList* GetAttachments() const override;
  void UpdateAttachments() override;
  void LanguageChanged() override;
  // The host page's caption: text 2304 and the count in parentheses when there are any.
  QString Caption() const;

  // Commands on the selected attachments.
  void OpenBtnClick();
  void SaveAsBtnClick();
  // Saves every attachment shown, in the order shown, each with its own save dialog; a failure
  // is shown and ends the run.
  void SaveAsAll();
  void DeleteBtnClick();
  // Shows the chip strip in place of the list for every window of the item's module.
  void HideBtnClick();
  QList<TAttachment*> Selected() const;
  // The attachments the list shows, in its order.
  QList<TAttachment*> Shown() const;
  void Select(const QList<TAttachment*>& attachments);
  void UpdateActions();
  // The pop-up menu of the list: the tool bar's commands.
  void PopupMenu(const QPoint& at);

  // The caption changed (the count of attachments).
  std::function<void(const QString& caption)> OnCaptionChange;
  // The id of the note tab a note window's page shows, 0 elsewhere, and that page: the menu's
  // PDF item shows a PDF on one of the note's tabs through it.
  int64_t NoteTabID = 0;
  QWidget* RichEdFrame = nullptr;
  // Files dropped on the frame and on its window, and attachments dragged out as files.
  TAttachmentDragDrop& DragDrop() const { return *FDragDrop; }

  QToolBar* TBXToolbar1;
  // The list and icon modes; the details mode (name, date, size, type).
  QListWidget* FilesLV;
  QTreeWidget* FilesVT;
  QAction* Open;
  QAction* SaveAs;
  QAction* ShowPDFMI;
  QAction* AddAttachm;
  QAction* Delete;
  QAction* ViewModeBtn;
  QAction* HideBtn;

protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Enables the frame, its commands and its drop targets for the bound item.
  void PrepareBound() override;
  void ViewMadeAnew() override;
  void ShowBound() override;
  void UpdateListItem(QListWidgetItem& item, TAttachment& attachment);
  void SaveEach(const QList<TAttachment*>& attachments);
  void ApplyViewMode();
  void AddDetailsRow(TAttachment& attachment);
  void AttachmentsChanged(qint64 idParent);

  bool FDeleteNotConfirm = false;
  bool FLoading = false;
  TAttachmentDragDrop* FDragDrop;
};
