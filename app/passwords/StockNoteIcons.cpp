/*
 * Maps the id of a stock icon to a theme name and the name to a picture. StockNoteIconName reads
 * the table, LoadStockNoteIcon tries the picture sources in order of preference, and StockNoteIcon
 * keeps the results for the whole run. An id outside the table passes through as null names and
 * ends as a null icon, so callers may ask with an unchecked id.
 */
#include "app/passwords/StockNoteIcons.h"

#include "foundation/core/StockIcon.h"
#include "foundation/core/ThemeIcon.h"
#include "model/types/NoteIcon.h"

#include <array>
#include <vector>

namespace
{
// Web and mail, network and servers, devices, places, documents, people and programs, emblems,
// weather.
constexpr std::array<TStockNoteIconName, StockNoteIconCount> Names{{
  {"apps", "internet-web-browser"},           // 0
  {"apps", "internet-mail"},                  // 1
  {"apps", "internet-group-chat"},            // 2
  {"apps", "internet-news-reader"},           // 3
  {"places", "network-server"},               // 4
  {"places", "network-workgroup"},            // 5
  {"devices", "network-wired"},               // 6
  {"devices", "network-wireless"},            // 7
  {"status", "network-wireless-encrypted"},   // 8
  {"devices", "computer"},                    // 9
  {"devices", "drive-harddisk"},              // 10
  {"devices", "drive-removable-media"},       // 11
  {"devices", "drive-optical"},               // 12
  {"devices", "media-flash"},                 // 13
  {"devices", "media-floppy"},                // 14
  {"devices", "printer"},                     // 15
  {"devices", "input-keyboard"},              // 16
  {"devices", "input-mouse"},                 // 17
  {"devices", "input-gaming"},                // 18
  {"devices", "camera-photo"},                // 19
  {"devices", "camera-video"},                // 20
  {"devices", "audio-card"},                  // 21
  {"devices", "audio-input-microphone"},      // 22
  {"devices", "multimedia-player"},           // 23
  {"devices", "video-display"},               // 24
  {"devices", "battery"},                     // 25
  {"places", "folder"},                       // 26
  {"places", "folder-remote"},                // 27
  {"places", "user-home"},                    // 28
  {"places", "user-desktop"},                 // 29
  {"places", "user-trash"},                   // 30
  {"places", "start-here"},                   // 31
  {"mimetypes", "x-office-document"},         // 32
  {"mimetypes", "x-office-spreadsheet"},      // 33
  {"mimetypes", "x-office-presentation"},     // 34
  {"mimetypes", "x-office-drawing"},          // 35
  {"mimetypes", "x-office-calendar"},         // 36
  {"mimetypes", "x-office-address-book"},     // 37
  {"mimetypes", "text-x-generic"},            // 38
  {"mimetypes", "text-html"},                 // 39
  {"mimetypes", "text-x-script"},             // 40
  {"mimetypes", "application-certificate"},   // 41
  {"mimetypes", "application-x-executable"},  // 42
  {"mimetypes", "package-x-generic"},         // 43
  {"mimetypes", "image-x-generic"},           // 44
  {"mimetypes", "audio-x-generic"},           // 45
  {"mimetypes", "video-x-generic"},           // 46
  {"mimetypes", "font-x-generic"},            // 47
  {"apps", "system-users"},                   // 48
  {"actions", "contact-new"},                 // 49
  {"apps", "preferences-desktop-locale"},     // 50
  {"apps", "accessories-calculator"},         // 51
  {"apps", "utilities-terminal"},             // 52
  {"apps", "accessories-text-editor"},        // 53
  {"apps", "help-browser"},                   // 54
  {"apps", "office-calendar"},                // 55
  {"categories", "applications-internet"},    // 56
  {"categories", "applications-games"},       // 57
  {"categories", "applications-office"},      // 58
  {"emotes", "face-smile"},                   // 59
  {"emblems", "emblem-favorite"},             // 60
  {"emblems", "emblem-important"},            // 61
  {"emblems", "emblem-readonly"},             // 62
  {"emblems", "emblem-system"},               // 63
  {"emblems", "emblem-photos"},               // 64
  {"actions", "system-lock-screen"},          // 65
  {"actions", "mail-message-new"},            // 66
  {"status", "weather-clear"},                // 67
  {"status", "weather-few-clouds"},           // 68
  {"status", "weather-overcast"},             // 69
  {"status", "weather-showers"},              // 70
  {"status", "weather-snow"},                 // 71
  {"status", "weather-storm"},                // 72
}};

// Only the Tango lookup is given these sizes; the fallbacks in LoadStockNoteIcon come in whatever
// sizes their own source offers.
const QList<int> Sizes{16, 22, 24, 32};
}  // namespace

TStockNoteIconName StockNoteIconName(int id)
{
  // The id is the row's position in Names, so id 26 gives "places" and "folder"; the numbers
  // beside the rows are only reminders. The range is tested first because the array's index
  // operator does not check it. Adding a row means raising StockNoteIconCount too: with more rows
  // than the count the table does not compile, and with fewer the last ids get null names.
  return id >= 0 && id < StockNoteIconCount ? Names[id] : TStockNoteIconName{nullptr, nullptr};
}

QIcon LoadStockNoteIcon(int id, const QStringList& searchPaths, bool* fromTango)
{
  // Set before the first return, so the caller's flag is defined for an unknown id and for both
  // fallbacks as well.
  if (fromTango)
    *fromTango = false;
  const TStockNoteIconName name = StockNoteIconName(id);
  // A null name marks an id without a row. Leaving here keeps the null pointers out of the theme
  // lookups, and keeps such an id from getting the fallback picture below.
  if (!name.Name)
    return QIcon();
  QIcon icon = ThemeIcon(searchPaths, QStringLiteral("Tango"), name.Context, name.Name, Sizes);
  if (!icon.isNull())
  {
    if (fromTango)
      *fromTango = true;
    return icon;
  }
  // The desktop theme is searched by name alone, without the context. For id 26 that is "folder",
  // drawn in the desktop's own style. The module's icon is the last resort when that theme lacks
  // the name.
  icon = QIcon::fromTheme(name.Name);
  return icon.isNull() ? StockIcon("passwords") : icon;
}

QIcon StockNoteIcon(int id)
{
  // All pictures are looked up together on the first call and not at program start, since icons
  // need the running application. Later calls only copy a QIcon, which shares its data. The choice
  // between Tango and the fallbacks is not made again, so a theme installed while the program runs
  // does not change it.
  static const std::vector<QIcon> icons = [] {
    std::vector<QIcon> result;
    for (int i = 0; i < StockNoteIconCount; ++i)
      result.push_back(LoadStockNoteIcon(i, IconThemeFolders()));
    return result;
  }();
  // The vector holds one element for each id from 0 up, in id order, which lets the id serve as
  // the index once its range is checked.
  return id >= 0 && id < StockNoteIconCount ? icons[id] : QIcon();
}
