// Pictures written as PNG through WIC's encoder.
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include "platform/utf.h"
#include "toolkit/canvas.h"
#include "toolkit/win/pixmap_wic.h"

namespace kivelo::toolkit {

bool WritePng(const Bitmap& bitmap, const std::string& path, std::string* error) {
  using Microsoft::WRL::ComPtr;
  auto fail = [&](const char* step, HRESULT hr) {
    if (error) *error = path + ": " + step + ": " + DescribeHresult(hr);
    return false;
  };
  // Checked before the stream opens, so an empty picture leaves whatever is at the path untouched.
  if (bitmap.empty()) return fail("picture", E_INVALIDARG);
  IWICImagingFactory* wic = WicFactory();
  if (wic == nullptr) return fail("no imaging component", E_NOINTERFACE);
  // PNG keeps straight alpha: the premultiplied pixels are divided back.
  std::vector<uint32_t> straight(bitmap.pixels);
  for (uint32_t& p : straight) {
    const uint32_t a = p >> 24;
    // Zero alpha would divide by zero below, so such a pixel becomes plain zero; at 255 the
    // colours are already straight.
    if (a == 0 || a == 255) {
      if (a == 0) p = 0;
      continue;
    }
    // Adding half of the alpha rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
    // = 128. The cap keeps a colour larger than its alpha from spilling into the neighbouring
    // channel.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    p = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
  }
  const std::u16string wide = platform::ToUtf16(path);
  ComPtr<IWICStream> stream;
  HRESULT hr = wic->CreateStream(stream.GetAddressOf());
  if (SUCCEEDED(hr))
    hr = stream->InitializeFromFilename(reinterpret_cast<const wchar_t*>(wide.c_str()),
                                        GENERIC_WRITE);
  if (FAILED(hr)) return fail("cannot create the file", hr);
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  hr = wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.GetAddressOf());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.GetAddressOf(), nullptr);
  if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
  if (SUCCEEDED(hr))
    hr = frame->SetSize(static_cast<UINT>(bitmap.width), static_cast<UINT>(bitmap.height));
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // The encoder writes back the format it will really use, so success alone is not enough: the
  // pixels below are BGRA and would be misread under another one.
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && format != GUID_WICPixelFormat32bppBGRA)
    hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  // Rows are packed without padding, so the stride is four bytes per pixel of width.
  if (SUCCEEDED(hr))
    hr = frame->WritePixels(static_cast<UINT>(bitmap.height), static_cast<UINT>(bitmap.width) * 4,
                            static_cast<UINT>(straight.size() * sizeof(uint32_t)),
                            reinterpret_cast<BYTE*>(straight.data()));
  // The frame has to be committed before the encoder, which then finishes the file.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  if (FAILED(hr)) return fail("cannot write the picture", hr);
  return true;
}

}  // namespace kivelo::toolkit
