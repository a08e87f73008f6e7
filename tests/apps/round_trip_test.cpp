// Round trips through convert: what a file holds comes back as it was read.
#include "tests/apps/vortica_fixture.h"

namespace {

// A supercompressed .anm shows, converted to GIF, the frames the .gif of the same build shows:
// its frames' transparent entries show the picture before, not their colour.
TEST_F(VorticaTest, SupercompressedAnmConvertsBackLikeItsGif) {
    if (!GifSupported()) GTEST_SKIP() << "this build has no GIF files";
    // The sample's background stays from frame to frame.
    ASSERT_EQ(Vortica({"sample", Path("in.gif"), "--size", "32x32", "--frames", "3", "--quiet"}), ExitDone);
    for (const char *name : {"s.gif", "s.anm"})
        ASSERT_EQ(Vortica({"apply", Path("in.gif"), Path(name), "--quiet", "--custom-palette", "--supercompress"}), ExitDone);
    ASSERT_EQ(Vortica({"convert", Path("s.anm"), Path("back.gif"), "--quiet"}), ExitDone);
    const std::vector<std::vector<uint32_t>> built = ShownFrames(Path("s.gif")), back = ShownFrames(Path("back.gif"));
    ASSERT_EQ(built.size(), 3u);
    EXPECT_EQ(back, built);
}

}  // namespace
