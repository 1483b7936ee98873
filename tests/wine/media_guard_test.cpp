// The crash guard under Windows: a planted fault is caught, guards nest, and a reader whose decoder
// faults costs one warning per process, a crash line per fault and the frame it could not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/deliver/guarded_sites.h"
#include "media/guard/guard.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

TEST(CrashGuard, CatchesAPlantedFaultAndGoesOn) {
  EXPECT_TRUE(guard_selftest());
  EXPECT_TRUE(guard_selftest());
  int ran = 0;
  EXPECT_TRUE(guard_run([&ran] { ++ran; }));
  EXPECT_EQ(1, ran);
  // Nested guards: the inner fault returns to the inner guard; the outer call completes.
  bool inner = true;
  EXPECT_TRUE(guard_run([&inner] { inner = guard_selftest(); }));
  EXPECT_TRUE(inner);
  // A divide by zero is a fault too.
  volatile int zero = 0;
  EXPECT_FALSE(guard_run([&zero] {
    volatile int x = 10 / zero;
    (void)x;
  }));
}

TEST(CrashGuard, AFaultingDecoderWarnsOnceAndTheFrameIsKept) {
  gfile_sites_rearm();
  testkit::ScratchDir dir;
  const std::string path = dir.path("fake.zrn");
  testkit::write_file(path, {1});
  mediakit::FakeZarn zarn(4, 4, 6, false);
  mediakit::FakeZarn::crash_at_frame = 2;
  mediakit::Messages::clear();
  GFILE* g = mediakit::open(path);
  ASSERT_NE(nullptr, g);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(mediakit::get(g));
    seen.push_back(mediakit::pixel32(g, 0, 0));
  }
  // Frame 2 faulted: the buffer kept frame 1 and reading went on.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 3, 4, 5}), seen);
  GFileReset(g);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mediakit::get(g));
  std::vector<std::string> warnings = mediakit::Messages::of_kind(ZLT_MSG_WARNING);
  ASSERT_EQ(1u, warnings.size());
  EXPECT_EQ(gfile_site_warning(GFILE_SITE_ZARN_READ), warnings[0]);
  int crashes = 0;
  for (const std::string& s : mediakit::Messages::of_kind(ZLT_MSG_PROGRESS)) crashes += s == "Crash while reading input file...";
  EXPECT_EQ(2, crashes);
  GFileClose(g);
  mediakit::FakeZarn::crash_at_frame = -1;
  gfile_sites_rearm();
}

}  // namespace
