// The Windows screens: opening and closing, palettes, drawing changed rectangles through GDI (standard
// DIBs with StretchDIBits, DIB sections or WinG bitmaps with BitBlt/StretchBlt), the rectangle batch
// and display-mode changes. Direct DirectDraw writes live in screen_ddraw_win32.cpp, the DISPDIB
// full-screen types in screen_dispdib_win32.cpp.
#include "display/screen_win32.h"

#include <cstring>
#include <new>
#include <optional>

#include "display/blitter.h"
#include "display/screen_rules.h"
#include "platform/platform.h"

namespace {

// Frame memory beyond this many bytes is refused: no movie frame comes near it.
constexpr int64_t kMaxFrameBytes = 64 << 20;

// The one ScreenSystem the whole file works on. Its *_tried and *_looked_up flags make each probe
// run once per process; screen_reset_system and VexilScreenFreeLibraries are the only places here
// that clear them.
ScreenSystem g_system;

// Puts identity indices 0..255 into the shared table for DIB_PAL_COLORS, so pixel value i selects
// logical palette entry i. The 256 WORDs fill only the first 512 of the union's 1024 bytes; the
// rest is zeroed so no leftover RGBQUAD bytes stay behind.
void set_index_table() {
  for (int i = 0; i < 256; ++i) g_system.info.indices[i] = static_cast<WORD>(i);
  std::memset(reinterpret_cast<uint8_t*>(g_system.info.colours) + 512, 0, 512);
}

// Runs once per process, but a failed GetDC returns before measured is set, so VexilScreenOpen
// fails and the next open measures again. palette_colours is screen_colours capped at 256.
// static_colours is the count kept at each end of a 256-colour palette: NUMCOLORS 20 gives 10. Any
// value outside 0..128 is treated as none.
void measure_display() {
  if (g_system.measured) return;
  WindowDC screen(nullptr);
  HDC dc = screen.get();
  if (!dc) return;
  g_system.screen_colours = screen_colour_count(GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL));
  g_system.palette_colours = g_system.screen_colours < 256 ? static_cast<int32_t>(g_system.screen_colours) : 256;
  g_system.static_colours = g_system.screen_colours == 256 ? GetDeviceCaps(dc, NUMCOLORS) / 2 : 0;
  if (g_system.static_colours < 0 || g_system.static_colours > 128) g_system.static_colours = 0;
  std::memset(&g_system.info, 0, sizeof g_system.info);
  g_system.info.header.biSize = sizeof(BITMAPINFOHEADER);
  g_system.info.header.biPlanes = 1;
  g_system.info.header.biBitCount = 8;
  g_system.info.header.biCompression = BI_RGB;
  set_index_table();
  DWORD version = GetVersion();
  // The low byte of GetVersion is the major version: below 4 picks one fixed address, otherwise
  // the other. It becomes frame_memory only for the 320x200 direct type.
  g_system.vga_memory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>((version & 0xFF) < 4 ? 0xB0000 : 0xA0000));

  // Flush the system palette: 256 black entries, none collapsed onto another.
  struct {
    // This struct has LOGPALETTE's layout with room for all 256 entries; 0x300 below is its
    // version word.
    WORD version, count;
    PALETTEENTRY entries[256];
  } black{0x300, 256, {}};
  for (auto& e : black.entries) e.peFlags = PC_NOCOLLAPSE;
  GdiObject<HPALETTE> pal(CreatePalette(reinterpret_cast<LOGPALETTE*>(&black)));
  if (pal.get()) {
    // Selected as a foreground palette and realized. The old palette is then selected back, so the
    // GdiObject deletes a palette no longer in the DC; pal is declared after the DC and goes
    // first.
    HPALETTE old = SelectPalette(dc, pal.get(), FALSE);
    RealizePalette(dc);
    if (old) SelectPalette(dc, old, FALSE);
  }
  g_system.measured = true;
}

