#pragma once

#include <QMap>
#include <QString>
#include <cstdint>
#include <vector>

// The values of an item as a sync last left it on both sides, kept as hashes in the text id of
// its sync record (the cloud kinds leave that column free): what a three-way merge compares each
// side with to tell which side changed which value. A value is a key and its text; a set (tags,
// members) gives a key per element. Only hashes are kept, so no secret reaches the record.
class TSyncFingerprint
{
public:
  using TValues = QMap<QString, QString>;

  TSyncFingerprint() = default;
  static TSyncFingerprint Of(const TValues& Values);
  // The form Text wrote; anything else (an empty column, a record of an older version) gives a
  // fingerprint that is not valid.
  static TSyncFingerprint FromText(const QString& Text);
  // At most MaxChars characters, none of them a comma: when the hashes of every key do not fit,
  // only the hash of the whole is kept (HasKeys is then false).
  QString Text(int MaxChars = 500) const;

  bool IsValid() const { return FValid; }
  // The hashes of the single keys are known, not only the one of the whole.
  bool HasKeys() const { return FValid && !FWholeOnly; }
  uint32_t Whole() const { return FWhole; }
  // The key held this value when the fingerprint was taken; Value null: the key was absent.
  // Only meaningful when HasKeys.
  bool Held(const QString& Key, const QString* Value) const;

  // A stable hash of a text (the same in every process and version), never 0.
  static uint32_t Hash(const QString& Text);

private:
  struct TPair
  {
    uint32_t Key;
    uint32_t Value;
  };
  std::vector<TPair> FPairs;  // sorted by key hash
  uint32_t FWhole = 0;
  bool FValid = false;
  bool FWholeOnly = false;
};
