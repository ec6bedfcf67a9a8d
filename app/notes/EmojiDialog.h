#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <vector>

class QThread;

// One picture of the emoji palette: its key (the archive entry's name without ".png", so the
// palette's order), drawn at the size it is inserted at and at twice that for dense screens.
struct TEmoji
{
  QString Key;
  QImage Picture;
  QImage Picture2x;
};

// The emoji palette's pictures, held for the whole run. They are read from the program's archive
// once, on a worker that only decodes pictures and hands them to the main thread; every note
// page waits for LoadResult before it offers the palette.
class TEmojiDialog : public QObject
{
  Q_OBJECT

public:
  // The program's archive, compiled in.
  static constexpr const char* ProgramArchive = ":/notes/emoji.zip";
  explicit TEmojiDialog(QString archive = ProgramArchive, QObject* parent = nullptr);
  // Waits for a load still running: it never waits for the main thread.
  ~TEmojiDialog() override;

  // The program-wide holder, made on the main thread at first use; a test may put another in
  // its place (nullptr brings the program's back).
  static TEmojiDialog& Instance();
  static void SetInstance(TEmojiDialog* holder);

  // Starts the worker unless the pictures are loaded or being loaded.
  void LoadEmoji();
  bool Loading() const { return FLoading; }
  // At least one picture was read.
  bool Loaded() const { return FLoaded; }
  const std::vector<TEmoji>& EmojiList() const { return FEmojiList; }
  // How many times a worker was started, for the run.
  int LoadsStarted() const { return FLoadsStarted; }

  // The pictures of an archive in the order of their keys: entries named "<order>_<code
  // point>.png", each with its "@2x.png" when the archive has one. Other entries, entries over
  // MaxEntryBytes and pictures that do not decode are left out. Throws EZipError when the bytes
  // are no zip archive.
  static std::vector<TEmoji> ReadEmojiArchive(const QByteArray& archive);
  static constexpr int64_t MaxEntryBytes = 1024 * 1024;

signals:
  // On the main thread when a load ended, whether it brought pictures or not.
  void LoadResult();

private:
  void LoadDone(std::vector<TEmoji> list);

  QString FArchive;
  std::vector<TEmoji> FEmojiList;
  bool FLoading = false;
  bool FLoaded = false;
  int FLoadsStarted = 0;
  QThread* FThread = nullptr;
};
