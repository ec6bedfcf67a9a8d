#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <memory>

class TAttachment;
class TDB;

// An opened stored attachment: its bytes are written to a copy that only this user can read
// (a file of mode 0600 in a folder of its own, mode 0700, inside the private temporary folder),
// the copy is handed to the desktop's program, and every save of the copy brings the question
// whether to store it back into the attachment. The desktop hands back no process to wait for,
// so the copy is watched until the vault's worker threads stop (the vault closes), and then
// deleted. The watching runs on the main thread's event loop: the file-system watcher wakes it,
// and the questions and the store need the main connection anyway.
class TFileRunThread : public QObject
{
  Q_OBJECT

public:
  // Writes the copy, launches it and starts watching. readOnly: changes are never offered for
  // storing. Raises Exception when the copy cannot be written.
  static TFileRunThread* Open(TAttachment& attachment, bool readOnly);
  // The vault closes: a copy changed since the last look is offered for storing once more,
  // then every watcher ends and the copies are deleted.
  static void DoneAttachments();
  // The worker threads stop and start again: the watchers hold their questions meanwhile.
  static void PauseAttachments();
  static void ResumeAttachments();
  static int RunningCount();

  ~TFileRunThread() override;

  const QString& FileName() const { return FFileName; }
  int64_t AttachmentID() const { return FidAttachment; }
  // Looks at the copy: when it changed since the last look, asks whether to store it. Nothing
  // while the watchers are paused.
  void CheckChanged();
  // How long a change settles before the copy is looked at: programs write in several steps.
  static inline int SettleMs = 1000;

private:
  TFileRunThread(TDB& db, int64_t idAttachment, bool readOnly);
  void Watch();
  void StoreToDB();
  void ReadReference();

  TDB& FDB;
  int64_t FidAttachment;
  bool FReadOnly;
  QTemporaryDir FFolder;
  QString FFileName;
  QDateTime FWritten;
  qint64 FSize = -1;
  QFileSystemWatcher FWatcher;
  QTimer FSettle;
  bool FAsking = false;
};
