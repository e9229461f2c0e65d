// The read buffer of each lane when one thread hashes several files at once on a LaneSet. The
// lanes' chunks are read into and hashed together; chunks that fit in the L2 are hashed from it,
// but every read costs a system call's work besides its copy, and on Zen 3 that cost outweighs
// the L2's: the lanes' chunks together measure fastest at about three times the L2 (hashed from
// the L3), up to 32 KiB a lane, past which the tool's many workers lose more to the larger
// buffers than the fewer reads save. So the size comes from the L2 of the CPU the process runs
// on and the lane count, both read on the machine: 32 KiB on Zen 3 and Zen 5, less on cores
// with a smaller L2.
#ifndef MD5DIGEST_SRC_LANE_CHUNK_H
#define MD5DIGEST_SRC_LANE_CHUNK_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace md5digest::detail {

// A lane's chunk is whole pages, at least kMinLaneChunk (smaller reads cost more a byte in
// system calls) and at most kMaxLaneChunk (64 KiB took 0.96 of 32's time with one worker and
// 0.99 with eight, but 1.04-1.05 with twelve on 15 CPUs, on 64 cached files of 16 MiB).
inline constexpr std::size_t kLaneChunkPage = 4096;
inline constexpr std::size_t kMinLaneChunk = 8 * 1024;
inline constexpr std::size_t kMaxLaneChunk = 32 * 1024;
// The lanes' chunks together fill this many L2s (see above; docs/speed.md has the figures).
inline constexpr std::size_t kLaneChunksPerL2 = 3;
// The L2 taken where the machine says nothing: x86 cores of the last decade have at least this
// much, and a guess too small costs reads, one too large evictions.
inline constexpr std::size_t kDefaultL2 = 256 * 1024;

// The level 2 cache (data or unified) of the CPU the process runs on, in bytes; 0 if nothing
// says. Linux: the CPU's cache files in /sys, else sysconf; Windows:
// GetLogicalProcessorInformation; then, on x86 anywhere, CPUID (leaf 4 on Intel, 0x80000006
// elsewhere). Read once, the first time it is asked, on the CPU the caller then runs on.
std::size_t L2CacheBytes() noexcept;

// The chunk of each of `lanes` lanes for an L2 of l2_bytes (0: kDefaultL2): kLaneChunksPerL2
// caches shared among the lanes, rounded down to a page, within [kMinLaneChunk, kMaxLaneChunk].
std::size_t LaneChunk(std::size_t l2_bytes, std::size_t lanes) noexcept;

// LaneChunk for this machine's L2 (L2CacheBytes).
std::size_t LaneChunk(std::size_t lanes) noexcept;

// A cache size as Linux writes it in /sys (".../cache/indexN/size": "512K", "1M", "64"), in
// bytes; nothing for a text it cannot read.
std::optional<std::size_t> CacheSizeFromText(std::string_view text) noexcept;

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_LANE_CHUNK_H
