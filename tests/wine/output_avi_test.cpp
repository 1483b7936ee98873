// AVI output under Windows: a fault inside each call the writer guards (opening, the codec dialog, a
// frame, a sound submission, the releases at close) through fake streams, and the codecs of Video for
// Windows reached through a table of the test's own: a cancelled dialog keeps the old file, a chosen
// codec's frames reach the file through our stream, a faulting codec costs one warning.
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media/output/avi_streams.h"
#include "media/output/avi_vfw_win32.h"
#include "media/output/output_testkit.h"
#include "media/output/riff_walk.h"
#include "media/output/writers.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "tests/wine/box_watcher.h"

namespace {

using mediakit::Messages;
using outkit::CreateArgs;

// The tests compare these texts with the collected messages exactly, so they must match the
// writer's text character for character, including the newlines.
const char* const kCreateError = "Error creating the output AVI file.";
const char* const kWriteError = "Error writing frame...";
const char* const kCrashCreate =
    "Windows crashed while creating the output AVI file.\n\nThis means the Windows multimedia subsystem is broken "
    "somehow.\n\nThere isn't anything Zarn can do to work around this problem.";
const char* const kCrashCodec =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec you chose is broken "
    "somehow.\n\nThere isn't anything Zarn can do to work around this problem.";
const char* const kCrashFrame =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that the codec you chose "
    "is broken somehow.\n\nZarn will skip this compressing this frame, but you might get a corrupted AVI file as a "
    "result.";
const char* const kCrashSound =
    "Windows crashed while submitting new audio to the AVI file.\n\nThis usually means that the Windows multimedia "
    "subsystem is broken somehow.\n\nZarn will skip this sound, but you might get a corrupted or out of synch AVI "
    "file as a result.";

// Writes through a null pointer to raise an access violation inside whatever call the writer
// guards.
void fault() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

// Where the fake system faults.
enum class Site { kNone, kOpen, kStream, kChoose, kFrame, kSound, kRelease };
// Read by the fake system and streams; set and reset by `FaultAt`.
Site g_site = Site::kNone;
std::vector<int32_t> g_fault_frames;  // video positions whose write faults (kFrame)
// Counts sound writes since `FaultAt` was built; the second one faults.
int g_sound_writes = 0;

// Our RIFF writer's streams behind a stream that faults where the test says.
class FaultyStream : public OGAviStream {
 public:
  // Takes ownership of `inner`, which the destructor deletes.
  FaultyStream(OGAviStream* inner, bool video) : inner_(inner), video_(video) {}
  ~FaultyStream() override {
    // Only the video stream faults at release, and it does so while the stream is being destroyed
    // at close.
    if (video_ && g_site == Site::kRelease) fault();
    delete inner_;
  }
  OGAviStreamInfo info() const override { return inner_->info(); }
  int32_t length() const override { return inner_->length(); }
  bool read_format(void* format, int32_t* size) const override { return inner_->read_format(format, size); }
  bool set_format(int32_t position, const void* format, int32_t size) override {
    return inner_->set_format(position, format, size);
  }
  bool write(int32_t position, int32_t samples, const void* data, int32_t size, uint32_t flags,
             int32_t* samples_written, int32_t* bytes_written) override {
    // The frame site faults only for video writes whose position is in `g_fault_frames`.
    if (video_ && g_site == Site::kFrame) {
      for (int32_t p : g_fault_frames) {
        if (p == position) fault();
      }
    }
    // Thanks to `&&`, the counter moves only for sound writes under `kSound`: the first passes and
    // the second faults.
    if (!video_ && g_site == Site::kSound && ++g_sound_writes == 2) fault();
    return inner_->write(position, samples, data, size, flags, samples_written, bytes_written);
  }

