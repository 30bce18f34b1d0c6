#pragma once

#include "export/ExportImage.h"
#include "workers/WorkerService.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>

namespace Model {

class ExportMemory;
class FileWriter;
class RepeatedImages;

// Encodes and writes exported images on the workers (WorkerService, as
// export encoding) while the caller goes on compositing the next ones. Each
// file is written and synced under a temporary name by a worker, and takes
// its own name in the order the images were added, on a thread of its own
// (the renames and the folder's sync wait for the disk): every written file
// that follows those handed on already goes at once, and the folder is
// synced once for all the files that took their names together. A failure
// leaves exactly the files before it, as writing them one after another
// would; a cancel keeps the files that took their names by then, always the
// first ones in order. An earlier file of the same name stays untouched
// until its replacement is complete. The caller hears of each file in place
// on its own thread, in order. A file that took its name although its
// folder would not sync is no failure: the work goes on, and the caller may
// tell the user once at the end (unsyncedFiles()).
//
// Images wait in a bounded queue, so memory does not grow with the number of
// frames: add() waits for the oldest file when the queue is full. A caller
// that must not wait (the GUI thread) makes its images on the workers too,
// adds only while there is room, and commits what is ready whenever it is
// woken (setWake): no file waits for a timer of the caller's.
class ImageWriteQueue
{
public:
    // Told on the caller's thread, in order, each time a file has taken its
    // name, with the step given to add(); returns false to stop the work
    // (the user cancelled), which drops every file not yet in place: those
    // under way once their workers are done, at the latest when the queue
    // goes.
    using Committed = std::function<bool(int step)>;

    // memory: an export's, whose frames in flight say how many images are
    // made and encoded at once, at most (setThreads follows them), and
    // whose allowances size the images kept beside them; none: as many as
    // the cores allow within a part of the program's memory budget.
    ImageWriteQueue(ExportImage::Format format, QSize const& imageSize, Committed committed,
                    ExportMemory const* memory = nullptr);
    ImageWriteQueue(ImageWriteQueue const&) = delete;
    ImageWriteQueue& operator=(ImageWriteQueue const&) = delete;
    // Drops the files not yet in place, after the workers have let go of them.
    ~ImageWriteQueue();

    // Queues the image for the path; false once the work has stopped, by a
    // failure or by the committed callback.
    bool add(QImage const& image, QString const& path, int step);
    // The bytes a queued file was written with, once it was (none when it
    // was not), for a later file of the same image.
    class Written;
    using Bytes = std::shared_ptr<Written>;
    // As add, for an image that make makes on a worker (safe on any
    // thread); a null image fails its file for lack of memory. A file known
    // to show the same image as an earlier one (sameAs, from that one's
    // bytes) takes a copy of its bytes instead, and makes and encodes the
    // image only when there are none; so does an image whose pixels repeat
    // those of one queued a little earlier (see RepeatedImages). bytes, when
    // given, receives this file's.
    bool add(std::function<QImage()> make, QString const& path, int step, Bytes* bytes = nullptr,
             Bytes const& sameAs = Bytes());
    // Puts every queued file in place; false as add().
    bool finish();

    // Without waiting: whether another file may be added now, whether any is
    // queued, and taking in, in order, the files that took their names since
    // (each told to the caller), then having the next written one put in
    // place; false as add().
    bool hasRoom() const;
    bool isEmpty() const;
    bool commitReady();
    // Called on any thread (a worker's, the placing one's) once a file is
    // written or files took their names: the cue for commitReady(). It must
    // not wait; it is called once until the next commitReady(), and never
    // once setWake returned with another.
    void setWake(std::function<void()> wake);
    // Stops the work without waiting: files not yet started are dropped;
    // busy() tells while workers still write the others, which go once they
    // are done, or while a file takes its name. After commitReady() failed,
    // too, the files under way go once busy() is false (add() and finish()
    // wait for that themselves).
    void cancel();
    bool busy() const;
    // Safe on any thread: from now on no more than so many images are made
    // and encoded at once (one at the least); those under way are done first.
    void setThreads(int threads);

