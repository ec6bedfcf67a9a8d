#pragma once

#include <QString>
#include <vector>

class TDictionaries;

// The dictionaries that can be downloaded, and what the user chose for each while the options
// dialog is open.
class TDictTable
{
public:
  enum TState
  {
    dsNotInstalled,
    dsInstalled,
    dsRemove,    // installed, unchecked: removed when the changes are applied
    dsDownload,  // checked, not installed: downloaded when the changes are applied
  };
  struct TRow
  {
    QString Code;          // the language code whose name is shown
    QString FileName;      // the base name of the ".aff" and ".dic" files
    QString DownloadCode;  // the archive's name on the web site, without ".zip"
    TState State = dsNotInstalled;
  };

  TDictTable();

  int Count() const { return int(FRows.size()); }
  const TRow& Row(int index) const { return FRows[size_t(index)]; }
  // The row of the dictionary files of that base name (case-insensitive), -1 when none.
  int IndexOfFile(const QString& fileName) const;
  // The name the user reads: the language (and country) of the code, or the code itself when
  // it names no known language.
  QString DisplayName(int index) const;

  // Every row installed or not, as the installed list says.
  void ResetStates(const TDictionaries& installed);
  // The user checked or unchecked the row: a pending change is undone, else one is planned.
  void SetChecked(int index, bool checked);
  bool Checked(int index) const { return Row(index).State == dsInstalled || Row(index).State == dsDownload; }
  // Some row is to be removed or downloaded.
  bool HasChanges() const;

private:
  std::vector<TRow> FRows;
};
