// A prepared report's pages and placed objects.
#include "PreparedReport.h"

QStringList PreparedReport::texts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    for (const PreparedItem &i : pages[size_t(page)].items) {
        if (i.kind == PreparedItem::Kind::Text)
            out << i.text;
    }
    return out;
}

std::vector<const PreparedItem *> PreparedReport::itemsOf(const QString &objectName) const
{
    std::vector<const PreparedItem *> out;
    for (const PreparedPage &p : pages) {
        for (const PreparedItem &i : p.items) {
            if (i.objectName == objectName)
                out.push_back(&i);
        }
    }
    return out;
}
