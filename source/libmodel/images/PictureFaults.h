#pragma once

#include <QObject>

namespace Model {

// Where a stored picture that passed the checks of an open, yet does not
// decode, is told: only a file made so has one. The picture shows as a
// placeholder and is saved as it was read; the window tells the user.
// Reported from any thread; the signal reaches the receivers' threads.
class PictureFaults : public QObject
{
    Q_OBJECT

public:
    static PictureFaults* instance();

    // Safe on any thread.
    void report();

signals:
    // A picture does not decode and shows as a placeholder.
    void undecodablePicture();

private:
    PictureFaults() = default;
};

} // namespace Model
