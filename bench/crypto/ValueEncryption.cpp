#include "foundation/crypto/CryptoAlgorithm.h"

#include <benchmark/benchmark.h>

// The value encryption keys its cipher again before every value: InitKey, then encrypt
// (write) or decrypt (read) one 40-byte value. One iteration is 100,000 values each way.
static void BM_ValueEncryption(benchmark::State& state)
{
  const int alg = int(state.range(0));
  const QByteArray password = "Master Key 1";
  auto cipher = InitCryptoAlg(alg, password);
  QByteArray value(40, 'v');
  constexpr int Values = 100000;
  for (auto _ : state)
  {
    for (int i = 0; i < Values; ++i)
    {
      cipher->InitKey(password, cipher->Vector());
      cipher->EncodeBuffer(value.constData(), value.data(), size_t(value.size()));
      cipher->InitKey(password, cipher->Vector());
      cipher->DecodeBuffer(value.constData(), value.data(), size_t(value.size()));
    }
    benchmark::DoNotOptimize(value.data());
  }
  state.SetItemsProcessed(state.iterations() * Values);
  state.SetLabel(cipher->ClassName());
}
BENCHMARK(BM_ValueEncryption)->DenseRange(0, CryptoAlgorithmCount - 1)->Unit(benchmark::kMillisecond);

// Keying from scratch, what a new password or cipher choice costs once.
static void BM_CipherInitKeyFresh(benchmark::State& state)
{
  const int alg = int(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(InitCryptoAlg(alg, "Master Key 1"));
}
BENCHMARK(BM_CipherInitKeyFresh)->DenseRange(0, CryptoAlgorithmCount - 1)->Unit(benchmark::kMicrosecond);
