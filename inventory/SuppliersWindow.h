// Un_sup: the supplier window "供应商资料": the suppliers (GOODSSUPP) that goods receipts name,
// kept in a cache written by the navigator's post or by a delete.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

#include <QList>
#include <QString>

class DBCheckBox;
class DBEdit;
class DBGrid;
class DBNavigator;
class QPushButton;
class QTabWidget;
class TitlePanel;
enum class NavButton;

class Tfrm_sup : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_sup(QWidget *owner = nullptr);

public slots:
    void FormShow() override;
    void RzBitBtn5Click();
    void RzBitBtn1Click();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RzDBNavigator1Click(NavButton button);
    // The code the database knows the current supplier by: the one loaded (or last written),
    // whatever is typed over it; for a supplier not yet written, the typed one.
    QString storedCode() const;
    bool isNamedByReceipts(const QString &code);

    Query ADOTable1; // every supplier; changes cached until a post or a delete writes them

    TitlePanel *RzPanel1;
    QPushButton *RzBitBtn1; // "关闭"
    QTabWidget *RzPageControl1;
    DBNavigator *RzDBNavigator1;
    QPushButton *RzBitBtn5; // delete
    DBEdit *RzEdit1;        // BM; the other edits are named RzDBEdit + their field
    DBCheckBox *RzDBCheckBox1; // CLOSED, "有效供应商"
    DBGrid *DBGridEh1;      // the browse page
    QList<QWidget *> m_fields; // the edit page's controls in entry order
};

extern Tfrm_sup *frm_sup;
