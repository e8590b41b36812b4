#pragma once
// The real window's content on a fake model, as the keyboard tests of this folder meet it.

#include "gallery/fake/FakeAppModel.h"
#include "gallery/fake/FakeStates.h"
#include "screens/root/RootView.h"
#include "tests/support/QtApp.h"
#include "tests/ui/kit/KitTest.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace keldra::test {

// The root of the window's content, shown active on `section` in `style`.
inline std::unique_ptr<RootView> showSection(FakeAppModel& model, OLStyle style, AppSection section) {
    model.persistStyle(style);
    model.setSection(section);
    auto root = std::make_unique<RootView>(model);
    root->resize(1200, 760);
    showActive(*root);
    drainEvents();
    return root;
}

// Runs `body` once per style on a model in the fake state `state`.
inline void inEachStyle(const char* state, const std::function<void(FakeAppModel&, OLStyle)>& body) {
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        FakeAppModel model;
        applyFakeState(model, state);
        body(model, style);
    }
}

} // namespace keldra::test
