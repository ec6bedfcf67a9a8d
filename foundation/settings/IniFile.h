#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

ZELK_DECLARE_EXCEPTION(EIniFileError, Exception)

// An INI file held in memory: the settings file and the language files.
//
// Section and key names compare without regard to case. Names and values are trimmed
// when read, and a value enclosed in double quotes loses them: a value that begins or ends
// with white space, or is itself enclosed in double quotes, is written quoted, so it reads
// back as written. Line breaks and NULs in a value become blanks. Every line the program
// does not change — comments, blank lines, unknown sections and keys, even bytes that are
// not valid UTF-8 — is written back exactly as it was read, with its own line ending, so a
// file is byte for byte stable from its first save on; changed lines keep their ending and
// new lines take the file's (that of its first line). Changed and new lines are UTF-8. The
// file is written with the UTF-8 signature EF BB BF and replaced atomically, so a crash or
// a full disk leaves the previous file in place.
class TIniFile
{
public:
  // Files above this size are refused: a settings or language file is a few hundred
  // kilobytes at most, and a larger one is not ours.
  static constexpr int64_t MaxFileSize = 32 * 1024 * 1024;

  TIniFile() = default;
  // Reads the file; a missing file gives an empty object. Throws EIniFileError when
  // the file exists but cannot be read or is too large.
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& fileName) { FFileName = fileName; }

  void LoadFromBytes(const QByteArray& bytes);
  QByteArray ToBytes() const;  // the whole content, signature first
  // Writes ToBytes() to FileName() through a temporary file and a rename; the file is
  // readable by its owner only. Throws EIniFileError on failure.
  void UpdateFile() const;

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
  void WriteString(const QString& section, const QString& key, const QString& value);
  // Decimal, or hexadecimal with "$" or "0x"; the default when missing or not a number.
  int32_t ReadInteger(const QString& section, const QString& key, int32_t defaultValue) const;
  void WriteInteger(const QString& section, const QString& key, int32_t value);
  int64_t ReadInt64(const QString& section, const QString& key, int64_t defaultValue) const;
  void WriteInt64(const QString& section, const QString& key, int64_t value);
  // Any non-zero number is true; written as "1" or "0".
  bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
  void WriteBool(const QString& section, const QString& key, bool value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;  // key names in file order
  std::vector<std::pair<QString, QString>> ReadSectionValues(const QString& section) const;
  // The section disappears; when it is written again it returns to its old place.
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

private:
  struct TLine
  {
    QByteArray Raw;     // the bytes of the line without its ending
    QByteArray Ending;  // "\n" or "\r\n" as read; empty for a new line or the file's last
    QString Key;        // trimmed key name; empty for comments, blank and other lines
    QString Value;      // trimmed value without its enclosing quotes
    bool IsEntry = false;
  };
  struct TSection
  {
    QString Name;
    QByteArray RawHeader;  // as read; empty for a section made by the program
    QByteArray HeaderEnding;
    bool Present = true;   // false after EraseSection
    std::vector<TLine> Lines;
    QHash<QString, int> KeyIndex;  // folded key → first line of that key
    void Reindex();
  };

  const TSection* FindSection(const QString& section) const;
  TSection* FindSection(const QString& section);
  TSection& ProvideSection(const QString& section);
  static const TLine* FindEntry(const TSection& section, const QString& key);
  static TLine* FindEntry(TSection& section, const QString& key);
  static QString Fold(const QString& name) { return name.trimmed().toCaseFolded(); }
  void ReindexSections();

  QString FFileName;
  std::vector<TSection> FSections = std::vector<TSection>(1);  // [0]: the lines before the first header
  QHash<QString, int> FSectionIndex;  // folded name → first section of that name
  QByteArray FLineBreak = "\n";
};
