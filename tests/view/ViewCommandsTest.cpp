// The view's link settings: the port and baud commands with their check marks, and
// the state every command gives its menu item and tool bar button.
#include <gtest/gtest.h>

#include <vector>

#include "flash/VennixView.h"
#include "platform/Resource.h"

namespace {

// Each port and baud item's check state, plus the view's port and baud indices, gathered so a case
// compares them all at once with the defaulted ==.
struct Marks {
    int com1, com2, b9600, b2400, b1200;
    int portIndex, baudIndex;
    bool operator==(const Marks&) const = default;
};

// Every settings command must be handled by the view's update handler and left enabled; only its
// check state goes into the result.
Marks MarksOf(CVennixView& view) {
    auto check = [&](int id) {
        CCmdUI ui;
        EXPECT_TRUE(view.OnUpdateCommandUI(id, &ui));
        EXPECT_TRUE(ui.m_enabled);
        return ui.m_check;
    };
    return {check(ID_PORT_COM1), check(ID_PORT_COM2), check(ID_BAUD_9600), check(ID_BAUD_2400),
            check(ID_BAUD_1200), view.m_portIndex,    view.m_baudIndex};
}

TEST(ViewCommandsTest, SettingsCommandsMoveIndexAndMarksTogether) {
    struct Case {
        const char* name;
        std::vector<int> commands;
        Marks expected;
    };
    // From the start (COM1 and 2400 checked, indices 0 and 4), either port command switches to the
    // other port, while a baud command sets its rate: 9600 gives index 6, 1200 gives 3, 2400 gives
    // 4.
    const Case cases[] = {
        {"start", {}, {1, 0, 0, 1, 0, 0, 4}},
        {"COM1 while COM1 selects COM2", {ID_PORT_COM1}, {0, 1, 0, 1, 0, 1, 4}},
        {"COM2 while COM1 selects COM2", {ID_PORT_COM2}, {0, 1, 0, 1, 0, 1, 4}},
        {"COM1 while COM2 selects COM1", {ID_PORT_COM2, ID_PORT_COM1}, {1, 0, 0, 1, 0, 0, 4}},
        {"COM2 while COM2 selects COM1", {ID_PORT_COM2, ID_PORT_COM2}, {1, 0, 0, 1, 0, 0, 4}},
        {"9600", {ID_BAUD_9600}, {1, 0, 1, 0, 0, 0, 6}},
        {"9600 twice", {ID_BAUD_9600, ID_BAUD_9600}, {1, 0, 1, 0, 0, 0, 6}},
        {"1200", {ID_BAUD_1200}, {1, 0, 0, 0, 1, 0, 3}},
        {"2400 while 2400", {ID_BAUD_2400}, {1, 0, 0, 1, 0, 0, 4}},
        {"1200 then 2400", {ID_BAUD_1200, ID_BAUD_2400}, {1, 0, 0, 1, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so no case starts from another's settings.
        CVennixView view;
        for (int id : c.commands)
            EXPECT_TRUE(view.OnCommand(id));
        EXPECT_EQ(MarksOf(view), c.expected);
    }
}

TEST(ViewCommandsTest, FlashCommandsAreAlwaysEnabledProtectionShowsTheMode) {
    CVennixView view;
    for (int id : {ID_FLASH_NORMAL, ID_FLASH_ERROR}) {
        CCmdUI ui;
        // Starting disabled shows that the update handler itself enables the flash items.
        ui.m_enabled = false;
        EXPECT_TRUE(view.OnUpdateCommandUI(id, &ui));
        EXPECT_TRUE(ui.m_enabled);
        EXPECT_EQ(ui.m_check, -1);
    }
    CCmdUI protection;
    EXPECT_TRUE(view.OnUpdateCommandUI(ID_PROTECTION, &protection));
    EXPECT_EQ(protection.m_check, 1);
    // The protection mark follows m_protectionOn, so the same CCmdUI goes from 1 to 0.
    view.m_protectionOn = 0;
    EXPECT_TRUE(view.OnUpdateCommandUI(ID_PROTECTION, &protection));
    EXPECT_EQ(protection.m_check, 0);

    CCmdUI other;
    // A command the view does not handle returns false from both handlers.
    EXPECT_FALSE(view.OnUpdateCommandUI(ID_FILE_OPEN, &other));
    EXPECT_FALSE(view.OnCommand(ID_FILE_OPEN));
}

} // namespace
