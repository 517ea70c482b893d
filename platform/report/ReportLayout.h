// Laying a template out over its datasets: bands placed page by page, texts filled in.
#pragma once

#include "PreparedReport.h"
#include "ReportDataSource.h"
#include "ReportTemplate.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// Answers a template variable, asked by its whole name with the quotes ("\"XM\""); no value
// leaves it unanswered, and it prints empty.
using ReportVariableHandler = std::function<std::optional<QString>(const QString &name)>;

// Attached datasets by their lower-case names.
using ReportSources = QHash<QString, ReportDataSource *>;

// Prepares the pages. An empty template gives no page. The master band walks its dataset with
// first()/next(), one band per row; the cursor is left where the walk ended.
PreparedReport prepareReport(const ReportTemplate &tpl, const ReportSources &sources,
                             const ReportVariableHandler &variables);
