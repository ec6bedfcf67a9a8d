/*
 * Reads and writes the system clipboard through Qt and turns copied HTML into a fragment for
 * pasting. Without a GUI application there is no clipboard, and the functions that need it answer
 * false or an empty string. Setting new data replaces the whole clipboard content, so a write
 * builds a complete QMimeData and first copies in the formats that are to stay. Reads go through a
 * size check before the data is handed on.
 */
#include "foundation/core/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace
{
QClipboard* Clipboard()
{
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// New clipboard data: empty, or a copy of what the clipboard holds except one format.
std::unique_ptr<QMimeData> KeptFormats(const QClipboard* clipboard, bool emptyFirst, const QString& replaced)
{
  auto mime = std::make_unique<QMimeData>();
  // The loop below compares by prefix, so replacing "text/plain" also drops
  // "text/plain;charset=utf-8" and no old text stays beside the new.
  const QMimeData* current = emptyFirst ? nullptr : clipboard->mimeData();
  if (current)
    for (const QString& format : current->formats())
      if (!format.startsWith(replaced))
      {
        const QByteArray bytes = current->data(format);
        // Formats above the limit are left out of the copy and so vanish from the clipboard.
        if (bytes.size() <= MaxClipboardBytes)
          mime->setData(format, bytes);
      }
  return mime;
}

// A header value of the Windows HTML format ("StartFragment:157"), 0 when missing.
qsizetype HeaderNumber(const QByteArray& data, const QByteArray& name)
{
  qsizetype pos = 0;
  while (pos < data.size())
  {
    qsizetype end = data.indexOf('\n', pos);
    if (end < 0)
      end = data.size();
    const QByteArray line = data.mid(pos, end - pos).trimmed();
    pos = end + 1;
    if (line.startsWith('<'))
      break;  // the header ends where the markup begins
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
    {
      bool ok = false;
      const qsizetype value = line.mid(colon + 1).trimmed().toLongLong(&ok);
      // A value that is not a number counts as missing.
      return ok ? value : 0;
    }
  }
  return 0;
}
}

bool ClearClipboard()
{
  QClipboard* clipboard = Clipboard();
  if (!clipboard)
    return false;
  clipboard->clear();
  return true;
}

bool CopySecretToClipboard(const QString& text)
{
  QClipboard* clipboard = Clipboard();
  if (!clipboard)
    return false;
  auto mime = std::make_unique<QMimeData>();
  mime->setText(text);
  mime->setData(CF_SECRET_HINT, QByteArrayLiteral("secret"));
  // The clipboard takes ownership of the data, hence the release.
  clipboard->setMimeData(mime.release());
  return true;
}

bool TClipboardWatch::Join()
{
  QClipboard* clipboard = Clipboard();
  if (!clipboard)
    return false;
  // Connecting only once keeps a repeated Join from reporting each change twice.
  if (!FConnection)
    FConnection = connect(clipboard, &QClipboard::dataChanged, this, &TClipboardWatch::Changed);
  return true;
}

void TClipboardWatch::Leave()
{
  if (FConnection)
    disconnect(FConnection);
  // Resetting the handle makes Joined answer false and lets a later Join connect again.
  FConnection = {};
}

bool CopyToClipboard(const QByteArray& data, const QString& format, bool emptyFirst)
{
  QClipboard* clipboard = Clipboard();
  if (!clipboard)
    return false;
  std::unique_ptr<QMimeData> mime = KeptFormats(clipboard, emptyFirst, format);
  mime->setData(format, data);
  clipboard->setMimeData(mime.release());
  return true;
}

bool CopyToClipboard(const QString& text, bool emptyFirst)
{
  QClipboard* clipboard = Clipboard();
  if (!clipboard)
    return false;
  std::unique_ptr<QMimeData> mime = KeptFormats(clipboard, emptyFirst, QStringLiteral("text/plain"));
  mime->setText(text);
  clipboard->setMimeData(mime.release());
  return true;
}

bool LoadFromClipboard(QByteArray& data, const QString& format)
{
  QClipboard* clipboard = Clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  return mime && LoadFromMimeData(*mime, format, data);
}

bool LoadFromMimeData(const QMimeData& source, const QString& format, QByteArray& data)
{
  if (!source.hasFormat(format))
    return false;
  QByteArray bytes = source.data(format);
  if (bytes.size() > MaxClipboardBytes)
    return false;
  // Assigned only after both checks, so the caller's data is unchanged when the answer is false.
  data = std::move(bytes);
  return true;
}

QString ClipboardAsString()
{
  QClipboard* clipboard = Clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  if (!mime || !mime->hasText())
    return {};
  const QString text = mime->text();
  // The size counts UTF-16 units of two bytes, so up to 33,554,432 units pass.
  return text.size() * 2 > MaxClipboardBytes ? QString() : text;
}

QString LoadHTMLFromClipboard()
{
  QByteArray data;
  return LoadFromClipboard(data, CF_HTML) ? CleanClipboardHTML(data) : QString();
}

QString CleanClipboardHTML(const QByteArray& data)
{
  const bool fromWord = data.contains("<meta name=Generator content=\"Microsoft Word");
  const qsizetype start = HeaderNumber(data, "StartFragment");
  const qsizetype end = HeaderNumber(data, "EndFragment");
  QByteArray fragment = data;
  if (start != 0 && end != 0)
  {
    // The offsets count bytes, so the cut comes before the UTF-8 decoding: 157 and 257 give 100
    // bytes. Offsets out of order or past the end give an empty fragment.
    fragment = start > 0 && start <= end && end <= data.size() ? data.mid(start, end - start) : QByteArray();
    const QByteArray lower = fragment.toLower();
    if (lower.contains("<tr") && !lower.contains("<table"))
      fragment = "<table>" + fragment + "</table>";
  }
  QString html = QString::fromUtf8(fragment);
  // Line ends are CR LF on the clipboard of some systems and LF on others.
  const QString lineBreakReplacement = fromWord ? QString() : QStringLiteral(" ");
  // CR LF goes first; replacing LF alone would leave the CR behind.
  html.replace("\r\n", lineBreakReplacement);
  html.replace(u'\n', lineBreakReplacement);
  // Removes the blank that a line break before a paragraph has just turned into.
  if (!fromWord)
    html.replace(" <p ", "<p ", Qt::CaseInsensitive);
  html.replace("&09;", "&nbsp;&nbsp;&nbsp;&nbsp;");
  // One pass only replaces pairs, so it repeats until none is left: five blanks become three, then
  // two, then one. The &nbsp; entities are not blanks here and stay.
  while (html.contains("  "))
    html.replace("  ", " ");
  return html;
}
