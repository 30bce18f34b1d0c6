#pragma once

#include "files/PayloadChecker.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace Model {

class Drawing;
class DocumentStore;
class StoredStrokes;

// The checks of the drawings and pictures of a scene being opened, which
// cost little (base64, each picture's structure and checksums, each
// drawing's bounds) and find a file damaged by accident. They run on helper
// threads; the scene may be shown and worked on meanwhile. On a fault, the
// first in document order is told with its place in the file, and every
// drawing found damaged is named: the scene is to be refused, or, once the
// user has worked on it, kept with those drawings as they were read.
//
// A file whose size or time changed meanwhile is not taken for damaged on
// that alone (a touch, or the same bytes copied over, changes no byte): each
// payload's bytes are read again from the file and compared with those its
// check read, and only those that differ count.
//
// Once the checks end, drawings whose file holds no coverage are drawn from
// their strokes on this thread, a few at a time between turns of the event
// loop, and finished() is emitted: the result is known then.
class OpenChecks : public QObject
{
    Q_OBJECT

public:
    // A payload read but not yet checked, with where its element ends in
    // the file: a fault found in it is placed there.
    struct Entry
    {
        std::shared_ptr<Drawing> drawing;
        std::shared_ptr<StoredStrokes const> strokes; // null for a picture
        qint64 line = 0;
        qint64 column = 0;
        qsizetype weight = 0;
    };

    // store: the document the payloads lie in, whose change while they are
    // read refuses the scene; may be null.
    OpenChecks(std::vector<Entry> entries, std::shared_ptr<DocumentStore const> store);
    // Stops the helpers after the checks they are running.
    ~OpenChecks() override;

    // Starts the checks on helper threads; the event loop must run for
    // finished() to come. In one go: also those of little weight, on this
    // thread (which then waits for nothing); finished() comes all the same.
    void start(bool inOneGo = false);
    // Only the checks: for a scene refused anyway, nothing is drawn.
    void skipDrawing() { m_drawing = false; }
    bool isFinished() const { return m_finished; }
    // Once finished: 0 when all is sound, 1 for a fault (errorText(),
    // line(), column()), 3 when bytes of the file changed since their check
    // read them.
    int result() const { return m_result; }
    // Once finished: the drawings and pictures found damaged or changed, in
    // document order.
    std::vector<std::shared_ptr<Drawing>> const& damaged() const { return m_damaged; }
    QString errorText() const { return m_error; }
    // The fault with its place, as the reader tells its errors.
    QString errorString() const;
    qint64 line() const { return m_line; }
    qint64 column() const { return m_column; }
    // The share of the checks done, 0 to 1.
    double progress() const;
    // Stops the checks: the result is no longer wanted.
    void cancel();

    // The fault of a checked payload, or empty.
    static QString faultOf(Entry const& entry);
    // The check of a payload as work for any thread.
    static std::function<void()> jobOf(Entry const& entry);
    // Draws from its strokes a drawing whose file holds no coverage, unless
    // it was edited meanwhile. On the GUI thread, once checked.
    static void finish(Entry const& entry);

    // For tests: a function every check started here calls on its helper
    // thread before it runs (one that waits holds the checks back); empty
    // removes it.
    static void setCheckHookForTesting(std::function<void()> hook);

signals:
    void finished();

private:
    void poll();
    // Reads each payload again from the file, on helper threads, to find
    // those whose bytes are not the ones checked.
    void compareBytes();
    void conclude();

    std::vector<Entry> m_entries;
    std::shared_ptr<DocumentStore const> m_store;
    std::unique_ptr<PayloadChecker> m_checker;
    std::unique_ptr<PayloadChecker> m_comparer;
    // Per entry: found damaged, or (written by the comparer's helpers, one
    // entry each) changed.
    std::vector<char> m_faulty;
    std::vector<char> m_differs;
    std::vector<std::shared_ptr<Drawing>> m_damaged;
    QTimer m_poll;
    size_t m_finishing = 0;
    bool m_checked = false;
    bool m_judged = false;
    bool m_drawing = true;
    bool m_finished = false;
    int m_result = 0;
    QString m_error;
    qint64 m_line = 0;
    qint64 m_column = 0;
};

} // namespace Model
