#include <gtest/gtest.h>

#include <argon2.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/core/StatusDisplay.h"
#include "foundation/crypto/MasterKey.h"
#include "platform/core/Exception.h"

using namespace MasterKey;

namespace
{
TParams SmallParams(const QByteArray& Salt = QByteArray(SaltSize, 's'))
{
  return {{64, 2, 1}, Salt};
}
}

TEST(MasterKeyTest, ParamsTextRoundTripsAndRefusesWhatItCannotRun)
{
  const TParams Params{{65536, 3, 1}, QByteArray::fromHex("000102030405060708090a0b0c0d0e0f")};
  EXPECT_EQ(Params.ToText().toStdString(), "$argon2id$v=19$m=65536,t=3,p=1$AAECAwQFBgcICQoLDA0ODw");
  const std::optional<TParams> Back = TParams::FromText(Params.ToText());
  ASSERT_TRUE(Back);
  EXPECT_EQ(Back->Cost, Params.Cost);
  EXPECT_EQ(Back->Salt, Params.Salt);

  const QString Salt = "AAECAwQFBgcICQoLDA0ODw";
  struct Case
  {
    QString Text;
    bool Valid;
    bool TooCostly;
  };
  const Case Cases[] = {
    {"$argon2id$v=19$m=65536,t=20,p=16$" + Salt, true, false},    // the most passes an open runs
    {"$argon2id$v=19$m=1048576,t=2,p=1$" + Salt, true, false},    // the most memory, twice
    {"$argon2id$v=19$m=1048577,t=1,p=1$" + Salt, false, true},    // more than 1 GiB
    {"$argon2id$v=19$m=1048576,t=3,p=1$" + Salt, false, true},    // 3 GiB of passes
    {"$argon2id$v=19$m=4194304,t=64,p=16$" + Salt, false, true},  // 13 s and 4 GB on a received vault
    {"$argon2id$v=19$m=65536,t=21,p=1$" + Salt, false, true},     // an open that runs for ages
    {"$argon2id$v=19$m=65536,t=1,p=17$" + Salt, false, true},
    {"$argon2id$v=19$m=99999999999,t=1,p=1$" + Salt, false, false},  // more digits than the form has
    {"$argon2id$v=19$m=65536,t=0,p=1$" + Salt, false, false},
    {"$argon2id$v=19$m=7,t=1,p=1$" + Salt, false, false},  // below Argon2's least memory
    {"$argon2id$v=19$m=65536,t=1,p=1$AAECAwQFBgcICQoLDA0O", false, false},  // a salt of 15 bytes
    {"$argon2id$v=19$m=65536,t=1,p=1$AAEC*wQFBgcICQoLDA0ODw", false, false},
    {"$argon2i$v=19$m=65536,t=1,p=1$" + Salt, false, false},  // another form: a newer program's
    {"$argon2id$v=16$m=65536,t=1,p=1$" + Salt, false, false},
    {" $argon2id$v=19$m=65536,t=1,p=1$" + Salt, false, false},
    {"", false, false},
  };
  for (const Case& C : Cases)
  {
    bool TooCostly = !C.TooCostly;
    EXPECT_EQ(TParams::FromText(C.Text, &TooCostly).has_value(), C.Valid) << C.Text.toStdString();
    EXPECT_EQ(TooCostly, C.TooCostly) << C.Text.toStdString();
  }
}

TEST(MasterKeyTest, TheCalibrationNeverMakesACostAnOpenRefuses)
{
  // However quick the machine, the passes stop at the caps.
  for (const uint32_t Memory : {uint32_t(8), DefaultMemoryKiB})
  {
    const TCost Cost = Calibrate(1000.0, Memory);
    EXPECT_TRUE(Cost.Affordable()) << Memory << " " << Cost.Iterations;
    EXPECT_EQ(Cost.Iterations, MaxIterations);
  }
}

TEST(MasterKeyTest, NewParamsHaveAFreshSaltEachTime)
{
  const TParams A = TParams::New({65536, 3, 1});
  const TParams B = TParams::New({65536, 3, 1});
  EXPECT_EQ(A.Salt.size(), SaltSize);
  EXPECT_NE(A.Salt, B.Salt);
  EXPECT_EQ(A.Cost, (TCost{65536, 3, 1}));
}