// Looked up by name so systems lacking the calls still run, and a null pointer means the call is
// not there. On Win32s (platform bit 31 set, major version 3), or when tests hide them, both stay
// null and try_open falls back to WinG for the DIB section type.
void look_up_gdi() {
  if (g_system.gdi_looked_up) return;
  g_system.gdi_looked_up = true;
  DWORD version = GetVersion();
  bool win32s = (version & 0x80000000u) && (version & 0xFF) == 3;
  if (win32s || g_system.hide_dib_sections) return;
  HMODULE gdi = GetModuleHandleA("GDI32");
  if (!gdi) return;
  g_system.create_dib_section =
      reinterpret_cast<CreateDIBSectionFn>(reinterpret_cast<void*>(GetProcAddress(gdi, "CreateDIBSection")));
  g_system.set_dib_color_table =
      reinterpret_cast<SetDIBColorTableFn>(reinterpret_cast<void*>(GetProcAddress(gdi, "SetDIBColorTable")));
}

template <typename F>
F wing_proc(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_system.wing, name)));
}

// Loads WING32.DLL once. The error mode suppresses the system's missing-file and critical-error
// boxes and is restored straight after. The result is recomputed on every call from the stored
// pointers, so a library missing any one of the six entries counts as absent while staying loaded
// until VexilScreenFreeLibraries.
bool load_wing() {
  if (!g_system.wing_tried) {
    g_system.wing_tried = true;
    if (!g_system.hide_dib_sections) {
      UINT old_mode = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
      g_system.wing = LoadLibraryA("WING32.DLL");
      SetErrorMode(old_mode);
    }
    if (g_system.wing) {
      g_system.wing_create_dc = wing_proc<WinGCreateDCFn>("WinGCreateDC");
      g_system.wing_create_bitmap = wing_proc<WinGCreateBitmapFn>("WinGCreateBitmap");
      g_system.wing_bitblt = wing_proc<WinGBitBltFn>("WinGBitBlt");
      g_system.wing_stretchblt = wing_proc<WinGStretchBltFn>("WinGStretchBlt");
      g_system.wing_recommend = wing_proc<WinGRecommendDIBFormatFn>("WinGRecommendDIBFormat");
      g_system.wing_set_color_table = wing_proc<WinGSetDIBColorTableFn>("WinGSetDIBColorTable");
    }
  }
  return g_system.wing && g_system.wing_create_dc && g_system.wing_create_bitmap && g_system.wing_bitblt &&
         g_system.wing_stretchblt && g_system.wing_recommend && g_system.wing_set_color_table;
}

// Also called on half-opened screens from try_open, so each release depends only on what was set.
// The 320x200 direct type's frame_memory is the VGA address, not heap, so only its back buffer is
// freed. A DIB section's frame_memory belongs to the bitmap and goes with DeleteObject, after the
// old bitmap is selected back into the memory DC.
void free_screen(VexilScreen* s) {
  if (!s) return;
  if (s->type == VEXIL_SCREEN_320X240 || s->type == VEXIL_SCREEN_320X200 ||
      s->type == VEXIL_SCREEN_320X200_DIRECT) {
    screen_dispdib_close(s);
    if (s->type != VEXIL_SCREEN_320X200_DIRECT) plat_heap_free(s->frame_memory);
    plat_heap_free(s->back_buffer);
  } else if (s->type == VEXIL_SCREEN_DIB) {
    plat_heap_free(s->frame_memory);
  } else if (s->type == VEXIL_SCREEN_DIBSECTION) {
    screen_ddraw_close(s);
    if (s->memory_dc && s->old_bitmap) SelectObject(static_cast<HDC>(s->memory_dc), s->old_bitmap);
    if (s->bitmap) DeleteObject(s->bitmap);
    if (s->memory_dc) DeleteDC(static_cast<HDC>(s->memory_dc));
    VexilBlitterFree(s->blitter);
  }
  plat_heap_free(s->batch);
  if (s->palette_object) DeleteObject(s->palette_object);
  delete s;
}

