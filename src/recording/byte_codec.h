// The byte-level pieces of the recording format: the blocks' checksum, little-endian integers,
// unsigned LEB128 numbers, and a reader that never reads past its range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vostrell::recording {

// CRC-32 (reflected polynomial 0xEDB88320); `crc` carries on from an earlier part.
std::uint32_t Crc32(const void* data, std::size_t size, std::uint32_t crc = 0);

// Little-endian integers and unsigned LEB128 numbers.
void PutU16(std::string& out, std::uint16_t value);
void PutU32(std::string& out, std::uint32_t value);
void PutU64(std::string& out, std::uint64_t value);
void PutVarint(std::string& out, std::uint64_t value);
std::uint32_t GetU32(const char* p);
std::uint64_t GetU64(const char* p);

// Reads from a byte range; every call returns false instead of reading past the end.
class ByteReader {
 public:
  ByteReader(const char* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}
  bool Byte(std::uint8_t& value);
  bool Varint(std::uint64_t& value);
  bool Bytes(std::size_t count, std::string_view& bytes);
  std::size_t Position() const { return pos_; }
  std::size_t Left() const { return size_ - pos_; }
  std::string_view Rest() const { return {data_ + pos_, size_ - pos_}; }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace vostrell::recording