 private:
  OGAviStream* inner_;
  bool video_;
};

class FaultyFile : public OGAviFile {
 public:
  explicit FaultyFile(OGAviFile* inner) : inner_(inner) {}
  ~FaultyFile() override { delete inner_; }
  // The stream site faults before any stream exists. A stream whose type is "vids" is wrapped as
  // video, and a null inner stream stays null.
  OGAviStream* create_stream(const OGAviStreamInfo& info) override {
    if (g_site == Site::kStream) fault();
    OGAviStream* s = inner_->create_stream(info);
    return s ? new FaultyStream(s, info.type == og_fourcc("vids")) : nullptr;
  }
  bool finish() override { return inner_->finish(); }

 private:
  OGAviFile* inner_;
};

// The fake system's open call wraps the RIFF writer's file; its choose call hands back the plain
// stream as the video stream and reports acceptance (1) without any codec.
const OGAviSystem kFaulty = {
    [](const char* name) -> OGAviFile* {
      if (g_site == Site::kOpen) fault();
      OGAviFile* f = og_riff_create(name);
      return f ? new FaultyFile(f) : nullptr;
    },
    [](void*, OGAviStream* plain, OGAviStream** video) -> int32_t {
      if (g_site == Site::kChoose) fault();
      *video = plain;
      return 1;
    }};

// Installs the faulting system at a site for the life of the object.
struct FaultAt {
  // Sets the fault site and frames, resets the sound counter and installs the faulting system. It
  // rearms the writer's warnings so that ones already shown in this process appear again, then
  // empties the message list.
  explicit FaultAt(Site site, std::vector<int32_t> frames = {}) {
    g_site = site;
    g_fault_frames = frames;
    g_sound_writes = 0;
    og_avi_set_system(&kFaulty);
    og_avi_rearm_warnings();
    Messages::clear();
  }
  // Clears the site, uninstalls the system and rearms the warnings, so later tests start without
  // faults.
  ~FaultAt() {
    g_site = Site::kNone;
    og_avi_set_system(nullptr);
    og_avi_rearm_warnings();
  }
};

// Counts entries equal to `text`.
int count(const std::vector<std::string>& texts, const std::string& text) {
  int n = 0;
  for (const std::string& t : texts) n += t == text;
  return n;
}

TEST(AviOutputGuard, AFaultWhileCreatingFailsTheCreateEveryTimeAndKeepsTheOldFile) {
  struct Case {
    Site site;
    const char* warning;
  };
  // A fault while opening or making the stream gives the creation warning; a fault in the choosing
  // step gives the codec warning.
  const Case cases[] = {{Site::kOpen, kCrashCreate}, {Site::kStream, kCrashCreate}, {Site::kChoose, kCrashCodec}};
  testkit::ScratchDir dir;
  const std::string name = dir.path("movie.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testkit::write_file(name, old);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.site));
    FaultAt at(c.site);
    // Twice: these messages are not kept to the first fault of the process.
    for (int i = 0; i < 2; ++i) {
      // Create returns null and leaves the earlier file's three bytes in place.
      EXPECT_EQ(nullptr, outkit::create(name));
      EXPECT_EQ(old, testkit::read_file(name));
    }
    // Each failed attempt adds its warning and then the create error, so two attempts give four
    // entries in that order.
    EXPECT_EQ((std::vector<std::string>{c.warning, kCreateError, c.warning, kCreateError}),
              Messages::of_kind(ZLT_MSG_ERROR));
  }
}

TEST(AviOutputGuard, AFaultingFrameIsLostWithOneWarningAndWritingGoesOn) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("frames.avi");
  // The writes for video positions 1 and 3 fault.
  FaultAt at(Site::kFrame, {1, 3});
  CreateArgs a;
  a.frame_count = 5;
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  std::vector<outkit::Frame> frames;
  for (uint32_t i = 0; i < a.frame_count; ++i) {
    frames.push_back(outkit::make_frame(a, i));
    outkit::put(o, frames.back());
  }
  // `error` is 1 after two faults; `frames` counts all five frames put, lost ones included.
  EXPECT_EQ(1u, o->error);
  EXPECT_EQ(5u, o->frames);
  // The frame warning appears once, while a progress line is written for each of the two faults.
  EXPECT_EQ(std::vector<std::string>{kCrashFrame}, Messages::of_kind(ZLT_MSG_WARNING));
  EXPECT_EQ(2, count(Messages::of_kind(ZLT_MSG_PROGRESS), kWriteError));
  EXPECT_TRUE(Messages::of_kind(ZLT_MSG_ERROR).empty());
  EXPECT_LT(0u, OGFileClose(o));

