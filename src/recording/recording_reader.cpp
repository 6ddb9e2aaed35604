/*
 * Opens a recording, checks its blocks and serves chunks, keyframes and picture states by time.
 * The constructor trusts the index only when the footer is there, and otherwise rebuilds the chunk
 * list by walking the blocks. Chunk keeps a few decoded chunks in a cache that Seek, StateAt and
 * EventCursor share, while ForEachKeyframe decodes many keyframes on several threads and hands
 * them on in order. File reads move one shared stream, so they stay on the calling thread.
 */
#include "recording/recording_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vostrell::recording {
namespace {

// Decoded chunks kept, the most recently used first; a cursor that moves to and fro over a chunk
// border finds both sides here.
constexpr std::size_t kCachedChunks = 4;

// Threads that decode the keyframes of a rebuild's window together.
constexpr std::size_t kKeyframeDecodeThreads = 4;

std::string At(std::uint64_t offset) { return " (at byte " + std::to_string(offset) + ")"; }

}  // namespace

RecordingReader::RecordingReader(std::filesystem::path file)
    : file_(std::move(file)), name_(DisplayName(file_)) {
  std::error_code ec;
  if (std::filesystem::is_directory(file_, ec))
    throw RecordingError(name_ + ": is a folder, not a recording");
  size_ = std::filesystem::file_size(file_, ec);
  if (ec) throw RecordingError("cannot open " + name_ + ": " + ec.message());
  in_.open(file_, std::ios::binary);
  if (!in_) throw RecordingError("cannot open " + name_);
  // A file shorter than the header is read as far as it goes, and DecodeHeader judges what is
  // there.
  const std::string head = ReadAt(0, static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeaderBytes)));
  startUtcMs_ = DecodeHeader(head, name_);
  std::uint64_t indexOffset = 0;
  bool footer = false;
  // Below this size a footer cannot fit behind a header and an index block, and the subtraction in
  // the next line could wrap.
  if (size_ >= kHeaderBytes + kBlockHeaderBytes + kFooterBytes) {
    const std::string tail = ReadAt(size_ - kFooterBytes, kFooterBytes);
    // The magic follows the eight bytes of the index offset. A recording that was never closed
    // lacks it and is scanned instead.
    if (std::memcmp(tail.data() + 8, kFooterMagic.data(), kFooterMagic.size()) == 0) {
      footer = true;
      indexOffset = GetU64(tail.data());
    }
  }
  if (footer) {
    OpenWithIndex(indexOffset);
  } else {
    Scan();
  }
  TakeMarks();
}

std::string RecordingReader::ReadAt(std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  // An earlier short read leaves the stream in a failed state, in which seeking and reading would
  // fail too.
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::size_t>(in_.gcount()) != size) throw RecordingError("cannot read " + name_);
  return bytes;
}

// The payload of the block at `offset`, with `available` bytes left for it in the file; an
// empty `error` or why the block is bad ("cut" when it runs past `available`).
std::string RecordingReader::ReadBlock(std::uint64_t offset, std::uint64_t available, char& type,
                                       std::string& error) {
  error.clear();
  if (available < kBlockHeaderBytes) {
    error = "cut";
    return {};
  }
  const std::string header = ReadAt(offset, kBlockHeaderBytes);
  type = header[0];
  const std::uint32_t length = GetU32(header.data() + 4);
  // Checked before the length is used, so a damaged header cannot ask for a huge buffer.
  if ((type != kChunkBlock && type != kBookmarkBlock && type != kIndexBlock) || header[1] != 0 ||
      header[2] != 0 || header[3] != 0 || length > kMaxBlockPayload) {
    error = "unknown";
    return {};
  }
  // The subtraction cannot wrap, as `available` was checked against the block header above; adding
  // to `length` instead would need that care.
  if (length > available - kBlockHeaderBytes) {
    error = "cut";
    return {};
  }
  std::string payload = ReadAt(offset + kBlockHeaderBytes, length);
  // The checksum runs over the first eight header bytes, type and length included, and then the
  // payload. On a mismatch the payload is still returned, so callers must look at `error` first.
  const std::uint32_t crc = Crc32(payload.data(), payload.size(), Crc32(header.data(), 8));
  if (crc != GetU32(header.data() + 8)) error = "checksum";
  return payload;
}

