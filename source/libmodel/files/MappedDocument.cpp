#include "files/MappedDocument.h"

#include <QFileDevice>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Model {

// The mappings the fault handler answers for. A handler may only touch
// lock-free atomics, so each mapping has a slot of its own. A slot is filled
// and emptied under its version, which is odd meanwhile: the handler takes a
// slot for a mapping only when it read the same even version before and
// after its bounds, so that it never matches a slot half written, whose
// bounds would cover memory that is no document's.
struct BusGuardSlot
{
    std::atomic<unsigned> version{0};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};

namespace {

using Slot = BusGuardSlot;

// The slots come in blocks chained one after another, a new block appended
// when every slot is taken, so that any number of documents is answered for.
// A block is never freed: the handler may be walking it at any moment.
struct SlotBlock
{
    static constexpr int size = 16;
    Slot entries[size];
    std::atomic<SlotBlock*> next{nullptr};
};

SlotBlock firstBlock;

// What SIGBUS did before the guard took it; written only while the guard is
// not in place, and then only with the action found in place.
struct sigaction previousAction;

void onBusError(int signal, siginfo_t* info, void* context);

struct sigaction guardAction()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return action;
}

bool isGuard(struct sigaction const& action)
{
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onBusError;
}

// The signal goes where it would have gone without the guard, with the
// previous action's own mask and flags.
void passOn(int signal, siginfo_t* info)
{
    sigaction(signal, &previousAction, nullptr);
    // A fault comes back when the handler returns, now to the previous
    // action; if the process lives on, the next document puts the guard
    // back.
    if (info->si_code > 0)
        return;
    // A signal another process or thread sent (kill, sigqueue) comes only
    // once: it is sent again, taken at once by the previous action, and the
    // guard is back in place before the documents being read need it.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigset_t blocked;
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &only, &blocked);
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    struct sigaction const guard = guardAction();
    sigaction(signal, &guard, nullptr);
}

// The slot whose whole mapping holds the address, with the mapping's end,
// or null.
Slot* slotHolding(std::uintptr_t address, std::uintptr_t* mappingEnd)
{
    for (SlotBlock* block = &firstBlock; block; block = block->next.load()) {
        for (Slot& slot : block->entries) {
            unsigned const version = slot.version.load();
            if (version & 1)
                continue;
            std::uintptr_t const begin = slot.begin.load();
            std::uintptr_t const end = slot.end.load();
            if (slot.version.load() != version || begin == 0 || address < begin || address >= end)
                continue;
            *mappingEnd = end;
            return &slot;
        }
    }
    return nullptr;
}

void onBusError(int signal, siginfo_t* info, void* /*context*/)
{
    int const savedErrno = errno;
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    std::uintptr_t end = 0;
    // A signal sent by kill or sigqueue (a code of 0 or less) names no
    // address.
    Slot* const slot = info->si_code > 0 ? slotHolding(address, &end) : nullptr;
    bool answered = false;
    if (slot) {
        // Zeros in place of the vanished pages, from this one to the end of
        // the mapping: the file was cut, and all of it past here is gone.
        auto const page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        std::uintptr_t const from = address & ~(page - 1);
        std::uintptr_t const to = (end + page - 1) & ~(page - 1);
        void* const zeros = mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        answered = zeros != MAP_FAILED;
        if (answered)
            slot->cut.store(true);
    }
    if (!answered)
        passOn(signal, info);
    errno = savedErrno;
}

// Puts the guard in place unless it is: first for the first document, and
// again when a signal it passed on left the previous action in place.
void installHandler()
{
    static std::mutex installing;
    std::lock_guard<std::mutex> const lock(installing);
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0 || isGuard(current))
        return;
    previousAction = current;
    struct sigaction const guard = guardAction();
    sigaction(SIGBUS, &guard, nullptr);
}

Slot* takeSlot(unsigned char* mapped, qint64 size)
{
    SlotBlock* block = &firstBlock;
    for (;;) {
        for (Slot& slot : block->entries) {
            bool expected = false;
            if (!slot.taken.compare_exchange_strong(expected, true))
                continue;
            slot.version.fetch_add(1);
            slot.cut.store(false);
            slot.begin.store(reinterpret_cast<std::uintptr_t>(mapped));
            slot.end.store(reinterpret_cast<std::uintptr_t>(mapped) + std::uintptr_t(size));
            slot.version.fetch_add(1);
            return &slot;
        }
        SlotBlock* next = block->next.load();
        if (!next) {
            auto* const fresh = new SlotBlock;
            // Another thread may have appended one meanwhile: then that one
            // is taken, and this one goes.
            if (block->next.compare_exchange_strong(next, fresh))
                next = fresh;
            else
                delete fresh;
        }
        block = next;
    }
}

bool fileStatus(QFileDevice* file, qint64* size, qint64* modified)
{
    struct stat status {};
    if (fstat(file->handle(), &status) != 0)
        return false;
    *size = status.st_size;
    *modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

} // namespace

MappedDocument::MappedDocument(QFileDevice* file)
{
    if (!file || file->isSequential() || file->pos() != 0 || file->handle() < 0)
        return;
    qint64 size = 0;
    if (!fileStatus(file, &size, &m_modified) || size <= 0 || size != file->size())
        return;
    installHandler();
    uchar* const mapped = file->map(0, size);
    if (!mapped)
        return;
    m_slot = takeSlot(mapped, size);
    m_file = file;
    m_mapped = mapped;
    m_size = size;
}

MappedDocument::~MappedDocument()
{
    if (!m_mapped)
        return;
    Slot& slot = *m_slot;
    slot.version.fetch_add(1);
    slot.begin.store(0);
    slot.end.store(0);
    slot.version.fetch_add(1);
    m_file->unmap(m_mapped);
    slot.taken.store(false);
}

QByteArrayView MappedDocument::bytes() const
{
    return QByteArrayView(m_mapped, m_mapped ? m_size : 0);
}

void MappedDocument::readOnlyWhatIsTouched(bool only) const
{
    if (m_mapped)
        ::madvise(m_mapped, size_t(m_size), only ? MADV_RANDOM : MADV_NORMAL);
}

bool MappedDocument::changed() const
{
    return differs(true);
}

bool MappedDocument::resized() const
{
    return differs(false);
}

bool MappedDocument::differs(bool inTime) const
{
    if (!m_mapped)
        return false;
    if (m_slot->cut.load())
        return true;
    qint64 size = 0;
    qint64 modified = 0;
    return !fileStatus(m_file, &size, &modified) || size != m_size || (inTime && modified != m_modified);
}

} // namespace Model
