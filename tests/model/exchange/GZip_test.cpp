#include <gtest/gtest.h>

#include <zlib.h>

#include "TestSupport.h"
#include "model/exchange/GZip.h"

namespace
{
QByteArray Gzip(const QByteArray& Content)
{
  z_stream Stream{};
  deflateInit2(&Stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray Out(static_cast<qsizetype>(deflateBound(&Stream, Content.size())), '\0');
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Content.constData()));
  Stream.avail_in = static_cast<uInt>(Content.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
  Stream.avail_out = static_cast<uInt>(Out.size());
  deflate(&Stream, Z_FINISH);
  Out.resize(static_cast<qsizetype>(Stream.total_out));
  deflateEnd(&Stream);
  return Out;
}

TEST(GZipTest, InflatesOneOrSeveralMembers)
{
  const QByteArray Content = ZelkTest::RandomBytes(200000, 7);
  EXPECT_EQ(GZipInflate(Gzip(Content), Content.size()), Content);
  EXPECT_EQ(GZipInflate(Gzip("ab") + Gzip("cd"), 10), "abcd");
  EXPECT_EQ(GZipInflate(Gzip(QByteArray()), 0), QByteArray());
}

TEST(GZipTest, RefusesDamagedTruncatedAndOversizedContent)
{
  const QByteArray Packed = Gzip(QByteArray(1000000, 'x'));
  // A bomb is stopped at the bound, not after inflating it whole.
  EXPECT_THROW(GZipInflate(Packed, 999999), EGZipError);
  EXPECT_THROW(GZipInflate(Packed.left(Packed.size() / 2), 1000000), EGZipError);
  EXPECT_THROW(GZipInflate("not gzip at all", 1000), EGZipError);
  EXPECT_THROW(GZipInflate(QByteArray(), 1000), EGZipError);
}

TEST(GZipTest, AMemberThatSaysItIsTooLargeIsRefusedBeforeInflating)
{
  // A member's trailer says how large its content is (a gigabyte here); its deflated data is
  // spoilt: only a refusal that inflates nothing names the bound instead of the damage.
  QByteArray Bomb = Gzip(QByteArray(100000, 'x'));
  Bomb.replace(12, 20, QByteArray(20, '\xFF'));
  Bomb.replace(Bomb.size() - 4, 4, QByteArray("\x00\x00\x00\x40", 4));
  try
  {
    GZipInflate(Bomb, 256LL * 1024 * 1024);
    ADD_FAILURE() << "inflated";
  }
  catch (const EGZipError& Error)
  {
    EXPECT_TRUE(Error.Message().contains("beyond 268435456")) << Error.Message().toStdString();
  }
}
}