void RecordingReader::OpenWithIndex(std::uint64_t indexOffset) {
  const std::uint64_t indexEnd = size_ - kFooterBytes;
  if (indexOffset < kHeaderBytes || indexOffset >= indexEnd)
    throw RecordingError(name_ + ": the recording's index points past the end of the file");
  char type = 0;
  std::string error;
  const std::string payload = ReadBlock(indexOffset, indexEnd - indexOffset, type, error);
  // The index block has to end exactly where the footer begins; a gap or overlap means the offset
  // is wrong.
  if (!error.empty() || type != kIndexBlock || indexOffset + kBlockHeaderBytes + payload.size() != indexEnd)
    throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
  ByteReader in(payload);
  std::uint64_t count = 0;
  // An entry holds five varints of at least one byte, so 40 bytes left can describe at most 8
  // chunks. A larger count is refused before the loop starts.
  if (!in.Varint(count) || count > in.Left() / 5)
    throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
  std::uint64_t expected = kHeaderBytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    ChunkInfo c;
    std::uint64_t span = 0;
    if (!in.Varint(c.offset) || !in.Varint(c.blockBytes) || !in.Varint(c.firstMs) || !in.Varint(span) ||
        !in.Varint(c.eventCount))
      throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
    c.lastMs = c.firstMs + span;
    // Compared by subtraction, so a huge blockBytes cannot overflow past the check.
    if (c.offset >= indexOffset || c.blockBytes > indexOffset - c.offset)
      throw RecordingError(name_ + ": the recording's index points past the end of the file (chunk " +
                           std::to_string(i + 1) + ")");
    // Chunks must follow each other in the file without overlap, though gaps are allowed, since
    // bookmark blocks may lie between them. In time, a chunk may begin at the very millisecond the
    // one before ends.
    if (c.offset < expected || c.blockBytes < kBlockHeaderBytes ||
        (!chunks_.empty() && c.firstMs < chunks_.back().lastMs))
      throw RecordingError(name_ + ": the recording's index is damaged (chunk " + std::to_string(i + 1) +
                           ")");
    expected = c.offset + c.blockBytes;
    chunks_.push_back(c);
  }
  std::uint64_t markCount = 0;
  if (!in.Varint(markCount) || markCount > in.Left() / 3)
    throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
  for (std::uint64_t i = 0; i < markCount; ++i) {
    Mark mark;
    if (!DecodeMark(in, mark))
      throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
    marks_.push_back(std::move(mark));
  }
  if (in.Left() != 0) throw RecordingError(name_ + ": the recording's index is damaged" + At(indexOffset));
  // Every chunk is checked now, so a damaged one is reported when the file opens, not mid-replay.
  for (std::size_t i = 0; i < chunks_.size(); ++i) {
    const ChunkInfo& c = chunks_[i];
    // The size from the index is the limit here: a longer block comes back as "cut", and a shorter
    // one fails the size comparison below.
    const std::string chunkPayload = ReadBlock(c.offset, c.blockBytes, type, error);
    ChunkSummary summary;
    std::size_t summaryBytes = 0;
    if (!error.empty() || type != kChunkBlock || kBlockHeaderBytes + chunkPayload.size() != c.blockBytes ||
        !DecodeChunkSummary(chunkPayload, summary, summaryBytes) || summary.firstMs != c.firstMs ||
        summary.lastMs != c.lastMs || summary.eventCount != c.eventCount)
      throw RecordingError(name_ + ": the recording is damaged: chunk " + std::to_string(i + 1) +
                           At(c.offset) +
                           (error == "checksum" ? " fails its checksum" : " does not match the index"));
  }
  // The place where an added bookmark goes: everything before the index is kept.
  endOffset_ = indexOffset;
}

