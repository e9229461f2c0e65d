// The number of workers when -j is not given.
#ifndef MD5DIGEST_TOOLS_DEFAULT_JOBS_H
#define MD5DIGEST_TOOLS_DEFAULT_JOBS_H

namespace md5tool {

// The CPUs the process may run on (its affinity, a cgroup's CPU quota), at most 8: beyond
// that the files' reading, not their hashing, sets the pace.
unsigned DefaultJobs();

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DEFAULT_JOBS_H
