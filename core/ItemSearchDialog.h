// Un_ZDCX: the charge-item search: finds charge items by code, mnemonic or name as the user types.
#pragma once

#include "FunctionWindows.h"
#include "ItemSearch.h"
#include "Query.h"

class QAbstractButton;
class QKeyEvent;
class DataSet;
#include <QString>

class DBGrid;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm_ZDCX : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TForm_ZDCX(QWidget *owner = nullptr);

    // The search text to start with (empty: none); kept between uses.
    QString FStartText;

    // The charge items found; after OK its current row is the chosen item.
    Query Query1;

public slots:
    void FormShow() override;
    void Edit1Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *Label1;
    QLineEdit *Edit1;
    DBGrid *DBGrid1;
    QLabel *Panel1;
    QPushButton *BitBtn1; // "确定"
    QPushButton *BitBtn2; // "取消"

    // Lists the items for the text (all of them for an empty text or one of blanks).
    void RunSearch(const QString &text);

    ItemSearchStatement FLast; // the last search that opened
};

// The shared instance kept for the whole run; null when missing (a caller then creates it).
extern TForm_ZDCX *Form_ZDCX;

// The keys of the grid look-up dialogs, seen before their controls: Esc cancels, Page Up and
// Page Down move the rows by 8, Up and Down by one, Enter presses ok. True when the key was one
// of them (it goes no further).
bool HandleLookupKey(QDialog &dialog, DataSet *rows, QAbstractButton *ok, const QKeyEvent &key);
