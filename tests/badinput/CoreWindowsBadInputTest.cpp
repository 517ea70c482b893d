// Bad input in the core's windows: the staff window, the login, the password change, the
// parameter window and the charge-item search that the other windows open.
#include "BadInput.h"

#include "Child.h"
#include "DBGrid.h"
#include "IniFile.h"
#include "ItemSearchDialog.h"
#include "LoginWindow.h"
#include "ParametersWindow.h"
#include "PasswordChangeWindow.h"
#include "SharedVariables.h"
#include "StaffWindow.h"

#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>


namespace {

// A whole number the column holds (the counters and parameters are 32-bit).
std::optional<QVariant> Whole32(const QString &held)
{
    bool whole = false;
    const int n = held.toInt(&whole);
    return whole ? std::optional<QVariant>(n) : std::nullopt;
}

class CoreWindowsBadInput : public ::testing::Test
{
protected:
    BadInputBench bench;
};

TEST_F(CoreWindowsBadInput, StaffWindow)
{
    // The cashier 2001's row, found by its place in the table whatever its code becomes.
    const QVariant row = bench.scalar(QStringLiteral("SELECT rowid FROM ZD_RY WHERE BM='2001'"));
    auto onCashier = [](QWidget &w) { gridRows(w, QStringLiteral("DBGridEh1")).locate(u"BM", QStringLiteral("2001")); };
    auto cell = [onCashier](const char *field) {
        return [onCashier, field](QWidget &w, BadInputBench &) {
            onCashier(w);
            return CellEditor(w, QStringLiteral("DBGridEh1"), QLatin1String(field));
        };
    };
    auto save = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn2")); };
    auto at = [row](const char *column) { return Landing{QStringLiteral("ZD_RY"), QLatin1String(column), QStringLiteral("rowid=?"), {row}}; };
    const std::vector<InputField> fields = {
        {"操作人员维护", "编码", Accepts::key(10), open<TFrm_czy>(), cell("BM"), save, at("BM")},
        {"操作人员维护", "名称", Accepts::text(50), open<TFrm_czy>(), cell("MC"), save, at("MC")},
        {"操作人员维护", "职位", Accepts::text(10), open<TFrm_czy>(), cell("DH"), save, at("DH")},
        {"操作人员维护", "初始密码", Accepts::secret(true), open<TFrm_czy>(),
         [onCashier](QWidget &w, BadInputBench &) {
             onCashier(w);
             return Focused(w, QStringLiteral("DBEdit1"));
         },
         save, at("KL")},
    };
    ReportFigures("操作人员维护", bench.run(fields), int(fields.size()));
}

TEST_F(CoreWindowsBadInput, LoginAndPasswordChange)
{
    auto login = [](BadInputBench &) { return Shown(std::make_unique<TFrm_Login>()); };
    auto pressOk = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("ButOK")); };
    // The password change of the operator admin, whose password is "secret".
    auto change = [](BadInputBench &b) {
        OperatorCode = QStringLiteral("admin");
        OperatorPassword = b.scalar(QStringLiteral("SELECT KL FROM ZD_RY WHERE BM='admin'")).toString();
        return Shown(std::make_unique<Tfrm_modipass>());
    };
    auto typed = [](const char *name, const QString &text) {
        return [name, text](QWidget &w) { PutText(Focused(w, QLatin1String(name)), text); };
    };
    const std::vector<InputField> fields = {
        {"登录", "姓名", Accepts::filter(), login,
         [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("EditXM")); }, pressOk, {}},
        {"登录", "口令", Accepts::filter(), login,
         [](QWidget &w, BadInputBench &) {
             PutText(Focused(w, QStringLiteral("EditXM")), QStringLiteral("admin"));
             return Focused(w, QStringLiteral("EditPassword"));
         },
         pressOk, {}},
        {"口令设置", "旧密码", Accepts::filter(), change,
         [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("RzEdit1")); },
         [typed](QWidget &w, BadInputBench &) {
             typed("RzEdit2", QStringLiteral("new"))(w);
             typed("RzEdit3", QStringLiteral("new"))(w);
             Click(w, QStringLiteral("RzBitBtn1"));
         },
         {}},
        // The new password typed twice alike: stored as its hash, whatever it is.
        {"口令设置", "新密码", Accepts::secret(), change,
         [typed](QWidget &w, BadInputBench &) {
             typed("RzEdit1", QStringLiteral("secret"))(w);
             return Focused(w, QStringLiteral("RzEdit2"));
         },
         [](QWidget &w, BadInputBench &) {
             const QString again = child<QLineEdit>(w, QStringLiteral("RzEdit2"))->text();
             PutText(Focused(w, QStringLiteral("RzEdit3")), again);
             Click(w, QStringLiteral("RzBitBtn1"));
         },
         {QStringLiteral("ZD_RY"), QStringLiteral("KL"), QStringLiteral("BM='admin'"), {}}},
        {"口令设置", "新密码验证", Accepts::filter(), change,
         [typed](QWidget &w, BadInputBench &) {
             typed("RzEdit1", QStringLiteral("secret"))(w);
             typed("RzEdit2", QStringLiteral("new"))(w);
             return Focused(w, QStringLiteral("RzEdit3"));
         },
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn1")); }, {}},
    };
    ReportFigures("登录和口令设置", bench.run(fields), int(fields.size()));
}

