#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The plain texts of formatted values read from rows, made by worker threads while the window
// goes on: a vault's notes take about a second to parse at 50,000 entries, which on the main
// thread froze the first keystrokes after opening. Only texts cross threads; the values'
// owners take the made texts on their own thread (Made) and look whether they are still
// waited for (Waiting). The workers stop when it is destroyed.
class TPlainTextsAhead
{
public:
  // One formatted value: its owner (an identity, never reached through), its position among
  // the owner's values and its formatted text. An owner's values follow one another.
  struct TJob
  {
    const void* Owner = nullptr;
    int Field = 0;
    QString HTML;
    // Written by a worker before its piece is marked done.
    QString Plain;
  };

  // Starts Workers threads over Jobs, in pieces of Piece jobs; with none, no job is ever made
  // (the owners make their own texts).
  TPlainTextsAhead(std::vector<TJob> Jobs, int Workers, int Piece = 64);
  ~TPlainTextsAhead();
  TPlainTextsAhead(const TPlainTextsAhead&) = delete;
  TPlainTextsAhead& operator=(const TPlainTextsAhead&) = delete;

  // From job First on, the owner's job for Field when it was made of the very HTML given (the
  // same storage), else -1: a text set since is never answered for.
  int JobOf(int First, const void* Owner, int Field, const QString& HTML) const;
  // The plain text of a job, once made; null before.
  const QString* Made(int Job) const;
  // Every job is made (or the workers were stopped).
  bool Done() const { return FPiecesLeft.load(std::memory_order_acquire) == 0; }

private:
  void Work();

  std::vector<TJob> FJobs;
  const int FPiece;
  std::unique_ptr<std::atomic<bool>[]> FPieceDone;
  std::atomic<int> FNextPiece{0};
  std::atomic<int> FPiecesLeft;
  std::atomic<bool> FStop{false};
  std::vector<std::thread> FWorkers;
};
