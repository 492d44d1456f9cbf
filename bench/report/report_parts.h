// Inside the report only: the pieces the cost report and the sweep report are both made of.
#ifndef JITTERSCENE_BENCH_REPORT_PARTS_H
#define JITTERSCENE_BENCH_REPORT_PARTS_H

#include <nlohmann/json.hpp>

#include <string>

#include "bench/metrics/quality.h"
#include "bench/metrics/timing.h"
#include "bench/report/report.h"

// "median (min-max)" in ms, and "RMSE / worst".
std::string cell(const Timing& t);
std::string cell(const PictureError& e);

nlohmann::json json(const Timing& t);
nlohmann::json json(const PictureError& e);

// What every report starts with: the renderer, the threads, the ground truth and where the
// program's frame is averaged.
nlohmann::json headerJson(const RunInfo& run);
void printHeader(const RunInfo& run);

// The frames against the floor at each thread count, and their first use where measured.
void printThreadTable(const ThreadCosts& threads);

// Every timed round of the thread counts' children.
std::vector<RoundLoad> threadRounds(const ThreadCosts& threads);
// How quiet the machine was over `rounds`, in a line for the table's reader.
void printQuietness(const Quietness& q);

#endif