  // The lost frames keep their time as empty chunks; the others are as they were put.
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(5u, avi.total_frames);
  // "00db" chunks are stream 0's uncompressed frames, one per position.
  const auto video = avi.of("00db");
  ASSERT_EQ(5u, video.size());
  for (size_t i = 0; i < video.size(); ++i) {
    if (i == 1 || i == 3) {
      EXPECT_TRUE(video[i]->data.empty()) << "frame " << i;
    } else {
      EXPECT_EQ(frames[i].dib_rows(8), video[i]->data) << "frame " << i;
    }
  }
}

// Frames with 22050 Hz 16-bit stereo sound in the documented order; the amounts asked and the bytes
// each submission reported stored.
void write_with_sound(OGFILE* o, const CreateArgs& a, std::vector<uint32_t>* amounts, std::vector<int32_t>* stored) {
  // `sent` counts bytes; 16-bit stereo has 4 bytes per sample, so `sent / 4` is the sample where
  // the next piece's ramp starts.
  uint32_t sent = 0;
  for (uint32_t i = 0; i < a.frame_count; ++i) {
    // Sound is asked for and submitted before each frame is put, every time, so `amounts` follows
    // the writer's pacing.
    const uint32_t amount = OGFilePutSoundAmount(o, 22050, 16, 2);
    amounts->push_back(amount);
    const std::vector<uint8_t> piece = outkit::stereo_ramp(sent / 4, amount);
    stored->push_back(OGFilePutSound(o, piece.data(), amount));
    sent += amount;
    outkit::put(o, outkit::make_frame(a, i));
  }
}

TEST(AviOutputGuard, AFaultingSoundSubmissionStoresNothingButCountsAsSubmitted) {
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 30;  // two seconds: sound is still due after the first three quarters
  std::vector<uint32_t> clean_amounts, amounts;
  std::vector<int32_t> clean_stored, stored;
  {
    // This clean run records the amounts and results that the faulting run is checked against.
    FaultAt none(Site::kNone);
    OGFILE* o = outkit::create(dir.path("clean.avi"), a);
    ASSERT_NE(nullptr, o);
    write_with_sound(o, a, &clean_amounts, &clean_stored);
    OGFileClose(o);
  }
  FaultAt at(Site::kSound);
  const std::string name = dir.path("sound.avi");
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  write_with_sound(o, a, &amounts, &stored);
  // The pacing goes on as if the sound had been stored.
  EXPECT_EQ(clean_amounts, amounts);
  ASSERT_EQ(30u, stored.size());
  // Submission 1 must carry sound, or its fault would lose nothing and the test would prove
  // nothing.
  ASSERT_LT(0u, amounts[1]);
  uint32_t kept = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    // Only the second submission, index 1, faults and reports 0 stored; every other one reports
    // its whole amount.
    EXPECT_EQ(i == 1 ? 0 : static_cast<int32_t>(amounts[i]), stored[i]) << "submission " << i;
    if (i != 1) kept += amounts[i];
  }
  EXPECT_EQ(1u, o->error);
  EXPECT_EQ(std::vector<std::string>{kCrashSound}, Messages::of_kind(ZLT_MSG_WARNING));
  EXPECT_EQ(1, count(Messages::of_kind(ZLT_MSG_PROGRESS), kWriteError));
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(30u, avi.total_frames);
  // The joined "01wb" chunks hold exactly the bytes of the submissions that were kept.
  EXPECT_EQ(kept, avi.joined("01wb").size());
}

