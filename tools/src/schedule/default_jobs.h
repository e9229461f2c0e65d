// The number of workers when -j is not given.
#ifndef MD5DIGEST_TOOLS_DEFAULT_JOBS_H
#define MD5DIGEST_TOOLS_DEFAULT_JOBS_H

namespace md5tool {

// The workers for cpus CPUs, with load the system's recent load (negative when not known): the
// CPUs, at most 8, or more where more are idle, up to the CPUs less one in five (see Workers)
// and at most 16, twice what the reading was measured to need.
// Eight workers keep the reading of files from the page cache ahead of their hashing; where
// the CPUs beyond them sit idle, more workers read more files at once, while on a busy machine
// they would only wait for a CPU and slow each other: in bench/many_files.sh's -r of 100,000
// small files on 15 CPUs at load 2-4, 12 workers took 0.77 of 8's time, but with 8 CPUs kept
// busy by other processes 20,000 files took 1.16 of it and 64 large files 1.19.
unsigned DefaultFor(unsigned cpus, double load);

// DefaultFor the CPUs the process may run on (its affinity, a cgroup's CPU quota) and the
// system's load now.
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
