#pragma once

#include <cstdint>
#include <filesystem>

namespace keldra::test {

// What one database's write-ahead log has seen since the watch was installed.
struct WalActivity {
    int commits = 0; // transactions committed
    int syncs = 0;   // times the log was synced: durable commits, and checkpoints
};

// Watches what SQLite writes to each database's write-ahead log and when it syncs it, through a file layer
// (a VFS) over the default one, made the default for databases opened afterwards. Installing it again does
// nothing; it stays for the rest of the test program and changes no byte written.
void installWalSyncWatch();

// Whether bytes were written to the write-ahead log of `database` since that log was last synced: a power
// cut now could take away the commits they hold.
bool walHasUnsyncedWrites(const std::filesystem::path& database);
WalActivity walActivity(const std::filesystem::path& database);

// The writes SQLite has made through the watch to every database, log and journal (one system call each).
std::uint64_t sqliteWriteCalls();

} // namespace keldra::test
