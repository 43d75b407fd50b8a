// Windows bitmaps and icon files through Windows' imaging component (WIC),
// fed the bytes and always told the format (it never guesses one). The size
// is checked in the file's headers before anything is decoded, and again on
// the frame WIC reports.
#include <objbase.h>
#include <wincodec.h>

#include <vector>

#include "platform/picture_decoders.h"

namespace picture_detail {
namespace {

// Releases a COM interface.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// COM on this thread for the decode: the viewer has it already (the web
// view's OleInitialize); a tool or a test may not.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// The decoder of `container` over the bytes (which it reads in place); false
// when WIC cannot make one.
bool OpenDecoder(IWICImagingFactory* factory, std::string_view bytes, const GUID& container, Com<IWICStream>& stream,
                 Com<IWICBitmapDecoder>& decoder) {
  return SUCCEEDED(factory->CreateStream(stream.out())) &&
         SUCCEEDED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                                static_cast<DWORD>(bytes.size()))) &&
         SUCCEEDED(factory->CreateDecoder(container, nullptr, decoder.out())) &&
         SUCCEEDED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand));
}

// Bits per pixel of a frame's pixel format; 0 when WIC cannot tell.
unsigned FrameBits(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame) {
  WICPixelFormatGUID format{};
  Com<IWICComponentInfo> info;
  Com<IWICPixelFormatInfo> format_info;
  UINT bits = 0;
  if (SUCCEEDED(frame->GetPixelFormat(&format)) && SUCCEEDED(factory->CreateComponentInfo(format, info.out())) &&
      SUCCEEDED(info->QueryInterface(IID_IWICPixelFormatInfo, reinterpret_cast<void**>(format_info.out()))) &&
      SUCCEEDED(format_info->GetBitsPerPixel(&bits)))
    return bits;
  return 0;
}

// The frame to show: the largest, and of equal sizes the deepest. False when
// there is none or a frame cannot be read.
bool ChooseFrame(IWICImagingFactory* factory, IWICBitmapDecoder* decoder, UINT* best) {
  UINT frames = 0;
  if (FAILED(decoder->GetFrameCount(&frames)) || frames == 0) return false;
  std::uint64_t best_area = 0;
  unsigned best_bits = 0;
  *best = 0;
  for (UINT i = 0; i < frames; ++i) {
    Com<IWICBitmapFrameDecode> frame;
    UINT w = 0, h = 0;
    if (FAILED(decoder->GetFrame(i, frame.out())) || FAILED(frame->GetSize(&w, &h))) return false;
    const unsigned bits = FrameBits(factory, frame.get());
    const std::uint64_t area = std::uint64_t(w) * h;
    if (area > best_area || (area == best_area && bits > best_bits)) {
      *best = i;
      best_area = area;
      best_bits = bits;
    }
  }
  return true;
}

// The frame's pixels as RGBA, within the picture limits; opaque unless
// `keep_alpha`.
bool CopyFrame(IWICBitmapFrameDecode* frame, bool keep_alpha, Picture& pic) {
  UINT width = 0, height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || !FitsLimits(width, height)) return false;
  Com<IWICBitmapSource> rgba;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame, rgba.out()))) return false;
  pic.width = static_cast<int>(width);
  pic.height = static_cast<int>(height);
  pic.rgba.resize(std::size_t(width) * height * 4);
  if (FAILED(rgba->CopyPixels(nullptr, width * 4, static_cast<UINT>(pic.rgba.size()), pic.rgba.data()))) return false;
  pic.has_alpha = keep_alpha;
  if (!keep_alpha)
    for (std::size_t i = 3; i < pic.rgba.size(); i += 4) pic.rgba[i] = 255;
  return true;
}

// Decodes with the container's own decoder. Of several frames (an icon file's
// images) the largest is taken, and of equal sizes the deepest.
Verdict Decode(std::string_view bytes, const GUID& container, bool keep_alpha, Picture& out) {
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))))
    return Verdict::Broken;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  if (!OpenDecoder(factory.get(), bytes, container, stream, decoder)) return Verdict::Broken;
  UINT best = 0;
  if (!ChooseFrame(factory.get(), decoder.get(), &best)) return Verdict::Broken;
  Com<IWICBitmapFrameDecode> frame;
  Picture pic;
  if (FAILED(decoder->GetFrame(best, frame.out())) || !CopyFrame(frame.get(), keep_alpha, pic))
    return Verdict::Broken;
  out = std::move(pic);
  return Verdict::Decoded;
}

}  // namespace

Verdict DecodeBitmap(std::string_view bytes, Picture& out) {
  if (!IsBitmap(bytes)) return Verdict::NotMine;
  if (!BitmapHeadersPass(bytes, FitsLimits)) return Verdict::Broken;
  // A bitmap is drawn opaque: the fourth byte of 32-bit pixels is not alpha
  // in most files, and would make them invisible.
  return Decode(bytes, GUID_ContainerFormatBmp, false, out);
}

Verdict DecodeIcon(std::string_view bytes, Picture& out) {
  if (!IsIcon(bytes)) return Verdict::NotMine;
  // WIC decodes an icon's PNG images with its PNG decoder, which the frame's
  // size is checked against below.
  if (!IconHeadersPass(bytes, FitsLimits, true)) return Verdict::Broken;
  return Decode(bytes, GUID_ContainerFormatIco, true, out);
}

}  // namespace picture_detail
