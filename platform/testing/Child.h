// Child: how a test reaches a window's controls by their object names, and the datasets they
// show (a window's datasets and controls are its own).
#pragma once

#include "DBGrid.h"

#include <QObject>
#include <QString>
#include <stdexcept>

// The control of type T named name inside window; a test asking for one the window lacks fails
// with an exception that names it.
template <class T> T *child(const QObject &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        throw std::runtime_error("no " + name.toStdString() + " in " + window.objectName().toStdString());
    return found;
}

// The dataset the grid named grid shows.
inline DataSet &gridRows(const QObject &window, const QString &grid)
{
    DataSet *rows = child<DBGrid>(window, grid)->dataSet();
    if (!rows)
        throw std::runtime_error("no dataset in " + grid.toStdString());
    return *rows;
}
