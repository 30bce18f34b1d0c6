#include "files/FileHandleDevice.h"

#include "files/FileSystem.h"
#include "files/FileWriter.h"

namespace Model {

namespace {

// Writes are gathered up to this much before they go to the system.
constexpr qint64 BufferSize = 64 * 1024;
// A large file is handed to the disk in steps of this size while it is
// written: left to the final sync, the whole of it would go only then, after
// the copy into the system's memory instead of beside it, as the system
// starts on its own only once a tenth of the memory waits.
constexpr qint64 WritebackStep = qint64(8) << 20;
// What is let go of lags this far behind what is written, so that the disk
// has a queue of writes while the oldest are waited for.
constexpr qint64 ForgetLag = qint64(64) << 20;

} // namespace

FileHandleDevice::~FileHandleDevice()
{
    close();
}

bool FileHandleDevice::openHandle(int handle, OpenMode mode)
{
    m_handle = handle;
    m_failure = 0;
    m_taken = 0;
    m_written = 0;
    m_writebackFrom = 0;
    m_forgottenTo = -1;
    m_buffer.clear();
    return QIODevice::open(mode);
}

bool FileHandleDevice::writeBuffered()
{
    if (m_failure != 0)
        return false;
    if (m_buffer.isEmpty())
        return true;
    bool const written = writeOut(m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return written;
}

bool FileHandleDevice::writeOut(char const* data, qint64 size)
{
    if (int const error = FileSystem::writeAll(m_handle, data, size))
        return fail(error);
    m_written += size;
    if (m_written - m_writebackFrom >= WritebackStep) {
        FileSystem::startWriteback(m_handle, m_writebackFrom, m_written - m_writebackFrom);
        m_writebackFrom = m_written;
        qint64 const forgetTo = FileSystem::pageRunStart(m_writebackFrom - ForgetLag);
        // The machine is asked only of a file that grew this far: most
        // files a writer writes (a frame, a backup of a small scene) never do.
        if (forgetTo > 0 && m_forgottenTo < 0)
            m_forgottenTo = FileSystem::pageRunStart(FileSystem::keptOfStreamedFile());
        if (forgetTo > m_forgottenTo && m_forgottenTo >= 0) {
            if (int const error = FileSystem::writeBackAndForget(m_handle, m_forgottenTo, forgetTo - m_forgottenTo))
                return fail(error);
            m_forgottenTo = forgetTo;
        }
    }
    return true;
}

void FileHandleDevice::close()
{
    if (m_handle >= 0) {
        int const error = FileSystem::close(m_handle);
        m_handle = -1;
        if (error != 0)
            fail(error);
    }
    m_buffer.clear();
    if (isOpen())
        QIODevice::close();
}

qint64 FileHandleDevice::readData(char*, qint64)
{
    return -1;
}

qint64 FileHandleDevice::writeData(char const* data, qint64 size)
{
    if (m_failure != 0 || m_handle < 0)
        return -1;
    if (m_buffer.size() + size > BufferSize && !writeBuffered())
        return -1;
    if (size >= BufferSize) {
        if (!writeOut(data, size))
            return -1;
    } else {
        m_buffer.append(data, size);
    }
    m_taken += size;
    return size;
}

bool FileHandleDevice::fail(int error)
{
    if (m_failure == 0) {
        m_failure = error;
        setErrorString(FileWriter::systemReason(error));
    }
    return false;
}

} // namespace Model
