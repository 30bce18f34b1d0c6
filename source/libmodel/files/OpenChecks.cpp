/*
 * Runs each entry's check as a weighted job on a PayloadChecker, then a timer on the GUI thread
 * drives poll() through stages. It reads each entry's fault once the checker ends, and re-reads
 * the payloads on a second checker when the store reports a change. It then collects the damaged
 * drawings and finishes the sound stroke drawings in time slices, after which conclude() emits
 * finished(). The flags m_checked and m_judged, and the m_comparer pointer, make each stage run
 * once across ticks.
 */
#include "files/OpenChecks.h"

#include "drawings/ImageDrawing.h"
#include "drawings/StoredStrokes.h"
#include "drawings/StrokeDrawing.h"
#include "files/DocumentStore.h"
#include "files/PayloadText.h"
#include "images/PictureLimit.h"

#include <QElapsedTimer>

#include <algorithm>

namespace Model {

namespace {

// How often the GUI thread looks at the helpers' work, which sends no
// events.
constexpr int pollMs = 20;
// Drawing what has no stored coverage takes the GUI thread for at most this
// long at a time.
constexpr qint64 finishSliceMs = 30;

// One hook for every instance; start() copies it into each job, so a hook set later reaches only
// checks started afterwards.
std::function<void()>& checkHook()
{
    static std::function<void()> hook;
    return hook;
}

PayloadText payloadOf(OpenChecks::Entry const& entry)
{
    if (entry.strokes)
        return entry.strokes->payload();
    return static_cast<ImageDrawing const*>(entry.drawing.get())->payload();
}

// Whether a payload's text, where it lay in the store when checked, reads
// from the file as it did then. Read through the file's handle: the mapping
// of a file cut meanwhile reads zeros.
bool readsAsChecked(PayloadText const& payload, DocumentStore const& store)
{
    // With no payload, no place, a place in another store or no checksum recorded, there is
    // nothing to compare, and the payload counts as unchanged.
    std::shared_ptr<PayloadLink::Place const> const place = payload.isNull() ? nullptr : payload.place();
    quint32 checked = 0;
    if (!place || place->store.get() != &store || !payload.link()->checksum(&checked))
        return true;
    // Read in chunks of 1 MiB, the sum carried from one to the next: a payload of 2.5 MiB reads 1,
    // 1 and 0.5 MiB into a buffer of 1 MiB, and a failed copy counts as changed.
    constexpr qsizetype chunk = qsizetype(1) << 20;
    QByteArray buffer(std::min(chunk, place->size), Qt::Uninitialized);
    quint32 sum = 0;
    for (qsizetype at = 0; at < place->size; at += chunk) {
        qsizetype const part = std::min(chunk, place->size - at);
        if (store.copy(place->begin + at, buffer.data(), part) != 0)
            return false;
        sum = PayloadLink::checksumOf(QByteArrayView(buffer.constData(), part), sum);
    }
    return sum == checked;
}

} // namespace

void OpenChecks::setCheckHookForTesting(std::function<void()> hook)
{
    checkHook() = std::move(hook);
}

OpenChecks::OpenChecks(std::vector<Entry> entries, std::shared_ptr<DocumentStore const> store)
    : m_entries(std::move(entries))
    , m_store(std::move(store))
    , m_checker(std::make_unique<PayloadChecker>())
{
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &OpenChecks::poll);
}

OpenChecks::~OpenChecks()
{
    cancel();
}

std::function<void()> OpenChecks::jobOf(Entry const& entry)
{
    if (entry.strokes)
        return [strokes = entry.strokes] { strokes->check(); };
    return static_cast<ImageDrawing const*>(entry.drawing.get())->checkJob();
}

void OpenChecks::start(bool inOneGo)
{
    for (Entry const& entry : m_entries) {
        std::function<void()> job = jobOf(entry);
        // The hook runs on the helper thread just before the check, so a hook that blocks holds
        // that check back.
        if (checkHook()) {
            job = [hook = checkHook(), job = std::move(job)] {
                hook();
                job();
            };
        }
        m_checker->add(std::move(job), entry.weight);
    }
    m_checker->start(!inOneGo);
    m_poll.start();
}

QString OpenChecks::errorString() const
{
    return QObject::tr("%1\nLine %2, column %3")
        .arg(m_error, QString::number(m_line), QString::number(m_column));
}

double OpenChecks::progress() const
{
    // The floor of 1 keeps a set with no weight from dividing by zero; it then reports 0.
    return double(m_checker->doneWeight()) / std::max<qsizetype>(1, m_checker->totalWeight());
}

void OpenChecks::cancel()
{
    m_poll.stop();
    m_checker->cancel();
    // A comparer exists only while the bytes are being compared again.
    if (m_comparer)
        m_comparer->cancel();
}

