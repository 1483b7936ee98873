// Helpers of the kit's tests: ImageMagick and Pillow driven through the shell.
#include "media/kit/kit_tools.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kittest {

bool have_tools() {
  // The static is computed once per process. It also checks that Python can import PIL.Image and
  // numpy, the imports python() puts before every program.
  static const bool present = access("/usr/bin/convert", X_OK) == 0 && access("/usr/bin/python3", X_OK) == 0 &&
                              run("/usr/bin/python3 -c 'import PIL.Image, numpy' 2>/dev/null");
  return present;
}

// Any nonzero status from std::system counts as failure, including a shell that could not start.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The pipe is read in 64 KiB chunks until end of input. A failed popen gives an empty result, and
// the command's exit status is not looked at.
std::vector<uint8_t> capture(const std::string& command) {
  std::vector<uint8_t> out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + n);
  pclose(p);
  return out;
}

namespace {

// Runs a program text with an interpreter; what it prints (standard output and errors).
std::string run_script(const std::string& interpreter, const std::string& text) {
  // mkstemp rewrites the XXXXXX in place and creates the file. The descriptor is closed and the
  // file reopened by ofstream, whose scope ends before the interpreter runs so the text is
  // flushed.
  char name[] = "/tmp/vexil-kit-script-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "no temporary file";
  close(fd);
  {
    std::ofstream f(name);
    f << text;
  }
  // Errors are merged into the output, so a traceback comes back as text the callers treat as a
  // problem.
  const std::vector<uint8_t> out = capture(interpreter + " " + name + " 2>&1");
  std::remove(name);
  return std::string(out.begin(), out.end());
}

}  // namespace

std::string python(const std::string& program) {
  return run_script("/usr/bin/python3", "import sys\nimport numpy as np\nfrom PIL import Image\n" + program + "\n");
}

std::string make_files(const std::vector<std::string>& recipes) {
  std::string shell, py, problems;
  int n = 0, lines = 0;
  for (const std::string& r : recipes) {
    if (r.rfind("py:", 0) == 0) {
      // Each program becomes a function, so that its names stay its own.
      py += "def make_" + std::to_string(n) + "():\n";
      // Each line of the program is indented two spaces as the function's body; the pass after it
      // keeps an empty program valid Python.
      std::istringstream lines(r.substr(3));
      for (std::string line; std::getline(lines, line);) py += "  " + line + "\n";
      py += "  pass\ntry:\n  make_" + std::to_string(n) + "()\nexcept Exception as e:\n  print('failed:', repr(e))\n";
      ++n;
    } else {
      shell += "( " + r + " ) >/dev/null 2>&1 || echo \"failed: line " + std::to_string(++lines) + "\"\n";
    }
  }
  if (!shell.empty()) problems += run_script("/bin/sh", shell);
  if (!py.empty()) problems += python(py);
  return problems;
}

bool make_source(const std::string& path, bool alpha, int width, int height) {
  std::ostringstream p;
  // The fixed seed 7 gives the same noise every run. With width 37, the alpha column x gets x·255
  // // 36, so 0 at the left and 255 at the right; max(w − 1, 1) avoids dividing by zero at width
  // 1.
  p << "w, h = " << width << ", " << height << "\n"
    << "y, x = np.mgrid[0:h, 0:w]\n"
    << "rng = np.random.default_rng(7)\n"
    << "r = (x * 7 + y * 3) % 256\n"
    << "g = (x * y * 5 + rng.integers(0, 40, (h, w))) % 256\n"
    << "b = np.where((y // 4) % 2 == 0, 200, (x * 11) % 256)\n"
    << "pix = np.dstack([r, g, b])\n"
    << "if " << (alpha ? "True" : "False") << ":\n"
    << "  a = (x * 255) // max(w - 1, 1)\n"
    << "  pix = np.dstack([r, g, b, a])\n"
    << "Image.fromarray(pix.astype(np.uint8)).save('" << path << "')\n"
    << "print('ok')\n";
  // Any extra output, such as an error, fails the comparison with "ok\n".
  return python(p.str()) == "ok\n";
}

// ImageMagick keeps a TGA's bottom-up row order as an orientation; -auto-orient applies it.
std::vector<uint8_t> magick_rgb(const std::string& path) {
  // "[0]" selects the file's first image, and "rgb:-" writes raw 8-bit bytes to standard output.
  return capture("/usr/bin/convert '" + path + "[0]' -auto-orient -depth 8 rgb:- 2>/dev/null");
}

std::vector<uint8_t> magick_alpha(const std::string& path) {
  return capture("/usr/bin/convert '" + path + "[0]' -auto-orient -alpha extract -depth 8 gray:- 2>/dev/null");
}

std::vector<uint8_t> pillow_rgb(const std::string& path) {
  const std::string out = python("sys.stdout.write(Image.open('" + path + "').convert('RGB').tobytes().hex())");
  std::vector<uint8_t> bytes;
  // The hex text is read two characters at a time; a trailing odd character is dropped.
  for (size_t i = 0; i + 1 < out.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(out.substr(i, 2), nullptr, 16)));
  return bytes;
}

Picture::Picture(int32_t width, int32_t height, int32_t bits) { allocimage(&image, width, height, bits); }

std::vector<uint8_t> kit_rgb(const KitImage& image, int32_t width) {
  std::vector<uint8_t> out;
  // Rows are read from the last in memory to the first, so kit pictures are stored bottom-up.
  for (int32_t y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = image.pixels + static_cast<int64_t>(y) * image.pitch;
    for (int32_t x = 0; x < width; ++x) {
      // Kit pixels and palette entries hold blue, green, red, so the bytes are pushed reversed. A
      // 24- or 32-bit picture steps 3 or 4 bytes per pixel.
      const uint8_t* p = image.bits == 8 ? image.palette[row[x]] : row + x * (image.bits / 8);
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
  }
  return out;
}

std::vector<uint8_t> kit_plane(const KitImage& image, int32_t width) {
  std::vector<uint8_t> out;
  for (int32_t y = image.height - 1; y >= 0; --y) {
    const uint8_t* row = image.pixels + static_cast<int64_t>(y) * image.pitch;
    // Alpha is the fourth byte of a 32-bit pixel.
    for (int32_t x = 0; x < width; ++x) out.push_back(image.bits == 32 ? row[4 * x + 3] : row[x]);
  }
  return out;
}

std::string differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, int channels,
                   int width) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) {
      // With 3 channels and width 37, index 115 is pixel 38, reported as x 1, y 1, channel 1.
      const size_t pixel = i / channels;
      return "at x " + std::to_string(pixel % width) + " y " + std::to_string(pixel / width) + " channel " +
             std::to_string(i % channels) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    }
  }
  return {};
}

}  // namespace kittest
