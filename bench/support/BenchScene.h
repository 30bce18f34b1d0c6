#pragma once

#include "files/OpenChecks.h"
#include "files/SceneReader.h"
#include "scene/Scene.h"

#include <QEventLoop>
#include <QFile>
#include <QString>

#include <memory>

namespace BenchScene {

// Opens the scene file as the window does (mapped, in text mode) and waits
// for the checks that go on after the first frame is shown; true when the
// scene was taken.
inline bool open(Model::Scene* scene, QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    Model::SceneReader reader(scene, nullptr);
    int result = reader.read(&file);
    if (std::unique_ptr<Model::OpenChecks> const checks = reader.remainingChecks()) {
        QEventLoop loop;
        QObject::connect(checks.get(), &Model::OpenChecks::finished, &loop, &QEventLoop::quit);
        if (!checks->isFinished())
            loop.exec();
        result = checks->result();
    }
    return result == 0;
}

} // namespace BenchScene
