// The tile cache keeps the tiles used most recently within its bytes.
#include <gtest/gtest.h>

#include "web/tile_cache.h"

namespace vostrell::web {
namespace {

TileKey At(int i) { return TileKey{1, 7, 0, 0, 0, i, 0}; }
QByteArray Png(int bytes, char fill) { return QByteArray(bytes, fill); }

TEST(TileCache, LetsTheLeastRecentlyUsedGoWhenOverItsBytes) {
  TileCache cache(300);
  cache.Insert(At(0), Png(100, 'a'));
  cache.Insert(At(1), Png(100, 'b'));
  cache.Insert(At(2), Png(100, 'c'));
  ASSERT_NE(cache.Find(At(0)), nullptr);  // now the newest in use
  cache.Insert(At(3), Png(100, 'd'));
  EXPECT_EQ(cache.Find(At(1)), nullptr);
  ASSERT_NE(cache.Find(At(0)), nullptr);
  EXPECT_EQ(*cache.Find(At(0)), Png(100, 'a'));
  EXPECT_NE(cache.Find(At(2)), nullptr);
  EXPECT_NE(cache.Find(At(3)), nullptr);
  EXPECT_EQ(cache.Bytes(), 300u);
  // A picture bigger than the whole cache is not kept either: the oldest go first, then it.
  cache.Insert(At(4), Png(301, 'e'));
  EXPECT_EQ(cache.Find(At(4)), nullptr);
  EXPECT_EQ(cache.Bytes(), 0u);
}

TEST(TileCache, ATileKeptAgainReplacesItsPictureAndCountsOnce) {
  TileCache cache(1000);
  cache.Insert(At(0), Png(100, 'a'));
  cache.Insert(At(0), Png(150, 'b'));
  EXPECT_EQ(cache.Bytes(), 150u);
  ASSERT_NE(cache.Find(At(0)), nullptr);
  EXPECT_EQ(*cache.Find(At(0)), Png(150, 'b'));
  cache.Clear();
  EXPECT_EQ(cache.Find(At(0)), nullptr);
  EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace
}  // namespace vostrell::web
