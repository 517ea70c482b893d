// Un_Help: the pick list: shows a dataset the caller attaches (its BM and MC) and lets the user
// pick a row.
#pragma once

#include "FunctionWindows.h"

class DataSet;
class DBGrid;
class QPushButton;

class TFrm_Help : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_Help(QWidget *owner = nullptr);

    // Attaches the caller's open dataset (with the columns BM and MC) for the next use; after
    // OK the chosen row is that dataset's current row. The dialog lets go of it when it closes,
    // or when the dataset is destroyed first.
    void setDataSource(DataSet *dataSet);
    DataSet *dataSource() const;

public slots:
    void FormShow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    DBGrid *DBGrid1;
    QPushButton *BitBtn1; // "确定"
    QPushButton *BitBtn2; // "取消"
};

extern TFrm_Help *Frm_Help;