// The type-specific part of opening (step 5 onwards); false fails the open.
bool open_dib(VexilScreen* s) {
  // A standard DIB is top-down only where CreateDIBSection exists (look_up_gdi ran in try_open);
  // otherwise it is bottom-up. The buffer is pitch x height bytes, pitch being width rounded up to
  // 8.
  s->bottom_up = g_system.create_dib_section ? 0 : 1;
  s->frame_memory = static_cast<uint8_t*>(plat_heap_alloc(static_cast<size_t>(s->pitch) * s->height));
  return s->frame_memory != nullptr;
}

bool open_dib_section(VexilScreen* s, bool quarter, bool direct, uint32_t flags) {
  // rect_mode is 1 when screen_quarter finds a scale that is not a quarter-pixel multiple (one
  // bounding rectangle), else 0.
  s->rect_mode = quarter ? 1 : 0;
  ScreenBitmapInfo& info = g_system.info;
  set_index_table();
  info.header.biWidth = s->pitch;
  // Asks for a top-down bitmap with height -1. WinGRecommendDIBFormat may turn the sign positive
  // to ask for bottom-up, and that sign alone sets bottom_up. Without WinG the request stands, so
  // DIB sections are top-down.
  info.header.biHeight = -1;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biSizeImage = 0;
  if (s->uses_wing) g_system.wing_recommend(reinterpret_cast<BITMAPINFO*>(&info));
  s->bottom_up = info.header.biHeight >= 0 ? 1 : 0;
  // The fields are written again because the recommendation may have changed them. The index table
  // is refilled for the same reason before the bitmap takes it with DIB_PAL_COLORS.
  info.header.biWidth = s->pitch;
  info.header.biHeight = s->bottom_up ? s->height : -s->height;
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 0;
  set_index_table();

  WindowDC screen(nullptr);
  HDC memory_dc = s->uses_wing ? g_system.wing_create_dc() : CreateCompatibleDC(screen.get());
  if (!memory_dc) return false;
  // memory_dc is stored before the bitmap is made, so a failed creation still lets free_screen
  // delete the DC. A bitmap without bits is deleted here.
  s->memory_dc = memory_dc;
  void* bits = nullptr;
  HBITMAP bitmap =
      s->uses_wing ? g_system.wing_create_bitmap(memory_dc, reinterpret_cast<BITMAPINFO*>(&info), &bits)
                   : g_system.create_dib_section(memory_dc, reinterpret_cast<BITMAPINFO*>(&info),
                                                 DIB_PAL_COLORS, &bits, nullptr, 0);
  info.header.biHeight = s->height;
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return false;
  }
  s->bitmap = bitmap;
  s->frame_memory = static_cast<uint8_t*>(bits);
  // The replaced bitmap is kept so free_screen can select it back before deleting ours. DirectDraw
  // is prepared only after frame_memory exists, and a failure there still leaves the open
  // successful.
  s->old_bitmap = SelectObject(memory_dc, bitmap);
  if (direct) screen_ddraw_open(s, flags);
  return true;
}

