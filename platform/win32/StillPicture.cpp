#include "platform/StillPicture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <objbase.h>
#include <optional>
#include <shlwapi.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

namespace platform {
namespace {

using Microsoft::WRL::ComPtr;

bool stopRequested(const std::function<bool()> &stopped)
{
    return stopped && stopped();
}

// COM for the length of one decode. The worker thread that calls this may not have joined an
// apartment; it joins the multithreaded one and leaves it again. A thread that is already in a
// single-threaded apartment keeps it, and WIC works there too.
class ComScope {
public:
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED))
    {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;

    bool usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return m_result; }

private:
    const HRESULT m_result;
};

// The decoder for the file's first bytes. Only the formats a .gif name was known to hide are
// decoded, and by their own decoder, so no other codec installed on the system reads the bytes.
std::optional<GUID> containerFormat(std::span<const std::uint8_t> bytes)
{
    const auto startsWith = [bytes](std::initializer_list<std::uint8_t> head) {
        return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
    };
    if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        return GUID_ContainerFormatPng;
    if (startsWith({0xFF, 0xD8, 0xFF}))
        return GUID_ContainerFormatJpeg;
    if (startsWith({'B', 'M'}))
        return GUID_ContainerFormatBmp;
    return std::nullopt;
}

StillFailure failureOf(HRESULT result)
{
    return result == E_OUTOFMEMORY ? StillFailure::OutOfMemory : StillFailure::NotAPicture;
}

// Rows converted between two stop checks.
constexpr UINT kRowsPerStrip = 64;

// The picture as straight ARGB with every transparent pixel 0, decoded and converted a strip of
// rows at a time so a stop is seen between strips. WIC's BGRA bytes are the native ARGB words of
// a little-endian machine.
StillResult toStraightArgb(IWICBitmapSource &picture, UINT width, UINT height,
                           const std::function<bool()> &stopped)
{
    frame::Frame out = frame::Frame::allocate(width, height, frame::PixelFormat::Argb32);
    std::uint8_t *bits = out.bits();
    if (bits == nullptr)
        return StillFailure::OutOfMemory;
    const std::size_t stride = out.stride();
    // WIC counts a strip's bytes in 32 bits; a very wide picture goes in fewer rows at a time.
    if (stride > std::numeric_limits<UINT>::max())
        return StillFailure::TooLarge;
    const auto rowsPerStrip = static_cast<UINT>(
        std::clamp<std::size_t>(std::numeric_limits<UINT>::max() / stride, 1, kRowsPerStrip));
    for (UINT top = 0; top < height; top += rowsPerStrip) {
        if (stopRequested(stopped))
            return StillFailure::Stopped;
        const UINT rows = std::min(rowsPerStrip, height - top);
        const WICRect strip{0, static_cast<INT>(top), static_cast<INT>(width),
                            static_cast<INT>(rows)};
        std::uint8_t *first = bits + top * stride;
        const HRESULT copied = picture.CopyPixels(&strip, static_cast<UINT>(stride),
                                                  static_cast<UINT>(stride * rows), first);
        if (FAILED(copied))
            return failureOf(copied);
        const std::size_t rowBytes = std::size_t{width} * 4u;
        for (UINT y = 0; y < rows; ++y) {
            std::uint8_t *row = first + y * stride;
            // Alpha is the fourth byte of each BGRA pixel.
            for (std::uint8_t *pixel = row; pixel != row + rowBytes; pixel += 4) {
                if (pixel[3] == 0)
                    std::memset(pixel, 0, 4);
            }
        }
    }
    return out;
}

StillResult decode(std::span<const std::uint8_t> bytes, std::uint64_t maxFrameBytes,
                   const std::function<bool()> &stopped)
{
    const std::optional<GUID> format = containerFormat(bytes);
    if (!format || bytes.size() > std::numeric_limits<UINT>::max())
        return StillFailure::NotAPicture;

    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&factory));
    if (FAILED(result))
        return failureOf(result);
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    if (!stream)
        return StillFailure::OutOfMemory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
    result = factory->CreateDecoder(*format, nullptr, &decoder);
    if (SUCCEEDED(result))
        result = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(result))
        result = frame->GetSize(&width, &height);
    if (FAILED(result))
        return failureOf(result);
    if (width == 0 || height == 0)
        return StillFailure::NotAPicture;
    // Windows' decoders read only the header until the pixels are copied, so a huge picture is
    // refused here before any pixel is decoded (Wine's PNG decoder decodes them all on opening).
    if (std::uint64_t{width} * height * 4u > maxFrameBytes)
        return StillFailure::TooLarge;
    if (stopRequested(stopped))
        return StillFailure::Stopped;

    ComPtr<IWICFormatConverter> converter;
    result = factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(result))
        result = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                       WICBitmapDitherTypeNone, nullptr, 0.0,
                                       WICBitmapPaletteTypeCustom);
    if (FAILED(result))
        return failureOf(result);
    return toStraightArgb(*converter.Get(), width, height, stopped);
}

} // namespace

StillResult decodeStillPicture(std::span<const std::uint8_t> bytes, std::uint64_t maxFrameBytes,
                               const std::function<bool()> &stopped)
{
    const ComScope com;
    if (!com.usable())
        return failureOf(com.result());
    return decode(bytes, maxFrameBytes, stopped);
}

} // namespace platform