TEST(AviOutputGuard, AFaultingReleaseStillLeavesACompleteFile) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("release.avi");
  FaultAt at(Site::kRelease);
  CreateArgs a;
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  for (uint32_t i = 0; i < a.frame_count; ++i) outkit::put(o, outkit::make_frame(a, i));
  // Even with the release faulting, close reports the size of the file on disk, and the file walks
  // without error.
  const uint64_t size = OGFileClose(o);
  const std::vector<uint8_t> file = testkit::read_file(name);
  EXPECT_EQ(file.size(), size);
  const riffwalk::Avi avi = riffwalk::walk(file);
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(a.frame_count, avi.total_frames);
}

// The codec table: a dialog that cancels, accepts or faults, and a "codec" that inverts every byte of a
// frame and hands it to the stream it was made for.
struct FakeCodec {
  static int dialog;  // 0: cancel, 1: accept, 2: fault
  static int32_t fault_frame;  // the frame whose compression faults, or -1
  static int frees, releases;
  static bool refuse_format;  // the codec takes no format
};
// Reset by each `FakeVfw` before use.
bool FakeCodec::refuse_format = false;
int FakeCodec::dialog = 1;
int32_t FakeCodec::fault_frame = -1;
int FakeCodec::frees = 0;
int FakeCodec::releases = 0;

const uint32_t kHandler = mmioFOURCC('T', 'E', 'S', 'T');

// Declines unless called with flags 0, one stream and quality 9999, so the writer must ask in that
// form. Mode 0 then cancels; mode 1 names `kHandler` and accepts.
INT_PTR WINAPI fake_save_options(HWND, UINT flags, int streams, PAVISTREAM*, LPAVICOMPRESSOPTIONS* options) {
  if (FakeCodec::dialog == 2) fault();
  if (flags != 0 || streams != 1 || options[0]->dwQuality != 9999) return FALSE;
  if (FakeCodec::dialog == 0) return FALSE;
  options[0]->fccHandler = kHandler;
  return TRUE;
}
HRESULT WINAPI fake_save_options_free(int, LPAVICOMPRESSOPTIONS*) {
  ++FakeCodec::frees;
  return 0;
}
// The "compressed" stream is the source itself with an extra reference, so every write still lands
// in the writer's own stream.
HRESULT WINAPI fake_make_compressed(PAVISTREAM* out, PAVISTREAM source, LPAVICOMPRESSOPTIONS, CLSID*) {
  source->AddRef();
  *out = source;
  return AVIERR_OK;
}
// A refused format returns `AVIERR_BADFORMAT`; otherwise the format goes to the stream unchanged.
HRESULT WINAPI fake_set_format(PAVISTREAM s, LONG position, LPVOID format, LONG size) {
  if (FakeCodec::refuse_format) return AVIERR_BADFORMAT;
  return s->SetFormat(position, format, size);
}
// Faults at the chosen frame. Otherwise it writes every byte inverted, so the file shows that
// frames went through the codec.
HRESULT WINAPI fake_write(PAVISTREAM s, LONG start, LONG samples, LPVOID data, LONG size, DWORD flags,
                          LONG* samples_written, LONG* bytes_written) {
  if (start == FakeCodec::fault_frame) fault();
  std::vector<uint8_t> inverted(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
  return s->Write(start, samples, inverted.data(), size, flags, samples_written, bytes_written);
}
// Counts releases before passing the release on.
ULONG WINAPI fake_release(PAVISTREAM s) {
  ++FakeCodec::releases;
  return s->Release();
}

const OGVfwFunctions kFakeVfw = {fake_save_options, fake_save_options_free, fake_make_compressed,
                                 fake_set_format,   fake_write,             fake_release};

// Clears the system so the writer uses its own streams, installs the fake codec table and starts
// from no messages.
struct FakeVfw {
  FakeVfw(int dialog, int32_t fault_frame = -1) {
    FakeCodec::dialog = dialog;
    FakeCodec::fault_frame = fault_frame;
    FakeCodec::frees = FakeCodec::releases = 0;
    FakeCodec::refuse_format = false;
    og_avi_set_system(nullptr);
    og_vfw_set_functions(&kFakeVfw);
    og_avi_rearm_warnings();
    Messages::clear();
  }
  ~FakeVfw() {
    og_vfw_set_functions(nullptr);
    og_avi_rearm_warnings();
  }
};

// A cancelled dialog gives only the create error. A faulting dialog gives the codec crash and then
// the create error. Neither touches the old file.
TEST(AviOutputCodec, ACancelledOrFaultingDialogKeepsTheOldFile) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("movie.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testkit::write_file(name, old);
  {
    FakeVfw vfw(0);
    EXPECT_EQ(nullptr, outkit::create(name));
    EXPECT_EQ(std::vector<std::string>{kCreateError}, Messages::of_kind(ZLT_MSG_ERROR));
  }
  {
    FakeVfw vfw(2);
    EXPECT_EQ(nullptr, outkit::create(name));
    EXPECT_EQ((std::vector<std::string>{kCrashCodec, kCreateError}), Messages::of_kind(ZLT_MSG_ERROR));
  }
  EXPECT_EQ(old, testkit::read_file(name));
}

TEST(AviOutputCodec, ACodecThatRefusesTheFormatLeavesTheFramesUncompressed) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("plain.avi");
  FakeVfw vfw(1);
  FakeCodec::refuse_format = true;
  CreateArgs a;
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  std::vector<outkit::Frame> frames;
  for (uint32_t i = 0; i < a.frame_count; ++i) {
    frames.push_back(outkit::make_frame(a, i, true));
    outkit::put(o, frames.back());
  }
  EXPECT_EQ(0u, o->error);
  EXPECT_EQ(1, FakeCodec::releases);  // the codec was let go at the first frame
  EXPECT_LT(0u, OGFileClose(o));
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  ASSERT_EQ(1u, avi.streams.size());
  // With the format refused, the stream is stored uncompressed under the handler "DIB ".
  EXPECT_EQ("DIB ", avi.streams[0].handler);
  const auto video = avi.of("00db");
  ASSERT_EQ(a.frame_count, video.size());
  for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(frames[i].dib_rows(8), video[i]->data) << "frame " << i;
}

