// Runs kernel grids: a persistent worker pool takes the blocks, and a block's threads run one after
// another on one worker. A thread that waits at __syncthreads turns the rest of its block into fibers
// (Boost.Context), which the worker resumes in turn until each reaches the barrier or returns; blocks that
// never wait pay nothing for this. A phased kernel runs its block's threads itself, phase by phase, so it
// reaches each barrier once for the whole block and never needs fibers.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/context/fiber.hpp>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "cuda_runtime_api.h"
#include "cudacpu/cudacpu.h"
#include "cudacpu/launch.h"
#include "internal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CUDACPU_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CUDACPU_ASAN 1
#endif
#if defined(CUDACPU_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace cudacpu::detail {
namespace {

namespace ctx = boost::context;

constexpr unsigned int kMaxThreadsPerBlock = 1024;
constexpr size_t kMaxSharedBytes = 48 * 1024;
#if defined(CUDACPU_ASAN)
constexpr size_t kFiberStackBytes = 512 * 1024;  // instrumented frames are several times larger
#else
constexpr size_t kFiberStackBytes = 128 * 1024;
#endif

// The sanitizer must be told about every stack switch, or it takes fiber frames for overflows of the
// worker's stack.
void beforeSwitch(void** fakeStack, const void* bottom, size_t size) {
#if defined(CUDACPU_ASAN)
    __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#else
    static_cast<void>(fakeStack);
    static_cast<void>(bottom);
    static_cast<void>(size);
#endif
}
void afterSwitch(void* fakeStack, const void** previousBottom, size_t* previousSize) {
#if defined(CUDACPU_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, previousBottom, previousSize);
#else
    static_cast<void>(fakeStack);
    static_cast<void>(previousBottom);
    static_cast<void>(previousSize);
#endif
}

// Stacks for the threads of one block, mapped once per worker and reused by every block after it. Each
// stack has an inaccessible page below it, so an overflow faults instead of corrupting its neighbour.
class StackSlots {
  public:
    StackSlots() = default;
    StackSlots(const StackSlots&) = delete;
    StackSlots& operator=(const StackSlots&) = delete;
    ~StackSlots() {
        if (base_ != nullptr) {
            munmap(base_, slotBytes_ * kMaxThreadsPerBlock);
        }
    }

    bool reserve() {
        if (base_ != nullptr) {
            return true;
        }
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        slotBytes_ = kFiberStackBytes + page_;
        void* base = mmap(nullptr, slotBytes_ * kMaxThreadsPerBlock, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) {
            return false;
        }
        base_ = static_cast<unsigned char*>(base);
        for (unsigned int i = 0; i < kMaxThreadsPerBlock; ++i) {
            mprotect(base_ + i * slotBytes_, page_, PROT_NONE);
        }
        return true;
    }

    void* bottom(size_t slot) const { return base_ + slot * slotBytes_ + page_; }
    // The tops are staggered by whole cache lines: at a common page offset, the hot top frames of all
    // threads of a block would compete for the same few cache sets.
    void* top(size_t slot) const { return base_ + (slot + 1) * slotBytes_ - (slot % 64) * 64; }
    size_t size(size_t slot) const { return kFiberStackBytes - (slot % 64) * 64; }

