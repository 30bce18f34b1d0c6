#pragma once

#include "rendering/OffscreenRenderer.h"

#include <QSize>

#include <atomic>
#include <chrono>
#include <future>

// The stroke renderer's start left for later, as an empty window leaves it,
// and held on its worker until the test opens it: the pointer moving over
// the canvas, or a stroke, begins it.
struct HeldRendererStart
{
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> begun{false};
    std::atomic<bool> heldTooLong{false};

    HeldRendererStart()
    {
        Model::OffscreenRenderer::TestHooks hooks;
        // Should the GUI thread wait for the start, it would wait for ever:
        // the start then goes on by itself after a minute, and the test fails.
        hooks.beforeBackgroundStart = [this] {
            begun = true;
            heldTooLong = opened.wait_for(std::chrono::seconds(60)) == std::future_status::timeout;
        };
        Model::OffscreenRenderer* renderer = Model::OffscreenRenderer::instance();
        renderer->setTestHooks(hooks);
        renderer->deferInitialization(QSize(400, 300));
    }
    ~HeldRendererStart()
    {
        open();
        // Joined before the hook's captures go.
        Model::OffscreenRenderer::instance()->isInitialized();
        Model::OffscreenRenderer::instance()->setTestHooks({});
    }
    HeldRendererStart(HeldRendererStart const&) = delete;
    HeldRendererStart& operator=(HeldRendererStart const&) = delete;

    void open()
    {
        if (!isOpen) {
            isOpen = true;
            gate.set_value();
        }
    }
    bool isOpen = false;
};
