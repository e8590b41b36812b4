// A kit control's drawn items as a reader meets them after some went: a reader keeps the items it read and
// asks about them later, and asks for the item it was told has the focus.

#include "design/access/OLAccessibleControl.h"
#include "tests/ui/kit/KitTest.h"

#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// A control whose drawn items can go, with a button inside it read after them. Its items are looked up
// checked: asking it for an item it no longer has is a fault the test sees.
class ShrinkingControl : public QWidget, public OLAccessibleControl {
public:
    ShrinkingControl() : inner_(new QPushButton(QStringLiteral("Inner"), this)) {}

    OLAccessibleDescription accessibleDescription() const override {
        return {QAccessible::PageTabList, QStringLiteral("Tabs")};
    }
    int accessibleItemCount() const override { return static_cast<int>(items_.size()); }
    OLAccessibleDescription accessibleItem(int index) const override {
        return {QAccessible::PageTab, items_.at(static_cast<std::size_t>(index))};
    }
    int accessibleFocusItem() const override { return focusItem_; }
    std::vector<QWidget*> accessibleChildWidgets() const override { return {inner_}; }

    std::vector<QString> items_{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    int focusItem_ = -1;

private:
    QPushButton* inner_;
};

TEST(KitAccessibleItems, AnItemThatWentIsInvalidAndTheRestCountAsTheyAreNow) {
    test::qtApp();
    QWidget window;
    auto* control = new ShrinkingControl;
    control->setParent(&window);
    test::showActive(window);
    control->setFocus();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->childCount(), 4);
    QAccessibleInterface* third = face->child(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->text(QAccessible::Name), QStringLiteral("Three"));
    control->focusItem_ = 2;
    EXPECT_EQ(face->focusChild(), third);

    // Two items go; the ring's item is not moved yet.
    control->items_.resize(1);
    EXPECT_EQ(face->childCount(), 2);
    EXPECT_FALSE(third->isValid());
    EXPECT_EQ(third->role(), QAccessible::NoRole);
    EXPECT_TRUE(third->state().invalid);
    EXPECT_EQ(third->text(QAccessible::Name), QString());
    EXPECT_EQ(face->indexOfChild(third), -1) << "an item that went has no place among the children";
    // The children as they are now: the one item, then the button; none past them.
    EXPECT_EQ(face->child(0)->text(QAccessible::Name), QStringLiteral("One"));
    ASSERT_NE(face->child(1), nullptr);
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("Inner"));
    EXPECT_EQ(face->child(2), nullptr);
    EXPECT_EQ(face->child(5), nullptr);
    // The focus is the control's own while its ring names an item it no longer has, not the button read
    // at that index now.
    EXPECT_EQ(face->focusChild(), face);
}

} // namespace
} // namespace keldra
