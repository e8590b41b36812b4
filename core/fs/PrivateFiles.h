#pragma once

#include <filesystem>
#include <system_error>

namespace keldra {

// What the application keeps about the user's data (indexes, their journals, state folders) is the user's
// alone: files 0600, folders 0700, whatever the umask. One made before this held is tightened when opened.

// Creates `folder` and every missing folder above it owner-only; `folder` itself is tightened to 0700 when
// it exists already. Folders above it that exist are not the application's to change and stay as they are.
std::error_code createPrivateFolder(const std::filesystem::path& folder);

// Creates `file` empty and owner-only when it is missing, or tightens it to 0600 when it exists. A symbolic
// link is never followed.
std::error_code createPrivateFile(const std::filesystem::path& file);

// Tightens `file` to 0600 when it exists; a missing file is not an error.
std::error_code tightenPrivateFile(const std::filesystem::path& file);

} // namespace keldra
