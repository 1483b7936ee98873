// PNG, JPEG, TIFF and GIF pixels through the Windows imaging component, and its PNG and GIF encoders.
// Paletted and grey pictures are taken in the decoder's own indexed or grey form and unpacked here;
// everything else is converted by the component to blue, green, red, alpha.
#include <windows.h>
#include <wincodec.h>

#include <cstring>

#include "media/kit/picture.h"
#include "media/kit/system.h"
#include "platform/win32/com_ref.h"

namespace {

// COM on the calling thread for the length of one call. A thread already in another apartment keeps
// it (the imaging component works in either).
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

bool wide_name(const char* name, wchar_t (&out)[MAX_PATH]) {
  return MultiByteToWideChar(CP_ACP, 0, name, -1, out, MAX_PATH) > 0;
}

bool make_factory(ComRef<IWICImagingFactory>* factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory->put())));
}

// COM, the factory and the first frame of a file, for one call.
struct FirstFrame {
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  ComRef<IWICBitmapDecoder> decoder;
  ComRef<IWICBitmapFrameDecode> frame;

  // Opens the file; its first frame must be width × height.
  int open(const char* name, int32_t width, int32_t height) {
    if (!make_factory(&factory)) return KIT_UNSUPPORTED;
    wchar_t wide[MAX_PATH];
    if (!wide_name(name, wide)) return KIT_NO_FILE;
    if (FAILED(factory->CreateDecoderFromFilename(wide, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())))
      return KIT_BAD_DATA;
    UINT w = 0, h = 0;
    if (FAILED(frame->GetSize(&w, &h)) || w != static_cast<UINT>(width) || h != static_cast<UINT>(height))
      return KIT_BAD_DATA;
    return KIT_OK;
  }
};

// Indexed and grey forms the decoders give: bits per pixel, and whether the values are greys.
struct IndexedForm {
  const GUID* format;
  int bits;
  bool grey;
};
const IndexedForm kIndexedForms[] = {
    {&GUID_WICPixelFormat1bppIndexed, 1, false}, {&GUID_WICPixelFormat2bppIndexed, 2, false},
    {&GUID_WICPixelFormat4bppIndexed, 4, false}, {&GUID_WICPixelFormat8bppIndexed, 8, false},
    {&GUID_WICPixelFormatBlackWhite, 1, true},   {&GUID_WICPixelFormat2bppGray, 2, true},
    {&GUID_WICPixelFormat4bppGray, 4, true},     {&GUID_WICPixelFormat8bppGray, 8, true},
    {&GUID_WICPixelFormat16bppGray, 16, true},
};

// The frame's pixels as palette indices (or greys as indices of a grey palette), top row first, into
// out (width × height bytes). The palette goes to palette/colors.
int read_indices(const ComRef<IWICImagingFactory>& factory, IWICBitmapSource* frame, UINT w, UINT h, uint8_t* out,
                 uint8_t (*palette)[4], int* colors) {
  WICPixelFormatGUID format;
  if (FAILED(frame->GetPixelFormat(&format))) return KIT_BAD_DATA;
  const IndexedForm* form = nullptr;
  for (const IndexedForm& f : kIndexedForms) {
    if (IsEqualGUID(format, *f.format)) form = &f;
  }
  if (!form) return KIT_UNSUPPORTED;
  std::memset(palette, 0, 256 * 4);
  if (form->grey) {
    const int shades = form->bits == 16 ? 256 : 1 << form->bits;
    for (int i = 0; i < shades; ++i) {
      palette[i][0] = palette[i][1] = palette[i][2] = static_cast<uint8_t>(i * 255 / (shades - 1));
    }
    *colors = shades;
  } else {
    ComRef<IWICPalette> table;
    WICColor entries[256];
    UINT count = 0;
    if (FAILED(factory->CreatePalette(table.put())) || FAILED(frame->CopyPalette(table.get())) ||
        FAILED(table->GetColors(256, entries, &count)))
      return KIT_BAD_DATA;
    for (UINT i = 0; i < count && i < 256; ++i) {
      palette[i][0] = static_cast<uint8_t>(entries[i]);
      palette[i][1] = static_cast<uint8_t>(entries[i] >> 8);
      palette[i][2] = static_cast<uint8_t>(entries[i] >> 16);
    }
    *colors = static_cast<int>(count > 256 ? 256 : count);
  }
  const UINT stride = (w * static_cast<UINT>(form->bits) + 31) / 32 * 4;
  KitBuffer<uint8_t> row = kit_alloc<uint8_t>(stride);
  if (!row) return KIT_NO_MEMORY;
  const int bits = form->bits;
  for (UINT y = 0; y < h; ++y) {
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(w), 1};
    if (FAILED(frame->CopyPixels(&rect, stride, stride, row.get()))) return KIT_BAD_DATA;
    uint8_t* o = out + static_cast<size_t>(y) * w;
    const uint8_t* r = row.get();
    for (UINT x = 0; x < w; ++x) {
      if (bits == 16) {
        const uint32_t v = r[2 * x] | r[2 * x + 1] << 8;
        o[x] = static_cast<uint8_t>((v * 255 + 32767) / 65535);
      } else if (bits == 8) {
        o[x] = r[x];
      } else {
        const UINT per = 8 / static_cast<UINT>(bits);
        o[x] = static_cast<uint8_t>((r[x / per] >> (8 - bits * static_cast<int>(x % per + 1))) & ((1 << bits) - 1));
      }
    }
  }
  return KIT_OK;
}

