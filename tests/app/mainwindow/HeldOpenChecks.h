#pragma once

// An opened scene whose checks are held back after its first frame shows,
// for tests of what the user may do meanwhile.

#include "../../libmodel/files/SceneReaderFixtures.h"

#include "files/OpenChecks.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// A scene of two frames: an empty stroke drawing held over both (or, given
// secondStrokes, followed by those on frame 2), a reference layer of the
// given first picture (a sound one where none is given) on frame 1 and the
// given one on frame 2, whose checks come after the first frame shows, and
// a silent sound layer.
inline QByteArray twoFrames(QByteArray const& second, QByteArray first = QByteArray(),
                            QByteArray const& secondStrokes = QByteArray())
{
    if (first.isEmpty())
        first = SceneFiles::streamedPng(QSize(16, 16), true);
    QString const inkOnTwo = secondStrokes.isEmpty()
                                 ? QStringLiteral("<drawing type=\"clone\"/>")
                                 : QStringLiteral("<drawing type=\"original\"><strokes>%1</strokes></drawing>")
                                       .arg(QString::fromLatin1(secondStrokes.toBase64()));
    return SceneFiles::document(
        QString(), QStringLiteral("<layer name=\"ink\" visible=\"yes\" type=\"stroke\">"
                                  "<drawing type=\"original\"><strokes>%1</strokes></drawing>%4</layer>"
                                  "<layer name=\"photos\" type=\"reference\" visible=\"yes\">"
                                  "<drawing type=\"original\"><image>%2</image></drawing>"
                                  "<drawing type=\"original\"><image>%3</image></drawing></layer>"
                                  "<layer name=\"sound\" type=\"audio\"/>")
                       .arg(QLatin1String(SceneFiles::emptyStrokes), QString::fromLatin1(first.toBase64()),
                            QString::fromLatin1(second.toBase64()), inkOnTwo));
}

// A stroke drawing whose stream ends before its strokes do.
inline QByteArray cutStrokes()
{
    return QByteArray::fromBase64(SceneFiles::emptyStrokes).chopped(8);
}

// A picture whose pixel data's checksum does not hold.
inline QByteArray pngWithAWrongChecksum()
{
    QByteArray png = SceneFiles::streamedPng(QSize(16, 16), true);
    qsizetype const dataSum = png.size() - 13;
    png[dataSum] = char(png[dataSum] ^ 1);
    return png;
}

// Holds the checks that run after the first frame shows until released.
class HeldChecks
{
public:
    HeldChecks()
        : m_state(std::make_shared<State>())
    {
        Model::OpenChecks::setCheckHookForTesting([state = m_state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->changed.wait(lock, [&state] { return state->released; });
        });
    }
    ~HeldChecks()
    {
        release();
        Model::OpenChecks::setCheckHookForTesting({});
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> const lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};
