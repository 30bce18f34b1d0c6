#include "scene/CellNames.h"

#include "scene/Layer.h"

#include <QCoreApplication>

namespace Model {

namespace {

// A whole layer may be named: the first few cells tell enough.
constexpr int Listed = 12;

} // namespace

QString CellNames::name(Layer const& layer, int frame)
{
    return QCoreApplication::translate("Model::CellNames", "%1, frame %2").arg(layer.name(), QString::number(frame));
}

QString CellNames::list(QStringList const& names)
{
    QString text = names.mid(0, Listed).join(QLatin1Char('\n'));
    if (names.size() > Listed)
        text += QLatin1Char('\n')
                + QCoreApplication::translate("Model::CellNames", "and %1 more").arg(names.size() - Listed);
    return text;
}

} // namespace Model