// The key and the check value are the two parts of one standard Argon2id output over the
// password's UTF-8 bytes: another Argon2id implementation given the stored parameters finds both.
TEST(MasterKeyTest, KeyAndCheckAreTheTwoPartsOfOneArgon2idOutput)
{
  const QString Password = QString::fromUtf8("correct horse é");
  const TParams Params = SmallParams();
  uint8_t Expected[KeySize + 8];
  const QByteArray Utf8 = Password.toUtf8();
  ASSERT_EQ(argon2id_hash_raw(Params.Cost.Iterations, Params.Cost.MemoryKiB, Params.Cost.Lanes, Utf8.constData(),
                              size_t(Utf8.size()), Params.Salt.constData(), size_t(Params.Salt.size()), Expected,
                              sizeof Expected),
            ARGON2_OK);
  const TKey Key = Derive(Password, Params);
  EXPECT_EQ(Key.Key, QByteArray(reinterpret_cast<const char*>(Expected), KeySize));
  int64_t Check = 0;
  std::memcpy(&Check, Expected + KeySize, 8);  // little-endian, as the machine is
  EXPECT_EQ(Key.Check, Check);
}

TEST(MasterKeyTest, EveryInputChangesBothParts)
{
  const TKey Base = Derive("pw", SmallParams());
  const TKey Again = Derive("pw", SmallParams());
  EXPECT_EQ(Base.Key, Again.Key);
  EXPECT_EQ(Base.Check, Again.Check);
  const TKey Others[] = {
    Derive("pW", SmallParams()),
    Derive("pw", SmallParams(QByteArray(SaltSize, 't'))),
    Derive("pw", {{128, 2, 1}, QByteArray(SaltSize, 's')}),
    Derive("pw", {{64, 3, 1}, QByteArray(SaltSize, 's')}),
    Derive("pw", {{64, 2, 2}, QByteArray(SaltSize, 's')}),
  };
  for (const TKey& Other : Others)
  {
    EXPECT_NE(Other.Key, Base.Key);
    EXPECT_NE(Other.Check, Base.Check);
    EXPECT_NE(Other.Check, 0);
  }
}

TEST(MasterKeyTest, CalibrationKeepsTheMemoryAndFindsAtLeastOnePass)
{
  const TCost Cost = Calibrate(0.01, 1024);
  EXPECT_EQ(Cost.MemoryKiB, 1024u);
  EXPECT_EQ(Cost.Lanes, 1u);
  EXPECT_GE(Cost.Iterations, 1u);
  EXPECT_LE(Cost.Iterations, 64u);
}

TEST(MasterKeyTest, WipeTextClearsTheTextButNotAnotherHoldersCopy)
{
  QString Password = "secret";
  const QString Shared = Password;
  MasterKey::WipeText(Password);
  EXPECT_TRUE(Password.isEmpty());
  EXPECT_EQ(Shared, "secret");
}

// The derivation the windows wait for runs on a thread of its own: the calling thread pulses its
// status display meanwhile, and the key is the one the derivation itself gives.
TEST(MasterKeyTest, ServedDerivationLeavesTheCallerFreeAndGivesTheSameKey)
{
  struct TPulses : IStatusDisplay
  {
    TPulses() { SetStatusDisplay(this); }
    ~TPulses() override { SetStatusDisplay(nullptr); }
    void Pulse() override { Count += std::this_thread::get_id() == Caller; }
    void NextStep() override {}
    void Progress(int, int) override {}
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Count{0};
  } Pulses;
  // Some tens of milliseconds of work on any machine, several pulses' time.
  const TParams Params{{32 * 1024, 3, 1}, QByteArray(SaltSize, 'p')};
  const TKey Served = DeriveServed("correct horse", Params);
  EXPECT_GT(Pulses.Count, 0) << "the derivation held the calling thread";
  const TKey Direct = Derive("correct horse", Params);
  EXPECT_EQ(Served.Key, Direct.Key);
  EXPECT_EQ(Served.Check, Direct.Check);
}
