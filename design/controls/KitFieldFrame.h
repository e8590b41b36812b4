#pragma once
// The painted frame a kit field draws around its line edit, which it hands focus to. Qt reports a widget
// focused while its focus proxy is, so a reader would find the frame and the field both focused and could
// read the wrong one: the frame reads as a plain group around the field instead, never focused itself.

#include "design/theme/OLWidget.h"

namespace keldra {

class KitFieldFrame : public OLWidget {
    Q_OBJECT
public:
    explicit KitFieldFrame(QWidget* parent = nullptr);
};

} // namespace keldra