// Decodes the first frame of a still picture into the sink, in the form the header promised.
int decode(const char* name, const KitInfo& info, KitSink* sink) {
  FirstFrame in;
  int result = in.open(name, info.width, info.height);
  if (result != KIT_OK) return result;
  const ComRef<IWICImagingFactory>& factory = in.factory;
  const UINT w = static_cast<UINT>(info.width), h = static_cast<UINT>(info.height);
  const bool indexed = info.bits <= 8;
  if (indexed) {
    KitBuffer<uint8_t> indices = kit_alloc<uint8_t>(static_cast<uint64_t>(w) * h);
    if (!indices) return KIT_NO_MEMORY;
    uint8_t palette[256][4];
    int colors = 0;
    result = read_indices(factory, in.frame.get(), w, h, indices.get(), palette, &colors);
    if (result != KIT_OK) return result;
    result = sink->begin(info.width, info.height, true);
    if (result != KIT_OK) return result;
    sink->palette(palette, colors);
    for (UINT y = 0; y < h; ++y) sink->put_indices(static_cast<int32_t>(y), indices.get() + static_cast<size_t>(y) * w);
    return KIT_OK;
  }
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(in.frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return KIT_UNSUPPORTED;
  KitBuffer<uint8_t> row = kit_row_buffer(info.width, 4);
  if (!row) return KIT_NO_MEMORY;
  result = sink->begin(info.width, info.height, false);
  if (result != KIT_OK) return result;
  const UINT stride = w * 4;
  for (UINT y = 0; y < h; ++y) {
    const WICRect rect = {0, static_cast<INT>(y), static_cast<INT>(w), 1};
    if (FAILED(converter->CopyPixels(&rect, stride, stride, row.get()))) return KIT_BAD_DATA;
    sink->put_bgra(static_cast<int32_t>(y), row.get());
  }
  return KIT_OK;
}

// Writes a picture with an encoder of the component: 8-bit pictures indexed with their palette,
// 24-bit as blue, green, red, 32-bit as blue, green, red, alpha.
int encode(const char* name, const KitImage* image, const GUID& container) {
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  if (!make_factory(&factory)) return KIT_UNSUPPORTED;
  wchar_t wide[MAX_PATH];
  if (!wide_name(name, wide)) return KIT_WRITE_ERROR;
  ComRef<IWICStream> stream;
  ComRef<IWICBitmapEncoder> encoder;
  ComRef<IWICBitmapFrameEncode> frame;
  ComRef<IPropertyBag2> options;
  if (FAILED(factory->CreateStream(stream.put())) || FAILED(stream->InitializeFromFilename(wide, GENERIC_WRITE)))
    return KIT_WRITE_ERROR;
  if (FAILED(factory->CreateEncoder(container, nullptr, encoder.put())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.put(), options.put())) || FAILED(frame->Initialize(options.get())) ||
      FAILED(frame->SetSize(static_cast<UINT>(image->width), static_cast<UINT>(image->height))))
    return KIT_WRITE_ERROR;
  const GUID& wanted = image->bits == 8    ? GUID_WICPixelFormat8bppIndexed
                       : image->bits == 24 ? GUID_WICPixelFormat24bppBGR
                                           : GUID_WICPixelFormat32bppBGRA;
  WICPixelFormatGUID format = wanted;
  if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wanted)) return KIT_UNSUPPORTED;
  if (image->bits == 8) {
    ComRef<IWICPalette> palette;
    WICColor entries[256];
    const int colors = kit_palette_needed(image);
    for (int i = 0; i < colors; ++i) {
      const uint8_t* e = image->palette[i];
      entries[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
    if (FAILED(factory->CreatePalette(palette.put())) ||
        FAILED(palette->InitializeCustom(entries, static_cast<UINT>(colors))) || FAILED(frame->SetPalette(palette.get())))
      return KIT_WRITE_ERROR;
  }
  const UINT row_bytes = static_cast<UINT>(image->pitch);
  for (int32_t y = 0; y < image->height; ++y) {
    BYTE* row = const_cast<BYTE*>(kit_row_from_top(image, y));
    if (FAILED(frame->WritePixels(1, row_bytes, row_bytes, row))) return KIT_WRITE_ERROR;
  }
  if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return KIT_WRITE_ERROR;
  return KIT_OK;
}

}  // namespace

int system_decode_png(const char* name, const PngHeader& h, KitSink* sink) { return decode(name, h.info, sink); }
int system_decode_jpeg(const char* name, const JpegHeader& h, KitSink* sink) { return decode(name, h.info, sink); }
int system_decode_tiff(const char* name, const TiffHeader& h, KitSink* sink) { return decode(name, h.info, sink); }

int system_decode_gif(const char* name, const GifHeader& h, uint8_t* indices) {
  FirstFrame in;
  const int result = in.open(name, h.image_width, h.image_height);
  if (result != KIT_OK) return result;
  // The palette is the one our own parser read from the file.
  uint8_t palette[256][4];
  int colors = 0;
  return read_indices(in.factory, in.frame.get(), static_cast<UINT>(h.image_width),
                      static_cast<UINT>(h.image_height), indices, palette, &colors);
}

int system_write_png(const char* name, const KitImage* image) { return encode(name, image, GUID_ContainerFormatPng); }
int system_write_gif(const char* name, const KitImage* image) { return encode(name, image, GUID_ContainerFormatGif); }
