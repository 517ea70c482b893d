// The inventory windows' frame: the title panel across the top, the button bar and the window's own
// controls below it.
#pragma once

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Inventory {

// Lays out the window with its title panel on top and returns the body below it, where the
// window adds its button bar and controls.
inline QVBoxLayout *frameWithTitle(QWidget *window, QWidget *titlePanel)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titlePanel);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 6);
    layout->addLayout(body, 1);
    return body;
}

// A button of the window's bar. No default button: Enter moves on in the grids and presses only
// a focused button.
inline QPushButton *barButton(QWidget *window, const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption, window);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace Inventory
