// Argon2id through the Argon2 runtime library, looked up when this library
// loads. A machine without libargon2 still loads: HAS_ARGON2 is false, one
// warning is logged, and seals fall back to PBKDF2.
#include "sealcask/internal_log.h"
#include "sealcask/sealcask.h"
#include "sealcask/testing.h"

#include <argon2.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sealcask {
namespace {

// The functions looked up in the runtime library take their types from
// libargon2's own header, context included, so that a header whose layout
// or signatures change no longer builds against this code. Only the types
// are used: nothing links against the library, which is opened when this
// library loads.
using Argon2idHashRaw = decltype(&::argon2id_hash_raw);
using Argon2ErrorMessage = decltype(&::argon2_error_message);
// The context form of the same hash, which lets the caller hand it the
// memory it works in.
using Argon2idCtx = decltype(&::argon2id_ctx);
static_assert(ARGON2_VERSION_NUMBER == ARGON2_VERSION_13, "the vault files' Argon2id is version 0x13");
constexpr size_t BLOCK_BYTES = size_t{ARGON2_MEMORY_COST} * 1024;

constexpr const char* ARGON2_LIBRARY = "libargon2.so.1";
constexpr const char* LOAD_WARNING =
    "[sealcask] Bibliothèque Argon2 non installée : la dérivation de clé se replie sur PBKDF2 (legacy)";
constexpr const char* INSTALL_HINT = "sudo apt-get install libargon2-1";

std::atomic<Argon2idHashRaw> hash_raw{nullptr};
std::atomic<Argon2ErrorMessage> error_message{nullptr};
std::atomic<Argon2idCtx> hash_ctx{nullptr};
bool found = false;            // what the probe found
bool has_argon2_flag = false;  // what HAS_ARGON2 reads

enum class Probe { Found, Missing, Broken };

// Opens the library and looks up its hash. Only the library's absence is
// tolerated; a library without the Argon2id hash is broken.
Probe probe(const char* library)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return Probe::Missing;
    }
    auto fn = reinterpret_cast<Argon2idHashRaw>(dlsym(handle, "argon2id_hash_raw"));
    if (fn == nullptr) {
        dlclose(handle);
        return Probe::Broken;
    }
    // The library stays loaded for the rest of the run.
    hash_raw = fn;
    error_message = reinterpret_cast<Argon2ErrorMessage>(dlsym(handle, "argon2_error_message"));
    hash_ctx = reinterpret_cast<Argon2idCtx>(dlsym(handle, "argon2id_ctx"));
    return Probe::Found;
}

void apply(Probe result)
{
    found = result == Probe::Found;
    has_argon2_flag = found;
    if (found) {
        detail::clear_pending_load_warning();
    } else {
        detail::set_pending_load_warning(LOAD_WARNING);
    }
}

struct LoadProbe {
    LoadProbe()
    {
        const Probe result = probe(ARGON2_LIBRARY);
        if (result == Probe::Broken) {
            std::fprintf(stderr, "sealcask: cannot load: %s offers no argon2id_hash_raw\n", ARGON2_LIBRARY);
            std::abort();
        }
        apply(result);
    }
};
const LoadProbe load_probe;

// ---------------------------------------------------------------- derivation memory

constexpr size_t HUGE_PAGE_BYTES = size_t{2} << 20;

// A block of derivation memory mapped on a 2 MiB boundary and marked for
// transparent huge pages: the derivation reads blocks all over its 64 MiB,
// and with 4 KiB pages most of those reads miss the address cache. Where
// huge pages are off the hint is ignored and the block is plain memory.
// Nothing, or a block of exactly `bytes` that free_block() unmaps.
void* map_block(size_t bytes)
{
    const size_t length = bytes + HUGE_PAGE_BYTES;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (base + HUGE_PAGE_BYTES - 1) & ~(uintptr_t{HUGE_PAGE_BYTES} - 1);
    const size_t head = start - base;
    const size_t tail = length - head - bytes;
    if (head > 0) ::munmap(p, head);
    if (tail > 0) ::munmap(reinterpret_cast<void*>(start + bytes), tail);
    void* block = reinterpret_cast<void*>(start);
    (void)::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: refused where huge pages are off
    return block;
}

void free_block(void* block, size_t bytes)
{
    ::munmap(block, bytes);
}

// One block of derivation memory faulted in ahead of use. A worker maps and
// populates it; the next derivation takes it once it is ready.
class PreparedMemory {
public:
    ~PreparedMemory() { release(); }

    void prepare()
    {
        std::lock_guard lock(mutex_);
        if (block_ != nullptr || populating_) return;
        if (worker_.joinable()) worker_.join();  // an earlier worker, done
        populating_ = true;
        worker_ = std::thread([this] {
            void* p = map_block(BLOCK_BYTES);
            if (p != nullptr && ::madvise(p, BLOCK_BYTES, MADV_POPULATE_WRITE) != 0) {
                // Older systems: fault every page in by writing to it (the
                // block is nobody's yet).
                const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
                for (size_t off = 0; off < BLOCK_BYTES; off += page) static_cast<volatile uint8_t*>(p)[off] = 0;
            }
            std::lock_guard inner(mutex_);
            block_ = p;
            populating_ = false;
        });
    }

    bool ready()
    {
        std::lock_guard lock(mutex_);
        return block_ != nullptr;
    }

