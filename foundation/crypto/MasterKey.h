#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The hardened master key of a vault. The legacy form keys the cipher with a hash of the
// password and stores an unsalted MD5 of it as the check value: anyone holding a copy of the
// file tests billions of guesses a second. A hardened vault runs the password (its UTF-8 bytes)
// through Argon2id with a random salt and a cost stored in the vault; one run gives both the
// key material of the cipher and the check value, so every guess costs the whole derivation,
// and neither can be computed from the password alone.
namespace MasterKey
{
constexpr int SaltSize = 16;
constexpr int KeySize = 32;
constexpr uint32_t DefaultMemoryKiB = 65536;
constexpr double DefaultSeconds = 0.5;
// The most one derivation may cost, as a vault's parameters ask it: what the calibration makes
// on a large machine, with room to spare. A vault asking more is refused before any derivation.
constexpr uint32_t MaxMemoryKiB = 1024u * 1024;             // 1 GiB
constexpr uint32_t MaxIterations = 20;
constexpr uint32_t MaxLanes = 16;
constexpr uint64_t MaxMemoryPassesKiB = 2ull * 1024 * 1024;  // memory times passes: 2 GiB

struct TCost
{
  uint32_t MemoryKiB = DefaultMemoryKiB;
  uint32_t Iterations = 1;
  uint32_t Lanes = 1;
  bool operator==(const TCost&) const = default;
  // Within the caps above.
  bool Affordable() const;
};

// What a hardened vault keeps beside its check value: the form, the cost and the salt, as the
// text "$argon2id$v=19$m=65536,t=3,p=1$" followed by the salt in base64 without padding.
struct TParams
{
  TCost Cost;
  QByteArray Salt;
  QString ToText() const;
  // The parameters of a text written by ToText; nullopt for any other text, and for a cost
  // beyond what this program runs (TCost::Affordable), so that a damaged or hostile vault cannot
  // make an open run for minutes and take gigabytes; TooCostly then tells the second case.
  static std::optional<TParams> FromText(const QString& Text, bool* TooCostly = nullptr);
  // A fresh salt from the operating system's random source.
  static TParams New(const TCost& Cost);
};

struct TKey
{
  TKey() = default;
  ~TKey();
  TKey(TKey&& Other) noexcept;
  TKey& operator=(TKey&& Other) noexcept;
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;

  QByteArray Key;     // KeySize bytes: what the cipher is keyed with in place of the password
  int64_t Check = 0;  // the vault's check value; never 0, which means "no master password"
};

// Runs the derivation; Argon2's working memory is left out of core dumps and wiped. Raises
// Exception when it cannot run (not enough memory).
TKey Derive(const QString& Password, const TParams& Params);
// The same on a thread of its own while the calling thread keeps its status display served
// (TServedWork): the derivation is pure computation of about half a second, which would
// otherwise freeze the window that waits for it.
TKey DeriveServed(const QString& Password, const TParams& Params);
// The passes that make one derivation with MemoryKiB last about Seconds on this machine.
TCost Calibrate(double Seconds = DefaultSeconds, uint32_t MemoryKiB = DefaultMemoryKiB);
// Overwrites a text's characters (its own copy) before it is let go.
void WipeText(QString& Text);
}