VexilScreen* try_open(HWND window, int32_t type, uint32_t flags, int32_t width, int32_t height,
                      int32_t out_width, int32_t out_height, int32_t first_usable) {
  // Full-screen types 1..3 must fit and need DISPDIB. The DIB section type prefers GDI's DIB
  // sections, falls back to WinG, and tries DirectDraw only when DIB sections exist and
  // screen_direct_possible agrees. Any other type fails.
  bool stretched = out_width != width || out_height != height;
  bool quarter = screen_quarter(width, height, out_width, out_height);
  bool full = type >= VEXIL_SCREEN_320X240 && type <= VEXIL_SCREEN_320X200_DIRECT;
  bool direct = false;
  bool wing = false;
  if (full) {
    if (!screen_fullscreen_fits(type, width, height, stretched) || !screen_dispdib_available()) return nullptr;
  } else if (type == VEXIL_SCREEN_DIB || type == VEXIL_SCREEN_DIBSECTION) {
    look_up_gdi();
    if (type == VEXIL_SCREEN_DIBSECTION) {
      bool sections = g_system.create_dib_section && g_system.set_dib_color_table;
      if (!sections) {
        if (!load_wing()) return nullptr;
        wing = true;
      } else if (screen_direct_possible(g_system.screen_colours, width, height, out_width, out_height, flags)) {
        direct = screen_ddraw_loadable();
      }
    }
  } else {
    return nullptr;
  }

  // Value-initialised, so every pointer and counter not set below starts at zero; free_screen
  // relies on that after a partial open.
  VexilScreen* s = new (std::nothrow) VexilScreen{};
  if (!s) return nullptr;
  s->window = window;
  s->width = width;
  s->type = type;
  s->height = height;
  s->pitch = screen_pitch(width);
  s->screen_colours = g_system.screen_colours;
  s->out_width = out_width;
  s->out_height = out_height;
  s->stretched = stretched ? 1 : 0;
  s->palette_layout = VEXIL_PALETTE_LAYOUT_BGRX;
  s->batch_capacity = screen_batch_capacity(width, height);
  s->blit_mode = VEXIL_SCREEN_NO_BLIT;
  s->uses_wing = wing ? 1 : 0;

  bool ok = false;
  if (full) {
    s->palette_colours = 256;
    s->first_usable = 0;
    s->end_usable = 256;
    s->full_screen = 1;
    if (type == VEXIL_SCREEN_320X200_DIRECT) {
      s->rect_mode = 2;
      s->width = 320;
      s->height = 200;
      s->pitch = 320;
      s->frame_memory = g_system.vga_memory;
      // 64000 bytes is one 320x200 frame at a byte per pixel. The screen itself writes to the VGA
      // address.
      s->back_buffer = static_cast<uint8_t*>(plat_heap_alloc(64000));
      ok = s->back_buffer != nullptr;
      if (ok) std::memset(s->back_buffer, 0, 64000);
    } else {
      s->rect_mode = 1;
      s->bottom_up = 1;
      // A 320x240 screen given 200 rows or fewer gets 204 rows of frame memory.
      if (type == VEXIL_SCREEN_320X240 && s->height <= 200) s->height = 204;
      s->frame_memory = static_cast<uint8_t*>(plat_heap_alloc(static_cast<size_t>(s->pitch) * s->height));
      ok = s->frame_memory != nullptr;
    }
  } else {
    s->palette_colours = g_system.palette_colours;
    s->first_usable = first_usable;
    // Static colours are split between both ends. With 256 palette colours and first_usable 10 the
    // usable range is [10, 246), 236 colours; with SYSPAL_NOSTATIC it is [1, 255). If first_usable
    // exceeds half the palette, the range collapses to empty instead of going negative.
    s->end_usable = s->palette_colours - first_usable;
    if (s->end_usable < first_usable) s->end_usable = first_usable;
    s->rect_mode = 1;
    ok = type == VEXIL_SCREEN_DIB ? open_dib(s) : open_dib_section(s, quarter, direct, flags);
  }
  if (ok) {
    // Six int32 per record (dest_x, dest_y, x, y, w, h). A 320x240 screen gets (5 x 60) / 2 = 150
    // records, 3600 bytes.
    s->batch = static_cast<int32_t*>(plat_heap_alloc(static_cast<size_t>(s->batch_capacity) * 6 * sizeof(int32_t)));
    s->batch_cursor = s->batch;
    ok = s->batch != nullptr;
  }
  if (!ok) {
    free_screen(s);
    return nullptr;
  }
  s->usable_colours = s->end_usable - s->first_usable;
  if (s->rect_mode != 2) {
    // Only width bytes of each row are cleared, not the padding up to pitch. The direct type is
    // skipped since its frame memory is the VGA address; its back buffer was cleared above.
    for (int32_t y = 0; y < s->height; ++y) std::memset(s->frame_memory + static_cast<size_t>(y) * s->pitch, 0, s->width);
  }
  // Seeds palette_table with the current system palette in BGRX order, matching palette_layout.
  // Entries outside the usable range then hold the static colours screen_merge_palette compares
  // against. On displays above 256 colours the table stays zero.
  if (s->screen_colours <= 256) {
    PALETTEENTRY entries[256] = {};
    WindowDC screen(nullptr);
    GetSystemPaletteEntries(screen.get(), 0, s->palette_colours, entries);
    for (int i = 0; i < s->palette_colours; ++i) {
      s->palette_table[4 * i] = entries[i].peBlue;
      s->palette_table[4 * i + 1] = entries[i].peGreen;
      s->palette_table[4 * i + 2] = entries[i].peRed;
      s->palette_table[4 * i + 3] = 0;
    }
  }
  // The full-screen window is started last, once all memory exists, and a failure frees
  // everything.
  if (full && !screen_dispdib_start(s)) {
    free_screen(s);
    return nullptr;
  }
  return s;
}