TEST(AviOutputCodec, TheChosenCodecsFramesReachTheFile) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("codec.avi");
  // The dialog accepts, and the write at video position 2 faults.
  FakeVfw vfw(1, 2);
  CreateArgs a;
  a.true_colour = true;
  a.frame_count = 4;
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  // The dialog's options are freed once, during create.
  EXPECT_EQ(1, FakeCodec::frees);
  std::vector<outkit::Frame> frames;
  for (uint32_t i = 0; i < a.frame_count; ++i) {
    frames.push_back(outkit::make_frame(a, i));
    outkit::put(o, frames.back());
  }
  // Frame 2 faulted inside the codec: one warning, the frame lost.
  EXPECT_EQ(std::vector<std::string>{kCrashFrame}, Messages::of_kind(ZLT_MSG_WARNING));
  EXPECT_EQ(1u, o->error);
  EXPECT_LT(0u, OGFileClose(o));
  // The codec stream is released once, at close.
  EXPECT_EQ(1, FakeCodec::releases);

  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  ASSERT_EQ(1u, avi.streams.size());
  EXPECT_EQ("TEST", avi.streams[0].handler);
  const auto video = avi.of("00db");
  ASSERT_EQ(4u, video.size());
  for (size_t i = 0; i < video.size(); ++i) {
    if (i == 2) {
      EXPECT_TRUE(video[i]->data.empty());
      continue;
    }
    // Each kept frame is stored as its 24-bit rows with every byte inverted by `fake_write`.
    std::vector<uint8_t> inverted = frames[i].dib_rows(24);
    for (uint8_t& b : inverted) b = static_cast<uint8_t>(~b);
    EXPECT_EQ(inverted, video[i]->data) << "frame " << i;
  }
}

}  // namespace