  private:
    unsigned char* base_ = nullptr;
    size_t page_ = 0;
    size_t slotBytes_ = 0;
};

// Hands Boost.Context a stack slot that outlives the fiber.
struct SlotAllocator {
    void* top;
    size_t size;
    ctx::stack_context allocate() {
        ctx::stack_context sc;
        sc.size = size;
        sc.sp = top;
        return sc;
    }
    void deallocate(ctx::stack_context&) noexcept {}
};

struct FiberThread {
    ctx::fiber self;  // the suspended thread, empty once it has returned
    ctx::fiber back;  // the worker side, held by the thread while it runs
    uint3 index{};
    bool started = false;
    bool finished = false;
};

// What a worker knows about the block it is running.
struct BlockState {
    const GridLaunch* launch = nullptr;
    std::atomic<int>* fault = nullptr;
    unsigned int threadsPerBlock = 0;
    std::vector<FiberThread> fibers;
    int running = -1;  // index into fibers of the thread on a fiber stack, -1 on the worker's own stack
    StackSlots stacks;
    const void* workerStackBottom = nullptr;
    size_t workerStackSize = 0;
    std::unique_ptr<unsigned char[]> shared;
};

thread_local BlockState blockState;
thread_local bool insideKernel = false;

void fail(BlockState& s, cudaError_t error) {
    if (s.fault != nullptr) {
        int expected = cudaSuccess;
        s.fault->compare_exchange_strong(expected, error);
    }
}

void resume(BlockState& s, size_t i) {
    FiberThread& t = s.fibers[i];
    if (!t.started) {
        t.started = true;
        t.self = ctx::fiber(std::allocator_arg, SlotAllocator{s.stacks.top(i), s.stacks.size(i)},
                            [&s, i](ctx::fiber&& back) {
                                afterSwitch(nullptr, &s.workerStackBottom, &s.workerStackSize);
                                s.fibers[i].back = std::move(back);
                                s.launch->runThread(s.launch->params);
                                beforeSwitch(nullptr, s.workerStackBottom, s.workerStackSize);
                                return std::move(s.fibers[i].back);
                            });
    }
    s.running = static_cast<int>(i);
    threadIdx = t.index;
    void* fakeStack = nullptr;
    beforeSwitch(&fakeStack, s.stacks.bottom(i), s.stacks.size(i));
    t.self = std::move(t.self).resume();
    afterSwitch(fakeStack, nullptr, nullptr);
    s.running = -1;
    if (!t.self) {
        t.finished = true;
    }
}

// Lets every fiber thread run to its next barrier or to its end; returns false when none is left.
bool runRound(BlockState& s) {
    bool any = false;
    for (size_t i = 0; i < s.fibers.size(); ++i) {
        if (!s.fibers[i].finished) {
            resume(s, i);
            any = true;
        }
    }
    return any;
}

// The threads after `self` in launch order have not started yet; they become fibers.
bool makeFibers(BlockState& s, uint3 self) {
    const dim3 b = blockDim;
    const unsigned int first = self.x + self.y * b.x + self.z * b.x * b.y + 1;
    if (!s.stacks.reserve()) {
        return false;
    }
    s.fibers.clear();
    s.fibers.resize(s.threadsPerBlock - first);
    for (unsigned int linear = first; linear < s.threadsPerBlock; ++linear) {
        s.fibers[linear - first].index = uint3{linear % b.x, (linear / b.x) % b.y, linear / (b.x * b.y)};
    }
    return true;
}

struct Job {
    const GridLaunch* launch = nullptr;
    std::uint64_t blocks = 0;
    std::uint64_t chunk = 1;  // blocks a thread claims at a time
    std::atomic<std::uint64_t> next{0};
    std::atomic<int> fault{cudaSuccess};
    int attached = 0;     // threads working on the job; guarded by the pool mutex
    bool queued = false;  // guarded by the pool mutex
};

void runBlocks(Job& job) {
    const GridLaunch& launch = *job.launch;
    BlockState& s = blockState;
    insideKernel = true;
    s.launch = &launch;
    s.fault = &job.fault;
    // A phased block arrives at its barriers as one thread: the barrier returns at once.
    s.threadsPerBlock = launch.phased ? 1 : launch.block.x * launch.block.y * launch.block.z;
    blockDim = launch.block;
    gridDim = launch.grid;
    const std::uint64_t gx = launch.grid.x;
    const std::uint64_t gxy = gx * launch.grid.y;
    for (;;) {
        const std::uint64_t first = job.next.fetch_add(job.chunk, std::memory_order_relaxed);
        if (first >= job.blocks) {
            break;
        }
        const std::uint64_t end = std::min(first + job.chunk, job.blocks);
        for (std::uint64_t i = first; i < end; ++i) {
            // The phased kernels here are line kernels: a block is a segment of one row or column, blockIdx.y
            // the line. A worker's run of blocks then takes neighbouring lines first, which share cache
            // lines (those of a column are those of the next columns), instead of the segments of one line.
            if (launch.phased) {
                const std::uint64_t gy = launch.grid.y;
                blockIdx = uint3{static_cast<unsigned int>((i / gy) % gx), static_cast<unsigned int>(i % gy),
                                 static_cast<unsigned int>(i / gxy)};
            } else {
                blockIdx = uint3{static_cast<unsigned int>(i % gx),
                                 static_cast<unsigned int>((i / gx) % launch.grid.y),
                                 static_cast<unsigned int>(i / gxy)};
            }
            launch.runBlock(launch.params);
        }
    }
    s.launch = nullptr;
    s.fault = nullptr;
    insideKernel = false;
}

class WorkerPool {
  public:
    // `count` threads work on each grid: the launching thread and count - 1 workers.
    // Returns once every worker waits for work. A thread that is still starting holds locks of the C
    // library and of the sanitizers' allocators at moments no one controls: a host that forks right
    // after the first render (to open a folder, say) would give its child a lock that no thread of the
    // child ever releases.
    explicit WorkerPool(unsigned int count) : count_(count) {
        for (unsigned int i = 1; i < count; ++i) {
            try {
                workers_.emplace_back([this] { workerLoop(); });
            } catch (const std::system_error&) {
                break;  // fewer workers; the launching thread still completes every grid
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        workerStarted_.wait(lock, [this] { return startedWorkers_ == workers_.size(); });
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        workAvailable_.notify_all();
        for (std::thread& t : workers_) {
            t.join();
        }
    }

    unsigned int count() const { return count_; }

    void run(Job& job) {
        // Neighbouring blocks share rows of the frame: a thread that takes a run of them reads and writes
        // long sequential stretches, which the hardware prefetchers follow, where blocks dealt out one at a
        // time to alternating threads leave every thread jumping across the frame. About 16 runs per
        // thread keep the last ones short enough for an even finish.
        job.chunk = std::max<std::uint64_t>(1, job.blocks / (static_cast<std::uint64_t>(count_) * 16));
        std::unique_lock<std::mutex> lock(mutex_);
        queue_.push_back(&job);
        job.queued = true;
        workAvailable_.notify_all();
        ++job.attached;
        lock.unlock();
        runBlocks(job);
        lock.lock();
        detach(job);
        jobDone_.wait(lock, [&job] { return !job.queued && job.attached == 0; });
    }

  private:
    void detach(Job& job) {
        if (job.queued) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
            job.queued = false;
        }
        if (--job.attached == 0) {
            jobDone_.notify_all();
        }
    }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++startedWorkers_;
        workerStarted_.notify_one();
        for (;;) {
            workAvailable_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;
            }
            Job& job = *queue_.front();
            ++job.attached;
            lock.unlock();
            runBlocks(job);
            lock.lock();
            detach(job);
        }
    }