void set_bitmap_colours(VexilScreen* s) {
  // Only a DIB section or WinG bitmap carries its own colour table. palette_table's BGRX bytes
  // have RGBQUAD's layout, so they are passed as they are.
  if (s->type != VEXIL_SCREEN_DIBSECTION || !s->memory_dc) return;
  HDC dc = static_cast<HDC>(s->memory_dc);
  auto* table = reinterpret_cast<const RGBQUAD*>(s->palette_table);
  UINT n = static_cast<UINT>(s->palette_colours);
  if (s->uses_wing)
    g_system.wing_set_color_table(dc, 0, n, table);
  else if (g_system.set_dib_color_table)
    g_system.set_dib_color_table(dc, 0, n, table);
}

// ScreenPaletteEntry has PALETTEENTRY's byte order, so all 256 entries are copied while count
// tells CreatePalette how many to use. The new palette is made before the old one is deleted, so a
// failed CreatePalette leaves the screen's palette unchanged.
void replace_palette(VexilScreen* s, const ScreenPaletteEntry logical[256], int count) {
  struct {
    WORD version, count;
    PALETTEENTRY entries[256];
  } lp{0x300, static_cast<WORD>(count), {}};
  std::memcpy(lp.entries, logical, sizeof lp.entries);
  HPALETTE p = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  if (!p) return;
  if (s->palette_object) DeleteObject(s->palette_object);
  s->palette_object = p;
}

// Draws one rectangle through GDI.
void gdi_draw(VexilScreen* s, HDC dc, int32_t dest_x, int32_t dest_y, int32_t x, int32_t y, int32_t w,
              int32_t h) {
  // o is the output rectangle. It is used only when stretched; otherwise frame coordinates go
  // straight to the destination.
  ScreenOutRect o = screen_scale_rect(s, x, y, w, h);
  if (s->type == VEXIL_SCREEN_DIB) {
    // The shared header is set for this screen on each draw because opening a DIB section and
    // other callers rewrite it. StretchDIBits measures its source y from the bottom row: with
    // height 240, y 10 and h 20 the source y is 210.
    screen_set_header(s->pitch, s->bottom_up ? s->height : -s->height);
    SetStretchBltMode(dc, COLORONCOLOR);
    // GDI of old took 16-bit coordinates; keep them that way.
    StretchDIBits(dc, static_cast<int16_t>(dest_x + o.x), static_cast<int16_t>(dest_y + o.y),
                  static_cast<int16_t>(o.w), static_cast<int16_t>(o.h), static_cast<int16_t>(x),
                  static_cast<int16_t>(s->height - y - h), static_cast<int16_t>(w), static_cast<int16_t>(h),
                  s->frame_memory, reinterpret_cast<BITMAPINFO*>(&g_system.info), DIB_PAL_COLORS, SRCCOPY);
    return;
  }
  HDC src = static_cast<HDC>(s->memory_dc);
  if (s->stretched) {
    if (s->uses_wing)
      g_system.wing_stretchblt(dc, dest_x + o.x, dest_y + o.y, o.w, o.h, src, x, y, w, h);
    else
      StretchBlt(dc, dest_x + o.x, dest_y + o.y, o.w, o.h, src, x, y, w, h, SRCCOPY);
  } else {
    if (s->uses_wing)
      g_system.wing_bitblt(dc, dest_x + x, dest_y + y, w, h, src, x, y);
    else
      BitBlt(dc, dest_x + x, dest_y + y, w, h, src, x, y, SRCCOPY);
  }
}

}  // namespace

