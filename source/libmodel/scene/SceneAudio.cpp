/*
 * Gives the scene a thin front to its audio layer. Each query asks the layer returned by
 * audioLayer(), or the layer at a given index when it is an AudioLayer, and answers false or 0.0
 * when there is none. Setters change that layer and emit layersChanged for its single row.
 * Scrubbing keeps its own flag in the scene data. Playback relays the layer's playbackHeard signal
 * through the scene.
 */
#include "scene/Scene.h"
#include "scene/SceneData.h"

#include "audio/AudioLayer.h"
#include "scene/Layer.h"

namespace Model {

using namespace SceneDetail;

// --- sound -------------------------------------------------------------------

bool Scene::isLayerAudible(int layer) const
{
    // qobject_cast yields null for a layer that is not an AudioLayer, so such an index reads as
    // inaudible instead of failing.
    auto const* audio = qobject_cast<AudioLayer const*>(layerAt(layer));
    return audio && audio->isAudioAvailable() && audio->isAudible();
}

bool Scene::isAudioAvailable() const
{
    AudioLayer const* audio = audioLayer();
    return audio && audio->isAudioAvailable();
}

bool Scene::isAudioAvailableInRange(int first, int last) const
{
    AudioLayer const* audio = audioLayer();
    return audio && audio->isAudioAvailableInRange(first, last);
}

bool Scene::isAudible() const
{
    return isLayerAudible(d->audioLayerIdx);
}

bool Scene::isAudioFrameValid(int frame) const
{
    AudioLayer const* audio = audioLayer();
    return audio && audio->isFrameValid(frame);
}

double Scene::audioOffsetFrames() const
{
    AudioLayer const* audio = audioLayer();
    return audio ? audio->offsetFrames() : 0.0;
}

double Scene::audioOffsetFramesTotal() const
{
    AudioLayer const* audio = audioLayer();
    return audio ? audio->offsetFramesTotal() : 0.0;
}

bool Scene::setLayerAudible(int layer, bool audible)
{
    auto* const audio = qobject_cast<AudioLayer*>(layerAt(layer));
    if (!audio)
        return false;
    // Nothing is emitted when the layer is already in the requested state, yet the call still
    // returns true because the layer is an audio layer.
    if (audio->isAudible() != audible) {
        audio->setAudible(audible);
        emit layersChanged(layer, layer);
    }
    return true;
}

bool Scene::setAudible(bool audible)
{
    return setLayerAudible(d->audioLayerIdx, audible);
}

void Scene::setAudioOffsetFrames(double offsetFrames)
{
    AudioLayer* const audio = audioLayer();
    if (!audio)
        return;
    audio->setOffsetFrames(offsetFrames);
    emit layersChanged(d->audioLayerIdx, d->audioLayerIdx);
}

void Scene::setAudioOffsetFramesTemporary(double offsetFrames)
{
    AudioLayer* const audio = audioLayer();
    if (!audio)
        return;
    audio->setOffsetFramesTemporary(offsetFrames);
    emit layersChanged(d->audioLayerIdx, d->audioLayerIdx);
}

void Scene::updateAudioLayerFrameRate()
{
    if (AudioLayer* const audio = audioLayer())
        audio->setFrameRate(d->frameRate);
}

void Scene::startScrubbing()
{
    d->scrubbing = true;
    if (AudioLayer* const audio = audioLayer()) {
        audio->startScrubbing();
        // -1 means there is no scrub frame, so starting to scrub then plays nothing.
        if (d->scrubFrame != -1)
            audio->playFrame(d->scrubFrame);
    }
}

void Scene::stopScrubbing()
{
    d->scrubbing = false;
    if (AudioLayer* const audio = audioLayer())
        audio->stopScrubbing();
}

void Scene::startAudioPlayback(int frame, bool loop)
{
    AudioLayer* const audio = audioLayer();
    if (!audio)
        return;
    // Qt::UniqueConnection keeps repeated starts from connecting twice, which would relay each
    // playbackHeard twice.
    connect(audio, &AudioLayer::playbackHeard, this, &Scene::audioPlaybackHeard,
            Qt::UniqueConnection);
    // Looping passes the frame range's last and first frames, while a single pass is bounded only
    // by the scene's maximum frame number.
    if (loop)
        audio->startPlayback(frame, d->frameRangeLast, d->frameRangeFirst);
    else
        audio->startPlayback(frame, d->maximumFrameNumber);
}

void Scene::stopAudioPlayback()
{
    if (AudioLayer* const audio = audioLayer())
        audio->stopPlayback();
}

} // namespace Model
