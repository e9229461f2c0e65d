// The task router: pulls the source's tasks, numbers them, and sends each where it is read:
// the workers' queue (regular files, in batches), the serial reader (inputs that may wait), or
// straight to the reorder window (tasks that read nothing).
#ifndef MD5DIGEST_TOOLS_TASK_ROUTER_H
#define MD5DIGEST_TOOLS_TASK_ROUTER_H

#include <cstddef>
#include <stop_token>
#include <vector>

#include "base/pool_task.h"
#include "schedule/reorder_window.h"
#include "schedule/serial_reader.h"
#include "schedule/task_queue.h"

namespace md5tool {

template <PoolTask Task, TaskSource<Task> Source>
class TaskRouter {
 public:
  TaskRouter(Source& source, TaskQueue<Task>& queue, SerialReader<Task>& serial,
             ReorderWindow<Task>& window)
      : source_(source), queue_(queue), serial_(serial), window_(window) {}

  // Its thread. Pulling may block (a list that arrives slowly) without holding anyone up: the
  // tasks pulled before are handed out first, and the workers and the writer go on.
  void Run(const std::stop_token& stop) {
    std::size_t number = 0;
    for (;; ++number) {
      if (!window_.HasRoom(number)) {
        queue_.Publish(batch_);  // the result waited for may be among them
        if (!window_.WaitForRoom(number, stop)) return;
      }
      if (!batch_.empty() && source_.MayWait()) queue_.Publish(batch_);
      Task task;
      if (!source_.Next(task)) break;
      if (BatchFull()) queue_.Publish(batch_);
      window_.MakeSlot(number);
      Route({number, std::move(task)}, stop);
      if (stop.stop_requested()) return;
    }
    queue_.Publish(batch_, true);
    window_.End(number);
  }

 private:
  void Route(Numbered<Task> task, const std::stop_token& stop) {
    if (task.item.reads == Reads::Nothing) {
      window_.Put(task.number, {std::move(task.item), {}});
    } else if (task.item.reads != Reads::StandardInput) {
      // A name that is no regular file (a FIFO, a device) goes to the serial reader from the
      // worker that finds it so: no system call a name on this thread.
      batch_.push_back(std::move(task));
    } else if (!serial_.Push(task)) {
      serial_.ReadAndPut(std::move(task), stop);
    }
  }

  // A batch goes to the workers when it would fill the lanes of a few of them, or before a
  // pull that may wait (Run): few hand-offs when the tasks come fast (16 a batch was 0.68 of
  // xargs where 64 was 0.58), none held back when they come slowly. A full batch goes once the
  // next task is pulled, so that the last one goes out as the last: the workers then share it
  // evenly, where the first to come took as many files as it had lanes (32 of 64 files of 16
  // MiB, 0.13 s against 0.07). Kept by the 20,000-file cases and the 64 x 16 MiB one of
  // bench/many_files.sh, and the tool test of a list that arrives line by line.
  bool BatchFull() const {
    constexpr std::size_t kBatch = 64;
    return batch_.size() >= kBatch;
  }

  Source& source_;
  TaskQueue<Task>& queue_;
  SerialReader<Task>& serial_;
  ReorderWindow<Task>& window_;
  std::vector<Numbered<Task>> batch_;  // the regular files not handed out yet
};

}  // namespace md5tool

#endif  // MD5DIGEST_TOOLS_TASK_ROUTER_H