ScreenSystem& screen_system() { return g_system; }

// Hiding marks WinG as tried with no library, so load_wing fails. Otherwise a loaded WinG is kept
// and an unloaded one may be tried again.
void screen_reset_system(bool hide_dib_sections) {
  g_system.measured = false;
  g_system.gdi_looked_up = false;
  g_system.create_dib_section = nullptr;
  g_system.set_dib_color_table = nullptr;
  g_system.probe_known = false;
  g_system.hide_dib_sections = hide_dib_sections;
  if (hide_dib_sections) {
    g_system.wing_tried = true;  // as if the load had failed
    g_system.wing = nullptr;
  } else if (!g_system.wing) {
    g_system.wing_tried = false;
  }
}

// Only the header is changed; the colour table keeps the identity indices.
void screen_set_header(int32_t width, int32_t height) {
  g_system.info.header.biSize = sizeof(BITMAPINFOHEADER);
  g_system.info.header.biWidth = width;
  g_system.info.header.biHeight = height;
  g_system.info.header.biPlanes = 1;
  g_system.info.header.biBitCount = 8;
  g_system.info.header.biCompression = BI_RGB;
  g_system.info.header.biSizeImage = 0;
  g_system.info.header.biClrUsed = 0;
}

VexilScreen* VexilScreenOpen(void* window, uint32_t type_and_flags, int32_t width, int32_t height,
                             int32_t out_width, int32_t out_height) {
  // Sizes above 32767 are refused, which keeps them within the 16-bit coordinates gdi_draw passes.
  // An output size of 0 means the frame's own size.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || out_width < 0 || out_height < 0 ||
      out_width > 32767 || out_height > 32767)
    return nullptr;
  // The product is taken in 64 bits. 32767 x 32767 would overflow int32 and lies far above the 64
  // MiB limit.
  if (static_cast<int64_t>(screen_pitch(width)) * height > kMaxFrameBytes) return nullptr;
  measure_display();
  if (!g_system.measured) return nullptr;
  int32_t type = static_cast<int32_t>(type_and_flags & VEXIL_SCREEN_TYPE_MASK);
  uint32_t flags = type_and_flags & ~VEXIL_SCREEN_TYPE_MASK;
  int32_t first_usable;
  {
    WindowDC screen(nullptr);
    // The first usable entry is 1 when the system palette has no static colours, else the measured
    // static count.
    first_usable = GetSystemPaletteUse(screen.get()) == SYSPAL_NOSTATIC ? 1 : g_system.static_colours;
  }
  if (out_width == 0) out_width = width;
  if (out_height == 0) out_height = height;
  HWND w = static_cast<HWND>(window);
  // Auto tries the DIB section type first and the standard DIB as the fallback.
  if (type == VEXIL_SCREEN_AUTO) {
    VexilScreen* s = try_open(w, VEXIL_SCREEN_DIBSECTION, flags, width, height, out_width, out_height, first_usable);
    return s ? s : try_open(w, VEXIL_SCREEN_DIB, flags, width, height, out_width, out_height, first_usable);
  }
  return try_open(w, type, flags, width, height, out_width, out_height, first_usable);
}

void VexilScreenClose(VexilScreen* screen) { free_screen(screen); }

void VexilScreenFreeLibraries() {
  // Only what was loaded is freed and may be loaded again; a failed load stays remembered.
  if (g_system.wing) {
    FreeLibrary(g_system.wing);
    g_system.wing = nullptr;
    g_system.wing_tried = false;
    g_system.wing_create_dc = nullptr;
    g_system.wing_create_bitmap = nullptr;
    g_system.wing_bitblt = nullptr;
    g_system.wing_stretchblt = nullptr;
    g_system.wing_recommend = nullptr;
    g_system.wing_set_color_table = nullptr;
  }
  if (g_system.ddraw) {
    FreeLibrary(g_system.ddraw);
    g_system.ddraw = nullptr;
    g_system.ddraw_tried = false;
    g_system.direct_draw_create = nullptr;
  }
}

