// Fills a database made by the database tool (with its demo clinic) with a large clinic: charge
// items with codes, names and mnemonics, their stock, more staff, and a year of charges with
// their lines and per-invoice-item amounts. Everything is written through bare SQLite in large
// transactions and follows from the seed, so the same sizes give the same database.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ClinicSizes
{
    int items = 80000;          // charge items in ZD_YP, the demo's own included
    int charges = 200000;       // rows of MZ_SF
    double linesPerCharge = 5;  // MZ_CF rows per charge on average (1 000 000 by default)
    int doctors = 30;           // doctors of ZD_RY, the demo's included
    int cashiers = 8;           // cashiers of ZD_RY, the demo's included
    int year = 2024;            // the year the charges fall in
    std::uint64_t seed = 14;
};

struct TableCount
{
    std::string table;
    std::int64_t rows = 0;
};

// Fills the database file; progress lines go to log (may be null). Throws bare::Error or
// std::runtime_error on failure.
void generateClinic(const std::string &databaseFile, const ClinicSizes &sizes, std::FILE *log);

// Row counts of the tables a benchmark reads, in a fixed order.
std::vector<TableCount> clinicTableCounts(const std::string &databaseFile);
