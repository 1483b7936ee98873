// The buffered bit-level file handles: bit order, mixed byte and bit transfers, turn-arounds between
// reading and writing, positions (beyond 4 GiB too), alignment, lines and the name operations.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "util/zltfile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i holds i*7+1 modulo 256, so byte 0 is 1 and byte 3 is 22; tests index this pattern to
// predict bytes read back.
Bytes iota_bytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

// Bit-by-bit model of the stream: bit k is bit (k mod 8) of byte (k div 8).
struct BitModel {
  std::vector<bool> bits;
  // Appends the value's low count bits, least significant first: put(5,3) then put(1,5) gives bits
  // 1,0,1,1,0,0,0,0, which bytes() packs into 0x0D.
  void put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) bits.push_back((value >> i) & 1);
  }
  // A trailing partial byte is filled with zero bits, matching the padding the handle writes at
  // close.
  Bytes bytes() const {
    Bytes out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) out[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    return out;
  }
};

// Zero, sizes below and at four bytes, a large size and a negative one; each test looping over
// these expects the same bytes and positions from all of them.
const int32_t kBufferSizes[] = {0, 1, 3, 4, 16, 4096, -4096};

}  // namespace

TEST(ZLTFileOpen, RefusesBadArguments) {
  testkit::ScratchDir dir;
  std::string name = dir.path("a.bin");
  ASSERT_TRUE(testkit::write_file(name, {1, 2, 3}));
  // Mode values other than the named ones are refused, as are a null name, an absent file for
  // reading and a 300-character name for creation.
  EXPECT_EQ(ZLTFileOpen(16, name.c_str(), 249), nullptr);
  EXPECT_EQ(ZLTFileOpen(16, name.c_str(), 252), nullptr);
  EXPECT_EQ(ZLTFileOpen(16, nullptr, ZLTFILE_READ), nullptr);
  EXPECT_EQ(ZLTFileOpen(16, dir.path("absent").c_str(), ZLTFILE_READ), nullptr);
  EXPECT_EQ(ZLTFileCreate(16, nullptr), nullptr);
  std::string long_name(300, 'x');
  EXPECT_EQ(ZLTFileCreate(16, dir.path(long_name).c_str()), nullptr);
  // A null handle behaves as a closed one.
  EXPECT_EQ(ZLTFileGetPos(nullptr), 0u);
  EXPECT_EQ(ZLTFileAtEnd(nullptr), 1);
  EXPECT_EQ(ZLTFileGetName(nullptr, nullptr), nullptr);
  ZLTFileClose(nullptr);
}

TEST(ZLTFileBits, HandMadeBitOrder) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> puts;  // (value, count)
    Bytes expected;
  };
  // "one bit then 24" traced: bit 1, then 0xEF shifted up one gives 0xDE, so byte 0 is 0xDF; the
  // top bit of 0xAB spills into a fourth byte 0x01.
  const Case cases[] = {
      {"3 then 5 bits", {{5, 3}, {1, 5}}, {0x0D}},
      {"3 bits padded at close", {{0xFF, 3}}, {0x07}},
      {"16 bits little-endian", {{0x1234, 16}}, {0x34, 0x12}},
      {"one bit then 24", {{1, 1}, {0xABCDEF, 24}}, {0xDF, 0x9B, 0x57, 0x01}},
      {"count 33 is one bit", {{0xFFFFFFFF, 33}}, {0x01}},
      {"count 0 writes nothing", {{0xFF, 0}, {2, 2}}, {0x02}},
      {"12 bits", {{0xABC, 12}, {0x5, 4}}, {0xBC, 0x5A}},
  };
  for (const Case& c : cases) {
    for (int32_t buffer : kBufferSizes) {
      testkit::ScratchDir dir;
      std::string name = dir.path("bits.bin");
      ZLTFILE* h = ZLTFileCreate(buffer, name.c_str());
      ASSERT_NE(h, nullptr);
      for (auto [value, count] : c.puts) ZLTFilePutBits(h, value, count);
      // Closing pads the pending bits with zeros and writes them, which the "padded at close" case
      // checks.
      ZLTFileClose(h);
      EXPECT_EQ(testkit::read_file(name), c.expected) << c.what << " buffer " << buffer;
    }
  }
}