namespace {

// The system's own compression dialog, answered from a second thread: OK writes the file through our
// stream (the dialog offers the uncompressed format first), Cancel keeps the old file.
TEST(AviOutputCodec, TheSystemDialogAnsweredOkOrCancel) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("dialog.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testkit::write_file(name, old);
  // With both tables cleared, the real AVI library is used; the test skips if none loads.
  og_avi_set_system(nullptr);
  og_vfw_set_functions(nullptr);
  if (!og_vfw_functions()) GTEST_SKIP() << "no AVI library";
  CreateArgs a;
  a.frame_count = 3;
  {
    // The watcher answers the system dialog with Cancel, and below with OK.
    BoxWatcher cancel({IDCANCEL});
    Messages::clear();
    EXPECT_EQ(nullptr, outkit::create(name, a));
    // The dialog may show an untitled inner dialog of its own for a moment: at least one was seen.
    EXPECT_LE(1u, cancel.count());
    EXPECT_EQ(std::vector<std::string>{kCreateError}, Messages::of_kind(ZLT_MSG_ERROR));
  }
  EXPECT_EQ(old, testkit::read_file(name));
  std::vector<outkit::Frame> frames;
  {
    BoxWatcher ok({IDOK});
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    EXPECT_LE(1u, ok.count());
    for (uint32_t i = 0; i < a.frame_count; ++i) {
      frames.push_back(outkit::make_frame(a, i));
      outkit::put(o, frames.back());
    }
    EXPECT_EQ(0u, o->error);
    EXPECT_LT(0u, OGFileClose(o));
  }
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(3u, avi.total_frames);
  const auto video = avi.of("00db");
  ASSERT_EQ(3u, video.size());
  // After OK on the offered uncompressed format, the stored chunks are the frames' 8-bit rows.
  for (size_t i = 0; i < video.size(); ++i) EXPECT_EQ(frames[i].dib_rows(8), video[i]->data) << "frame " << i;
}

}  // namespace