void VexilScreenMakePalette(VexilScreen* s) {
  if (!s) return;
  ScreenPaletteEntry logical[256];
  screen_logical_palette(s, logical);
  // At least one entry is asked for, so CreatePalette still gets a non-empty palette when
  // palette_colours is 0.
  replace_palette(s, logical, s->palette_colours > 0 ? s->palette_colours : 1);
  set_bitmap_colours(s);
}

void VexilScreenSetPalette(VexilScreen* s, const void* palette, uint32_t layout) {
  if (!s || !palette) return;
  // has_drawn is set even when the palette is ignored. Displays with fewer than 256 palette
  // colours keep their palette; true-colour displays count as 256 and do merge.
  s->has_drawn = 1;
  if (s->palette_colours < 256) return;
  ScreenPaletteEntry logical[256];
  screen_merge_palette(s, palette, layout, logical);
  if (s->full_screen) {
    screen_dispdib_palette(s);
  } else {
    replace_palette(s, logical, s->palette_colours);
    set_bitmap_colours(s);
  }
  // On a display above 256 colours, pixels already drawn keep their old colours, so the next blit
  // redraws the whole frame. The blitter gets the merged table for direct writes.
  if (s->screen_colours > 256) s->redraw_pending = 1;
  if (s->blitter) VexilBlitterSetPalette(s->blitter, s->palette_table, s->palette_layout);
}

int32_t VexilScreenBlit(VexilScreen* s, void* dc_arg, int32_t dest_x, int32_t dest_y, int32_t x, int32_t y,
                        int32_t w, int32_t h) {
  if (!s) return 0;
  // In collect mode the rectangle is only recorded. When the batch is full, append fails and the
  // rectangle is drawn now on its own.
  if (screen_batch_append(s, dc_arg, dest_x, dest_y, x, y, w, h)) return 0;
  s->has_drawn = 1;
  // Full-screen types draw the whole frame; the direct 320x200 type returns 0 without drawing.
  if (s->full_screen) return s->type == VEXIL_SCREEN_320X200_DIRECT ? 0 : screen_dispdib_draw(s);

  HWND window = static_cast<HWND>(s->window);
  // A DC from the caller is used as it is; otherwise one is taken for the window and released when
  // own goes out of scope. selected is declared after own, so the palette is put back before the
  // DC is released.
  std::optional<WindowDC> own;
  HDC dc = static_cast<HDC>(dc_arg);
  if (!dc) {
    own.emplace(window);
    dc = own->get();
  }
  if (!dc) return 0;
  // The logical palette is built on the first blit that needs it.
  if (!s->palette_object) VexilScreenMakePalette(s);
  SelectedPalette selected(dc, static_cast<HPALETTE>(s->palette_object), FALSE);
  RealizePalette(dc);

  int32_t result = 0;
  int32_t single[6] = {dest_x, dest_y, x, y, w, h};
  const int32_t* rects = single;
  int32_t count = 1;
  // A replay from VexilScreenEndBatch draws every recorded record instead of the arguments.
  if (s->batch_mode == VEXIL_BATCH_REPLAY) {
    rects = s->batch;
    count = s->batch_count;
  }
  // Replaces the list with one full-frame record at the given destination and reports
  // VEXIL_SCREEN_REDRAWN.
  auto whole_screen = [&]() {
    single[0] = dest_x;
    single[1] = dest_y;
    single[2] = 0;
    single[3] = 0;
    single[4] = s->width;
    single[5] = s->height;
    rects = single;
    count = 1;
    s->batch_mode = VEXIL_BATCH_DIRECT;
    result = VEXIL_SCREEN_REDRAWN;
  };
  if (s->redraw_pending) {
    // A full redraw needs the window's own DC, not a caller's DC that may be clipped. The caller's
    // DC gets its palette back first, then the palette is selected into the new DC.
    if (!own) {
      selected.restore();
      own.emplace(window);
      dc = own->get();
      if (!dc) return 0;
      selected.select(dc, static_cast<HPALETTE>(s->palette_object), FALSE);
      RealizePalette(dc);
    }
    whole_screen();
    s->redraw_pending = 0;
  }

  bool through_gdi = true;
  if (s->type == VEXIL_SCREEN_DIBSECTION && s->blitter) {
    // The direct path may find the window hidden (nothing drawn), demand a full redraw, or send
    // the call to GDI. A lock failure in screen_ddraw_write also falls back to GDI, with nothing
    // written.
    ScreenDirectCall call = screen_ddraw_prepare(s, dc, rects, count);
    if (call.drew_nothing) return result;
    if (call.redraw) whole_screen();
    if (!call.use_gdi) {
      int hidden = 0;
      through_gdi = !screen_ddraw_write(s, call, rects, count, &hidden);
      // Each ShowCursor(FALSE) made for a software cursor is undone once.
      for (; hidden > 0; --hidden) ShowCursor(TRUE);
    }
  }
  if (through_gdi) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t* r = rects + 6 * i;
      int32_t rx = r[2], ry = r[3], rw = r[4], rh = r[5];
      if (rw == 0 || rh == 0) continue;
      // Empty records and the parts outside frame memory are dropped before drawing.
      if (!screen_clip_to_frame(s, &rx, &ry, &rw, &rh)) continue;
      gdi_draw(s, dc, r[0], r[1], rx, ry, rw, rh);
    }
    // Finishes queued GDI work so the frame memory behind a DIB section can be written again
    // afterwards.
    GdiFlush();
  }
  return result;
}

