// The INI reader on any bytes (the settings file, language files): what it reads survives
// a save unchanged, a saved file saves again to the same bytes, and a value written into it
// reads back after a save as it reads before.
#include "FuzzSupport.h"

#include "foundation/settings/IniFile.h"

namespace
{
// Every section with its keys and values, in file order.
QString Contents(const TIniFile& ini)
{
  QString out;
  for (const QString& section : ini.ReadSections())
  {
    out += u'[' + section + QStringLiteral("]\n");
    for (const auto& [key, value] : ini.ReadSectionValues(section))
      out += key + u'=' + value + u'\n';
  }
  return out;
}

TIniFile Reread(const TIniFile& ini)
{
  TIniFile reread;
  reread.LoadFromBytes(ini.ToBytes());
  return reread;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray bytes = ZelkFuzz::Bytes(data, size);
  TIniFile ini;
  ini.LoadFromBytes(bytes);
  const QString contents = Contents(ini);
  const TIniFile reread = Reread(ini);
  ZelkFuzz::CheckEqual(contents, Contents(reread), "a saved file reads back to the same values");
  ZelkFuzz::CheckEqual(ini.ToBytes(), reread.ToBytes(), "a file is byte-stable from its first save on");

  const QStringList sections = ini.ReadSections();
  const QString section = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.back();
  for (const QString& key : ini.ReadSection(section))
  {
    ini.ReadInteger(section, key, 0);
    ini.ReadInt64(section, key, 0);
    ini.ReadBool(section, key, false);
  }

  // A value from the input, written the way the program writes its settings.
  const QString value = ZelkFuzz::Utf8(data, std::min<size_t>(size, 64));
  ini.WriteString(section, QStringLiteral("FuzzValue"), value);
  ini.WriteInteger(QStringLiteral("Fuzz Numbers"), QStringLiteral("Count"), static_cast<int32_t>(size));
  const TIniFile saved = Reread(ini);
  ZelkFuzz::CheckEqual(ini.ReadString(section, QStringLiteral("FuzzValue")),
                       saved.ReadString(section, QStringLiteral("FuzzValue")), "a written value survives a save");
  ZelkFuzz::Check(saved.ReadInteger(QStringLiteral("Fuzz Numbers"), QStringLiteral("Count"), -1) == int32_t(size),
                  "a written number survives a save");
  ZelkFuzz::CheckEqual(Contents(ini), Contents(saved), "a saved file with changes reads back to the same values");

  ini.DeleteKey(section, QStringLiteral("FuzzValue"));
  ini.EraseSection(QStringLiteral("Fuzz Numbers"));
  if (sections.isEmpty())
    ini.EraseSection(section);
  ZelkFuzz::CheckEqual(contents, Contents(ini), "deleting what was written restores the values read");
  return 0;
}
