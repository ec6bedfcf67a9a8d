#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>

struct TCloudRun;

// The SHA-256 sums of the index files this program wrote, kept in one more encrypted file of the
// cloud folder (older versions never read it), so that a file damaged on the server, cut, or
// changed by hand is told from one a vault wrote. A writer announces the sum before it writes
// the file, and each file keeps its last few sums, so a reader that meets the previous version
// or one of a run that raced and lost still finds its sum. Shared by the workers of one run.
class TCloudSums
{
public:
  inline static const QString FileName = QStringLiteral("IndexSums.csv");
  static constexpr int KeptSums = 8;

  explicit TCloudSums(TCloudRun& Run) : FRun(Run) {}

  // Raises the error of language text 4351 naming FileName when the manifest lists sums for the
  // file and Content (as read, decrypted) has none of them. An empty content is left to the
  // merge's own rules; a file the manifest does not name passes (no version of this program
  // wrote it yet).
  void Check(const QString& FileName, const QByteArray& Content);
  // Adds the sum of Content to the file's sums and writes the manifest, before the file itself
  // is written.
  void Announce(const QString& FileName, const QByteArray& Content);

  // The manifest's text: a row "File;Sums;" per file, the sums hexadecimal and blank-separated,
  // newest first.
  static QMap<QString, QStringList> Read(const QByteArray& Text);
  static QByteArray Write(const QMap<QString, QStringList>& Sums);
  static QString Sum(const QByteArray& Content);

private:
  // Reads the manifest once per run, again after a raced write and before a file is found not to
  // match (another vault may have written it since); one that cannot be read checks nothing and
  // is written anew.
  void Load();

  TCloudRun& FRun;
  std::mutex FLock;
  bool FLoaded = false;
  bool FReadable = false;
  QString FETag;
  QByteArray FStored;   // the manifest as read
  QMap<QString, QStringList> FSums;
  QMap<QString, QString> FAnnounced;  // this run's sums, applied again after a reload
};