QString OpenChecks::faultOf(Entry const& entry)
{
    if (entry.strokes) {
        StoredStrokes::Check const& check = entry.strokes->check();
        switch (check.outcome) {
        case StoredStrokes::Check::Read:
            return QString();
        case StoredStrokes::Check::NotBase64:
            return QObject::tr("Invalid base64 data in %1").arg(QStringLiteral("strokes"));
        case StoredStrokes::Check::NoMemory:
            return QObject::tr("Not enough memory to read the file");
        default:
            // A negative unknownKind gives the general message; any other value is the kind named
            // to the user.
            return check.unknownKind < 0
                       ? QObject::tr("Damaged strokes data")
                       : QObject::tr("Unsupported strokes data: a stroke of kind %1, which this "
                                     "version does not know")
                             .arg(check.unknownKind);
        }
    }
    auto const* picture = static_cast<ImageDrawing const*>(entry.drawing.get());
    ImageDrawing::Check const& check = picture->checkPayload();
    switch (check.outcome) {
    case ImageDrawing::Check::Read:
        return QString();
    case ImageDrawing::Check::NotBase64:
        return QObject::tr("Invalid base64 data in %1").arg(QStringLiteral("image"));
    case ImageDrawing::Check::TooLarge:
        return PictureLimit::tooLargeMessage(check.size);
    default:
        if (!check.damagedChunk.isEmpty())
            return QObject::tr("Damaged image data: the checksum of its %1 chunk does not hold")
                .arg(QString::fromLatin1(check.damagedChunk));
        return QObject::tr("Damaged image data");
    }
}

void OpenChecks::finish(Entry const& entry)
{
    if (!entry.strokes || entry.strokes->hasStoredCoverage())
        return;
    auto* const drawing = static_cast<StrokeDrawing*>(entry.drawing.get());
    if (drawing->stored() == entry.strokes)
        drawing->updateDrawbuffer();
}

void OpenChecks::poll()
{
    if (m_finished)
        return;
    // First stage: runs once, on the first tick after the checker ends, and reads every entry's
    // fault.
    if (!m_checked) {
        if (!m_checker->isFinished())
            return;
        m_checked = true;
        m_faulty.assign(m_entries.size(), 0);
        for (size_t i = 0; i < m_entries.size(); ++i) {
            Entry const& entry = m_entries[i];
            QString const fault = faultOf(entry);
            if (fault.isEmpty())
                continue;
            m_faulty[i] = 1;
            // Only the first fault in entry order sets the result, the text and the place; later
            // faults only mark their entry.
            if (m_result != 0)
                continue;
            m_result = 1;
            m_error = fault;
            m_line = entry.line;
            m_column = entry.column;
        }
        // A changed size or time alone may be a touch: the bytes tell.
        if (m_store && m_store->changed()) {
            // The return leaves the rest to later ticks, which find m_checked set and go on to
            // wait for the comparer.
            compareBytes();
            return;
        }
    }
    // Resetting the comparer makes later ticks skip this stage; its result 3 replaces a 1 found
    // earlier, while the fault's text and place stay.
    if (m_comparer) {
        if (!m_comparer->isFinished())
            return;
        m_comparer.reset();
        // A file of another size holds other bytes, whichever were read.
        if (m_store->resized())
            m_result = 3;
        // A payload whose bytes changed is marked like a damaged one, so it is named in m_damaged
        // and not drawn.
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_differs[i])
                continue;
            m_faulty[i] = 1;
            m_result = 3;
        }
    }
    // Runs once, after faults and changes are both known, keeping document order.
    if (!m_judged) {
        m_judged = true;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (m_faulty[i])
                m_damaged.push_back(m_entries[i].drawing);
        }
    }
    QElapsedTimer slice;
    slice.start();
    // With drawing skipped, the loop below never runs and conclude() comes on this tick.
    if (!m_drawing)
        m_finishing = m_entries.size();
    // What is damaged stays as it was read.
    while (m_finishing < m_entries.size() && slice.elapsed() < finishSliceMs) {
        // Entries resume at m_finishing on the next tick, and at least one is looked at per tick,
        // since the slice starts near zero.
        if (!m_faulty[m_finishing])
            finish(m_entries[m_finishing]);
        ++m_finishing;
    }
    if (m_finishing == m_entries.size())
        conclude();
}

void OpenChecks::compareBytes()
{
    m_differs.assign(m_entries.size(), 0);
    m_comparer = std::make_unique<PayloadChecker>();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        // Each job writes only its own element of m_differs, sized beforehand and left unresized
        // while the comparer runs; the job holds its own share of the store.
        m_comparer->add(
            [payload = payloadOf(m_entries[i]), store = m_store, differs = &m_differs[i]] {
                *differs = readsAsChecked(payload, *store) ? 0 : 1;
            },
            m_entries[i].weight);
    }
    m_comparer->start(true);
}

void OpenChecks::conclude()
{
    // Stopping the timer first keeps poll() from running again, though m_finished would also turn
    // it away.
    m_poll.stop();
    m_finished = true;
    // What is left is the scene's: the checks hold nothing of it.
    m_entries.clear();
    emit finished();
}

} // namespace Model
