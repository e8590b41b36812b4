#pragma once
// What the Backups page writes about its destinations: a drive row's status line and figures and the
// off-site row's lines. Plain functions, tested case by case.

#include "app/model/ModelValues.h"
#include "core/events/RunMeter.h"
#include "drive/destination/LocalDestination.h"
#include "service/types/KeldraStatus.h"

#include <QString>
#include <optional>

namespace keldra {

// The problem alone when there is one; else the location ("Travel › Backups › Ada", or the folder's path
// "~/Backups" for a drive named after its folder), "same disk as this computer", "copying now" with
// `amount` ("copying now (41%)") while a run copies to it or else the last copy, and "paused", joined with "
// · ".
QString driveStatusLine(const LocalDestination& destination, const DriveState& state, SystemTime now,
                        const QString& amount = {});
// "1,234 files · 5.6 GB".
QString driveFiguresText(const DriveState& state);
// What the status line says of a copy going on: its share done ("41%") once known, else nothing. Never a
// count: the row's figures already count the drive's files, and a count of the run's copies beside them
// ("44,503 files" by "47,154 copied", the drive's figures read before the last groups were recorded) reads
// as two answers to one question.
QString driveCopyAmount(const RunMeter& meter);
// "120 GB free", none without a known free space.
std::optional<QString> driveFreeText(const DriveState& state);

// "1.5 GB of 10 GB" when the storage status has a quota.
std::optional<QString> offsiteUsageText(const std::optional<KeldraStatus>& status);
// "Last today 3:07 pm", or "Not backed up yet".
QString offsiteLastText(const std::optional<SystemTime>& lastSuccess, SystemTime now);

} // namespace keldra
