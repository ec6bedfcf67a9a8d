#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TOutlookCom;

// The colour presets of master categories: none, then preset0 … preset24.
enum TOCColorPreset : std::int8_t
{
  occpNone,
  occpPreset0,
  occpPreset1,
  occpPreset2,
  occpPreset3,
  occpPreset4,
  occpPreset5,
  occpPreset6,
  occpPreset7,
  occpPreset8,
  occpPreset9,
  occpPreset10,
  occpPreset11,
  occpPreset12,
  occpPreset13,
  occpPreset14,
  occpPreset15,
  occpPreset16,
  occpPreset17,
  occpPreset18,
  occpPreset19,
  occpPreset20,
  occpPreset21,
  occpPreset22,
  occpPreset23,
  occpPreset24
};
// "none", "preset0" … "preset24".
QString OCColorPresetText(TOCColorPreset color);
// The preset of a text in any letter case; occpNone for any other text.
TOCColorPreset OCColorPresetByText(const QString& text);

// One entry of the mailbox's master category list.
class TOCCategory
{
public:
  explicit TOCCategory(TOutlookCom& client) : FOutlookCom(&client) {}

  TOutlookCom& OutlookCom() const { return *FOutlookCom; }
  QString ID() const { return FID; }
  QString DisplayName() const { return FDisplayName; }
  void SetDisplayName(const QString& value) { FDisplayName = value; }
  TOCColorPreset Color() const { return FColor; }
  void SetColor(TOCColorPreset value) { FColor = value; }

  // The colour, and the name while the category is not stored yet (a stored name is fixed).
  QByteArray GetJSON() const;
  // Resets the category and reads a category object; other texts leave it reset.
  void ParseJSON(const QByteArray& text);
  // PATCH with an id, else POST; the reply is read back (a new category gets its id).
  void Store();

private:
  TOutlookCom* FOutlookCom;
  QString FDisplayName;
  TOCColorPreset FColor = occpNone;
  QString FID;
};
