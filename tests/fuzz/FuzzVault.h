#pragma once

#include <csignal>

#include "ModelTestVault.h"

namespace ZelkFuzz
{
// The tests' vault, one per process, for targets whose readers make items in the vault's lists.
inline ZelkTest::TModelTestVault& Vault()
{
  // libFuzzer's timer signal would interrupt the database engine's file locks, which it does
  // not try again: the calls it interrupts restart instead.
  struct sigaction alarm = {};
  sigaction(SIGALRM, nullptr, &alarm);
  alarm.sa_flags |= SA_RESTART;
  sigaction(SIGALRM, &alarm, nullptr);
  static ZelkTest::TModelTestVault vault;
  return vault;
}
}