// Walks the file block by block from the header. A block that runs past the end is taken as an
// interrupted write and dropped; a whole block with a bad checksum or an unknown header is damage
// and throws.
void RecordingReader::Scan() {
  std::uint64_t offset = kHeaderBytes;
  std::uint64_t dropped = 0;
  bool afterIndex = false;
  while (offset < size_) {
    char type = 0;
    std::string error;
    const std::string payload = ReadBlock(offset, size_ - offset, type, error);
    // Bytes behind an index that form no good block may be a partly written footer, so they end
    // the scan instead of counting as damage.
    if (error == "cut" || (afterIndex && !error.empty())) {
      dropped = size_ - offset;
      break;
    }
    if (error == "unknown")
      throw RecordingError(name_ + ": the recording is damaged: no block starts" + At(offset));
    if (error == "checksum")
      throw RecordingError(name_ + ": the recording is damaged: the block" + At(offset) +
                           " fails its checksum");
    const std::uint64_t blockBytes = kBlockHeaderBytes + payload.size();
    afterIndex = type == kIndexBlock;
    if (type == kChunkBlock) {
      ChunkSummary summary;
      std::size_t summaryBytes = 0;
      if (!DecodeChunkSummary(payload, summary, summaryBytes) ||
          (!chunks_.empty() && summary.firstMs < chunks_.back().lastMs))
        throw RecordingError(name_ + ": the recording is damaged: chunk " +
                             std::to_string(chunks_.size() + 1) + At(offset) + " has a bad summary");
      chunks_.push_back(ChunkInfo{offset, blockBytes, summary.firstMs, summary.lastMs, summary.eventCount});
      marks_.insert(marks_.end(), summary.marks.begin(), summary.marks.end());
    } else if (type == kBookmarkBlock) {
      ByteReader in(payload);
      Mark mark;
      if (!DecodeMark(in, mark) || in.Left() != 0)
        throw RecordingError(name_ + ": the recording is damaged: bad bookmark" + At(offset));
      marks_.push_back(std::move(mark));
    }
    offset += blockBytes;
    // Stays in front of an index that ends the file, so that appending cuts that index off.
    if (!afterIndex) endOffset_ = offset;
  }
  // No chunk or bookmark was found, so appending starts right after the header.
  if (endOffset_ == 0) endOffset_ = kHeaderBytes;
  warning_ = name_ + ": the recording was not closed; its index was rebuilt from " +
             std::to_string(chunks_.size()) + (chunks_.size() == 1 ? " chunk" : " chunks");
  if (dropped > 0) warning_ += ", and the last " + std::to_string(dropped) + " bytes, cut off, were dropped";
}

void RecordingReader::TakeMarks() {
  for (const Mark& m : marks_) {
    if (m.kind == Mark::Kind::Bookmark) {
      bookmarks_.push_back(Bookmark{m.timeMs, m.text});
    } else {
      terrainLoads_.push_back(TerrainMark{m.timeMs, m.terrain});
    }
  }
  // Bookmarks added later lie at the end of the file, whatever their time. The stable sort keeps
  // file order among equal times.
  std::stable_sort(bookmarks_.begin(), bookmarks_.end(),
                   [](const Bookmark& a, const Bookmark& b) { return a.timeMs < b.timeMs; });
  std::stable_sort(terrainLoads_.begin(), terrainLoads_.end(),
                   [](const TerrainMark& a, const TerrainMark& b) { return a.timeMs < b.timeMs; });
}

std::uint64_t RecordingReader::DurationMs() const {
  // Chunks without events, such as one opened for a bookmark, do not lengthen the recording.
  for (auto c = chunks_.rbegin(); c != chunks_.rend(); ++c)
    if (c->eventCount > 0) return c->lastMs;
  return 0;
}

std::uint64_t RecordingReader::EventCount() const {
  std::uint64_t n = 0;
  for (const ChunkInfo& c : chunks_) n += c.eventCount;
  return n;
}

// Finds the last chunk that starts at or before the time. With chunks starting at 0, 1000 and
// 2000, the time 1500 gives index 1. A time before the first chunk gives 0, and so does an empty
// list, so callers check for that themselves.
std::size_t RecordingReader::ChunkAt(std::uint64_t timeMs) const {
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), timeMs,
                                      [](std::uint64_t t, const ChunkInfo& c) { return t < c.firstMs; });
  return after == chunks_.begin() ? 0 : static_cast<std::size_t>(after - chunks_.begin() - 1);
}