TEST(ZLTFileBits, ReadBackFiveAndOne) {
  testkit::ScratchDir dir;
  std::string name = dir.path("b.bin");
  ASSERT_TRUE(testkit::write_file(name, {0x0D, 0x78, 0x56, 0x34, 0x12, 0xAA}));
  ZLTFILE* h = ZLTFileOpen(16, name.c_str(), ZLTFILE_READ);
  ASSERT_NE(h, nullptr);
  // A count of 0 returns 0 and leaves the position at 0.
  EXPECT_EQ(ZLTFileGetBits(h, 0), 0u);
  EXPECT_EQ(ZLTFileGetPos(h), 0u);
  EXPECT_EQ(ZLTFileGetBits(h, 3), 5u);
  EXPECT_EQ(ZLTFileGetPos(h), 0u);  // the partly read byte is still the current one
  EXPECT_EQ(ZLTFileBitPos(h), 3u);
  // The remaining five bits of 0x0D are 0x0D >> 3 = 1, which completes byte 0 and moves the
  // position to 1.
  EXPECT_EQ(ZLTFileGetBits(h, 5), 1u);
  EXPECT_EQ(ZLTFileBitPos(h), 0u);
  EXPECT_EQ(ZLTFileGetPos(h), 1u);
  // The low nibble of 0x78 is 8, leaving its high nibble 7 pending.
  EXPECT_EQ(ZLTFileGetBits(h, 4), 0x8u);
  // 32 bits honour the 4 pending bits: 0x7 from byte 1, then bytes 2..4, then the low nibble of 0xAA.
  EXPECT_EQ(ZLTFileGetBits(h, 32), 0xA1234567u);
  EXPECT_EQ(ZLTFileBitPos(h), 4u);
  EXPECT_EQ(ZLTFileGetPos(h), 5u);
  // Drops the four unread bits of byte 5, so the position reaches 6, the end of the file.
  ZLTFileByteAlign(h);
  EXPECT_EQ(ZLTFileGetPos(h), 6u);
  EXPECT_EQ(ZLTFileAtEnd(h), 1);
  ZLTFileClose(h);
}

