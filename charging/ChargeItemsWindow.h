// Un_ZDSFXM: the charge-item window: find, add, copy, edit, delete and print the charge items
// (ZD_YP).
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

#include <QString>
#include <QVariant>

class DBComboBox;
class DBEdit;
class DBGrid;
class DBLookupComboBox;
class DBNavigator;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
enum class NavButton;

// The code proposed for a copied item: the code read as a whole number plus one, as a plain
// decimal number ("012" gives "13"). A code that is no whole number, or whose successor does
// not fit a 64-bit integer, keeps the previous proposal.
QString NextCopyCode(const QString &code, const QString &previous);

class Tfrm_SFXM : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_SFXM(QWidget *owner = nullptr);

public slots:
    void FormShow() override;
    void RzBitBtn3Click();
    void DBEdit7Exit();
    void DBEdit1Exit();
    void RzBitBtn5Click();
    void RzBitBtn4Click();
    void RzBitBtn1Click();

public:
    void ADOTable1BeforeInsert();
    void ADOTable1NewRecord();
    void ADOTable1BeforePost();
    void RzDBNavigator1Click(NavButton button);
    void ADOTable1PostError(PostErrorAction &action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Query ADOTable1; // the items listed, their changes cached until the next post or delete
    Query ADOTable2; // invoice items, the list of the "费用类别" drop-down
    Query ADOTable3; // statistics items, the list of the "统计类别" drop-down

    QTabWidget *RzPageControl1;
    QPushButton *RzBitBtn2; // "清空", never shown
    QPushButton *RzBitBtn4; // "打印"
    QPushButton *RzBitBtn1; // "关闭"
    QLineEdit *RzEdit1;     // the find text
    QPushButton *RzBitBtn3; // "查找"
    DBNavigator *RzDBNavigator1;
    QPushButton *RzBitBtn5; // delete
    DBGrid *DBGridEh2;      // the list on the maintenance page
    DBGrid *DBGridEh1;      // the browse page
    DBEdit *DBEdit7;        // BM
    DBEdit *DBEdit1;        // MC
    DBEdit *DBEdit10;       // ZJF
    DBEdit *DBEdit2;        // GG
    DBEdit *DBEdit5;        // DJ
    DBEdit *db1;            // JJ
    DBEdit *RzDBEdit2;      // ZDKC
    DBComboBox *RzDBEdit1;  // DW
    DBLookupComboBox *DBEdit9;              // FYLB
    DBLookupComboBox *RzDBLookupComboBox1;  // TJLB
    QCheckBox *chkCopy;

    bool CheckCodeExists(const QString &code);
    void openList(const QString &findText);
    void writeCachedChanges();
    // Remembers the invoice and statistics items the drop-downs stand on for the current item.
    void rememberListEntries();

    // The copy memory: what a new item copies while "复制" is ticked.
    struct CopyMemory
    {
        QString code, name, packing, unit, fylb, tjlb; // packing: GG
        QVariant price;
    };
    CopyMemory FCopy;
    QVariant FListFylb; // the invoice item the drop-down last stood on
    QVariant FListTjlb; // the statistics item the drop-down last stood on
};

extern Tfrm_SFXM *frm_SFXM;