    // The block, once it is ready (it is the caller's then), else nothing.
    void* take()
    {
        std::lock_guard lock(mutex_);
        void* p = block_;
        block_ = nullptr;
        return p;
    }

    void release()
    {
        std::thread worker;
        {
            std::lock_guard lock(mutex_);
            worker = std::move(worker_);
        }
        if (worker.joinable()) worker.join();
        if (void* p = take()) free_block(p, BLOCK_BYTES);
    }

private:
    std::mutex mutex_;
    std::thread worker_;
    void* block_ = nullptr;
    bool populating_ = false;
};

PreparedMemory& prepared_memory()
{
    static PreparedMemory memory;
    return memory;
}

// The prepared block handed to the library by the derivation running on
// this thread, if any.
thread_local void* handed_block = nullptr;

// The library's memory: the prepared block when one was handed over, else a
// block mapped for it.
int allocate_block(uint8_t** memory, size_t bytes)
{
    void* block = nullptr;
    if (handed_block != nullptr && bytes == BLOCK_BYTES) {
        block = handed_block;
        handed_block = nullptr;
    } else {
        block = map_block(bytes);
    }
    if (block == nullptr) return ARGON2_MEMORY_ALLOCATION_ERROR;
    *memory = static_cast<uint8_t*>(block);
    return 0;
}

// The library has wiped the block before it gives it back.
void release_block(uint8_t* memory, size_t bytes)
{
    free_block(memory, bytes);
}

}  // namespace

const bool& HAS_ARGON2 = has_argon2_flag;

std::string derive_key_argon2id(std::string_view password, std::string_view salt)
{
    detail::flush_pending_load_warning();
    if (!has_argon2_flag) {
        throw qf::RuntimeError(std::string("Argon2 non disponible. Installez: ") + INSTALL_HINT +
                               "\nCe vault nécessite Argon2id pour être ouvert.");
    }
    if (salt.size() != static_cast<size_t>(ARGON2_SALT_LENGTH)) {
        throw qf::ValueError("Salt Argon2 doit faire 32 bytes, reçu " + std::to_string(salt.size()));
    }
    std::string key(KEY_LENGTH, '\0');
    int rc = 0;
    const auto ctx_fn = hash_ctx.load();
    if (ctx_fn != nullptr) {
        // The library's context form, working in memory of ours: the block
        // prepared ahead when there is one, else one mapped for this call.
        // The context's password and salt are not const in argon2.h: the
        // library writes to them only to wipe them when its flags ask for it
        // (ARGON2_FLAG_CLEAR_PASSWORD), which these default flags never do.
        uint8_t empty = 0;
        const auto readonly = [](std::string_view bytes) {
            return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bytes.data()));
        };
        argon2_context ctx{};
        ctx.out = reinterpret_cast<uint8_t*>(key.data());
        ctx.outlen = static_cast<uint32_t>(key.size());
        ctx.pwd = password.empty() ? &empty : readonly(password);
        ctx.pwdlen = static_cast<uint32_t>(password.size());
        ctx.salt = readonly(salt);
        ctx.saltlen = static_cast<uint32_t>(salt.size());
        ctx.t_cost = ARGON2_TIME_COST;
        ctx.m_cost = ARGON2_MEMORY_COST;
        ctx.lanes = ARGON2_PARALLELISM;
        ctx.threads = ARGON2_PARALLELISM;
        ctx.version = ARGON2_VERSION_13;
        ctx.allocate_cbk = allocate_block;
        ctx.free_cbk = release_block;
        ctx.flags = ARGON2_DEFAULT_FLAGS;
        handed_block = prepared_memory().take();
        rc = ctx_fn(&ctx);
        if (handed_block != nullptr) {  // not taken (the call failed before it)
            free_block(handed_block, BLOCK_BYTES);
            handed_block = nullptr;
        }
    } else {
        rc = hash_raw.load()(ARGON2_TIME_COST, ARGON2_MEMORY_COST, ARGON2_PARALLELISM,
                             password.empty() ? "" : password.data(), password.size(), salt.data(), salt.size(),
                             key.data(), key.size());
    }
    if (rc != ARGON2_OK) {
        const auto msg_fn = error_message.load();
        const char* text = msg_fn != nullptr ? msg_fn(rc) : nullptr;
        const std::string failure = text != nullptr ? std::string(text) : "Argon2 error code " + std::to_string(rc);
        auto cause = std::make_exception_ptr(qf::RuntimeError(failure));
        throw qf::RuntimeError("Erreur dérivation Argon2id: " + failure, cause);
    }
    return key;
}

void prepare_derivation_memory()
{
    if (has_argon2_flag && hash_ctx.load() != nullptr) prepared_memory().prepare();
}

void release_derivation_memory()
{
    prepared_memory().release();
}

namespace testing {

bool derivation_memory_ready()
{
    return prepared_memory().ready();
}

void simulate_argon2_absent(bool absent)
{
    has_argon2_flag = absent ? false : found;
}

bool rerun_argon2_probe(const char* library_name)
{
    const Probe result = probe(library_name != nullptr ? library_name : ARGON2_LIBRARY);
    if (result == Probe::Broken) {
        throw qf::RuntimeError(std::string(library_name) + " offers no argon2id_hash_raw");
    }
    if (result == Probe::Missing) {
        hash_raw = nullptr;
        hash_ctx = nullptr;
    }
    apply(result);
    return has_argon2_flag;
}

}  // namespace testing
}  // namespace sealcask