std::shared_ptr<const DecodedChunk> RecordingReader::Chunk(std::size_t index) {
  if (index >= chunks_.size()) throw RecordingError(name_ + ": no chunk " + std::to_string(index + 1));
  for (std::size_t i = 0; i < cache_.size(); ++i) {
    if (cache_[i].first == index) {
      // Moves the hit to the front and shifts those before it back by one, so the last entry is
      // always the one longest unused.
      std::rotate(cache_.begin(), cache_.begin() + static_cast<std::ptrdiff_t>(i),
                  cache_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return cache_.front().second;
    }
  }
  const std::string payload = ChunkBlock(index);
  auto chunk = std::make_shared<DecodedChunk>();
  const std::string problem = DecodeChunk(payload, *chunk);
  if (!problem.empty()) throw RecordingError(DamagedChunk(index) + ": " + problem);
  cache_.insert(cache_.begin(), {index, chunk});
  // A caller that still holds the dropped chunk keeps it alive through its shared pointer.
  if (cache_.size() > kCachedChunks) cache_.pop_back();
  return chunk;
}

// Uses a cached chunk if there is one but neither reorders nor fills the cache, so a run of
// keyframes does not push out the chunks being played.
Keyframe RecordingReader::KeyframeAt(std::size_t index) {
  for (const auto& [cached, chunk] : cache_)
    if (cached == index) return chunk->keyframe;
  const std::string payload = ChunkBlock(index);
  Keyframe keyframe;
  const std::string problem = DecodeKeyframe(payload, keyframe);
  if (!problem.empty()) throw RecordingError(DamagedChunk(index) + ": " + problem);
  return keyframe;
}

std::string RecordingReader::DamagedChunk(std::size_t index) const {
  return name_ + ": the recording is damaged: chunk " + std::to_string(index + 1) + At(chunks_[index].offset);
}

std::string RecordingReader::ChunkBlock(std::size_t index) {
  if (index >= chunks_.size()) throw RecordingError(name_ + ": no chunk " + std::to_string(index + 1));
  const ChunkInfo& c = chunks_[index];
  char type = 0;
  std::string error;
  // The checksum is verified on this read too, so a file changed after opening is still noticed.
  std::string payload = ReadBlock(c.offset, c.blockBytes, type, error);
  if (!error.empty() || type != kChunkBlock)
    throw RecordingError(DamagedChunk(index) +
                         (error == "checksum" ? " fails its checksum" : " cannot be read"));
  return payload;
}

std::vector<Keyframe> RecordingReader::KeyframesAt(std::span<const std::size_t> indices) {
  std::vector<Keyframe> keyframes(indices.size());
  // `take` runs on this thread, so filling the vector needs no lock.
  ForEachKeyframe(indices, [&](std::size_t i, Keyframe&& keyframe) { keyframes[i] = std::move(keyframe); });
  return keyframes;
}

// Hands the keyframes to `take` in the order asked, on the calling thread, while helpers decode
// ahead. Errors keep that order too: the keyframes before a bad one are delivered, then its error
// is thrown.
void RecordingReader::ForEachKeyframe(std::span<const std::size_t> indices,
                                      const std::function<void(std::size_t, Keyframe&&)>& take) {
  std::vector<Keyframe> keyframes(indices.size());
  // The file is read on this thread; only the decoding, which is most of the work, is shared.
  std::vector<std::string> payloads(indices.size());
  // Positions in `indices`, not chunk numbers; cached keyframes are left out.
  std::vector<std::size_t> toDecode;
  // Set once a keyframe is there to take: at once for those in the cache.
  std::vector<char> decoded(indices.size(), 0);
  std::optional<RecordingError> readError;
  std::size_t readable = indices.size();  // the keyframes before a read error
  for (std::size_t i = 0; i < indices.size() && !readError; ++i) {
    const std::size_t index = indices[i];
    const auto cached =
        std::find_if(cache_.begin(), cache_.end(), [&](const auto& c) { return c.first == index; });
    if (cached != cache_.end()) {
      keyframes[i] = cached->second->keyframe;
      decoded[i] = 1;
      continue;
    }
    try {
      payloads[i] = ChunkBlock(index);
    } catch (RecordingError& error) {
      // Held back until the keyframes before it have been taken, then thrown at the end.
      readError.emplace(std::move(error));
      readable = i;
      break;
    }
    toDecode.push_back(i);
  }

  // Helpers decode in the order asked; this thread hands each keyframe on as soon as it and those
  // before it are decoded, and decodes the next itself while it waits.
  std::vector<std::string> problems(indices.size());
  // An exception that left a helper thread would end the program, so it is carried over and thrown
  // again on the calling thread.
  std::vector<std::exception_ptr> failures(indices.size());
  std::mutex lock;
  std::condition_variable decodedOne;
  std::atomic<std::size_t> next{0};
  auto decodeNext = [&] {
    // The atomic count gives each k to one thread only, so no two threads write the same slot.
    const std::size_t k = next++;
    if (k >= toDecode.size()) return false;
    const std::size_t i = toDecode[k];
    try {
      problems[i] = DecodeKeyframe(payloads[i], keyframes[i]);
    } catch (...) {
      failures[i] = std::current_exception();
    }
    // Frees the compressed bytes at once instead of keeping them all until the walk ends.
    std::string().swap(payloads[i]);
    {
      // The keyframe is written before the flag is set under the lock, so a thread that sees the
      // flag under the same lock sees the whole keyframe.
      const std::lock_guard hold(lock);
      decoded[i] = 1;
    }
    decodedOne.notify_all();
    return true;
  };
  // A thread is worth its start only for a few keyframes at least.
  constexpr std::size_t kKeyframesPerThread = 8;
  // Counts the calling thread. 180 keyframes to decode on eight cores give min(4, 8, 23) = 4, so
  // three helpers start; 7 keyframes give 1 and no helper. hardware_concurrency may return 0,
  // hence the max.
  const std::size_t threads =
      std::min<std::size_t>({kKeyframeDecodeThreads, std::max(1u, std::thread::hardware_concurrency()),
                             toDecode.size() / kKeyframesPerThread + 1});
  // Whatever ends the walk early (a damaged chunk, `take` throwing) leaves the helpers nothing more
  // to claim; they are joined before the keyframes they decode go away.
  struct StopClaims {
    std::atomic<std::size_t>& next;
    std::size_t end;
    ~StopClaims() { next = end; }
  };
  std::vector<std::jthread> helpers;
  // Declared after `helpers` so that it is destroyed first: it ends the claims, and then the
  // jthreads join. The other way round, an early exit would wait until everything had been
  // decoded.
  const StopClaims stop{next, toDecode.size()};
  for (std::size_t t = 1; t < threads; ++t)
    helpers.emplace_back([&] {
      while (decodeNext()) {
      }
    });
  for (std::size_t i = 0; i < readable; ++i) {
    const auto ready = [&] {
      const std::lock_guard hold(lock);
      return decoded[i] != 0;
    };
    // While this one is not there, decode the next one not yet claimed; with none left, wait.
    while (!ready()) {
      if (decodeNext()) continue;
      std::unique_lock hold(lock);
      // The condition is tested under the lock that guards the flag, so a notification sent just
      // before the wait is not lost.
      decodedOne.wait(hold, [&] { return decoded[i] != 0; });
    }
    // Looked at in the order asked, so the earliest failure is the one reported, whichever thread
    // finished first.
    if (failures[i]) std::rethrow_exception(failures[i]);
    if (!problems[i].empty()) throw RecordingError(DamagedChunk(indices[i]) + ": " + problems[i]);
    take(i, std::move(keyframes[i]));
  }
  if (readError) throw *readError;
}

// Returns the keyframe of the chunk that covers the time and the events to apply on top of it,
// those at the time itself included. A time past the end gives the whole last chunk; a recording
// without chunks gives an empty result.
RecordingReader::SeekResult RecordingReader::Seek(std::uint64_t timeMs) {
  SeekResult result;
  if (chunks_.empty()) return result;
  result.chunk = ChunkAt(timeMs);
  const auto chunk = Chunk(result.chunk);
  result.keyframe = chunk->keyframe;
  for (const Event& e : chunk->events) {
    // Events are in time order, so the first later one ends the search.
    if (e.timeMs > timeMs) break;
    result.events.push_back(e);
  }
  return result;
}

PictureState RecordingReader::StateAt(std::uint64_t timeMs) {
  SeekResult seek = Seek(timeMs);
  // For a chunk that begins at 1000 and a time of 1500, the keyframe gives the picture at the
  // chunk's start and the events up to 1500 bring it forward.
  for (const Event& e : seek.events) seek.keyframe.state.Apply(e);
  // A member of a local is not moved by a plain return, so the move saves a copy of the picture.
  return std::move(seek.keyframe.state);
}

// Puts the cursor between the last event at or before the time and the first one after it.
void EventCursor::SeekAfter(std::uint64_t timeMs) {
  chunk_ = 0;
  index_ = 0;
  if (reader_.Chunks().empty()) return;
  chunk_ = reader_.ChunkAt(timeMs);
  const auto chunk = reader_.Chunk(chunk_);
  const auto after = std::upper_bound(chunk->events.begin(), chunk->events.end(), timeMs,
                                      [](std::uint64_t t, const Event& e) { return t < e.timeMs; });
  // May be one past the chunk's last event; Next then goes on to the following chunk.
  index_ = static_cast<std::size_t>(after - chunk->events.begin());
}

bool EventCursor::Next(Event& event) {
  const std::size_t count = reader_.Chunks().size();
  while (chunk_ < count) {
    const auto chunk = reader_.Chunk(chunk_);
    if (index_ < chunk->events.size()) {
      event = chunk->events[index_++];
      return true;
    }
    // Stays behind the last event instead of leaving the last chunk, so that Previous can step
    // back from the end.
    if (chunk_ + 1 == count) return false;
    ++chunk_;
    index_ = 0;
  }
  return false;
}

// Steps back over one event and returns it, so a Next right after gives the same event again.
// Chunks without events are passed over; at the first event it returns false and the cursor stays.
bool EventCursor::Previous(Event& event) {
  if (reader_.Chunks().empty()) return false;
  for (;;) {
    if (index_ > 0) {
      event = reader_.Chunk(chunk_)->events[--index_];
      return true;
    }
    if (chunk_ == 0) return false;
    --chunk_;
    index_ = reader_.Chunk(chunk_)->events.size();
  }
}

}  // namespace vostrell::recording
