/*
 * Runs one backup of a source folder to a portal from the command line. It parses options, takes
 * the state's lock, signs in, and makes sure a verifier and the backups and device folders exist.
 * Then it opens the state's index, runs BackupEngine and reports the result. The folder IDs must
 * be known before the RunRequest is built. The lock is taken before the index is opened. The one
 * cancel token goes to every portal call and to the engine run.
 */
#include "CloudCommand.h"

#include "BenchOptions.h"
#include "BenchRunOutput.h"
#include "StateLock.h"
#include "core/codec/Base64.h"
#include "core/crypto/KeldraKey.h"
#include "core/events/ThroughputMeter.h"
#include "core/index/BackupIndex.h"
#include "core/seams/Logger.h"
#include "core/seams/Sleeper.h"
#include "engine/BackupEngine.h"
#include "platform/memory/ProcMemoryInfo.h"
#include "platform/mime/SharedMimeTypes.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>

namespace keldra::bench {

namespace {

constexpr const char* backupsFolderName = "Keldra Backups";
constexpr const char* deviceFolderName = "Keldra Backup on keldra-bench";
constexpr const char* verifierText = "cairn-ok-v1";

// Lists the children of `parent`, or the top level when none is given, and returns the first
// folder with the name. When none matches, or the listing carries no folders, it creates one.
FlexID findOrCreateFolder(KeldraAPI& api, const std::string& name, const std::optional<FlexID>& parent,
                          const CancelToken& cancel) {
    const KeldraListing listing = api.listFiles(parent, cancel);
    if (listing.folders) {
        for (const KeldraFolder& folder : *listing.folders) {
            // A parent unknown on either side counts as the same parent.
            const bool sameParent = !parent || !folder.parentId || *folder.parentId == *parent;
            if (folder.name == name && sameParent) {
                return folder.id;
            }
        }
    }
    return api.createFolder(name, parent, cancel).id;
}

// An existing verifier is kept even if another passphrase made it. Otherwise the fixed text is
// sealed with the key and stored as base64 with its IV.
void ensureVerifier(KeldraAPI& api, const KeldraKey& key, const CancelToken& cancel) {
    if (api.fetchVerifier(cancel)) {
        return; // the run itself checks it against the key
    }
    const auto [iv, sealed] = key.seal(toBytes(verifierText));
    api.storeVerifier(base64Encode(sealed), base64Encode(iv), cancel);
}

} // namespace

// Returns 2 for bad options. Otherwise it returns what reportNoRun, reportRun or reportError
// returns.
int runCloudCommand(const std::vector<std::string>& arguments) {
    const Stopwatch stopwatch;
    CancelSource cancelSource;
    StopOnSignal stopOnSignal(cancelSource);
    const CancelToken cancel = cancelSource.get_token();

    const std::optional<BenchOptions> options = BenchOptions::parse(
        "cloud", arguments, {"portal", "email", "password", "passphrase", "source", "state"},
        {"trigger", "request-limit"});
    if (!options) {
        return 2;
    }
    // Only for preparing a large tree on a local portal started with the same raised --request-limit.
    int requestLimit = RateLimiter::defaultLimit;
    if (const std::optional<std::string> limit = options->optional("request-limit")) {
        try {
            requestLimit = std::stoi(*limit);
        } catch (const std::exception&) {
            requestLimit = 0;
        }
        if (requestLimit < 1) {
            std::cerr << "keldra-bench cloud: --request-limit needs a positive number\n";
            return 2;
        }
    }

    SystemClock clock;
    ThreadSleeper sleeper;
    StderrLogger logger;
    ThroughputMeter meter;
    ProcMemoryInfo memory;
    SharedMimeTypes mimeTypes;
    try {
        const std::filesystem::path state = options->required("state");
        // Held until the index below is closed.
        const std::optional<StateLock> lock = StateLock::take(state);
        // Another process holds this state: the run is reported as busy and the command exits with
        // 1.
        if (!lock) {
            return reportNoRun("busy", StateLock::busyMessage(state), stopwatch.seconds(), 1);
        }
        KeldraAPI api(clock, sleeper, options->required("portal"), requestLimit);
        StorageTransport storage;
        const AuthTokenResponse auth = api.signIn(options->required("email"), options->required("password"),
                                                  "keldra-bench", std::nullopt, cancel);
        // The token from sign-in must be set before the verifier and folder calls, which all use
        // it.
        api.setToken(auth.token);
        const KeldraKey key = KeldraKey::derive(options->required("passphrase"));
        ensureVerifier(api, key, cancel);
        const FlexID backupsFolder = findOrCreateFolder(api, backupsFolderName, std::nullopt, cancel);
        // The device folder lives inside the backups folder, so the backups folder is found first.
        const FlexID deviceFolder = findOrCreateFolder(api, deviceFolderName, backupsFolder, cancel);

        BackupIndex index(state, logger);
        // A run the previous process left "running" was cut short (killed, crashed): say so.
        index.recoverInterruptedRuns();

        // The absolute, standardized path gives one source id, "bench:<path>", however the folder
        // was named on the command line.
        const std::string sourcePath =
            standardizedPath(std::filesystem::absolute(options->required("source"))).string();
        BackupSource source;
        source.id = "bench:" + sourcePath;
        source.path = sourcePath;
        source.isFile = false;
        source.addedAt = clock.now();

        RunRequest request{.key = key,
                           .settings = BackupSettings::defaults(),
                           .sources = {source},
                           .deviceFolderID = deviceFolder,
                           .backupsFolderID = backupsFolder,
                           .trigger = options->optional("trigger").value_or("Manual"),
                           .overrideMassChangeGuard = false,
                           .overrideKeldraMismatch = false,
                           .sealedNamesVerified = index.meta(metakey::sealedNamesVerified).has_value(),
                           .skipRoots = {}};
        // Changed after BackupSettings::defaults(), which the request copies.
        request.settings.setupComplete = true;

        BackupEngine engine(EngineServices{api, storage, index, meter, clock, sleeper, memory, mimeTypes});
        const RunResult result = engine.run(request, printLogEvent, cancel);
        // Recorded in the index so the next run's request says the names are verified.
        if (result.sealedNamesVerified) {
            index.setMeta(metakey::sealedNamesVerified, "1");
        }

        const RunRecord& record = result.record;
        return reportRun(record, stopwatch.seconds());
    } catch (const std::exception& error) {
        // Any exception, including a failed sign-in or index open, is reported with the elapsed
        // seconds.
        return reportError(error, stopwatch.seconds());
    }
}

} // namespace keldra::bench
