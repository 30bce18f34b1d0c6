#pragma once

#include <QString>
#include <QStringList>

namespace Model {

class Layer;

// How the user is told of cells: by their layer's name and frame, one to a
// line, the first few of a long list.
class CellNames
{
public:
    static QString name(Layer const& layer, int frame);
    // The names one to a line; past the first dozen, how many more.
    static QString list(QStringList const& names);
};

} // namespace Model
