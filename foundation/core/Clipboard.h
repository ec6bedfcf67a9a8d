#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

class QMimeData;

// The system clipboard, on the main thread. Formats are MIME types; the program's own
// item formats are private ones ("application/x-zelk-…"). Reads are bounded: data
// larger than MaxClipboardBytes is treated as absent.

inline constexpr qsizetype MaxClipboardBytes = 64 * 1024 * 1024;
inline const QString CF_RTF = QStringLiteral("text/rtf");
inline const QString CF_HTML = QStringLiteral("text/html");
// Items copied or dragged as links: pairs of stream strings (a 32-bit little-endian count of
// UTF-16 units, then the units), the link target first and then the text to show. The tree's
// copy link, the note editor's copy link and every formatted-text editor's paste use it.
inline const QString CF_ITEMLINK = QStringLiteral("application/x-zelk-itemlink");

// The desktop's mark on clipboard data that clipboard managers must neither keep nor show:
// its value "secret".
inline const QString CF_SECRET_HINT = QStringLiteral("x-kde-passwordManagerHint");

bool ClearClipboard();
// Puts a secret (a password, a user name) on the clipboard as text, marked for clipboard
// managers so that it does not outlive the clearing of the clipboard in their history.
bool CopySecretToClipboard(const QString& text);
// Puts data in the format on the clipboard; with emptyFirst false the formats already
// there stay beside it.
bool CopyToClipboard(const QByteArray& data, const QString& format, bool emptyFirst = true);
bool CopyToClipboard(const QString& text, bool emptyFirst = true);
// The clipboard's text; empty when there is none.
QString ClipboardAsString();
// The data of the format; false when there is none.
bool LoadFromClipboard(QByteArray& data, const QString& format);
// The same for data that reached the program otherwise (dropped, or the clipboard's as an
// editor is handed it); false as well when it is larger than MaxClipboardBytes.
bool LoadFromMimeData(const QMimeData& source, const QString& format, QByteArray& data);
// The HTML on the clipboard as a fragment for the editors (CleanClipboardHTML).
QString LoadHTMLFromClipboard();

// The fragment of clipboard HTML, cleaned for pasting. Data with the "StartFragment" and
// "EndFragment" header of the Windows HTML format gives the bytes between those offsets
// (rows without a table get one); other data is taken whole. Line breaks become blanks
// (or vanish in word-processor HTML), "&09;" becomes four non-breaking spaces, and runs
// of blanks shrink to one.
QString CleanClipboardHTML(const QByteArray& data);

// Tells while joined when the clipboard's content changes, whoever changed it (this program
// included). Joining and leaving are cheap and may be repeated; a change made before Join
// returned is not reported. Main thread only.
class TClipboardWatch : public QObject
{
  Q_OBJECT

public:
  using QObject::QObject;
  ~TClipboardWatch() override { Leave(); }

  // False when there is no clipboard (no GUI application).
  bool Join();
  void Leave();
  bool Joined() const { return static_cast<bool>(FConnection); }

signals:
  void Changed();

private:
  QMetaObject::Connection FConnection;
};
