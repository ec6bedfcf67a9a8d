// Draws the note editor's emoji palette from the colour emoji font into a zip archive of PNG
// pictures, one at the palette's size and one at twice that for dense screens:
// "0001_1f600.png", "0001_1f600@2x.png", … in the palette's order.
//
//   zelk_make_emoji <font file> <archive>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QBuffer>
#include <cstdio>
#include <zip.h>

namespace
{
// The 40 pictures, row by row of the palette's five columns: faces first, then hands and hearts.
const char32_t CodePoints[] = {
  0x1f600, 0x1f603, 0x1f604, 0x1f601, 0x1f606, 0x1f605, 0x1f602, 0x1f923, 0x1f60a, 0x1f607,
  0x1f642, 0x1f609, 0x1f60d, 0x1f618, 0x1f60b, 0x1f61c, 0x1f914, 0x1f610, 0x1f611, 0x1f644,
  0x1f60f, 0x1f62e, 0x1f634, 0x1f60c, 0x1f61b, 0x1f612, 0x1f614, 0x1f615, 0x1f632, 0x1f622,
  0x1f62d, 0x1f631, 0x1f621, 0x1f620, 0x1f44d, 0x1f44e, 0x1f44f, 0x1f64f, 0x2764, 0x1f525,
};
// The picture as inserted into a note is 21 pixels square.
constexpr int BaseSize = 21;

// The glyph drawn large, cut to its pixels and scaled into a square of side pixels, centred.
QImage Draw(const QString& family, char32_t codePoint, int side)
{
  QFont font(family);
  font.setPixelSize(109);
  QString text = QString::fromUcs4(&codePoint, 1);
  // The heart is a text sign unless asked for as a picture.
  if (codePoint < 0x10000)
    text += QChar(0xfe0f);
  QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.drawText(canvas.rect(), Qt::AlignCenter, text);
  }
  QRect used;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      if (qAlpha(canvas.pixel(x, y)) > 0)
        used |= QRect(x, y, 1, 1);
  if (used.isEmpty())
    return {};
  const QImage glyph = canvas.copy(used).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.drawImage((side - glyph.width()) / 2, (side - glyph.height()) / 2, glyph);
  return square;
}

QByteArray Png(const QImage& image)
{
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

bool Add(zip_t* archive, const QString& name, const QByteArray& bytes)
{
  void* copy = malloc(size_t(bytes.size()));
  memcpy(copy, bytes.constData(), size_t(bytes.size()));
  zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(bytes.size()), 1);
  if (!source)
    return false;
  const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0)
  {
    zip_source_free(source);
    return false;
  }
  zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
  return true;
}
}  // namespace

int main(int argc, char* argv[])
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: zelk_make_emoji <font file> <archive>\n");
    return 2;
  }
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty())
  {
    std::fprintf(stderr, "zelk_make_emoji: %s is no font\n", argv[1]);
    return 1;
  }
  const QString target = QString::fromLocal8Bit(argv[2]);
  QFile::remove(target);
  int error = 0;
  zip_t* archive = zip_open(argv[2], ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive)
  {
    std::fprintf(stderr, "zelk_make_emoji: cannot write %s\n", argv[2]);
    return 1;
  }
  int order = 0;
  for (const char32_t codePoint : CodePoints)
  {
    const QString key = QStringLiteral("%1_%2").arg(++order, 4, 10, QChar('0')).arg(uint(codePoint), 0, 16);
    const QImage one = Draw(families.first(), codePoint, BaseSize);
    const QImage two = Draw(families.first(), codePoint, 2 * BaseSize);
    if (one.isNull() || two.isNull() || !Add(archive, key + ".png", Png(one)) ||
        !Add(archive, key + "@2x.png", Png(two)))
    {
      std::fprintf(stderr, "zelk_make_emoji: U+%X not drawn\n", uint(codePoint));
      zip_discard(archive);
      return 1;
    }
  }
  if (zip_close(archive) != 0)
  {
    std::fprintf(stderr, "zelk_make_emoji: cannot write %s\n", argv[2]);
    zip_discard(archive);
    return 1;
  }
  return 0;
}
