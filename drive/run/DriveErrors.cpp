/*
 * Reduces a caught exception or error code to one errno-style number, then maps that number to the
 * run's write problem or the user's sentence. posixErrorCode finds the number through errnoOf, and
 * classifyWriteError and both driveErrorText overloads test it for ENOSPC, EDQUOT and EROFS.
 */
#include "drive/run/DriveErrors.h"

#include "core/Error.h"
#include "drive/format/FormatError.h"
#include "drive/format/LocalFormat.h"

#include <cerrno>

namespace keldra {

namespace {

std::optional<int> errnoOf(std::error_code code) {
    if (!code) {
        return std::nullopt;
    }
    // Only these two categories hold errno values; a code from any other category yields none,
    // even if its value happens to equal ENOSPC.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        return code.value();
    }
    return std::nullopt;
}

} // namespace

std::optional<int> posixErrorCode(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return errnoOf(system->code());
    }
    if (const auto* format = dynamic_cast<const LocalFormat::FormatError*>(&error)) {
        return errnoOf(format->cause());
    }
    return std::nullopt;
}

DriveWriteProblem classifyWriteError(const std::exception& error) {
    const std::optional<int> code = posixErrorCode(error);
    // An empty optional compares unequal to every int, so a failure without a number lands in
    // other.
    if (code == ENOSPC || code == EDQUOT) {
        return DriveWriteProblem::full;
    }
    if (code == EROFS) {
        return DriveWriteProblem::readOnly;
    }
    return DriveWriteProblem::other;
}

namespace {

std::optional<std::string> fullOrReadOnlyText(std::optional<int> number) {
    if (number == ENOSPC || number == EDQUOT) {
        return std::string(driveFullReason);
    }
    if (number == EROFS) {
        return std::string(driveReadOnlyReason);
    }
    return std::nullopt;
}

} // namespace

std::string driveErrorText(std::error_code code) {
    return fullOrReadOnlyText(errnoOf(code)).value_or(std::string(LocalFormat::cannotWriteDriveMessage));
}

std::string driveErrorText(const std::exception& error) {
    if (std::optional<std::string> text = fullOrReadOnlyText(posixErrorCode(error))) {
        return *text;
    }
    // Tested after the full and read-only check, so a full drive behind our own error still shows
    // the full-drive sentence rather than that error's message.
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own->message();
    }
    // The system's wording ("No such file or directory") tells the user nothing they can act on.
    return std::string(LocalFormat::cannotWriteDriveMessage);
}

} // namespace keldra
