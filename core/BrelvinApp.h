// The application object: an error that no handler caught ends in the application's error box.
#pragma once

#include <QApplication>
#include <exception>

class BrelvinApp : public QApplication
{
    Q_OBJECT
public:
    // Qt reads its own options from argc/argv: pass a list that holds only the program name.
    BrelvinApp(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows an error that reached the top in the application's error box, with the error's own text.
void ShowUncaughtError(std::exception_ptr error);
