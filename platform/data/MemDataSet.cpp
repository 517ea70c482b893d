// The in-memory dataset and its XML file: a root element naming the format and its version,
// the field definitions, then one element per row with one element per non-null value.
#include "MemDataSet.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Texts XML 1.0 cannot carry as they are (control characters, a carriage return that a reader
// would turn into a line feed) are written as base64 of their UTF-8 form.
bool needsEncoding(const QString &text)
{
    // Tab and line feed pass; a carriage return and the other characters below 0x20 do not.
    // Surrogates must come in pairs, high then low, because a lone half is not a character XML can
    // hold.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF)
            return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

QString valueText(FieldType type, const QVariant &v)
{
    switch (type) {
    case FieldType::Text: return v.toString();
    case FieldType::Integer: return QString::number(v.toLongLong());
    case FieldType::Money: return v.value<Money>().toDecimalText();
    // 17 significant digits bring back the same double: 0.1 is written as 0.10000000000000001.
    case FieldType::Float: return QString::number(v.toDouble(), 'g', 17);
    case FieldType::DateTime: return dateTimeToSqlText(v.toDateTime());
    case FieldType::Blob: return QString::fromLatin1(v.toByteArray().toBase64());
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString();
}

// Strict parsing of a stored value: exactly the forms valueText writes.
std::optional<QVariant> parseValue(FieldType type, const QString &text)
{
    bool ok = false;
    switch (type) {
    case FieldType::Text:
        // An empty text is valid too: an empty element loads as an empty text, while a missing
        // element means null.
        return QVariant(text);
    case FieldType::Integer: {
        const qlonglong n = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant::fromValue(n)) : std::nullopt;
    }
    case FieldType::Money: {
        const auto m = Money::parse(text);
        return m ? std::optional<QVariant>(QVariant::fromValue(*m)) : std::nullopt;
    }
    case FieldType::Float: {
        const double d = text.toDouble(&ok);
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::DateTime: {
        // The calendar is checked as well, so "2023-02-30 00:00:00" is refused rather than moved
        // into March.
        const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return dt.isValid() ? std::optional<QVariant>(dt) : std::nullopt;
    }
    case FieldType::Blob: {
        // Without the abort option Qt skips characters outside the base64 alphabet, and a damaged
        // value would load as other bytes.
        const auto r = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return r ? std::optional<QVariant>(*r) : std::nullopt;
    }
    case FieldType::Boolean:
        if (text == u"true")
            return QVariant(true);
        if (text == u"false")
            return QVariant(false);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void MemDataSet::addFieldDef(const QString &name, FieldType type, int size)
{
    if (name.trimmed().isEmpty())
        throw DataError(QStringLiteral("A field needs a name"));
    // Names that differ only in case are one field, so "bm" clashes with "BM". loadFromFile keeps
    // the same rule through its case-folded index.
    for (const FieldDef &d : m_defs)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0)
            throw DataError(QStringLiteral("Duplicate field name '%1'").arg(name));
    m_defs.push_back({name, type, size});
}

void MemDataSet::createDataSet()
{
    // m_loaded may still hold rows of a load whose open did not finish; clearing it before open()
    // makes the new table start without them.
    close();
    m_loaded.clear();
    open();
}

void MemDataSet::doOpen()
{
    if (m_defs.empty())
        throw DataError(QStringLiteral("The in-memory table has no field definitions"));
    std::vector<ColumnSpec> specs;
    for (const FieldDef &d : m_defs)
        specs.push_back({d.name, d.type, d.size});
    // The columns follow the order of m_defs, and loadFromFile fills each row by the same
    // positions, so values[i] belongs to column i without a lookup.
    setDataColumns(specs);
    for (auto &values : m_loaded) {
        auto row = newRow();
        // The values are moved out and m_loaded is cleared below, so loaded rows serve one open;
        // opening again does not take them from here a second time.
        row->values = std::move(values);
        m_rows.push_back(std::move(row));
    }
    m_loaded.clear();
}

void MemDataSet::emptyDataSet()
{
    clearRows();
}

void MemDataSet::saveToFile(const QString &path)
{
    if (isActive())
        checkBrowseMode();
    // QSaveFile writes to a temporary file and puts it in the place of the old one at commit().
    // When an exception leaves this method earlier, the previous file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DataError(QStringLiteral("文件“%1”不能保存。\n(%2)").arg(path, file.errorString()));

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("dataset"));
    xml.writeAttribute(QStringLiteral("format"), QString::fromLatin1(FormatName));
    xml.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));

    // The open dataset's fields are what its rows hold; closed, the definitions are saved.
    std::vector<FieldDef> defs;
    // defs[i] must describe row->values[i], since the loop over the rows reads both by one index.
    // m_defs may have grown through addFieldDef since the open, so it is not used while active.
    if (isActive()) {
        for (int i = 0; i < dataFieldCount(); ++i) {
            const Field *f = dataField(i);
            defs.push_back({f->name(), f->dataType(), f->size()});
        }
    } else {
        defs = m_defs;
    }
    xml.writeStartElement(QStringLiteral("fields"));
    for (const FieldDef &d : defs) {
        xml.writeEmptyElement(QStringLiteral("field"));
        xml.writeAttribute(QStringLiteral("name"), d.name);
        xml.writeAttribute(QStringLiteral("type"), fieldTypeName(d.type));
        if (d.size > 0)
            xml.writeAttribute(QStringLiteral("size"), QString::number(d.size));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("rows"));
    for (const auto &row : m_rows) {
        xml.writeStartElement(QStringLiteral("row"));
        for (size_t i = 0; i < defs.size(); ++i) {
            const QVariant &v = row->values[i];
            if (!v.isValid())
                continue; // null: no element
            xml.writeStartElement(QStringLiteral("v"));
            xml.writeAttribute(QStringLiteral("f"), defs[i].name);
            const QString text = valueText(defs[i].type, v);
            // The text "a\rb" is written with enc="base64" as YQ1i. A Blob is base64 by its type
            // and carries no such attribute; loadFromFile refuses the attribute on a field that is
            // not Text.
            if (defs[i].type == FieldType::Text && needsEncoding(text)) {
                xml.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
                xml.writeCharacters(QString::fromLatin1(text.toUtf8().toBase64()));
            } else {
                xml.writeCharacters(text);
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit())
        throw DataError(QStringLiteral("文件“%1”不能保存。\n(%2)").arg(path, file.errorString()));
}

void MemDataSet::loadFromFile(const QString &path)
{
    // The whole file is read into local lists first. The dataset changes only at the end, so a
    // file that fails a check leaves its fields and rows as they are.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataError(QStringLiteral("文件“%1”打不开。\n(%2)").arg(path, file.errorString()));

    QXmlStreamReader xml(&file);
    std::vector<FieldDef> defs;
    std::vector<std::vector<QVariant>> rows;

    // It throws every time, so the code after a failed test need not handle that case: *type and
    // *it below are used only when they hold something.
    auto fail = [&](const QString &why) -> void {
        throw DataError(QStringLiteral("文件“%1”的内容不对，不能读入。\n(%2, line %3)")
                            .arg(path, why)
                            .arg(xml.lineNumber()));
    };
    // The next start element inside the current one, or false at its end.
    auto nextChild = [&]() -> bool {
        // True leaves the reader on a start tag; false means the end tag of the surrounding
        // element was consumed. An element entered therefore has to be read to its end before its
        // next sibling is asked for. Comments and processing instructions are passed over.
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement)
                return false;
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("document type declarations are not allowed"));
            if (token == QXmlStreamReader::Characters && !xml.isWhitespace())
                fail(QStringLiteral("unexpected text"));
            if (token == QXmlStreamReader::Invalid)
                break;
        }
        fail(xml.hasError() ? xml.errorString() : QStringLiteral("unexpected end of file"));
        return false;
    };

    if (!nextChild())
        fail(QStringLiteral("no root element"));
    if (xml.name() != u"dataset" || xml.attributes().value(QLatin1String("format")) != QLatin1String(FormatName))
        fail(QStringLiteral("it is not a file of this program"));
    bool versionOk = false;
    const int version = xml.attributes().value(QLatin1String("version")).toInt(&versionOk);
    if (!versionOk || version < 1)
        fail(QStringLiteral("no valid format version"));
    // Versions from 1 up to FormatVersion go through the same code below; a newer one is refused
    // before its fields and rows are interpreted.
    if (version > FormatVersion)
        fail(QStringLiteral("format version %1 is newer than this program reads").arg(version));

    if (!nextChild() || xml.name() != u"fields")
        fail(QStringLiteral("the field list is missing"));
    QHash<QString, int> index;
    while (nextChild()) {
        if (xml.name() != u"field")
            fail(QStringLiteral("unexpected element '%1'").arg(xml.name().toString()));
        const auto attrs = xml.attributes();
        const QString name = attrs.value(QLatin1String("name")).toString();
        const auto type = fieldTypeFromName(attrs.value(QLatin1String("type")));
        if (name.trimmed().isEmpty())
            fail(QStringLiteral("a field has no name"));
        if (!type)
            fail(QStringLiteral("field '%1' has an unknown type").arg(name));
        int size = 0;
        // saveToFile leaves the attribute out for a size of 0, so a missing one means 0; one that
        // is present must be a whole number not below 0.
        if (attrs.hasAttribute(QLatin1String("size"))) {
            bool ok = false;
            size = attrs.value(QLatin1String("size")).toInt(&ok);
            if (!ok || size < 0)
                fail(QStringLiteral("field '%1' has an invalid size").arg(name));
        }
        if (index.contains(name.toCaseFolded()))
            fail(QStringLiteral("field '%1' appears twice").arg(name));
        index.insert(name.toCaseFolded(), int(defs.size()));
        defs.push_back({name, *type, size});
        // This call also consumes the field's end tag. Without it the outer loop would take that
        // tag for the end of the field list and stop after one field.
        if (nextChild())
            fail(QStringLiteral("unexpected element inside field '%1'").arg(name));
    }
    if (defs.empty())
        fail(QStringLiteral("the field list is empty"));

    if (!nextChild() || xml.name() != u"rows")
        fail(QStringLiteral("the row list is missing"));
    while (nextChild()) {
        if (xml.name() != u"row")
            fail(QStringLiteral("unexpected element '%1'").arg(xml.name().toString()));
        // The values start as invalid QVariants, which stand for null, so a field without an
        // element stays null and an empty row element becomes a row of nulls.
        std::vector<QVariant> values(defs.size());
        std::vector<bool> seen(defs.size(), false);
        while (nextChild()) {
            if (xml.name() != u"v")
                fail(QStringLiteral("unexpected element '%1'").arg(xml.name().toString()));
            // The attributes are read first, because readElementText moves the reader on to the
            // end tag, from where the next nextChild() goes on to a sibling.
            const QString name = xml.attributes().value(QLatin1String("f")).toString();
            const bool base64 = xml.attributes().value(QLatin1String("enc")) == u"base64";
            const auto it = index.constFind(name.toCaseFolded());
            if (it == index.constEnd())
                fail(QStringLiteral("a value names the unknown field '%1'").arg(name));
            if (seen[size_t(*it)])
                fail(QStringLiteral("field '%1' has two values in one row").arg(name));
            seen[size_t(*it)] = true;
            QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml.hasError())
                fail(xml.errorString());
            const FieldDef &def = defs[size_t(*it)];
            if (base64) {
                const auto bytes = QByteArray::fromBase64Encoding(
                    text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (!bytes || def.type != FieldType::Text)
                    fail(QStringLiteral("field '%1' holds an invalid encoded value").arg(name));
                text = QString::fromUtf8(*bytes);
            }
            const auto value = parseValue(def.type, text);
            if (!value)
                fail(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                         .arg(text.left(40), fieldTypeName(def.type), name));
            values[size_t(*it)] = *value;
        }
        rows.push_back(std::move(values));
    }
    // After the root: only the end of the document.
    while (!xml.atEnd()) {
        // Reading on makes the parser check what follows the root; comments are let through, text
        // and a further element are not.
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement
            || (token == QXmlStreamReader::Characters && !xml.isWhitespace()))
            fail(QStringLiteral("content after the root element"));
    }
    // atEnd() is true after an error as well, so the end of the loop does not prove the document
    // well formed.
    if (xml.hasError())
        fail(xml.errorString());

    // The dataset is closed before its field definitions are replaced, and m_loaded is filled
    // before open(), since doOpen builds the rows from it.
    close();
    m_defs = std::move(defs);
    m_loaded = std::move(rows);
    open();
}