// Random runs of every put operation, checked against the bit model, then read back with the
// matching get operations, for every buffer size.
TEST(ZLTFileBits, MixedTransfersRoundTrip) {
  enum Op { kBits, k8, k16, k32, kBytes };
  std::mt19937 rng(1234);
  for (int32_t buffer : kBufferSizes) {
    struct Step {
      Op op;
      uint32_t value;
      uint32_t count;
      Bytes bytes;
    };
    std::vector<Step> steps;
    BitModel model;
    for (int i = 0; i < 400; ++i) {
      Step s{static_cast<Op>(rng() % 5), static_cast<uint32_t>(rng()), 0, {}};
      switch (s.op) {
        // A count of 32 needs the full mask because shifting 1u by 32 is undefined.
        case kBits: s.count = 1 + rng() % 32; s.value &= s.count == 32 ? ~0u : (1u << s.count) - 1; model.put(s.value, s.count); break;
        case k8: s.value &= 0xFF; model.put(s.value, 8); break;
        case k16: s.value &= 0xFFFF; model.put(s.value, 16); break;
        case k32: model.put(s.value, 32); break;
        case kBytes:
          // Byte runs hold 0 to 39 bytes, so empty transfers are exercised too.
          s.bytes.resize(rng() % 40);
          for (auto& b : s.bytes) b = static_cast<uint8_t>(rng()), model.put(b, 8);
          break;
      }
      steps.push_back(s);
    }
    testkit::ScratchDir dir;
    std::string name = dir.path("mix.bin");
    ZLTFILE* h = ZLTFileCreate(buffer, name.c_str());
    ASSERT_NE(h, nullptr);
    for (const Step& s : steps) {
      switch (s.op) {
        case kBits: ZLTFilePutBits(h, s.value, s.count); break;
        case k8: ZLTFilePut8(h, static_cast<uint8_t>(s.value)); break;
        case k16: ZLTFilePut16(h, static_cast<uint16_t>(s.value)); break;
        case k32: ZLTFilePut32(h, s.value); break;
        case kBytes: EXPECT_EQ(ZLTFilePut(h, s.bytes.data(), static_cast<uint32_t>(s.bytes.size())), s.bytes.size()); break;
      }
    }
    EXPECT_EQ(ZLTFileGetPos(h), model.bits.size() / 8) << "pending bits do not count";
    ZLTFileClose(h);
    ASSERT_EQ(testkit::read_file(name), model.bytes()) << "buffer " << buffer;

    // Reopened with the same buffer size it was written with.
    h = ZLTFileOpen(buffer, name.c_str(), ZLTFILE_READ);
    ASSERT_NE(h, nullptr);
    size_t bit = 0;
    for (const Step& s : steps) {
      switch (s.op) {
        case kBits: EXPECT_EQ(ZLTFileGetBits(h, s.count), s.value); bit += s.count; break;
        case k8: EXPECT_EQ(ZLTFileGet8(h), s.value); bit += 8; break;
        case k16: EXPECT_EQ(ZLTFileGet16(h), s.value); bit += 16; break;
        case k32: EXPECT_EQ(ZLTFileGet32(h), s.value); bit += 32; break;
        case kBytes: {
          Bytes got(s.bytes.size());
          EXPECT_EQ(ZLTFileGet(h, got.data(), static_cast<uint32_t>(got.size())), got.size());
          EXPECT_EQ(got, s.bytes);
          bit += 8 * got.size();
          break;
        }
      }
      // After every step the byte position times 8 plus the bit position must equal the bits
      // consumed, so byte and bit reads share one cursor.
      ASSERT_EQ(ZLTFileGetPos(h) * 8 + ZLTFileBitPos(h), bit) << "buffer " << buffer;
    }
    ZLTFileClose(h);
  }
}

// Random reads, writes and seeks on one read-write handle against an in-memory copy of the file.
TEST(ZLTFileTurnaround, RandomReadWriteSeekMatchesModel) {
  for (int32_t buffer : kBufferSizes) {
    // The seed depends on the buffer size, so each size sees a different sequence of steps.
    std::mt19937 rng(77 + buffer);
    testkit::ScratchDir dir;
    std::string name = dir.path("rw.bin");
    Bytes model = iota_bytes(300);
    ASSERT_TRUE(testkit::write_file(name, model));
    ZLTFILE* h = ZLTFileOpen(buffer, name.c_str(), ZLTFILE_READWRITE);
    ASSERT_NE(h, nullptr);
    uint64_t pos = 0;
    for (int i = 0; i < 600; ++i) {
      // Mostly transfers of up to 4 bytes, with one in three up to 39, so they fall both inside
      // and across buffer boundaries.
      uint32_t n = rng() % 3 == 0 ? rng() % 40 : rng() % 5;
      switch (rng() % 4) {
        case 0: {
          Bytes got(n);
          uint32_t r = ZLTFileGetNB(h, got.data(), n);
          // A read near the end returns only the bytes left after pos, 0 at the end.
          uint32_t expect = static_cast<uint32_t>(std::min<uint64_t>(n, model.size() - std::min<uint64_t>(pos, model.size())));
          ASSERT_EQ(r, expect) << "step " << i << " buffer " << buffer;
          EXPECT_TRUE(std::equal(got.begin(), got.begin() + r, model.begin() + pos)) << "step " << i;
          pos += r;
          break;
        }
        case 1: {
          Bytes src(n);
          for (auto& b : src) b = static_cast<uint8_t>(rng());
          ASSERT_EQ(ZLTFilePutNB(h, src.data(), n), n);
          // A write past the end grows the model just as the file grows.
          if (pos + n > model.size()) model.resize(pos + n);
          std::copy(src.begin(), src.end(), model.begin() + pos);
          pos += n;
          break;
        }
        case 2: {
          // Targets run from 0 to the size inclusive, so seeking exactly to the end is covered.
          uint64_t target = rng() % (model.size() + 1);
          // SetPos is expected to return the position it leaves.
          EXPECT_EQ(ZLTFileSetPos(h, target), pos);
          pos = target;
          break;
        }
        case 3:
          // The size must include written bytes still held in the buffer.
          EXPECT_EQ(ZLTFileSize(h), model.size()) << "step " << i << " buffer " << buffer;
          EXPECT_EQ(ZLTFileAtEnd(h), pos >= model.size() ? 1 : 0);
          break;
      }
      ASSERT_EQ(ZLTFileGetPos(h), pos) << "step " << i << " buffer " << buffer;
    }
    ZLTFileClose(h);
    // After close the file equals the model, so every buffered write reached the file.
    EXPECT_EQ(testkit::read_file(name), model) << "buffer " << buffer;
  }
}

