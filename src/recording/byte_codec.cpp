/*
 * Supplies the checksum and the number encodings that the recording format is built from. The Put
 * functions append to a string, the Get functions decode from a raw pointer without any bounds,
 * and ByteReader walks a range with a check before each read.
 */
#include "recording/byte_codec.h"

#include <array>

namespace vostrell::recording {

// Works on four bytes per step with four tables. The value is inverted on entry and on exit, so a
// returned checksum can be passed back in to continue over the next part.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc) {
  static const auto table = [] {
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // Table s holds the checksum effect of a byte followed by s zero bytes, which is why the first
    // of four bytes uses table 3.
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 4; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
  }();
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
  while (size >= 4) {
    crc ^= static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    crc = table[3][crc & 0xFF] ^ table[2][(crc >> 8) & 0xFF] ^ table[1][(crc >> 16) & 0xFF] ^
          table[0][crc >> 24];
    p += 4;
    size -= 4;
  }
  while (size-- > 0) crc = table[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Seven bits per byte, lowest first, with the high bit marking that more follow: 300 becomes AC
// 02.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}
std::uint32_t GetU32(const char* p) {
  std::uint32_t v = 0;
  // Without the unsigned cast, bytes from 0x80 up could sign-extend and overwrite the higher bits.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
std::uint64_t GetU64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

bool ByteReader::Byte(std::uint8_t& value) {
  if (pos_ >= size_) return false;
  value = static_cast<unsigned char>(data_[pos_++]);
  return true;
}
bool ByteReader::Varint(std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t b = 0;
    if (!Byte(b)) return false;
    // The tenth byte has room for bit 63 only; a larger value or a continuation bit would not fit
    // in 64 bits.
    if (shift == 63 && b > 1) return false;
    value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}
bool ByteReader::Bytes(std::size_t count, std::string_view& bytes) {
  // Comparing with what is left avoids the overflow that pos_ + count could have.
  if (count > size_ - pos_) return false;
  bytes = std::string_view(data_ + pos_, count);
  pos_ += count;
  return true;
}

}  // namespace vostrell::recording