// Starts collecting: later blits only record until VexilScreenEndBatch.
void VexilScreenBeginBatch(VexilScreen* s) {
  if (!s) return;
  s->batch_mode = VEXIL_BATCH_COLLECT;
  s->batch_count = 0;
  s->batch_cursor = s->batch;
  s->batch_dc = nullptr;
}

// The recorded records are drawn with one VexilScreenBlit in replay mode, where append does not
// record; the first record is passed only to fill the arguments. Whatever happens, the screen
// returns to direct mode with an empty batch.
int32_t VexilScreenEndBatch(VexilScreen* s) {
  if (!s) return 0;
  int32_t result = 0;
  if (s->batch_count > 0) {
    s->batch_mode = VEXIL_BATCH_REPLAY;
    const int32_t* first = s->batch;
    result = VexilScreenBlit(s, s->batch_dc, first[0], first[1], first[2], first[3], first[4], first[5]);
  }
  s->batch_mode = VEXIL_BATCH_DIRECT;
  s->batch_count = 0;
  s->batch_cursor = s->batch;
  s->batch_dc = nullptr;
  return result;
}

int32_t VexilSetDisplayMode(int32_t mode) {
  // Mode 0 restores the registry's display settings, and modes 1 to 4 index sizes.
  // ChangeDisplaySettingsA is looked up by name once; without it every call returns 0.
  static const int32_t sizes[5][2] = {{0, 0}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  if (mode < 0 || mode > 4) return 0;
  if (!g_system.display_settings_looked_up) {
    g_system.display_settings_looked_up = true;
    HMODULE user = GetModuleHandleA("user32.dll");
    if (user)
      g_system.change_display_settings = reinterpret_cast<ChangeDisplaySettingsAFn>(
          reinterpret_cast<void*>(GetProcAddress(user, "ChangeDisplaySettingsA")));
  }
  if (!g_system.change_display_settings) return 0;
  // Returns 1 only for DISP_CHANGE_SUCCESSFUL.
  if (mode == 0) return g_system.change_display_settings(nullptr, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  DEVMODEA dm;
  std::memset(&dm, 0, sizeof dm);
  dm.dmSize = 148;  // the record as the first Win32 displays knew it
  // Only width and height are requested.
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  dm.dmPelsWidth = static_cast<DWORD>(sizes[mode][0]);
  dm.dmPelsHeight = static_cast<DWORD>(sizes[mode][1]);
  return g_system.change_display_settings(&dm, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}
