#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>

class TAttachmentList;
class TAttachmentView;
class TDB;
class QEvent;
class QObject;
class QWidget;
class TZELKItem;

// What an attachment frame shows and may change: an item by id, whose attachments the frame
// reads into a list of its own and writes at once; or an item in memory, whose own list the
// frame changes and the host stores with the item when it is not stored yet. Id -1 is a list
// of file paths only, with nothing to store. Both attachment frames hold one, with the seams of
// their dialogs and the host's notice of changes it stores.
class TAttachmentBinding
{
public:
  // The list shown: the bound item's, or the frame's own; null before a bind.
  TAttachmentList* BoundAttachments() const;
  // Changes are written at once (else the host stores them with its item).
  bool StoreInDB() const { return FStoreInDB; }
  int64_t ParentID() const { return FidParent; }

  // Seams of the dialogs; the program's defaults show the usual ones. OnAskAddMode answers
  // false on Cancel, else sets mode to amAttach or amLink.
  std::function<QStringList(QWidget* owner)> OnChooseFiles;
  std::function<QString(QWidget* owner, const QString& suggested)> OnChooseSaveName;
  std::function<bool(QWidget* owner, int& mode)> OnAskAddMode;
  // Changes that are not written at once (the host's item is not stored yet); a delete calls
  // OnDelete when set (also when the delete was written at once), else OnDataChange.
  std::function<void()> OnDataChange;
  std::function<void()> OnDelete;
  // The list was shown anew: after files were added or removed by any way, or it was read.
  std::function<void()> OnListShown;

protected:
  TAttachmentBinding();
  virtual ~TAttachmentBinding();

  // The frames' two Loads: bind, read the view of the vault the binding names, prepare the
  // frame, read the bound attachments and show them.
  void LoadByID(TDB& db, int64_t idParent, bool readOnly, bool disableAdd);
  void LoadByItem(TZELKItem& parent, bool readOnly, bool disableAdd);
  // What the frame does between those steps: the view was made anew for another vault; the
  // frame readies itself for the bound item (sort, fonts, commands); it shows the bound list.
  virtual void ViewMadeAnew() {}
  virtual void PrepareBound() = 0;
  virtual void ShowBound() = 0;

  void BindID(TDB& db, int64_t idParent, bool readOnly, bool disableAdd);
  void BindItem(TZELKItem& parent, bool readOnly, bool disableAdd);
  // Reads the bound attachments without their bytes: the own list anew (empty for no item or
  // the list of file paths), an item's list when it is empty and the item stored.
  void LoadBound();
  // Forgets the item and the own list.
  void Unbind();
  // The view of the vault's attachment columns; true when it was made anew for db.
  bool UseView(TDB& db);
  // Files may be added: bound to an item, writable, adding not disabled.
  bool MayAdd() const { return !FReadOnly && !FDisableAdd && FidParent != 0; }
  // Files were added: the host hears of it when it stores them with its item.
  void FilesAdded();
  // Stamps the bound item's last change: in memory, or its row when changes are written at once.
  void UpdateParentLastChanged();
  // The attachments of idParent changed behind the frame's back (a watched copy was stored
  // back): true when they are the bound ones and were read again.
  bool ReloadBound(qint64 idParent);
  // Attachments were stored elsewhere: a frame bound to a stored item compares its list with
  // the vault on a worker, which tells Wnd when it found a change.
  void RefreshBound(QObject* wnd);
  // The worker's event: its result merged into the bound list (attachments with changes not
  // stored yet keep them) and shown when it changed it. True when it was the worker's event.
  bool RefreshEvent(const QEvent& event);
  void CancelRefresh();

  TDB* FDB = nullptr;
  int64_t FidParent = 0;
  TZELKItem* FParent = nullptr;
  std::unique_ptr<TAttachmentList> FAttachments;
  std::unique_ptr<TAttachmentView> FView;
  bool FStoreInDB = false;
  bool FReadOnly = true;
  bool FDisableAdd = false;
  // The list a comparison was started for.
  const void* FRefreshed = nullptr;
};
