#pragma once

// The machine's memory as the kernel's files would tell it, from files
// crafted for a test: /proc's under "proc/", the control groups' under
// "sys/", written to a folder of their own and read as the program reads
// the real ones.
#include "memory/MachineMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <optional>

namespace CraftedMachine {

using Files = QMap<QString, QByteArray>;

// Nothing where the files could not be written.
inline std::optional<Model::MachineMemory::Figures> read(Files const& files)
{
    QTemporaryDir root;
    if (!root.isValid())
        return std::nullopt;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QString const path = root.filePath(it.key());
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(it.value()) != it.value().size())
            return std::nullopt;
    }
    return Model::MachineMemory::read(root.filePath(QStringLiteral("proc")), root.filePath(QStringLiteral("sys")));
}

} // namespace CraftedMachine
