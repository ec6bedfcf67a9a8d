#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "foundation/core/ItemType.h"

// What a write did to a stored item (TNotifier::ItemChanged).
enum TItemChange : uint8_t
{
  icAdded,        // its first row was written
  icChanged,      // its row, its tags, its access, its members or its attachments were written
  icDeleted,      // its row was removed
  icRestored,     // it came back from the trash
};

// The process-wide notifier: news that parts of the program send each other without knowing
// who listens, as typed signals. Connect with Qt::QueuedConnection where a receiver must not
// run inside the sender's call. It lives on the main thread and its signals are raised there.
class TNotifier : public QObject
{
  Q_OBJECT

signals:
  // The user dictionary, the ignore list or the change-all list changed: every open editor
  // checks its spelling again.
  void SpellDictChanged();

  // A write of a stored item reached its vault: raised once the writing transaction committed,
  // queued on the main thread whichever thread wrote, in the order of the writes. Vault is the
  // vault's name as its connections open it (a view compares it with its own and ignores other
  // vaults); ID 0 means some items of ItemType changed and which ones is not known (a statement
  // that removed many rows): a view of that kind reads its items again.
  void ItemChanged(const QString& Vault, int64_t ID, TItemType ItemType, TItemChange Change);
  // The writes handed over together have all been told (ItemChanged each): a view that
  // collected them merges now, once, ahead of whatever else waits in the main loop (the paint
  // of the window that an editor's closing uncovers, say).
  void ItemChangesTold();

  // The messages of a mail folder changed (a new one was stored): views of the folder and open
  // message windows read them again.
  void MailFolderChanged(int32_t idFolder);
  // The folder tree of a mail account changed (a server's folders were taken in): views of the
  // account's folders read them again.
  void MailFolderTreeChanged(int32_t idAccount);
  // A stored message changed (its flags, tags, body or subject): its open window reads it
  // again.
  void MailMessageChanged(int64_t idMessage);
  // The new mail not yet seen changed: whoever shows it asks the tracker for its tray count
  // and the folder to open (TNewMail).
  void NewMailChanged();
};

TNotifier& Notifier();
