#pragma once

#include <QByteArrayView>

class QFileDevice;

namespace Model {

struct BusGuardSlot;

// The bytes of an open file, mapped into memory instead of copied. Another
// program may shorten the file while it is mapped: the pages past its new
// end vanish, and touching one raises SIGBUS, which would end the program.
// While a MappedDocument lives, such a page reads as zeros instead (no
// document goes on past a NUL byte), and changed() tells that the file
// changed, as it does for a file whose size or modification time changed
// since it was mapped. The guard answers for any number of documents mapped
// at once. Every other bus error (a fault in memory that is no document's, a
// signal sent with kill) goes to what SIGBUS did before, as if there were no
// guard.
class MappedDocument
{
public:
    // Maps the whole file when it is a plain file standing at its start;
    // else bytes() is empty and the caller reads the file as it can.
    explicit MappedDocument(QFileDevice* file);
    MappedDocument(MappedDocument const&) = delete;
    MappedDocument& operator=(MappedDocument const&) = delete;
    ~MappedDocument();

    bool isMapped() const { return m_mapped != nullptr; }
    QByteArrayView bytes() const;
    bool changed() const;
    // Whether the file's size changed, or it was cut while mapped.
    bool resized() const;
    // Whether a touch of the mapping reads only the page touched, rather
    // than the system's window of reading around it (megabytes).
    void readOnlyWhatIsTouched(bool only) const;

private:
    // Whether the file was cut, or its size (or, inTime, its time) changed.
    bool differs(bool inTime) const;

    QFileDevice* m_file = nullptr;
    unsigned char* m_mapped = nullptr;
    qint64 m_size = 0;
    qint64 m_modified = 0; // nanoseconds
    BusGuardSlot* m_slot = nullptr; // the fault handler's record of the mapping
};

} // namespace Model