    const unsigned int count_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable jobDone_;
    std::condition_variable workerStarted_;
    std::size_t startedWorkers_ = 0;
    std::deque<Job*> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

unsigned int defaultThreadCount() {
    if (const char* env = std::getenv("CUDACPU_THREADS")) {
        const long n = std::strtol(env, nullptr, 10);
        if (n > 0 && n <= 4096) {
            return static_cast<unsigned int>(n);
        }
    }
    const unsigned int hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

std::mutex poolMutex;
std::shared_ptr<WorkerPool> pool;  // guarded by poolMutex

std::shared_ptr<WorkerPool> currentPool() {
    std::lock_guard<std::mutex> lock(poolMutex);
    if (!pool) {
        pool = std::make_shared<WorkerPool>(defaultThreadCount());
    }
    return pool;
}

cudaError_t checkConfiguration(const GridLaunch& launch) {
    const dim3 b = launch.block;
    const dim3 g = launch.grid;
    if (b.x == 0 || b.y == 0 || b.z == 0 || b.x > 1024 || b.y > 1024 || b.z > 64 ||
        static_cast<std::uint64_t>(b.x) * b.y * b.z > kMaxThreadsPerBlock) {
        return cudaErrorInvalidConfiguration;
    }
    // Phases loop over threadIdx.x alone.
    if (launch.phased && (b.y != 1 || b.z != 1)) {
        return cudaErrorInvalidConfiguration;
    }
    if (g.x == 0 || g.y == 0 || g.z == 0 || g.x > 2147483647u || g.y > 65535 || g.z > 65535) {
        return cudaErrorInvalidConfiguration;
    }
    if (launch.sharedBytes > kMaxSharedBytes) {
        return cudaErrorInvalidValue;
    }
    return cudaSuccess;
}

}  // namespace

void launchGrid(const GridLaunch& launch) {
    // A kernel cannot start a grid of its own (no dynamic parallelism here).
    if (insideKernel) {
        reportKernelFault(cudaErrorNotSupported);
        return;
    }
    if (const cudaError_t error = checkConfiguration(launch); error != cudaSuccess) {
        recordError(error);
        return;
    }
    std::shared_ptr<WorkerPool> p;
    try {
        p = currentPool();
    } catch (const std::bad_alloc&) {
        recordError(cudaErrorMemoryAllocation);
        return;
    }
    Job job;
    job.launch = &launch;
    job.blocks = static_cast<std::uint64_t>(launch.grid.x) * launch.grid.y * launch.grid.z;
    p->run(job);
    recordError(static_cast<cudaError_t>(job.fault.load()));
}

bool cpuHasAvx2Fma() {
    static const bool has = [] {
        const char* baseline = std::getenv("CUDACPU_BASELINE");
        if (baseline != nullptr && baseline[0] != '\0' && baseline[0] != '0') {
            return false;
        }
#if defined(__x86_64__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    }();
    return has;
}

void reportKernelFault(cudaError_t error) {
    fail(blockState, error);
}

void* dynamicSharedMemory() {
    BlockState& s = blockState;
    if (!s.shared) {
        s.shared.reset(new (std::nothrow) unsigned char[kMaxSharedBytes]);
        if (!s.shared) {
            fail(s, cudaErrorLaunchOutOfResources);
        }
    }
    return s.shared.get();
}

void blockBarrier() {
    BlockState& s = blockState;
    if (s.launch == nullptr || s.threadsPerBlock <= 1) {
        return;
    }
    if (s.running >= 0) {
        // A fiber thread hands control back to the worker, which resumes it once the others have arrived.
        FiberThread& t = s.fibers[static_cast<size_t>(s.running)];
        void* fakeStack = nullptr;
        beforeSwitch(&fakeStack, s.workerStackBottom, s.workerStackSize);
        t.back = std::move(t.back).resume();
        afterSwitch(fakeStack, &s.workerStackBottom, &s.workerStackSize);
        return;
    }
    const uint3 self = threadIdx;
    if (!blockIsCooperative) {
        if (!makeFibers(s, self)) {
            fail(s, cudaErrorLaunchOutOfResources);
            return;
        }
        blockIsCooperative = true;
    }
    runRound(s);
    threadIdx = self;
}

void finishBlock() {
    BlockState& s = blockState;
    while (runRound(s)) {
    }
    s.fibers.clear();
    blockIsCooperative = false;
}

}  // namespace cudacpu::detail

namespace cudacpu {

unsigned int threadCount() {
    try {
        return detail::currentPool()->count();
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

void setThreadCount(unsigned int count) {
    const unsigned int n = count > 0 ? count : detail::defaultThreadCount();
    std::shared_ptr<detail::WorkerPool> replaced;
    try {
        auto fresh = std::make_shared<detail::WorkerPool>(n);
        std::lock_guard<std::mutex> lock(detail::poolMutex);
        replaced = std::move(detail::pool);
        detail::pool = std::move(fresh);
    } catch (const std::bad_alloc&) {
        return;  // keep the current pool
    }
    // The old pool's workers are joined here, or by the last launch still using it.
}

}  // namespace cudacpu
