#pragma once

#include "FirebirdTools.h"
#include "MachineLock.h"
#include "ServerSuite.h"

#include <QString>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

// The Firebird server of the server tests (Debian's firebird3.0-server): started on 127.0.0.1
// port 3050 for the test and stopped at the end, unless it was running already. It runs as the
// user "firebird", so the files it serves must belong to that user (PrepareForServer). While a
// server object lives, no test of another run on the machine uses the server.
namespace ZelkTest
{
class TFirebirdServer
{
public:
  // Made at random when a test process starts the server, and read by a process that finds it
  // started by another of the run (from a file in the shared temporary folder, readable by its
  // owner alone): the machine's server never gets a password anyone could know. Set once a
  // server was constructed.
  static QString SYSDBAPassword;

  // Throws when the server cannot be started or does not listen within 30 seconds.
  TFirebirdServer();
  ~TFirebirdServer();
  TFirebirdServer(const TFirebirdServer&) = delete;
  TFirebirdServer& operator=(const TFirebirdServer&) = delete;

  // Hands a folder and its files to the server's user; returns "localhost:<file>" for a file.
  static QString PrepareForServer(const QString& Folder, const QString& File);

private:
  // Returns once the administrator logs in; throws after 30 seconds.
  void WaitUntilServing();
  // Stops the server and waits until its processes have ended.
  void Stop();

  TMachineLock FLock;
  bool FStarted = false;
};

// Runs statements on a vault the server serves ("localhost:<file>") as SYSDBA, as another
// process of the user would, and commits them.
TToolRun IsqlAsSYSDBA(const QString& Database, const QString& Statements);

// One Firebird server for all tests of a suite.
class TFirebirdServerSuite : public TServerSuite<TFirebirdServer>
{
};
}
