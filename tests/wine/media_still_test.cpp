// Still images as graphics inputs on Windows, where PNG, JPEG, TIFF and GIF go through the system's
// imaging component: each picture as ImageMagick decodes it (JPEG within 3 levels).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "wine/player_process.h"

namespace {

#ifdef VEXIL_STILLS_DIR
// Runs only when the build names the stills folder; each picture is opened as an input and its
// first frame is compared with the reference pixels.
TEST(StillInputWindows, EveryPictureAsImageMagickDecodesIt) {
  struct Case {
    const char* file;
    int32_t type;
    bool alpha;
    int tolerance;
  } cases[] = {{"p24.png", GFILE_TYPE_PNG, false, 0}, {"p8.png", GFILE_TYPE_PNG, false, 0},
               {"p.jpg", GFILE_TYPE_JPEG, false, 3},  {"p.gif", GFILE_TYPE_GIF, false, 0},
               {"p24.tif", GFILE_TYPE_TIF, false, 0}, {"pa.tif", GFILE_TYPE_TIF, true, 0},
               {"p24.bmp", GFILE_TYPE_BMP, false, 0}};
  for (const Case& c : cases) {
    const std::string path = wine_test::windows_path(std::string(VEXIL_STILLS_DIR) + "/" + c.file);
    // The reference file, RGB or RGBA bytes for 70 x 46 pixels, lies beside the picture.
    const std::vector<uint8_t> want = testkit::read_file(path + (c.alpha ? ".rgba" : ".rgb"));
    const int channels = c.alpha ? 4 : 3;
    // A missing reference reads as empty and fails here, before any pixel comparison.
    ASSERT_EQ(70u * 46 * channels, want.size()) << c.file;
    mediakit::OpenArgs a;
    // Alpha is kept only where the case expects it, and `has_alpha` must then agree.
    a.flags = c.alpha ? uint32_t{GFILE_KEEP_ALPHA} : 0u;
    GFILE* g = mediakit::open(path, a);
    ASSERT_NE(nullptr, g) << c.file;
    EXPECT_EQ(c.type, g->type) << c.file;
    EXPECT_EQ(c.alpha, g->has_alpha != 0) << c.file;
    ASSERT_TRUE(mediakit::get(g));
    int worst = 0;
    // Counts pixels whose channels differ by more than the tolerance; `worst` receives the largest
    // difference seen, for the message.
    const int wrong = mediakit::mismatches(g, want, 70, 46, channels, c.tolerance, &worst);
    EXPECT_EQ(0, wrong) << c.file << " (largest difference " << worst << ")";
    GFileClose(g);
  }
}
#endif

}  // namespace
