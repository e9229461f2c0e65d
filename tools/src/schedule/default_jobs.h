// The number of workers when -j is not given.
#ifndef MD5DIGEST_TOOLS_DEFAULT_JOBS_H
#define MD5DIGEST_TOOLS_DEFAULT_JOBS_H

namespace md5tool {

// The CPUs the process may run on (its affinity, a cgroup's CPU quota), at most 8: beyond
// that the files' reading, not their hashing, sets the pace.
unsigned DefaultJobs();

// The workers for -j asked (0 when not given): DefaultJobs() or asked, at most the CPUs less
// one in five, left to the threads that feed the workers and write their lines (the task
// router, a walk's listers, the writer). They take about a sixth of the processor time (30 ms
// to the workers' 170 in -r of 20,000 small files) and must not wait for a CPU, which workers
// on every CPU made them do: in bench/many_files.sh's -r of the 20,000 files by workers, on 15
// CPUs -j15 was 12% slower than -j12 and -j13 3%; on 8 CPUs -j8 no faster than -j7; on 4, -j4
// the fastest.
unsigned Workers(unsigned asked);

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_DEFAULT_JOBS_H
