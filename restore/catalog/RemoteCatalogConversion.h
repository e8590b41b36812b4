#pragma once

#include "drive/catalog/LocalCatalog.h"
#include "restore/catalog/ListingSteps.h"
#include "restore/catalog/RemoteCatalog.h"

namespace keldra::LocalCatalog {

// The drive's catalog as the restore side's catalog type, so drive copies browse like cloud copies.
RemoteCatalog toRemoteCatalog(const Catalog& catalog);
// The same, taking the drive's catalog apart path by path as it goes, so a large listing is never held
// twice over. Each path converted is one of `steps` (when given), which may throw CancelledError.
RemoteCatalog toRemoteCatalog(Catalog&& catalog, ListingSteps* steps = nullptr);

} // namespace keldra::LocalCatalog
