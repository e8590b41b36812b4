/*
 * Builds the version section of the detail card for the selected file: a label with the count of
 * all its versions, one row per version (up to a cap) that chooses that version when clicked, and
 * a note on how long older versions are kept. fillVersionList adds nothing and returns false when
 * there is no model, no selection, a folder, or a file without versions; otherwise it adds the
 * section to the given stack and returns true.
 */
#include "screens/restore/RestoreVersionList.h"

#include "design/layout/SectionLabel.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "screens/restore/RestoreChoiceRows.h"
#include "screens/restore/RestoreTexts.h"

#include <QVBoxLayout>

namespace keldra {

namespace {

// A file with 45 versions gets the label "Versions · 45" but rows for only its first 30 entries.
constexpr int maxVersionRows = 30;

} // namespace

bool fillVersionList(QVBoxLayout* stack, const RestoreDetailSource& source) {
    RestoreModel* model = source.model;
    if (!model || !model->selection() || model->selection()->isFolder() ||
        model->selection()->versions.empty()) {
        return false;
    }
    const RestoreNode& node = *model->selection();
    QWidget* section = detailColumn(8);
    QVBoxLayout* inner = detailStack(section);
    auto* label = new SectionLabel(QStringLiteral("Versions \u00B7 ") +
                                   countText(static_cast<std::int64_t>(node.versions.size())));
    label->setObjectName(QStringLiteral("versionsLabel"));
    inner->addWidget(label);
    QWidget* rows = detailColumn(0);
    rows->setObjectName(QStringLiteral("versionRows"));
    const std::optional<FlexID>& chosen = model->selectedVersionID();
    // Dates are worded against the host's clock when there is a host, else the system clock.
    const SystemTime now = source.host ? source.host->now() : SystemClock().now();
    const int count = std::min<int>(static_cast<int>(node.versions.size()), maxVersionRows);
    for (int i = 0; i < count; ++i) {
        const RemoteEntry& entry = node.versions[static_cast<std::size_t>(i)];
        // A version without a recorded size shows as byteText(0).
        const std::int64_t size = entry.file.sizeBytes ? entry.file.sizeBytes->value : 0;
        // The third argument is true only for the first entry in the node's version order; the
        // fourth marks the row whose id is the model's chosen version, so with no chosen version
        // no row is marked.
        auto* row = new VersionRow(versionDateText(entry, now).value_or(QStringLiteral("Unknown date")),
                                   byteText(size), i == 0, chosen && *chosen == entry.file.id);
        // Each row keeps its own copy of the model pointer and version id, so a click later
        // selects exactly that version.
        row->setAction([model = source.model, id = entry.file.id] {
            if (model) {
                model->setSelectedVersionID(id);
            }
        });
        detailStack(rows)->addWidget(row);
    }
    inner->addWidget(rows);
    const int days = source.host ? source.host->versionRetentionDays() : 0;
    inner->addWidget(detailText(QStringLiteral("Older versions are kept for ") + QString::number(days) +
                                    QStringLiteral(" days after a newer one is backed up."),
                                OLTextStyle::caption, OLColor::textMuted, "retentionNote"));
    stack->addWidget(section);
    return true;
}

} // namespace keldra
