// DatabaseError: telling the kind of a database failure from SQLite's code and words, and the
// Chinese sentence that the user reads for it.
#include "DatabaseError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace {

// SQLite's primary result codes that decide a kind.
enum : int {
    SqliteError = 1,
    SqliteBusy = 5,
    SqliteLocked = 6,
    SqliteReadOnly = 8,
    SqliteCorrupt = 11,
    SqliteFull = 13,
    SqliteCantOpen = 14,
    SqliteConstraint = 19,
    SqliteMismatch = 20,
    SqliteNotADb = 26,
};

// "T.C, T.C2" of a constraint message: the table and the columns.
void splitColumns(const QString &list, QString &table, QStringList &columns)
{
    // "index 'NAME'" (a unique index over an expression) names no column.
    static const QRegularExpression qualified(QStringLiteral(R"(^(?:(\w+)\.)?(\w+)$)"));
    // A list such as "ZD_RY.BM, ZD_RY.MC" ends as table ZD_RY with the columns BM and MC. A part
    // that does not match is skipped, so the columns can stay empty; message() then takes the
    // sentence without names.
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const auto m = qualified.match(part.trimmed());
        if (!m.hasMatch())
            continue;
        if (table.isEmpty())
            table = m.captured(1);
        columns << m.captured(2);
    }
}

QString afterPrefix(const QString &text, QLatin1StringView prefix)
{
    const qsizetype at = text.indexOf(prefix);
    return at < 0 ? QString() : text.mid(at + prefix.size()).trimmed();
}

} // namespace

// m_databaseText stays empty here, which marks the error as given text: withFieldLabels and
// withFile return a plain copy of it, and the sentence is kept as it was.
DatabaseError::DatabaseError(const QString &text) : AppError(text) {}

// The words are tried before the codes, since code 19 alone cannot tell a duplicate from an empty
// required column, and only the words name columns. What no branch recognises keeps the kind
// Other.
DatabaseError::DatabaseError(int code, const QString &databaseText)
    : AppError(databaseText), m_databaseText(databaseText)
{
    // An extended code carries its primary code in the low byte: 2067 & 0xff is 19, a constraint.
    // A negative code is kept apart as -1, because masking would turn it into 255.
    const int primary = code < 0 ? -1 : code & 0xff;
    const QString &t = databaseText;
    auto has = [&](const char *words) { return t.contains(QLatin1String(words)); };

    if (has("UNIQUE constraint failed:")) {
        m_kind = DatabaseErrorKind::Duplicate;
        splitColumns(afterPrefix(t, QLatin1StringView("UNIQUE constraint failed:")), m_table, m_columns);
    } else if (has("NOT NULL constraint failed:")) {
        m_kind = DatabaseErrorKind::MissingValue;
        splitColumns(afterPrefix(t, QLatin1StringView("NOT NULL constraint failed:")), m_table, m_columns);
    } else if (has("CHECK constraint failed:")) {
        // Every declared width is a check "length(COL) <= n".
        const QString expr = afterPrefix(t, QLatin1StringView("CHECK constraint failed:"));
        // "length(BM) <= 10" gives the column BM and the limit 10. The pattern is anchored at both
        // ends, so a longer condition that merely contains a length test is treated as any other
        // check.
        static const QRegularExpression width(
            QStringLiteral(R"(^length\(\s*["`\[]?(\w+)["`\]]?\s*\)\s*<=\s*(\d+)$)"),
            QRegularExpression::CaseInsensitiveOption);
        // Takes a leading name that is not a function call: "SL >= 0" gives SL, "abs(SL) > 0"
        // gives nothing.
        static const QRegularExpression firstName(QStringLiteral(R"(^["`\[]?([A-Za-z_]\w*)\b["`\]]?(?!\s*\())"));
        if (const auto m = width.match(expr); m.hasMatch()) {
            m_kind = DatabaseErrorKind::TooLong;
            m_columns << m.captured(1);
            // A number too large for int becomes 0, and message() then leaves the limit out of the
            // sentence.
            m_maxLength = m.captured(2).toInt();
        } else {
            m_kind = DatabaseErrorKind::InvalidValue;
            // The space tells an expression from the bare name of a constraint, which SQLite
            // reports instead when the check has one; a name like "CK_SL" is thus not shown as a
            // column.
            if (const auto n = firstName.match(expr); n.hasMatch() && expr.contains(u' '))
                m_columns << n.captured(1);
        }
    } else if (t.startsWith(QLatin1String("cannot store ")) && has(" column ")) {
        // STRICT tables: "cannot store TEXT value in INTEGER column T.C".
        m_kind = DatabaseErrorKind::NotANumber;
        splitColumns(afterPrefix(t, QLatin1StringView(" column ")), m_table, m_columns);
    } else if (primary == SqliteMismatch || has("datatype mismatch")) {
        m_kind = DatabaseErrorKind::NotANumber;
    } else if (primary == SqliteBusy || primary == SqliteLocked || has("database is locked")
               || has("database table is locked")) {
        m_kind = DatabaseErrorKind::Busy;
    } else if (primary == SqliteFull || has("database or disk is full")) {
        m_kind = DatabaseErrorKind::DiskFull;
    } else if (primary == SqliteReadOnly || has("readonly database")) {
        m_kind = DatabaseErrorKind::ReadOnly;
    } else if (primary == SqliteCantOpen || has("unable to open database file")) {
        m_kind = DatabaseErrorKind::CannotOpen;
    } else if (primary == SqliteNotADb || has("file is not a database")) {
        m_kind = DatabaseErrorKind::NotADatabase;
    } else if (primary == SqliteCorrupt || has("database disk image is malformed")) {
        m_kind = DatabaseErrorKind::Damaged;
    } else if ((primary == SqliteError || primary < 0) && t.startsWith(QLatin1String("no such table:"))) {
        // Only the general code 1 or an unknown code leads here, and the text must begin with the
        // words, since what follows them is taken as the table's name.
        m_kind = DatabaseErrorKind::MissingTable;
        m_table = afterPrefix(t, QLatin1StringView("no such table:"));
        if (const qsizetype dot = m_table.indexOf(u'.'); dot >= 0) // "main.ZD_RY"
            m_table = m_table.mid(dot + 1);
    } else if (primary == SqliteConstraint) {
        // The rest of the constraint failures, such as a foreign key (787 & 0xff is 19). Placed
        // before the tests of the words, this branch would swallow duplicates and missing values.
        m_kind = DatabaseErrorKind::InvalidValue;
    }
    // Replaces the raw text handed to AppError. It has to stay last, since message() builds the
    // sentence from the kind, table, columns and limit set above.
    setText(message());
}

