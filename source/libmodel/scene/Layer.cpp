/*
 * Implements the base layer that every scene layer derives from. Its name, linked flag, identifier
 * and beyond-last mode live in a private Data block. setName and setLinked emit their signals only
 * when the value really changes. The virtual frame methods are inert defaults here: length answers
 * 0, the insert methods do nothing and removeFrame returns no undo records.
 */
#include "scene/Layer.h"

#include <utility>

namespace Model {

struct Layer::Data
{
    QString name;
    bool linked = false;
    QUuid identifier = QUuid::createUuid();
    LayerBeyondLast beyondLast = showNothing;
};

Layer::Layer(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Data>())
{
}

// The identifier is not copied: the new Data already holds a fresh one from createUuid, so a copy
// never shares its source's identifier.
Layer::Layer(Layer const& other)
    : QObject(other.parent())
    , d(std::make_unique<Data>())
{
    d->name = other.d->name;
    d->linked = other.d->linked;
    d->beyondLast = other.d->beyondLast;
}

Layer::~Layer() = default;

int Layer::length() const
{
    return 0;
}

void Layer::insertBlankFrameAfter(int /*frame*/)
{
}

void Layer::insertHoldFrameAfter(int /*frame*/)
{
}

QList<LayerChange> Layer::removeFrame(int /*frame*/)
{
    return {};
}

QString Layer::name() const
{
    return d->name;
}

bool Layer::isLinked() const
{
    return d->linked;
}

QUuid Layer::identifier() const
{
    return d->identifier;
}

void Layer::setIdentifier(QUuid identifier)
{
    d->identifier = identifier;
}

Layer::LayerBeyondLast Layer::layerBeyondLast() const
{
    return d->beyondLast;
}

QString Layer::boundedName(QStringView name)
{
    if (name.size() <= maximumNameLength)
        return name.toString();
    qsizetype length = maximumNameLength;
    // Cutting at maximumNameLength would split a surrogate pair when the last kept unit is a high
    // surrogate, so that unit is dropped too, and the result is 32766 units long.
    if (name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length).toString();
}

void Layer::setName(QString name)
{
    // The name is cut before the comparison, so an over-long name that equals the current one once
    // cut emits nothing.
    if (name.size() > maximumNameLength)
        name = boundedName(name);
    if (name == d->name)
        return;
    d->name = std::move(name);
    emit nameChanged(d->name);
}

void Layer::setLinked(bool linked)
{
    if (linked == d->linked)
        return;
    d->linked = linked;
    emit linkedChanged(linked);
}

bool Layer::setLayerBeyondLast(Model::Layer::LayerBeyondLast beyondLast)
{
    // Unlike the other setters this emits no signal and returns whether the mode changed, leaving
    // the caller to decide what to announce.
    bool const changed = beyondLast != d->beyondLast;
    d->beyondLast = beyondLast;
    return changed;
}

} // namespace Model
