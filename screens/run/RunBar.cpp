#include "screens/run/RunBar.h"

#include "design/controls/OLProgressBar.h"
#include "screens/presentation/RunPresentation.h"

namespace keldra {

void showRunOn(OLProgressBar& bar, const RunMeter& meter, const RunProgress& progress) {
    if (const std::optional<double> fraction = meter.fraction()) {
        bar.setFraction(*fraction);
        return;
    }
    // The words first: a bar going busy tells them with its state.
    bar.setBusyWords(QString::fromStdString(runCountWords(progress)));
    bar.setBusy(true);
}

} // namespace keldra
