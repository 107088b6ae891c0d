// driver_screenshot.cpp: screen capture through GDI and a minimal PNG writer (stored,
// uncompressed deflate blocks: the pictures are few and small, and no library is needed).
#include "tests/e2e/driver_screenshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/e2e/driver_fixtures.h"
#include "tests/e2e/driver_support.h"

namespace e2e {
namespace {

// The table-driven CRC-32 that PNG uses. The value is inverted on the way in and out, so the
// result of one call can be passed as crc to go on with more bytes.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
  // Built once, at the first call, and kept for the later ones.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// PNG and the zlib checksum store numbers with the most significant byte first: 300 becomes 00 00
// 01 2C.
std::string BigEndian32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// The length counts the data alone, while the CRC covers type and data but not the length.
std::string Chunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + body + BigEndian32(Crc32(body));
}

// A zlib stream of stored blocks.
std::string StoredZlib(std::string_view raw) {
  // The length field of a stored block has 16 bits, so this is the largest block.
  constexpr std::size_t kBlock = 65535;
  std::string out = "\x78\x01";
  // The two sums of Adler-32, taken over the raw bytes. For the single byte "a" (97) both end as
  // 98, which gives 0x00620062.
  std::uint32_t a = 1, b = 0;
  for (const char byte : raw) {
    a = (a + static_cast<unsigned char>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  std::size_t at = 0;
  bool last = false;
  // The loop runs at least once, so empty input still gets its final block of length 0. 70000
  // bytes become a block of 65535 with flag 0 and one of 4465 with flag 1.
  while (!last) {
    const std::size_t length = std::min(kBlock, raw.size() - at);
    last = at + length == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    // Length, then its complement, both with the low byte first, unlike the checksum at the end.
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(raw.substr(at, length));
    at += length;
  }
  return out + BigEndian32((b << 16) | a);
}

// rgb: height rows of width pixels, three bytes each, top row first.
std::string Png(int width, int height, std::string_view rgb) {
  std::string raw;
  const auto stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter type: none
    raw.append(rgb.substr(static_cast<std::size_t>(y) * stride, stride));
  }
  // Width, height, then 8 bits per sample, colour type 2 (RGB), and zero for compression, filter
  // and interlace. The length 5 is given because the literal holds zero bytes, at which it would
  // otherwise end.
  const std::string header = BigEndian32(static_cast<std::uint32_t>(width)) +
                             BigEndian32(static_cast<std::uint32_t>(height)) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", StoredZlib(raw)) +
         Chunk("IEND", "");
}

// These three structs release their handles on scope exit, also when an Expect throws.
struct ScreenDc {
  HDC dc = GetDC(nullptr);
  ~ScreenDc() { ReleaseDC(nullptr, dc); }
};
struct MemoryDc {
  HDC dc;
  ~MemoryDc() { DeleteDC(dc); }
};
struct Bitmap {
  HBITMAP bitmap;
  ~Bitmap() { DeleteObject(bitmap); }
};

}  // namespace

void SaveScreenshot(HWND window, const std::string& path) {
  SetForegroundWindow(window);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  // The window belongs to another process, which needs time to paint before the screen is read.
  std::this_thread::sleep_for(kSettle);
  RECT frame{};
  Expect(GetWindowRect(window, &frame) != 0, "cannot read the window's place for a screenshot");
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  Expect(width > 0 && height > 0, "the window to photograph has no size");

  // Destruction runs in reverse order: the bitmap goes first, then the memory DC, then the screen
  // DC.
  const ScreenDc screen;
  const MemoryDc memory{CreateCompatibleDC(screen.dc)};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  const Bitmap bitmap{CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0)};
  Expect(bitmap.bitmap != nullptr, "cannot make a bitmap for a screenshot");
  const HGDIOBJ previous = SelectObject(memory.dc, bitmap.bitmap);
  const bool copied = BitBlt(memory.dc, 0, 0, width, height, screen.dc, frame.left, frame.top, SRCCOPY) != 0;
  // GDI does not delete a bitmap that is selected into a DC, so the old one goes back before
  // Expect can throw and the destructors run.
  SelectObject(memory.dc, previous);
  Expect(copied, "cannot copy the screen for a screenshot");

  const auto* bgra = static_cast<const unsigned char*>(pixels);
  std::string rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
  // Rows of 32-bit pixels need no padding, so the picture is one run of four-byte pixels. Blue
  // comes first in memory, hence the swap, and the fourth byte is dropped.
  for (std::size_t i = 0, o = 0; o < rgb.size(); i += 4, o += 3) {
    rgb[o] = static_cast<char>(bgra[i + 2]);
    rgb[o + 1] = static_cast<char>(bgra[i + 1]);
    rgb[o + 2] = static_cast<char>(bgra[i]);
  }
  WriteBytes(path, Png(width, height, rgb));
}

}  // namespace e2e
