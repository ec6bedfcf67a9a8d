#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "foundation/core/DateTime.h"
#include "model/items/SyncType.h"
#include "sync/cloud/CloudMerge.h"

class ICloudStore;
class TDB;

// One row of "NoteIcons.csv"; a custom icon's picture is the file "<ID>.ico" of NoteIcons/.
struct TWDNoteIcon
{
  int64_t ID = 0;  // below 100 a stock icon, the same in every vault
  TDateTime LastChanged;
};

namespace CloudNoteIcons
{
// The sync records' partition of note icons.
inline constexpr int32_t SyncInfoDatabase = -13;
inline constexpr const char* Header = "ID;LastChanged;";
inline constexpr const char* Folder = "NoteIcons";
// Ids below it are stock icons, paired by id; custom icons are paired by their picture.
inline constexpr int32_t FirstCustomID = 100;

std::vector<TWDNoteIcon> ReadWDNoteIcons(const QByteArray& File);
QByteArray WriteWDNoteIcons(const std::vector<TWDNoteIcon>& Icons);
// The first 4 bytes, little-endian, of the MD5 of a picture file; 0 for no picture.
int32_t BitmapHash(const QByteArray& Picture);

// The vault's note icons with "NoteIcons.csv" and the pictures of NoteIcons/ of Store, through
// the sync records of the profile idDevice. A custom row without its picture file leaves the
// file; a picture that does not transfer ends the run with its error before anything is stored.
// Settings.OnLocalStored is called once the icons are stored. Answers whether it ran to its
// end (not cancelled).
bool SyncNoteIcons(TDB& DB, ICloudStore& Store, TSyncType SyncType, int32_t idDevice,
                   const TCloudMergeSettings& Settings);
}
