#pragma once

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "ApacheDavServer.h"
#include "TestSupport.h"
#include "foundation/core/MainThreadCall.h"
#include "foundation/db/Database.h"
#include "model/items/ThreadParam.h"
#include "sync/cloud/OwnCloudSyncThread.h"

// The cloud runs of the benchmarks: a vault's profile (of its password entries unless told) on a
// folder of the benchmark's apache2 (TApacheDavServer) or an own-server front, and whole runs of
// it.

// Adds the profile of Kinds for the server at Url; its id.
inline int32_t AddCloudProfile(TDatabase& DB, const QString& Url, TItemTypes Kinds = ItemTypeBit(itPassEntry))
{
  TThreadParamList Profiles(DB);
  TThreadParam* Profile = Profiles.AddNew();
  Profile->SetSyncType(stOwnCloud);
  Profile->SetName("Cloud");
  Profile->SetURL(Url);
  Profile->SetLogin(ZelkTest::TApacheDavServer::User());
  Profile->SetPassword(ZelkTest::TApacheDavServer::Password());
  Profile->SetItemTypes(Kinds);
  Profiles.Store(false);
  return Profile->FidThreadParam;
}

// One whole run of the profile; its error text.
inline QString RunCloudProfile(TDatabase& DB, int32_t id)
{
  TOwnCloudSyncThread Thread(id, &DB, false);
  Thread.Start();
  MainThreadCall::WaitServingCalls(Thread.Ended(), 3600000);
  return Thread.Error();
}

// The fastest repetition beside the median: on a busy machine the least disturbed one.
inline double Fastest(const std::vector<double>& Times)
{
  return *std::min_element(Times.begin(), Times.end());
}

// The benchmarks' apache2, started once for the program.
inline ZelkTest::TApacheDavServer& BenchDavServer()
{
  static ZelkTest::TApacheDavServer Instance;
  return Instance;
}

// Its folder emptied.
inline void FreshCloud()
{
  const QString Path = BenchDavServer().Root();
  QDir(Path).removeRecursively();
  QDir().mkpath(Path);
  QFile::setPermissions(Path, QFile::Permissions(0x7777));
}

// Sends Files with curl to a fresh folder "curl/" of the server, the yardstick of a run's
// transfers: one connection per 500 files (curl's glob takes no more); empty, else curl's
// complaint.
inline QByteArray CurlSend(const QStringList& Files)
{
  const QString Path = BenchDavServer().Root() + "/curl";
  QDir(Path).removeRecursively();
  QDir().mkpath(Path);
  QFile::setPermissions(Path, QFile::Permissions(0x7777));
  for (qsizetype First = 0; First < Files.size(); First += 500)
  {
    QProcess Curl;
    Curl.start("curl", {"-sS", "-f", "-u", ZelkTest::TApacheDavServer::User() + ":" + ZelkTest::TApacheDavServer::Password(),
                        "-T", "{" + Files.mid(First, 500).join(',') + "}", BenchDavServer().DavUrl("curl/")});
    if (!Curl.waitForFinished(600000) || Curl.exitCode() != 0)
      return "curl failed: " + Curl.readAllStandardError();
  }
  return {};
}

// The yardstick loop: copies Files out of the server's folders (as they were before a run moves
// them) and times sending them with curl once per iteration, reported as "Counter" in MB/s.
inline void TimeCurlSending(benchmark::State& State, const QStringList& Files, qint64 Bytes, const char* Counter)
{
  ZelkTest::TempDir Copy;
  QStringList Local;
  for (const QString& File : Files)
  {
    Local << Copy.File(QString::number(Local.size()));
    QFile::copy(File, Local.last());
  }
  for (auto _ : State)
  {
    if (const QByteArray Failed = CurlSend(Local); !Failed.isEmpty())
      State.SkipWithError(Failed.constData());
  }
  State.counters[Counter] = benchmark::Counter(double(Bytes) / 1e6 * State.iterations(), benchmark::Counter::kIsRate);
}

// The bytes of the files of a folder of the server; with Files, their paths are added to it.
inline qint64 FolderBytes(const QString& Path, QStringList* Files = nullptr)
{
  qint64 Bytes = 0;
  for (const QFileInfo& File : QDir(Path).entryInfoList(QDir::Files))
  {
    Bytes += File.size();
    if (Files)
      *Files << File.absoluteFilePath();
  }
  return Bytes;
}