    // The first file that could not be written, and the system's reason.
    bool failed() const { return !m_failedPath.isEmpty(); }
    QString const& failedPath() const { return m_failedPath; }
    QString const& errorString() const { return m_error; }
    // The files in place so far, and how many of them took their names in a
    // folder that would not sync (they may not survive a power cut), with
    // the system's reason for the first.
    int filesInPlace() const { return m_inPlace; }
    int unsyncedFiles() const { return m_unsynced; }
    QString const& unsyncedPath() const { return m_unsyncedPath; }
    QString const& unsyncedReason() const { return m_unsyncedReason; }

    // What one image under way holds at most: its pixels and its encoder's
    // working copies.
    static qint64 bytesInFlight(ExportImage::Format format, QSize const& imageSize);

    // Encodes one image into its opened file, as ExportImage::encode does.
    using Encode = std::function<bool(QImage const&, ExportImage::Format, FileWriter&)>;
    // For tests: another encoder (one that fails as a lack of memory would)
    // for the images added from now on.
    void setEncodeForTesting(Encode encode) { m_encode = std::move(encode); }
    // For tests: how many images were encoded, not copied from the bytes of
    // an earlier file of the same image.
    int encodedImages() const { return *m_encoded; }

private:
    // How a file's turn to take its name ended, and the system's reason
    // when its folder would not sync or it failed.
    enum class Placed { InPlace, InPlaceUnsynced, Failed, Dropped };
    struct Outcome
    {
        Placed placed = Placed::Dropped;
        QString reason;
    };

    struct Job
    {
        QString path;
        int step = 0;
        // Shared with the tasks that write it and put it in place, which may
        // outlive a cancel.
        std::shared_ptr<FileWriter> file;
        std::future<bool> written;
        // Once the file is handed on to be put in place.
        std::future<Outcome> placed;
        // Whether it makes an image, rather than copying an earlier file's
        // bytes.
        bool makesImage = true;
        // Whether its image waits in the queue, given to add() made.
        bool holdsImage = false;
    };

    struct FileWork;
    class Wake;
    class Placer;

    bool queue(std::function<QImage()> make, QString const& path, int step, Bytes* bytes,
               Bytes const& sameAs, bool holdsImage);

    bool isFull() const;

    // Waits for the oldest file to be in place and takes it in.
    bool commitOldest();
    // Hands every written file that follows those handed on already on to
    // be put in place, at once.
    void handOn();
    // Ends the work on the oldest file, which has been put in place.
    bool takePlaced();
    void stop();

    ExportImage::Format m_format;
    Committed m_committed;
    Encode m_encode; // none: ExportImage's, whose bytes a later file may copy
    std::atomic<int> m_threads;
    // How many images may wait in the queue, whatever the threads.
    int m_waitingRoom;
    int m_holding = 0;
    int m_making = 0;
    // Shared with the workers' tasks, which may outlive a cancel.
    std::shared_ptr<RepeatedImages> m_repeats;
    std::shared_ptr<std::atomic<int>> m_encoded;
    std::shared_ptr<Wake> m_wake;
    WorkerService::Client m_workers;
    // Puts the files in place in the order handed on; a file handed on after
    // a stop is dropped. A thread of its own, not a worker: it waits for the
    // disk.
    std::shared_ptr<Placer> m_placer;
    QThreadPool m_placing;
    std::deque<Job> m_jobs;
    // How many of the oldest jobs were handed on to be put in place.
    std::size_t m_handedOn = 0;
    bool m_stopped = false;
    QString m_failedPath;
    QString m_error;
    int m_inPlace = 0;
    int m_unsynced = 0;
    QString m_unsyncedPath;
    QString m_unsyncedReason;
};

} // namespace Model
