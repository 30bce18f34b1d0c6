#pragma once

namespace Model {

// Marks, for its lifetime, a nested event loop or a wait on the GUI thread
// that a caller holds the scene across: a modal question or dialog, a
// progress wait, an import decoding its pictures or its sound. A late result
// that would replace or delete the scene (the verdict of an open's checks)
// waits until none runs, so that nobody is left holding a scene gone.
class NestedLoop
{
public:
    NestedLoop();
    NestedLoop(NestedLoop const&) = delete;
    NestedLoop& operator=(NestedLoop const&) = delete;
    ~NestedLoop();

    // Whether any runs on the GUI thread now.
    static bool isRunning();
};

} // namespace Model
