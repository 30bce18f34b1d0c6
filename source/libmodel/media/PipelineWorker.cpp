/*
 * Runs a subclass's work() once, records the thread's processor time for it in seconds, and
 * forwards abort checks and failures to an optional shared PipelineControl; without one, nothing
 * aborts or fails.
 */
#include "media/PipelineWorker.h"

#include "media/PipelineControl.h"
#include "workers/ThreadTime.h"

PipelineWorker::PipelineWorker(QObject* parent)
    : QObject(parent)
{
}

void PipelineWorker::setControl(PipelineControl* control)
{
    m_control = control;
}

void PipelineWorker::run()
{
    qint64 const started = Model::ThreadTime::cpuNs();
    work();
    // Nanoseconds become seconds: a difference of 1.5e9 gives 1.5.
    m_processorSeconds = (Model::ThreadTime::cpuNs() - started) / 1e9;
    emit finished();
}

bool PipelineWorker::aborted() const
{
    return m_control && m_control->abort.load();
}

void PipelineWorker::fail()
{
    if (m_control)
        m_control->fail();
}

PipelineControl* PipelineWorker::control() const
{
    return m_control;
}