TEST_F(CoreWindowsBadInput, ParametersWindow)
{
    auto parameters = [](BadInputBench &b) { return Shown(std::make_unique<TFrm_data>(nullptr, b.folder())); };
    auto focused = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) { return Focused(w, QLatin1String(name)); };
    };
    // The purge of the data before a year ago: asked, then run.
    auto purge = [](Dialogs::Answer answer) {
        return [answer](QWidget &w, BadInputBench &b) {
            b.messages().answer(answer);
            Click(w, QStringLiteral("RzButton1"));
        };
    };
    auto counter = [](const char *box, const char *edit) {
        return [box, edit](QWidget &w, BadInputBench &) {
            child<QCheckBox>(w, QLatin1String(box))->setChecked(true);
            return Focused(w, QLatin1String(edit));
        };
    };
    auto config = [](const char *key) {
        return Landing{QStringLiteral("ZD_CONFIG"), QStringLiteral("ID"), QStringLiteral("BZ=?"), {QLatin1String(key)}};
    };
    // The slogan is kept in the display's settings file beside the programs, trimmed as read; a
    // line break cannot be kept there.
    const Landing slogan{{}, {}, {}, {}, [](QWidget &, BadInputBench &b) -> QVariant {
                             return IniFile::readString(b.folder() + QStringLiteral("/SecScreen.dll"),
                                                        QStringLiteral("SECSCREEN"), QStringLiteral("TITLE"), QString());
                         }};
    const std::vector<InputField> fields = {
        {"参数设置", "对外显示标语",
         Accepts::by([](const QString &held) -> std::optional<QVariant> {
             return held.contains(u'\n') ? std::nullopt : std::optional<QVariant>(held.trimmed());
         }, QStringLiteral("换行符")),
         parameters,
         focused("Edit1"), purge(Dialogs::Answer::No), slogan},
        {"参数设置", "收费精度（分）",
         Accepts::by([](const QString &held) -> std::optional<QVariant> {
             const auto n = Whole32(held);
             return n && n->toInt() > 0 ? n : std::nullopt;
         }, QStringLiteral("收费精度必须大于0")),
         parameters, focused("Edit2"), [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("Button1")); },
         config("SFJD")},
        // Purges nothing the demo holds; the counter is set as typed, or the purge fails.
        {"参数设置", "系统启用门诊号", Accepts::by(Whole32, QStringLiteral("数据清除失败！")), parameters,
         counter("bsSkinLabel3", "bsSkinEdit4"), purge(Dialogs::Answer::Yes), config("MZH")},
        {"参数设置", "系统启用处方号", Accepts::by(Whole32, QStringLiteral("数据清除失败！")), parameters,
         counter("bsSkinLabel2", "bsSkinEdit3"), purge(Dialogs::Answer::Yes), config("CFID")},
        // Folders: no such folder is there, so nothing is copied either way.
        {"参数设置", "数据恢复源路径", Accepts::filter(), parameters, focused("RzButtonEdit2"),
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("bsSkinSpeedButton3")); }, {}},
        {"参数设置", "数据备份目的路径", Accepts::filter(), parameters, focused("edtDpath"),
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzButton2")); }, {}},
    };
    ReportFigures("参数设置", bench.run(fields), int(fields.size()));
}

TEST_F(CoreWindowsBadInput, ItemSearch)
{
    // The search lists the items whose code, mnemonic or name holds the text as a pattern; the
    // pick is only read by its caller.
    auto search = [](BadInputBench &) {
        auto dialog = std::make_unique<TForm_ZDCX>();
        std::unique_ptr<QWidget> shown = Shown(std::move(dialog));
        static_cast<TForm_ZDCX &>(*shown).FormShow();
        return shown;
    };
    const std::vector<InputField> fields = {
        {"字典查询", "键含有字符", Accepts::filter(), search,
         [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("Edit1")); },
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("BitBtn1")); }, {}},
    };
    ReportFigures("字典查询", bench.run(fields), int(fields.size()));
}

} // namespace
