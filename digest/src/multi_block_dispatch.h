// Which multi-buffer kernels run here, chosen once at run time from the CPU's features.
#ifndef MD5DIGEST_SRC_MULTI_BLOCK_DISPATCH_H
#define MD5DIGEST_SRC_MULTI_BLOCK_DISPATCH_H

#include <span>

#include "kernel.h"
#include "multi_block.h"

namespace md5digest::detail {

// The widest kernel that this build and CPU can run.
Kernel BestKernel() noexcept;

// A kernel's widths, narrowest first: the first is the scalar block function (one lane), the
// last the kernel's own width. Empty if the kernel cannot run here.
std::span<const MultiKernel> KernelWidths(Kernel kernel) noexcept;

}  // namespace md5digest::detail

#endif  // MD5DIGEST_SRC_MULTI_BLOCK_DISPATCH_H
