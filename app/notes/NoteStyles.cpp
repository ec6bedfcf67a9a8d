#include "app/notes/NoteStyles.h"

#include "foundation/core/ProgramFolders.h"
#include "richtext/NoteTabContent.h"

#include <QDir>
#include <QFile>

namespace
{
// The style file is a few kilobytes; a far larger one is left to the loader's own checks.
constexpr qint64 MaxDefaultFontFileBytes = 16 * 1024 * 1024;
}

TNoteStyles& TNoteStyles::Instance()
{
  static TNoteStyles styles;
  return styles;
}

void TNoteStyles::EnsureLoaded()
{
  // The settings folder is set once in the program; a test gives each case its own.
  if (FLoaded && FFolder == Params::SettingsFolder)
    return;
  FFolder = Params::SettingsFolder;
  // The default template keeps the notes' default font across runs: the font the user gave it
  // last is the one notes start with.
  QFile file(QDir(FFolder).filePath(StylesFileName));
  if (!FFolder.isEmpty() && file.size() < MaxDefaultFontFileBytes && file.open(QIODevice::ReadOnly))
    if (const std::optional<TRVStyleTemplateCollection> stored = ReadStylesFile(file.readAll()))
      if (const int index = stored->IndexOfName(DefaultStyleName); index >= 0)
        SetNoteDefaultFont(FontOfFontInfo(stored->Items[size_t(index)].TextStyle));
  FStyles = LoadStyleTemplates(FFolder, NoteDefaultFont());
  FLoaded = true;
}

TRVStyleTemplateCollection& TNoteStyles::Templates()
{
  EnsureLoaded();
  return FStyles.Styles;
}

void TNoteStyles::SetChanged()
{
  EnsureLoaded();
  FStyles.Changed = true;
  FSaveFailed = false;
  emit TemplatesChanged();
}

void TNoteStyles::Save()
{
  EnsureLoaded();
  if (!FStyles.Changed || FSaveFailed)
    return;
  try
  {
    SaveStyleTemplates(Params::SettingsFolder, FStyles);
  }
  catch (...)
  {
    FSaveFailed = true;
    throw;
  }
}

void TNoteStyles::SetDefaultFont(const QFont& font)
{
  SetNoteDefaultFont(font);
  EnsureLoaded();
  const int index = FStyles.Styles.IndexOfName(DefaultStyleName);
  if (index >= 0)
    MakeDefaultTemplate(FStyles.Styles.Items[size_t(index)], font);
  emit TemplatesChanged();
}
