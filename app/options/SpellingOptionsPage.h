#pragma once

#include "app/options/DictTable.h"
#include "app/options/OptionsPage.h"

class QLabel;
class QListWidget;

// Where dictionaries are downloaded from: this address + "download/dict/<code>.zip". The web
// site's address unless changed.
QString DictDownloadBase();
void SetDictDownloadBase(const QString& base);

// Spelling: checking on or off, the installed dictionaries to use, and the dictionaries of the
// web site to download or remove.
class TSpellingOptionsPage : public TOptionsPage
{
public:
  explicit TSpellingOptionsPage(TOptionsState& state);

  void Load() override;
  void Store() override;

  void UpdateDicts();
  void UpdateAvailDicts();
  void DictDownloadBtnClick();
  const TDictTable& DictTable() const { return FAvListDB; }

  QCheckBox* SpellCheckCB;
  QListWidget* DictionariesLB;
  QListWidget* AvailDictsLB;
  QPushButton* DictDownloadBtn;
  QLabel* NoDictionaryLbl;

private:
  void AvailDictsLBClickCheck(int row);

  TDictTable FAvListDB;
};
