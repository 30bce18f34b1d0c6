#include "files/MappedDocument.h"

#include <QFileDevice>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Model {

namespace {

// The mappings the fault handler answers for. A handler may only touch
// lock-free atomics, so each mapping has a slot of its own.
struct Slot
{
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
    std::atomic<bool> taken{false};
};

constexpr int SlotCount = 16;
Slot mappings[SlotCount];
struct sigaction previousAction;

void chain(int signal, siginfo_t* info, void* context)
{
    if (previousAction.sa_flags & SA_SIGINFO) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler == SIG_DFL || previousAction.sa_handler == SIG_IGN) {
        // The fault comes back when the handler returns, and ends the
        // program as it would have without this handler.
        std::signal(signal, SIG_DFL);
    } else {
        previousAction.sa_handler(signal);
    }
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    auto const address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : mappings) {
        std::uintptr_t const begin = slot.begin.load();
        std::uintptr_t const end = slot.end.load();
        if (address < begin || address >= end)
            continue;
        // Zeros in place of the vanished pages, from this one to the end of
        // the mapping: the file was cut, and all of it past here is gone.
        auto const page = std::uintptr_t(sysconf(_SC_PAGESIZE));
        std::uintptr_t const from = address & ~(page - 1);
        std::uintptr_t const to = (end + page - 1) & ~(page - 1);
        void* const zeros = mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED)
            break;
        slot.cut.store(true);
        return;
    }
    chain(signal, info, context);
}

void installHandler()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousAction);
    });
}

int takeSlot(unsigned char* mapped, qint64 size)
{
    for (int i = 0; i < SlotCount; ++i) {
        bool expected = false;
        if (!mappings[i].taken.compare_exchange_strong(expected, true))
            continue;
        mappings[i].cut.store(false);
        mappings[i].end.store(reinterpret_cast<std::uintptr_t>(mapped) + std::uintptr_t(size));
        mappings[i].begin.store(reinterpret_cast<std::uintptr_t>(mapped));
        return i;
    }
    return -1;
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
    if (m_slot < 0) {
        // More documents mapped at once than the handler follows: this one
        // is read as a file that cannot be mapped.
        file->unmap(mapped);
        return;
    }
    m_file = file;
    m_mapped = mapped;
    m_size = size;
}

MappedDocument::~MappedDocument()
{
    if (!m_mapped)
        return;
    Slot& slot = mappings[m_slot];
    slot.begin.store(0);
    slot.end.store(0);
    m_file->unmap(m_mapped);
    slot.taken.store(false);
}

QByteArrayView MappedDocument::bytes() const
{
    return QByteArrayView(m_mapped, m_mapped ? m_size : 0);
}

bool MappedDocument::changed() const
{
    if (!m_mapped)
        return false;
    if (mappings[m_slot].cut.load())
        return true;
    qint64 size = 0;
    qint64 modified = 0;
    return !fileStatus(m_file, &size, &modified) || size != m_size || modified != m_modified;
}

} // namespace Model
