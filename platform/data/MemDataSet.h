// An in-memory dataset with its own field definitions, saved to and loaded from an XML file of
// this program's own format (held prescriptions).
#pragma once

#include "DataSet.h"

class MemDataSet : public DataSet
{
public:
    struct FieldDef
    {
        QString name;
        FieldType type;
        int size = 0;
    };

    MemDataSet() = default;

    // Field definitions take effect at the next createDataSet() or open().
    void addFieldDef(const QString &name, FieldType type, int size = 0);
    void clearFieldDefs() { m_defs.clear(); }
    const std::vector<FieldDef> &fieldDefs() const { return m_defs; }

    // Opens the dataset empty, with the fields of the definitions (open() does the same).
    void createDataSet();
    // Removes every row; the dataset stays open.
    void emptyDataSet();

    // Writes the field definitions and every row (an edited row is posted first). The file is
    // replaced only once it has been written completely. Throws DataError on failure.
    void saveToFile(const QString &path);
    // Replaces definitions and rows by the file's and opens the dataset. A missing, malformed,
    // truncated or foreign file throws DataError and leaves the dataset as it was.
    void loadFromFile(const QString &path);

    // The format's name and version, written into the root element.
    static constexpr const char *FormatName = "brelvin-dataset";
    static constexpr int FormatVersion = 1;

protected:
    void doOpen() override;

private:
    std::vector<FieldDef> m_defs;
    std::vector<std::vector<QVariant>> m_loaded; // rows read by loadFromFile, taken by doOpen
};