TEST(ZLTFileTurnaround, WritingBitsAfterReadingAndReadingAfterWritingBits) {
  testkit::ScratchDir dir;
  std::string name = dir.path("t.bin");
  ASSERT_TRUE(testkit::write_file(name, iota_bytes(64)));
  ZLTFILE* h = ZLTFileOpen(16, name.c_str(), ZLTFILE_READWRITE);
  ASSERT_NE(h, nullptr);
  // Byte 0 of the pattern is 1.
  EXPECT_EQ(ZLTFileGet8(h), 1);
  ZLTFilePutBits(h, 0x3, 2);  // pending bits do not count in the position, which stays 1
  EXPECT_EQ(ZLTFileGetPos(h), 1u);
  // Turning to reading pads and writes the pending byte, then reads from the position: that byte.
  EXPECT_EQ(ZLTFileGet8(h), 0x03);
  EXPECT_EQ(ZLTFileGetPos(h), 2u);
  ZLTFileGetBits(h, 3);  // a partly read byte is dropped when writing starts at its offset
  ZLTFilePut8(h, 0x44);
  EXPECT_EQ(ZLTFileGetPos(h), 3u);
  // Reading resumes at offset 3 with the pattern byte 22.
  EXPECT_EQ(ZLTFileGet8(h), iota_bytes(64)[3]);
  ZLTFileClose(h);
  // Byte 1 became the two bits 0b11 padded to 0x03, and byte 2 the 0x44 written over the partly
  // read byte.
  Bytes expect = iota_bytes(64);
  expect[1] = 0x03;
  expect[2] = 0x44;
  EXPECT_EQ(testkit::read_file(name), expect);
}

TEST(ZLTFilePositions, MoveInsideReadBufferDoesNotTouchTheFile) {
  testkit::ScratchDir dir;
  std::string name = dir.path("p.bin");
  ASSERT_TRUE(testkit::write_file(name, iota_bytes(64)));
  ZLTFILE* h = ZLTFileOpen(16, name.c_str(), ZLTFILE_READ);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ZLTFileGet8(h), 1);  // fills 16 bytes
  // With a 16-byte buffer filled from offset 0, offsets 0..15 are buffered and 16 is not.
  EXPECT_EQ(ZLTFileIsInBuffer(h, 10), 1);
  EXPECT_EQ(ZLTFileIsInBuffer(h, 16), 0);
  // Changed behind the handle where the system allows it (Windows refuses: the handle shares reading only).
  bool changed = testkit::write_file(name, Bytes(64, 0xEE));
  // SetPos returns the previous position, 1.
  EXPECT_EQ(ZLTFileSetPos(h, 10), 1u);
  EXPECT_EQ(ZLTFileSetPos(h, 10), 10u);  // no move
  EXPECT_EQ(ZLTFileGet8(h), iota_bytes(64)[10]);  // still the buffered byte
  ZLTFileSetPos(h, 20);
  EXPECT_EQ(ZLTFileGet8(h), changed ? 0xEE : iota_bytes(64)[20]);  // outside: read from the file
  ZLTFileClose(h);
}