DatabaseError DatabaseError::fromSqlError(const QSqlError &error)
{
    bool ok = false;
    // The code arrives as a string. An empty or non-numeric one leaves ok false and is passed on
    // as -1, so that the words alone decide the kind.
    const int code = error.nativeErrorCode().toInt(&ok);
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return DatabaseError(ok ? code : -1, text);
}

DatabaseError DatabaseError::ofKind(DatabaseErrorKind kind, const QString &detail, const QString &table)
{
    // The constructor also searches detail for SQLite's words, so whatever it found there is
    // overwritten or cleared before the text is built again.
    DatabaseError e(-1, detail);
    e.m_kind = kind;
    e.m_table = table;
    e.m_columns.clear();
    e.m_maxLength = 0;
    e.setText(e.message());
    return e;
}

DatabaseError DatabaseError::withFieldLabels(const std::function<QString(const QString &)> &label) const
{
    DatabaseError e(*this);
    if (m_databaseText.isEmpty() || m_columns.isEmpty())
        return e;
    // Labels are made from m_columns, not from earlier labels, so a second call replaces the
    // first. They keep the columns' order, and a column whose label is empty goes by its own name.
    e.m_labels.clear();
    for (const QString &column : m_columns) {
        const QString l = label(column);
        e.m_labels << (l.isEmpty() ? column : l);
    }
    e.setText(e.message());
    return e;
}

DatabaseError DatabaseError::withFile(const QString &file, const QString &advice) const
{
    DatabaseError e(*this);
    if (m_databaseText.isEmpty())
        return e;
    e.m_file = file;
    e.m_advice = advice;
    // The disk is asked now, not at the moment the open failed. Only CannotOpen is refined this
    // way, and only when a path was given.
    if (e.m_kind == DatabaseErrorKind::CannotOpen && !file.isEmpty() && !QFileInfo::exists(file))
        e.m_kind = DatabaseErrorKind::FileMissing;
    e.setText(e.message());
    return e;
}

bool DatabaseError::concernsFile() const
{
    switch (m_kind) {
    case DatabaseErrorKind::ReadOnly:
    case DatabaseErrorKind::FileMissing:
    case DatabaseErrorKind::CannotOpen:
    case DatabaseErrorKind::NotADatabase:
    case DatabaseErrorKind::Damaged:
    case DatabaseErrorKind::MissingTable:
        return true;
    default:
        return false;
    }
}

