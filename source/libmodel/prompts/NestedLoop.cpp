#include "prompts/NestedLoop.h"

namespace Model {

namespace {

// Only the GUI thread runs them.
int running = 0;

} // namespace

NestedLoop::NestedLoop()
{
    ++running;
}

NestedLoop::~NestedLoop()
{
    --running;
}

bool NestedLoop::isRunning()
{
    return running > 0;
}

} // namespace Model