TEST(ZLTFilePositions, SizeCountsBufferedBytesAndAtEndAfterOneBuffer) {
  testkit::ScratchDir dir;
  std::string name = dir.path("s.bin");
  ZLTFILE* h = ZLTFileCreate(4096, name.c_str());
  ASSERT_NE(h, nullptr);
  Bytes data = iota_bytes(100);
  ZLTFilePutNB(h, data.data(), 100);
  // Size counts the 100 bytes still held in the 4096-byte buffer, though the file on disk is still
  // empty.
  EXPECT_EQ(ZLTFileSize(h), 100u);
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
  ZLTFileClose(h);

  h = ZLTFileCreate(16, name.c_str());
  ASSERT_NE(h, nullptr);
  ZLTFilePutNB(h, data.data(), 16);
  // Writing exactly one 16-byte buffer's worth leaves the handle at the end.
  EXPECT_EQ(ZLTFileAtEnd(h), 1);
  ZLTFileClose(h);
  EXPECT_EQ(zltfilesize(name.c_str()), 16u);
  // The name-level size gives 0 for a missing file.
  EXPECT_EQ(zltfilesize(dir.path("absent").c_str()), 0u);
}

TEST(ZLTFilePositions, BeyondFourGiB) {
  testkit::ScratchDir dir;
  std::string name = dir.path("big.bin");
  // Five GiB plus 3, a position that does not fit in 32 bits.
  const uint64_t far = (5ull << 30) + 3;
  ZLTFILE* h = ZLTFileCreate(4096, name.c_str());
  ASSERT_NE(h, nullptr);
  ZLTFilePut8(h, 0x11);
  EXPECT_EQ(ZLTFileSetPos(h, far), 1u);
  if (ZLTFileGetPos(h) != far) {
    ZLTFileClose(h);
    GTEST_SKIP() << "the file system refuses a seek past 4 GiB";
  }
  ZLTFilePut32(h, 0xCAFEBABE);
  EXPECT_EQ(ZLTFileGetPos(h), far + 4);
  EXPECT_EQ(ZLTFileSize(h), far + 4);
  ZLTFileClose(h);
  EXPECT_EQ(zltfilesize(name.c_str()), far + 4);

  h = ZLTFileOpen(16, name.c_str(), ZLTFILE_READ);
  ASSERT_NE(h, nullptr);
  // Put32 stored 0xCAFEBABE little-endian, bytes BE BA FE CA from far, so far+1 holds 0xBA.
  EXPECT_EQ(ZLTFileSetPos(h, far + 1), 0u);
  EXPECT_EQ(ZLTFileGetBits(h, 8), 0xBAu);
  // Four bits of 0xFE give its low nibble 0xE, and the partly read byte at far+2 stays current.
  EXPECT_EQ(ZLTFileGetBits(h, 4), 0xEu);
  EXPECT_EQ(ZLTFileGetPos(h), far + 2);
  // The test expects the buffer, filled from far+1, not to hold far.
  EXPECT_EQ(ZLTFileIsInBuffer(h, far), 0);
  EXPECT_EQ(ZLTFileIsInBuffer(h, far + 2), 1);
  EXPECT_EQ(ZLTFileSetPos(h, far - 1), far + 2);
  EXPECT_EQ(ZLTFileAtEnd(h), 0);
  // From far-1 the bytes are 00 (never written), BE, BA, FE, which read little-endian give
  // 0xFEBABE00.
  EXPECT_EQ(ZLTFileGet32(h), 0xFEBABE00u);
  EXPECT_EQ(ZLTFileAtEnd(h), 0);
  EXPECT_EQ(ZLTFileGet8(h), 0xCAu);
  EXPECT_EQ(ZLTFileAtEnd(h), 1);
  ZLTFileClose(h);
  // Removes the five-GiB file at once rather than leaving it to the scratch directory.
  std::filesystem::remove(name);
}

