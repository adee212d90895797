// The state a command's update handler gives its menu item and tool bar button:
// enabled, and a check mark where the command has one. The desktop's menus and
// tool bar read it before they are shown.
#pragma once

#include "platform/Types.h"

class CCmdUI {
  public:
    void Enable(BOOL bOn = TRUE) { m_enabled = bOn != FALSE; }
    void SetCheck(int nCheck = 1) { m_check = nCheck; }

    bool m_enabled = true;
    int m_check = -1; // -1: the handler gives no check mark
};
