// Un_czy: the staff window: operators and doctors, their posts, initial passwords and rights.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

#include <QStringList>
#include <cstdint>

class CheckList;
class DBEdit;
class DBGrid;
class DBNavigator;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class TitlePanel;

class TFrm_czy : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_czy(QWidget *owner = nullptr);

    // The captions of the rights check list, in bit order (28).
    static QStringList RightCaptions();
    // The posts offered for DH.
    static QStringList Posts();

    void RightsToCheckList(std::int32_t mask);
    std::int32_t CheckListToRights() const;

public slots:
    void FormShow() override;
    void ADOTable2AfterScroll();
    void RzCheckList1Change();
    void ADOTable2BeforePost();
    void RzBitBtn5Click();
    void RzBitBtn2Click();
    void RzBitBtn1Click();

protected:
    void done(int result) override;

private:
    // Every row of ZD_RY in a cache written in one batch.
    Query ADOTable2;

    TitlePanel *RzPanel1;
    DBNavigator *RzDBNavigator1;
    QPushButton *RzBitBtn5; // delete
    QPushButton *RzBitBtn2; // "Post"
    QPushButton *RzBitBtn1; // close
    QSplitter *RzSplitter1;
    DBGrid *DBGridEh1;
    QGroupBox *RzGroupBox1;
    QLabel *RzLabel1; // "初始密码"
    DBEdit *DBEdit1;  // KL, typed only: the stored form is never shown
    CheckList *RzCheckList1;
    QLabel *RzStatusBar1;
};

extern TFrm_czy *Frm_czy;