TEST(ZLTFileAlign, ExtendsWithZerosOrMovesInside) {
  struct Case {
    uint64_t start;
    uint32_t multiple;
    uint64_t pos_after;
    uint64_t size_after;
  };
  const Case cases[] = {
      {20, 16, 32, 32}, {16, 16, 16, 24}, {3, 8, 8, 24}, {20, 0, 20, 24}, {20, 1, 20, 24}, {24, 5, 25, 25},
  };
  for (const Case& c : cases) {
    testkit::ScratchDir dir;
    std::string name = dir.path("al.bin");
    ASSERT_TRUE(testkit::write_file(name, Bytes(24, 0x99)));
    ZLTFILE* h = ZLTFileOpen(16, name.c_str(), ZLTFILE_READWRITE);
    ASSERT_NE(h, nullptr);
    ZLTFileSetPos(h, c.start);
    ZLTFileAlign(h, c.multiple);
    EXPECT_EQ(ZLTFileGetPos(h), c.pos_after) << c.start << " " << c.multiple;
    ZLTFileClose(h);
    // The first 24 bytes keep 0x99 and any growth past them is zeros.
    Bytes expect(c.size_after, 0);
    std::fill(expect.begin(), expect.begin() + 24, 0x99);
    EXPECT_EQ(testkit::read_file(name), expect) << c.start << " " << c.multiple;
  }
}

TEST(ZLTFileAlign, PadsPendingBitsFirst) {
  testkit::ScratchDir dir;
  std::string name = dir.path("ab.bin");
  ZLTFILE* h = ZLTFileCreate(0, name.c_str());
  ASSERT_NE(h, nullptr);
  // The three pending bits, value 1, are padded into byte 0x01 before aligning, so aligning to 4
  // adds three zero bytes.
  ZLTFilePutBits(h, 1, 3);
  ZLTFileAlign(h, 4);
  EXPECT_EQ(ZLTFileGetPos(h), 4u);
  ZLTFileClose(h);
  EXPECT_EQ(testkit::read_file(name), (Bytes{1, 0, 0, 0}));
}

TEST(ZLTFileGetLine, Lines) {
  struct Case {
    std::string content;
    uint32_t size;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ab\r\n", 10, {"ab"}},
      {"ab\r\n", 2, {"a", "b", "", ""}},
      {"one\ntwo", 10, {"one", "two"}},
      {"x\n", 1, {""}},
  };
  for (const Case& c : cases) {
    testkit::ScratchDir dir;
    std::string name = dir.path("l.txt");
    ASSERT_TRUE(testkit::write_file(name, Bytes(c.content.begin(), c.content.end())));
    ZLTFILE* h = ZLTFileOpen(4, name.c_str(), ZLTFILE_READ);
    ASSERT_NE(h, nullptr);
    for (const std::string& line : c.lines) {
      char out[16];
      // Filling with 'Z' shows whether the call writes at or past index size.
      std::memset(out, 'Z', sizeof out);
      EXPECT_EQ(ZLTFileGetLine(h, out, c.size), out);
      EXPECT_EQ(std::string(out), line) << c.content << " size " << c.size;
      if (c.size < sizeof out) {
        EXPECT_EQ(out[c.size], 'Z');
      }
    }
    ZLTFileClose(h);
  }
}