QString DatabaseError::message() const
{
    const QStringList &names = m_labels.isEmpty() ? m_columns : m_labels;
    const QString fields = names.join(u'、');
    const bool named = !fields.isEmpty();
    const bool inFile = !m_file.isEmpty();
    QString sentence;
    switch (m_kind) {
    case DatabaseErrorKind::Duplicate:
        sentence = named ? QStringLiteral("%1已经存在，不能重复。").arg(fields)
                         : QStringLiteral("数据重复，不能保存。");
        break;
    case DatabaseErrorKind::TooLong:
        if (!named)
            sentence = QStringLiteral("文字太长，不能保存。");
        else if (m_maxLength > 0)
            sentence = QStringLiteral("%1太长，最多%2个字。").arg(fields).arg(m_maxLength);
        else
            sentence = QStringLiteral("%1太长。").arg(fields);
        break;
    case DatabaseErrorKind::NotANumber:
        sentence = named ? QStringLiteral("%1必须是数字。").arg(fields)
                         : QStringLiteral("应填数字的地方填了文字，不能保存。");
        break;
    case DatabaseErrorKind::MissingValue:
        sentence = named ? QStringLiteral("%1不能为空。").arg(fields)
                         : QStringLiteral("必填的内容是空的，不能保存。");
        break;
    case DatabaseErrorKind::InvalidValue:
        sentence = named ? QStringLiteral("%1的内容不符合要求。").arg(fields)
                         : QStringLiteral("数据不符合要求，不能保存。");
        break;
    case DatabaseErrorKind::Busy:
        sentence = QStringLiteral("数据库正被别的程序使用，请稍后再试。");
        break;
    case DatabaseErrorKind::DiskFull:
        sentence = QStringLiteral("磁盘已满，数据不能保存。");
        break;
    case DatabaseErrorKind::ReadOnly:
        sentence = inFile ? QStringLiteral("数据库文件“%1”是只读的，数据不能保存。").arg(m_file)
                          : QStringLiteral("数据库文件是只读的，数据不能保存。");
        break;
    case DatabaseErrorKind::FileMissing:
        sentence = inFile ? QStringLiteral("找不到数据库文件“%1”。").arg(m_file)
                          : QStringLiteral("找不到数据库文件。");
        break;
    case DatabaseErrorKind::CannotOpen:
        sentence = inFile ? QStringLiteral("打不开数据库文件“%1”。").arg(m_file)
                          : QStringLiteral("打不开数据库文件。");
        break;
    case DatabaseErrorKind::NotADatabase:
        sentence = inFile ? QStringLiteral("“%1”不是本系统的数据库文件。").arg(m_file)
                          : QStringLiteral("数据库文件不是本系统的数据库。");
        break;
    case DatabaseErrorKind::Damaged:
        sentence = inFile ? QStringLiteral("数据库文件“%1”已损坏。").arg(m_file)
                          : QStringLiteral("数据库文件已损坏。");
        break;
    case DatabaseErrorKind::MissingTable:
        // Both texts go in with one arg call, which fills the markers in a single pass; with two
        // calls a "%1" inside the path would be taken for a marker.
        sentence = inFile
                       ? QStringLiteral("数据库文件“%1”中没有表 %2，它不完整或不是本系统的数据库。")
                             .arg(m_file, m_table)
                       : QStringLiteral("数据库中没有表 %1，数据库文件不完整或不是本系统的数据库。")
                             .arg(m_table);
        break;
    case DatabaseErrorKind::RowChanged:
        sentence = QStringLiteral("这条记录已被修改或删除，请重新打开后再试。");
        break;
    case DatabaseErrorKind::AmbiguousRow:
        sentence = QStringLiteral("要保存的记录在数据库中不止一条，不能保存。");
        break;
    case DatabaseErrorKind::Other:
        sentence = QStringLiteral("数据库操作失败。");
        break;
    }
    // The advice gets its own line before the database's text. ReadOnly is kept out although
    // concernsFile() counts it, and Busy and DiskFull get no advice even when withFile supplied
    // one.
    if (concernsFile() && m_kind != DatabaseErrorKind::ReadOnly && !m_advice.isEmpty())
        sentence += u'\n' + m_advice;
    if (!m_databaseText.isEmpty())
        sentence += QStringLiteral("\n(") + m_databaseText + u')';
    return sentence;
}
