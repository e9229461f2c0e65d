#include "digest_pool.h"

#include <cstdio>
#include <new>

#include <md5digest/md5.h>

#include "paths.h"

namespace md5tool {

unsigned DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

Outcome ReadAndDigest(Input input, const std::string& name,
                      std::atomic<std::uint64_t>& bytes_done) {
  Outcome o;
  if (input == Input::Nothing) return o;
  const auto observe = [&](std::size_t n) { bytes_done.fetch_add(n, std::memory_order_relaxed); };
  try {
    if (input == Input::StandardInput) {
      o.digest = md5digest::DigestStream(stdin, "-", &o.size, observe);
    } else {
      o.digest = md5digest::DigestFile(PathFromName(name), &o.size, observe);
    }
    o.ok = true;
  } catch (const md5digest::Error& e) {
    o.error = e.code();
  } catch (const std::filesystem::filesystem_error& e) {  // a name no path can have
    o.error = e.code();
  } catch (const std::bad_alloc&) {
    o.error = std::make_error_code(std::errc::not_enough_memory);
  }
  return o;
}

}  // namespace md5tool
