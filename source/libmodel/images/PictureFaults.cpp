#include "images/PictureFaults.h"

#include <QCoreApplication>

namespace Model {

PictureFaults* PictureFaults::instance()
{
    // Made on whichever thread asks first; it lives with the application.
    static PictureFaults* const faults = [] {
        auto* made = new PictureFaults;
        if (QCoreApplication* const application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return faults;
}

void PictureFaults::report()
{
    emit undecodablePicture();
}

} // namespace Model
