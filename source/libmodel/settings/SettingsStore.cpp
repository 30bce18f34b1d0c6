#include "settings/SettingsStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QThread>
#include <QTimer>


namespace Model {

namespace {

// Changes that come together are written together.
constexpr int writeDelayMs = 100;

// Writes only when told to: a QSettings asks its own thread's event loop to
// write after a change, which here is the GUI thread's.
class HeldSettings : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

} // namespace

SettingsStore::SettingsStore()
    : m_settings(new HeldSettings())
    , m_writer(new QThread())
{
    m_writer->setObjectName(QStringLiteral("SettingsWriter"));
    auto* const timer = new QTimer();
    timer->setSingleShot(true);
    timer->setInterval(writeDelayMs);
    // Moved to the writer's thread with the timer, this QSettings writes
    // the changes all QSettings of the process share.
    auto* const disk = new QSettings(timer);
    QObject::connect(timer, &QTimer::timeout, disk, &QSettings::sync);
    QObject::connect(m_writer, &QThread::finished, timer, &QObject::deleteLater);
    timer->moveToThread(m_writer);
    m_timer = timer;
    m_writer->start(QThread::LowPriority);
    qAddPostRoutine(&SettingsStore::finish);
}

SettingsStore& SettingsStore::instance()
{
    // Never deleted: a setting may still be written while the process
    // winds down, after finish.
    static SettingsStore* const store = new SettingsStore();
    return *store;
}

void SettingsStore::writeSoon()
{
    if (m_finished) {
        m_settings->sync();
        return;
    }
    QMetaObject::invokeMethod(m_timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void SettingsStore::finish()
{
    SettingsStore& store = instance();
    QMutexLocker lock(&store.m_mutex);
    if (store.m_finished)
        return;
    store.m_finished = true;
    store.m_writer->quit();
    store.m_writer->wait();
    delete store.m_writer;
    store.m_writer = nullptr;
    store.m_settings->sync();
}

namespace {

void leaveGroups(QSettings& settings)
{
    while (!settings.group().isEmpty())
        settings.endGroup();
}

} // namespace

SettingsStore::Access::Access(Use use)
    : m_lock(&instance().m_mutex)
    , m_use(use)
{
    QSettings& settings = **this;
    m_outerGroup = settings.group();
    leaveGroups(settings);
}

SettingsStore::Access::~Access()
{
    QSettings& settings = **this;
    leaveGroups(settings);
    if (!m_outerGroup.isEmpty())
        settings.beginGroup(m_outerGroup);
    if (m_use == Writing)
        instance().writeSoon();
}

QSettings& SettingsStore::Access::operator*() const
{
    return *instance().m_settings;
}

} // namespace Model
