// Un_ZDCX: the statement of the charge-item search for a typed text, and the full-text index
// that finds a text anywhere in the items without reading the whole table.
#pragma once

#include <QString>
#include <QVariantList>

class Connection;

struct ItemSearchStatement
{
    QString sql;
    QVariantList params; // in the order the statement's parameters first appear
};

// The LIKE pattern of a typed text: the text and "%" after it, and "%" before it as well when
// anywhere. The text goes in untrimmed; "%" and "_" in it act as wildcards.
QString ItemSearchPattern(const QString &text, bool anywhere);

// What lists the charge items for the typed text: every item by code for an empty text or one
// of blanks; otherwise every item whose code, mnemonic or name is like the pattern, in no
// requested order. A pattern that begins with a character is served by the columns' indexes;
// one that begins with a wildcard, with the full-text index when the database has it and the
// pattern holds a run of three characters or more between its wildcards; any other pattern
// reads the table through. The rows are exactly the pattern's whichever way is taken.
ItemSearchStatement ItemSearchFor(const QString &text, bool anywhere, bool fullTextIndex);

// The full-text query that finds, in the trigram index, every row a LIKE pattern can match
// (and perhaps more, which the pattern itself then leaves out): each run of three characters
// or more between wildcards as a phrase, all of them required. Empty when no run is that long.
QString TrigramQueryFor(const QString &pattern);

// The connection's database has the items' full-text index (asked once for each open).
bool HasItemFullTextIndex(Connection &connection);