TEST(ZLTFileWrites, WriteErrorFlagOnReadOnlyHandle) {
  testkit::ScratchDir dir;
  std::string name = dir.path("ro.bin");
  ASSERT_TRUE(testkit::write_file(name, {1, 2, 3}));
  for (int32_t buffer : {0, 16}) {
    ZLTFILE* h = ZLTFileOpen(buffer, name.c_str(), ZLTFILE_READ);
    ASSERT_NE(h, nullptr);
    // The write error flag is read straight from the handle's field.
    EXPECT_EQ(h->write_error, 0u);
    ZLTFilePut8(h, 9);
    // Flushing pushes the buffered byte toward the read-only file, which must set the flag whether
    // or not a buffer was used.
    ZLTFileFlush(h, 0);
    EXPECT_EQ(h->write_error, 1u) << buffer;
    ZLTFileClose(h);
  }
  // The refused write left the file unchanged.
  EXPECT_EQ(testkit::read_file(name), (Bytes{1, 2, 3}));
}

TEST(ZLTFileNames, EraseRenameLogAndName) {
  testkit::ScratchDir dir;
  std::string a = dir.path("a.txt"), b = dir.path("b.txt"), c = dir.path("c.txt");
  // Erase returns 1 for a missing file and 0 once it removes one.
  EXPECT_EQ(ZLTFileErase(a.c_str()), 1);
  ASSERT_TRUE(testkit::write_file(a, {'x'}));
  ASSERT_TRUE(testkit::write_file(c, {'c'}));
  EXPECT_EQ(ZLTFileRename(b.c_str(), a.c_str()), 0);  // destination first
  EXPECT_EQ(testkit::read_file(b), Bytes{'x'});
  // The source a.txt no longer exists, so the rename returns 1.
  EXPECT_EQ(ZLTFileRename(b.c_str(), a.c_str()), 1);
  EXPECT_EQ(ZLTFileRename(c.c_str(), b.c_str()), 2);  // never replaces an existing file
  EXPECT_EQ(testkit::read_file(c), Bytes{'c'});
  EXPECT_EQ(ZLTFileErase(b.c_str()), 0);
  EXPECT_EQ(ZLTFileErase(b.c_str()), 1);

  std::string log = dir.path("log.txt");
  // LogString appends each text without any separator between calls.
  LogString(log.c_str(), "first ");
  LogString(log.c_str(), "second");
  EXPECT_EQ(testkit::read_file(log), (Bytes{'f', 'i', 'r', 's', 't', ' ', 's', 'e', 'c', 'o', 'n', 'd'}));

  ZLTFILE* h = ZLTFileOpen(0, log.c_str(), ZLTFILE_READ);
  ASSERT_NE(h, nullptr);
  // Room for the longest name plus its terminator; GetName fills the copy and returns it.
  char copy[ZLTFILE_NAME_MAX + 1];
  EXPECT_STREQ(ZLTFileGetName(h, copy), log.c_str());
  EXPECT_STREQ(copy, log.c_str());
  ZLTFileClose(h);
}

TEST(ZLTFileNames, TimeRoundTripsAtItsGranularity) {
  testkit::ScratchDir dir;
  std::string name = dir.path("t.bin");
  ZLTFILE* h = ZLTFileCreate(16, name.c_str());
  ASSERT_NE(h, nullptr);
  ZLTFilePut8(h, 1);
  // A file time high half of 0x01D00000 lies in 2014; a freshly written file is far later.
  EXPECT_GT(ZLTFileGetTime(h), 0x01D00000u);
  // Each set time is expected back exactly, including one below the fresh-file bound.
  for (uint32_t t : {0x01D00000u, 0x01D12345u, 0x01C00001u}) {
    ZLTFileSetTime(h, t);
    EXPECT_EQ(ZLTFileGetTime(h), t);
  }
  ZLTFileClose(h);
  // Setting the time leaves the content as written.
  EXPECT_EQ(testkit::read_file(name), Bytes{1});
}