namespace {

// Chooses the first compressor whose name holds want in the compression dialog, then confirms it.
// The compressor list of the dialog and the entry wanted in it.
struct CompressorSearch {
  const char* want;
  HWND combo;
  int item;
};

// Visits the dialog's children and looks only at combo boxes. It stops enumerating, by returning
// `FALSE`, at the first item whose text contains `want`.
BOOL CALLBACK find_compressor(HWND child, LPARAM param) {
  auto* s = reinterpret_cast<CompressorSearch*>(param);
  char cls[32] = {};
  GetClassNameA(child, cls, sizeof cls);
  if (std::strcmp(cls, "ComboBox") != 0) return TRUE;
  const LRESULT n = SendMessageA(child, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[256] = {};
    // Items whose text would not fit the 256-byte buffer with its terminator are skipped.
    if (SendMessageA(child, CB_GETLBTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof text)) continue;
    SendMessageA(child, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    if (std::strstr(text, s->want)) {
      s->combo = child;
      s->item = static_cast<int>(i);
      return FALSE;
    }
  }
  return TRUE;
}

// Polls for this process's dialog up to 500 times, 20 ms apart (about 10 seconds), and returns
// quietly if none appears.
void choose_compressor(const char* want) {
  HWND box = nullptr;
  for (int i = 0; i < 500 && !box; ++i) {
    box = msgbox_find(GetCurrentProcessId());
    if (!box) Sleep(20);
  }
  if (!box) return;
  // Gives the dialog time before its combo boxes are read.
  Sleep(200);
  CompressorSearch search = {want, nullptr, -1};
  EnumChildWindows(box, find_compressor, reinterpret_cast<LPARAM>(&search));
  if (search.combo) {
    SendMessageA(search.combo, CB_SETCURSEL, search.item, 0);
    // Setting the selection alone sends the dialog no notice, so `CBN_SELCHANGE` is sent to let it
    // take up the chosen compressor.
    SendMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(search.combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(search.combo));
  }
  // OK is posted even when nothing matched, so the dialog closes with its current choice.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// Expands 8-bit run-length coded rows (bottom-up, rows of row bytes); empty when the data is damaged.
std::vector<uint8_t> expand_rle8(const std::vector<uint8_t>& in, int32_t width, int32_t height, size_t row) {
  // Untouched pixels stay 0. Rows are indexed as stored, bottom row first.
  std::vector<uint8_t> out(row * height, 0);
  size_t p = 0;
  int32_t x = 0, y = 0;
  // Reads the data in byte pairs. A nonzero count repeats the value. A zero count is an escape: 0
  // ends the row, 1 ends the picture, 2 moves by the next two bytes, and any larger value gives
  // that many literal bytes.
  while (p + 1 < in.size()) {
    const uint8_t n = in[p], v = in[p + 1];
    p += 2;
    if (n) {
      for (int i = 0; i < n; ++i, ++x) {
        if (x >= width || y >= height) return {};
        out[y * row + x] = v;
      }
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return out;
    } else if (v == 2) {
      if (p + 1 >= in.size()) return {};
      x += in[p];
      y += in[p + 1];
      p += 2;
    } else {
      for (int i = 0; i < v; ++i, ++x) {
        if (p + i >= in.size() || x >= width || y >= height) return {};
        out[y * row + x] = in[p + i];
      }
      // Literal runs are padded to an even length: 3 bytes advance p by 4.
      p += (v + 1) & ~1u;
    }
  }
  return out;
}

// Largest colour difference the run-length codec leaves at quality 9999.
constexpr int kRleTolerance = 8;

// A real codec of the system chosen in its dialog: the frames are compressed by it and stored through
// our stream with the codec's format.
TEST(AviOutputCodec, ARealCodecChosenInTheDialog) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("rle.avi");
  og_avi_set_system(nullptr);
  og_vfw_set_functions(nullptr);
  if (!og_vfw_functions()) GTEST_SKIP() << "no AVI library";
  CreateArgs a;
  a.frame_count = 4;
  a.width = 30;
  a.height = 9;
  a.pitch = 33;
  std::vector<outkit::Frame> frames;
  {
    // Runs `choose_compressor` beside `create`, so it can answer the dialog that `create` opens.
    Automation pick([] { choose_compressor("RLE"); });
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    for (uint32_t i = 0; i < a.frame_count; ++i) {
      frames.push_back(outkit::make_frame(a, i));
      outkit::put(o, frames.back());
    }
    EXPECT_EQ(0u, o->error);
    EXPECT_LT(0u, OGFileClose(o));
  }
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(name));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(4u, avi.total_frames);
  ASSERT_EQ(1u, avi.streams.size());
  const riffwalk::Stream& v = avi.streams[0];
  ASSERT_LE(40u, v.format.size());
  // Offset 16 of the bitmap header is the compression field, and 1 is `BI_RLE8`; any other value
  // means no run-length compressor was picked.
  if (riffwalk::u32(v.format.data() + 16) != 1) GTEST_SKIP() << "no run-length codec was offered";
  // "00dc" holds the stream's compressed frames.
  const auto video = avi.of("00dc");
  ASSERT_EQ(4u, video.size());
  // The codec may merge runs of near colours at this quality: compare colours, not indices.
  for (size_t i = 0; i < video.size(); ++i) {
    const std::vector<uint8_t> want = frames[i].dib_rows(8);
    const std::vector<uint8_t> got = expand_rle8(video[i]->data, a.width, a.height, 32);
    ASSERT_EQ(want.size(), got.size()) << "frame " << i;
    int worst = 0;
    for (size_t p = 0; p < want.size(); ++p) {
      for (int c = 0; c < 3; ++c) {
        // Palettes hold 3 bytes per entry, so the wanted and decoded indices are compared by
        // colour, channel by channel.
        const int d = frames[i].palette[3 * want[p] + c] - frames[i].palette[3 * got[p] + c];
        worst = std::max(worst, d < 0 ? -d : d);
      }
    }
    EXPECT_GE(kRleTolerance, worst) << "frame " << i;
  }
}

}  // namespace
